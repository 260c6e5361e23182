// The window kit's dialog layout: label-and-field rows on a Qt grid layout
// and the button strip at the bottom, so dialogs stay readable at other
// fonts and screen scales while keeping the system's sizes and tab order.
#pragma once

#include <QList>
#include <QString>

#include <initializer_list>

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QWidget;

// Rows of a caption and its field (or several fields side by side).  Each
// caption is its first field's buddy and names the fields for screen
// readers and automation; the tab order runs along the rows.
class TQvFieldRows {
public:
    explicit TQvFieldRows(QWidget* Page);

    // A row; Height > 0 fixes the fields' height (memo, check group).
    QLabel* Add(const QString& Caption, QWidget* Field, int Height = 0);
    // Several fields in one row: the first stretches, the others keep
    // their size hint unless given a width.
    QLabel* Add(const QString& Caption, std::initializer_list<QWidget*> Fields);
    // A row without caption (a check box, a note).
    void AddWide(QWidget* Field);
    // Room below the last row.
    void AddStretch();

    QGridLayout* Layout() const { return m_layout; }
    // The fields in tab order, as added.
    const QList<QWidget*>& Fields() const { return m_fields; }
    // Sets the tab order of the fields (and, last, of Then) in row order.
    void FixTabOrder(std::initializer_list<QWidget*> Then = {}) const;

private:
    void Name(QWidget* Field, const QString& Caption);

    QWidget* m_page;
    QGridLayout* m_layout;
    QList<QWidget*> m_fields;
    int m_row = 0;
};

// The plain caption of a label text: without mnemonic marks and the closing
// colon ("开始时间:" -> "开始时间").
QString FieldNameOf(const QString& Caption);

// A dialog's frame: the content above and the buttons right-aligned in the
// bottom strip of Height pixels (TDForm paints it as a band of its own).
// Left, when given, sits at the strip's left (a "缺省" check box).
struct TQvDialogFrame {
    QVBoxLayout* Outer = nullptr;
    QHBoxLayout* Buttons = nullptr;
};
TQvDialogFrame LayOutDialog(QWidget* Dialog, QWidget* Content, std::initializer_list<QPushButton*> Buttons,
                            QWidget* Left = nullptr, int Height = 42);
