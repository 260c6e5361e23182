// The collection editor driven offscreen over real SQLite and PostgreSQL
// databases and the real host (search window, condition dialog, report
// engine): a unit picked in the search window, its open lines loaded through
// the report, the paid amount spread over the chosen lines and over the
// payment kinds, saved through the server's procedure, the receipt printed
// and read back; a refused save leaves nothing written and the editor open.
#include "../print/PrintTestFixture.h"

#include "DataPickerDialog.h"
#include "receivable/QVRate_VCI.h"
#include "receivable/QVRate_VCI1_Edit.h"
#include "schema/QvMoney.h"
#include "frame/uIApplication.h"
#include "ui/uDefine_Fields_Obj.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvVerticalGrid.h"
#include "ui/uReportEmbeded.h"

#include <QAbstractButton>
#include <QAction>
#include <QTableView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QSettings>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString Unit = QStringLiteral("东方机械厂");

QString DueConfig()
{
    // Lists only lines with VDF06 = 0, each ticked, with the remaining due VDF04 - VDF05 shown as
    // VDF04 and the paid column reset to zero. For example, a line of 60 with 20 already paid
    // shows 60 - 20 = 40. Ordering by VDF01 makes the grid follow insertion order, which the
    // tests' line indices rely on.
    const QString sql = QStringLiteral(
        "SELECT d.VDF01 AS VBL01, 1 AS selected, d.VDF03 AS Type, dbo.Money(d.VDF04 - d.VDF05) AS VDF04,"
        " dbo.Money(0) AS VDF05, e.BCE03, d.VDF07 AS VBL18, d.VAA01, d.BAQ01"
        " FROM VDF1 d JOIN BCE1 e ON e.BCE01 = d.BCE01 LEFT JOIN BAQ1 u ON u.BAQ01 = d.BAQ01"
        " WHERE d.VDF06 = 0 AND ((:AType = '1' AND u.BAQ03 = :BAQ03)"
        " OR (:AType = '0' AND CAST(d.VAA01 AS varchar(20)) = :VAA01)) ORDER BY d.VDF01");
    // The query's SQL is HTML-escaped before it goes inside the Sql element, so characters such as
    // <, & or a double quote cannot break the XML. AType is a choice parameter with two options,
    // one per line: 0 filters by patient, 1 by unit.
    return QStringLiteral("<Root><Params><Ie Name=\"AType\" Alias=\"欠款方类型\" Style=\"6\">0=病人\n1=单位</Ie>"
                          "<Ie Name=\"VAA01\" Alias=\"病人ID\" Style=\"0\"/><Ie Name=\"BAQ03\" Alias=\"单位名称\" Style=\"0\"/>"
                          "</Params><DTS><Ie><Sql>") +
           sql.toHtmlEscaped() + QStringLiteral("</Sql></Ie></DTS></Root>");
}

