/*
 * Keeps one accumulator per summary item, holding a count, an exact 64-bit sum, a float sum, a
 * tally of unreadable texts and the current extreme cell. TQvGridSummaries resolves each item's
 * field name to a column index and type, and runs a full pass in EnsureComputed only while the
 * dirty flag is set. After that pass, the table's row signals patch the totals in place. Edits are
 * followed through the cells copied from the current row, which are kept in step with the row
 * index as rows are inserted and removed. Any change an accumulator cannot undo falls back to
 * MarkDirty.
 */
#include "ui/uQvGridSummary.h"

#include <optional>

namespace {

bool IsNumericType(TFieldType type)
{
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency: return true;
    default: return false;
    }
}

// A text cell summed as money (a money column the database handed over as
// text): blank cells are no value, like nulls.
enum class TTextCell { Blank, Amount, NotAmount };

// The cell is turned into text by MemCell::ToText and trimmed, so a cell holding only spaces
// counts as blank; amount is written only when Amount is returned.
TTextCell ReadTextAmount(TFieldType type, const QVariant& cell, Currency& amount)
{
    const QString text = MemCell::ToText(type, cell).trimmed();
    if (text.isEmpty())
        return TTextCell::Blank;
    const std::optional<Currency> parsed = Currency::parse(text.toStdString());
    if (!parsed)
        return TTextCell::NotAmount;
    amount = *parsed;
    return TTextCell::Amount;
}

bool IsPatternChar(QChar c)
{
    return c == u'0' || c == u'#' || c == u'.' || c == u',';
}

// Money divided by a count, rounded half away from zero to 1/10000.
Currency DivideMoney(qint64 raw, qint64 count)
{
    // Division truncates toward zero and the remainder takes the dividend's sign, so the doubled
    // absolute remainder is compared against the count; for example raw -7 and count 2 give
    // quotient -3 and remainder -1, twice is 2 >= 2, and the result is -4. The count must be
    // non-zero.
    const qint64 quotient = raw / count;
    const qint64 remainder = raw % count;
    const qint64 twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= count)
        return Currency::fromRaw(quotient + (raw < 0 ? -1 : 1));
    return Currency::fromRaw(quotient);
}

} // namespace

// Count and none fit every type; the final false is reached only for a value outside the enum.
bool SummaryKindAllowed(TQvSummaryKind kind, TFieldType type)
{
    switch (kind) {
    case TQvSummaryKind::skSum:
    case TQvSummaryKind::skAverage: return IsNumericType(type) || IsTextType(type);
    case TQvSummaryKind::skMin:
    case TQvSummaryKind::skMax: return IsNumericType(type) || IsDateTimeType(type);
    case TQvSummaryKind::skCount:
    case TQvSummaryKind::skNone: return true;
    }
    return false;
}

TQvSummaryFormat TQvSummaryFormat::Parse(const QString& format)
{
    // The first run of pattern characters that holds a 0 or # becomes the pattern; for example
    // "共(0)条" gives prefix "共(", pattern "0" and suffix ")条", and a format with no such run is all
    // prefix.
    for (qsizetype start = 0; start < format.size(); ++start) {
        if (!IsPatternChar(format[start]))
            continue;
        qsizetype end = start;
        bool hasDigit = false;
        while (end < format.size() && IsPatternChar(format[end])) {
            hasDigit = hasDigit || format[end] == u'0' || format[end] == u'#';
            ++end;
        }
        if (hasDigit)
            return {format.left(start), format.mid(start, end - start), format.mid(end)};
        // A run of only '.' or ',' stays in the prefix; the loop's ++start then steps past the
        // character that ended the run, which is not a pattern character.
        start = end;
    }
    return {format, QString(), QString()};
}

// Kind and type are kept; only the totals and the extreme are cleared.
void TQvSummaryAccumulator::Reset()
{
    m_count = 0;
    m_exactSum = 0;
    m_floatSum = 0;
    m_notAmounts = 0;
    m_extreme = QVariant();
}

bool TQvSummaryAccumulator::SumsText() const
{
    // Texts take the amount path only for sum and average; counting texts goes through the general
    // path.
    return IsTextType(m_type) && (m_kind == TQvSummaryKind::skSum || m_kind == TQvSummaryKind::skAverage);
}

bool TQvSummaryAccumulator::IsExact() const
{
    // Only float columns add into m_floatSum; every other type adds into the 64-bit m_exactSum.
    return m_type != TFieldType::ftFloat;
}

