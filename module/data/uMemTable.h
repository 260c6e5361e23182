// TMemTable: the module's in-memory dataset.  Windows fill it from queries,
// bind grids to it, edit rows in it and send its rows to the database.
//
// Rows are stored column by column (uMemColumn.h).  The table keeps a row
// order of physical row numbers; deleted rows leave the order but keep their
// physical number, which makes a bookmark (the physical number) stay valid
// while other rows are inserted or deleted.  A filter gives a second order,
// the visible rows, over which the cursor moves.
#pragma once

#include "data/uMemColumn.h"
#include "data/uMemTypes.h"

#include <QvCurrency.h>

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class TMemTable;
class TFilterExpression;
class QSqlRecord;

struct TFieldDef {
    QString Name;
    TFieldType DataType = TFieldType::ftString;
    int Size = 0;  // text length limit in characters; 0 means none
    QString DisplayLabel;
    bool ReadOnly = false;
    bool Visible = true;
    bool Required = false;
    // Display pattern: for numbers "0.####", "0.00", "#,##0.00" (empty: two
    // decimals for money); for date-times "yyyy-mm-dd hh:nn:ss" and its parts
    // (empty: that full form, the date alone for dates, the time for times).
    QString DisplayFormat;
};

class TField {
public:
    TField(TMemTable& table, int index, const TFieldDef& def) : m_table(table), m_index(index), m_def(def) {}

    const QString& FieldName() const { return m_def.Name; }
    TFieldType DataType() const { return m_def.DataType; }
    int Index() const { return m_index; }
    int Size() const { return m_def.Size; }
    QString DisplayLabel() const { return m_def.DisplayLabel.isEmpty() ? m_def.Name : m_def.DisplayLabel; }
    // Label, visibility and display format changes reach bound grids.
    void SetDisplayLabel(const QString& label);
    bool ReadOnly() const { return m_def.ReadOnly; }
    void SetReadOnly(bool value) { m_def.ReadOnly = value; }
    bool Visible() const { return m_def.Visible; }
    void SetVisible(bool value);
    bool Required() const { return m_def.Required; }
    void SetRequired(bool value) { m_def.Required = value; }
    const QString& DisplayFormat() const { return m_def.DisplayFormat; }
    void SetDisplayFormat(const QString& format);
    const TFieldDef& Def() const { return m_def; }

    bool IsNull() const;
    // Currency comes as Currency, dates as QDate, times as QTime, date-times
    // as QDateTime; null as an invalid QVariant.
    QVariant Value() const;
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    QDateTime AsDateTime() const;
    bool AsBoolean() const;
    QByteArray AsBytes() const;
    // The text a grid shows: money and floats in the display format,
    // date-times as "yyyy-MM-dd HH:mm:ss", Booleans as "True"/"False".
    QString DisplayText() const;

    // Setters work in the edit and insert states only; a read-only field
    // refuses them.  Empty text clears a field that is not a text field.
    void SetValue(const QVariant& value);
    void SetAsString(const QString& value);
    void SetAsInteger(qint64 value);
    void SetAsFloat(double value);
    void SetAsCurrency(Currency value);
    void SetAsDateTime(const QDateTime& value);
    void SetAsBoolean(bool value);
    void SetAsBytes(const QByteArray& value);
    void Clear();

private:
    QVariant Cell() const;
    void Assign(const QVariant& cell);

    TMemTable& m_table;
    int m_index;
    TFieldDef m_def;
};

// Converts between a field's canonical cell (see TMemColumn::CellAt) and
// outside values and texts.
namespace MemCell {
QVariant FromValue(TFieldType type, const QVariant& value, const QString& fieldName);
QVariant FromText(TFieldType type, const QString& text, const QString& fieldName);
QVariant ToValue(TFieldType type, const QVariant& cell);
QString ToText(TFieldType type, const QVariant& cell);
QString ToDisplayText(const TFieldDef& def, const QVariant& cell);
QString FormatNumber(double value, const QString& format);
QString FormatMoney(Currency value, const QString& format);
QString FormatDateTime(TFieldType type, int64_t msecs, const QString& format);
} // namespace MemCell

using TDataSetNotifyEvent = std::function<void(TMemTable&)>;
// Decides whether the row being looked at (read through the table's fields)
// passes the filter.
using TFilterRecordEvent = std::function<bool(TMemTable&)>;

// The assignable handlers.  A copy can be saved, the handlers cleared and
// the copy put back.
struct TDataSetEvents {
    TDataSetNotifyEvent BeforeScroll;
    TDataSetNotifyEvent AfterScroll;
    TDataSetNotifyEvent BeforePost;
    TDataSetNotifyEvent AfterPost;
    TDataSetNotifyEvent BeforeDelete;
    TDataSetNotifyEvent AfterDelete;
    TDataSetNotifyEvent BeforeInsert;
    TDataSetNotifyEvent AfterInsert;
    TDataSetNotifyEvent OnNewRecord;
};