// Every TEST_P runs once per database backend (see the last line). The base fixture supplies run,
// stored, the queue of dialog answers, the host and the captured print jobs.
class CollectionEditorTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        // Test mode is switched on before the base SetUp. Anything written through standard
        // locations, such as the editor's settings file, then lands in a test directory instead of
        // the user's own.
        QStandardPaths::setTestModeEnabled(true);
        TPrintTest::SetUp();
        // A skipped backend or a failed base setup leaves no database to seed, so nothing below
        // may run.
        if (IsSkipped() || HasFatalFailure())
            return;
        const int dept = rows().department(QStringLiteral("07"), QStringLiteral("财务科"));
        collector = rows().employee(QStringLiteral("0701"), QStringLiteral("孙收"), dept, QStringLiteral("07"));
        loginAs(collector, QStringLiteral("孙收"));
        // Program 36 and its Act_Add action are the ones the receivables-window test opens and
        // triggers.
        grantCommand(36, {QStringLiteral("Act_Add")});
        run(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (1, '门诊'), (2, '住院')"));
        // Each payment kind gets rows in AAO1, BBP1 and BBS1. Only 现金 carries the default flag,
        // and the tests see it as the kind that absorbs whatever the other kinds leave of the paid
        // amount.
        for (const auto& [code, name, isDefault] : {std::tuple("01", "现金", 1), std::tuple("02", "银行卡", 0), std::tuple("98", "优惠", 0)}) {
            run(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES (?, ?)"), {QString::fromLatin1(code), QString::fromUtf8(name)});
            run(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES (?, ?)"), {QString::fromUtf8(name), QString::fromLatin1(code)});
            // MAX(BBP01) picks up the row inserted just above. The loop inserts one kind at a
            // time, so each pass reads its own id, which BBS1 then stores in both BBP01 and BBS04.
            const QVariant kind = stored(QStringLiteral("SELECT MAX(BBP01) FROM BBP1"));
            run(QStringLiteral("INSERT INTO BBS1 (BBS01, BBP01, BBS03, BBS04) VALUES ('02', ?, ?, ?)"), {kind, isDefault, kind});
        }
        run(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U01', ?)"), {Unit});
        // At this point BAQ1 holds just this unit, so the query needs no filter. A second unit is
        // added later, and only inside one test.
        unit = stored(QStringLiteral("SELECT BAQ01 FROM BAQ1")).toInt();
        // Both report codes get the same due query, so either code returns the same open lines.
        for (const char* code : {"ZD.1AccountDueInfo", "ZD.AccountDueQuery"})
            run(QStringLiteral("INSERT INTO Report_Objects (Code, Name, Config) VALUES (?, '应收款查询', ?)"),
                {QString::fromLatin1(code), DueConfig()});
        host.library->setParameter(100, 103021, 4, 1, QStringLiteral("1"));   // the payer is the debtor
    }

    void TearDown() override
    {
        // The editor is destroyed first, while the host and the database connection set up by the
        // base fixture still exist.
        editor.reset();
        TPrintTest::TearDown();
    }

    // Inserts one open line owed by the fixture's unit and returns its VDF01 through MAX, which
    // assumes ids grow. The due text must parse, because the optional is dereferenced unchecked.
    // The amount is converted for the backend in use, and the collector is recorded as BCE01.
    int Line(const char* due)
    {
        run(QStringLiteral("INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) VALUES (?, '单位记账', ?, '2026-12-01 10:00:00.000', ?)"),
            {unit, qvdb::moneyToDb(*Currency::parse(due), backend()), collector});
        return stored(QStringLiteral("SELECT MAX(VDF01) FROM VDF1")).toInt();
    }

    // Only literal amounts are passed, so the parse result is dereferenced without a check.
    static Currency Money(const char* text) { return *Currency::parse(text); }

    // The search window offers the unit, the report's condition dialog is
    // accepted as the editor filled it.
    void AnswerPick()
    {
        // The two handlers are consumed in the order the dialogs appear: first the search window,
        // then the condition dialog. Return in the search view takes its current row, which here
        // is the single unit.
        answers
            .Then([](QWidget* dialog) {
                auto* search = qobject_cast<qvhost::DataPickerDialog*>(dialog);
                // The class name and the title are streamed so that a wrong dialog arriving out of
                // order is named in the failure. An ASSERT inside the lambda leaves only the
                // lambda.
                ASSERT_TRUE(search) << (dialog ? dialog->metaObject()->className() : "none") << " "
                                    << (dialog ? dialog->windowTitle().toStdString() : std::string());
                QTest::keyClick(search->view(), Qt::Key_Return);
            })
            .Then([](QWidget* dialog) {
                ASSERT_TRUE(dialog);
                // Accepting the dialog unchanged runs the report with the values the editor put
                // into the conditions.
                static_cast<QDialog*>(dialog)->accept();
            });
    }

    // Picks the unit in an editor shown without a modal loop.
    TfrmQVRate_VCI1_Edit& OpenAndPick()
    {
        // The handler for the editor is queued before those of AnswerPick, so each answer meets
        // its dialog in order. Show passes through the answer queue, which is why it needs a
        // handler of its own.
        editor = std::make_unique<TfrmQVRate_VCI1_Edit>();
        answers.Then([](QWidget* shown) { EXPECT_TRUE(qobject_cast<TfrmQVRate_VCI1_Edit*>(shown)); });   // the editor is always modal
        editor->show();
        AnswerPick();
        // The BAQ03 row is assumed to hold a button editor; its button 0 opens the search window
        // and then the report's condition dialog.
        auto* unitEditor = static_cast<TQvButtonEdit*>(editor->RowOf(QStringLiteral("BAQ03"))->Editor());
        QTest::mouseClick(unitEditor->Button(0), Qt::LeftButton);
        return *editor;
    }

    // Both steps are needed: the value is set first, and the click on button 0 is what spreads it
    // over the lines, which the tests then read back through LinePaid.
    void TypePaid(const QString& text)
    {
        auto* paid = static_cast<TQvButtonEdit*>(editor->RowOf(QStringLiteral("VCI05"))->Editor());
        paid->SetValue(text);
        QTest::mouseClick(paid->Button(0), Qt::LeftButton);
    }

    // A kind's amount typed in the payments grid.
    void TypeKind(const QString& name, const QString& text)
    {
        // The amount is typed with real key events into the kind's line editor so the editor's own
        // checks run. selectAll makes the typed text replace the old amount, and Return commits
        // it. An unknown kind name fails the test.
        TPaymentTable& payments = editor->Payments();
        for (int i = 0; i < payments.KindCount(); ++i) {
            if (payments.KindName(i) != name)
                continue;
            auto* line = qobject_cast<QLineEdit*>(payments.KindRow(i)->Editor(0)->FocusWidget());
            ASSERT_TRUE(line);
            line->setFocus();
            line->selectAll();
            QTest::keyClicks(line, text);
            QTest::keyClick(line, Qt::Key_Return);
            return;
        }
        FAIL() << "no kind " << name.toStdString();
    }

    Currency Kind(const QString& name)
    {
        TPaymentTable& payments = editor->Payments();
        for (int i = 0; i < payments.KindCount(); ++i)
            if (payments.KindName(i) == name)
                return payments.AmountField(i).AsCurrency();
        // The -1 unit sentinel matches no expected amount, so a missing kind shows up as a failed
        // comparison.
        return Currency::fromUnits(-1);
    }

    QList<Currency> LinePaid()
    {
        // Walks the lines in dataset order, the VDF01 order of the query, and collects each line's
        // VDF05. It leaves the cursor at the end.
        QList<Currency> paid;
        TMemTable& lines = editor->Lines();
        for (lines.First(); !lines.Eof(); lines.Next())
            paid << lines.FieldByName(QStringLiteral("VDF05")).AsCurrency();
        return paid;
    }

    void Tick(int index, int selected)
    {
        // The index is zero-based while SetRecNo counts from one, so index 2 is record 3. Edit and
        // Post go through the posted-record path, so the editor reacts as it would to a click.
        TMemTable& lines = editor->Lines();
        lines.SetRecNo(index + 1);
        lines.Edit();
        lines.FieldByName(QStringLiteral("selected")).SetAsInteger(selected);
        lines.Post();
    }

    // Reads a single money value back and converts it from the backend's storage form, so it
    // compares with Currency values.
    Currency Stored(const QString& sql, const QVariantList& values = {}) { return qvdb::moneyFromDb(stored(sql, values), backend()); }

    // Answers the next message box (the module's or, for an error raised
    // in an action, the host's) with OK and keeps its text.
    void AnswerMessage(QStringList& seen)
    {
        // The handler must be queued before the action that raises the message. seen is captured
        // by reference, so it has to outlive the trigger. A null dialog means nothing was shown as
        // a widget, so the text is taken from the queue's last seen entry, after its " | "
        // separator.
        answers.Then([this, &seen](QWidget* dialog) {
            if (!dialog) {
                seen << answers.Seen().last().section(QStringLiteral(" | "), 1);
                return;
            }
            auto* box = qobject_cast<TMsgBoxEx*>(dialog);
            seen << (box ? box->Message() : dialog->windowTitle());
            static_cast<QDialog*>(dialog)->done(mrOk);
        });
    }

    // The employee id, used both for the login and as BCE01 on every line.
    int collector = 0;
    // The BAQ01 of the fixture's unit.
    int unit = 0;
    // Owned here so TearDown can destroy the editor in the right order.
    std::unique_ptr<TfrmQVRate_VCI1_Edit> editor;
};

TEST_P(CollectionEditorTest, TheAmountIsSpreadExactlyOverTheChosenLinesAndTheKindsAndSavedAsOneCollection)
{
    const int first = Line("60");
    const int second = Line("60");
    const int third = Line("30.5");
    OpenAndPick();
    // Zero pending answers means the editor, the search window and the condition dialog each
    // consumed its handler.
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(editor->Lines().RecordCount(), 3);
    // The due total is the sum of all three ticked lines: 60 + 60 + 30.5 = 150.5.
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("150.5"));
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI06")).AsString(), Unit) << "the payer is the debtor";
    EXPECT_EQ(editor->SelectedLabel()->text(), QStringLiteral("选中金额合计：150.5"));

    // Unticking the third line drops its 30.5, giving 120.
    Tick(2, 0);
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("120"));
    EXPECT_EQ(editor->SelectedLabel()->text(), QStringLiteral("选中金额合计：120"));

    // The spread fills chosen lines in order: the first takes its full 60, and the second takes
    // the rest, 100.0001 - 60 = 40.0001. The fourth decimal place checks that nothing is rounded
    // away.
    TypePaid(QStringLiteral("100.0001"));
    EXPECT_EQ(LinePaid(), (QList<Currency>{Money("60"), Money("40.0001"), Money("0")}))
        << "the first line in full, the rest on the second, the unchosen one untouched";
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("100.0001"));

    TypeKind(QStringLiteral("银行卡"), QStringLiteral("30"));
    // The balancing kind takes what the others leave: 100.0001 - 30 = 70.0001.
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("70.0001"));
    TypeKind(QStringLiteral("优惠"), QStringLiteral("5"));
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("70.0001")) << "a discount does not lower the balancing kind";
    QStringList seen;
    AnswerMessage(seen);
    // 100.0002 for the bank card plus 5 of discount exceeds the 100.0001 paid, so the test expects
    // a refusal message and the previous 30 restored.
    TypeKind(QStringLiteral("银行卡"), QStringLiteral("100.0002"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("病人所交金额大于应付金额，请检查.")});
    EXPECT_EQ(Kind(QStringLiteral("银行卡")), Money("30")) << "refused and restored";
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("70.0001"));
    // The discount goes back to 0, so the two kinds saved, 70.0001 + 30, add up to exactly the
    // paid 100.0001. The checks on VBL1 expect exactly these two kinds.
    TypeKind(QStringLiteral("优惠"), QStringLiteral("0"));

    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(seen.last(), QStringLiteral("操作成功."));
    const int saved = editor->NewCollection();
    ASSERT_GT(saved, 0);
    EXPECT_EQ(editor->result(), mrOk);
    EXPECT_EQ(Stored(QStringLiteral("SELECT VCI05 FROM VCI1 WHERE VCI01 = ?"), {saved}), Money("100.0001"));
    EXPECT_EQ(stored(QStringLiteral("SELECT VCI06 FROM VCI1 WHERE VCI01 = ?"), {saved}).toString(), Unit);
    // The unticked third line is still 0 in the database, so the save wrote nothing on it.
    EXPECT_EQ(Stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {first}), Money("60"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {second}), Money("40.0001"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {third}), Money("0"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VCI01 = ? AND VBL14 = '现金'"), {saved}), Money("70.0001"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT SUM(VBL13) FROM VBL1 WHERE VCI01 = ? AND VBL14 = '银行卡'"), {saved}), Money("30"));
}

