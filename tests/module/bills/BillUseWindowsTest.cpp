// The bill usage window (command 23) and the invoice dialog driven offscreen
// over SQLite and PostgreSQL with the host's real printing: bills printed
// again under their number and under a new one, read back from the PDF the
// report engine wrote, with the uses recorded and the range's statistics
// moved; the reasons that allow neither or one reprint; what prints nothing;
// an invoice issued with its fee items, refused cells and checks.
#include "PrintTestFixture.h"
#include "TestPrinters.h"

#include "bills/QVFiacct_Bill_Use.h"
#include "bills/QVFiacct_Make_Invoice.h"
#include "connection/QvBoundQuery.h"
#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillPrints.h"
#include "schema/QvMoney.h"
#include "ui/uMsgBox.h"
#include "ui/uQvEditors.h"
#include "ui/uQvGrid.h"
#include "ui/uQvVerticalGrid.h"
#include "ui/uReportEmbeded.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlQuery>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// The result code the invoice dialog ends with once an invoice has been issued. The tests compare
// dialog.result() against it.
constexpr int Issued = 1;

// The kinds' report codes and the captions their test layouts print.
const QList<std::pair<QString, QString>> BillCodes = {{QStringLiteral("HIS.S.000001"), QStringLiteral("挂号单")},
                                                      {QStringLiteral("HIS.S.000004"), QStringLiteral("门诊票据")},
                                                      {QStringLiteral("HIS.S.000003"), QStringLiteral("预交款收据")},
                                                      {QStringLiteral("HIS.S.000006"), QStringLiteral("住院发票")}};

