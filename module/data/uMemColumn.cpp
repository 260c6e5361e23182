/*
 * Column storage for the memory table. Each column keeps its values in one typed vector chosen by
 * its field type, plus one null bit per row. Text, memo and blob values live in a byte arena
 * addressed by a per-row offset and length. An edit that grows a value appends to the arena and
 * counts the old bytes as garbage, and the arena is compacted once garbage dominates it. Append
 * calls add a row and push its null bit last; SetCell rewrites an existing row in place.
 */
#include "data/uMemColumn.h"

#include <cstring>
#include <limits>

TMemColumn::TMemColumn(TFieldType type) : m_type(type), m_storage(StorageOf(type)) {}

// Currency, dates and times share 64-bit storage: currency as its raw count, dates and times as
// milliseconds. An unlisted type also falls back to Int64.
TMemColumn::TStorage TMemColumn::StorageOf(TFieldType type)
{
    switch (type) {
    case TFieldType::ftInteger: return TStorage::Int32;
    case TFieldType::ftFloat: return TStorage::Double;
    case TFieldType::ftBoolean: return TStorage::Bool;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftBlob: return TStorage::Bytes;
    case TFieldType::ftLargeint:
    case TFieldType::ftCurrency:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return TStorage::Int64;
    }
    return TStorage::Int64;
}

void TMemColumn::Reserve(size_t rows, size_t arenaBytes)
{
    // One 64-bit word of null bits per 64 rows: 100 rows need 2 words.
    m_nullBits.reserve((rows + 63) / 64);
    switch (m_storage) {
    case TStorage::Int32: m_i32.reserve(rows); break;
    case TStorage::Int64: m_i64.reserve(rows); break;
    case TStorage::Double: m_f64.reserve(rows); break;
    case TStorage::Bool: m_u8.reserve(rows); break;
    case TStorage::Bytes:
        m_offsets.reserve(rows);
        m_lengths.reserve(rows);
        m_arena.reserve(arenaBytes);
        break;
    }
}

void TMemColumn::Truncate(size_t rows)
{
    // Only shrinks; a count at or above the current one changes nothing.
    if (rows >= m_rows)
        return;
    m_rows = rows;
    m_nullBits.resize((rows + 63) / 64);
    // Clears the bits past the new last row, so a later PushNullBit ORs into clean bits: cutting
    // to 70 rows keeps bits 0..5 of word 1.
    if (rows & 63)
        m_nullBits.back() &= (uint64_t(1) << (rows & 63)) - 1;
    switch (m_storage) {
    case TStorage::Int32: m_i32.resize(rows); break;
    case TStorage::Int64: m_i64.resize(rows); break;
    case TStorage::Double: m_f64.resize(rows); break;
    case TStorage::Bool: m_u8.resize(rows); break;
    case TStorage::Bytes:
        // The bytes of dropped rows stay in the arena and count as garbage until compaction.
        for (size_t row = rows; row < m_lengths.size(); ++row)
            m_arenaGarbage += m_lengths[row];
        m_offsets.resize(rows);
        m_lengths.resize(rows);
        break;
    }
}

size_t TMemColumn::MemoryBytes() const
{
    // Sums reserved capacity rather than size, across the vectors of every storage kind.
    return m_nullBits.capacity() * sizeof(uint64_t) + m_i32.capacity() * sizeof(int32_t)
        + m_i64.capacity() * sizeof(int64_t) + m_f64.capacity() * sizeof(double) + m_u8.capacity()
        + m_offsets.capacity() * sizeof(uint64_t) + m_lengths.capacity() * sizeof(uint32_t)
        + m_arena.capacity();
}

void TMemColumn::PushNullBit(bool isNull)
{
    // A new word starts whenever the row count is a multiple of 64. The bit is set before the
    // count grows, so its index is the new row's index.
    if ((m_rows & 63) == 0)
        m_nullBits.push_back(0);
    if (isNull)
        m_nullBits.back() |= uint64_t(1) << (m_rows & 63);
    ++m_rows;
}

