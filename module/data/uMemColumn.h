// Column storage of the memory table: one typed vector per field plus a null
// bitmap.  Texts and blobs live in one byte arena per column (UTF-8 for
// texts), addressed by an offset and a length, so a million short texts cost
// a few bytes above their own length instead of one heap block each.
#pragma once

#include "data/uMemTypes.h"

#include <QVariant>

#include <cstdint>
#include <string_view>
#include <vector>

class TMemColumn {
public:
    explicit TMemColumn(TFieldType type);

    TFieldType DataType() const { return m_type; }
    size_t RowCount() const { return m_rows; }
    void Reserve(size_t rows, size_t arenaBytes = 0);
    // Keeps the first rows only (drops a half-appended row).
    void Truncate(size_t rows);
    // Bytes held by the column's buffers (their capacities).
    size_t MemoryBytes() const;

    // Appending: exactly one call per row.
    void AppendNull();
    void AppendInt(int64_t value);
    void AppendDouble(double value);
    void AppendBool(bool value);
    void AppendBytes(std::string_view bytes);

    bool IsNull(uint32_t row) const { return (m_nullBits[row >> 6] >> (row & 63)) & 1u; }
    int64_t IntAt(uint32_t row) const;
    double DoubleAt(uint32_t row) const { return m_f64[row]; }
    bool BoolAt(uint32_t row) const { return m_u8[row] != 0; }
    std::string_view BytesAt(uint32_t row) const
    {
        return {m_arena.data() + m_offsets[row], m_lengths[row]};
    }

    // A cell in the table's canonical form: qlonglong for integers, money
    // (1/10000) and date-times (milliseconds since 1899-12-30), double,
    // bool, QString for texts, QByteArray for blobs; a null QVariant for null.
    QVariant CellAt(uint32_t row) const;
    void AppendCell(const QVariant& cell);
    void SetCell(uint32_t row, const QVariant& cell);

private:
    enum class TStorage { Int32, Int64, Double, Bool, Bytes };
    static TStorage StorageOf(TFieldType type);
    void PushNullBit(bool isNull);
    void SetNullBit(uint32_t row, bool isNull);
    void StoreBytes(uint32_t row, std::string_view bytes);
    void CompactArena();

    TFieldType m_type;
    TStorage m_storage;
    size_t m_rows = 0;
    std::vector<uint64_t> m_nullBits;
    std::vector<int32_t> m_i32;
    std::vector<int64_t> m_i64;
    std::vector<double> m_f64;
    std::vector<uint8_t> m_u8;
    std::vector<uint64_t> m_offsets;
    std::vector<uint32_t> m_lengths;
    std::vector<char> m_arena;
    size_t m_arenaGarbage = 0;
};