TEST_P(CollectionEditorTest, SpreadingRefusesWithoutLinesOrChoiceAndAnOverpaymentLandsOnTheLastChosenLine)
{
    Line("60");
    Line("60");
    // The overpay parameter is set before the editor opens.
    host.library->setParameter(100, 103021, 2, 1, QStringLiteral("1"));   // overpaying allowed
    OpenAndPick();
    TypePaid(QStringLiteral("150"));
    // With overpaying allowed, 150 fills the first line with 60 and puts the excess on the last
    // chosen line: 150 - 60 = 90.
    EXPECT_EQ(LinePaid(), (QList<Currency>{Money("60"), Money("90")}));

    QStringList seen;
    AnswerMessage(seen);
    // Both lines were ticked, so inverting leaves none chosen. The next spread then meets no
    // chosen line and shows the message queued just above.
    editor->ActionNamed(QStringLiteral("Act_Invert"))->trigger();
    EXPECT_EQ(editor->SelectedLabel()->text(), QStringLiteral("选中金额合计：0"));
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("120")) << "反选 leaves the header";
    TypePaid(QStringLiteral("10"));
    EXPECT_EQ(seen, QStringList{QStringLiteral("请选择应收款记录。")});
    EXPECT_EQ(answers.Pending(), 0);
}

