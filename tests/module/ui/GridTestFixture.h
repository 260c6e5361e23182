// A small remittance-like table shared by the grid tests, and helpers to
// show widgets offscreen and keep pictures of them.
#pragma once

#include "data/uMemTable.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace gridtest {

// One source row of the standard table. A null Amount or Day leaves that field unset, so the table
// holds a null there.
struct TRow {
    int Id;
    const char* Name;
    int Kind;          // 0 personal, 1 shared
    const char* Amount;
    int Selected;
    const char* Day;
};

// Five rows that mix both kinds and both selected values. They include a null amount in row 3, a
// null day in row 4, a negative amount and a four-decimal amount, which gives sums, counts and
// sort order edge cases to cover.
inline std::vector<TRow> StandardRows()
{
    return {
        {1, "张三", 0, "100.5", 0, "2024-03-01 08:00:00"},
        {2, "李四", 1, "20", 1, "2024-03-02 09:30:00"},
        {3, "王五", 0, nullptr, 0, "2024-03-03 10:00:00"},
        {4, "赵六", 1, "0.0001", 0, nullptr},
        {5, "钱七", 0, "-7.25", 1, "2024-03-05 23:59:59"},
    };
}

// Fields are added in column order ID, NAME, KIND, AMOUNT, selected, DAY. The tests look up
// "selected" in lower case, so its name must stay as it is.
inline void AddFields(TMemTable& table)
{
    table.AddField(QStringLiteral("ID"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("NAME"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("KIND"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("AMOUNT"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("selected"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("DAY"), TFieldType::ftDateTime);
}

inline void AppendRow(TMemTable& table, const TRow& row)
{
    table.Append();
    table.FieldByName(QStringLiteral("ID")).SetAsInteger(row.Id);
    table.FieldByName(QStringLiteral("NAME")).SetAsString(QString::fromUtf8(row.Name));
    table.FieldByName(QStringLiteral("KIND")).SetAsInteger(row.Kind);
    // Skipping the setter leaves the amount null rather than empty. The footer count and the sort
    // order both treat that null apart from any number.
    if (row.Amount)
        table.FieldByName(QStringLiteral("AMOUNT")).SetAsString(QString::fromLatin1(row.Amount));
    table.FieldByName(QStringLiteral("selected")).SetAsInteger(row.Selected);
    if (row.Day)
        table.FieldByName(QStringLiteral("DAY")).SetAsString(QString::fromLatin1(row.Day));
    table.Post();
}

inline void FillStandard(TMemTable& table)
{
    table.setObjectName(QStringLiteral("Remits"));
    AddFields(table);
    // Fields must exist before Open, and rows are appended only once the table is open.
    table.Open();
    for (const TRow& row : StandardRows())
        AppendRow(table, row);
    // Leaves the cursor on record 1, so the grid starts on its first row.
    table.First();
}

inline void ShowOffscreen(QWidget& widget, QSize size)
{
    widget.resize(size);
    widget.show();
    // Lets the show and resize events run, so view geometry is settled before a test reads any
    // rectangle.
    QApplication::processEvents();
}

// Keeps a picture of a widget in the build folder and answers it.
inline QImage SavePicture(QWidget& widget, const QString& name)
{
    QDir().mkpath(QStringLiteral(QV_GRID_OUTPUT_DIR));
    const QImage image = widget.grab().toImage();
    image.save(QStringLiteral(QV_GRID_OUTPUT_DIR) + u'/' + name);
    return image;
}

// Clicks a check box or radio button on its indicator.
inline void ClickIndicator(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    // The indicator rectangle comes from the button's own style, so the click lands on the box and
    // not on the label text.
    const QRect indicator = button->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, button);
    QTest::mouseClick(button, Qt::LeftButton, {}, indicator.center());
}

inline QString Text(TMemTable& table, int recNo, const char* field)
{
    // Record numbers start at 1. Moving the cursor here also moves the grid's current row, because
    // the grid follows the table cursor.
    table.SetRecNo(recNo);
    return table.FieldByName(QString::fromLatin1(field)).AsString();
}

} // namespace gridtest
