// The drop-down of a grid's column filter: a box to type into and a list of
// "(全部)" and the column's distinct values ("(空白)" for empty cells).  The
// list draws only the rows in sight and makes a value's text only when it is
// shown or a typed text narrows the list, so a column of a hundred thousand
// values opens as fast as one of ten.
#pragma once

#include "ui/uQvGridModel.h"

#include <QAbstractListModel>
#include <QFrame>

#include <optional>
#include <vector>

class QLineEdit;
class QListView;

class TQvFilterValueModel : public QAbstractListModel {
    Q_OBJECT
public:
    static const QString AllText;    // "(全部)"
    static const QString BlankText;  // "(空白)"

    TQvFilterValueModel(const TQvGridModel& grid, int column, std::vector<TQvDistinctValue> values,
                        QObject* parent = nullptr);

    // Keeps the values whose text contains text (any case); empty keeps all.
    // "(全部)" always stays first.
    void Narrow(const QString& text);
    // The filter a row picks: none for "(全部)".
    std::optional<QVariant> FilterAt(int row) const;
    // The row listing a filter value, -1 when it is not listed.
    int RowOf(const std::optional<QVariant>& filter) const;
    // How many value texts were made so far.
    int TextsMade() const { return m_textsMade; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const QString& TextOf(int value) const;

    const TQvGridModel& m_grid;
    int m_column;
    std::vector<TQvDistinctValue> m_values;
    std::vector<int> m_listed;  // the values listed after "(全部)", by position
    mutable std::vector<std::optional<QString>> m_texts;
    mutable int m_textsMade = 0;
};

class TQvFilterDropDown : public QFrame {
    Q_OBJECT
public:
    // Lists the values; current (none: every row) is marked and in sight.
    TQvFilterDropDown(const TQvGridModel& grid, int column, std::vector<TQvDistinctValue> values,
                      const std::optional<QVariant>& current, QWidget* parent);

    QLineEdit* SearchBox() const { return m_search; }
    QListView* List() const { return m_list; }
    TQvFilterValueModel* Values() const { return m_values; }
    // The texts listed now, in order.
    QStringList Entries() const;
    // Picks a listed row: Picked is emitted and the drop-down closes.
    void Pick(int row);

signals:
    void Picked(const std::optional<QVariant>& filter);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_search;
    QListView* m_list;
    TQvFilterValueModel* m_values;
};
