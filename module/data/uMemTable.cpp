/*
 * Implements the fields and rows of an in-memory dataset that keeps each field's cells in its own
 * column, indexed by physical row. Physical rows are never reused or freed: deleting only sets a
 * bit in m_deletedBits and takes the row out of m_order, which holds the live rows in table order,
 * while m_filteredRows holds the rows that pass an active filter. A TField reads and writes only
 * through its table, and Edit or Insert stage values in m_buffer until Post writes them to the
 * columns. Every change to rows or structure calls Touch, and view signals are held back while
 * controls are disabled and sent once by EnableControls.
 */
#include "data/uMemTable.h"

#include "data/uMemFilter.h"

#include <QSqlField>
#include <QSqlRecord>

#include <algorithm>

// ---------------------------------------------------------------- TField

QVariant TField::Cell() const
{
    // The result depends on table state: the row being tested by a filter callback, then the edit
    // or insert buffer, then the current row (see ReadCell).
    return m_table.ReadCell(m_index);
}

void TField::Assign(const QVariant& cell)
{
    // Going through WriteCell means every setter is checked for edit state, read-only fields and
    // text length.
    m_table.WriteCell(m_index, cell);
}

bool TField::IsNull() const { return Cell().isNull(); }
// Cells are kept in storage form (currency as a raw integer, date and time as milliseconds), so
// Value converts back for the field's type.
QVariant TField::Value() const { return MemCell::ToValue(DataType(), Cell()); }
QString TField::AsString() const { return MemCell::ToText(DataType(), Cell()); }
QString TField::DisplayText() const { return MemCell::ToDisplayText(m_def, Cell()); }

// A null cell gives 0. Otherwise the value round-trips through ToValue and FromValue with
// ftLargeint, so any conversion error names this field.
qint64 TField::AsLargeInt() const
{
    const QVariant cell = Cell();
    if (cell.isNull())
        return 0;
    return MemCell::FromValue(TFieldType::ftLargeint, MemCell::ToValue(DataType(), cell), FieldName()).toLongLong();
}

int TField::AsInteger() const
{
    const qint64 value = AsLargeInt();
    // Checked rather than truncated: a stored 3000000000 throws here instead of wrapping to a
    // negative int.
    if (value < INT32_MIN || value > INT32_MAX)
        throw EDatabaseError(QStringLiteral("字段[%1]的值%2超出整数范围.").arg(FieldName()).arg(value));
    return static_cast<int>(value);
}

double TField::AsFloat() const
{
    const QVariant cell = Cell();
    if (cell.isNull())
        return 0;
    return MemCell::FromValue(TFieldType::ftFloat, MemCell::ToValue(DataType(), cell), FieldName()).toDouble();
}

Currency TField::AsCurrency() const
{
    const QVariant cell = Cell();
    if (cell.isNull())
        return {};
    // Currency cells already hold the raw integer, so no conversion is needed.
    if (DataType() == TFieldType::ftCurrency)
        return Currency::fromRaw(cell.toLongLong());
    return Currency::fromRaw(
        MemCell::FromValue(TFieldType::ftCurrency, MemCell::ToValue(DataType(), cell), FieldName()).toLongLong());
}

QDateTime TField::AsDateTime() const
{
    const QVariant cell = Cell();
    if (cell.isNull())
        return {};
    // Date, time and datetime cells hold milliseconds directly.
    if (IsDateTimeType(DataType()))
        return DateTimeFromMSecs(cell.toLongLong());
    return DateTimeFromMSecs(
        MemCell::FromValue(TFieldType::ftDateTime, MemCell::ToValue(DataType(), cell), FieldName()).toLongLong());
}

bool TField::AsBoolean() const
{
    const QVariant cell = Cell();
    if (cell.isNull())
        return false;
    return MemCell::FromValue(TFieldType::ftBoolean, MemCell::ToValue(DataType(), cell), FieldName()).toBool();
}

QByteArray TField::AsBytes() const
{
    const QVariant cell = Cell();
    // Only blobs return their stored bytes. Every other type returns the UTF-8 of its text form.
    if (DataType() == TFieldType::ftBlob)
        return cell.toByteArray();
    return AsString().toUtf8();
}

void TField::SetDisplayLabel(const QString& label)
{
    m_def.DisplayLabel = label;
    // Display settings emit a reset so views redraw, but they do not call Touch, so the change
    // stamp stays the same.
    m_table.NotifyReset();
}

void TField::SetVisible(bool value)
{
    m_def.Visible = value;
    m_table.NotifyReset();
}

void TField::SetDisplayFormat(const QString& format)
{
    m_def.DisplayFormat = format;
    m_table.NotifyReset();
}

// FromValue converts to storage form first, so a failed conversion throws before anything is
// written.
void TField::SetValue(const QVariant& value) { Assign(MemCell::FromValue(DataType(), value, FieldName())); }
void TField::SetAsString(const QString& value) { Assign(MemCell::FromText(DataType(), value, FieldName())); }
void TField::SetAsInteger(qint64 value) { SetValue(QVariant(static_cast<qlonglong>(value))); }
void TField::SetAsFloat(double value) { SetValue(QVariant(value)); }
void TField::SetAsCurrency(Currency value) { SetValue(QVariant::fromValue(value)); }
// An invalid QDateTime is stored as null.
void TField::SetAsDateTime(const QDateTime& value) { SetValue(value.isValid() ? QVariant(value) : QVariant()); }
void TField::SetAsBoolean(bool value) { SetValue(QVariant(value)); }
void TField::SetAsBytes(const QByteArray& value) { SetValue(QVariant(value)); }
void TField::Clear() { Assign(QVariant()); }

