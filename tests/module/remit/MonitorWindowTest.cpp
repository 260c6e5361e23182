// The charge finance monitor (command 21) with its audit, loan, filter and
// parameter dialogs, driven offscreen over real SQLite and PostgreSQL
// databases and the real host: the cashiers listed, one cashier's money in
// hand loaded on a click, a remittance recorded for the cashier and audited
// one by one or in a batch, a cash advance handed out.
#include "DataPickerDialog.h"
#include "ModalAnswerer.h"
#include "PrintTestFixture.h"
#include "RemitRows.h"

#include "frame/uIApplication.h"
#include "remit/uQVFiacct_Capture_Parameters.h"
#include "remit/uQVFiacct_FAK1_Edit.h"
#include "remit/uQVRate_Batch_Check.h"
#include "remit/uQVRate_Employee_AllCaptureEdit.h"
#include "remit/uQVRate_Employee_Capture.h"
#include "remit/uQVRate_Employee_Capture_Find.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvVerticalGrid.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>

namespace {

using qvtest::Yuan;

// Fixture for the finance monitor, command 21, run once per backend, with the finance user signed
// in and the slip format registered.
class MonitorWindowTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        TPrintTest::SetUp();
        if (IsSkipped())
            return;
        // The seeded rows give one cashier and the finance user, who is the one signed in below.
        data = std::make_unique<qvtest::TRemitRows>(rows(), backend(), false);
        QFile layout(QStringLiteral(QV_DEMO_REPORTS_DIR "/HIS.S.0000100.xml"));
        ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
        // Registered the way the cashier test registers it; here the id is not kept.
        addFormat(QStringLiteral("HIS.S.0000100"), QStringLiteral("收费员缴款单"), QString::fromUtf8(layout.readAll()), true);
        // Every monitor action the tests trigger is granted, except those the tests remove on
        // purpose.
        grantCommand(21, {QStringLiteral("Act_All"), QStringLiteral("Act_Check"), QStringLiteral("Act_BatCheck"),
                          QStringLiteral("Act_BackMoney"), QStringLiteral("Act_Param")});
        // Command 33 is granted too, with no actions named.
        grantCommand(33, {});
        loginAs(data->finance, QStringLiteral("财务员"));
        host.library->setLoginValue(QStringLiteral("EmpNo"), QStringLiteral("F1"));
    }

    // Replaces and destroys any earlier monitor, as the parameter test relies on when it opens a
    // second one.
    TFrmQVRate_Employee_Capture& open()
    {
        window = std::make_unique<TFrmQVRate_Employee_Capture>();
        window->SetEmbedInHost(false);
        window->SetProgramID(21);
        window->show();
        return *window;
    }

    QStringList listed() const
    {
        // The names in the cashier list, in the order they are shown.
        QStringList names;
        for (int i = 0; i < window->CashierList()->count(); ++i)
            names << window->CashierList()->item(i)->text();
        return names;
    }

    // A remittance of everything the cashier holds, made in the editor.
    int remitThroughTheEditor()
    {
        // Stays 0 if no editor opens, which is why callers ASSERT_GT the result; a cashier must
        // have been selected for there to be money to remit.
        int id = 0;
        answers.Then([&](QWidget* dialog) {
            auto* editor = qobject_cast<TFrmQVRate_Employee_AllCaptureEdit*>(dialog);
            ASSERT_TRUE(editor);
            // Queued before Save so the save's success box is answered while the save blocks.
            answers.Answer(1);
            editor->ActionNamed("Act_Save")->trigger();
            id = editor->NewRemittanceId();
            editor->ActionNamed("Act_Close")->trigger();
        });
        window->ActionNamed("Act_All")->trigger();
        return id;
    }

    // The next search window, driven as a user does: the text typed into
    // its filter, then Enter on the list; no text: it is closed unpicked.
    void pickInSearchWindow(const QString& typed)
    {
        // The handler is queued now and runs when a later click opens the search window; typed is
        // copied into it, since it runs after this call has returned.
        answers.Then([typed](QWidget* dialog) {
            auto* search = qobject_cast<qvhost::DataPickerDialog*>(dialog);
            // On a wrong dialog the message names its class, or says none when the dialog is null.
            ASSERT_TRUE(search) << (dialog ? dialog->metaObject()->className() : "none");
            if (typed.isEmpty()) {
                // Escape on the list closes the window without a pick, so the edit keeps its
                // previous value.
                QTest::keyClick(search->view(), Qt::Key_Escape);
                return;
            }
            // Chinese arrives from the input method, as a committed text.
            search->filterEdit()->clear();
            QInputMethodEvent input;
            input.setCommitString(typed);
            QApplication::sendEvent(search->filterEdit(), &input);
            // Enter on the list picks the row the filter has left current.
            QTest::keyClick(search->view(), Qt::Key_Return);
        });
    }

    // The filter dialog opened from the monitor and handed to Drive.
    void withFilter(const std::function<void(TFrmQVRate_Employee_Capture_Find&)>& drive)
    {
        // drive is copied into the handler, which runs inside the modal filter dialog opened by
        // the trigger below.
        answers.Then([drive](QWidget* dialog) {
            auto* find = qobject_cast<TFrmQVRate_Employee_Capture_Find*>(dialog);
            ASSERT_TRUE(find);
            drive(*find);
        });
        window->ActionNamed("Act_Filter")->trigger();
        // Checks that the dialog opened and that every answer drive queued was used.
        EXPECT_EQ(answers.Pending(), 0);
    }

    std::unique_ptr<qvtest::TRemitRows> data;
    std::unique_ptr<TFrmQVRate_Employee_Capture> window;
};

