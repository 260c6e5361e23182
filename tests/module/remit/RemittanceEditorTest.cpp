// The remittance editor driven offscreen over real SQLite and PostgreSQL
// databases and the real host: what it lists and adds up for a cashier, the
// packet it sends, what the server records, and the refusals that leave
// nothing written.
#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"
#include "RemitRows.h"

#include "frame/uQvException.h"
#include "frame/uQvUserInfo.h"
#include "remit/uQVRate_Employee_AllCaptureEdit.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvGridModel.h"
#include "ui/uQvVerticalGrid.h"

#include <QAction>
#include <QBrush>
#include <QCheckBox>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::Yuan;

Currency yuan(const char* text)
{
    return Yuan(text);
}

class RemittanceEditorTest : public qvtest::FinanceWindowTest {
protected:
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        if (IsSkipped())
            return;
        data = std::make_unique<qvtest::TRemitRows>(rows(), backend());
        cashier = data->cashier;
        finance = data->finance;
        // Command 33 under the module name Qv.Fiacct is the right the no-right test denies again;
        // granting it here with no actions lets every other test open the editor.
        grantCommand(33, {});
        // The editor is opened by the finance employee for the cashier; only the loan test signs
        // in as the cashier instead.
        loginAs(finance, QStringLiteral("财务员"));
    }

    QVariant money(const char* amount) { return data->money(amount); }
    void settle(const QString& at, const QList<std::pair<const char*, const char*>>& lines) { data->settle(at, lines); }
    void line(int type, int settlement, const QString& at, const QString& kind, const char* amount)
    {
        data->line(type, settlement, at, kind, amount);
    }

    // The cashier handed to SetCashier and Execute; the name and department here are what the 缴款人
    // and 科室 rows are expected to show.
    TRemitCashier whom() const
    {
        TRemitCashier c;
        c.EmpId = cashier;
        c.DeptId = data->department;
        c.EmpNo = QStringLiteral("C1");
        c.EmpName = QStringLiteral("收费员甲");
        c.DeptNo = QStringLiteral("01");
        c.DeptName = QStringLiteral("门诊收费处");
        return c;
    }

    // The editor as Execute prepares it, at a fixed remittance moment.
    void open(TFrmQVRate_Employee_AllCaptureEdit& editor, const QDateTime& moment = QDateTime(QDate(2026, 3, 10), QTime(17, 0)))
    {
        // Refresh runs after both the moment and the cashier are set, so the lists it loads are
        // this cashier's lines up to this moment.
        editor.MomentEdit()->SetValue(moment);
        editor.SetCashier(whom());
        editor.Refresh();
        editor.show();
    }

    static QString text(TFrmQVRate_Employee_AllCaptureEdit& editor, const char* caption)
    {
        const QVariant value = editor.RowOf(QString::fromUtf8(caption))->Value();
        // Currency values are written with four decimals, so an amount of 25.3334 reads back as
        // "25.3334"; every other value uses its own toString.
        return value.metaType() == QMetaType::fromType<Currency>() ? QString::fromStdString(value.value<Currency>().toString(4))
                                                                   : value.toString();
    }

    // Converts the first stored value with the rows helper's moneyOf, so it can be compared with
    // yuan(...) on either backend.
    Currency storedMoney(const QString& sql, const QVariantList& values = {}) { return data->moneyOf(stored(sql, values)); }

    std::unique_ptr<qvtest::TRemitRows> data;
    int cashier = 0;
    int finance = 0;
};