TEST_P(CollectionEditorTest, ASmallerAmountSpreadAfterALargerOneLeavesNothingOnTheLaterChosenLinesAndIsSaved)
{
    const int first = Line("60");
    const int second = Line("60");
    const int third = Line("60");
    const int unchosen = Line("20");
    OpenAndPick();
    TypePaid(QStringLiteral("200"));
    // 200 covers the four dues exactly: 60 + 60 + 60 + 20.
    ASSERT_EQ(LinePaid(), (QList<Currency>{Money("60"), Money("60"), Money("60"), Money("20")}));
    Tick(3, 0);   // unchosen now, it keeps its 20

    struct Step {
        const char* paid;
        QList<Currency> lines;
    };
    // Each step spreads afresh from the first chosen line and clears the later chosen ones, while
    // the unchosen fourth line keeps its 20. For example, 120.0001 gives 60, 60 and 0.0001, and
    // then 0.5 leaves only 0.5 on the first line.
    const QList<Step> steps = {
        {"100", {Money("60"), Money("40"), Money("0"), Money("20")}},
        {"50", {Money("50"), Money("0"), Money("0"), Money("20")}},
        {"120.0001", {Money("60"), Money("60"), Money("0.0001"), Money("20")}},
        {"0.5", {Money("0.5"), Money("0"), Money("0"), Money("20")}},
    };
    for (const Step& step : steps) {
        TypePaid(QString::fromLatin1(step.paid));
        EXPECT_EQ(LinePaid(), step.lines) << "after spreading " << step.paid;
    }

    QStringList seen;
    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(seen, QStringList{QStringLiteral("操作成功.")});
    const int saved = editor->NewCollection();
    ASSERT_GT(saved, 0);
    EXPECT_EQ(Stored(QStringLiteral("SELECT VCI05 FROM VCI1 WHERE VCI01 = ?"), {saved}), Money("0.5"));
    // The unchosen line shows 20 in the grid but is stored as 0, so only chosen lines are written.
    for (const auto& [line, paid] : {std::pair(first, "0.5"), std::pair(second, "0"), std::pair(third, "0"), std::pair(unchosen, "0")})
        EXPECT_EQ(Stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {line}), Money(paid)) << "line " << line;
}