// Reads a demo layout from the Qt resources. A missing resource gives an empty string, which
// InvoiceDialogTest's setup asserts against.
QString DemoLayout(const QString& code)
{
    QFile file(QStringLiteral(":/qvdemo/reports/%1.xml").arg(code));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every test gets a cashier holding ranges of kinds 1 to 4, the actions of command 23 and three
// fee items in ABF1. The window is created only when a test opens it.
class BillUseWindowsTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        TPrintTest::SetUp();
        // Once the base setup has skipped the test or failed fatally, nothing is written to the
        // database.
        if (IsSkipped() || HasFatalFailure())
            return;
        cashier = cashierWithRanges({1, 2, 3, 4});
        grantCommand(23, {QStringLiteral("Act_Preview"), QStringLiteral("Act_Print"), QStringLiteral("Act_MakeInvoice"),
                          QStringLiteral("Act_Reprint"), QStringLiteral("Act_Invoicing")});
        for (const char* name : {"检查费", "化验费", "体检费"})
            run(QStringLiteral("INSERT INTO ABF1 (ABF02) VALUES (?)"), {QString::fromUtf8(name)});
    }

    void TearDown() override
    {
        // The window is destroyed before the base teardown runs, so it never outlives what the
        // fixture set up for it.
        window.reset();
        TPrintTest::TearDown();
    }

    // Each kind picks its entry at position kind − 1 of BillCodes, so only kinds 1 to 4 can be
    // given. Each format uses a test layout that prints the kind's caption.
    void AddBillFormats(const QList<int>& kinds = {1, 2, 3, 4})
    {
        for (int kind : kinds)
            addFormat(BillCodes[kind - 1].first, BillCodes[kind - 1].second, qvtest::BillLayout(BillCodes[kind - 1].second), true);
    }

    // `Seconds` (up to 600) before now, and still today: in the first ten
    // minutes after midnight the spans shrink, in the same order.
    static QDateTime EarlierToday(int Seconds)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const qint64 sinceMidnight = QDateTime(now.date(), QTime(0, 0)).msecsTo(now);
        // The span per second is capped at sinceMidnight / 601 ms, so 600 steps stay after
        // midnight. At 00:05:00 this is 300000 / 601 = 499 ms, and 600 steps reach 299.4 s back.
        // Later in the day the span is 1000 ms, and 600 means ten minutes.
        return now.addMSecs(-Seconds * std::min<qint64>(1000, sinceMidnight / 601));
    }

    // A bill of `kind` printed today for record `key`; its number.
    QString Printed(int kind, int key, const QString& title = QString())
    {
        // The number is drawn from the kind's range for this cashier and host, so a test must add
        // the range before printing. The print is dated 600 steps back, so it comes before the
        // uses tests add at 60 and 30.
        const QString number = qvdb::drawNextBill(db(), kind, cashier, hostId).number;
        qvdb::BillPrint bill;
        bill.kind = kind;
        bill.number = number;
        bill.key = key;
        bill.title = title;
        bill.employeeId = cashier;
        bill.employeeName = QStringLiteral("王芳");
        bill.hostId = hostId;
        bill.when = EarlierToday(600);
        qvdb::recordBillPrint(db(), bill);
        return number;
    }

    Tfrm_Bill_Use& OpenWindow()
    {
        // Any earlier window is replaced. Program 23 is the command whose actions SetUp granted,
        // so the print, reprint and invoice actions are present.
        window = std::make_unique<Tfrm_Bill_Use>();
        window->SetEmbedInHost(false);
        window->SetProgramID(23);
        window->show();
        return *window;
    }

    // The same action F5 triggers in the window.
    void Query() { window->ActionNamed(QStringLiteral("Act_Query"))->trigger(); }

    // A number can be listed under several reasons, so the row is found by number and reason
    // together. Making it current runs the window's row-change handling.
    bool Select(const QString& number, int reason)
    {
        return window->Uses().Locate(QStringLiteral("FAB03;FAB04"), {number, reason});
    }

    // "number reason-text" of each listed use, in list order.
    QStringList Listed()
    {
        QStringList rows;
        TMemTable& uses = window->Uses();
        // Walking the list moves the current record and leaves it past the end. Tests therefore
        // select a row again before reading the print information.
        for (uses.First(); !uses.Eof(); uses.Next())
            rows << uses.FieldByName(QStringLiteral("FAB03")).AsString() + u' ' + uses.FieldByName(QStringLiteral("NFAB04")).AsString();
        return rows;
    }

    // The range statistics of the kind's range: normal, returned, reprinted,
    // reissued, taken back (script 1230's first five sums).
    QStringList Statistics(int kind)
    {
        // Takes the first range of the kind found in FAA1 and counts its uses for reasons 1 to 5
        // in turn.
        const int range = stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE AAK01 = ?"), {kind}).toInt();
        QStringList sums;
        for (int reason = 1; reason <= 5; ++reason)
            sums << stored(QStringLiteral("SELECT COUNT(*) FROM FAB1 WHERE FAA01 = ? AND FAB04 = ?"), {range, reason}).toString();
        return sums;
    }

    void ExpectErrorBox(const QString& text)
    {
        // Queues the answer for the next modal dialog. It must be queued before the action that
        // opens the box, since the box blocks until answered.
        answers.Then([this, text](QWidget* dialog) {
            auto* box = qobject_cast<TMsgBoxEx*>(dialog);
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->Message(), text);
            box->done(1);
        });
    }

    int cashier = 0;
    std::unique_ptr<Tfrm_Bill_Use> window;
};

