// The receivables window and its dialogs driven offscreen over real SQLite
// and PostgreSQL databases and the real host: the list by day and operator,
// the lines and payments of the focused collection, cancelling, the batch
// audit, the filter and the receivable settings, each through the server's
// procedures.
#include "FinanceWindowTest.h"
#include "ModalAnswerer.h"
#include "SeenAnswers.h"
#include "SavedCollection.h"

#include "receivable/QVRate_VCI.h"
#include "receivable/QVRate_VCI1_Check.h"
#include "receivable/QVRate_VCI1_Find.h"
#include "receivable/QVRate_VCI1_Param.h"
#include "schema/QvMoney.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Codes the answerer returns, in queue order, one per message box shown.
constexpr int IdOk = 1;
constexpr int IdYes = 6;
constexpr int IdNo = 7;

using qvtest::TAnswers;

class ReceivableWindowsTest : public qvtest::FinanceWindowTest {
protected:
    // As in the print fixture, but with a second employee in the same department, so the operator
    // filter and the batch audit have someone else's collections to tell apart.
    void SetUp() override
    {
        FinanceWindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const int dept = rows().department(QStringLiteral("07"), QStringLiteral("财务科"));
        collector = rows().employee(QStringLiteral("0701"), QStringLiteral("孙收"), dept, QStringLiteral("07"));
        colleague = rows().employee(QStringLiteral("0702"), QStringLiteral("李收"), dept, QStringLiteral("07"));
        run(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (1, '门诊'), (2, '住院')"));
        run(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES ('01', '现金'), ('02', '银行卡')"));
        run(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES ('现金', '01'), ('银行卡', '02')"));
        run(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U01', '东方机械厂')"));
        unit = stored(QStringLiteral("SELECT BAQ01 FROM BAQ1")).toInt();
        loginAs(collector, QStringLiteral("孙收"));
        // Cancelling, auditing and the settings are granted by name on program 36, the one the
        // window is opened with.
        grantCommand(36, {QStringLiteral("Act_Cancel"), QStringLiteral("Act_Check"), QStringLiteral("Act_Param")});
    }

    void TearDown() override
    {
        window.reset();
        FinanceWindowTest::TearDown();
    }

    // A line due `due` for the unit; its key is the largest VDF01, which holds because lines are
    // inserted one at a time.
    int Line(const char* due)
    {
        run(QStringLiteral("INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) VALUES (?, '单位记账', ?, '2026-12-01 10:00:00.000', ?)"),
            {unit, qvdb::moneyToDb(*Currency::parse(due), backend()), collector});
        return stored(QStringLiteral("SELECT MAX(VDF01) FROM VDF1")).toInt();
    }

    // A collection saved through the editor's procedure: `paid` on one line
    // in cash, by `employee` at `at`.
    int Collect(int line, const QString& paid, int employee, const QDateTime& at)
    {
        return qvtest::SaveUnitCollection(db(), line, paid, employee, at);
    }

    QString Number(int collection) { return stored(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {collection}).toString(); }
    // The tests read 0 for a saved collection, 1 once audited and 2 once cancelled.
    int State(int collection) { return stored(QStringLiteral("SELECT VCI08 FROM VCI1 WHERE VCI01 = ?"), {collection}).toInt(); }
    Currency PaidOn(int line)
    {
        // VDF05 holds what has been paid on the line, converted back from the backend's stored
        // form of money.
        return qvdb::moneyFromDb(stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {line}), backend());
    }

    TfrmQVRate_VCI& Open()
    {
        window = std::make_unique<TfrmQVRate_VCI>();
        window->SetEmbedInHost(false);
        window->SetProgramID(36);
        window->show();
        return *window;
    }

    // Walking the table leaves its cursor at the end, so tests Focus again before reading a field;
    // the numbers are sorted so the comparison ignores list order.
    QStringList Listed()
    {
        QStringList numbers;
        TMemTable& collections = window->Collections();
        for (collections.First(); !collections.Eof(); collections.Next())
            numbers << collections.FieldByName(QStringLiteral("VCI02")).AsString();
        numbers.sort();
        return numbers;
    }
    void Focus(int collection) { ASSERT_TRUE(window->Collections().Locate(QStringLiteral("VCI01"), QVariant(collection))); }

    int collector = 0;
    int colleague = 0;
    int unit = 0;
    std::unique_ptr<TfrmQVRate_VCI> window;
};

TEST_P(ReceivableWindowsTest, TodaysCollectionsOfTheSignedInEmployeeAreListedWithTheirLinesAndPayments)
{
    const QDate today = QDate::currentDate();
    const int line = Line("100");
    // Four collections on one line due 100: two today by the signed-in employee, one yesterday,
    // one by the colleague.
    const int morning = Collect(line, QStringLiteral("10"), collector, QDateTime(today, QTime(10, 0)));
    // 23:59:59.500 still falls in today's range, whose end is 23:59:59.999.
    const int lastSecond = Collect(line, QStringLiteral("5.5"), collector, QDateTime(today, QTime(23, 59, 59, 500)));
    const int yesterday = Collect(line, QStringLiteral("1"), collector, QDateTime(today.addDays(-1), QTime(12, 0)));
    const int colleagues = Collect(line, QStringLiteral("2"), colleague, QDateTime(today, QTime(11, 0)));

    Open();
    EXPECT_EQ(window->FilterLines(), (QStringList{QStringLiteral("BCE03=孙收"),
                                                  QStringLiteral("BDate=") + today.toString(Qt::ISODate) + QStringLiteral(" 00:00:00"),
                                                  QStringLiteral("EDate=") + today.toString(Qt::ISODate) + QStringLiteral(" 23:59:59")}));
    EXPECT_EQ(Listed(), (QStringList{Number(morning), Number(lastSecond)}))
        << "today's, the last second of the day included, of the signed-in employee only";
    // The footer of the VCI05 column sums the two listed collections: 10 + 5.5 = 15.5.
    EXPECT_EQ(window->CollectionGrid()->FooterTexts(window->CollectionGrid()->ColumnOfField(QStringLiteral("VCI05"))),
              QStringList{QStringLiteral("15.5")});

    Focus(morning);
    EXPECT_EQ(window->CurrentCollection(), morning);
    ASSERT_EQ(window->Lines().RecordCount(), 1);
    // The line shows 10, this collection's share, although four collections were saved against the
    // same line.
    EXPECT_EQ(window->Lines().FieldByName(QStringLiteral("VDF05")).AsCurrency(), Currency::fromUnits(10));
    ASSERT_EQ(window->Payments().RecordCount(), 1);
    EXPECT_EQ(window->Payments().FieldByName(QStringLiteral("VBL14")).AsString(), QStringLiteral("现金"));

    // The filter with no operator lists everybody's collections of the span.
    TAnswers answers(host.app.get());
    // The dialog opens with the signed-in employee as operator; clearing it and confirming filters
    // by time alone.
    answers.Then([](QWidget* dialog) {
        auto* find = qobject_cast<TfrmQVRate_VCI1_Find*>(dialog);
        ASSERT_TRUE(find);
        EXPECT_EQ(find->OperatorEdit()->text(), QStringLiteral("孙收"));
        find->OperatorEdit()->clear();
        find->OkButton()->click();
    });
    window->ActionNamed(QStringLiteral("Action_Filter"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    // An empty operator is written as BCE03= with nothing after it.
    EXPECT_EQ(window->FilterLines().first(), QStringLiteral("BCE03="));
    EXPECT_EQ(Listed(), (QStringList{Number(morning), Number(lastSecond), Number(colleagues)}));
    // Yesterday's collection stays out because the time range is unchanged.
    EXPECT_FALSE(Listed().contains(Number(yesterday)));

    // Shown again, the window starts from today and the signed-in employee,
    // its filter lines set in place (not a second set behind the first).
    window->hide();
    // Showing again also reloads the list, so the colleague's collection drops out.
    window->show();
    EXPECT_EQ(window->FilterLines().size(), 3);
    EXPECT_EQ(window->FilterLines().first(), QStringLiteral("BCE03=孙收"));
    EXPECT_EQ(Listed(), (QStringList{Number(morning), Number(lastSecond)}));
}

TEST_P(ReceivableWindowsTest, OnlyAnUnauditedCollectionIsCancelledAndOnlyOnYes)
{
    const QDate today = QDate::currentDate();
    const int line = Line("100");
    const int audited = Collect(line, QStringLiteral("30"), collector, QDateTime(today, QTime(9, 0)));
    const int open = Collect(line, QStringLiteral("20.1234"), collector, QDateTime(today, QTime(9, 30)));
    // The first collection is marked audited directly in the database, with the colleague's name
    // in BCE03B.
    run(QStringLiteral("UPDATE VCI1 SET VCI08 = 1, BCE01B = ?, BCE03B = '李收' WHERE VCI01 = ?"), {colleague, audited});
    Open();

    TAnswers answers(host.app.get());
    // Three answers in order: OK for the refusal on the audited collection, No on the first
    // confirmation, Yes on the second.
    answers.Answer(IdOk).Answer(IdNo).Answer(IdYes);
    Focus(audited);
    // The audited collection is refused before any confirmation, which is why only two
    // confirmations appear in Seen.
    window->ActionNamed(QStringLiteral("Act_Cancel"))->trigger();
    Focus(open);
    window->ActionNamed(QStringLiteral("Act_Cancel"))->trigger();
    EXPECT_EQ(State(open), 0) << "No changes nothing";
    window->ActionNamed(QStringLiteral("Act_Cancel"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(answers.Seen(), (QStringList{QStringLiteral("已审核记录不允许取消."), QStringLiteral("确定取消当前记录吗？"),
                                           QStringLiteral("确定取消当前记录吗？")}));
    EXPECT_EQ(State(audited), 1);
    EXPECT_EQ(State(open), 2);
    // The line held 30 + 20.1234 = 50.1234; cancelling the open collection took back 20.1234 to
    // the ten-thousandth, leaving 30.
    EXPECT_EQ(PaidOn(line), Currency::fromUnits(30)) << "the cancelled collection gave back exactly what it took";
    Focus(open);
    // The list shows the state as text where the table stores 2.
    EXPECT_EQ(window->Collections().FieldByName(QStringLiteral("VCI08")).AsString(), QStringLiteral("已取消")) << "reloaded";
}

TEST_P(ReceivableWindowsTest, TheBatchAuditTakesTheTickedCollectionsOnly)
{
    const QDate today = QDate::currentDate();
    const int line = Line("100");
    const int first = Collect(line, QStringLiteral("10"), collector, QDateTime(today, QTime(9, 0)));
    const int second = Collect(line, QStringLiteral("10"), collector, QDateTime(today, QTime(9, 30)));
    const int third = Collect(line, QStringLiteral("10"), colleague, QDateTime(today, QTime(10, 0)));
    Open();

    // Stays -1 unless the handler reaches the dialog.
    int listed = -1;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* audit = qobject_cast<TfrmQVRate_VCI1_Check*>(dialog);
            ASSERT_TRUE(audit);
            // The dialog lists 3 where the window lists 2, since it is not limited to the
            // signed-in employee.
            listed = audit->Rows().RecordCount();
            // This first save, with nothing ticked, is refused, and the first queued OK answers
            // that message.
            audit->ActionNamed(QStringLiteral("Action_Save"))->trigger();   // nothing ticked
            audit->ActionNamed(QStringLiteral("Action_SelectAll"))->trigger();
            // Select-all ticks three rows, and the two inverts together leave all three ticked
            // again; the third collection ends audited, so an invert flips every row, not only the
            // focused one.
            audit->ActionNamed(QStringLiteral("Action_Invert"))->trigger();
            ASSERT_TRUE(audit->Rows().Locate(QStringLiteral("VCI01"), QVariant(second)));
            audit->ActionNamed(QStringLiteral("Action_Invert"))->trigger();
            EXPECT_EQ(audit->Rows().FieldByName(QStringLiteral("VCI01")).AsInteger(), second) << "the focus stays";
            ASSERT_TRUE(audit->Rows().Locate(QStringLiteral("VCI01"), QVariant(first)));
            // Unticking goes through Edit, set and Post on the rows, so the second save finds two
            // rows ticked.
            audit->Rows().Edit();
            audit->Rows().FieldByName(QStringLiteral("selected")).SetAsInteger(0);
            audit->Rows().Post();
            audit->ActionNamed(QStringLiteral("Action_Save"))->trigger();
        })
        .Answer(IdOk)
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Act_Check"))->trigger();

    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(listed, 3) << "every unaudited collection, whoever took it";
    // Seen begins with the dialog's title, then each message in turn.
    EXPECT_EQ(answers.Seen(), (QStringList{QStringLiteral("批量审核"), QStringLiteral("保存失败.未选择待审核的应收款收款记录."),
                                           QStringLiteral("保存成功.")}));
    EXPECT_EQ(State(first), 0);
    EXPECT_EQ(State(second), 1);
    EXPECT_EQ(State(third), 1);
    // The auditor recorded is the signed-in employee.
    EXPECT_EQ(stored(QStringLiteral("SELECT BCE03B FROM VCI1 WHERE VCI01 = ?"), {second}).toString(), QStringLiteral("孙收"));
    Focus(second);
    EXPECT_EQ(window->Collections().FieldByName(QStringLiteral("BCE03B")).AsString(), QStringLiteral("孙收")) << "reloaded";
}

TEST_P(ReceivableWindowsTest, TheFilterDialogRefusesEmptyDatesAndGivesTheDefaults)
{
    // The lines hold another operator and a span unlike today, so the values shown prove the
    // dialog reads them.
    QStringList filter = {QStringLiteral("BCE03=李收"), QStringLiteral("BDate=2026-01-02 03:04:05"), QStringLiteral("EDate=2026-01-03 00:00:00")};
    QStringList shown;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* find = qobject_cast<TfrmQVRate_VCI1_Find*>(dialog);
            ASSERT_TRUE(find);
            shown << find->StartEdit()->Text() << find->EndEdit()->Text() << find->OperatorEdit()->text();
            // With the start cleared, OK is refused with the rules' message after 保存失败. and the
            // dialog stays open; the defaults button then fills today's span and the signed-in
            // employee.
            find->StartEdit()->SetValue(QVariant());
            find->OkButton()->click();
            find->DefaultButton()->click();
            shown << find->StartEdit()->Text() << find->EndEdit()->Text() << find->OperatorEdit()->text();
            find->OkButton()->click();
        })
        .Answer(IdOk);
    // Execute returns the code of the confirmed dialog and rewrites `filter` in place with the
    // confirmed values.
    EXPECT_EQ(TfrmQVRate_VCI1_Find::Execute(filter), IdOk);
    EXPECT_EQ(answers.Pending(), 0);
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(shown, (QStringList{QStringLiteral("2026-01-02 03:04:05"), QStringLiteral("2026-01-03 00:00:00"), QStringLiteral("李收"),
                                  today + QStringLiteral(" 00:00:00"), today + QStringLiteral(" 23:59:59"), QStringLiteral("孙收")}));
    EXPECT_EQ(answers.Seen(), (QStringList{QStringLiteral("过滤设置"), QStringLiteral("保存失败.开始日期不能为空.")}));
    EXPECT_EQ(filter, (QStringList{QStringLiteral("BCE03=孙收"), QStringLiteral("BDate=") + today + QStringLiteral(" 00:00:00"),
                                   QStringLiteral("EDate=") + today + QStringLiteral(" 23:59:59")}));
}

TEST_P(ReceivableWindowsTest, TheSettingsAreShownAsStoredAndSavedUnderTheirNames)
{
    // The print mode is stored as 2 through the fixture, settings 4 and 5 are set through the host
    // library as "1" and "x", and settings 2 and 3 are not set here.
    storeUserParameter(103021, 1, QStringLiteral("收款后打印"), QStringLiteral("2"));
    host.library->setParameter(100, 103021, 4, 1, QStringLiteral("1"));
    host.library->setParameter(100, 103021, 5, 1, QStringLiteral("x"));
    Open();
    bool askChosen = false;
    QList<bool> ticked;
    TAnswers answers(host.app.get());
    answers
        .Then([&](QWidget* dialog) {
            auto* param = qobject_cast<Tfrm_VCI1_Param*>(dialog);
            ASSERT_TRUE(param);
            // Mode 2 checks the second print button; of switches 2 to 5 only 4, holding "1", is
            // ticked, since "x" and an unset value read as off.
            askChosen = param->PrintButton(2)->isChecked();
            for (int number = 2; number <= 5; ++number)
                ticked << (param->SwitchBox(number)->checkState() == Qt::Checked);
            EXPECT_EQ(param->SwitchBox(4)->text(), QStringLiteral("付款人默认为还款人"));
            // Ticking switch 2 and picking print mode 1 are the only changes; setting 5's "x" is
            // then saved as 0.
            param->SwitchBox(2)->click();
            param->PrintButton(1)->click();
            param->OkButton()->click();
        })
        .Answer(IdOk);
    window->ActionNamed(QStringLiteral("Act_Param"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(askChosen);
    EXPECT_EQ(ticked, (QList<bool>{false, false, true, false}));
    EXPECT_EQ(answers.Seen(), (QStringList{QStringLiteral("参数设置"), QStringLiteral("保存成功.")}));
    QStringList saved;
    for (int number = 1; number <= 5; ++number)
        saved << stored(QStringLiteral("SELECT PName || '=' || PValue FROM UserParameters WHERE ProductID = 100 AND ProgramID = 103021"
                                       " AND ParamNo = ? AND UserID = 7"),
                        {number})
                     .toString();
    EXPECT_EQ(saved, (QStringList{QStringLiteral("收款后打印=1"), QStringLiteral("还款金额允许大于应收金额=1"),
                                  QStringLiteral("病人为团检单位时，还款人默认为团检单位=0"), QStringLiteral("付款人默认为待还款人=1"),
                                  QStringLiteral("付款金额默认为选中金额=0")}));
}

// Each TEST_P above runs once per backend the macro instantiates.
QVDB_INSTANTIATE_BACKENDS(ReceivableWindowsTest);

} // namespace