// ---------------------------------------------------------------- TMemTable

TMemTable::TMemTable(QObject* parent) : QObject(parent) {}

TMemTable::~TMemTable() = default;

void TMemTable::CheckStructureChangeAllowed() const
{
    // Field structure may change only while the dataset is closed, because the columns are built
    // from the fields in Open.
    if (Active())
        throw EDatabaseError(QStringLiteral("数据集[%1]已打开，不能修改字段结构.").arg(objectName()));
}

void TMemTable::AddFieldDef(const TFieldDef& def)
{
    CheckStructureChangeAllowed();
    // Names are keyed in lower case, so "Amount" and "amount" count as duplicates, and FieldIndex
    // finds a field in any case.
    if (def.Name.trimmed().isEmpty())
        throw EDatabaseError(QStringLiteral("字段名不能为空."));
    if (FieldIndex(def.Name) >= 0)
        throw EDatabaseError(QStringLiteral("字段[%1]重复.").arg(def.Name));
    // The new field's index is the count before the push, the same index registered in
    // m_fieldIndex on the next line.
    m_fields.push_back(std::make_unique<TField>(*this, FieldCount(), def));
    m_fieldIndex.insert(def.Name.toLower(), FieldCount() - 1);
    Touch();
}

void TMemTable::AddField(const QString& name, TFieldType type, int size)
{
    TFieldDef def;
    def.Name = name;
    def.DataType = type;
    def.Size = size;
    AddFieldDef(def);
}

void TMemTable::SetFieldDefs(const std::vector<TFieldDef>& defs)
{
    // The old fields are dropped first. If a later def throws, the defs before it stay added.
    ClearFields();
    for (const TFieldDef& def : defs)
        AddFieldDef(def);
}

void TMemTable::SetFieldDefsFromRecord(const QSqlRecord& record)
{
    std::vector<TFieldDef> defs;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        TFieldDef def;
        def.Name = field.name();
        // Maps the driver's value type to a field type. Any type not listed becomes a string.
        switch (field.metaType().id()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Char:
        case QMetaType::UChar: def.DataType = TFieldType::ftInteger; break;
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong: def.DataType = TFieldType::ftLargeint; break;
        case QMetaType::Double:
        case QMetaType::Float: def.DataType = TFieldType::ftFloat; break;
        case QMetaType::Bool: def.DataType = TFieldType::ftBoolean; break;
        case QMetaType::QDate: def.DataType = TFieldType::ftDate; break;
        case QMetaType::QTime: def.DataType = TFieldType::ftTime; break;
        case QMetaType::QDateTime: def.DataType = TFieldType::ftDateTime; break;
        case QMetaType::QByteArray: def.DataType = TFieldType::ftBlob; break;
        default:
            def.DataType = TFieldType::ftString;
            // A string size of 0 means no limit, because WriteCell checks length only when Size is
            // above 0.
            def.Size = field.length() > 0 ? field.length() : 0;
            break;
        }
        // Amounts are numbers with four decimals (numeric(18,4)), delivered as
        // doubles or as exact text.
        if (field.precision() == 4
            && (field.metaType().id() == QMetaType::Double || field.metaType().id() == QMetaType::QString)) {
            // This overrides the type chosen by the switch, whether double or string, and drops
            // the string size.
            def.DataType = TFieldType::ftCurrency;
            def.Size = 0;
        }
        def.ReadOnly = field.isReadOnly();
        defs.push_back(def);
    }
    SetFieldDefs(defs);
}

void TMemTable::ClearFields()
{
    CheckStructureChangeAllowed();
    m_fields.clear();
    m_fieldIndex.clear();
    m_columns.clear();
    // The parsed filter expression refers to fields by position, so it goes away with them.
    m_filterExpression.reset();
    Touch();
    NotifyReset();
}

TField& TMemTable::Fields(int index)
{
    // Both overloads and FieldByName end here, so every index is range-checked.
    if (index < 0 || index >= FieldCount())
        throw EDatabaseError(QStringLiteral("字段序号%1超出范围.").arg(index));
    return *m_fields[static_cast<size_t>(index)];
}

const TField& TMemTable::Fields(int index) const
{
    return const_cast<TMemTable*>(this)->Fields(index);
}

int TMemTable::FieldIndex(const QString& name) const
{
    // Returns -1 for unknown names. Callers that need a field use FieldByName, which throws
    // instead.
    return m_fieldIndex.value(name.toLower(), -1);
}

TField* TMemTable::FindField(const QString& name)
{
    const int index = FieldIndex(name);
    return index < 0 ? nullptr : m_fields[static_cast<size_t>(index)].get();
}

const TField* TMemTable::FindField(const QString& name) const
{
    return const_cast<TMemTable*>(this)->FindField(name);
}

TField& TMemTable::FieldByName(const QString& name)
{
    TField* field = FindField(name);
    if (!field)
        throw EDatabaseError(QStringLiteral("字段[%1]不存在.").arg(name));
    return *field;
}

const TField& TMemTable::FieldByName(const QString& name) const
{
    return const_cast<TMemTable*>(this)->FieldByName(name);
}

