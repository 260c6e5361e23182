// The receivables window's receipt over real SQLite and PostgreSQL databases
// and the host's report engine printing into PDF files: 打印, 预览报表 and
// 设计报表 on the focused collection with the format chosen in "报表格式",
// nothing at all with an empty list.
#include "PrintTestFixture.h"

#include "AmountInWords.h"
#include "SavedCollection.h"
#include "receivable/QVRate_VCI.h"
#include "report/DesignerWindow.h"
#include "report/PreviewWindow.h"
#include "report/ReportService.h"
#include "schema/QvMoney.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every format in these tests is added under this code; with two formats added under it, the
// picker lists exactly two entries.
const QString ReceiptCode = QStringLiteral("QV.Rate.U.000001");

// A format that only names the collection it was given.
QString ShortLayout(const QString& title)
{
    // The title fills both the report's name and its title text, followed by the VCI01 variable;
    // the picker test finds "简易收据 <key>" printed, so the variable carries the printed collection's
    // VCI01, e.g. "简易收据 5" for collection 5.
    return QStringLiteral(R"(<Report version="1" name="%1">
  <Page paper="A5" orientation="landscape" left="10" top="10" right="10" bottom="10"/>
  <Variable name="VCI01" default=""/>
  <Title height="10"><Text x="0" y="0" w="150" h="8">%1 [VCI01]</Text></Title>
</Report>)")
        .arg(title);
}