TEST_P(BillUseWindowsTest, TheWindowListsTodaysUsesByTypeAndDayUnderItsConditionGrid)
{
    AddBillFormats();
    const QString outpatient = Printed(2, 41, QStringLiteral("星海电子"));
    const QString inpatient = Printed(4, 77);
    const QString returned = Printed(2, 42);
    // Records a return (reason 2) of `returned` directly in kind 2's range, 60 steps back, so it
    // lists after the print.
    run(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03) SELECT FAA01, 2, ?, 2, ?, ?, ?"
                       " FROM FAA1 WHERE AAK01 = 2"),
        {returned, EarlierToday(60), cashier, QStringLiteral("王芳")});
    OpenWindow();
    EXPECT_EQ(window->ConditionBox()->title(), QStringLiteral("票据使用记录查询"));
    ASSERT_NE(window->Conditions()->ParamRow(QStringLiteral("BDate")), nullptr);
    EXPECT_EQ(window->FormatCombo(2)->currentText(), QStringLiteral("门诊票据"));
    // Formats() holds one entry per kind, in kind order, so position 1 is the outpatient format
    // that was just added.
    EXPECT_GT(window->Formats()[1], 0);

    // Listed on opening (today's uses), and again on F5.
    const QStringList opened = Listed();
    Query();
    EXPECT_EQ(opened, Listed());
    EXPECT_EQ(Listed(), (QStringList{outpatient + QStringLiteral(" 正常"), returned + QStringLiteral(" 正常"),
                                     returned + QStringLiteral(" 退单"), inpatient + QStringLiteral(" 正常")}));
    // Grouped by type and then day: the type and date columns are hidden.
    TQvGrid* grid = window->UseGrid();
    EXPECT_EQ(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("BillType"))).GroupIndex, 0);
    EXPECT_EQ(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAB08"))).GroupIndex, 1);
    EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("BillType"))).Visible);
    EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAB08"))).Visible);
    EXPECT_TRUE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("NFAB04"))).Visible);
    EXPECT_FALSE(grid->ColumnOptions(grid->ColumnOfField(QStringLiteral("FAC01"))).Visible);
    // The row chosen fills the print information.
    ASSERT_TRUE(Select(outpatient, 1));
    EXPECT_EQ(window->BillNoEdit()->Text(), outpatient);
    EXPECT_EQ(window->TitleEdit()->text(), QStringLiteral("星海电子"));
    // A returned use is drawn in red, others in the text colour.
    const auto textColour = [&](const QString& number, int reason) {
        EXPECT_TRUE(Select(number, reason));
        TQvCustomDrawCell cell;
        cell.SourceRow = window->Uses().RecNo() - 1;
        cell.Column = grid->ColumnOfField(QStringLiteral("FAB03"));
        window->Uses().First();   // drawn while another row is current
        grid->CustomDrawCell(cell);
        return cell.TextColor;
    };
    EXPECT_EQ(textColour(returned, 2), QColor(Qt::red));
    EXPECT_NE(textColour(inpatient, 1), QColor(Qt::red));

    // The kind condition narrows the list.
    TcxEditorRow* kind = window->Conditions()->ParamRow(QStringLiteral("AAK01"));
    ASSERT_NE(kind, nullptr);
    // Kind 4 leaves only the inpatient print once the list is read again.
    kind->SetValue(4);
    Query();
    EXPECT_EQ(Listed(), QStringList{inpatient + QStringLiteral(" 正常")});
}

TEST_P(BillUseWindowsTest, AReturnedBillCannotBePrintedAgainAndATakenBackNumberOnlyUnderANewOne)
{
    AddBillFormats();
    const QString first = Printed(2, 41);
    const QString second = Printed(2, 42);
    run(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03) SELECT FAA01, 2, ?, 2, ?, ?, ?"
                       " FROM FAA1 WHERE AAK01 = 2"),
        {second, EarlierToday(60), cashier, QStringLiteral("王芳")});
    // Records a take-back (reason 5) of `first`, 30 steps back.
    run(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03) SELECT FAA01, 2, ?, 5, ?, ?, ?"
                       " FROM FAA1 WHERE AAK01 = 2"),
        {first, EarlierToday(30), cashier, QStringLiteral("王芳")});
    OpenWindow();
    Query();
    struct Case {
        QString number;
        int reason;
        bool reprint;
        bool reissue;
    };
    // The reasons repeat rows of the rules table: a returned use allows neither action, a
    // taken-back use only a reissue, a normal use both. Checking the reprint button before each
    // selection shows that the row change clears it.
    for (const Case& c : {Case{second, 2, false, false}, Case{first, 5, false, true}, Case{first, 1, true, true}}) {
        window->ReprintButton()->setChecked(true);
        ASSERT_TRUE(Select(c.number, c.reason)) << c.reason;
        EXPECT_EQ(window->ActionNamed(QStringLiteral("Act_Reprint"))->isEnabled(), c.reprint) << c.reason;
        EXPECT_EQ(window->ActionNamed(QStringLiteral("Act_Invoicing"))->isEnabled(), c.reissue) << c.reason;
        EXPECT_EQ(window->ReprintButton()->isEnabled(), c.reprint) << c.reason;
        EXPECT_EQ(window->ReissueButton()->isEnabled(), c.reissue) << c.reason;
        // Every row change unchecks both.
        EXPECT_FALSE(window->ReprintButton()->isChecked()) << c.reason;
        EXPECT_FALSE(window->ReissueButton()->isChecked()) << c.reason;
    }
    // A taken-back number drawn grey and bold.
    ASSERT_TRUE(Select(first, 5));
    TQvCustomDrawCell cell;
    cell.SourceRow = window->Uses().RecNo() - 1;
    window->Uses().First();
    window->UseGrid()->CustomDrawCell(cell);
    EXPECT_EQ(cell.TextColor, QColor(Qt::gray));
    EXPECT_TRUE(cell.Font.bold());
}

