// The cashier remittance window (command 33) driven offscreen over real
// SQLite and PostgreSQL databases and the real host with its report engine
// printing into PDF files and its simulated card terminal: the signed-in
// cashier's money in hand, a remittance made through the editor, the slip
// printed and read back, the range boxes and the terminal settlement.
#include "ModalAnswerer.h"
#include "PrintTestFixture.h"
#include "RemitRows.h"

#include "remit/UQVRate_EmpPerson_Capture.h"
#include "remit/uQVRate_Employee_AllCaptureEdit.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QComboBox>
#include <QFile>

#include <gtest/gtest.h>

#include <memory>

namespace {

using qvtest::Yuan;

// Fixture for the cashier window, run once per database backend by QVDB_INSTANTIATE_BACKENDS at
// the end; every test starts with the seeded remittance rows, the slip format and the cashier
// signed in.
class CashierWindowTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        TPrintTest::SetUp();
        // When the base fixture has skipped this backend, stop here so no rows, formats or logins
        // are made for it.
        if (IsSkipped())
            return;
        // The rows helper is built over this backend's rows; its cashier, department and finance
        // ids are what the tests sign in as and compare against.
        data = std::make_unique<qvtest::TRemitRows>(rows(), backend(), false);
        QFile layout(QStringLiteral(QV_DEMO_REPORTS_DIR "/HIS.S.0000100.xml"));
        // ASSERT_TRUE only returns from SetUp, so a missing layout leaves slipFormat at 0 and the
        // later ReportId check fails as well.
        ASSERT_TRUE(layout.open(QIODevice::ReadOnly));
        // Registered with the last argument true, which the monitor test undoes by clearing
        // xDefault when it wants no default; this is why the window opens with ReportId equal to
        // slipFormat.
        slipFormat = addFormat(QStringLiteral("HIS.S.0000100"), QStringLiteral("收费员缴款单"), QString::fromUtf8(layout.readAll()), true);
        grantCommand(33, {QStringLiteral("Act_All")});
        // The signed-in name is the one the printed slip is expected to carry.
        loginAs(data->cashier, QStringLiteral("收费员甲"));
        // Login values the window reads for the cashier's number, department id and department
        // name; the editor test hands the same three to TRemitCashier by hand.
        host.library->setLoginValue(QStringLiteral("EmpNo"), QStringLiteral("C1"));
        host.library->setLoginValue(QStringLiteral("DeptId"), QString::number(data->department));
        host.library->setLoginValue(QStringLiteral("DeptName"), QStringLiteral("门诊收费处"));
    }

    // Each call replaces, and so destroys, any window opened before; SetProgramID is where the
    // rights are checked, so it may throw, as the last test shows.
    TFrmQVRate_EmpPerson_Caption& open()
    {
        window = std::make_unique<TFrmQVRate_EmpPerson_Caption>();
        // Not embedded in the host, the window stands alone and can be shown offscreen.
        window->SetEmbedInHost(false);
        window->SetProgramID(33);
        window->show();
        return *window;
    }

    // "kind=still to remit" of the takings grid, in its order.
    QStringList takings()
    {
        // Each row gives "kind=amount" with the amount to four decimals, for example 现金=109.9901;
        // the loop leaves the table's cursor past its last row.
        QStringList list;
        TMemTable& table = window->View()->Takings();
        for (table.First(); !table.Eof(); table.Next())
            list << table.FieldByName(QStringLiteral("VBL14")).AsString() + QStringLiteral("=")
                        + QString::fromStdString(table.FieldByName(QStringLiteral("NotJkMoney")).AsCurrency().toString(4));
        return list;
    }

    // Recreated for every test, so takings settled in one test never reach another.
    std::unique_ptr<qvtest::TRemitRows> data;
    std::unique_ptr<TFrmQVRate_EmpPerson_Caption> window;
    // Id of the slip format added in SetUp, compared with the window's ReportId.
    int slipFormat = 0;
};