TEST_P(MonitorWindowTest, ListsTheCashiersHoldingMoneyAndLoadsOneOnAClick)
{
    // Cash 10.0001 plus card 20.3333 gives 30.3334 in hand; the loan of 200 is dated the day
    // before.
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10.0001"}, {"银联卡", "20.3333"}});
    data->loan("200", QStringLiteral("2026-03-09 08:00:00.000"));
    TFrmQVRate_Employee_Capture& w = open();
    // Only the cashier holding money is listed; the finance user holds none.
    EXPECT_EQ(listed(), QStringList{QStringLiteral("收费员甲")});
    EXPECT_EQ(w.SelectedIndex(), 0);
    EXPECT_EQ(w.CurrentCashier(), data->cashier);
    // The list has a selection, but the takings are not loaded until a cashier is clicked.
    EXPECT_FALSE(w.View()->Takings().Active() && !w.View()->Takings().IsEmpty());  // nothing loaded yet
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
    // Before any click, the span is today from .001 past midnight to the 17:00 cut-off, which
    // applies while no cut-off is stored.
    EXPECT_TRUE(w.View()->SpanText().startsWith(QStringLiteral("病人缴款日期范围:%1 00:00:00.001~%1 17:00:00.999").arg(today)))
        << w.View()->SpanText().toStdString();

    // A click loads the cashier from the last remittance (none: all open takings).
    w.SelectCashier(0);
    // One takings row per payment kind.
    EXPECT_EQ(w.View()->Takings().RecordCount(), 2);
    EXPECT_EQ(qvtest::SumOf(w.View()->Takings(), QStringLiteral("NotJkMoney")), Yuan("30.3334"));
    EXPECT_EQ(w.View()->Loans().RecordCount(), 1);
    EXPECT_TRUE(w.View()->Remittances().IsEmpty());
    // Auditing needs a remittance, and there is none yet.
    EXPECT_FALSE(w.ActionNamed("Act_Check")->isEnabled());
    // Once a cashier is loaded, the span starts from that cashier's last remittance, here the
    // earliest start since there is none.
    EXPECT_TRUE(w.View()->SpanText().startsWith(QStringLiteral("病人缴款日期范围:1899-12-30 00:00:00.001~")));

    w.ActionNamed("Act_ShowAll")->trigger();
    // Show all lists every cashier, the signed-in finance user included.
    EXPECT_EQ(listed(), (QStringList{QStringLiteral("收费员甲"), QStringLiteral("财务员")}));
    EXPECT_TRUE(w.ActionNamed("Act_ShowAll")->isChecked());
    // The two listing choices exclude each other.
    EXPECT_FALSE(w.ActionNamed("Act_ShowWithMoney")->isChecked());
}