TEST_P(BillUseWindowsTest, ReprintedUnderItsNumberAndReissuedUnderTheNextBothAreListedAndCounted)
{
    AddBillFormats();
    const QString bill = Printed(2, 41, QStringLiteral("星海电子"));
    OpenWindow();
    Query();
    ASSERT_TRUE(Select(bill, 1));
    // Reprint keeps the selected number in the number field.
    QTest::mouseClick(window->ReprintButton(), Qt::LeftButton);
    ASSERT_TRUE(window->ReprintButton()->isChecked());
    EXPECT_EQ(window->BillNoEdit()->Text(), bill);
    // The remark's surrounding spaces do not reach the printed text.
    window->RemarkEdit()->setPlainText(QStringLiteral(" 卡纸 "));
    window->ActionNamed(QStringLiteral("Act_Print"))->trigger();
    ASSERT_EQ(printed.size(), 1);
    qvreporttest::PdfText pdf = printedText(0);
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("门诊票据 ") + bill)) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("抬头 星海电子"))) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("备注 卡纸"))) << pdf.all().toStdString();
    // In the order normal, returned, reprinted, reissued, taken back: after the reprint, the range
    // has one normal use and one reprinted use.
    EXPECT_EQ(Statistics(2), (QStringList{"1", "0", "1", "0", "0"}));
    // Listed at once: the window read the uses again.
    EXPECT_EQ(Listed(), (QStringList{bill + QStringLiteral(" 正常"), bill + QStringLiteral(" 重打")}));

    ASSERT_TRUE(Select(bill, 3));
    QTest::mouseClick(window->ReissueButton(), Qt::LeftButton);
    // Reissuing draws the next number of the kind's range, which carries the outpatient prefix.
    const QString next = window->BillNoEdit()->Text();
    EXPECT_NE(next, bill);
    EXPECT_TRUE(next.startsWith(QLatin1String("MZ")));
    window->TitleEdit()->clear();   // the recorded title is printed
    window->ActionNamed(QStringLiteral("Act_Print"))->trigger();
    ASSERT_EQ(printed.size(), 2);
    pdf = printedText(1);
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("门诊票据 ") + next)) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("抬头 星海电子"))) << pdf.all().toStdString();
    // The reissue adds a reissued use for the new number and a take-back of the old one, so those
    // two counts rise to 1.
    EXPECT_EQ(Statistics(2), (QStringList{"1", "0", "1", "1", "1"}));
    EXPECT_EQ(Listed(), (QStringList{bill + QStringLiteral(" 正常"), bill + QStringLiteral(" 重打"),
                                     bill + QStringLiteral(" 补打回收"), next + QStringLiteral(" 补打")}));
    // Each entry is a number and its reason. The old number now has normal, reprint and take-back
    // uses; the new one a reissue.
    EXPECT_EQ(billUses(), (QStringList{bill + ":1", bill + ":3", bill + ":5", next + ":4"}));
}