std::vector<TFieldDef> TMemTable::FieldDefs() const
{
    std::vector<TFieldDef> defs;
    for (const auto& field : m_fields)
        defs.push_back(field->Def());
    return defs;
}

// ---------------------------------------------------------------- state

void TMemTable::CheckActive() const
{
    if (!Active())
        throw EDatabaseError(QStringLiteral("数据集[%1]未打开.").arg(objectName()));
}

void TMemTable::CheckBrowseMode()
{
    // Moving or locating first posts a pending edit or insert, so a Post failure, such as a
    // required field left null, surfaces from navigation.
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        Post();
}

void TMemTable::Touch()
{
    // Every data or structure change bumps this stamp, which lets users of the table tell that
    // rows may differ.
    ++m_changeStamp;
}

void TMemTable::Fire(const TDataSetNotifyEvent& handler)
{
    if (handler)
        handler(*this);
}

void TMemTable::NotifyReset()
{
    // While controls are disabled, only a flag is set. EnableControls sends the signal later.
    if (m_disableCount > 0) {
        m_pendingReset = true;
        return;
    }
    emit DataReset();
    // A reset also reports the current row, so views reselect it.
    emit CurrentChanged(m_current);
}

void TMemTable::NotifyCurrent()
{
    if (m_disableCount > 0) {
        m_pendingCurrent = true;
        return;
    }
    emit CurrentChanged(m_current);
}

void TMemTable::ResetStorage()
{
    m_columns.clear();
    m_columns.reserve(m_fields.size());
    for (const auto& field : m_fields)
        m_columns.emplace_back(field->DataType());
    m_order.clear();
    m_filteredRows.clear();
    m_deletedBits.clear();
    m_buffer.clear();
    // The generation bump makes every bookmark taken before this point invalid.
    ++m_generation;
    m_current = -1;
    m_bof = m_eof = true;
    Touch();
}

void TMemTable::Open()
{
    if (Active())
        return;
    if (m_fields.empty())
        throw EDatabaseError(QStringLiteral("数据集[%1]没有字段定义.").arg(objectName()));
    // Storage is rebuilt empty. ApplyFilterState then applies the current filter settings and
    // sends the reset.
    ResetStorage();
    m_state = TDataSetState::dsBrowse;
    ApplyFilterState();
}

void TMemTable::Close()
{
    if (!Active())
        return;
    ResetStorage();
    // ResetStorage rebuilt the columns, but a closed table holds none. m_filtered itself is kept,
    // so reopening filters again.
    m_columns.clear();
    m_state = TDataSetState::dsInactive;
    m_filterActive = false;
    NotifyReset();
}

void TMemTable::EmptyDataSet()
{
    CheckActive();
    // Fields are kept. Any pending edit or insert buffer is discarded without posting.
    ResetStorage();
    m_state = TDataSetState::dsBrowse;
    NotifyReset();
}

// ---------------------------------------------------------------- navigation

int TMemTable::RecNo() const
{
    // RecNo is 1-based. It is 0 while a new row is being inserted or when there is no current row.
    if (m_state == TDataSetState::dsInsert || m_current < 0)
        return 0;
    return m_current + 1;
}

void TMemTable::MoveTo(int visibleRow, bool toEnd)
{
    CheckBrowseMode();
    Fire(m_events.BeforeScroll);
    // Clamped to the visible rows. For example, with 5 rows MoveTo(9) lands on row 4, and an empty
    // table gives -1.
    m_current = RecordCount() == 0 ? -1 : std::clamp(visibleRow, 0, RecordCount() - 1);
    m_bof = m_current <= 0;
    // Eof is set only by Last or an empty table, never by reaching the last row through MoveTo.
    m_eof = m_current < 0 || toEnd;
    NotifyCurrent();
    Fire(m_events.AfterScroll);
}

void TMemTable::SetRecNo(int recNo)
{
    MoveTo(recNo - 1);
}

void TMemTable::First()
{
    MoveTo(0);
}

void TMemTable::Last()
{
    // On an empty table this passes -1, and MoveTo sets the current row to -1.
    MoveTo(RecordCount() - 1, true);
}

void TMemTable::Next()
{
    MoveBy(1);
}

void TMemTable::Prior()
{
    MoveBy(-1);
}

// Returns how far the row actually moved. Eof or Bof is set when the request overshoots an end.
// With 5 rows, current 3 and MoveBy(4), the target is 4, Eof is true and the result is 1.
int TMemTable::MoveBy(int distance)
{
    CheckBrowseMode();
    Fire(m_events.BeforeScroll);
    const int count = RecordCount();
    int moved = 0;
    if (count == 0) {
        m_bof = m_eof = true;
    } else if (distance > 0) {
        // The sum is done in 64 bits so that a distance such as INT_MAX cannot overflow.
        const int target = std::min<int64_t>(int64_t(m_current) + distance, count - 1);
        m_eof = int64_t(m_current) + distance > count - 1;
        m_bof = false;
        moved = target - m_current;
        m_current = target;
    } else if (distance < 0) {
        const int target = std::max<int64_t>(int64_t(m_current) + distance, 0);
        m_bof = int64_t(m_current) + distance < 0;
        m_eof = false;
        moved = target - m_current;
        m_current = target;
    }
    // Scroll events fire even when nothing moved, but views are told only when the row changed.
    if (moved != 0)
        NotifyCurrent();
    Fire(m_events.AfterScroll);
    return moved;
}