TEST_P(CollectionEditorTest, ARefusedSaveWritesNothingAndKeepsTheEditorOpenWithWhatWasTyped)
{
    const int line = Line("60");
    OpenAndPick();
    TypePaid(QStringLiteral("50"));
    editor->Header().Edit();
    editor->Header().FieldByName(QStringLiteral("VCI07")).SetAsString(QStringLiteral("三月份体检费"));
    editor->Header().Post();
    // Another workstation settles the line meanwhile: the server refuses.
    run(QStringLiteral("UPDATE VDF1 SET VDF05 = VDF04, VDF06 = 1 WHERE VDF01 = ?"), {line});

    QStringList seen;
    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_NE(seen.first(), QStringLiteral("操作成功."));
    // No collection header and no payment rows exist after the refusal, so the save left nothing
    // behind.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VCI1")).toInt(), 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VBL1")).toInt(), 0);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->NewCollection(), 0);
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI07")).AsString(), QStringLiteral("三月份体检费"));
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("50"));
    EXPECT_EQ(LinePaid(), QList<Currency>{Money("50")});

    // Without a payer and a unit the save stops before the server.
    editor->Header().Edit();
    // Both the payer and the unit are cleared. The test then expects the check to stop the save
    // with a message and move the focus to the payer row.
    editor->Header().FieldByName(QStringLiteral("VCI06")).SetAsString(QString());
    editor->Header().FieldByName(QStringLiteral("BAQ03")).SetAsString(QString());
    editor->Header().Post();
    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(seen.last(), QStringLiteral("付款人不能为空."));
    EXPECT_EQ(editor->HeaderGrid()->FocusedRow(), editor->RowOf(QStringLiteral("VCI06")));
}

TEST_P(CollectionEditorTest, TheReceivablesWindowOpensTheEditorListsTheSavedCollectionAndItsReceiptIsPrinted)
{
    Line("80");
    // A receipt format with a VCI01 variable; the printed text is later expected to read 收款收据
    // followed by the saved id.
    const int receipt = addFormat(TfrmQVRate_VCI1_Edit::ReportCode, QStringLiteral("收据"),
                                  QStringLiteral(R"(<Report version="1" name="收据">
  <Page paper="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <Variable name="VCI01" default=""/>
  <Title height="10"><Text x="0" y="0" w="150" h="8">收款收据 [VCI01]</Text></Title>
</Report>)"),
                                  true);
    ASSERT_GT(receipt, 0);
    // With this setting at 0, the test expects the receipt printed without any question; the last
    // test sets 2 and expects a question first.
    storeUserParameter(103021, 1, QStringLiteral("收款后打印"), QStringLiteral("0"));
    TfrmQVRate_VCI window;
    // Shown as a standalone window rather than embedded, with the program id that SetUp granted
    // Act_Add for.
    window.SetEmbedInHost(false);
    window.SetProgramID(36);
    window.show();
    ASSERT_EQ(window.Collections().RecordCount(), 0);

    int saved = 0;
    QStringList seen;
    // The editor is modal inside Act_Add, so the whole pick, pay and save happens in this handler,
    // and the new id is read before the dialog closes.
    answers.Then([&](QWidget* dialog) {
        auto* edit = qobject_cast<TfrmQVRate_VCI1_Edit*>(dialog);
        ASSERT_TRUE(edit);
        AnswerPick();
        auto* unitEditor = static_cast<TQvButtonEdit*>(edit->RowOf(QStringLiteral("BAQ03"))->Editor());
        QTest::mouseClick(unitEditor->Button(0), Qt::LeftButton);
        auto* paid = static_cast<TQvButtonEdit*>(edit->RowOf(QStringLiteral("VCI05"))->Editor());
        paid->SetValue(QStringLiteral("80"));
        QTest::mouseClick(paid->Button(0), Qt::LeftButton);
        AnswerMessage(seen);
        edit->ActionNamed(QStringLiteral("Act_Save"))->trigger();
        saved = edit->NewCollection();
    });
    window.ActionNamed(QStringLiteral("Act_Add"))->trigger();
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(seen, QStringList{QStringLiteral("操作成功.")});
    ASSERT_GT(saved, 0);
    // After the editor closes with OK, the window reloads and lists the one saved collection.
    ASSERT_EQ(window.Collections().RecordCount(), 1) << "reloaded after OK";
    EXPECT_EQ(window.Collections().FieldByName(QStringLiteral("VCI01")).AsInteger(), saved);
    EXPECT_EQ(window.Collections().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("80"));
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printedText(0).all().contains(QStringLiteral("收款收据 %1").arg(saved))) << printedText(0).all().toStdString();
}