TEST_P(MonitorWindowTest, RemitsForTheCashierAuditsTheRemittanceAndItCannotBeAuditedAgain)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "50"}});
    // The monitor lists the remittances made up to today's cut-off (17:00
    // unless set); this user's day ends at midnight, so a remittance saved
    // now is listed whatever the time the test runs at.
    storeUserParameter(103010, 56, QStringLiteral("缴款截止时间"), QStringLiteral("23:59:59"));
    TFrmQVRate_Employee_Capture& w = open();
    // The stored cut-off shows in the span in place of the 17:00 one.
    EXPECT_TRUE(w.View()->SpanText().contains(QStringLiteral(" 23:59:59.999"))) << w.View()->SpanText().toStdString();
    w.SelectCashier(0);
    const int remittance = remitThroughTheEditor();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_GT(remittance, 0);
    // FAD04 is the cashier the remittance was made for, not the finance user who made it.
    EXPECT_EQ(data->stored(QStringLiteral("SELECT FAD04 FROM FAD1 WHERE FAD01 = ?"), {remittance}).toInt(), data->cashier);
    ASSERT_EQ(w.View()->Remittances().RecordCount(), 1);
    EXPECT_TRUE(w.ActionNamed("Act_Check")->isEnabled());

    // The slip of the focused remittance prints from the monitor.
    w.ActionNamed("Act_Print")->trigger();
    // The monitor prints the slip of the focused remittance with the format chosen by default.
    ASSERT_EQ(printed.size(), 1);
    const QString number = data->stored(QStringLiteral("SELECT FAD02 FROM FAD1 WHERE FAD01 = ?"), {remittance}).toString();
    EXPECT_TRUE(printedText(0).all().contains(number));
    EXPECT_TRUE(printedText(0).all().contains(QStringLiteral("50.00")));

    answers.Then([&](QWidget* dialog) {
        auto* audit = qobject_cast<TfrmQVRate_Batch_Check*>(dialog);
        ASSERT_TRUE(audit);
        ASSERT_EQ(audit->Remittances().RecordCount(), 1);  // only the focused remittance
        // UpdateSummary(false) is called after the summary is set, for the single row shown.
        audit->SummaryBox()->SetValue(QStringLiteral("已核对"));
        audit->UpdateSummary(false);
        // Answers the success box of the audit's save, which must be queued before Save fires.
        answers.Answer(1);  // "保存成功."
        audit->ActionNamed("Act_Save")->trigger();
    });
    w.ActionNamed("Act_Check")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // BCE03B holds the auditor's name and FAD09 holds the summary.
    EXPECT_EQ(data->stored(QStringLiteral("SELECT BCE03B FROM FAD1 WHERE FAD01 = ?"), {remittance}).toString(), QStringLiteral("财务员"));
    EXPECT_EQ(data->stored(QStringLiteral("SELECT FAD09 FROM FAD1 WHERE FAD01 = ?"), {remittance}).toString(), QStringLiteral("已核对"));
    // Reloaded: the audited remittance shows its auditor and cannot be audited again.
    EXPECT_EQ(w.View()->FocusedAuditor(), QStringLiteral("财务员"));
    // An audited remittance cannot be audited again, but the batch audit stays open for the rest.
    EXPECT_FALSE(w.ActionNamed("Act_Check")->isEnabled());
    EXPECT_TRUE(w.ActionNamed("Act_BatCheck")->isEnabled());
}

TEST_P(MonitorWindowTest, BatchAuditSendsEveryRowAndAuditsTheTickedOnly)
{
    // Two remittances: 50 in cash, then 70 by card taken in after the first was made.
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "50"}});
    TFrmQVRate_Employee_Capture& w = open();
    w.SelectCashier(0);
    const int first = remitThroughTheEditor();
    data->settle(QStringLiteral("2026-03-10 10:00:00.000"), {{"银联卡", "70"}});
    const int second = remitThroughTheEditor();
    // Ids grow, so the second remittance is the later one.
    ASSERT_GT(second, first);

    answers.Then([&](QWidget* dialog) {
        auto* audit = qobject_cast<TfrmQVRate_Batch_Check*>(dialog);
        ASSERT_TRUE(audit);
        TMemTable& rows = audit->Remittances();
        // The batch shows every remittance of the cashier, both of them.
        ASSERT_EQ(rows.RecordCount(), 2);
        // Nothing ticked: refused before anything is written.
        answers.Then([](QWidget* box) {
            EXPECT_EQ(qobject_cast<TMsgBoxEx*>(box)->Message(), QStringLiteral("保存失败.没有需要审核的缴款数据..."));
            static_cast<QDialog*>(box)->done(1);
        });
        audit->ActionNamed("Act_Save")->trigger();
        // Select all, invert, select all again: every row is ticked, and the invert in between
        // clears them all.
        audit->ActionNamed("Act_SelectAll")->trigger();
        audit->ActionNamed("Act_Invert")->trigger();
        audit->ActionNamed("Act_SelectAll")->trigger();
        // The second remittance is unticked by editing its row in the table directly.
        ASSERT_TRUE(rows.Locate(QStringLiteral("FAD01"), second));
        rows.Edit();
        rows.FieldByName(QStringLiteral("selected")).SetAsInteger(0);
        rows.Post();
        audit->SummaryBox()->SetValue(QStringLiteral("月底复核"));
        // UpdateSummary(true) writes the summary to every row, the unticked one too.
        audit->UpdateSummary(true);
        answers.Answer(1);
        audit->ActionNamed("Act_Save")->trigger();
        // Both ticked and unticked rows go into the packet; only the ticked one is audited.
        EXPECT_TRUE(audit->PacketText().contains(QStringLiteral("selected=\"0\"")));
        EXPECT_TRUE(audit->PacketText().contains(QStringLiteral("selected=\"1\"")));
    });
    w.ActionNamed("Act_BatCheck")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(data->stored(QStringLiteral("SELECT BCE03B FROM FAD1 WHERE FAD01 = ?"), {first}).toString(), QStringLiteral("财务员"));
    // The unticked remittance has no auditor.
    EXPECT_TRUE(data->stored(QStringLiteral("SELECT BCE03B FROM FAD1 WHERE FAD01 = ?"), {second}).toString().isEmpty());
    // The unticked one keeps the summary written for all.
    EXPECT_EQ(data->stored(QStringLiteral("SELECT FAD09 FROM FAD1 WHERE FAD01 = ?"), {second}).toString(), QStringLiteral("月底复核"));
}