void TQvSummaryAccumulator::Add(const QVariant& cell)
{
    // Null cells are skipped entirely, so they are neither counted nor averaged.
    if (cell.isNull())
        return;
    if (SumsText()) {
        Currency amount;
        // Blank texts are ignored. Unreadable texts raise m_notAmounts, which makes Value invalid.
        // Amounts count and add their raw units.
        switch (ReadTextAmount(m_type, cell, amount)) {
        case TTextCell::Blank: break;
        case TTextCell::NotAmount: ++m_notAmounts; break;
        case TTextCell::Amount:
            ++m_count;
            m_exactSum += amount.raw();
            break;
        }
        return;
    }
    // Every non-null cell is counted whatever the kind, which is the result skCount reports.
    ++m_count;
    switch (m_kind) {
    case TQvSummaryKind::skSum:
    case TQvSummaryKind::skAverage:
        if (IsExact())
            m_exactSum += cell.toLongLong();
        else
            m_floatSum += cell.toDouble();
        break;
    case TQvSummaryKind::skMin:
    case TQvSummaryKind::skMax: {
        // The first cell seeds the extreme. After that only a strict Less or Greater replaces it,
        // so ties and unordered comparisons keep the earlier cell.
        if (m_extreme.isNull()) {
            m_extreme = cell;
            break;
        }
        const auto order = QVariant::compare(cell, m_extreme);
        if ((m_kind == TQvSummaryKind::skMin && order == QPartialOrdering::Less) ||
            (m_kind == TQvSummaryKind::skMax && order == QPartialOrdering::Greater))
            m_extreme = cell;
        break;
    }
    default: break;
    }
}

bool TQvSummaryAccumulator::Remove(const QVariant& cell)
{
    // Mirrors Add step for step, so removing a cell undoes exactly what adding it did.
    if (cell.isNull())
        return true;
    if (SumsText()) {
        Currency amount;
        switch (ReadTextAmount(m_type, cell, amount)) {
        case TTextCell::Blank: break;
        case TTextCell::NotAmount: --m_notAmounts; break;
        case TTextCell::Amount:
            --m_count;
            m_exactSum -= amount.raw();
            break;
        }
        return true;
    }
    --m_count;
    switch (m_kind) {
    case TQvSummaryKind::skSum:
    case TQvSummaryKind::skAverage:
        if (IsExact())
            m_exactSum -= cell.toLongLong();
        else
            m_floatSum -= cell.toDouble();
        return true;
    case TQvSummaryKind::skMin:
    case TQvSummaryKind::skMax:
        // No runner-up is kept. Removing a cell equivalent to the extreme, or the last counted
        // cell, reports false so that the caller rebuilds; any other removal leaves the extreme
        // valid.
        return m_count > 0 && QVariant::compare(cell, m_extreme) != QPartialOrdering::Equivalent;
    default: return true;
    }
}

QVariant TQvSummaryAccumulator::Value() const
{
    switch (m_kind) {
    // The count is returned even when it is zero and does not depend on unreadable texts.
    case TQvSummaryKind::skCount: return QVariant(static_cast<int>(m_count));
    case TQvSummaryKind::skNone: return {};
    default: break;
    }
    // No counted cells, or any text that is no amount, leaves sum, average, minimum and maximum
    // without a value.
    if (m_count == 0 || m_notAmounts > 0)
        return {};
    const bool money = m_type == TFieldType::ftCurrency || IsTextType(m_type);
    switch (m_kind) {
    case TQvSummaryKind::skSum:
        if (money)
            return QVariant::fromValue(Currency::fromRaw(m_exactSum));
        return IsExact() ? QVariant(static_cast<qlonglong>(m_exactSum)) : QVariant(m_floatSum);
    case TQvSummaryKind::skAverage:
        if (money)
            return QVariant::fromValue(DivideMoney(m_exactSum, m_count));
        // An integer average is divided as double; for example 1 and 2 give 3 / 2 = 1.5.
        return (IsExact() ? static_cast<double>(m_exactSum) : m_floatSum) / static_cast<double>(m_count);
    default:
        // For minimum and maximum, the stored cell is converted by MemCell::ToValue for the
        // field's type.
        return MemCell::ToValue(m_type, m_extreme);
    }
}

