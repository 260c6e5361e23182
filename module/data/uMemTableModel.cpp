/*
 * Presents a TMemTable to Qt item views as a flat table whose columns are the table's visible
 * fields. Those fields are listed in m_columns and rebuilt on each table reset. The table's
 * signals drive the model's notifications: resets, single-row inserts, removals opened and closed
 * by two separate signals, and row changes. Edits go through the table's own cursor: the row is
 * made current, put in edit state, written and posted, or cancelled on error. With a selection
 * model bound, the view's current row and the table's cursor follow each other, and m_syncing
 * stops each move from echoing back.
 */
#include "data/uMemTableModel.h"

#include <QItemSelectionModel>

TMemTableModel::TMemTableModel(TMemTable* table, QObject* parent) : QAbstractTableModel(parent), m_table(table)
{
    // Columns are filled before any view asks for counts; a null table leaves none.
    RebuildColumns();
    connect(table, &TMemTable::DataReset, this, &TMemTableModel::OnReset);
    // When the table goes, the QPointer is cleared first so the reset below leaves no columns and
    // rowCount reports 0.
    connect(table, &QObject::destroyed, this, [this] {
        m_table = nullptr;
        OnReset();
    });
    connect(table, &TMemTable::RowInserted, this, &TMemTableModel::OnRowInserted);
    connect(table, &TMemTable::RowAboutToBeRemoved, this, &TMemTableModel::OnRowAboutToBeRemoved);
    connect(table, &TMemTable::RowRemoved, this, &TMemTableModel::OnRowRemoved);
    connect(table, &TMemTable::RowChanged, this, &TMemTableModel::OnRowChanged);
    connect(table, &TMemTable::CurrentChanged, this, &TMemTableModel::OnCurrentChanged);
}

void TMemTableModel::RebuildColumns()
{
    // Field indexes of the visible fields, in field order: with fields 0 to 3 and field 1 hidden,
    // m_columns becomes {0, 2, 3}, so column 1 shows field 2.
    m_columns.clear();
    if (!m_table)
        return;
    for (int field = 0; field < m_table->FieldCount(); ++field)
        if (m_table->Fields(field).Visible())
            m_columns.push_back(field);
}

int TMemTableModel::FieldOfColumn(int column) const
{
    // Out-of-range columns, negative ones included, give -1.
    return column >= 0 && column < static_cast<int>(m_columns.size()) ? m_columns[static_cast<size_t>(column)] : -1;
}

int TMemTableModel::ColumnOfField(const QString& fieldName) const
{
    // An unknown name gives field -1, which no column holds, so the result is then -1.
    const int field = m_table ? m_table->FieldIndex(fieldName) : -1;
    for (size_t column = 0; column < m_columns.size(); ++column)
        if (m_columns[column] == field)
            return static_cast<int>(column);
    return -1;
}

void TMemTableModel::SetCheckColumn(const QString& fieldName, const QVariant& checkedValue,
                                    const QVariant& uncheckedValue)
{
    const TField& field = m_table->FieldByName(fieldName);
    TCheckColumn check{field.Index(), checkedValue, uncheckedValue};
    // A Boolean field ignores the given values and stores true and false.
    if (field.DataType() == TFieldType::ftBoolean) {
        check.Checked = true;
        check.Unchecked = false;
    }
    m_checkColumns.push_back(check);
    const int column = ColumnOfField(fieldName);
    // The column's cells now answer differently (no display text, a check state instead), so the
    // whole column is announced as changed.
    if (column >= 0 && rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

const TMemTableModel::TCheckColumn* TMemTableModel::CheckColumnOf(int field) const
{
    for (const TCheckColumn& check : m_checkColumns)
        if (check.Field == field)
            return &check;
    return nullptr;
}

int TMemTableModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_table || !m_table->Active())
        return 0;
    return m_table->RecordCount();
}

int TMemTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

QVariant TMemTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int field = m_columns[static_cast<size_t>(index.column())];
    const TFieldDef& def = m_table->Fields(field).Def();
    const TCheckColumn* check = CheckColumnOf(field);
    switch (role) {
    case Qt::DisplayRole:
        // A check column shows only its box, no text.
        if (check)
            return {};
        return m_table->DisplayTextAt(index.row(), field);
    case Qt::EditRole:
        // Editors get the cell as text, which setData sends back through SetAsString.
        return MemCell::ToText(def.DataType, m_table->CellAt(index.row(), field));
    case Qt::CheckStateRole: {
        if (!check)
            return {};
        const QVariant value = MemCell::ToValue(def.DataType, m_table->CellAt(index.row(), field));
        // Compared as text: an integer field holding 1 against the default checked value
        // QVariant(1) gives "1" == "1", so Checked; a null cell or any other value gives
        // Unchecked.
        return value.isValid() && value.toString() == check->Checked.toString() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::TextAlignmentRole:
        switch (def.DataType) {
        case TFieldType::ftInteger:
        case TFieldType::ftLargeint:
        case TFieldType::ftFloat:
        case TFieldType::ftCurrency:
            // As a plain int: a type put into a QVariant here would enter Qt's
            // type registry with this plug-in's description of it, which
            // outlives the plug-in once it is unloaded.
            return QVariant(int(Qt::AlignRight | Qt::AlignVCenter));
        default:
            return {};
        }
    default:
        return {};
    }
}