// Cash is 10.0001 plus 99.99, which is 109.9901; the card holds 20.3333; together 130.3234, the
// figure the editor and the saved payments must show.
TEST_P(CashierWindowTest, RemitsTheDayThroughTheEditorAndPrintsTheSlipWithItsFigures)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "10.0001"}, {"银联卡", "20.3333"}});
    data->settle(QStringLiteral("2026-03-10 10:30:00.000"), {{"现金", "99.99"}});

    TFrmQVRate_EmpPerson_Caption& w = open();
    // With a default format registered, the window picks it without being asked.
    EXPECT_EQ(w.ReportId(), slipFormat);
    // 3 is the range while neither range box has narrowed it; the range test gets 1 from "10" and
    // the batch audit test gets 2 from "01".
    EXPECT_EQ(w.Range(), 3);
    // With no remittance yet, the span starts at the earliest start and runs up to the current
    // moment, which ends in .999.
    EXPECT_TRUE(w.View()->SpanText().startsWith(QStringLiteral("病人缴款日期范围:1899-12-30 00:00:00 ~")));
    EXPECT_TRUE(w.View()->SpanText().endsWith(QStringLiteral(".999 (已缴合计、应缴金额以当前时间点是否缴款统计)")));
    EXPECT_EQ(takings(), (QStringList{QStringLiteral("现金=109.9901"), QStringLiteral("银联卡=20.3333")}));
    // No remittance has been made yet, so the remittance grid is empty.
    EXPECT_TRUE(w.View()->Remittances().IsEmpty());
    // Every column of the takings shows, the one named in Chinese too.
    TQvGrid* takingsGrid = w.View()->TakingsGrid();
    // ColumnOfField answers -1 for an unknown field, so the ASSERT stops before ColumnOptions is
    // asked about a missing column.
    for (const char* field : {"类别", "VBL14", "VBL13", "VBL25", "NotJkMoney"}) {
        const int column = takingsGrid->ColumnOfField(QString::fromUtf8(field));
        ASSERT_GE(column, 0) << field;
        EXPECT_TRUE(takingsGrid->ColumnOptions(column).Visible) << field;
    }
    // The column is found by its field name, but its caption is a different word.
    EXPECT_EQ(takingsGrid->ColumnOptions(takingsGrid->ColumnOfField(QStringLiteral("类别"))).Caption, QStringLiteral("类型"));
    EXPECT_FALSE(w.RangeChoiceShown());  // the range choice is off

    // Filled in inside the editor's handler and read once the modal editor has closed.
    int remittance = 0;
    // The handler runs when the editor opens modally from Act_All; the answer for the save's
    // message box has to be queued before Save fires, because that box blocks inside the save.
    answers.Then([&](QWidget* dialog) {
        auto* editor = qobject_cast<TFrmQVRate_Employee_AllCaptureEdit*>(dialog);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->Sums().Total, Yuan("130.3234"));
        answers.Answer(1);  // "操作成功！"
        editor->ActionNamed("Act_Save")->trigger();
        // Read before Act_Close, while the editor still exists.
        remittance = editor->NewRemittanceId();
        editor->ActionNamed("Act_Close")->trigger();
    });
    // Returns only after the modal editor is closed, so everything the handler did has run by the
    // next line.
    w.ActionNamed("Act_All")->trigger();
    // Both the handler and the queued answer were used, which shows the editor and the success box
    // both appeared.
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_GT(remittance, 0);

    // Reloaded: the remittance is listed with its payment kinds, nothing
    // is left to remit.
    ASSERT_EQ(w.View()->Remittances().RecordCount(), 1);
    // After the reload the focused remittance is the one just saved, which the print below depends
    // on.
    EXPECT_EQ(w.View()->CurrentRemittance(), remittance);
    // One payment row per kind, cash and card, adding up to 130.3234.
    EXPECT_EQ(w.View()->Payments().RecordCount(), 2);
    EXPECT_EQ(qvtest::SumOf(w.View()->Payments(), QStringLiteral("VBL13")), Yuan("130.3234"));
    EXPECT_EQ(takings(), (QStringList{QStringLiteral("现金=0.0000"), QStringLiteral("银联卡=0.0000")}));

    w.ActionNamed("Act_PrintReport")->trigger();
    // printed collects each print job; the slip goes into a PDF that printedText reads back.
    ASSERT_EQ(printed.size(), 1);
    const QString slip = printedText(0).all();
    // FAD02 holds the remittance's number, which the slip must show.
    const QString number = data->stored(QStringLiteral("SELECT FAD02 FROM FAD1 WHERE FAD01 = ?"), {remittance}).toString();
    EXPECT_TRUE(slip.contains(number)) << slip.toStdString();
    // The slip shows two decimals: 130.3234 as 130.32 and the cash 109.9901 as 109.99.
    EXPECT_TRUE(slip.contains(QStringLiteral("130.32"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("收费员甲"))) << slip.toStdString();
    EXPECT_TRUE(slip.contains(QStringLiteral("其中现金：109.99"))) << slip.toStdString();

    // The slip comes from the stored remittance alone: later takings do not
    // change it.
    data->settle(QStringLiteral("2026-03-10 11:00:00.000"), {{"现金", "42"}});
    ASSERT_EQ(w.View()->CurrentRemittance(), remittance);
    w.ActionNamed("Act_PrintReport")->trigger();
    ASSERT_EQ(printed.size(), 2);
    // The print-time line differs between the two prints, so it is dropped before the lines are
    // compared.
    const auto figures = [](const QString& text) {
        QStringList lines = text.split(u'\n');
        lines.removeIf([](const QString& line) { return line.contains(QStringLiteral("打印时间")); });
        return lines;
    };
    EXPECT_EQ(figures(printedText(1).all()), figures(slip));
}