TEST_P(BillUseWindowsTest, WithNeitherButtonCheckedTheBillGoesOutAsAFirstPrintWhichTheUsedNumberRefuses)
{
    AddBillFormats();
    const QString bill = Printed(2, 41);
    OpenWindow();
    Query();
    ASSERT_TRUE(Select(bill, 1));
    // Reprint mode 0 asks for a first print of the number, and the number is used.
    ExpectErrorBox(QStringLiteral("票据号[%1]已经使用过，请取新的票据号").arg(bill));
    window->ActionNamed(QStringLiteral("Act_Print"))->trigger();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(billUses(), QStringList{bill + ":1"});
}

TEST_P(BillUseWindowsTest, ARecordOfNothingAndKindsBeyondFourPrintNothingAndSayNothing)
{
    AddBillFormats();
    const QString empty = Printed(2, 41);
    // Zeroes the record key and clears FAC04S for this number, so the use refers to nothing.
    run(QStringLiteral("UPDATE FAC1 SET FAC04 = 0, FAC04S = NULL WHERE FAC02 = ?"), {empty});
    qvdbtest::FinanceRows::Range cards;
    cards.kind = 5;
    cards.employeeId = cashier;
    cards.prefix = QStringLiteral("HY");
    rows().range(cards);
    // Kind 5 has its own range, so a use of that kind can exist even though the window prints only
    // kinds 1 to 4.
    const QString card = Printed(5, 9);
    OpenWindow();
    Query();
    for (const QString& number : {empty, card}) {
        ASSERT_TRUE(Select(number, 1)) << number.toStdString();
        QTest::mouseClick(window->ReprintButton(), Qt::LeftButton);
        window->ActionNamed(QStringLiteral("Act_Print"))->trigger();
        // Both print and preview are tried for each row. None of them prints or shows a message,
        // so no answer is queued.
        window->ActionNamed(QStringLiteral("Act_Preview"))->trigger();
    }
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(billUses(), (QStringList{empty + ":1", card + ":1"}));
}

TEST_P(BillUseWindowsTest, PrintingNeedsAListedUseAndAFormatOfItsKind)
{
    AddBillFormats({1, 3, 4});
    OpenWindow();
    // Nothing has been printed yet, so the list opens empty and printing asks for a query first.
    EXPECT_EQ(window->Uses().RecordCount(), 0);
    ExpectErrorBox(QStringLiteral("请查询需要处理的票据记录。"));
    window->ActionNamed(QStringLiteral("Act_Print"))->trigger();
    const QString bill = Printed(2, 41);
    Query();
    ASSERT_TRUE(Select(bill, 1));
    QTest::mouseClick(window->ReprintButton(), Qt::LeftButton);
    // Kind 2's format was not added. The preview refuses just as a print does.
    ExpectErrorBox(QStringLiteral("请选择门诊票据打印格式。"));
    window->ActionNamed(QStringLiteral("Act_Preview"))->trigger();
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(billUses(), QStringList{bill + ":1"});
}

class InvoiceDialogTest : public BillUseWindowsTest {
protected:
    void SetUp() override
    {
        BillUseWindowsTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString layout = DemoLayout(QStringLiteral("MakeInvoice"));
        ASSERT_FALSE(layout.isEmpty());
        // The invoice dialog prints with this format. formatId is what the dialog is expected to
        // preselect.
        formatId = addFormat(QStringLiteral("MakeInvoice"), QStringLiteral("收费票据"), layout, true);
    }