QString TQvSummaryAccumulator::DisplayText(const QString& format) const
{
    // A none item shows its format verbatim, so it can serve as a fixed footer label.
    if (m_kind == TQvSummaryKind::skNone)
        return format;
    const QVariant value = Value();
    // With no value, the prefix and suffix are dropped too and the footer is empty.
    if (!value.isValid())
        return {};
    const TQvSummaryFormat parts = TQvSummaryFormat::Parse(format);
    QString number;
    // Money without a pattern falls back to "0.####". Dates and times use fixed formats that
    // ignore the pattern but keep the prefix and suffix.
    if (value.metaType() == QMetaType::fromType<Currency>())
        number = MemCell::FormatMoney(value.value<Currency>(), parts.Pattern.isEmpty() ? QStringLiteral("0.####") : parts.Pattern);
    else if (value.metaType().id() == QMetaType::QDateTime)
        number = value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    else if (value.metaType().id() == QMetaType::QDate)
        number = value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    else if (value.metaType().id() == QMetaType::QTime)
        number = value.toTime().toString(QStringLiteral("HH:mm:ss"));
    else if (parts.Pattern.isEmpty())
        number = value.toString();
    else
        number = MemCell::FormatNumber(value.toDouble(), parts.Pattern);
    return parts.Prefix + number + parts.Suffix;
}

TQvGridSummaries::TQvGridSummaries(QObject* parent) : QObject(parent) {}

void TQvGridSummaries::SetTable(TMemTable* table)
{
    // Drops every connection from the old table to this object before the new one is wired;
    // m_table is a QPointer, so a destroyed table reads as null here.
    if (m_table)
        disconnect(m_table, nullptr, this, nullptr);
    m_table = table;
    if (table) {
        // A table loaded again may bring its fields in another order or type
        // (an empty SQLite result types a money column as text).
        connect(table, &TMemTable::DataReset, this, [this] {
            ResolveFields();
            MarkDirty();
        });
        connect(table, &TMemTable::RowInserted, this, &TQvGridSummaries::OnRowInserted);
        connect(table, &TMemTable::RowAboutToBeRemoved, this, &TQvGridSummaries::OnRowAboutToBeRemoved);
        connect(table, &TMemTable::RowChanged, this, &TQvGridSummaries::OnRowChanged);
        connect(table, &TMemTable::CurrentChanged, this, &TQvGridSummaries::OnCurrentChanged);
    }
    ResolveFields();
    MarkDirty();
}

void TQvGridSummaries::SetRowFilter(TRowFilter filter)
{
    // A new filter changes which rows are counted, so only a full pass can be right.
    m_rowFilter = std::move(filter);
    MarkDirty();
}

void TQvGridSummaries::ResolveFields()
{
    for (TEntry& entry : m_items) {
        // A missing table or an unknown field name gives -1, and the type then defaults to
        // ftString.
        entry.Field = m_table ? m_table->FieldIndex(entry.Item.FieldName) : -1;
        const TFieldType type = entry.Field >= 0 ? m_table->Fields(entry.Field).DataType() : TFieldType::ftString;
        TQvSummaryKind kind = entry.Item.Kind;
        // An unresolved field keeps only the none kind, and a kind its type cannot take becomes
        // none. Replacing the accumulator discards its totals, so each caller marks the summaries
        // dirty afterwards.
        if (entry.Field < 0 ? kind != TQvSummaryKind::skNone : !SummaryKindAllowed(kind, type))
            kind = TQvSummaryKind::skNone;
        entry.Accumulator = TQvSummaryAccumulator(kind, type);
    }
}

int TQvGridSummaries::Add(const TQvSummaryItem& item)
{
    // This placeholder accumulator is replaced when ResolveFields re-resolves every item.
    m_items.push_back({item, -1, TQvSummaryAccumulator(TQvSummaryKind::skNone, TFieldType::ftString)});
    ResolveFields();
    MarkDirty();
    return Count() - 1;
}

void TQvGridSummaries::Clear()
{
    m_items.clear();
    MarkDirty();
}

std::vector<int> TQvGridSummaries::ItemsOfField(const QString& fieldName) const
{
    std::vector<int> found;
    // Field names are matched without regard to case.
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].Item.FieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            found.push_back(static_cast<int>(i));
    return found;
}

QVariant TQvGridSummaries::Value(int index)
{
    // The index must lie in 0..Count()-1; a pending full pass runs first.
    EnsureComputed();
    return m_items[static_cast<size_t>(index)].Accumulator.Value();
}

QString TQvGridSummaries::DisplayText(int index)
{
    EnsureComputed();
    const TEntry& entry = m_items[static_cast<size_t>(index)];
    return entry.Accumulator.DisplayText(entry.Item.Format);
}