// The range box "10" narrows the range to 1; "00", with both boxes cleared, is not taken, so the
// range stays 1, but the remittance is still refused.
TEST_P(CashierWindowTest, BothRangeBoxesClearedRefuseToRemitAndKeepTheRange)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "5"}});
    TFrmQVRate_EmpPerson_Caption& w = open();
    w.RangeChoice()->SetValue(QStringLiteral("10"));
    // The window takes the new choice on ValueCommitted, which is emitted here as an edit's commit
    // would emit it.
    emit w.RangeChoice()->ValueCommitted();
    EXPECT_EQ(w.Range(), 1);
    w.RangeChoice()->SetValue(QStringLiteral("00"));
    emit w.RangeChoice()->ValueCommitted();
    EXPECT_EQ(w.Range(), 1);  // "00" keeps the range in force

    answers.Then([](QWidget* box) {
        auto* message = qobject_cast<TMsgBoxEx*>(box);
        ASSERT_TRUE(message);
        EXPECT_EQ(message->Message(), QStringLiteral("请选择缴款范围门诊、住院！"));
        // Closing the refusal with done(1) lets Act_All return; the check below then shows nothing
        // was written to FAD1.
        static_cast<QDialog*>(box)->done(1);
    });
    w.ActionNamed("Act_All")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(data->stored(QStringLiteral("SELECT COUNT(*) FROM FAD1")).toInt(), 0);
}

// The simulated terminal is signed in first, so Act_POS has an open batch to settle; once settled,
// the terminal is signed out.
TEST_P(CashierWindowTest, TheTerminalSettlesAndAnOfflineTerminalIsReported)
{
    TFrmQVRate_EmpPerson_Caption& w = open();
    ASSERT_TRUE(terminal->signIn().ok);
    w.ActionNamed("Act_POS")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_FALSE(terminal->isSignedIn());  // the batch was settled

    // From now on the simulated terminal acts as offline, so the next Act_POS has to report the
    // failure.
    terminalFault = qvhost::CardTerminalFault::Offline;
    answers.Then([](QWidget* box) {
        // The box may come in another type; its text is still checked through Seen below, and a
        // null box is never closed.
        if (auto* message = qobject_cast<TMsgBoxEx*>(box)) {
            EXPECT_EQ(message->Message(), QStringLiteral("设备不可以，打开或初始化失败。"));
        }
        if (box)
            static_cast<QDialog*>(box)->done(1);
    });
    w.ActionNamed("Act_POS")->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // Seen records the text of each dialog that was answered; the last one must be the offline
    // report.
    ASSERT_FALSE(answers.Seen().isEmpty());
    EXPECT_TRUE(answers.Seen().last().contains(QStringLiteral("设备不可以，打开或初始化失败。"))) << answers.Seen().join(u'|').toStdString();
}