class ReceiptPrintingTest : public qvtest::TPrintTest {
protected:
    // The base SetUp may skip the test or fail fatally, and returning then keeps the rows below
    // from being written after the base has given up.
    void SetUp() override
    {
        TPrintTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const int dept = rows().department(QStringLiteral("07"), QStringLiteral("财务科"));
        collector = rows().employee(QStringLiteral("0701"), QStringLiteral("孙收"), dept, QStringLiteral("07"));
        loginAs(collector, QStringLiteral("孙收"));
        // Program 36 is granted with no extra actions, yet printing, previewing and designing
        // still run, so those actions need nothing listed here.
        grantCommand(36, {});
        run(QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (1, '门诊'), (2, '住院')"));
        run(QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES ('01', '现金'), ('02', '银行卡')"));
        run(QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES ('现金', '01'), ('银行卡', '02')"));
        run(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U01', '东方机械厂')"));
        // BAQ01 is left to the database, so it is read back; the SELECT has no WHERE and relies on
        // this being the only BAQ1 row.
        unit = stored(QStringLiteral("SELECT BAQ01 FROM BAQ1")).toInt();
    }

    void TearDown() override
    {
        // The window is destroyed before the base TearDown runs, so nothing the base releases is
        // still in use by it.
        window.reset();
        TPrintTest::TearDown();
    }

    // The demo's receipt layout as the default format.
    int DemoReceipt()
    {
        QFile layout(QStringLiteral(QV_DEMO_REPORTS_DIR "/QV.Rate.U.000001.xml"));
        // A failed open is only an EXPECT: the test goes on and adds the format with empty text.
        EXPECT_TRUE(layout.open(QIODevice::ReadOnly));
        // The final true makes this the default format, the one the picker shows chosen when the
        // window opens.
        return addFormat(ReceiptCode, QStringLiteral("应收款收款收据"), QString::fromUtf8(layout.readAll()), true);
    }

    // A unit's collection of `paid` on a line of `due`, saved today through
    // the editor's procedure.
    int Collect(const char* due, const char* paid, const QTime& at)
    {
        // The due line is booked to the fixture's unit, and its amount goes through moneyToDb
        // because the stored form of money depends on the backend; Collect("1500", "1234.56",
        // 10:00) gives a line due 1500 with a collection of 1234.56 on it.
        run(QStringLiteral("INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) VALUES (?, '单位记账', ?, '2026-12-01 10:00:00.000', ?)"),
            {unit, qvdb::moneyToDb(*Currency::parse(due), backend()), collector});
        // The new line's key is taken as the largest VDF01, which holds because lines are inserted
        // one at a time.
        const int line = stored(QStringLiteral("SELECT MAX(VDF01) FROM VDF1")).toInt();
        // The collection is dated today because the window opens on today's collections of the
        // signed-in employee; only the time varies between calls.
        return qvtest::SaveUnitCollection(db(), line, QString::fromLatin1(paid), collector,
                                          QDateTime(QDate::currentDate(), at));
    }

    // VCI02 is the number the receipt prints after 收据号.
    QString Number(int collection) { return stored(QStringLiteral("SELECT VCI02 FROM VCI1 WHERE VCI01 = ?"), {collection}).toString(); }

    // Each call replaces the previous window; it is shown standalone, with program 36 matching the
    // grant made in SetUp.
    TfrmQVRate_VCI& Open()
    {
        window = std::make_unique<TfrmQVRate_VCI>();
        window->SetEmbedInHost(false);
        window->SetProgramID(36);
        window->show();
        return *window;
    }

    // An ASSERT in a helper returns only from the helper, so the calling test keeps running after
    // a failed locate.
    void Focus(int collection) { ASSERT_TRUE(window->Collections().Locate(QStringLiteral("VCI01"), QVariant(collection))); }
    // The name must be an action the window has, since the result is triggered without a check.
    void Trigger(const char* action) { window->ActionNamed(QString::fromLatin1(action))->trigger(); }

    int collector = 0;
    int unit = 0;
    std::unique_ptr<TfrmQVRate_VCI> window;
};

TEST_P(ReceiptPrintingTest, ThePrintActionsAndTheFormatPickerAreOnTheToolbarAndTheMenuListsHelp)
{
    DemoReceipt();
    TfrmQVRate_VCI& w = Open();
    const QList<std::pair<const char*, QString>> captions = {{"Act_Print", QStringLiteral("打印")},
                                                             {"Act_Preview", QStringLiteral("预览报表")},
                                                             {"Act_Design", QStringLiteral("设计报表")},
                                                             {"Act_Help", QStringLiteral("帮助")}};
    // Streaming the name makes a failed comparison say which action's caption was wrong.
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(w.ActionNamed(QString::fromLatin1(name))->text(), caption) << name;
    EXPECT_EQ(w.ActionNamed(QStringLiteral("Act_Help"))->shortcut(), QKeySequence(Qt::Key_F1));

    // 打印 drops down 预览报表 and 设计报表; the picker stands beside it.
    auto* bar = w.findChild<QToolBar*>();
    ASSERT_TRUE(bar);
    QToolButton* print = nullptr;
    // The print button is found by its default action rather than by text; if several matched, the
    // last one would be kept.
    for (auto* button : bar->findChildren<QToolButton*>())
        if (button->defaultAction() == w.ActionNamed(QStringLiteral("Act_Print")))
            print = button;
    ASSERT_TRUE(print);
    ASSERT_TRUE(print->menu());
    // The drop-down must hold exactly the preview action and then the design action, in that
    // order.
    EXPECT_EQ(print->menu()->actions(), (QList<QAction*>{w.ActionNamed(QStringLiteral("Act_Preview")), w.ActionNamed(QStringLiteral("Act_Design"))}));
    ASSERT_TRUE(w.ReportPicker());
    EXPECT_EQ(w.ReportPicker()->objectName(), QStringLiteral("cmb_Report"));
    EXPECT_EQ(w.ReportPicker()->accessibleName(), QStringLiteral("报表格式"));
    bool labelled = false;
    // A label counts only if its buddy is the picker, which ties the caption to that combo box.
    for (auto* label : bar->findChildren<QLabel*>())
        labelled |= label->text() == QStringLiteral("报表格式") && label->buddy() == w.ReportPicker();
    EXPECT_TRUE(labelled);

    // The main menu: 基本操作, 辅助操作, 参数设置, 帮助, 关闭.
    QStringList menu;
    // Only the tool button captioned 菜单 contributes; separators are skipped so the five entries
    // are compared in order, and without such a button the list stays empty and the check fails.
    for (auto* button : bar->findChildren<QToolButton*>())
        if (button->text() == QStringLiteral("菜单"))
            for (QAction* entry : button->menu()->actions())
                if (!entry->isSeparator())
                    menu << entry->text();
    EXPECT_EQ(menu, (QStringList{QStringLiteral("基本操作"), QStringLiteral("辅助操作"), QStringLiteral("参数设置"), QStringLiteral("帮助"),
                                 QStringLiteral("关闭")}));
}

TEST_P(ReceiptPrintingTest, AnEmptyListPrintsPreviewsAndDesignsNothing)
{
    DemoReceipt();
    // The design right is defined and granted so that, with rows present, 设计报表 would open the
    // designer; here only the empty list holds it back.
    privileges->define(qvreport::DesignRight);
    privileges->grant(qvreport::DesignRight);
    Open();
    ASSERT_TRUE(window->Collections().IsEmpty());
    for (const char* action : {"Act_Print", "Act_Preview", "Act_Design"})
        Trigger(action);   // a preview or designer shown would fail the answerer: none is expected
    // No PDF was written, the answerer saw no window or message, and the host logged no message.
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_TRUE(answers.Seen().isEmpty()) << answers.Seen().join(u'\n').toStdString();
    EXPECT_TRUE(host.app->messages().isEmpty());
}

TEST_P(ReceiptPrintingTest, TheFocusedCollectionsReceiptIsPrintedOrPreviewedWithItsNumberAndAmount)
{
    DemoReceipt();
    // Two collections on separate lines, at 09:00 and 10:00, both today.
    const int first = Collect("200", "86.5", QTime(9, 0));
    const int second = Collect("1500", "1234.56", QTime(10, 0));
    Open();
    ASSERT_EQ(window->Collections().RecordCount(), 2);

    // Printing takes the focused collection only, so the first one's number must be absent from
    // the receipt.
    Focus(second);
    Trigger("Act_Print");
    ASSERT_EQ(printed.size(), 1);
    const QString receipt = printedText(0).all();
    EXPECT_TRUE(receipt.contains(QStringLiteral("收据号：") + Number(second))) << receipt.toStdString();
    EXPECT_FALSE(receipt.contains(Number(first)));
    EXPECT_TRUE(receipt.contains(QStringLiteral("付款人：东方机械厂")));
    // 1234.56 is printed with a thousands separator and two decimals, and the amount in words must
    // match what qvhost::amountInWords gives for it.
    EXPECT_TRUE(receipt.contains(QStringLiteral("实收金额：¥1,234.56"))) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(qvhost::amountInWords(*Currency::parse("1234.56"))));

    // The preview shows the other one, printed from the preview.
    Focus(first);
    // The handler runs on the next window shown; its ASSERTs return from the handler only, and
    // Pending() of 0 afterwards proves it ran. Printing from the preview writes the second PDF.
    answers.Then([](QWidget* shown) {
        auto* preview = qobject_cast<qvreport::PreviewWindow*>(shown);
        ASSERT_TRUE(preview);
        ASSERT_TRUE(preview->printAction()->isEnabled()) << "printing allowed from the window's preview";
        preview->printAction()->trigger();
        preview->reject();
    });
    Trigger("Act_Preview");
    EXPECT_EQ(answers.Pending(), 0);
    ASSERT_EQ(printed.size(), 2);
    const QString previewed = printedText(1).all();
    EXPECT_TRUE(previewed.contains(QStringLiteral("收据号：") + Number(first))) << previewed.toStdString();
    // 86.5 is padded to two decimals, 86.50.
    EXPECT_TRUE(previewed.contains(QStringLiteral("实收金额：¥86.50")));
    EXPECT_TRUE(previewed.contains(qvhost::amountInWords(*Currency::parse("86.5"))));
}

TEST_P(ReceiptPrintingTest, DesigningAsksTheUsersDesignRight)
{
    DemoReceipt();
    Collect("20", "20", QTime(9, 0));
    Open();
    Trigger("Act_Design");   // no design right: no designer, no message
    EXPECT_TRUE(answers.Seen().isEmpty());
    EXPECT_TRUE(host.app->messages().isEmpty());

    privileges->define(qvreport::DesignRight);
    privileges->grant(qvreport::DesignRight);
    answers.Then([](QWidget* shown) {
        auto* designer = qobject_cast<qvreport::DesignerWindow*>(shown);
        ASSERT_TRUE(designer);
        // The designer is closed through QDialog's reject.
        static_cast<QDialog*>(designer)->reject();
    });
    Trigger("Act_Design");
    // The handler ran, so the designer was shown, and designing wrote no PDF.
    EXPECT_EQ(answers.Pending(), 0);
    EXPECT_TRUE(printed.isEmpty());
}

// The picker shows the default format and takes another choice; without a
// default nothing shows chosen until the user picks, the first entry too.
TEST_P(ReceiptPrintingTest, ThePickersChoiceIsTheFormatPrinted)
{
    // Two formats under the same code, only the first marked default.
    const int standard = addFormat(ReceiptCode, QStringLiteral("标准收据"), ShortLayout(QStringLiteral("标准收据")), true);
    const int plain = addFormat(ReceiptCode, QStringLiteral("简易收据"), ShortLayout(QStringLiteral("简易收据")), false);
    const int collection = Collect("20", "20", QTime(9, 0));
    TfrmQVRate_VCI& w = Open();
    ASSERT_EQ(w.ReportPicker()->count(), 2);
    EXPECT_EQ(w.ReportPicker()->currentData().toInt(), standard);
    EXPECT_EQ(w.ReportId(), standard);

    // Choosing in the picker changes ReportId at once, before anything is printed.
    w.ReportPicker()->setCurrentIndex(w.ReportPicker()->findData(plain));
    EXPECT_EQ(w.ReportId(), plain);
    w.ReportPicker()->setCurrentIndex(-1);   // a null choice keeps the last format
    EXPECT_EQ(w.ReportId(), plain);
    Trigger("Act_Print");
    ASSERT_EQ(printed.size(), 1);
    // The short layout prints its title and the collection's VCI01, so "简易收据 <key>" shows the
    // picked format was used for this collection.
    EXPECT_TRUE(printedText(0).all().contains(QStringLiteral("简易收据 %1").arg(collection))) << printedText(0).all().toStdString();

    // With no default format left, the reopened window starts with nothing chosen and ReportId 0.
    run(QStringLiteral("UPDATE Report_Formats SET xDefault = 0"));
    // The old window is destroyed before the new one is built, so the two never exist together.
    window.reset();
    TfrmQVRate_VCI& again = Open();
    ASSERT_EQ(again.ReportPicker()->count(), 2);
    EXPECT_EQ(again.ReportPicker()->currentIndex(), -1);
    EXPECT_EQ(again.ReportId(), 0);
    again.ReportPicker()->setCurrentIndex(0);
    EXPECT_EQ(again.ReportId(), again.ReportPicker()->itemData(0).toInt());
}

} // namespace

// Each TEST_P above runs once for every backend the macro instantiates.
QVDB_INSTANTIATE_BACKENDS(ReceiptPrintingTest);