struct TLocateOptions {
    bool CaseInsensitive = false;
    bool PartialKey = false;
};

// A row remembered across edits; valid while that row exists.
struct TBookmark {
    uint32_t Row = UINT32_MAX;
    uint64_t Generation = 0;
    bool IsEmpty() const { return Row == UINT32_MAX; }
};

class TMemTable : public QObject {
    Q_OBJECT
public:
    explicit TMemTable(QObject* parent = nullptr);
    ~TMemTable() override;

    // Structure; changes need a closed table.
    void AddFieldDef(const TFieldDef& def);
    void AddField(const QString& name, TFieldType type, int size = 0);
    void SetFieldDefs(const std::vector<TFieldDef>& defs);
    // Field definitions from a query's record (names, types, sizes); a
    // number with four decimals becomes a money field.
    void SetFieldDefsFromRecord(const QSqlRecord& record);
    void ClearFields();
    int FieldCount() const { return static_cast<int>(m_fields.size()); }
    TField& Fields(int index);
    const TField& Fields(int index) const;
    TField& FieldByName(const QString& name);
    const TField& FieldByName(const QString& name) const;
    TField* FindField(const QString& name);
    const TField* FindField(const QString& name) const;
    int FieldIndex(const QString& name) const;
    std::vector<TFieldDef> FieldDefs() const;

    // Opening and closing.
    void Open();
    void Close();
    bool Active() const { return m_state != TDataSetState::dsInactive; }
    TDataSetState State() const { return m_state; }
    void EmptyDataSet();
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool value) { m_readOnly = value; }

    // Navigation over the visible rows.  A pending edit is posted first.
    void First();
    void Last();
    void Next();
    void Prior();
    int MoveBy(int distance);
    bool Eof() const { return m_eof; }
    bool Bof() const { return m_bof; }
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecordCount() const { return static_cast<int>(VisibleRows().size()); }
    // 1-based position of the current row, 0 when there is none (or while a
    // new row is being inserted).
    int RecNo() const;
    void SetRecNo(int recNo);

    // Editing.
    void Edit();
    void Insert();
    void Append();
    void Post();
    void Cancel();
    void Delete();

    bool Locate(const QString& fieldNames, const QVariantList& values, TLocateOptions options = {});
    bool Locate(const QString& fieldName, const QVariant& value, TLocateOptions options = {});

    TBookmark GetBookmark() const;
    bool BookmarkValid(const TBookmark& bookmark) const;
    void GotoBookmark(const TBookmark& bookmark);

    // Filter: a text over the fields and/or a callback; both apply when set.
    const QString& Filter() const { return m_filterText; }
    void SetFilter(const QString& text);
    bool Filtered() const { return m_filtered; }
    void SetFiltered(bool value);
    bool FilterCaseInsensitive() const { return m_filterCaseInsensitive; }
    void SetFilterCaseInsensitive(bool value);
    void SetOnFilterRecord(TFilterRecordEvent handler);

    TDataSetEvents& Events() { return m_events; }

    // Grids bound to the table do not follow it while controls are disabled;
    // the last EnableControls brings them up to date.
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return m_disableCount > 0; }

    // Bulk loading: BeginBulkLoad, then per row one Append* call per field in
    // field order and EndRow, then EndBulkLoad.  Events and grids stay quiet
    // meanwhile; the cursor is on the first row afterwards.  A value that
    // does not fit its field raises before anything is appended, so a loader
    // that skips bad values can append a null in its place.
    void BeginBulkLoad(size_t expectedRows = 0);
    void BulkAppendNull(int field) { m_columns[field].AppendNull(); }
    void BulkAppendInt(int field, int64_t value) { m_columns[field].AppendInt(value); }
    void BulkAppendDouble(int field, double value) { m_columns[field].AppendDouble(value); }
    void BulkAppendCurrency(int field, Currency value) { m_columns[field].AppendInt(value.raw()); }
    void BulkAppendBool(int field, bool value) { m_columns[field].AppendBool(value); }
    void BulkAppendDateTime(int field, const QDateTime& value) { m_columns[field].AppendInt(MSecsFromDateTime(value)); }
    // A date-time or date field's value as the database gives it,
    // "yyyy-MM-dd[ HH:mm:ss[.fraction]]" (see ParseIsoDateTime); other forms
    // go the slower way of BulkAppendValue.
    void BulkAppendDateTimeText(int field, std::string_view text);
    // Texts as UTF-8 bytes, blobs as raw bytes.
    void BulkAppendBytes(int field, std::string_view bytes) { m_columns[field].AppendBytes(bytes); }
    void BulkAppendValue(int field, const QVariant& value);
    void BulkEndRow();
    // Drops the values appended for an unfinished row.
    void BulkCancelRow();
    void EndBulkLoad();

    // Sum of a money, integer or float field over the visible rows, exact
    // to 1/10000 (floats are taken to 1/10000 one by one); nulls count 0.
    Currency SumCurrency(const QString& fieldName) const;

    // Copies the structure and the visible rows of another table.
    void CopyFrom(const TMemTable& source);

    // Read access to any visible row without moving the cursor (for grids
    // and writers).
    QVariant CellAt(int visibleRow, int field) const;
    QString DisplayTextAt(int visibleRow, int field) const;
    // The same by physical row (a bookmark's row), for filters and writers.
    QVariant CellAtPhysical(uint32_t physicalRow, int field) const { return Column(field).CellAt(physicalRow); }
    bool IsNullAt(uint32_t physicalRow, int field) const { return Column(field).IsNull(physicalRow); }
    // Bytes held by the rows and their order.
    size_t MemoryBytes() const;
    // Increases with every change of rows or structure.
    uint64_t ChangeStamp() const { return m_changeStamp; }

