// The life of a block of bills end to end, in-process: quorvia's own
// start-up on a fresh demo database, logged in as the bill keeper, with the
// real QVFiacct plug-in.  The keeper takes a block into stock in the
// stock-in window (command 37), issues a range from it in the bill window
// (command 4), the cashier draws numbers (the drawing procedure), the keeper
// writes one off and takes the rest back through the bill window's dialogs,
// and the bill ledger balances (what `quorvia --check-ledger` checks).
#include "../host/TestPrinters.h"
#include "QuorviaInProcess.h"

#include "ModalAnswerer.h"
#include "app/LedgerCheck.h"

#include "calllayer/QvCallLayer.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

#include <gtest/gtest.h>

namespace {

using namespace qvhost;
using namespace qvdrive;

class BillStockInQuorvia : public InProcessQuorvia {
protected:
    void SetUp() override
    {
        // A failure while making the demo database stops SetUp before the sign-in.
        ASSERT_NO_FATAL_FAILURE(makeDemoDatabase(1));
        signIn(QStringLiteral("pjgl"));
    }

    // The next number of the cashier's bills, as a cashier's print draws it.
    QString draw(int kind, int employee, int host)
    {
        // BillId carries the kind in and is also an output; Bill has no input value; the employee
        // and host are plain inputs.
        QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), kind, qvdb::ParamDirection::InputOutput},
                                          {QStringLiteral("Bill"), QVariant(), qvdb::ParamDirection::Output},
                                          {QStringLiteral("BCE01"), employee, qvdb::ParamDirection::Input},
                                          {QStringLiteral("HostId"), host, qvdb::ParamDirection::Input}};
        qvdb::CallLayer(*db).run(
            QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  "),
            params, false);
        // The drawn number is read from the Bill entry, index 1, after the call.
        return params[1].value.toString();
    }
};

// A row of the stock-in editor's property grid: its line edit.
QLineEdit* rowLine(QWidget* editor, const char* field)
{
    // Null when the row or its line edit is missing; callers check.
    QWidget* row = named<QWidget>(editor, field);
    return row ? row->findChild<QLineEdit*>() : nullptr;
}

void typeRow(QWidget* editor, const char* field, const QString& text)
{
    // Activates the editor before typing, then presses Return, which commits the row.
    QLineEdit* line = rowLine(editor, field);
    ASSERT_TRUE(line) << field;
    activate(editor);
    typeText(line, text);
    QTest::keyClick(line, Qt::Key_Return);
}