TEST_P(MonitorWindowTest, BatchAuditRangeBoxes)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "50"}});
    TFrmQVRate_Employee_Capture& w = open();
    w.SelectCashier(0);
    remitThroughTheEditor();
    // The audit dialog is built on the stack and shown without being modal, so the range boxes can
    // be worked directly with no handler.
    TfrmQVRate_Batch_Check audit;
    // SetRemittance(-1) fills the grid with the one remittance made above.
    audit.SetRemittance(-1);
    audit.show();
    EXPECT_EQ(audit.Remittances().RecordCount(), 1);
    EXPECT_EQ(audit.Range(), 3);
    // "01" sets the range to 2; the remittance made with range 3 still shows.
    audit.RangeChoice()->SetValue(QStringLiteral("01"));
    emit audit.RangeChoice()->ValueCommitted();
    EXPECT_EQ(audit.Range(), 2);
    EXPECT_EQ(audit.Remittances().RecordCount(), 1);  // a remittance of both ranges covers the inpatient one too
    // "00" clears both boxes, which empties the grid.
    audit.RangeChoice()->SetValue(QStringLiteral("00"));
    emit audit.RangeChoice()->ValueCommitted();
    EXPECT_TRUE(audit.Remittances().IsEmpty());
    // The refresh with no range reports an error in the host's message box, which this queued
    // answer closes.
    answers.Answer(1);  // the error, in the host's message box
    audit.ActionNamed("Act_Refresh")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_FALSE(answers.Seen().isEmpty());
    EXPECT_TRUE(answers.Seen().last().contains(QStringLiteral("请选择门诊、住院缴款。"))) << answers.Seen().join(u'|').toStdString();
}

TEST_P(MonitorWindowTest, AHandedOutLoanIsSavedAsALoanAndAMissingBorrowerIsRefused)
{
    TFrmQVRate_Employee_Capture& w = open();
    // Act_BackMoney opens the loan dialog modally, and the handler drives it.
    answers.Then([&](QWidget* dialog) {
        auto* loan = qobject_cast<TfrmQVFiacct_FAK1_Edit*>(dialog);
        ASSERT_TRUE(loan);
        // Queued before the first OK, for the refusal box of a loan with no borrower.
        answers.Then([](QWidget* box) {
            EXPECT_EQ(qobject_cast<TMsgBoxEx*>(box)->Message(), QStringLiteral("借款人不能为空."));
            static_cast<QDialog*>(box)->done(1);
        });
        loan->OkButton()->click();
        // After the refusal the dialog is still open, so the same record can be filled and saved.
        EXPECT_TRUE(loan->isVisible());  // refused: the dialog stays
        TMemTable& record = loan->Record();
        record.Edit();
        // BCE01A holds the borrower's id, BCE03O the borrower's name and FAK06 the amount.
        record.FieldByName(QStringLiteral("BCE01A")).SetAsInteger(data->cashier);
        record.FieldByName(QStringLiteral("BCE03O")).SetAsString(QStringLiteral("收费员甲"));
        record.FieldByName(QStringLiteral("FAK06")).SetAsCurrency(Yuan("300.5"));
        record.FieldByName(QStringLiteral("FAK04")).SetAsInteger(2);  // whatever it says, a loan is saved
        record.Post();
        answers.Answer(1);  // "操作成功."
        loan->OkButton()->click();
    });
    w.ActionNamed("Act_BackMoney")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(data->stored(QStringLiteral("SELECT COUNT(*) FROM FAK1")).toInt(), 1);
    // The FAK04 of 2 set in the dialog is stored as 1.
    EXPECT_EQ(data->stored(QStringLiteral("SELECT FAK04 FROM FAK1")).toInt(), 1);
    EXPECT_EQ(data->moneyOf(data->stored(QStringLiteral("SELECT FAK06 FROM FAK1 WHERE BCE01A = ?"), {data->cashier})), Yuan("300.5"));
}