// ---------------------------------------------------------------- reading and writing cells

QVariant TMemTable::ReadCell(int field) const
{
    // m_readRow is set only while a filter callback runs, so the callback reads the row under
    // test, not the current row.
    if (m_readRow >= 0)
        return Column(field).CellAt(static_cast<uint32_t>(m_readRow));
    // While editing or inserting, fields read the staged values, not the stored ones.
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return m_buffer[static_cast<size_t>(field)];
    if (m_current < 0 || !Active())
        return {};
    return Column(field).CellAt(PhysicalRow(m_current));
}

void TMemTable::WriteCell(int field, const QVariant& cell)
{
    CheckActive();
    const TField& target = Fields(field);
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        throw EDatabaseError(QStringLiteral("数据集[%1]不在编辑或插入状态，不能修改字段[%2].")
                                 .arg(objectName(), target.FieldName()));
    if (target.ReadOnly())
        throw EDatabaseError(QStringLiteral("字段[%1]是只读的，不能修改.").arg(target.FieldName()));
    // Length is measured in QString characters of the text form, and only for text fields with a
    // size.
    if (target.Size() > 0 && IsTextType(target.DataType()) && cell.toString().size() > target.Size())
        throw EDatabaseError(
            QStringLiteral("字段[%1]的值超过了长度%2.").arg(target.FieldName()).arg(target.Size()));
    m_buffer[static_cast<size_t>(field)] = cell;
    // Only an edit changes a visible row. An inserted row is not in the views until Post.
    if (m_state == TDataSetState::dsEdit) {
        if (m_disableCount > 0)
            m_pendingReset = true;
        else
            emit RowChanged(m_current);
    }
}

QVariant TMemTable::CellAt(int visibleRow, int field) const
{
    if (visibleRow < 0 || visibleRow >= RecordCount())
        throw EDatabaseError(QStringLiteral("数据集[%1]的行号%2超出范围.").arg(objectName()).arg(visibleRow + 1));
    // The row being edited shows its staged values, so grids display unposted changes.
    if (visibleRow == m_current && m_state == TDataSetState::dsEdit)
        return m_buffer[static_cast<size_t>(field)];
    return Column(field).CellAt(PhysicalRow(visibleRow));
}

QString TMemTable::DisplayTextAt(int visibleRow, int field) const
{
    return MemCell::ToDisplayText(Fields(field).Def(), CellAt(visibleRow, field));
}

// Takes a row out of the visible rows, and out of the table when fromTable
// (a filtered-out row stays in the table).
void TMemTable::RemoveVisibleRow(int visibleRow, bool fromTable)
{
    const bool quiet = m_disableCount > 0;
    if (quiet)
        m_pendingReset = true;
    else
        emit RowAboutToBeRemoved(visibleRow);
    // The physical row must be read before any list changes, because the visible position stops
    // meaning this row afterwards.
    const uint32_t row = PhysicalRow(visibleRow);
    if (fromTable) {
        // Each uint64 word holds 64 rows: row 70 is bit 6 of word 1. The column cells themselves
        // stay allocated.
        m_deletedBits[row >> 6] |= uint64_t(1) << (row & 63);
        // Unfiltered, the visible position is the position in the order.
        m_order.erase(m_filterActive ? std::find(m_order.begin(), m_order.end(), row) : m_order.begin() + visibleRow);
    }
    if (m_filterActive)
        m_filteredRows.erase(m_filteredRows.begin() + visibleRow);
    // If the last visible row was removed, the current row moves to the new last one, or to -1
    // when none remain.
    m_current = std::min(m_current, RecordCount() - 1);
    if (!quiet)
        emit RowRemoved(visibleRow);
    NotifyCurrent();
}

void TMemTable::ApplySqlChanges(const std::vector<std::pair<uint32_t, std::vector<QVariant>>>& updated,
                                const std::vector<uint32_t>& deleted,
                                const std::vector<std::vector<QVariant>>& inserted)
{
    // Nothing changed, so no Touch and no reset happen.
    if (updated.empty() && deleted.empty() && inserted.empty())
        return;
    // The current row is remembered by physical row, because the visible positions shift when rows
    // are deleted, inserted or filtered.
    const uint32_t currentRow = m_current >= 0 ? PhysicalRow(m_current) : UINT32_MAX;
    // Rows are addressed by physical row. Only cells that differ are written.
    for (const auto& [row, cells] : updated)
        for (size_t field = 0; field < cells.size(); ++field)
            if (m_columns[field].CellAt(row) != cells[field])
                m_columns[field].SetCell(row, cells[field]);
    for (uint32_t row : deleted)
        m_deletedBits[row >> 6] |= uint64_t(1) << (row & 63);
    if (!deleted.empty())
        std::erase_if(m_order, [this](uint32_t row) { return (m_deletedBits[row >> 6] >> (row & 63)) & 1u; });
    for (const auto& cells : inserted) {
        // The new physical row is the column length, which counts deleted rows too, so it never
        // collides with an old row.
        const auto row = static_cast<uint32_t>(m_columns.front().RowCount());
        for (size_t field = 0; field < cells.size(); ++field)
            m_columns[field].AppendCell(cells[field]);
        // A bitmap word is added when a row starts a new word, for example row 64 starts word 1.
        if ((row & 63) == 0)
            m_deletedBits.push_back(0);
        m_order.push_back(row);
    }
    // Changed and new rows must be tested against the filter again.
    if (m_filterActive)
        RebuildFilteredRows();
    const int kept = currentRow == UINT32_MAX ? -1 : VisiblePositionOf(currentRow);
    // If the current row was deleted or filtered out, the same position is kept, clamped. With 5
    // rows and visible row 2 deleted, the position stays 2 of the 4 left. An empty table gives -1.
    m_current = kept >= 0 ? kept : std::min(std::max(m_current, 0), RecordCount() - 1);
    m_bof = m_eof = RecordCount() == 0;
    Touch();
    // Only a reset is sent. None of the dataset's event handlers run.
    NotifyReset();
}