signals:
    void DataReset();
    void RowInserted(int visibleRow);
    void RowAboutToBeRemoved(int visibleRow);
    void RowRemoved(int visibleRow);
    void RowChanged(int visibleRow);
    void CurrentChanged(int visibleRow);

private:
    friend class TField;
    friend class TMemSQL;

    const std::vector<uint32_t>& VisibleRows() const { return m_filterActive ? m_filteredRows : m_order; }
    uint32_t PhysicalRow(int visibleRow) const { return VisibleRows()[static_cast<size_t>(visibleRow)]; }
    const TMemColumn& Column(int field) const { return m_columns[static_cast<size_t>(field)]; }
    QVariant ReadCell(int field) const;
    void WriteCell(int field, const QVariant& cell);
    void CheckActive() const;
    void CheckBrowseMode();
    void CheckStructureChangeAllowed() const;
    void MoveTo(int visibleRow, bool toEnd = false);
    void Fire(const TDataSetNotifyEvent& handler);
    void Touch();
    void NotifyReset();
    void NotifyCurrent();
    void ResetStorage();
    void StartNewRow(bool append);
    bool RowPasses(uint32_t physicalRow);
    void RebuildFilteredRows();
    void ApplyFilterState();
    int VisiblePositionOf(uint32_t physicalRow) const;
    void RemoveVisibleRow(int visibleRow, bool fromTable);
    // Rows changed by the SQL engine: new cells by physical row, physical
    // rows deleted, cells of new rows appended at the end.
    void ApplySqlChanges(const std::vector<std::pair<uint32_t, std::vector<QVariant>>>& updated,
                         const std::vector<uint32_t>& deleted, const std::vector<std::vector<QVariant>>& inserted);
    bool RowMatches(uint32_t physicalRow, const std::vector<int>& fields, const QVariantList& cells,
                    TLocateOptions options) const;

    std::vector<std::unique_ptr<TField>> m_fields;
    QHash<QString, int> m_fieldIndex;  // lower-case name to index
    std::vector<TMemColumn> m_columns;
    std::vector<uint32_t> m_order;          // physical rows in table order
    std::vector<uint32_t> m_filteredRows;   // visible rows while filtered
    std::vector<uint64_t> m_deletedBits;
    uint64_t m_generation = 1;              // bookmarks of older storage are stale
    uint64_t m_changeStamp = 0;

    TDataSetState m_state = TDataSetState::dsInactive;
    bool m_readOnly = false;
    int m_current = -1;  // index into the visible rows
    bool m_bof = true;
    bool m_eof = true;

    std::vector<QVariant> m_buffer;  // the row being edited or inserted
    bool m_appending = false;
    int m_insertAt = -1;             // visible position of the new row
    int64_t m_readRow = -1;          // physical row read while filtering

    QString m_filterText;
    bool m_filtered = false;
    bool m_filterActive = false;
    bool m_filterCaseInsensitive = false;
    std::unique_ptr<TFilterExpression> m_filterExpression;
    TFilterRecordEvent m_onFilterRecord;

    TDataSetEvents m_events;
    int m_disableCount = 0;
    bool m_pendingReset = false;
    bool m_pendingCurrent = false;
    bool m_bulkLoading = false;
    TDataSetEvents m_eventsBeforeBulk;
};