TEST_P(CollectionEditorTest, AfterInvertingTheSaveSpreadsThePaidAmountAgainAndTheDocumentListsEveryLine)
{
    const int first = Line("60");
    const int second = Line("60");
    OpenAndPick();
    // Only the first line stays chosen, so the 50 lands there and the second line keeps 0.
    Tick(1, 0);
    TypePaid(QStringLiteral("50"));
    EXPECT_EQ(LinePaid(), (QList<Currency>{Money("50"), Money("0")}));
    // Inverting moves the choice to the second line, but the paid amount and the header's due stay
    // as they were.
    editor->ActionNamed(QStringLiteral("Act_Invert"))->trigger();   // now the second line only
    EXPECT_EQ(editor->SelectedLabel()->text(), QStringLiteral("选中金额合计：60"));
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("60")) << "the header stays";
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("50"));

    const QString packetPath = QDir(QvApplication->GetPathInfo().WorkFolder).filePath(QStringLiteral("VCI1.XML"));
    // The old packet is removed first, so the file read afterwards can only come from this save.
    QFile::remove(packetPath);
    QStringList seen;
    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(seen, QStringList{QStringLiteral("操作成功.")});
    // The save spread the 50 again over the line now chosen, so the first line ends at 0.
    EXPECT_EQ(Stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {first}), Money("0"));
    EXPECT_EQ(Stored(QStringLiteral("SELECT VDF05 FROM VDF1 WHERE VDF01 = ?"), {second}), Money("50")) << "spread again over the chosen line";

    QFile packet(packetPath);
    ASSERT_TRUE(packet.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(packet.readAll());
    // Takes the text between the first <VBL> and the next </VBL> and counts one Ie element per
    // line. Two elements mean the unchosen line is listed as well.
    const QString lines = text.section(QStringLiteral("<VBL>"), 1).section(QStringLiteral("</VBL>"), 0, 0);
    EXPECT_EQ(lines.count(QStringLiteral("<Ie ")), 2) << "the unchosen line too: " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("VBL14=\"现金\""))) << text.toStdString();
}

TEST_P(CollectionEditorTest, ALinesPaidAmountBecomesThePaidAmountAndCannotExceedItsDue)
{
    Line("60");
    Line("60");
    OpenAndPick();
    const auto typeLinePaid = [&](int index, const char* amount) {
        TMemTable& lines = editor->Lines();
        lines.SetRecNo(index + 1);
        lines.Edit();
        lines.FieldByName(QStringLiteral("VDF05")).SetAsCurrency(Money(amount));
        lines.Post();
    };
    typeLinePaid(1, "20");
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("20"));
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("20"));
    // 60.0001 exceeds the first line's due of 60, so posting throws. Cancel drops the edit that is
    // still pending, so the line stays at 0.
    EXPECT_THROW(typeLinePaid(0, "60.0001"), std::exception);
    editor->Lines().Cancel();
    EXPECT_EQ(LinePaid(), (QList<Currency>{Money("0"), Money("20")}));

    // With only the first line ticked, the due becomes 60.
    Tick(1, 0);
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("60"));
    editor->ActionNamed(QStringLiteral("Act_SelectAll"))->trigger();   // the header does not follow 全选
    typeLinePaid(0, "15");
    // The paid amount is the sum of the lines' paid values: 15 + the earlier 20 = 35. Ticks alone
    // change neither this nor the due.
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("35")) << "a paid amount, not a tick";
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("60"));
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("35"));
}