TEST_P(MonitorWindowTest, TheFilterSetsTheSpanAndStopsStartingFromTheLastRemittance)
{
    // 10 in cash on one day and 20 on the next; a filter over the second day alone must show 20.
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10"}});
    data->settle(QStringLiteral("2026-03-11 09:00:00.000"), {{"现金", "20"}});
    TFrmQVRate_Employee_Capture& w = open();
    // The start follows the last remittance until a filter sets one.
    EXPECT_TRUE(w.StartFromLastRemittance());
    answers.Then([](QWidget* dialog) {
        auto* find = qobject_cast<TFrmQVRate_Employee_Capture_Find*>(dialog);
        ASSERT_TRUE(find);
        // The dialog opens with the monitor's current cashier already filled in.
        EXPECT_EQ(find->CashierEdit()->Text(), QStringLiteral("收费员甲"));
        find->StartEdit()->SetValue(QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
        find->EndEdit()->SetValue(QDateTime(QDate(2026, 3, 11), QTime(23, 0)));
        find->OkButton()->click();
    });
    w.ActionNamed("Act_Filter")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // After a filter the start is the one it gave, no longer the last remittance's end.
    EXPECT_FALSE(w.StartFromLastRemittance());
    EXPECT_EQ(w.Start(), QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
    // The first day's 10 lies before the new start, so only the 20 remains.
    EXPECT_EQ(qvtest::SumOf(w.View()->Takings(), QStringLiteral("NotJkMoney")), Yuan("20"));
    // A later refresh keeps the filter's start.
    w.ActionNamed("Act_Refresh")->trigger();
    EXPECT_EQ(w.Start(), QDateTime(QDate(2026, 3, 11), QTime(0, 0)));

    // Cancelling leaves the span as it was.
    answers.Answer(2);
    w.ActionNamed("Act_Filter")->trigger();
    EXPECT_EQ(w.Start(), QDateTime(QDate(2026, 3, 11), QTime(0, 0)));
}

TEST_P(MonitorWindowTest, AnActionTheRightsHideDoesNothingEvenWhenTriggered)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10"}});
    // With Act_All revoked, the action is hidden and its trigger does nothing; Act_BatCheck keeps
    // its right.
    privileges->revoke(QStringLiteral("Act_All"));
    TFrmQVRate_Employee_Capture& w = open();
    ASSERT_EQ(w.CashierList()->count(), 1);
    EXPECT_FALSE(w.ActionNamed("Act_All")->isVisible());
    EXPECT_TRUE(w.ActionNamed("Act_BatCheck")->isVisible());
    w.ActionNamed("Act_All")->trigger();  // an editor opening here would fail: no answer is left
    // No dialog came up: an opened editor would have found no handler queued for it.
    EXPECT_TRUE(answers.Seen().isEmpty());
}

TEST_P(MonitorWindowTest, TheSplitParameterIsSavedAndShowsTheRangeColumnNextTime)
{
    host.library->setParameterOwner({7, hostId});  // the signed-in user's own parameters first
    TFrmQVRate_Employee_Capture& w = open();
    // NACF01 is the range column of the remittance grid; its visibility shows whether the split
    // parameter is in force.
    const auto rangeColumnShown = [](TFrmQVRate_Employee_Capture& window) {
        TQvGrid* grid = window.View()->RemittanceGrid();
        return grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("NACF01"))).Visible;
    };
    answers.Then([&](QWidget* dialog) {
        auto* parameters = qobject_cast<Tfrm_Capture_Paramters*>(dialog);
        ASSERT_TRUE(parameters);
        // The split parameter starts off for this user.
        EXPECT_FALSE(parameters->SplitBox()->isChecked());
        parameters->SplitBox()->setChecked(true);
        answers.Answer(1);  // "保存成功"
        parameters->OkButton()->click();
    });
    w.ActionNamed("Act_Param")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // The parameter is stored as "1" for the owner set above and is read back through the
    // application.
    EXPECT_EQ(QvApplication->GetParameter(100, 101008, 1, 1), QStringLiteral("1"));
    // A taking is added after the save, so the new monitor has a cashier to select.
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10"}});
    TFrmQVRate_Employee_Capture& again = open();
    again.SelectCashier(0);
    EXPECT_TRUE(rangeColumnShown(again));
}

