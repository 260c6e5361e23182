// The search dialog of the common search window: a filter line over the
// rows of a search statement, single or multiple selection, and the key
// row located on opening.
#pragma once

#include "DataPicker.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStandardItemModel;
class QTableView;

namespace qvhost {

class DataPickerDialog : public QDialog {
    Q_OBJECT
public:
    // Runs the search at once (throws HostError when it fails).
    DataPickerDialog(PickQuery query, PickStatement statement, const PickConfig& config, bool multiSelect,
                     const QString& text, const QString& key, QWidget* owner = nullptr);

    // The header role holding a column's field code (the caption is shown).
    static constexpr int FieldRole = Qt::UserRole + 1;

    // The selected rows, in list order.
    LookupRows picked() const;
    QLineEdit* filterEdit() const { return m_filter; }
    QTableView* view() const { return m_view; }
    QPushButton* okButton() const { return m_ok; }
    QString statusText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void search(const QString& text);
    void showRows(const LookupRows& rows);
    void locate(const QString& key);
    void pick();

    // The caption a column is headed with: the configuration's, the field
    // dictionary's, else the field code.
    QString captionOf(const QString& field) const;
    void fitToColumns();

    PickQuery m_query;
    PickStatement m_statement;
    QHash<QString, QString> m_captions;
    QStringList m_searchable;
    LookupRows m_rows;
    QLineEdit* m_filter;
    QTableView* m_view;
    QStandardItemModel* m_model;
    QLabel* m_status;
    QPushButton* m_ok;
};

} // namespace qvhost