TEST_P(CollectionEditorTest, APatientOfAGroupExaminationUnitPaysThroughTheUnitAndOwesOnlyTheirOwnLines)
{
    host.library->setParameter(100, 103021, 3, 1, QStringLiteral("1"));   // the group unit pays for its patients
    host.library->setParameter(100, 103021, 5, 1, QStringLiteral("1"));   // the paid amount follows the selection
    run(QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA10) VALUES ('P1', '赵体检', 41)"));
    const int patient = stored(QStringLiteral("SELECT MAX(VAA01) FROM VAA1")).toInt();
    // The patient has two registrations: an older one naming a different unit, and a later one
    // naming the fixture's unit. The test expects the payer to come from the later one.
    run(QStringLiteral("INSERT INTO PEB1 (VAA01, BAQ01, PEB03, PEB04) VALUES (?, ?, '旧单位', '2025-01-01'), (?, ?, ?, '2026-06-01')"),
        {patient, unit, patient, unit, Unit});
    for (const char* due : {"12.5", "7.5"})
        run(QStringLiteral("INSERT INTO VDF1 (VAA01, VDF03, VDF04, VDF07, BCE01) VALUES (?, '体检', ?, '2026-12-01 10:00:00.000', ?)"),
            {patient, qvdb::moneyToDb(Money(due), backend()), collector});
    // The unit's own line carries no VAA01, so a patient-based search does not return it.
    Line("60");   // the unit's own line is not the patient's

    editor = std::make_unique<TfrmQVRate_VCI1_Edit>();
    // This answer only absorbs the editor being shown.
    answers.Then([](QWidget*) {});
    editor->show();
    AnswerPick();
    // The pick starts from the patient row's button this time; the queued search and condition
    // answers serve it just as they do for the unit.
    QTest::mouseClick(static_cast<TQvButtonEdit*>(editor->RowOf(QStringLiteral("VAA05"))->Editor())->Button(0), Qt::LeftButton);
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VAA05")).AsString(), QStringLiteral("赵体检"));
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VAA10")).AsInteger(), 41);
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI06")).AsString(), Unit) << "the latest registration's unit pays";
    ASSERT_EQ(editor->Lines().RecordCount(), 2);
    // With parameter 5 on, the paid amount follows the ticked lines: 12.5 + 7.5 = 20.
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("20"));
    EXPECT_EQ(LinePaid(), (QList<Currency>{Money("12.5"), Money("7.5")}));
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("20"));

    Tick(0, 0);
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI05")).AsCurrency(), Money("7.5")) << "the paid amount follows the ticks";
    EXPECT_EQ(Kind(QStringLiteral("现金")), Money("7.5"));

    QStringList seen;
    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(seen, QStringList{QStringLiteral("操作成功.")});
    const int saved = editor->NewCollection();
    ASSERT_GT(saved, 0);
    EXPECT_EQ(stored(QStringLiteral("SELECT VAA01 FROM VCI1 WHERE VCI01 = ?"), {saved}).toInt(), patient);
    EXPECT_EQ(Stored(QStringLiteral("SELECT SUM(VDF05) FROM VDF1 WHERE VAA01 = ?"), {patient}), Money("7.5"));
}

TEST_P(CollectionEditorTest, SiteDefinedFieldsAreShownWhenSwitchedOnAndSavedWithTheCollection)
{
    // Defines one site field, InvoiceNo, for the collection table.
    run(QStringLiteral("INSERT INTO BPO1 (TableCode, GroupName, GroupOrder, FieldOrder, FieldName, FieldCaption, FieldShow)"
                       " VALUES ('VCI1', '基本信息', 1, 1, 'InvoiceNo', '发票号', 0)"));
    Line("40");
    OpenAndPick();
    // The attribute grid stays hidden until parameter 114 below is switched on.
    EXPECT_FALSE(editor->AttributeGrid()->isVisible()) << "switched off by default";
    // The first editor is destroyed before a second one is opened, so only one editor exists at a
    // time.
    editor.reset();

    host.library->setParameter(9999, 9999, 114, 1, QStringLiteral("1"));
    OpenAndPick();
    ASSERT_TRUE(editor->AttributeGrid()->isVisible());
    TcxEditorRowEx* invoice = nullptr;
    for (int i = 0; i < editor->AttributeGrid()->RowCount(); ++i)
        if (auto* row = qobject_cast<TcxEditorRowEx*>(editor->AttributeGrid()->Row(i)); row && row->FieldName == QLatin1String("InvoiceNo"))
            invoice = row;
    ASSERT_TRUE(invoice);
    invoice->SetValueText(QStringLiteral("FP-0042"));
    TypePaid(QStringLiteral("40"));
    QStringList seen;
    AnswerMessage(seen);
    editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
    EXPECT_EQ(seen, QStringList{QStringLiteral("操作成功.")});
    // The saved ATTRS text is expected to hold both the field name and the typed value.
    const QString attributes = stored(QStringLiteral("SELECT ATTRS FROM VCI1 WHERE VCI01 = ?"), {editor->NewCollection()}).toString();
    EXPECT_TRUE(attributes.contains(QStringLiteral("InvoiceNo"))) << attributes.toStdString();
    EXPECT_TRUE(attributes.contains(QStringLiteral("FP-0042"))) << attributes.toStdString();
}