// Random takings over several days, in every payment kind, with
// prepayments and offsets, for three cashiers: what the monitor shows still
// to remit is what a remittance of everything up to now takes in, to the
// ten-thousandth.
TEST_P(MonitorWindowTest, TheUnremittedFigureAndTheRemittanceOfEverythingAgree)
{
    // A fixed seed gives the same takings on every run and backend.
    std::mt19937 random(20261213);
    // An integer from 1 to maxYuan times 10000, divided by 10000 and shown with four decimals: a
    // draw of 1234567 gives "123.4567".
    const auto amount = [&](int maxYuan) {
        return QString::number(std::uniform_int_distribution<int>(1, maxYuan * 10000)(random) / 10000.0, 'f', 4);
    };
    // The first payment of a settlement draws only from the first two kinds; only the second can
    // draw the third.
    const char* kinds[] = {"现金", "银联卡", "[冲预交款]"};
    const auto takeIn = [&](int firstDay, int days) {
        for (int day = firstDay; day < firstDay + days; ++day)
            for (int n = std::uniform_int_distribution<int>(1, 5)(random); n > 0; --n) {
                const QString at = QStringLiteral("2026-03-%1 %2:%3:00.000")
                                       .arg(day, 2, 10, QLatin1Char('0'))
                                       .arg(std::uniform_int_distribution<int>(8, 16)(random), 2, 10, QLatin1Char('0'))
                                       .arg(std::uniform_int_distribution<int>(0, 59)(random), 2, 10, QLatin1Char('0'));
                // first and second live until the call that uses them returns, so their constData
                // pointers stay valid during it.
                const QByteArray first = amount(500).toLatin1();
                const QByteArray second = amount(80).toLatin1();
                // Every third count, when n is 3, takes a line through data->line in place of a
                // settlement.
                if (n % 3 == 0)
                    data->line(2, 0, at, QStringLiteral("现金"), first.constData());
                else
                    data->settle(at, {{kinds[std::uniform_int_distribution<int>(0, 1)(random)], first.constData()},
                                      {kinds[std::uniform_int_distribution<int>(0, 2)(random)], second.constData()}});
            }
    };
    // Three spans of days that do not overlap, one per cashier.
    const QList<std::pair<int, int>> spans = {{1, 6}, {8, 3}, {12, 9}};
    for (int round = 0; round < spans.size(); ++round) {
        // After the first round a new cashier is made and set as data->cashier, so the takings
        // that follow belong to that cashier.
        if (round > 0)
            data->cashier = rows().employee(QStringLiteral("C%1").arg(round + 1), QStringLiteral("收费员%1").arg(round + 1),
                                            data->department);
        takeIn(spans[round].first, spans[round].second);
    }
    TFrmQVRate_Employee_Capture& w = open();
    // Each of the three cashiers holds money, so each is listed.
    ASSERT_EQ(w.CashierList()->count(), spans.size());
    for (int round = 0; round < spans.size(); ++round) {
        const int firstDay = spans[round].first;
        // Relies on the list showing the cashiers in the order they were made.
        w.SelectCashier(round);
        const Currency unremitted = qvtest::SumOf(w.View()->Takings(), QStringLiteral("NotJkMoney"));
        // The draws are always at least 0.0001, so every cashier has something to remit.
        ASSERT_GT(unremitted, Currency());
        Currency editorTotal;
        int id = 0;
        answers.Then([&](QWidget* dialog) {
            auto* editor = qobject_cast<TFrmQVRate_Employee_AllCaptureEdit*>(dialog);
            ASSERT_TRUE(editor);
            editorTotal = editor->Sums().Total;
            answers.Answer(1);
            editor->ActionNamed("Act_Save")->trigger();
            id = editor->NewRemittanceId();
            editor->ActionNamed("Act_Close")->trigger();
        });
        w.ActionNamed("Act_All")->trigger();
        // The editor's total must match the monitor's unremitted sum to the last ten-thousandth.
        EXPECT_EQ(editorTotal, unremitted) << "days from " << firstDay;
        ASSERT_GT(id, 0);
        // The stored amount of the remittance matches as well.
        EXPECT_EQ(data->moneyOf(data->stored(QStringLiteral("SELECT FAD08 FROM FAD1 WHERE FAD01 = ?"), {id})), unremitted);
        // After the remittance nothing is left unremitted for this cashier.
        EXPECT_EQ(qvtest::SumOf(w.View()->Takings(), QStringLiteral("NotJkMoney")), Currency());
    }
}

// Without a default format the picker shows none chosen (it showed the first
// one while the slip went out without a format, and choosing that first one
// changed nothing); choosing any entry takes it.
TEST_P(MonitorWindowTest, WithoutADefaultFormatThePickerShowsNoneUntilOneIsChosen)
{
    // The second format is added without being the default, and the update then clears the default
    // flag of every format.
    const int second = addFormat(QStringLiteral("HIS.S.0000100"), QStringLiteral("简易缴款单"), qvtest::RowsLayout(), false);
    data->run(QStringLiteral("UPDATE Report_Formats SET xDefault = 0"));
    TFrmQVRate_Employee_Capture& w = open();
    QComboBox* picker = w.ReportPicker();
    ASSERT_EQ(picker->count(), 2);
    // With no default the picker has nothing chosen and ReportId is 0.
    EXPECT_EQ(picker->currentIndex(), -1);
    EXPECT_EQ(w.ReportId(), 0);
    picker->setCurrentIndex(0);
    // Choosing the first entry takes that entry's id, which is not the second format's.
    EXPECT_EQ(w.ReportId(), picker->itemData(0).toInt());
    EXPECT_NE(w.ReportId(), second);
    picker->setCurrentIndex(1);
    EXPECT_EQ(w.ReportId(), second);
}

