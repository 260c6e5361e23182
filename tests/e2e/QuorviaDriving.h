// Driving quorvia's real windows in-process by what a user sees: buttons by
// caption, controls and actions by object name, the host's search window,
// message boxes by their text, grid rows by a column's caption.
#pragma once

#include "DataPickerDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QTreeView>

#include <gtest/gtest.h>

namespace qvdrive {

inline void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// The text of a module message box, as Ctrl+C copies it.
inline QString boxText(QWidget* box)
{
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    return QGuiApplication::clipboard()->text();
}

inline void clickButton(QWidget* dialog, const QString& caption)
{
    for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text().remove(u'&').startsWith(caption)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString() << " in " << dialog->windowTitle().toStdString();
    static_cast<QDialog*>(dialog)->reject();
}

template <typename T>
T* named(QWidget* parent, const char* name)
{
    T* child = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    EXPECT_TRUE(child) << name;
    return child;
}

// Types any text into the focused control (QTest's key clicks take ASCII only).
inline void typeText(QWidget* target, const QString& text)
{
    target->setFocus();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

inline void activate(QWidget* window)
{
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// What the host's search window offered and whether the row was found.
struct Picked {
    QString filter;
    QStringList columns;
    bool found = false;
};

// Picks, in the host's search window, the row whose `column` reads `value`.
inline void pickRow(QWidget* dialog, const QString& column, const QString& value, Picked& seen)
{
    auto* picker = qobject_cast<qvhost::DataPickerDialog*>(dialog);
    ASSERT_TRUE(picker) << dialog->metaObject()->className();
    seen.filter = picker->filterEdit()->text();
    QAbstractItemModel* model = picker->view()->model();
    int field = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
        seen.columns << model->headerData(c, Qt::Horizontal, qvhost::DataPickerDialog::FieldRole).toString();
        if (seen.columns.last() == column)
            field = c;
    }
    for (int row = 0; field >= 0 && row < model->rowCount(); ++row) {
        if (model->index(row, field).data().toString() != value)
            continue;
        seen.found = true;
        const QRect cell = picker->view()->visualRect(model->index(row, field));
        QTest::mouseClick(picker->view()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::keyClick(picker->view(), Qt::Key_Return);
        return;
    }
    picker->reject();
}

inline void clickToolButton(QWidget* window, const char* actionName)
{
    auto* action = window->findChild<QAction*>(QString::fromLatin1(actionName));
    auto* toolBar = window->findChild<QToolBar*>();
    ASSERT_TRUE(action && toolBar) << actionName;
    QWidget* button = toolBar->widgetForAction(action);
    ASSERT_TRUE(button) << actionName;
    ASSERT_TRUE(button->isEnabled()) << actionName;
    QTest::mouseClick(button, Qt::LeftButton);
}

// The rows of a window's grid as one column shows them.
class GridReader {
public:
    GridReader(QWidget* window, const char* gridName, const QString& caption) : m_caption(caption)
    {
        QWidget* grid = window->findChild<QWidget*>(QString::fromLatin1(gridName));
        EXPECT_TRUE(grid) << gridName;
        m_view = grid ? grid->findChild<QTreeView*>() : nullptr;
        EXPECT_TRUE(m_view);
    }

    int column() const
    {
        const QAbstractItemModel* model = m_view ? m_view->model() : nullptr;
        for (int c = 0; model && c < model->columnCount(); ++c)
            if (model->headerData(c, Qt::Horizontal).toString() == m_caption)
                return c;
        return -1;
    }

    QStringList values() const
    {
        QStringList shown;
        const int c = column();
        for (int row = 0; c >= 0 && row < m_view->model()->rowCount(); ++row)
            shown << m_view->model()->index(row, c).data().toString();
        return shown;
    }

    void clickRow(const QString& value)
    {
        const int row = static_cast<int>(values().indexOf(value));
        ASSERT_GE(row, 0) << value.toStdString();
        const QModelIndex cell = m_view->model()->index(row, column());
        m_view->scrollTo(cell);
        QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, m_view->visualRect(cell).center());
    }

private:
    QString m_caption;
    QTreeView* m_view = nullptr;
};

} // namespace qvdrive
