// The bill stock windows driven offscreen over real SQLite and PostgreSQL
// databases and the real host: the write-off and recovery dialogs as the
// bill management window opens them, and the stock-in window with its filter
// dialog and record editor, each saving through the server's procedures.
#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"
#include "SeenAnswers.h"
#include "TestPrinters.h"

#include "bills/QVFiaccct_Recover_Bill.h"
#include "bills/QVFiacct_FAA1.h"
#include "bills/QVFiacct_FAB1_Edit.h"
#include "bills/UQVFiacct_FAH1.h"
#include "bills/UQVFiacct_FAH1_Find.h"
#include "bills/UQVRate_FAH1_Edit.h"
#include "DataPickerDialog.h"
#include "frame/uIApplication.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvVerticalGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Results passed to TAnswers::Answer for message boxes and to done() to close a dialog.
constexpr int IdYes = 6;
constexpr int IdOk = 1;
constexpr int IdCancel = 2;

using qvtest::TAnswers;

// Makes the window active and waits until it is. QTest's key clicks go to the active window's
// focus widget, so helpers call this before typing.
void Activate(QWidget* window)
{
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// Types into a line edit over what it holds, then leaves it with Tab.
void TypeOver(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Tab);
}

// Types text that may hold any characters (QTest's key clicks take ASCII only).
void TypeText(QWidget* target, const QString& text)
{
    // A single KeyPress carrying the whole text, with no key release. An edit that inserts event
    // text takes it in one step.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
}

QStringList MemoLines(const QPlainTextEdit* memo)
{
    // Empty lines stay as empty strings, so the tests can address memo lines by position.
    return memo->toPlainText().split(u'\n');
}

// Fixture for the stock windows. SetUp creates a keeper and a cashier in one department and logs
// in as the keeper. Range and Stock insert rows directly. OpenBills and OpenStock show the windows
// on programs 4 and 37, and answers are queued per test with TAnswers.
class BillStockWindowsTest : public qvtest::FinanceWindowTest {
protected:
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        rows().billKinds();
        const int department = rows().department(QStringLiteral("D1"), QStringLiteral("收费处"));
        keeper = rows().employee(QStringLiteral("E1"), QStringLiteral("票据员"), department);
        cashier = rows().employee(QStringLiteral("E2"), QStringLiteral("收费员乙"), department);
        loginAs(keeper, QStringLiteral("票据员"));
        // Program 4 gets the write-off and recovery commands. Program 37, the stock window's, gets
        // an empty list; the add test grants Act_Add itself.
        grantCommand(4, {QStringLiteral("Action_CanUse"), QStringLiteral("Act_RecoverBill")});
        grantCommand(37, {});
    }

    void TearDown() override
    {
        // Both windows are destroyed before the base fixture's teardown runs.
        bills.reset();
        stock.reset();
        FinanceWindowTest::TearDown();
    }

    // A range of kind 1 by default, received by the keeper and issued today. first and last are
    // given without the prefix, so Range("0001", "0100") covers GH0001 to GH0100. Returns the new
    // FAA01 used to locate the range.
    int Range(const QString& first, const QString& last, int kind = 1)
    {
        qvdbtest::FinanceRows::Range range;
        range.kind = kind;
        range.prefix = QStringLiteral("GH");
        range.first = first;
        range.last = last;
        range.employeeId = keeper;
        range.issued = QDate::currentDate();
        return rows().range(range);
    }

    // A stock-in record of kind 1 taken in at `at` by `person`.
    int Stock(const QString& name, qint64 first, qint64 last, const QDateTime& at, int person, int kind = 1)
    {
        // Kind 1 gets the GH prefix and any other kind MZ.
        const QString prefix = kind == 1 ? QStringLiteral("GH") : QStringLiteral("MZ");
        // The numbers are stored twice: zero-padded to eight digits as text (50001 becomes
        // "00050001") and as plain numbers. FAH12 and FAH14 both get last - first + 1, e.g. 1000
        // for 1 to 1000. The person's name column follows whether the person is the keeper.
        run(QStringLiteral("INSERT INTO FAH1 (FAH02, AAK01, FAH06, FAH07, FAH08, FAH09, FAH10, FAH11, FAH12, FAH14, FAH15,"
                           " FAH22, BCE01A, BCE03A) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 10, ?, ?)"),
            {QStringLiteral("RK-") + name, kind, name, prefix, QString::number(first).rightJustified(8, u'0'),
             QString::number(last).rightJustified(8, u'0'), first, last, last - first + 1, last - first + 1, at, person,
             person == keeper ? QStringLiteral("票据员") : QStringLiteral("收费员乙")});
        // The new row is taken to be the one with the highest FAH01.
        return stored(QStringLiteral("SELECT MAX(FAH01) FROM FAH1")).toInt();
    }

    TFrmQVFiacct_FAA1& OpenBills(int range)
    {
        bills = std::make_unique<TFrmQVFiacct_FAA1>();
        bills->SetEmbedInHost(false);
        bills->SetProgramID(4);
        bills->show();
        // The range is located after show(), so the window's actions work on it. EXPECT lets the
        // test go on and report its own failures.
        EXPECT_TRUE(bills->Ranges().Locate(QStringLiteral("FAA01"), range));
        return *bills;
    }

    TfrmQVFiacct_FAH1& OpenStock()
    {
        stock = std::make_unique<TfrmQVFiacct_FAH1>();
        stock->SetEmbedInHost(false);
        stock->SetProgramID(37);
        stock->show();
        return *stock;
    }

    void ClickKind(int row)
    {
        QListWidget* kinds = stock->KindList();
        // A real mouse click at the item's centre, in viewport coordinates, so the list reacts as
        // it would to the user.
        QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(row)).center());
    }

    QStringList Listed()
    {
        QStringList names;
        TMemTable& records = stock->Records();
        // Before any kind is chosen the records are not open, and the list counts as empty.
        if (!records.Active())
            return names;
        // Walking the records moves their current record. The names are sorted, so the checks do
        // not depend on the listed order.
        for (records.First(); !records.Eof(); records.Next())
            names << records.FieldByName(QStringLiteral("FAH06")).AsString();
        names.sort();
        return names;
    }

    QVariant RunOf(int range, const char* column)
    {
        // The column name is put into the SQL text; the range id is bound as a parameter.
        return stored(QStringLiteral("SELECT %1 FROM FAF1 WHERE FAA01 = ?").arg(QString::fromLatin1(column)), {range});
    }

    int keeper = 0;
    int cashier = 0;
    std::unique_ptr<TFrmQVFiacct_FAA1> bills;
    std::unique_ptr<TfrmQVFiacct_FAH1> stock;
};