// ---------------------------------------------------------------- editing

void TMemTable::Edit()
{
    CheckActive();
    if (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert)
        return;
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("数据集[%1]是只读的，不能修改.").arg(objectName()));
    // Editing an empty table starts an insert instead.
    if (RecordCount() == 0) {
        Insert();
        return;
    }
    // The whole current row is copied into the buffer, so unchanged fields post unchanged.
    const uint32_t row = PhysicalRow(m_current);
    m_buffer.resize(m_columns.size());
    for (size_t i = 0; i < m_columns.size(); ++i)
        m_buffer[i] = m_columns[i].CellAt(row);
    m_state = TDataSetState::dsEdit;
}

void TMemTable::StartNewRow(bool append)
{
    CheckBrowseMode();
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("数据集[%1]是只读的，不能修改.").arg(objectName()));
    Fire(m_events.BeforeInsert);
    Fire(m_events.BeforeScroll);
    m_buffer.assign(m_columns.size(), QVariant());
    m_appending = append;
    // The insert position is fixed now: the end for Append, otherwise before the current row, or 0
    // if there is none.
    m_insertAt = append ? RecordCount() : std::max(m_current, 0);
    m_state = TDataSetState::dsInsert;
    m_bof = m_eof = false;
    // OnNewRecord sees a buffer of nulls and may fill in default values through the fields.
    Fire(m_events.OnNewRecord);
    Fire(m_events.AfterInsert);
    Fire(m_events.AfterScroll);
}

void TMemTable::Insert()
{
    StartNewRow(false);
}

void TMemTable::Append()
{
    StartNewRow(true);
}

void TMemTable::Post()
{
    CheckActive();
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    Fire(m_events.BeforePost);
    // Required fields are checked before any write. On failure the table stays in edit or insert
    // state with its buffer.
    for (const auto& field : m_fields)
        if (field->Required() && m_buffer[static_cast<size_t>(field->Index())].isNull())
            throw EDatabaseError(QStringLiteral("字段[%1]必须有值.").arg(field->FieldName()));
    if (m_state == TDataSetState::dsEdit) {
        const uint32_t row = PhysicalRow(m_current);
        for (size_t i = 0; i < m_columns.size(); ++i)
            if (m_buffer[i] != m_columns[i].CellAt(row))
                m_columns[i].SetCell(row, m_buffer[i]);
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        Touch();
        // An edited row that no longer passes the filter leaves the visible rows but stays in the
        // table.
        if (m_filterActive && !RowPasses(row)) {
            RemoveVisibleRow(m_current, false);
        } else if (m_disableCount > 0) {
            m_pendingReset = true;
        } else {
            emit RowChanged(m_current);
        }
    } else {
        // A new physical row is appended at the end of storage. Only its place in m_order depends
        // on the insert position.
        const auto row = static_cast<uint32_t>(m_columns.empty() ? 0 : m_columns.front().RowCount());
        for (size_t i = 0; i < m_columns.size(); ++i)
            m_columns[i].AppendCell(m_buffer[i]);
        if ((row & 63) == 0)
            m_deletedBits.push_back(0);
        // Insert before the visible row that was current; append at the end.
        const bool atEnd = m_appending || m_insertAt >= RecordCount();
        if (atEnd) {
            m_order.push_back(row);
        } else {
            const uint32_t before = PhysicalRow(m_insertAt);
            // With a filter active, the visible position is not the position in m_order, so the
            // row it must precede is searched for.
            m_order.insert(m_filterActive ? std::find(m_order.begin(), m_order.end(), before) : m_order.begin() + m_insertAt,
                           row);
        }
        m_state = TDataSetState::dsBrowse;
        m_buffer.clear();
        Touch();
        // When the filter is active and the row is at the end, this is the new row's index in
        // m_filteredRows before it is inserted. When unfiltered, m_order already holds the row, so
        // the next branch corrects the position to RecordCount() - 1.
        int position = atEnd ? static_cast<int>(VisibleRows().size()) : m_insertAt;
        if (m_filterActive) {
            if (RowPasses(row))
                m_filteredRows.insert(m_filteredRows.begin() + position, row);
            else
                position = -1;
        } else if (atEnd) {
            position = RecordCount() - 1;
        }
        if (position >= 0) {
            m_current = position;
            if (m_disableCount > 0)
                m_pendingReset = true;
            else
                emit RowInserted(position);
        } else {
            m_current = std::min(m_current, RecordCount() - 1);
        }
        NotifyCurrent();
    }
    m_bof = m_eof = RecordCount() == 0;
    Fire(m_events.AfterPost);
}