TEST_P(MonitorWindowTest, TheLoansBorrowerIsPickedInTheSearchWindowAndSavedWithTheirDepartment)
{
    // A second department and an employee in it, so a pick can be told apart from the seeded
    // cashier by both id and department.
    const int office = rows().department(QStringLiteral("08"), QStringLiteral("出纳室"));
    const int teller = rows().employee(QStringLiteral("T1"), QStringLiteral("出纳乙"), office, QStringLiteral("07"));
    TFrmQVRate_Employee_Capture& w = open();
    answers.Then([&](QWidget* dialog) {
        auto* loan = qobject_cast<TfrmQVFiacct_FAK1_Edit*>(dialog);
        ASSERT_TRUE(loan);
        // The borrower row's editor is a button edit; its first button opens the search window.
        TQvEditorRow* borrowerRow = loan->RowOf(QStringLiteral("BCE03O"));
        auto* borrower = static_cast<TQvButtonEdit*>(borrowerRow->Editor());
        struct Pick {
            const char* typed;     // empty: the search window is closed unpicked
            int employee;
            const char* name;
            int department;
        };
        const Pick picks[] = {
            {"收费员", data->cashier, "收费员甲", data->department},
            {"出纳", teller, "出纳乙", office},
            {"", teller, "出纳乙", office},   // closing unpicked keeps the borrower
        };
        // Each pick queues its search handler, then clicks the button that opens the search window
        // modally.
        for (const Pick& pick : picks) {
            pickInSearchWindow(QString::fromUtf8(pick.typed));
            QTest::mouseClick(borrower->Button(0), Qt::LeftButton);
            TMemTable& record = loan->Record();
            EXPECT_EQ(record.FieldByName(QStringLiteral("BCE01A")).AsInteger(), pick.employee) << pick.typed;
            EXPECT_EQ(record.FieldByName(QStringLiteral("BCE03O")).AsString(), QString::fromUtf8(pick.name)) << pick.typed;
            // BCK01A takes the department of whoever was picked.
            EXPECT_EQ(record.FieldByName(QStringLiteral("BCK01A")).AsInteger(), pick.department) << pick.typed;
            // A pick leaves the grid's focus on the borrower row.
            EXPECT_EQ(loan->Grid()->FocusedRow(), borrowerRow) << "the grid keeps the borrower row";
        }
        TMemTable& record = loan->Record();
        record.Edit();
        // After the last pick the borrower is the teller; only the amount is added.
        record.FieldByName(QStringLiteral("FAK06")).SetAsCurrency(Yuan("150"));
        record.Post();
        answers.Answer(1);  // "操作成功."
        loan->OkButton()->click();
    });
    w.ActionNamed("Act_BackMoney")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(data->stored(QStringLiteral("SELECT COUNT(*) FROM FAK1")).toInt(), 1);
    // The saved loan's borrower is the teller from the last pick.
    EXPECT_EQ(data->stored(QStringLiteral("SELECT BCE01A FROM FAK1")).toInt(), teller);
    EXPECT_EQ(data->moneyOf(data->stored(QStringLiteral("SELECT FAK06 FROM FAK1"))), Yuan("150"));
}

TEST_P(MonitorWindowTest, TheFiltersCashierIsPickedInTheSearchWindowAndStaysInTheDialog)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10"}});
    const int office = rows().department(QStringLiteral("08"), QStringLiteral("出纳室"));
    const int teller = rows().employee(QStringLiteral("T1"), QStringLiteral("出纳乙"), office, QStringLiteral("07"));
    // Listed first by code, were the cashiers' duties not asked for.
    rows().employee(QStringLiteral("S1"), QStringLiteral("出纳丙"), office, QStringLiteral("01"));
    TFrmQVRate_Employee_Capture& w = open();
    ASSERT_EQ(w.CurrentCashier(), data->cashier);
    withFilter([&](TFrmQVRate_Employee_Capture_Find& find) {
        // The picker button shows when the dialog is opened from the monitor.
        EXPECT_TRUE(find.CashierEdit()->Button(0)->isVisible()) << "the monitor shows the picker";
        // The dialog opens with the monitor's cashier.
        EXPECT_EQ(find.CashierId(), data->cashier);
        struct Pick {
            const char* typed;
            int cashier;
            const char* name;
        };
        const Pick picks[] = {
            {"财务", data->finance, "财务员"},
            {"出纳", teller, "出纳乙"},   // the only cashier named so: 出纳丙 has no cashier's duty
            {"", teller, "出纳乙"},       // closing unpicked keeps the cashier
        };
        for (const Pick& pick : picks) {
            pickInSearchWindow(QString::fromUtf8(pick.typed));
            QTest::mouseClick(find.CashierEdit()->Button(0), Qt::LeftButton);
            EXPECT_EQ(find.CashierId(), pick.cashier) << pick.typed;
            EXPECT_EQ(find.CashierEdit()->Text(), QString::fromUtf8(pick.name)) << pick.typed;
        }
        // The cashier picked in the dialog is the teller, but only the start is meant to reach the
        // monitor.
        find.StartEdit()->SetValue(QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
        find.OkButton()->click();
    });
    EXPECT_EQ(w.Start(), QDateTime(QDate(2026, 3, 1), QTime(0, 0)));
    // The monitor keeps its cashier, so the takings stay the seeded cashier's 10.
    EXPECT_EQ(w.CurrentCashier(), data->cashier) << "the monitor keeps its own cashier";
    EXPECT_EQ(qvtest::SumOf(w.View()->Takings(), QStringLiteral("NotJkMoney")), Yuan("10"));

    // The next use puts the monitor's cashier back into the dialog.
    withFilter([&](TFrmQVRate_Employee_Capture_Find& find) {
        EXPECT_EQ(find.CashierId(), data->cashier);
        EXPECT_EQ(find.CashierEdit()->Text(), QStringLiteral("收费员甲"));
        // The dialog is closed cancelled through its Cancel button.
        find.findChild<QPushButton*>(QStringLiteral("btn_Cancel"))->click();
    });
}