TEST_P(BillStockWindowsTest, WriteOffProposesTheNextNumberWithoutTakingItAndWritesOffExactlyTheFirst)
{
    const int range = Range(QStringLiteral("0001"), QStringLiteral("0100"));
    OpenBills(range);
    QVariant currentWhileOpen;
    QStringList shown;
    QStringList memo;
    bool endEnabled = true;
    TAnswers answers(host.app.get());
    // The first handler takes the write-off dialog. IdOk then answers the success box that follows
    // the OK click.
    answers
        .Then([&](QWidget* dialog) {
            auto* writeOff = static_cast<Tfrm_QVFiacct_FAB1*>(dialog);
            // Read while the dialog is open: if proposing a number had taken it, FAA15 would
            // already hold it.
            currentWhileOpen = stored(QStringLiteral("SELECT FAA15 FROM FAA1 WHERE FAA01 = ?"), {range});
            shown << writeOff->KindEdit()->text() << writeOff->StartEdit()->text() << writeOff->EndEdit()->text()
                  << writeOff->PersonEdit()->Text();
            // The prefix edits are found by object name, and each one adds its text after the four
            // fields above.
            for (auto* prefix : writeOff->findChildren<QLineEdit*>())
                if (prefix->objectName().startsWith(QStringLiteral("edt_Prefix")))
                    shown << prefix->text();
            memo = MemoLines(writeOff->Memo());
            endEnabled = writeOff->EndEdit()->isEnabled();
            QTest::mouseClick(writeOff->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk);
    bills->ActionNamed(QStringLiteral("Action_CanUse"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    // Seen records the dialog's title and then the message box text, in the order they appeared.
    EXPECT_EQ(answers.Seen(), (QStringList{QStringLiteral("票据报损"), QStringLiteral("操作成功！")}));
    EXPECT_FALSE(currentWhileOpen.isValid() && !currentWhileOpen.isNull()) << "the proposal takes no number";
    EXPECT_EQ(shown, (QStringList{QStringLiteral("挂号票据"), QStringLiteral("0001"), QStringLiteral("0001"),
                                  QStringLiteral("收费员"), QStringLiteral("GH"), QStringLiteral("GH")}))
        << "kind, start, end, the range's receiver as person, the prefix twice";
    EXPECT_FALSE(endEnabled) << "one bill at first";
    ASSERT_EQ(memo.size(), 8);
    EXPECT_EQ(memo.mid(0, 3), (QStringList{QStringLiteral("作废的开始号码: 0001"), QStringLiteral("作废的结束号码: 0001"),
                                           QStringLiteral("作废的票据总数: 1")}));
    EXPECT_EQ(memo[4], QStringLiteral("领用的开始号码: GH0001"));
    EXPECT_EQ(memo[5], QStringLiteral("领用的结束号码: GH0100"));
    EXPECT_TRUE(memo[6].isEmpty() && memo[7].isEmpty()) << "nothing used yet";

    EXPECT_EQ(RunOf(range, "FAF03").toString(), QStringLiteral("GH0001"));
    EXPECT_EQ(RunOf(range, "FAF04").toString(), QStringLiteral("GH0001"));
    EXPECT_EQ(RunOf(range, "BCE01").toInt(), keeper) << "the receiver is the default person";
    // Writing off one bill of 100 leaves 99 in FAA17.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 99);
    ASSERT_TRUE(bills->Ranges().Locate(QStringLiteral("FAA01"), range));
    EXPECT_EQ(bills->Ranges().FieldByName(QStringLiteral("FAA17")).AsInteger(), 99) << "the window read its ranges again";
}

TEST_P(BillStockWindowsTest, WriteOffRefusesNumbersOutsideTheRangeAndStaysOpen)
{
    const int range = Range(QStringLiteral("0101"), QStringLiteral("0200"));
    OpenBills(range);
    bool openAfterRefusals = false;
    QWidget* focusAfterBelow = nullptr;
    QWidget* focusAfterAbove = nullptr;
    Tfrm_QVFiacct_FAB1* writeOff = nullptr;
    // One refusal box is answered per wrong click. The dialog is then cancelled from inside the
    // handler, so nothing is saved.
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            writeOff = static_cast<Tfrm_QVFiacct_FAB1*>(dialog);
            Activate(dialog);
            // 0100 lies below the range's first number 0101. The refusal must put focus back on
            // the start.
            TypeOver(writeOff->StartEdit(), QStringLiteral("0100"));
            QTest::mouseClick(writeOff->OkButton(), Qt::LeftButton);
            focusAfterBelow = writeOff->focusWidget();
            // Multiple mode enables the end edit. 0201 lies above the last number 0200, so this
            // time focus must go to the end.
            QTest::mouseClick(writeOff->MultipleButton(), Qt::LeftButton);
            TypeOver(writeOff->StartEdit(), QStringLiteral("0150"));
            TypeOver(writeOff->EndEdit(), QStringLiteral("0201"));
            QTest::mouseClick(writeOff->OkButton(), Qt::LeftButton);
            focusAfterAbove = writeOff->focusWidget();
            openAfterRefusals = dialog->isVisible();
            writeOff->done(IdCancel);
        })
        .Answer(IdOk)
        .Answer(IdOk);
    bills->ActionNamed(QStringLiteral("Action_CanUse"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    // The dialog's title comes first, then the two refusal messages.
    ASSERT_EQ(answers.Seen().size(), 3);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("作废的开始号码必须大于领用的开始号码."));
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("作废的结束号码必须小于领用的结束号码."));
    EXPECT_TRUE(openAfterRefusals);
    EXPECT_EQ(focusAfterBelow, writeOff ? writeOff->StartEdit() : nullptr);
    EXPECT_EQ(focusAfterAbove, writeOff ? writeOff->EndEdit() : nullptr) << "the end in multiple mode";
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAF1")).toInt(), 0);
}

TEST_P(BillStockWindowsTest, InSingleModeTheEndFollowsTheStartAndLeavingPadsAndRecounts)
{
    const int range = Range(QStringLiteral("0001"), QStringLiteral("0100"));
    OpenBills(range);
    QStringList afterStart;
    QStringList afterEnd;
    QString endAfterBack;
    bool endEnabledAfterBack = true;
    QString personShown;
    QString searched;
    TAnswers answers(host.app.get());
    // A single handler drives the whole dialog. The second handler answers the search window that
    // Return opens on the person field, and IdOk answers the success box after F5.
    answers
        .Then([&](QWidget* dialog) {
            auto* writeOff = static_cast<Tfrm_QVFiacct_FAB1*>(dialog);
            Activate(dialog);
            // Leaving the start after typing 7 pads it to the range's width, 0007, and the end
            // follows in single mode.
            TypeOver(writeOff->StartEdit(), QStringLiteral("7"));
            afterStart << writeOff->StartEdit()->text() << writeOff->EndEdit()->text()
                       << MemoLines(writeOff->Memo()).mid(0, 3);
            QTest::mouseClick(writeOff->MultipleButton(), Qt::LeftButton);
            // In multiple mode the end 12 becomes 0012, and the count is 12 - 7 + 1 = 6.
            TypeOver(writeOff->EndEdit(), QStringLiteral("12"));
            afterEnd << writeOff->EndEdit()->text() << MemoLines(writeOff->Memo())[2];
            // Back in single mode the end is reset to the start and disabled again.
            QTest::mouseClick(writeOff->SingleButton(), Qt::LeftButton);
            endAfterBack = writeOff->EndEdit()->text();
            endEnabledAfterBack = writeOff->EndEdit()->isEnabled();
            // Enter on a typed name searches; the pick names the person.
            QWidget* person = writeOff->PersonEdit()->FocusWidget();
            person->setFocus();
            // The line is emptied first so the search runs on the typed text alone.
            static_cast<QLineEdit*>(person)->clear();
            TypeText(person, QStringLiteral("乙"));
            QTest::keyClick(person, Qt::Key_Return);
            personShown = writeOff->PersonEdit()->Text();
            // The search window took the activation, so the dialog is activated again before F5
            // reaches its start edit.
            Activate(dialog);
            writeOff->StartEdit()->setFocus();
            QTest::keyClick(writeOff->StartEdit(), Qt::Key_F5);
        })
        .Then([&](QWidget* dialog) {
            auto* search = qobject_cast<qvhost::DataPickerDialog*>(dialog);
            ASSERT_TRUE(search);
            searched = search->filterEdit()->text();
            // Return on the results takes the current row, which must be the cashier.
            QTest::keyClick(search->view(), Qt::Key_Return);
        })
        .Answer(IdOk);
    bills->ActionNamed(QStringLiteral("Action_CanUse"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(afterStart, (QStringList{QStringLiteral("0007"), QStringLiteral("0007"), QStringLiteral("作废的开始号码: 7"),
                                       QStringLiteral("作废的结束号码: 7"), QStringLiteral("作废的票据总数: 1")}))
        << "the memo shows the numbers as left, then the field is padded and the end follows";
    EXPECT_EQ(afterEnd, (QStringList{QStringLiteral("0012"), QStringLiteral("作废的票据总数: 6")}));
    EXPECT_EQ(endAfterBack, QStringLiteral("0007")) << "back to one bill: the end is the start again";
    EXPECT_FALSE(endEnabledAfterBack);
    // Seen holds the dialog, the search window and the success box, in that order.
    ASSERT_EQ(answers.Seen().size(), 3);
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("操作成功！")) << "F5 confirms";
    EXPECT_EQ(searched, QStringLiteral("乙"));
    EXPECT_EQ(personShown, QStringLiteral("收费员乙"));
    EXPECT_EQ(RunOf(range, "FAF03").toString(), QStringLiteral("GH0007"));
    EXPECT_EQ(RunOf(range, "FAF07").toInt(), 1) << "exactly one bill";
    EXPECT_EQ(RunOf(range, "BCE01").toInt(), cashier) << "the person picked";
}

TEST_P(BillStockWindowsTest, ASpanHoldingAUsedNumberIsRefusedAsAWhole)
{
    const int range = Range(QStringLiteral("0001"), QStringLiteral("0100"));
    // GH0050 is marked used before the window opens, so the memo already reports it as the used
    // minimum and maximum.
    rows().billUse(range, QStringLiteral("GH0050"), 1, keeper);
    OpenBills(range);
    QStringList memo;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* writeOff = static_cast<Tfrm_QVFiacct_FAB1*>(dialog);
            Activate(dialog);
            memo = MemoLines(writeOff->Memo());
            QTest::mouseClick(writeOff->MultipleButton(), Qt::LeftButton);
            TypeOver(writeOff->StartEdit(), QStringLiteral("0040"));
            TypeOver(writeOff->EndEdit(), QStringLiteral("0060"));
            // 0040 to 0060 contains the used 0050, so the span is refused as a whole and nothing
            // is stored.
            QTest::mouseClick(writeOff->OkButton(), Qt::LeftButton);
            // Only the end changes; the start 0040 typed before is still in place.
            TypeOver(writeOff->EndEdit(), QStringLiteral("0049"));
            QTest::mouseClick(writeOff->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk)
        .Answer(IdOk);
    bills->ActionNamed(QStringLiteral("Action_CanUse"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 3);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("作废的号码中包含了已经使用的."));
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("操作成功！"));
    ASSERT_EQ(memo.size(), 8);
    EXPECT_EQ(memo[6], QStringLiteral("已经使用的最小号码: GH0050"));
    EXPECT_EQ(memo[7], QStringLiteral("已经使用的最大号码: GH0050"));
    // One FAF1 row, the accepted span, is all that remains.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAF1")).toInt(), 1) << "the refused span left nothing";
    EXPECT_EQ(RunOf(range, "FAF03").toString(), QStringLiteral("GH0040"));
    EXPECT_EQ(RunOf(range, "FAF04").toString(), QStringLiteral("GH0049"));
}

TEST_P(BillStockWindowsTest, RecoveryProposesTheRangesOwnFirstNumberWhenNothingWasUsed)
{
    const int fresh = Range(QStringLiteral("0001"), QStringLiteral("0100"));
    OpenBills(fresh);
    QStringList shown;
    bool remarkFocused = false;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            // The five editors are read in order: place, type, receiver, start and end.
            auto* recovery = static_cast<Tfrm_Recover_Bill*>(dialog);
            for (TQvEditorRow* row : {recovery->PlaceRow(), recovery->TypeRow(), recovery->ReceiverRow(),
                                      recovery->StartRow(), recovery->EndRow()})
                shown << row->Editor()->Text();
            // The remark row must hold focus when the dialog opens.
            remarkFocused = recovery->Grid()->FocusedRow() == recovery->RemarkRow();
            EXPECT_TRUE(recovery->PlaceRow()->Editor()->ReadOnly());
            recovery->RemarkRow()->Editor()->SetValue(QStringLiteral("交回库房"));
            QTest::mouseClick(recovery->RecoverButton(), Qt::LeftButton);
        })
        .Answer(IdOk);
    bills->ActionNamed(QStringLiteral("Act_RecoverBill"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(answers.Seen(), (QStringList{QStringLiteral("回收票据"), QStringLiteral("回收成功。")}));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("挂号"), QStringLiteral("挂号票据"), QStringLiteral("收费员"),
                                  QStringLiteral("GH0001"), QStringLiteral("GH0100")}));
    EXPECT_TRUE(remarkFocused);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {fresh}).toInt(), 0);
    // The recovery row (FAF02 = 2) covers all 100 bills, since none were used, and FAA17 drops to
    // 0.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAF07 FROM FAF1 WHERE FAA01 = ? AND FAF02 = 2"), {fresh}).toInt(), 100);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAF09 FROM FAF1 WHERE FAA01 = ?"), {fresh}).toString(), QStringLiteral("交回库房"));
    ASSERT_TRUE(bills->Ranges().Locate(QStringLiteral("FAA01"), fresh));
    EXPECT_EQ(bills->Ranges().FieldByName(QStringLiteral("FAA17")).AsInteger(), 0) << "the window read its ranges again";
    // With no bills left, the recovery action is disabled.
    EXPECT_FALSE(bills->ActionNamed(QStringLiteral("Act_RecoverBill"))->isEnabled());
}