TEST_P(CollectionEditorTest, TheCombinedSearchLoadsTheLinesThroughTheReportGridAndItsSwitchIsKeptForTheUser)
{
    // Removing the settings file makes the combined-search switch start off.
    QFile::remove(TfrmQVRate_VCI1_Edit::SettingsPath());
    Line("60");
    Line("25.25");
    // A second unit with a line of 7. The BAQ03 filter of the search leaves that line out.
    run(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U02', '西山学校')"));
    run(QStringLiteral("INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) VALUES (?, '单位记账', ?, '2026-12-01 10:00:00.000', ?)"),
        {stored(QStringLiteral("SELECT BAQ01 FROM BAQ1 WHERE BAQ02 = 'U02'")), qvdb::moneyToDb(Money("7"), backend()), collector});

    editor = std::make_unique<TfrmQVRate_VCI1_Edit>();
    answers.Then([](QWidget*) {});
    editor->show();
    // Lets the shown editor finish the work it queued before the switch and the search box are
    // checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->CombinedSearch()->isChecked());
    EXPECT_FALSE(editor->SearchBox()->isVisible());
    EXPECT_EQ(editor->SearchBox()->title(), QStringLiteral("应收款查询"));
    editor->CombinedSearch()->click();
    EXPECT_TRUE(editor->SearchBox()->isVisible());
    editor->SearchGrid()->ParamRow(QStringLiteral("AType"))->Editor()->SetValue(QStringLiteral("1"));
    editor->SearchGrid()->ParamRow(QStringLiteral("BAQ03"))->Editor()->SetValue(Unit);
    editor->ActionNamed(QStringLiteral("Act_Search"))->trigger();
    ASSERT_EQ(editor->Lines().RecordCount(), 2) << editor->SearchGrid()->GetParams().toStdString();
    // Only the fixture unit's two lines are loaded: 60 + 25.25 = 85.25.
    EXPECT_EQ(editor->Header().FieldByName(QStringLiteral("VCI04")).AsCurrency(), Money("85.25"));
    EXPECT_EQ(editor->SelectedLabel()->text(), QStringLiteral("选中金额合计：85.25"));
    editor.reset();

    editor = std::make_unique<TfrmQVRate_VCI1_Edit>();
    answers.Then([](QWidget*) {});
    editor->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(editor->CombinedSearch()->isChecked()) << "kept in " << TfrmQVRate_VCI1_Edit::SettingsPath().toStdString();
    EXPECT_TRUE(editor->SearchBox()->isVisible());
    editor->CombinedSearch()->click();
    editor.reset();
    // Switching the option off and destroying the editor leaves Params/Assembly stored as 0 in the
    // settings file.
    EXPECT_EQ(QSettings(TfrmQVRate_VCI1_Edit::SettingsPath(), QSettings::IniFormat).value(QStringLiteral("Params/Assembly")).toInt(), 0);
}

TEST_P(CollectionEditorTest, AskingToPrintPrintsTheReceiptOnYesOnlyAndSavesEitherWay)
{
    addFormat(TfrmQVRate_VCI1_Edit::ReportCode, QStringLiteral("收据"),
              QStringLiteral(R"(<Report version="1" name="收据">
  <Page paper="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <Variable name="VCI01" default=""/>
  <Title height="10"><Text x="0" y="0" w="150" h="8">收款收据 [VCI01]</Text></Title>
</Report>)"),
              true);
    // With this setting at 2, the editor asks before printing.
    storeUserParameter(103021, 1, QStringLiteral("收款后打印"), QStringLiteral("2"));
    Line("10");
    Line("10");
    // One collection is saved per answer. The No round runs first, unticks the second line and
    // pays the first; the Yes round then pays a line again.
    for (const int answer : {mrNo, mrYes}) {
        OpenAndPick();
        if (answer == mrNo)
            Tick(1, 0);   // the first line now, the second one next time
        TypePaid(QStringLiteral("10"));
        QStringList seen;
        // Queued before the success handler, because the question comes first and its answer
        // decides whether anything prints.
        answers.Then([&seen, answer](QWidget* dialog) {
            auto* box = qobject_cast<TMsgBoxEx*>(dialog);
            ASSERT_TRUE(box);
            seen << box->Message();
            box->done(answer);
        });
        AnswerMessage(seen);
        editor->ActionNamed(QStringLiteral("Act_Save"))->trigger();
        EXPECT_EQ(seen, (QStringList{QStringLiteral("是否打印？"), QStringLiteral("操作成功.")}));
        EXPECT_GT(editor->NewCollection(), 0);
        EXPECT_EQ(printed.size(), answer == mrNo ? 0 : 1);
        if (answer == mrYes && !printed.isEmpty()) {
            EXPECT_TRUE(printedText(0).all().contains(QStringLiteral("收款收据 %1").arg(editor->NewCollection())));
        }
        editor.reset();
    }
    // Two collection headers exist, so both answers saved.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM VCI1")).toInt(), 2);
}

// Runs each TEST_P above once for every backend the test database supports.
QVDB_INSTANTIATE_BACKENDS(CollectionEditorTest);

} // namespace
