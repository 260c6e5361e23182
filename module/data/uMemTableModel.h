// TMemTableModel: a memory table seen by Qt's item views.  Columns are the
// table's visible fields; every cell is read on demand, so a view over a
// million rows touches only the rows it paints.
#pragma once

#include "data/uMemTable.h"

#include <QAbstractTableModel>
#include <QPointer>

#include <vector>

class QItemSelectionModel;

class TMemTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TMemTableModel(TMemTable* table, QObject* parent = nullptr);

    TMemTable* Table() const { return m_table; }
    int FieldOfColumn(int column) const;
    int ColumnOfField(const QString& fieldName) const;
    // Shows a column as a check box: a Boolean field, or a field whose
    // checked and unchecked values are given (for example 1 and 0).
    void SetCheckColumn(const QString& fieldName, const QVariant& checkedValue = QVariant(1),
                        const QVariant& uncheckedValue = QVariant(0));
    // Keeps the view's current row and the table's cursor together.
    void BindSelection(QItemSelectionModel* selection);
    // The message of the last refused edit.
    const QString& LastError() const { return m_lastError; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void EditFailed(const QString& message);

private:
    struct TCheckColumn {
        int Field = -1;
        QVariant Checked;
        QVariant Unchecked;
    };

    void RebuildColumns();
    const TCheckColumn* CheckColumnOf(int field) const;
    void OnReset();
    void OnRowInserted(int row);
    void OnRowAboutToBeRemoved(int row);
    void OnRowRemoved();
    void OnRowChanged(int row);
    void OnCurrentChanged(int row);
    void OnViewCurrentChanged(const QModelIndex& current);

    QPointer<TMemTable> m_table;
    std::vector<int> m_columns;  // field index of each column
    std::vector<TCheckColumn> m_checkColumns;
    QPointer<QItemSelectionModel> m_selection;
    bool m_syncing = false;
    QString m_lastError;
};