TEST_P(BillStockWindowsTest, RecoveryStartsAtTheCurrentNumberNeedsBothNumbersAndIsRefusedWithoutBillsLeft)
{
    const int begun = Range(QStringLiteral("0101"), QStringLiteral("0200"));
    const int spent = Range(QStringLiteral("0201"), QStringLiteral("0202"));
    // A current number of GH0110 means 0101 to 0109 are spent, so recovery proposes GH0110. The
    // second range is marked as having nothing left.
    run(QStringLiteral("UPDATE FAA1 SET FAA15 = ? WHERE FAA01 = ?"), {QStringLiteral("GH0110"), begun});
    run(QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = 0 WHERE FAA01 = ?"), {QStringLiteral("GH0202"), spent});
    OpenBills(begun);
    QString proposed;
    bool openAfterRefusal = false;
    bool startFocused = false;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* recovery = static_cast<Tfrm_Recover_Bill*>(dialog);
            proposed = recovery->StartRow()->Editor()->Text();
            // The start is emptied so the missing start number is refused. The dialog stays open
            // with focus on that row, and it is cancelled afterwards.
            recovery->StartRow()->Editor()->SetValue(QString());
            QTest::mouseClick(recovery->RecoverButton(), Qt::LeftButton);
            openAfterRefusal = dialog->isVisible();
            startFocused = recovery->Grid()->FocusedRow() == recovery->StartRow();
            recovery->done(IdCancel);
        })
        .Answer(IdOk);
    bills->ActionNamed(QStringLiteral("Act_RecoverBill"))->trigger();
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_EQ(proposed, QStringLiteral("GH0110"));
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("请选择回收票据起始号段。"));
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_TRUE(startFocused);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAF1")).toInt(), 0);

    // Nothing left: the window refuses before any dialog opens.
    ASSERT_TRUE(bills->Ranges().Locate(QStringLiteral("FAA01"), spent));
    QAction* recover = bills->ActionNamed(QStringLiteral("Act_RecoverBill"));
    EXPECT_FALSE(recover->isEnabled());
    // The action is enabled by hand to reach the window's own check, which refuses with a message
    // and no dialog. Seen keeps counting from the first part, so this message is at index 2.
    recover->setEnabled(true);
    answers.Answer(IdOk);
    recover->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 3);
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("当前选择领用批次没有可回收的票据。"));
}