TEST_P(CashierWindowTest, TheEditorSettlesTheTerminalPrintsTheSlipAndTheNextSaveStartsAtThatRemittancesEnd)
{
    data->settle(QStringLiteral("2026-03-10 09:00:00.000"), {{"现金", "12.5"}});
    ASSERT_TRUE(terminal->signIn().ok);
    // Filled with the same report, cashier, number, name and department that SetUp logs in with,
    // so the editor runs through Execute without the window.
    TRemitCashier cashier;
    cashier.ReportId = slipFormat;
    cashier.EmpId = data->cashier;
    cashier.DeptId = data->department;
    cashier.EmpNo = QStringLiteral("C1");
    cashier.EmpName = QStringLiteral("收费员甲");
    cashier.DeptName = QStringLiteral("门诊收费处");
    answers.Then([&](QWidget* dialog) {
        auto* editor = qobject_cast<TFrmQVRate_Employee_AllCaptureEdit*>(dialog);
        ASSERT_TRUE(editor);
        answers.Answer(1);  // "操作成功！"
        editor->ActionNamed("Act_Save")->trigger();
        // NewRemittanceId is valid right after the save, while the editor is still open.
        const int first = editor->NewRemittanceId();
        ASSERT_GT(first, 0);
        // The terminal was signed in before the save, and the save settles its batch.
        EXPECT_FALSE(terminal->isSignedIn());  // settled after the save
        // With no earlier remittance, the packet's start is the earliest one, .001; the space
        // before the closing quote is part of the packet text.
        EXPECT_TRUE(editor->PacketText().contains(QStringLiteral("BDate=\"1900-01-01 00:00:00.001 \"")));
        // Printing becomes possible once a remittance has been saved.
        ASSERT_TRUE(editor->ActionNamed("Act_Print")->isVisible());
        editor->ActionNamed("Act_Print")->trigger();
        ASSERT_EQ(printed.size(), 1);
        const QString number = data->stored(QStringLiteral("SELECT FAD02 FROM FAD1 WHERE FAD01 = ?"), {first}).toString();
        EXPECT_TRUE(printedText(0).all().contains(number));
        EXPECT_TRUE(printedText(0).all().contains(QStringLiteral("12.50")));
        // After a print the next save starts at the end of the latest
        // remittance: a later taking is remitted from there.
        const QVariant stamp = data->stored(QStringLiteral("SELECT FAD10 FROM FAD1 WHERE FAD01 = ?"), {first});
        const QDateTime end = stamp.metaType() == QMetaType::fromType<QDateTime>()
                                  ? stamp.toDateTime()
                                  : QDateTime::fromString(stamp.toString(), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        ASSERT_TRUE(end.isValid()) << stamp.toString().toStdString();
        // A card taking of 7, thirty seconds after that end, falls after the first remittance.
        data->settle(end.addSecs(30).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz")), {{"银联卡", "7"}});
        // The moment is moved to sixty seconds after the end, so the new taking is inside the span
        // when it is refreshed.
        editor->MomentEdit()->SetValue(end.addSecs(60));
        editor->ActionNamed("Act_Refresh")->trigger();
        // Only the 7 is counted; the 12.5 already remitted is not taken again.
        EXPECT_EQ(editor->Sums().Total, Yuan("7"));
        editor->ActionNamed("Act_Print")->trigger();  // reprints the first, sets the start
        // This answers the success box of the second save.
        answers.Answer(1);
        editor->ActionNamed("Act_Save")->trigger();
        EXPECT_GT(editor->NewRemittanceId(), first);
        // The start is the first remittance's end to the second with its milliseconds replaced by
        // .001: an end at 10:15:20.480 gives a start of 10:15:20.001.
        EXPECT_TRUE(editor->PacketText().contains(
            QStringLiteral("BDate=\"%1.001 \"").arg(end.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))))
            << editor->PacketText().toStdString();
        // FAD08 holds the amount remitted, 7 for the second remittance.
        EXPECT_EQ(data->moneyOf(data->stored(QStringLiteral("SELECT FAD08 FROM FAD1 WHERE FAD01 = ?"), {editor->NewRemittanceId()})),
                  Yuan("7"));
        editor->ActionNamed("Act_Close")->trigger();
    });
    // Execute returns only once the handler has closed the editor; 1 is the result of a close
    // after a save.
    EXPECT_EQ(TFrmQVRate_Employee_AllCaptureEdit::Execute(cashier), 1);  // closed after a save: OK
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_P(CashierWindowTest, WithoutTheRightTheWindowDoesNotOpen)
{
    // Denied under Qv.Fiacct, command 33 makes SetProgramID throw, so the window is never shown.
    privileges->denyCommand(33, QStringLiteral("Qv.Fiacct"));
    window = std::make_unique<TFrmQVRate_EmpPerson_Caption>();
    EXPECT_THROW(window->SetProgramID(33), std::exception);
}

// Runs every test of the fixture once on each backend.
QVDB_INSTANTIATE_BACKENDS(CashierWindowTest);

} // namespace