// What each key does in the filter dialog: Alt+B, Alt+E and Alt+M move to
// their editor, Enter moves on, F3 and F5 do nothing (only the buttons'
// clicks), F4 and Esc close it cancelled; 缺省(F5) sets today's whole day.
TEST_P(MonitorWindowTest, TheFilterDialogsKeysAndItsDefaultDay)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10"}});   // a cashier to filter for
    TFrmQVRate_Employee_Capture& w = open();
    // A known span is set first, so each key below can be checked against it.
    const QDateTime start(QDate(2026, 3, 2), QTime(8, 30));
    const QDateTime end(QDate(2026, 3, 9), QTime(18, 0));
    withFilter([&](TFrmQVRate_Employee_Capture_Find& find) {
        find.StartEdit()->SetValue(start);
        find.EndEdit()->SetValue(end);
        find.OkButton()->click();
    });
    ASSERT_EQ(w.Start(), start);

    // Stays: the dialog remains open with the focus moved; Cancelled: the key closed it.
    enum class Then { Stays, Cancelled };
    struct Key {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* from;    // the editor the key is pressed in
        const char* focus;   // where the focus is afterwards (Stays)
        Then then;
    };
    // Each key gets a freshly opened dialog and is pressed in the editor named by from.
    const Key keys[] = {
        {Qt::Key_E, Qt::AltModifier, "start", "end", Then::Stays},
        {Qt::Key_M, Qt::AltModifier, "start", "cashier", Then::Stays},
        {Qt::Key_B, Qt::AltModifier, "cashier", "start", Then::Stays},
        {Qt::Key_Return, Qt::NoModifier, "start", "end", Then::Stays},
        {Qt::Key_F5, Qt::NoModifier, "start", "start", Then::Stays},
        {Qt::Key_F3, Qt::NoModifier, "end", "end", Then::Stays},
        {Qt::Key_F4, Qt::NoModifier, "end", nullptr, Then::Cancelled},
        {Qt::Key_Escape, Qt::NoModifier, "start", nullptr, Then::Cancelled},
    };
    for (const Key& key : keys) {
        // A readable name for the key, such as Alt+E, for the failure messages.
        const std::string name = QKeySequence(key.key | key.modifiers).toString().toStdString();
        withFilter([&](TFrmQVRate_Employee_Capture_Find& find) {
            const auto editor = [&find](const char* which) -> TQvEditor* {
                const QString w = QString::fromLatin1(which);
                return w == QLatin1String("start") ? static_cast<TQvEditor*>(find.StartEdit())
                       : w == QLatin1String("end") ? static_cast<TQvEditor*>(find.EndEdit())
                                                   : static_cast<TQvEditor*>(find.CashierEdit());
            };
            // The dialog's window is activated first, so setFocus takes and the key goes to the
            // chosen editor offscreen.
            find.activateWindow();
            QWidget* from = editor(key.from)->FocusWidget();
            from->setFocus();
            QTest::keyClick(from, key.key, key.modifiers);
            if (key.then == Then::Cancelled) {
                EXPECT_FALSE(find.isVisible()) << name;
                return;
            }
            EXPECT_TRUE(find.isVisible()) << name;
            EXPECT_EQ(QApplication::focusWidget(), editor(key.focus)->FocusWidget()) << name;
            // No key changes the span itself, F5 included.
            EXPECT_EQ(find.StartEdit()->Value().toDateTime(), start) << name << ": the span is untouched";
            EXPECT_EQ(find.EndEdit()->Value().toDateTime(), end) << name;
            // The dialog is closed cancelled, so the monitor's span must not change.
            find.findChild<QPushButton*>(QStringLiteral("btn_Cancel"))->click();
        });
        EXPECT_EQ(w.Start(), start) << name << ": cancelled, the monitor keeps its span";
        EXPECT_EQ(w.End(), end) << name;
    }

    withFilter([&](TFrmQVRate_Employee_Capture_Find& find) {
        find.DefaultButton()->click();
        const QDateTime today(QDate::currentDate(), QTime(0, 0));
        EXPECT_EQ(find.StartEdit()->Value().toDateTime(), today);
        // The default day runs from today's midnight to the next midnight.
        EXPECT_EQ(find.EndEdit()->Value().toDateTime(), today.addDays(1));
        // F4 closes the dialog cancelled, so the default day is not taken.
        QTest::keyClick(find.EndEdit()->FocusWidget(), Qt::Key_F4);
    });
    EXPECT_EQ(w.Start(), start) << "缺省 then F4: nothing taken over";
    withFilter([&](TFrmQVRate_Employee_Capture_Find& find) {
        find.DefaultButton()->click();
        find.OkButton()->click();
    });
    // Default then OK: the monitor takes today's whole day.
    EXPECT_EQ(w.Start(), QDateTime(QDate::currentDate(), QTime(0, 0)));
    EXPECT_EQ(w.End(), QDateTime(QDate::currentDate().addDays(1), QTime(0, 0)));
}

// Runs every test of the fixture once on each backend.
QVDB_INSTANTIATE_BACKENDS(MonitorWindowTest);

} // namespace