TEST_P(BillStockWindowsTest, StockInWindowOpensWithoutAKindThenListsTheLastMonthOfTheCurrentEmployee)
{
    const QDate today = QDate::currentDate();
    // Rows around the default span, which runs from one month ago to today for the keeper. 一个月前
    // sits exactly at its first moment and 更早 one second before it. 别人的 belongs to the cashier,
    // and 门诊的 is of kind 2.
    Stock(QStringLiteral("今天"), 1, 1000, QDateTime(today, QTime(0, 0, 1)), keeper);
    Stock(QStringLiteral("一个月前"), 1001, 2000, QDateTime(today.addMonths(-1), QTime(0, 0)), keeper);
    Stock(QStringLiteral("更早"), 2001, 3000, QDateTime(today.addMonths(-1).addDays(-1), QTime(23, 59, 59)), keeper);
    Stock(QStringLiteral("别人的"), 3001, 4000, QDateTime(today, QTime(0, 0, 1)), cashier);
    Stock(QStringLiteral("门诊的"), 1, 1000, QDateTime(today, QTime(0, 0, 1)), keeper, 2);
    OpenStock();

    ASSERT_EQ(stock->KindList()->count(), 5);
    // -1 marks that no kind is chosen yet.
    EXPECT_EQ(stock->CurrentKindId(), -1);
    EXPECT_EQ(stock->Records().RecordCount(), 0) << "nothing is listed before a kind is clicked";
    const TQvGrid* empty = stock->StockGrid();
    EXPECT_EQ(empty->ColumnOptions(empty->ColumnOfField(QStringLiteral("FAH14"))).Caption, QStringLiteral("库存数量"))
        << "but the list's columns show";
    // The filter starts on the logged-in keeper.
    EXPECT_EQ(stock->Filter().personId, keeper);

    ClickKind(0);
    EXPECT_EQ(stock->CurrentKindId(), 1);
    // Only the keeper's kind 1 rows inside the span are listed: the boundary row is in, and the
    // row one second earlier is out.
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("一个月前"), QStringLiteral("今天")}));
    const TQvGrid* grid = stock->StockGrid();
    EXPECT_EQ(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAH14"))).Caption, QStringLiteral("库存数量"));
    EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAH01"))).Visible);
    ClickKind(1);
    // The second kind lists only the kind 2 row.
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("门诊的")});
}