void TQvGridSummaries::MarkDirty()
{
    // The remembered cells would be stale after a full pass, so they are forgotten, and Changed
    // lets footers ask again.
    m_dirty = true;
    m_rememberedRow = -1;
    emit Changed();
}

void TQvGridSummaries::EnsureComputed()
{
    if (!m_dirty)
        return;
    // The flag is cleared before the pass, because RememberRow refuses to store anything while the
    // summaries are dirty.
    m_dirty = false;
    ++m_computeCount;
    for (TEntry& entry : m_items)
        entry.Accumulator.Reset();
    // Accumulators were reset above, so without a table, an active table or any items every value
    // reads as empty.
    if (!m_table || !m_table->Active() || m_items.empty())
        return;
    const int rows = m_table->RecordCount();
    for (TEntry& entry : m_items) {
        if (entry.Field < 0)
            continue;
        for (int row = 0; row < rows; ++row)
            if (Counted(row))
                entry.Accumulator.Add(m_table->CellAt(row, entry.Field));
    }
    // RecNo() - 1 is passed as the row index, so after the pass the current row's cells are ready
    // for edit tracking.
    RememberRow(m_table->RecNo() - 1);
}

void TQvGridSummaries::AddRow(int row)
{
    if (!Counted(row))
        return;
    for (TEntry& entry : m_items)
        if (entry.Field >= 0)
            entry.Accumulator.Add(m_table->CellAt(row, entry.Field));
}

// A row the filter excludes was never added, so there is nothing to take away.
bool TQvGridSummaries::RemoveRow(int row)
{
    if (!Counted(row))
        return true;
    bool kept = true;
    for (TEntry& entry : m_items)
        if (entry.Field >= 0)
            kept = entry.Accumulator.Remove(m_table->CellAt(row, entry.Field)) && kept;
    return kept;
}

void TQvGridSummaries::RememberRow(int row)
{
    m_rememberedRow = -1;
    m_rememberedCells.clear();
    if (m_dirty || !m_table || row < 0 || row >= m_table->RecordCount())
        return;
    m_rememberedRow = row;
    // One cell per item, in item order, so m_rememberedCells[i] lines up with m_items[i]; an item
    // without a field stores an invalid placeholder.
    for (const TEntry& entry : m_items)
        m_rememberedCells.push_back(entry.Field >= 0 ? m_table->CellAt(row, entry.Field) : QVariant());
}

void TQvGridSummaries::OnRowInserted(int row)
{
    // While dirty, the coming full pass counts the new row anyway.
    if (!m_dirty) {
        AddRow(row);
        // Rows at or after the insert point move down; for example remembered row 5 with an insert
        // at 5 becomes 6.
        if (m_rememberedRow >= row)
            ++m_rememberedRow;
    }
    emit Changed();
}

void TQvGridSummaries::OnRowAboutToBeRemoved(int row)
{
    if (m_dirty)
        return;
    // The row is still in the table here, so its cells can be read and taken away.
    if (!RemoveRow(row)) {
        MarkDirty();
        return;
    }
    if (m_rememberedRow == row)
        m_rememberedRow = -1;
    else if (m_rememberedRow > row)
        --m_rememberedRow;
    emit Changed();
}

void TQvGridSummaries::OnRowChanged(int row)
{
    if (m_dirty)
        return;
    // A filtered row may have come into or gone out of the rows counted.
    if (row != m_rememberedRow || m_rowFilter) {
        MarkDirty();
        return;
    }
    bool kept = true;
    for (size_t i = 0; i < m_items.size(); ++i) {
        TEntry& entry = m_items[i];
        if (entry.Field < 0)
            continue;
        const QVariant now = m_table->CellAt(row, entry.Field);
        // Each changed cell is taken away at its old value and added at its new one; for example a
        // sum with old 10 and new 15 goes down 10 and up 15.
        if (now == m_rememberedCells[i])
            continue;
        kept = entry.Accumulator.Remove(m_rememberedCells[i]) && kept;
        entry.Accumulator.Add(now);
        m_rememberedCells[i] = now;
    }
    // A lost minimum or maximum cannot be patched, so a full pass is scheduled.
    if (!kept)
        MarkDirty();
    else
        emit Changed();
}

void TQvGridSummaries::OnCurrentChanged(int row)
{
    // While dirty nothing is remembered, because EnsureComputed remembers the current row after
    // its pass.
    if (!m_dirty && row != m_rememberedRow)
        RememberRow(row);
}