QVariant TMemTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    const int field = FieldOfColumn(section);
    return field < 0 ? QVariant() : QVariant(m_table->Fields(field).DisplayLabel());
}

Qt::ItemFlags TMemTableModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    const int field = FieldOfColumn(index.column());
    // A read-only table or field, or a column with no field, is selectable but not editable.
    if (field < 0 || m_table->ReadOnly() || m_table->Fields(field).ReadOnly())
        return flags;
    // Check columns are toggled by their box, never through an editor.
    if (CheckColumnOf(field))
        return flags | Qt::ItemIsUserCheckable;
    return flags | Qt::ItemIsEditable;
}

bool TMemTableModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::EditRole && role != Qt::CheckStateRole))
        return false;
    TField& field = m_table->Fields(FieldOfColumn(index.column()));
    const TCheckColumn* check = CheckColumnOf(field.Index());
    try {
        // RecNo is 1-based, so view row 0 is record 1. The cursor moves only when it sits
        // elsewhere, since a move emits CurrentChanged.
        if (m_table->RecNo() != index.row() + 1)
            m_table->SetRecNo(index.row() + 1);
        m_table->Edit();
        if (role == Qt::CheckStateRole && check)
            field.SetValue(value.toInt() == Qt::Checked ? check->Checked : check->Unchecked);
        else if (value.metaType().id() == QMetaType::QString)
            field.SetAsString(value.toString());
        else
            field.SetValue(value);
        m_table->Post();
    } catch (const std::exception& error) {
        // Any failure discards the edit so the table leaves edit state, and the message is kept
        // for LastError; returning false keeps the old value in the view.
        m_table->Cancel();
        m_lastError = dynamic_cast<const EDatabaseError*>(&error) ? static_cast<const EDatabaseError&>(error).Message()
                                                                   : QString::fromUtf8(error.what());
        emit EditFailed(m_lastError);
        return false;
    }
    return true;
}

void TMemTableModel::BindSelection(QItemSelectionModel* selection)
{
    // Only connections from the old selection model to this model are dropped.
    if (m_selection)
        disconnect(m_selection, nullptr, this, nullptr);
    m_selection = selection;
    if (!selection)
        return;
    connect(selection, &QItemSelectionModel::currentRowChanged, this, &TMemTableModel::OnViewCurrentChanged);
    // The view takes the table's current record at once, RecNo - 1 being its view row.
    OnCurrentChanged(m_table->RecNo() - 1);
}

void TMemTableModel::OnViewCurrentChanged(const QModelIndex& current)
{
    // m_syncing is set while this model moves the view itself, so that move is not sent back to
    // the table; a row already current needs no move.
    if (m_syncing || !current.isValid() || !m_table || m_table->RecNo() == current.row() + 1)
        return;
    m_syncing = true;
    try {
        // SetRecNo emits CurrentChanged, which OnCurrentChanged ignores while m_syncing is set.
        m_table->SetRecNo(current.row() + 1);
    } catch (const EDatabaseError& error) {
        m_lastError = error.Message();
        m_syncing = false;
        emit EditFailed(m_lastError);
        return;
    }
    m_syncing = false;
}

void TMemTableModel::OnCurrentChanged(int row)
{
    // Rows outside the model, including -1 for no record, leave the view as it is.
    if (m_syncing || !m_selection || row < 0 || row >= rowCount())
        return;
    // The view keeps its current column when it has one, else column 0.
    const int column = m_selection->currentIndex().isValid() ? m_selection->currentIndex().column() : 0;
    if (m_selection->currentIndex().row() == row)
        return;
    m_syncing = true;
    // The whole row is selected and replaces any earlier selection.
    m_selection->setCurrentIndex(index(row, std::max(column, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_syncing = false;
}

void TMemTableModel::OnReset()
{
    // The reset brackets the column rebuild because the table's fields may have changed along with
    // its data.
    beginResetModel();
    RebuildColumns();
    endResetModel();
}

void TMemTableModel::OnRowInserted(int row)
{
    beginInsertRows(QModelIndex(), row, row);
    endInsertRows();
}

void TMemTableModel::OnRowAboutToBeRemoved(int row)
{
    // Opens a removal that OnRowRemoved closes; the table has to send both signals in that order,
    // one row at a time.
    beginRemoveRows(QModelIndex(), row, row);
}

void TMemTableModel::OnRowRemoved()
{
    endRemoveRows();
}

void TMemTableModel::OnRowChanged(int row)
{
    // Every visible cell of the row is announced, from column 0 to the last.
    if (row >= 0 && row < rowCount() && columnCount() > 0)
        emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
