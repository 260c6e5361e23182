// The lookup behaviour on the button editors of a grid column and of a
// property-grid row: the button or Enter opens the host's real search
// window (answered by the test hook) and only a picked row reaches the table.
#include "UiTestFixture.h"

#include "DataPicker.h"
#include "DataPickerDialog.h"
#include "ui/uCoreDlg.h"
#include "ui/uQvGrid.h"
#include "ui/uQvLookupEdit.h"
#include "ui/uQvVerticalGrid.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using qvtest::TModalAnswerer;

class LookupEditorsTest : public qvtest::UiTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, so the host and its application exist before the picker
        // service is registered with them.
        UiTest::SetUp();
        // Every search answers with these three rows, and row N carries BCE01 N. Picking view row
        // 1 therefore stores 2 and that row's name.
        rows.columns = {QStringLiteral("BCE01"), QStringLiteral("BCE02"), QStringLiteral("BCE03")};
        rows.rows = {{1, QStringLiteral("A001"), QStringLiteral("张三")},
                     {2, QStringLiteral("A002"), QStringLiteral("张小明")},
                     {3, QStringLiteral("B003"), QStringLiteral("李四")}};
        // The first callback returns `rows` for any pick statement. The second returns one fixed
        // SELECT text for any number.
        service = qvhost::makeObject<qvhost::DataPickerService>(
            [this](const qvhost::PickStatement&) { return rows; },
            [](int32_t) { return QStringLiteral("SELECT BCE01, BCE02, BCE03 FROM BCE1"); });
        // The service is registered under its own name for the length of one test, and TearDown
        // removes it again.
        host.app->registerExtension(qvhost::DataPickerService::Name, service.get());

        // BCE01 receives the picked id and BCE03 is the column the editors show. FAK01 only
        // numbers the records.
        table.AddField(QStringLiteral("FAK01"), TFieldType::ftInteger);
        table.AddField(QStringLiteral("BCE01"), TFieldType::ftInteger);
        table.AddField(QStringLiteral("BCE03"), TFieldType::ftString, 20);
        table.Open();
        // Two records are given only FAK01, so any BCE01 or BCE03 value seen later was written by
        // a pick.
        for (int id : {1, 2}) {
            table.Append();
            table.FieldByName(QStringLiteral("FAK01")).SetAsInteger(id);
            table.Post();
        }
        table.First();
        borrower.Kind = TQvEditorKind::ekButton;
        // The grid column and the property-grid row are both given these same editor properties.
        borrower.ButtonClick = {true, true, false};
    }
    void TearDown() override
    {
        // This is the reverse of SetUp: the extension goes before the base fixture tears the host
        // down.
        host.app->unregisterExtension(qvhost::DataPickerService::Name);
        UiTest::TearDown();
    }
    // The search the windows run from a borrower editor: the picked
    // employee's id goes into the row, its name into the editor.
    void PickBorrower(TQvButtonEdit& editor)
    {
        // The counter goes up before the window opens, so cancelled searches count too. Both tests
        // compare it against the number of Enter presses or clicks.
        ++searches;
        // When the search window is cancelled, Pick returns false and neither the record nor the
        // editor is touched. The cancel steps rely on exactly this.
        if (!DataPicker->Pick(&editor, 343, editor.Text(), 1572865))
            return;
        // The picked row's fields are read from DataPicker and written into the table's current
        // record between Edit and Post.
        table.Edit();
        table.FieldByName(QStringLiteral("BCE01")).SetAsInteger(DataPicker->FieldByName(QStringLiteral("BCE01")).AsInteger());
        table.Post();
        // Only a successful pick reaches these two lines. The tests then see Enter carry on: the
        // grid editor closes, or the focus moves to the next row.
        editor.SetValue(DataPicker->FieldByName(QStringLiteral("BCE03")).AsString());
        editor.Lookup()->SetAccepted(true);
    }
    static void PickRow(QWidget* shown, int row)
    {
        // An ASSERT in a void helper ends only this helper. A window that is not the picker dialog
        // still fails the test.
        auto* dialog = qobject_cast<qvhost::DataPickerDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        dialog->view()->selectRow(row);
        dialog->accept();
    }
    // Rejecting the dialog makes Pick return false, so nothing is stored.
    static void Cancel(QWidget* shown) { qobject_cast<qvhost::DataPickerDialog*>(shown)->reject(); }
    QString Field(int recNo, const char* name)
    {
        // The cursor is left on recNo. Record numbers are 1-based here: grid row 0 is read back as
        // record 1.
        table.SetRecNo(recNo);
        return table.FieldByName(QString::fromLatin1(name)).AsString();
    }
    static void TypeInto(QLineEdit* line, const QString& text, bool enter = true)
    {
        // Selecting all first makes the first typed character replace whatever the editor held.
        line->selectAll();
        for (const QChar c : text)  // typed key by key, Chinese included
            QTest::sendKeyEvent(QTest::Click, line, Qt::Key_unknown, QString(c), Qt::NoModifier);
        if (enter)
            QTest::keyClick(line, Qt::Key_Return);
        // Flushes the queued events so that every effect of the keys has happened before the
        // caller asserts.
        QApplication::processEvents();
    }

    qvhost::LookupRows rows;
    QvPtr<qvhost::DataPickerService> service;
    // Each Then queues one answer for the next modal window. Pending() is 0 at the end of each
    // test only if every queued answer was used.
    TModalAnswerer answers{host.app.get()};
    TMemTable table;
    TQvEditorProperties borrower;
    int searches = 0;
};