TEST_P(BillStockWindowsTest, FilterUnchangedKeepsTheSpanAndAnEmptyPersonListsEverybody)
{
    const QDate today = QDate::currentDate();
    Stock(QStringLiteral("今天"), 1, 1000, QDateTime(today, QTime(0, 0, 1)), keeper);
    Stock(QStringLiteral("一个月前"), 1001, 2000, QDateTime(today.addMonths(-1), QTime(0, 0)), keeper);
    Stock(QStringLiteral("别人的"), 3001, 4000, QDateTime(today, QTime(0, 0, 1)), cashier);
    OpenStock();
    ClickKind(0);
    const QStringList before = Listed();

    TStockInFindState shown;
    bool enterMovedOn = false;
    // The first handler opens the filter and confirms it unchanged. The second clears the person
    // and the begin: its first OK is refused, answered by IdOk, and the second OK goes through
    // once a begin is set again.
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* find = static_cast<TfrmQVFiacct_FAH1_Find*>(dialog);
            Activate(dialog);
            shown = find->State();
            find->BeginEdit()->FocusWidget()->setFocus();
            // Return on the begin must move focus on to the end instead of closing the dialog.
            QTest::keyClick(find->BeginEdit()->FocusWidget(), Qt::Key_Return);
            enterMovedOn = find->EndEdit()->HasEditorFocus();
            QTest::mouseClick(find->OkButton(), Qt::LeftButton);
        })
        .Then([&](QWidget* dialog) {
            auto* find = static_cast<TfrmQVFiacct_FAH1_Find*>(dialog);
            find->PersonEdit()->SetValue(QString());
            find->BeginEdit()->SetValue(QVariant());
            QTest::mouseClick(find->OkButton(), Qt::LeftButton);
            find->BeginEdit()->SetValue(today.addMonths(-1));
            QTest::mouseClick(find->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk);
    stock->ActionNamed(QStringLiteral("Action_Filter"))->trigger();
    EXPECT_EQ(shown.begin, today.addMonths(-1));
    EXPECT_EQ(shown.end, today) << "the dialog shows the last day included";
    EXPECT_EQ(shown.personText, QStringLiteral("票据员"));
    EXPECT_TRUE(enterMovedOn) << "Enter acts as Tab";
    // Confirming the filter unchanged lists the same rows.
    EXPECT_EQ(Listed(), before);

    stock->ActionNamed(QStringLiteral("Action_Filter"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(answers.Seen().size(), 3);
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("开始时间不能为空."));
    // Clearing the person sets personId to 0, so every person's rows in the span are listed.
    EXPECT_EQ(stock->Filter().personId, 0);
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("一个月前"), QStringLiteral("今天"), QStringLiteral("别人的")}));
}