void TMemTable::Cancel()
{
    // Outside edit or insert, Cancel does nothing.
    if (m_state != TDataSetState::dsEdit && m_state != TDataSetState::dsInsert)
        return;
    const bool wasEdit = m_state == TDataSetState::dsEdit;
    m_state = TDataSetState::dsBrowse;
    m_buffer.clear();
    m_bof = m_eof = RecordCount() == 0;
    // A cancelled edit makes views redraw the row with its stored values. A cancelled insert had
    // nothing on screen.
    if (wasEdit) {
        if (m_disableCount > 0)
            m_pendingReset = true;
        else
            emit RowChanged(m_current);
    }
    NotifyCurrent();
}

void TMemTable::Delete()
{
    CheckActive();
    // Deleting during an insert only drops the unposted row.
    if (m_state == TDataSetState::dsInsert) {
        Cancel();
        return;
    }
    // A pending edit is discarded, not posted, before the current row is deleted.
    Cancel();
    if (RecordCount() == 0)
        throw EDatabaseError(QStringLiteral("不能对空数据集[%1]执行删除操作.").arg(objectName()));
    if (m_readOnly)
        throw EDatabaseError(QStringLiteral("数据集[%1]是只读的，不能修改.").arg(objectName()));
    Fire(m_events.BeforeDelete);
    Fire(m_events.BeforeScroll);
    RemoveVisibleRow(m_current, true);
    m_bof = m_eof = RecordCount() == 0;
    Touch();
    Fire(m_events.AfterDelete);
    Fire(m_events.AfterScroll);
}

// ---------------------------------------------------------------- locate and bookmarks

bool TMemTable::RowMatches(uint32_t physicalRow, const std::vector<int>& fields, const QVariantList& cells,
                           TLocateOptions options) const
{
    for (size_t i = 0; i < fields.size(); ++i) {
        const TMemColumn& column = Column(fields[i]);
        const QVariant& wanted = cells[static_cast<qsizetype>(i)];
        // A null key matches only null cells, and a non-null key never matches a null cell.
        if (wanted.isNull()) {
            if (!column.IsNull(physicalRow))
                return false;
            continue;
        }
        if (column.IsNull(physicalRow))
            return false;
        // Text is compared as decoded strings, so the case and partial-key options apply.
        // PartialKey means the cell starts with the key.
        if (IsTextType(column.DataType())) {
            const std::string_view bytes = column.BytesAt(physicalRow);
            const QString have = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
            const QString want = wanted.toString();
            const Qt::CaseSensitivity cs = options.CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
            if (options.PartialKey ? !have.startsWith(want, cs) : have.compare(want, cs) != 0)
                return false;
        } else if (column.CellAt(physicalRow) != wanted) {
            return false;
        }
    }
    return true;
}

bool TMemTable::Locate(const QString& fieldNames, const QVariantList& values, TLocateOptions options)
{
    CheckBrowseMode();
    // Names are separated by ';'. Empty parts are skipped and each name is trimmed, so "a;;b"
    // means two fields.
    const QStringList names = fieldNames.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (names.size() != values.size())
        throw EDatabaseError(QStringLiteral("定位字段[%1]与值的个数不一致.").arg(fieldNames));
    std::vector<int> fields;
    QVariantList cells;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const TField& field = FieldByName(names[i].trimmed());
        fields.push_back(field.Index());
        // Text keys stay as plain strings. Other keys are converted to storage form, and a failed
        // conversion throws.
        cells.append(IsTextType(field.DataType()) && !values[i].isNull()
                         ? QVariant(values[i].toString())
                         : MemCell::FromValue(field.DataType(), values[i], field.FieldName()));
    }
    const std::vector<uint32_t>& rows = VisibleRows();
    // Searches the visible rows in order and moves to the first match. With no match, the position
    // is unchanged.
    for (size_t i = 0; i < rows.size(); ++i) {
        if (RowMatches(rows[i], fields, cells, options)) {
            MoveTo(static_cast<int>(i));
            return true;
        }
    }
    return false;
}

bool TMemTable::Locate(const QString& fieldName, const QVariant& value, TLocateOptions options)
{
    return Locate(fieldName, QVariantList{value}, options);
}

TBookmark TMemTable::GetBookmark() const
{
    if (!Active() || m_current < 0)
        return {};
    // The physical row stays stable across deletes, inserts and filters. The generation ties the
    // bookmark to the current storage.
    return {PhysicalRow(m_current), m_generation};
}

bool TMemTable::BookmarkValid(const TBookmark& bookmark) const
{
    if (!Active() || bookmark.IsEmpty() || bookmark.Generation != m_generation)
        return false;
    // A row beyond storage or a deleted row is invalid. A valid row may still be hidden by the
    // filter.
    if (m_columns.empty() || bookmark.Row >= m_columns.front().RowCount())
        return false;
    return ((m_deletedBits[bookmark.Row >> 6] >> (bookmark.Row & 63)) & 1u) == 0;
}