void TMemColumn::SetNullBit(uint32_t row, bool isNull)
{
    // row >> 6 picks the word and row & 63 the bit within it: row 70 is bit 6 of word 1.
    const uint64_t bit = uint64_t(1) << (row & 63);
    if (isNull)
        m_nullBits[row >> 6] |= bit;
    else
        m_nullBits[row >> 6] &= ~bit;
}

void TMemColumn::AppendNull()
{
    // A null row still gets a zero slot so every row index maps to a slot; a null text points at
    // the arena's end with length 0.
    switch (m_storage) {
    case TStorage::Int32: m_i32.push_back(0); break;
    case TStorage::Int64: m_i64.push_back(0); break;
    case TStorage::Double: m_f64.push_back(0); break;
    case TStorage::Bool: m_u8.push_back(0); break;
    case TStorage::Bytes:
        m_offsets.push_back(m_arena.size());
        m_lengths.push_back(0);
        break;
    }
    PushNullBit(true);
}

void TMemColumn::AppendInt(int64_t value)
{
    switch (m_storage) {
    case TStorage::Int32:
        // Int32 columns raise an error instead of truncating: 3000000000 into an integer column
        // throws.
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            throw EDatabaseError(QStringLiteral("整数值%1超出范围.").arg(value));
        m_i32.push_back(static_cast<int32_t>(value));
        break;
    case TStorage::Int64: m_i64.push_back(value); break;
    case TStorage::Double: m_f64.push_back(static_cast<double>(value)); break;
    case TStorage::Bool: m_u8.push_back(value != 0); break;
    // Text columns store the decimal digits. The early return skips the final PushNullBit because
    // AppendBytes has already pushed it.
    case TStorage::Bytes: AppendBytes(QByteArray::number(static_cast<qlonglong>(value)).toStdString()); return;
    }
    PushNullBit(false);
}

void TMemColumn::AppendDouble(double value)
{
    // No conversion: only double storage accepts a double.
    if (m_storage != TStorage::Double)
        throw EDatabaseError(QStringLiteral("字段类型%1不能保存浮点数.").arg(FieldTypeName(m_type)));
    m_f64.push_back(value);
    PushNullBit(false);
}

void TMemColumn::AppendBool(bool value)
{
    if (m_storage != TStorage::Bool)
        throw EDatabaseError(QStringLiteral("字段类型%1不能保存逻辑值.").arg(FieldTypeName(m_type)));
    m_u8.push_back(value ? 1 : 0);
    PushNullBit(false);
}

void TMemColumn::AppendBytes(std::string_view bytes)
{
    if (m_storage != TStorage::Bytes)
        throw EDatabaseError(QStringLiteral("字段类型%1不能保存文本.").arg(FieldTypeName(m_type)));
    // The length must fit the 32-bit length vector.
    if (bytes.size() > std::numeric_limits<uint32_t>::max())
        throw EDatabaseError(QStringLiteral("值太长."));
    const size_t offset = m_arena.size();
    m_offsets.push_back(offset);
    m_lengths.push_back(static_cast<uint32_t>(bytes.size()));
    if (!bytes.empty()) {
        // Cheaper than a range insert for the short texts of a bulk load.
        m_arena.resize(offset + bytes.size());
        std::memcpy(m_arena.data() + offset, bytes.data(), bytes.size());
    }
    PushNullBit(false);
}

int64_t TMemColumn::IntAt(uint32_t row) const
{
    switch (m_storage) {
    case TStorage::Int32: return m_i32[row];
    case TStorage::Int64: return m_i64[row];
    case TStorage::Bool: return m_u8[row];
    // A double truncates toward zero; text storage gives 0.
    case TStorage::Double: return static_cast<int64_t>(m_f64[row]);
    case TStorage::Bytes: break;
    }
    return 0;
}