TEST_P(RemittanceEditorTest, AddsUpTheCashiersOpenLinesAndRecordsThemAsOneRemittance)
{
    settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10.0001"}, {"银联卡", "20.3333"}});
    settle(QStringLiteral("2026-03-10 10:00:00.000"), {{"现金", "-5"}, {"[冲预交款]", "5"}});
    line(2, 0, QStringLiteral("2026-03-10 11:00:00.000"), QStringLiteral("现金"), "100.0002");
    // The 18:00 settlement line is the one line not counted by the sums or marked by the save,
    // because it falls after the 17:00 moment.
    settle(QStringLiteral("2026-03-10 18:00:00.000"), {{"现金", "7"}});  // after the moment: stays open

    TFrmQVRate_Employee_AllCaptureEdit editor;
    open(editor);
    EXPECT_EQ(editor.Settlements().RecordCount(), 4);
    EXPECT_EQ(editor.Prepayments().RecordCount(), 1);
    EXPECT_EQ(editor.IncomeItems().RecordCount(), 1);
    // Settled is 10.0001 + 20.3333 - 5 = 25.3334: the [冲预交款] line of 5 is left out here.
    // Prepayments is 100.0002 + 5 = 105.0002, and Cash is 10.0001 - 5 + 100.0002 = 105.0003.
    EXPECT_EQ(editor.Sums().Settled, yuan("25.3334"));
    EXPECT_EQ(editor.Sums().Prepayments, yuan("105.0002"));
    EXPECT_EQ(editor.Sums().Cash, yuan("105.0003"));
    EXPECT_EQ(text(editor, "截止时间"), QStringLiteral("2026-03-10 17:00:00.999"));
    EXPECT_EQ(text(editor, "缴款人"), QStringLiteral("收费员甲"));
    EXPECT_EQ(text(editor, "科室"), QStringLiteral("门诊收费处"));
    EXPECT_EQ(text(editor, "实结算款"), QStringLiteral("25.3334"));
    // The total is 25.3334 + 105.0002 = 130.3336, shown rounded to cents with the amount in words.
    EXPECT_EQ(text(editor, "缴款合计"), QStringLiteral("130.33(壹佰叁拾元叁角叁分)"));
    // Print stays hidden until a save has produced a remittance.
    EXPECT_FALSE(editor.ActionNamed("Act_Print")->isVisible());

    qvtest::TModalAnswerer answers(host.app.get());
    // One answer for the success box that the save raises.
    answers.Answer(1);  // "操作成功！"
    editor.ActionNamed("Act_Save")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_GT(editor.NewRemittanceId(), 0);
    EXPECT_TRUE(editor.PacketText().contains(QStringLiteral("FAD08=\"130.3336\"")));
    // The trailing space inside BDate is part of the packet text as it is matched.
    EXPECT_TRUE(editor.PacketText().contains(QStringLiteral("BDate=\"1900-01-01 00:00:00.001 \"")));
    EXPECT_TRUE(editor.PacketText().contains(QStringLiteral("EDate=\"2026-03-10 17:00:00.999\"")));
    EXPECT_EQ(storedMoney(QStringLiteral("SELECT FAD08 FROM FAD1 WHERE FAD01 = ?"), {editor.NewRemittanceId()}), yuan("130.3336"));
    // The five lines marked with the new remittance id are the three settlement lines, the offset
    // line and the prepayment line.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 = ?"), {editor.NewRemittanceId()}).toInt(), 5);
    // Only the 18:00 line is left unmarked.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VBL1 WHERE VBL17 IS NULL OR VBL17 = 0")).toInt(), 1);
    EXPECT_EQ(stored(QStringLiteral("SELECT FAD04 FROM FAD1 WHERE FAD01 = ?"), {editor.NewRemittanceId()}).toInt(), cashier);

    // The save refreshed: nothing is left up to the moment, and a second
    // save is refused before anything is written.
    EXPECT_TRUE(editor.ActionNamed("Act_Print")->isVisible());
    // After the save's refresh, no open line remains up to the moment, so the total is zero.
    EXPECT_EQ(editor.Sums().Total, Currency());
    answers.Then([](QWidget* box) {
        auto* message = qobject_cast<TMsgBoxEx*>(box);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->Message(), QStringLiteral("保存失败.没有要缴款的金额."));
        static_cast<QDialog*>(box)->done(1);
    });
    editor.ActionNamed("Act_Save")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // The refused second save leaves the single remittance written by the first.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt(), 1);
    EXPECT_TRUE(editor.ActionNamed("Act_Save")->isEnabled());
}

// Each row of a line grid as "kind" or "kind:colour" when the grid's model
// gives its cells a text colour of their own, sorted.
QStringList RowColours(TQvGrid& grid)
{
    QStringList rows;
    TQvGridModel& model = *grid.Model();
    // VBL14 is the column whose text names each row.
    const int kind = grid.ColumnOfField(QStringLiteral("VBL14"));
    for (int row = 0; row < model.rowCount(); ++row) {
        QString text = model.data(model.index(row, kind)).toString();
        QStringList colours;
        for (int column = 0; column < model.columnCount(); ++column)
            if (const QVariant foreground = model.data(model.index(row, column), Qt::ForegroundRole); foreground.isValid())
                colours << foreground.value<QBrush>().color().name();
        // A row whose columns all share one colour is listed with that colour only once.
        colours.removeDuplicates();
        if (!colours.isEmpty())
            text += u':' + colours.join(u'/');
        rows << text;
    }
    // Sorting makes the comparison independent of the grid's row order.
    rows.sort();
    return rows;
}