int TMemTable::VisiblePositionOf(uint32_t physicalRow) const
{
    const std::vector<uint32_t>& rows = VisibleRows();
    // A linear search over the visible rows.
    const auto it = std::find(rows.begin(), rows.end(), physicalRow);
    return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

void TMemTable::GotoBookmark(const TBookmark& bookmark)
{
    CheckBrowseMode();
    // A bookmark that is valid but filtered out also throws, because it has no visible position.
    const int position = BookmarkValid(bookmark) ? VisiblePositionOf(bookmark.Row) : -1;
    if (position < 0)
        throw EDatabaseError(QStringLiteral("数据集[%1]中的书签记录未找到.").arg(objectName()));
    MoveTo(position);
}

// ---------------------------------------------------------------- filter

void TMemTable::SetFilter(const QString& text)
{
    if (text == m_filterText)
        return;
    const QString previous = m_filterText;
    m_filterText = text;
    // While filtering is off, the text is only stored, so a bad expression is reported when
    // filtering is switched on.
    if (!m_filtered)
        return;
    // If parsing or a filter callback throws, the previous text is restored and applied before the
    // error is passed on.
    try {
        ApplyFilterState();
    } catch (...) {
        m_filterText = previous;
        ApplyFilterState();
        throw;
    }
}

void TMemTable::SetFiltered(bool value)
{
    if (value == m_filtered)
        return;
    m_filtered = value;
    // Switching fails the same way as SetFilter: the previous setting is applied again and the
    // error is rethrown.
    try {
        ApplyFilterState();
    } catch (...) {
        m_filtered = !value;
        ApplyFilterState();
        throw;
    }
}

void TMemTable::SetFilterCaseInsensitive(bool value)
{
    m_filterCaseInsensitive = value;
    // The filter is applied again even if the value did not change.
    if (m_filtered)
        ApplyFilterState();
}

void TMemTable::SetOnFilterRecord(TFilterRecordEvent handler)
{
    m_onFilterRecord = std::move(handler);
    if (m_filtered)
        ApplyFilterState();
}

bool TMemTable::RowPasses(uint32_t physicalRow)
{
    // The expression is tested before the callback, so the callback sees only rows the expression
    // accepted.
    if (m_filterExpression && !m_filterExpression->Matches(*this, physicalRow, m_filterCaseInsensitive))
        return false;
    if (!m_onFilterRecord)
        return true;
    // The guard resets m_readRow to -1 even if the callback throws, so later reads return to the
    // current row.
    struct TReadRowScope {
        int64_t& Target;
        ~TReadRowScope() { Target = -1; }
    } scope{m_readRow};
    m_readRow = physicalRow;
    return m_onFilterRecord(*this);
}

void TMemTable::RebuildFilteredRows()
{
    m_filteredRows.clear();
    for (uint32_t row : m_order)
        if (RowPasses(row))
            m_filteredRows.push_back(row);
}

void TMemTable::ApplyFilterState()
{
    // A pending edit or insert is posted before rows are refiltered.
    if (Active() && (m_state == TDataSetState::dsEdit || m_state == TDataSetState::dsInsert))
        Post();
    // Filtering applies only with a non-blank text or a callback. Filtered alone with neither
    // shows all rows.
    const bool wanted = m_filtered && (!m_filterText.trimmed().isEmpty() || m_onFilterRecord);
    m_filterExpression.reset();
    // The expression is parsed even while the table is closed, so syntax errors appear as soon as
    // the filter is set.
    if (wanted && !m_filterText.trimmed().isEmpty())
        m_filterExpression = TFilterExpression::Parse(m_filterText, *this);
    if (!Active())
        return;
    const uint32_t currentRow = m_current >= 0 ? PhysicalRow(m_current) : UINT32_MAX;
    m_filterActive = wanted;
    if (m_filterActive)
        RebuildFilteredRows();
    else
        m_filteredRows.clear();
    Touch();
    Fire(m_events.BeforeScroll);
    // The current row is kept if it is still visible, otherwise the table moves to the first
    // visible row, or -1.
    const int kept = currentRow == UINT32_MAX ? -1 : VisiblePositionOf(currentRow);
    m_current = kept >= 0 ? kept : (RecordCount() > 0 ? 0 : -1);
    m_bof = m_current <= 0;
    m_eof = RecordCount() == 0;
    NotifyReset();
    Fire(m_events.AfterScroll);
}

// ---------------------------------------------------------------- controls

void TMemTable::DisableControls()
{
    // Calls nest. Signals are held until a matching EnableControls for each call.
    ++m_disableCount;
}

void TMemTable::EnableControls()
{
    // Extra calls at a count of 0 are ignored. Only the outermost call sends anything.
    if (m_disableCount == 0 || --m_disableCount > 0)
        return;
    // A reset also reports the current row, so a pending current-row signal is covered by it.
    if (m_pendingReset) {
        m_pendingReset = m_pendingCurrent = false;
        NotifyReset();
    } else if (m_pendingCurrent) {
        m_pendingCurrent = false;
        NotifyCurrent();
    }
}

// ---------------------------------------------------------------- bulk load

void TMemTable::BeginBulkLoad(size_t expectedRows)
{
    // Opens the table if needed. Any pending edit or insert is posted first.
    if (!Active())
        Open();
    CheckBrowseMode();
    if (m_bulkLoading)
        throw EDatabaseError(QStringLiteral("数据集[%1]正在批量装入.").arg(objectName()));
    // Event handlers are saved and cleared, so appended rows run no events. EndBulkLoad restores
    // them.
    m_eventsBeforeBulk = m_events;
    m_events = {};
    m_bulkLoading = true;
    DisableControls();
    if (expectedRows > 0) {
        const size_t rows = m_order.size() + expectedRows;
        for (TMemColumn& column : m_columns)
            column.Reserve(rows, IsTextType(column.DataType()) ? rows * 16 : 0);
        m_order.reserve(rows);
        m_deletedBits.reserve((rows + 63) / 64);
    }
}

// Appends one cell to one column. The row is complete only after BulkEndRow.
void TMemTable::BulkAppendValue(int field, const QVariant& value)
{
    const TField& target = Fields(field);
    m_columns[static_cast<size_t>(field)].AppendCell(MemCell::FromValue(target.DataType(), value, target.FieldName()));
}

void TMemTable::BulkAppendDateTimeText(int field, std::string_view text)
{
    constexpr int64_t MSecsPerDay = 86400000;
    const TFieldType type = m_columns[static_cast<size_t>(field)].DataType();
    int64_t msecs = 0;
    // Fast path: ISO text is parsed straight to milliseconds. Text that fails to parse, or belongs
    // to another type, goes through the general conversion.
    if ((type == TFieldType::ftDateTime || type == TFieldType::ftDate) && ParseIsoDateTime(text, msecs)) {
        if (type == TFieldType::ftDate) {
            // The day alone: floor to midnight (before 1899-12-30 too).
            int64_t timePart = msecs % MSecsPerDay;
            if (timePart < 0)
                timePart += MSecsPerDay;
            msecs -= timePart;
        }
        m_columns[static_cast<size_t>(field)].AppendInt(msecs);
    } else {
        BulkAppendValue(field, QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    }
}

void TMemTable::BulkCancelRow()
{
    // Drops cells appended for a row that BulkEndRow has not accepted.
    for (TMemColumn& column : m_columns)
        column.Truncate(m_order.size());
}

void TMemTable::BulkEndRow()
{
    // The new row's number is taken as the count of rows in m_order, and each column must hold
    // exactly one more cell than that.
    const auto row = static_cast<uint32_t>(m_order.size());
    for (const TMemColumn& column : m_columns) {
        if (column.RowCount() != size_t(row) + 1) {
            // The partial row is removed before throwing, so the load can go on with the next row.
            BulkCancelRow();
            throw EDatabaseError(QStringLiteral("数据集[%1]批量装入的第%2行字段个数不对.").arg(objectName()).arg(row + 1));
        }
    }
    if ((row & 63) == 0)
        m_deletedBits.push_back(0);
    m_order.push_back(row);
}

void TMemTable::EndBulkLoad()
{
    if (!m_bulkLoading)
        return;
    // Drops the cells of any unfinished last row.
    BulkCancelRow();
    m_events = m_eventsBeforeBulk;
    m_eventsBeforeBulk = {};
    m_bulkLoading = false;
    // Bulk rows bypass the filter while appending, so they are tested here.
    if (m_filterActive)
        RebuildFilteredRows();
    Touch();
    m_current = RecordCount() > 0 ? 0 : -1;
    m_bof = true;
    m_eof = RecordCount() == 0;
    // The reset is forced pending, then EnableControls sends it, but only if this undoes the
    // outermost DisableControls.
    m_pendingReset = true;
    EnableControls();
}

Currency TMemTable::SumCurrency(const QString& fieldName) const
{
    const TField& field = FieldByName(fieldName);
    const TMemColumn& column = Column(field.Index());
    // Text, date and time, and blob fields throw.
    if (IsTextType(field.DataType()) || IsDateTimeType(field.DataType()) || field.DataType() == TFieldType::ftBlob)
        throw EDatabaseError(QStringLiteral("字段[%1]不是数值字段，不能求和.").arg(fieldName));
    Currency sum;
    const bool editing = m_state == TDataSetState::dsEdit;
    // Sums the visible rows only. The row under edit counts with its staged value.
    for (int row = 0; row < RecordCount(); ++row) {
        if (editing && row == m_current) {
            sum += field.AsCurrency();
            continue;
        }
        const uint32_t physical = PhysicalRow(row);
        if (column.IsNull(physical))
            continue;
        switch (field.DataType()) {
        case TFieldType::ftCurrency: sum += Currency::fromRaw(column.IntAt(physical)); break;
        // Floats are rounded into currency steps. Other numeric types count as whole units.
        case TFieldType::ftFloat: sum += Currency::fromDouble(column.DoubleAt(physical)); break;
        default: sum += Currency::fromUnits(column.IntAt(physical)); break;
        }
    }
    return sum;
}

// Copies the source's fields and its visible rows in visible order, as CellAt returns them, so a
// source row under edit copies its staged values.
void TMemTable::CopyFrom(const TMemTable& source)
{
    Close();
    SetFieldDefs(source.FieldDefs());
    Open();
    // An inactive source gives an empty but open copy.
    const int rows = source.Active() ? source.RecordCount() : 0;
    BeginBulkLoad(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        for (int field = 0; field < FieldCount(); ++field)
            m_columns[static_cast<size_t>(field)].AppendCell(source.CellAt(row, field));
        BulkEndRow();
    }
    // This table's own filter, if any, is applied to the copied rows here.
    EndBulkLoad();
}

size_t TMemTable::MemoryBytes() const
{
    // Counts reserved capacity, not size, so the figure includes space reserved but not yet used.
    size_t bytes = m_order.capacity() * sizeof(uint32_t) + m_filteredRows.capacity() * sizeof(uint32_t)
        + m_deletedBits.capacity() * sizeof(uint64_t);
    for (const TMemColumn& column : m_columns)
        bytes += column.MemoryBytes();
    return bytes;
}