    // Opens the dialog from the window's "开票" and runs `drive` in it.
    void InDialog(const std::function<void(Tfrm_Make_Invoice&)>& drive)
    {
        OpenWindow();
        // The dialog is modal, so its driver is queued before the action opens it. A dialog still
        // open after `drive` ends with 2, which is not Issued.
        answers.Then([drive](QWidget* dialog) {
            auto* invoice = qobject_cast<Tfrm_Make_Invoice*>(dialog);
            ASSERT_NE(invoice, nullptr);
            drive(*invoice);
            if (invoice->isVisible())
                invoice->done(2);
        });
        window->ActionNamed(QStringLiteral("Act_MakeInvoice"))->trigger();
    }

    static void TypeAmount(Tfrm_Make_Invoice& dialog, const QString& text)
    {
        // Types through the row's line edit and tabs away, so the amount is committed as a user's
        // edit would be.
        QLineEdit* line = static_cast<TQvTextEdit*>(dialog.RowOf(QStringLiteral("InvoiceMoney"))->Editor())->LineEdit();
        line->setFocus();
        line->selectAll();
        QTest::keyClicks(line, text);
        QTest::keyClick(line, Qt::Key_Tab);
    }

    // Enters an amount into a fee cell as the grid's editor commits it.
    static QString EnterFee(Tfrm_Make_Invoice& dialog, const QString& item, const QString& amount)
    {
        TQvGrid* grid = dialog.FeeGrid();
        EXPECT_TRUE(dialog.Fees().Locate(QStringLiteral("ABF02"), item));
        const QModelIndex cell = grid->SourceModel()->index(dialog.Fees().RecNo() - 1, grid->ColumnOfField(QStringLiteral("PayMoney")));
        // Goes through the source model as the grid's editor would. A refused value makes setData
        // false, and the grid's last post error holds the message.
        const bool taken = grid->SourceModel()->setData(cell, amount, Qt::EditRole);
        return taken ? QString() : grid->LastPostError();
    }

    static Currency FeeOf(Tfrm_Make_Invoice& dialog, const QString& item)
    {
        EXPECT_TRUE(dialog.Fees().Locate(QStringLiteral("ABF02"), item));
        return dialog.Fees().FieldByName(QStringLiteral("PayMoney")).AsCurrency();
    }

    int formatId = 0;
};