TEST_P(RemittanceEditorTest, OffsetLinesAreRedInBothLineGridsWhileTheCashierHasSettlements)
{
    line(2, 0, QStringLiteral("2026-03-10 08:00:00.000"), QStringLiteral("现金"), "100");
    line(2, 0, QStringLiteral("2026-03-10 08:30:00.000"), QStringLiteral("[冲预交款]"), "30");
    TFrmQVRate_Employee_AllCaptureEdit editor;
    struct Stage {
        const char* why;
        // Settlement lines accumulate from stage to stage; a later stage sees the lines of all
        // earlier ones.
        QList<std::pair<const char*, const char*>> settlement;   // added before the stage
        QStringList settlements;
        QStringList prepayments;
    };
    const QList<Stage> stages = {
        {"no settlement line: nothing is red", {}, {}, {QStringLiteral("[冲预交款]"), QStringLiteral("现金")}},
        {"with settlements, offsets are red in both grids",
         {{"现金", "-30"}, {"[冲预交款]", "30"}},
         {QStringLiteral("[冲预交款]:#ff0000"), QStringLiteral("现金")},
         {QStringLiteral("[冲预交款]:#ff0000"), QStringLiteral("现金")}},
        {"a card line is not red either",
         {{"银联卡", "12.5"}},
         {QStringLiteral("[冲预交款]:#ff0000"), QStringLiteral("现金"), QStringLiteral("银联卡")},
         {QStringLiteral("[冲预交款]:#ff0000"), QStringLiteral("现金")}},
    };
    bool opened = false;
    for (const Stage& stage : stages) {
        if (!stage.settlement.isEmpty())
            settle(QStringLiteral("2026-03-10 09:00:00.000"), stage.settlement);
        // Only the first stage opens the editor; the later stages refresh the same editor, so its
        // colouring must follow the newly added lines.
        if (opened) {
            editor.Refresh();
        } else {
            open(editor);
            opened = true;
        }
        EXPECT_EQ(RowColours(*editor.SettlementGrid()), stage.settlements) << stage.why;
        EXPECT_EQ(RowColours(*editor.PrepaymentGrid()), stage.prepayments) << stage.why;
    }
}

TEST_P(RemittanceEditorTest, ABalanceAboveTheTotalIsRefusedAndNothingIsWritten)
{
    settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "50"}});
    TFrmQVRate_Employee_AllCaptureEdit editor;
    open(editor);
    // 50.0001 is one ten-thousandth above the 50 total.
    editor.RowOf(QStringLiteral("本期余额"))->Editor()->SetValue(QVariant::fromValue(yuan("50.0001")));

    qvtest::TModalAnswerer answers(host.app.get());
    QString seen;
    answers.Then([&](QWidget* box) {
        seen = qobject_cast<TMsgBoxEx*>(box)->Message();
        static_cast<QDialog*>(box)->done(1);
    });
    editor.ActionNamed("Act_Save")->trigger();
    EXPECT_EQ(seen, QStringLiteral("保存失败.本期余额不能大于本次缴款合计"));
    // The refusal moves focus to the balance row.
    EXPECT_EQ(editor.Grid()->FocusedRow(), editor.RowOf(QStringLiteral("本期余额")));
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt(), 0);

    // Equal to the total is accepted and carried as the next balance.
    editor.RowOf(QStringLiteral("本期余额"))->Editor()->SetValue(QVariant::fromValue(yuan("50")));
    answers.Answer(1);
    editor.ActionNamed("Act_Save")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt(), 1);
    // Sums the FAK1 rows with FAK04 = 2 for the cashier that are not yet tied to a remittance
    // (FAD01A = 0).
    EXPECT_EQ(storedMoney(QStringLiteral("SELECT SUM(FAK06) FROM FAK1 WHERE FAK04 = 2 AND BCE01A = ? AND FAD01A = 0"), {cashier}),
              yuan("50"));
}