TEST_P(BillStockWindowsTest, ANewRecordIsCheckedSavedAsAPacketAndListedAfterF5)
{
    // Act_Add is granted before the window opens.
    grantCommand(37, {QStringLiteral("Act_Add")});
    OpenStock();
    ClickKind(0);
    Activate(stock.get());
    QStringList problemsShown;
    QString keeperSearched;
    bool takerLocked = false;
    bool quantityHidden = false;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* editor = static_cast<TfrmQVRate_FAH1_Update*>(dialog);
            Activate(dialog);
            // The taker is fixed to the logged-in keeper and cannot be edited.
            takerLocked = editor->RowOf(QStringLiteral("BCE03A"))->Editor()->ReadOnly()
                          && editor->RowOf(QStringLiteral("BCE03A"))->Editor()->Text() == QStringLiteral("票据员");
            quantityHidden = !editor->Grid()->RowShown(editor->RowOf(QStringLiteral("FAH12")));
            // OK with nothing filled in is refused on the kind, and the focused row's caption
            // shows which field was named.
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
            problemsShown << editor->Grid()->FocusedRow()->Caption();
            auto* kind = static_cast<TQvComboEdit*>(editor->RowOf(QStringLiteral("AAK01"))->Editor());
            kind->Combo()->setFocus();
            kind->Combo()->setCurrentIndex(kind->Combo()->findText(QStringLiteral("挂号票据")));
            // setCurrentIndex does not emit activated, so the signal is emitted by hand to run the
            // editor's reaction to a chosen kind.
            emit kind->Combo()->activated(kind->Combo()->currentIndex());
            // Types into one field's line edit and presses Return, reactivating the dialog first
            // because the search window may have taken the activation.
            const auto type = [&](const char* field, const QString& text) {
                auto* line = static_cast<TQvTextEdit*>(editor->RowOf(QString::fromLatin1(field))->Editor())->LineEdit();
                Activate(dialog);
                line->setFocus();
                TypeText(line, text);
                QTest::keyClick(line, Qt::Key_Return);
            };
            // With a kind but no name, the next refusal names the name row.
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
            problemsShown << editor->Grid()->FocusedRow()->Caption();
            type("FAH06", QStringLiteral("第三批"));
            type("FAH22", QStringLiteral("10"));
            type("FAH07", QStringLiteral("GH"));
            type("FAH10", QStringLiteral("50001"));
            type("FAH11", QStringLiteral("50100"));
            // Return on a typed keeper name opens the search window, which the third handler
            // answers.
            type("BCE03B", QStringLiteral("乙"));
            QTest::mouseClick(editor->OkButton(), Qt::LeftButton);
        })
        .Answer(IdOk)
        .Answer(IdOk)
        .Then([&](QWidget* dialog) {
            // A message box in place of the search window is recorded as a failure and closed, so
            // the remaining queue can still run.
            auto* search = qobject_cast<qvhost::DataPickerDialog*>(dialog);
            if (!search) {
                const auto* box = qobject_cast<TMsgBoxEx*>(dialog);
                ADD_FAILURE() << "not the search window: " << (box ? box->Message() : dialog->windowTitle()).toStdString();
                static_cast<QDialog*>(dialog)->reject();
                return;
            }
            keeperSearched = search->filterEdit()->text();
            QTest::keyClick(search->view(), Qt::Key_Return);
        })
        .Answer(IdOk);
    stock->ActionNamed(QStringLiteral("Act_Add"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    // Seen holds the editor, the two refusals, the search window and the success box.
    ASSERT_EQ(answers.Seen().size(), 5);
    EXPECT_EQ(answers.Seen()[1], QStringLiteral("票据种类不能为空."));
    EXPECT_EQ(answers.Seen()[2], QStringLiteral("名称不能为空."));
    EXPECT_EQ(problemsShown, (QStringList{QStringLiteral("票种"), QStringLiteral("名称")}));
    EXPECT_EQ(answers.Seen()[4], QStringLiteral("保存成功."));
    EXPECT_TRUE(takerLocked);
    EXPECT_TRUE(quantityHidden);
    EXPECT_EQ(keeperSearched, QStringLiteral("乙"));

    const int saved = stored(QStringLiteral("SELECT FAH01 FROM FAH1 WHERE FAH06 = ?"), {QStringLiteral("第三批")}).toInt();
    ASSERT_GT(saved, 0);
    // 50001 is stored zero-padded to eight digits, and the count is 50100 - 50001 + 1 = 100.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH08 FROM FAH1 WHERE FAH01 = ?"), {saved}).toString(), QStringLiteral("00050001"));
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {saved}).toInt(), 100);
    EXPECT_EQ(stored(QStringLiteral("SELECT BCE01A FROM FAH1 WHERE FAH01 = ?"), {saved}).toInt(), keeper);
    EXPECT_EQ(stored(QStringLiteral("SELECT BCE01B FROM FAH1 WHERE FAH01 = ?"), {saved}).toInt(), cashier);
    // Saving also leaves FAH1.XML in the work folder, holding the record and its operator
    // information.
    QFile packet(QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("FAH1.XML")));
    ASSERT_TRUE(packet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(packet.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("<FAH1>")) && text.contains(QStringLiteral("OperInfo"))) << text.toStdString();

    // The new record is not listed until the grid is refreshed with F5.
    EXPECT_TRUE(Listed().isEmpty()) << "the list is read again only on request";
    Activate(stock.get());
    stock->StockGrid()->View()->setFocus();
    QTest::keyClick(stock->StockGrid()->View(), Qt::Key_F5);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("第三批")});
}