TEST_P(InvoiceDialogTest, AnInvoiceSpreadOverItsFeeItemsIsPrintedAndRecordedWithItsPages)
{
    QString number;
    QString refusal;
    Currency kept;
    InDialog([&](Tfrm_Make_Invoice& dialog) {
        number = dialog.RowOf(QStringLiteral("BillNo"))->Editor()->Text();
        EXPECT_EQ(dialog.RowOf(QStringLiteral("BillType"))->Value().toInt(), 2);
        EXPECT_EQ(dialog.FormatId(), formatId);
        EXPECT_EQ(dialog.Fees().RecordCount(), 3);
        EXPECT_TRUE(dialog.RowOf(QStringLiteral("InvoiceTitle"))->Required());
        dialog.RowOf(QStringLiteral("InvoiceTitle"))->SetValue(QStringLiteral("星海电子有限公司"));
        dialog.RowOf(QStringLiteral("InvoiceId"))->SetValue(QStringLiteral("91440300MA5XXXX01"));
        TypeAmount(dialog, QStringLiteral("100"));
        EXPECT_EQ(EnterFee(dialog, QStringLiteral("检查费"), QStringLiteral("60")), QString());
        EXPECT_EQ(EnterFee(dialog, QStringLiteral("体检费"), QStringLiteral("40")), QString());
        // 41 would take the sum above the total: refused, the cell keeps 40.
        refusal = EnterFee(dialog, QStringLiteral("体检费"), QStringLiteral("41"));
        kept = FeeOf(dialog, QStringLiteral("体检费"));
        // The footer sums the cells: 60 + 40 = 100, which shows the refused 41 was not kept.
        EXPECT_EQ(dialog.FeeGrid()->FooterTexts(dialog.FeeGrid()->ColumnOfField(QStringLiteral("PayMoney"))),
                  QStringList{QStringLiteral("100")});
        answers.Then([](QWidget* box) {
            EXPECT_EQ(qobject_cast<TMsgBoxEx*>(box)->Message(), QStringLiteral("开票成功！"));
            static_cast<QDialog*>(box)->done(1);
        });
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_OK")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), Issued);
        // An issued invoice counts the pages that were printed.
        EXPECT_EQ(dialog.PageCount(), 1);
    });
    EXPECT_EQ(refusal, QStringLiteral("票据费目金额合计不能大于发票金额。"));
    EXPECT_EQ(kept, Currency::fromUnits(40));
    ASSERT_EQ(printed.size(), 1);
    const qvreporttest::PdfText pdf = printedText(0);
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("门诊收费票据"))) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("票据号：") + number)) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("抬头：星海电子有限公司"))) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("发票金额：¥100.00"))) << pdf.all().toStdString();
    EXPECT_TRUE(pdf.all().contains(QStringLiteral("60.00")) && pdf.all().contains(QStringLiteral("40.00")));

    EXPECT_EQ(billUses(), QStringList{number + ":1"});
    // FAC11 holds the page count recorded with the invoice: 1 here, 0 when no report engine is
    // present.
    EXPECT_EQ(stored(QStringLiteral("SELECT FAC11 FROM FAC1 WHERE FAC02 = ?"), {number}).toInt(), 1);
    EXPECT_EQ(qvdb::moneyFromDb(stored(QStringLiteral("SELECT FAC07 FROM FAC1 WHERE FAC02 = ?"), {number}), backend()),
              Currency::fromUnits(100));
    QStringList spread;
    QSqlQuery fees = qvdb::runBound(db(), QStringLiteral("SELECT ABF02, FAE04 FROM FAE1 ORDER BY ABF01"), {});
    while (fees.next())
        spread << fees.value(0).toString() + u' ' + QString::fromStdString(qvdb::moneyFromDb(fees.value(1), backend()).toString(2));
    EXPECT_EQ(spread, (QStringList{QStringLiteral("检查费 60.00"), QStringLiteral("体检费 40.00")}));
}

TEST_P(InvoiceDialogTest, ZeroFeesIssueAnyTotalAndUnequalFeesOrNoFormatAreRefusedWithNothingPrinted)
{
    QString previewed;
    InDialog([&](Tfrm_Make_Invoice& dialog) {
        dialog.RowOf(QStringLiteral("InvoiceTitle"))->SetValue(QStringLiteral("某单位"));
        TypeAmount(dialog, QStringLiteral("100"));
        // A preview checks nothing, counts no pages and records nothing.
        answers.Then([&](QWidget* preview) {
            previewed = preview->windowTitle();
            static_cast<QDialog*>(preview)->reject();
        });
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_Preview")), Qt::LeftButton);
        EXPECT_EQ(dialog.PageCount(), 0);
        EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAC1")).toInt(), 0);
        EXPECT_EQ(EnterFee(dialog, QStringLiteral("检查费"), QStringLiteral("60")), QString());
        ExpectErrorBox(QStringLiteral("票据费目合计与发票金额不等。"));
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_OK")), Qt::LeftButton);
        EXPECT_TRUE(printed.isEmpty());

        QComboBox* formats = static_cast<TQvComboEdit*>(dialog.RowOf(QStringLiteral("FormatId"))->Editor())->Combo();
        formats->setCurrentIndex(-1);   // a null choice keeps the format
        EXPECT_EQ(dialog.FormatId(), formatId);

        // Returning the only fee to zero makes the fee sum zero, which issues any total, here 89.
        EXPECT_EQ(EnterFee(dialog, QStringLiteral("检查费"), QStringLiteral("0")), QString());
        TypeAmount(dialog, QStringLiteral("89"));
        answers.Then([](QWidget* box) { static_cast<QDialog*>(box)->done(1); });
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_OK")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), Issued);
    });
    EXPECT_FALSE(previewed.isEmpty());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(qvdb::moneyFromDb(stored(QStringLiteral("SELECT FAC07 FROM FAC1")), backend()), Currency::fromUnits(89));
    // All fees are zero, so no fee rows are written.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAE1")).toInt(), 0);
    // Every queued answer was used, so no expected dialog failed to appear.
    EXPECT_EQ(answers.Pending(), 0);

    // Without any format the dialog refuses before printing.
    run(QStringLiteral("DELETE FROM Report_Formats WHERE ReportCode = 'MakeInvoice'"));
    const int usesBefore = stored(QStringLiteral("SELECT COUNT(*) FROM FAB1")).toInt();
    InDialog([&](Tfrm_Make_Invoice& dialog) {
        EXPECT_EQ(dialog.FormatId(), 0);
        TypeAmount(dialog, QStringLiteral("10"));
        ExpectErrorBox(QStringLiteral("请选择票据打印格式。"));
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_OK")), Qt::LeftButton);
        // After the refusal, the focus is on the format row.
        EXPECT_EQ(dialog.InfoGrid()->FocusedRow(), dialog.RowOf(QStringLiteral("FormatId")));
    });
    EXPECT_EQ(printed.size(), 1);
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAB1")).toInt(), usesBefore);
}