TEST_P(RemittanceEditorTest, TickingTheLoanHandInHandsBackTheSignedInEmployeesLoan)
{
    // The loan shown is the signed-in employee's: the cashier remits it.
    loginAs(cashier, QStringLiteral("收费员甲"));
    // A loan of 300 (FAK04 = 1) to the cashier, recorded by the finance employee.
    run(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03) VALUES (?, '收费员甲', 1, ?, ?, ?, '财务员')"),
        {cashier, money("300"), QStringLiteral("2026-03-09 08:00:00.000"), finance});
    settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "80"}});
    TFrmQVRate_Employee_AllCaptureEdit editor;
    open(editor);
    EXPECT_EQ(editor.Loan(), yuan("300"));
    TQvEditorRow* handIn = editor.RowOf(QStringLiteral("借款上缴"));
    editor.Grid()->SetFocusedRow(handIn);
    auto* box = editor.findChild<QCheckBox*>();
    ASSERT_TRUE(box);
    handIn->Editor()->SetValue(1);
    // Leaving the ticked row is what fills 借款金额 with the loan of 300.
    editor.Grid()->SetFocusedRow(editor.RowOf(QStringLiteral("本期余额")));  // leaving the row
    EXPECT_EQ(text(editor, "借款金额"), QStringLiteral("300.0000"));

    qvtest::TModalAnswerer answers(host.app.get());
    answers.Answer(1);
    editor.ActionNamed("Act_Save")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(editor.PacketText().contains(QStringLiteral("BackMoney=\"300.0000\"")));
    // The loan row is now tied to the new remittance.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAD01A FROM FAK1 WHERE FAK04 = 1")).toInt(), editor.NewRemittanceId());
    EXPECT_EQ(editor.Loan(), Currency());  // refreshed after the save

    // Unticked, leaving the row gives 0.
    handIn->Editor()->SetValue(0);
    // The row is entered and then left again, so the untick takes effect on leaving.
    editor.Grid()->SetFocusedRow(handIn);
    editor.Grid()->SetFocusedRow(editor.RowOf(QStringLiteral("备注信息")));
    EXPECT_EQ(text(editor, "借款金额"), QStringLiteral("0.0000"));
}

TEST_P(RemittanceEditorTest, WithoutTheRemittanceRightTheEditorDoesNotOpen)
{
    // This removes the command right that SetUp granted.
    privileges->denyCommand(33, QStringLiteral("Qv.Fiacct"));
    try {
        TFrmQVRate_Employee_AllCaptureEdit::Execute(whom());
        FAIL() << "opened without the right";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("[%1]:没有权限操作[缴款].").arg(QVUserInfo::UserName()));
        // A non-empty user name keeps the message check meaningful.
        EXPECT_FALSE(QVUserInfo::UserName().isEmpty());
    }
}

TEST_P(RemittanceEditorTest, ExecuteOpensAtTheMomentWithTheCashierAndTheForbidDateRightLocksIt)
{
    // The right must be both defined and granted before it locks the moment edit.
    privileges->define(QStringLiteral("Act_ForbitDate"));
    privileges->grant(QStringLiteral("Act_ForbitDate"));
    settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "12.5"}});
    qvtest::TModalAnswerer answers(host.app.get());
    answers.Then([&](QWidget* dialog) {
        auto* editor = qobject_cast<TFrmQVRate_Employee_AllCaptureEdit*>(dialog);
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->MomentEdit()->isEnabled());
        EXPECT_EQ(text(*editor, "缴款人"), QStringLiteral("收费员甲"));
        // No cut-off is set: the moment is now, and the day's takings are in.
        EXPECT_EQ(editor->Sums().Total, yuan("12.5"));
        EXPECT_FALSE(editor->ActionNamed("Act_Preview")->isVisible());
        editor->ActionNamed("Act_Close")->trigger();
    });
    // Execute returns 2 after the callback closes the editor through Act_Close.
    EXPECT_EQ(TFrmQVRate_Employee_AllCaptureEdit::Execute(whom()), 2);
    EXPECT_EQ(answers.Pending(), 0);
}

// Runs each test once per database backend.
QVDB_INSTANTIATE_BACKENDS(RemittanceEditorTest);

} // namespace