TEST_F(LookupEditorsTest, AGridButtonColumnStoresOnlyWhatTheSearchPicked)
{
    TQvGrid grid;
    grid.SetDataSet(&table);
    // The column is found by field name, and that same index is checked against the one the click
    // handler reports.
    const int column = grid.ColumnOfField(QStringLiteral("BCE03"));
    grid.SetColumnEditor(column, borrower);
    grid.SetOnEditorButtonClick([&](TQvGrid&, TQvButtonEdit& editor, int clicked, int) {
        EXPECT_EQ(clicked, column);
        PickBorrower(editor);
    });
    grid.resize(500, 240);
    grid.show();
    // The grid is shown and activated so that key and mouse clicks reach real, focused widgets.
    Activate(&grid);
    // The cell is made current and F2 opens its editor. That editor is the cell's index widget and
    // must carry a lookup.
    auto openEditor = [&](int row) {
        const QModelIndex cell = grid.Model()->IndexOfSourceRow(row, column);
        grid.View()->setCurrentIndex(cell);
        QTest::keyClick(grid.View(), Qt::Key_F2);
        auto* editor = qobject_cast<TQvButtonEdit*>(grid.View()->indexWidget(cell));
        EXPECT_NE(editor, nullptr);
        EXPECT_NE(editor ? editor->Lookup() : nullptr, nullptr);
        return editor;
    };

    // Enter on typed text searches with it; the pick is stored and Enter
    // goes on as usual (the editor closes).
    TQvButtonEdit* editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    // The answer is queued before typing, because the modal search window opens inside TypeInto
    // and waits there until it is answered.
    answers.Then([](QWidget* shown) { PickRow(shown, 1); });
    TypeInto(editor->LineEdit(), QStringLiteral("张"));
    EXPECT_EQ(searches, 1);
    // Record 1 is grid row 0. Dialog row 1 yields id 2 and the matching name.
    EXPECT_EQ(Field(1, "BCE03"), QStringLiteral("张小明"));
    EXPECT_EQ(Field(1, "BCE01"), QStringLiteral("2"));
    // Having no index widget on the cell shows that the editor closed after the successful Enter.
    EXPECT_EQ(grid.View()->indexWidget(grid.Model()->IndexOfSourceRow(0, column)), nullptr);

    // A cancelled search keeps Enter and the focus in the editor; the typed
    // text never reaches the row, not even when the editor is left.
    editor = openEditor(0);
    ASSERT_NE(editor, nullptr);
    answers.Then(Cancel);
    TypeInto(editor->LineEdit(), QStringLiteral("王"));
    EXPECT_EQ(searches, 2);
    // The same editor object is still the cell's widget, so Enter was swallowed.
    ASSERT_EQ(grid.View()->indexWidget(grid.Model()->IndexOfSourceRow(0, column)), editor);
    EXPECT_EQ(editor->Text(), QStringLiteral("王"));
    // Leaving the editor by changing the current cell must not write the typed text. BCE03 keeps
    // the earlier pick.
    grid.View()->setCurrentIndex(grid.Model()->IndexOfSourceRow(1, 0));
    QApplication::processEvents();
    EXPECT_EQ(Field(1, "BCE03"), QStringLiteral("张小明"));

    // The button searches too; an empty value with NullDisabled does not.
    editor = openEditor(1);
    ASSERT_NE(editor, nullptr);
    answers.Then([](QWidget* shown) { PickRow(shown, 2); });
    // The button runs the same handler. Dialog row 2 stores id 3 and the third name into record 2.
    QTest::mouseClick(editor->Button(0), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(Field(2, "BCE03"), QStringLiteral("李四"));
    EXPECT_EQ(Field(2, "BCE01"), QStringLiteral("3"));
    editor = openEditor(1);
    ASSERT_NE(editor, nullptr);
    editor->LineEdit()->clear();
    QTest::keyClick(editor->LineEdit(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(searches, 3);
    EXPECT_EQ(Field(2, "BCE03"), QStringLiteral("李四"));
    // No answer is left over, so the cleared editor opened no window.
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_F(LookupEditorsTest, APropertyGridRowPicksThroughTheSearchWindow)
{
    TQvVerticalGrid grid;
    // The second row is bound to FAK01 with default properties. It shows where the focus goes
    // after Enter.
    TQvEditorRow* row = grid.AddEditorRow(QStringLiteral("借款人"), borrower, nullptr, QStringLiteral("BCE03"));
    TQvEditorRow* next = grid.AddEditorRow(QStringLiteral("序号"), {}, nullptr, QStringLiteral("FAK01"));
    grid.SetDataSet(&table);
    auto* editor = qobject_cast<TQvButtonEdit*>(row->Editor());
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor->Lookup(), nullptr);
    // The signal reports index -1 for both searches, and both of them start from Enter.
    QObject::connect(editor, &TQvButtonEdit::ButtonClick, editor, [&](int index) {
        EXPECT_EQ(index, -1);
        PickBorrower(*editor);
    });
    grid.resize(360, 200);
    grid.show();
    Activate(&grid);
    // The borrower row is focused so the typed keys go to its editor.
    grid.SetFocusedRow(row);
    QApplication::processEvents();

    // Dialog row 0 yields id 1, which is written into record 1, the table's current record.
    answers.Then([](QWidget* shown) { PickRow(shown, 0); });
    TypeInto(editor->LineEdit(), QStringLiteral("张"));
    EXPECT_EQ(Field(1, "BCE03"), QStringLiteral("张三"));
    EXPECT_EQ(Field(1, "BCE01"), QStringLiteral("1"));
    EXPECT_EQ(grid.FocusedRow(), next);  // Enter moved on

    grid.SetFocusedRow(row);
    answers.Then(Cancel);
    TypeInto(editor->LineEdit(), QStringLiteral("王"));
    EXPECT_EQ(grid.FocusedRow(), row);  // Enter consumed: the focus stays
    // Moving the focus away after the cancel must leave BCE03 as the earlier pick.
    grid.SetFocusedRow(next);
    QApplication::processEvents();
    EXPECT_EQ(Field(1, "BCE03"), QStringLiteral("张三"));
    EXPECT_EQ(searches, 2);
    EXPECT_EQ(answers.Pending(), 0);
}

} // namespace