// Walks one block of 100 bills from stock-in to recovery and checks the counts and the ledger
// after each step.
TEST_F(BillStockInQuorvia, StockInIssueDrawWriteOffRecoverAndTheLedgerBalances)
{
    const int keeper = stored(QStringLiteral("SELECT BCE01 FROM SysUser WHERE UserCode = ?"), {QStringLiteral("pjgl")}).toInt();
    const QString keeperName = stored(QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {keeper}).toString();
    // A cashier without bills of any kind yet, so that the draws come from the new range.
    const int cashier = stored(QStringLiteral("SELECT MIN(BCE01) FROM BCE1 WHERE BCE06 = 0 AND BCE01 NOT IN"
                                              " (SELECT BCE01 FROM FAA1)")).toInt();
    // The cashier's code is typed later into the receiver field, and the name is picked in the
    // search window.
    const QString cashierName = stored(QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {cashier}).toString();
    const QString cashierCode = stored(QStringLiteral("SELECT BCE02 FROM BCE1 WHERE BCE01 = ?"), {cashier}).toString();
    // The lowest host id is the workstation for every draw.
    const int host = stored(QStringLiteral("SELECT MIN(HostId) FROM SysHost")).toInt();
    ASSERT_GT(keeper, 0);
    ASSERT_GT(cashier, 0);
    ASSERT_GT(host, 0);
    // 0 from checkLedger is taken as a balanced ledger, here and at the end.
    ASSERT_EQ(checkLedger(url), 0) << "the demo's ledger balances to begin with";

    // 1. Stock in a block of 100 bills in the stock-in window.
    QWidget* stockWindow = open(37, "TfrmQVFiacct_FAH1");
    // The five items are the bill kinds; clicking the first selects it before Add.
    ASSERT_TRUE(stockWindow);
    auto* kinds = named<QListWidget>(stockWindow, "KindList");
    ASSERT_TRUE(kinds && kinds->count() == 5);
    QTest::mouseClick(kinds->viewport(), Qt::LeftButton, {}, kinds->visualItemRect(kinds->item(0)).center());
    // Reads the stock grid by its "名称" column, checked after the refresh.
    GridReader records(stockWindow, "StockGrid", QStringLiteral("名称"));

    QStringList boxes;
    Picked keeperPick;
    qvtest::TModalAnswerer answers;
    answers
        .Then([&](QWidget* editor) {
            EXPECT_EQ(editor->windowTitle(), QStringLiteral("编辑"));
            activate(editor);
            QWidget* kindRow = named<QWidget>(editor, "AAK01");
            auto* kind = kindRow ? kindRow->findChild<QComboBox*>() : nullptr;
            ASSERT_TRUE(kind);
            // Up and Down move between the grid's rows: Alt+Down opens the list.
            kind->setFocus();
            // Alt+Down opens the drop-down, and Return in its view commits the chosen kind the way
            // a user would.
            QTest::keyClick(kind, Qt::Key_Down, Qt::AltModifier);
            kind->view()->setCurrentIndex(kind->model()->index(kind->findText(QStringLiteral("挂号票据")), 0));
            QTest::keyClick(kind->view(), Qt::Key_Return);
            EXPECT_EQ(kind->currentText(), QStringLiteral("挂号票据"));
            // The editor fills BCE03A with the signed-in keeper.
            EXPECT_EQ(rowLine(editor, "BCE03A")->text(), keeperName) << "the keeper takes the paper in";
            typeRow(editor, "FAH06", QStringLiteral("第三批"));
            typeRow(editor, "FAH22", QStringLiteral("10"));
            typeRow(editor, "FAH07", QStringLiteral("GH"));
            // 40001..40100 is the block of 100 bills.
            typeRow(editor, "FAH10", QStringLiteral("40001"));
            typeRow(editor, "FAH11", QStringLiteral("40100"));
            // Only the first character of the keeper's name is typed; Return then opens a search
            // window, answered by the second handler.
            typeRow(editor, "BCE03B", keeperName.left(1));
            clickButton(editor, QStringLiteral("确定"));
        })
        .Then([&](QWidget* search) { pickRow(search, QStringLiteral("BCE03"), keeperName, keeperPick); })
        .Then([&](QWidget* box) {
            boxes << boxText(box);
            clickButton(box, QStringLiteral("确定"));
        });
    clickToolButton(stockWindow, "Act_Add");
    settle();
    // Every queued handler must have been used.
    ASSERT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(keeperPick.found);
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains(QStringLiteral("保存成功."))) << boxes[0].toStdString();
    const int stock = stored(QStringLiteral("SELECT FAH01 FROM FAH1 WHERE FAH06 = ?"), {QStringLiteral("第三批")}).toInt();
    ASSERT_GT(stock, 0);
    // The typed start 40001 is stored padded to eight digits.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH08 FROM FAH1 WHERE FAH01 = ?"), {stock}).toString(), QStringLiteral("00040001"));
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toInt(), 100);
    // BCE01B is the keeper chosen in that search.
    EXPECT_EQ(stored(QStringLiteral("SELECT BCE01B FROM FAH1 WHERE FAH01 = ?"), {stock}).toInt(), keeper);
    // The frame is activated before F5, which must bring the new record into the grid.
    activate(frame.get());
    QTest::keyClick(stockWindow, Qt::Key_F5);
    settle();
    EXPECT_TRUE(records.values().contains(QStringLiteral("第三批"))) << records.values().join(u',').toStdString();

    // 2. Issue 50 of them to the cashier in the bill window.
    QWidget* billWindow = open(4, "TFrmQVFiacct_FAA1");
    ASSERT_TRUE(billWindow);
    Picked stockPick;
    Picked cashierPick;
    // Same order as in step 1: the editor, then the stock-in search, the receiver search and the
    // save message.
    answers
        .Then([&](QWidget* editor) {
            auto* stockEdit = named<QWidget>(editor, "btn_StockIn");
            QAbstractButton* ellipsis = stockEdit ? stockEdit->findChild<QAbstractButton*>() : nullptr;
            ASSERT_TRUE(ellipsis);
            QTest::mouseClick(ellipsis, Qt::LeftButton);
            auto* receiver = named<QWidget>(editor, "btn_Receiver");
            auto* receiverText = receiver ? receiver->findChild<QLineEdit*>() : nullptr;
            ASSERT_TRUE(receiverText);
            receiverText->setFocus();
            QTest::keyClicks(receiverText, cashierCode);
            QTest::keyClick(receiverText, Qt::Key_Return);
            auto* start = named<QLineEdit>(editor, "edt_Start");
            auto* end = named<QLineEdit>(editor, "edt_End");
            ASSERT_TRUE(start && end);
            // The search windows took the activation, so the editor is made active again before
            // the numbers are typed over.
            activate(editor);
            start->setFocus();
            QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(start, QStringLiteral("00040001"));
            end->setFocus();
            QTest::keyClick(end, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(end, QStringLiteral("00040050"));
            QTest::keyClick(end, Qt::Key_Tab);
            QTest::mouseClick(named<QPushButton>(editor, "btn_OK"), Qt::LeftButton);
        })
        .Then([&](QWidget* search) { pickRow(search, QStringLiteral("FAH06"), QStringLiteral("第三批"), stockPick); })
        .Then([&](QWidget* search) { pickRow(search, QStringLiteral("BCE03"), cashierName, cashierPick); })
        .Then([&](QWidget* box) {
            boxes << boxText(box);
            clickButton(box, QStringLiteral("确定"));
        });
    clickToolButton(billWindow, "Action_Add");
    settle();
    ASSERT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(stockPick.found && cashierPick.found);
    // boxes still holds step 1's message, so this save is at index 1.
    ASSERT_EQ(boxes.size(), 2);
    EXPECT_TRUE(boxes[1].contains(QStringLiteral("保存成功."))) << boxes[1].toStdString();
    const int range = stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE FAA06 = ?"), {QStringLiteral("GH00040001")}).toInt();
    ASSERT_GT(range, 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH01 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), stock);
    EXPECT_EQ(stored(QStringLiteral("SELECT BCE01 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), cashier);
    // 100 in stock less the 50 issued.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toInt(), 50);

    // 3. The cashier draws three numbers.
    EXPECT_EQ(draw(1, cashier, host), QStringLiteral("GH00040001"));
    // The cashier has no other range, so the draws run on from the new range's start.
    EXPECT_EQ(draw(1, cashier, host), QStringLiteral("GH00040002"));
    EXPECT_EQ(draw(1, cashier, host), QStringLiteral("GH00040003"));

    // 4. The keeper lists every receiver's ranges (an empty receiver).
    answers.Then([&](QWidget* query) {
        // Clearing the receiver lists ranges of every receiver, so the cashier's new range shows.
        auto* receiver = named<QWidget>(query, "btn_LyPerson");
        auto* text = receiver ? receiver->findChild<QLineEdit*>() : nullptr;
        ASSERT_TRUE(text);
        text->clear();
        clickButton(query, QStringLiteral("确定"));
    });
    clickToolButton(billWindow, "Action_Filter");
    settle();
    // Read only after the filter, so it sees the filtered grid.
    GridReader ranges(billWindow, "RangeGrid", QStringLiteral("开始号码"));
    ASSERT_TRUE(ranges.values().contains(QStringLiteral("GH00040001"))) << ranges.values().join(u',').toStdString();

    // 5. Write off the number the dialog proposes: the one after the drawn ones.
    ranges.clickRow(QStringLiteral("GH00040001"));
    QString proposed;
    answers
        .Then([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("票据报损"));
            auto* start = named<QLineEdit>(dialog, "edt_Start");
            ASSERT_TRUE(start);
            // Read before F5; the expected value is the number after the three drawn.
            proposed = start->text();
            activate(dialog);
            start->setFocus();
            // F5 in the start field, not a button, leads to the message box answered next.
            QTest::keyClick(start, Qt::Key_F5);
        })
        .Then([&](QWidget* box) {
            boxes << boxText(box);
            clickButton(box, QStringLiteral("确定"));
        });
    clickToolButton(billWindow, "Action_CanUse");
    settle();
    ASSERT_EQ(answers.Pending(), 0);
    // The proposed value is the number after the last drawn.
    EXPECT_EQ(proposed, QStringLiteral("00040004"));
    ASSERT_EQ(boxes.size(), 3);
    EXPECT_TRUE(boxes[2].contains(QStringLiteral("操作成功！"))) << boxes[2].toStdString();
    // 50 issued less 3 drawn and 1 written off.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 46);

    // 6. Take the rest back: the dialog proposes the current number to the last.
    ranges.clickRow(QStringLiteral("GH00040001"));
    QStringList span;
    answers
        .Then([&](QWidget* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("回收票据"));
            // An empty string stands for a row or line edit that was not found, so the comparison
            // below fails instead of crashing.
            for (const char* row : {"StartBill", "EndBill"}) {
                QWidget* line = named<QWidget>(dialog, row);
                span << (line && line->findChild<QLineEdit*>() ? line->findChild<QLineEdit*>()->text() : QString());
            }
            clickButton(dialog, QStringLiteral("回收"));
        })
        .Then([&](QWidget* box) {
            boxes << boxText(box);
            clickButton(box, QStringLiteral("确定"));
        });
    clickToolButton(billWindow, "Act_RecoverBill");
    settle();
    ASSERT_EQ(answers.Pending(), 0);
    // The span starts at the last drawn number, 00040003, and ends at the range's last.
    EXPECT_EQ(span, (QStringList{QStringLiteral("GH00040003"), QStringLiteral("GH00040050")}));
    ASSERT_EQ(boxes.size(), 4);
    EXPECT_TRUE(boxes[3].contains(QStringLiteral("回收成功。"))) << boxes[3].toStdString();

    // 7. Every bill is accounted for: 3 drawn, 1 written off, 46 back in stock.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAA17 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 0);
    // FAF02 = 1 rows add up to the one write-off.
    EXPECT_EQ(stored(QStringLiteral("SELECT SUM(FAF07) FROM FAF1 WHERE FAA01 = ? AND FAF02 = 1"), {range}).toInt(), 1);
    // FAF02 = 2 rows add up to the 46 recovered bills.
    EXPECT_EQ(stored(QStringLiteral("SELECT SUM(FAF07) FROM FAF1 WHERE FAA01 = ? AND FAF02 = 2"), {range}).toInt(), 46);
    // 50 left in stock plus the 46 recovered.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAH14 FROM FAH1 WHERE FAH01 = ?"), {stock}).toInt(), 96);
    EXPECT_EQ(checkLedger(url), 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before QApplication is built, so the tests need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