QVariant TMemColumn::CellAt(uint32_t row) const
{
    if (IsNull(row))
        return {};
    switch (m_storage) {
    case TStorage::Int32: return QVariant(static_cast<qlonglong>(m_i32[row]));
    case TStorage::Int64: return QVariant(static_cast<qlonglong>(m_i64[row]));
    case TStorage::Double: return QVariant(m_f64[row]);
    case TStorage::Bool: return QVariant(m_u8[row] != 0);
    case TStorage::Bytes: {
        const std::string_view bytes = BytesAt(row);
        // Blobs come back as raw bytes, while strings and memos are decoded from UTF-8.
        if (m_type == TFieldType::ftBlob)
            return QVariant(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
        return QVariant(QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }
    }
    return {};
}

void TMemColumn::AppendCell(const QVariant& cell)
{
    if (cell.isNull()) {
        AppendNull();
        return;
    }
    switch (m_storage) {
    case TStorage::Int32:
    // Both integer storages go through AppendInt, so the 32-bit range check applies.
    case TStorage::Int64: AppendInt(cell.toLongLong()); break;
    case TStorage::Double: AppendDouble(cell.toDouble()); break;
    case TStorage::Bool: AppendBool(cell.toBool()); break;
    case TStorage::Bytes: {
        const QByteArray bytes = m_type == TFieldType::ftBlob ? cell.toByteArray() : cell.toString().toUtf8();
        AppendBytes(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        break;
    }
    }
}

void TMemColumn::SetCell(uint32_t row, const QVariant& cell)
{
    // A null writes zero or empty into the value slot and then sets the null bit, keeping the slot
    // defined.
    const bool isNull = cell.isNull();
    switch (m_storage) {
    case TStorage::Int32: {
        const qlonglong value = isNull ? 0 : cell.toLongLong();
        if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
            throw EDatabaseError(QStringLiteral("整数值%1超出范围.").arg(value));
        m_i32[row] = static_cast<int32_t>(value);
        break;
    }
    case TStorage::Int64: m_i64[row] = isNull ? 0 : cell.toLongLong(); break;
    case TStorage::Double: m_f64[row] = isNull ? 0 : cell.toDouble(); break;
    case TStorage::Bool: m_u8[row] = !isNull && cell.toBool(); break;
    case TStorage::Bytes: {
        const QByteArray bytes = isNull ? QByteArray()
            : m_type == TFieldType::ftBlob ? cell.toByteArray() : cell.toString().toUtf8();
        StoreBytes(row, std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        break;
    }
    }
    SetNullBit(row, isNull);
}

void TMemColumn::StoreBytes(uint32_t row, std::string_view bytes)
{
    // A value no longer than the old one overwrites it at the same offset, and the unused tail
    // becomes garbage: replacing 10 bytes with 4 adds 6.
    if (bytes.size() <= m_lengths[row]) {
        // Shrinking in place keeps the arena tidy for the common edit.
        std::copy(bytes.begin(), bytes.end(), m_arena.begin() + static_cast<std::ptrdiff_t>(m_offsets[row]));
        m_arenaGarbage += m_lengths[row] - bytes.size();
        m_lengths[row] = static_cast<uint32_t>(bytes.size());
        return;
    }
    // A longer value is appended at the arena's end, and the whole old value becomes garbage.
    m_arenaGarbage += m_lengths[row];
    m_offsets[row] = m_arena.size();
    m_lengths[row] = static_cast<uint32_t>(bytes.size());
    m_arena.insert(m_arena.end(), bytes.begin(), bytes.end());
    // Compacts only when over 4096 bytes are wasted and waste exceeds half the arena: with 5000
    // garbage bytes it runs once the arena is under 10000 bytes.
    if (m_arenaGarbage > 4096 && m_arenaGarbage * 2 > m_arena.size())
        CompactArena();
}

void TMemColumn::CompactArena()
{
    std::vector<char> compact;
    compact.reserve(m_arena.size() - m_arenaGarbage);
    // Copies each live row's bytes in row order into a new vector and rewrites its offset; null
    // rows have length 0 and take no room, and bytes of truncated rows are not copied.
    for (size_t row = 0; row < m_rows; ++row) {
        const uint64_t offset = compact.size();
        compact.insert(compact.end(), m_arena.begin() + static_cast<std::ptrdiff_t>(m_offsets[row]),
                       m_arena.begin() + static_cast<std::ptrdiff_t>(m_offsets[row] + m_lengths[row]));
        m_offsets[row] = offset;
    }
    // The new arena holds no garbage, so the counter restarts at zero.
    m_arena.swap(compact);
    m_arenaGarbage = 0;
}