TEST_P(InvoiceDialogTest, ANumberTheServerWouldRefuseIsRefusedBeforeThePaperIsUsed)
{
    InDialog([&](Tfrm_Make_Invoice& dialog) {
        const QString number = dialog.RowOf(QStringLiteral("BillNo"))->Editor()->Text();
        // The same number was printed meanwhile on another bill.
        qvdb::BillPrint other;
        other.kind = 2;
        other.number = number;
        other.key = 5;
        other.employeeId = cashier;
        other.hostId = hostId;
        other.when = QDateTime::currentDateTime();
        qvdb::recordBillPrint(db(), other);
        dialog.RowOf(QStringLiteral("InvoiceTitle"))->SetValue(QStringLiteral("某单位"));
        TypeAmount(dialog, QStringLiteral("10"));
        ExpectErrorBox(QStringLiteral("票据号[%1]已经使用过，请取新的票据号").arg(number));
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_OK")), Qt::LeftButton);
        // The refusal keeps the dialog open and prints nothing.
        EXPECT_TRUE(dialog.isVisible());
    });
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAE1")).toInt(), 0);
}

TEST_P(InvoiceDialogTest, WithoutTheReportEngineTheInvoiceIsRecordedWithNoPages)
{
    // The report engine is removed, so the invoice is issued without printing.
    host.app->unregisterExtension(qvreport::ReportService::Name);
    QString number;
    InDialog([&](Tfrm_Make_Invoice& dialog) {
        number = dialog.RowOf(QStringLiteral("BillNo"))->Editor()->Text();
        dialog.RowOf(QStringLiteral("InvoiceTitle"))->SetValue(QStringLiteral("某单位"));
        TypeAmount(dialog, QStringLiteral("20"));
        // Answers the message box shown when the report engine is missing, ahead of the success
        // box.
        answers.Answer(1);   // the host tells that the engine is missing
        answers.Then([](QWidget* box) {
            EXPECT_EQ(qobject_cast<TMsgBoxEx*>(box)->Message(), QStringLiteral("开票成功！"));
            static_cast<QDialog*>(box)->done(1);
        });
        QTest::mouseClick(dialog.Button(QStringLiteral("btn_OK")), Qt::LeftButton);
        EXPECT_EQ(dialog.result(), Issued);
    });
    EXPECT_TRUE(printed.isEmpty());
    EXPECT_EQ(billUses(), QStringList{number + ":1"});
    EXPECT_EQ(stored(QStringLiteral("SELECT FAC11 FROM FAC1 WHERE FAC02 = ?"), {number}).toInt(), 0);
}

// Runs each fixture once per database backend.
QVDB_INSTANTIATE_BACKENDS(BillUseWindowsTest);
QVDB_INSTANTIATE_BACKENDS(InvoiceDialogTest);

} // namespace