TEST_P(BillStockWindowsTest, ARecordARangeWasIssuedFromCannotBeDeletedAndStaysListed)
{
    const QDateTime now = QDateTime(QDate::currentDate(), QTime(0, 0, 1));
    const int issuedFrom = Stock(QStringLiteral("已领用"), 1, 1000, now, keeper);
    const int untouched = Stock(QStringLiteral("未领用"), 1001, 2000, now, keeper);
    const int range = Range(QStringLiteral("00000001"), QStringLiteral("00000100"));
    // Links the range to the first stock record, which is what makes that record undeletable.
    run(QStringLiteral("UPDATE FAA1 SET FAH01 = ? WHERE FAA01 = ?"), {issuedFrom, range});
    OpenStock();
    ClickKind(0);

    TAnswers answers(host.app.get());
    ASSERT_TRUE(stock->Records().Locate(QStringLiteral("FAH01"), issuedFrom));
    // IdYes confirms the deletion; IdOk answers the failure message that follows.
    answers.Answer(IdYes).Answer(IdOk);
    stock->ActionNamed(QStringLiteral("Action_Delete"))->trigger();
    ASSERT_EQ(answers.Seen().size(), 2);
    EXPECT_EQ(answers.Seen()[0], QStringLiteral("确定要删除入库记录[已领用]吗？"));
    EXPECT_TRUE(answers.Seen()[1].startsWith(QStringLiteral("操作失败.")));
    // The failure names the issued span as the prefix plus the range's first and last numbers.
    EXPECT_TRUE(answers.Seen()[1].contains(QStringLiteral("已领用出票据[GH00000001～GH00000100]，不能删除")))
        << answers.Seen()[1].toStdString();
    EXPECT_EQ(Listed(), (QStringList{QStringLiteral("已领用"), QStringLiteral("未领用")}));
    EXPECT_TRUE(stored(QStringLiteral("SELECT FAH01 FROM FAH1 WHERE FAH01 = ?"), {issuedFrom}).isValid());

    ASSERT_TRUE(stock->Records().Locate(QStringLiteral("FAH01"), untouched));
    // Only the confirmation is answered. A second box would leave Pending above 0 or go
    // unanswered.
    answers.Answer(IdYes);
    stock->ActionNamed(QStringLiteral("Action_Delete"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(Listed(), QStringList{QStringLiteral("已领用")});
    EXPECT_FALSE(stored(QStringLiteral("SELECT FAH01 FROM FAH1 WHERE FAH01 = ?"), {untouched}).isValid());
}

// Defines every action as a privilege node without granting any of them.
TEST_P(BillStockWindowsTest, OnlyAddIsSubjectToTheUsersRights)
{
    // Every action a node of the privilege list, none of them granted.
    for (const char* action : {"Act_Add", "Action_Delete", "Action_Filter", "Action_Refresh", "Action_Close"})
        privileges->define(QString::fromLatin1(action));
    OpenStock();
    // Only adding is hidden without the right; the other actions stay visible.
    EXPECT_FALSE(stock->ActionNamed(QStringLiteral("Act_Add"))->isVisible());
    for (const char* open : {"Action_Delete", "Action_Filter", "Action_Refresh", "Action_Close"})
        EXPECT_TRUE(stock->ActionNamed(QString::fromLatin1(open))->isVisible()) << open;
}

// Runs every test once for each database backend the macro instantiates.
QVDB_INSTANTIATE_BACKENDS(BillStockWindowsTest);

} // namespace
