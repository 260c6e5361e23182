// The receipt interface, the card terminal and the query runner against the
// host's bill printing "QV.Rate", its card terminal and its condition dialog
// "QV.System": bills printed into PDF files and recorded as uses of their
// numbers, settlements, and requests run with and without the dialog.
#include "PrintTestFixture.h"
#include "../bills/TestPrinters.h"

#include "data/CoreDataModule.h"
#include "data/uMemTable.h"
#include "data/uQvQuery.h"
#include "demo/QvDemoData.h"
#include "frame/uIApplication.h"
#include "print/uCommonPOS.h"
#include "print/uPrintPackage.h"
#include "print/uQVInvoice.h"
#include "print/uReportQuery.h"
#include "report/PreviewWindow.h"

#include <QFile>
#include <QLineEdit>
#include <QSqlQuery>

namespace {

// Runs Body and returns the message of the Exception it throws, or an empty string when Body
// returns normally. Exceptions of any other type pass through, so a test compares the error text
// in a single EXPECT_EQ.
QString ExceptionText(const std::function<void()>& Body)
{
    try {
        Body();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QString();
}

// Each bill carries the same title and a remark containing '<' and '&'. The tests later look for
// both, unchanged, in the printed PDF text. Without a Reprint argument the print is a first print
// (rmNone).
TBillPrint Bill(const QString& Number, int Key, int Reprint = TQVInvoice::rmNone)
{
    TBillPrint bill;
    bill.BillNo = Number;
    bill.FAC04 = Key;
    bill.ReprintMode = Reprint;
    bill.Title = QStringLiteral("某某公司");
    bill.Remark = QStringLiteral("押金<500 & 余款");
    return bill;
}

// The usage statistics the bill window shows for a range (script 1230):
// "user:sum1/sum3/sum4/sum5" per row.
QStringList UsageOf(int RangeId)
{
    TMemTable statistics;
    // The range id fills both parameters of script 1230. In the first test the result holds one
    // row for the cashier and a closing total row (合计).
    CoreDM->OpenScriptFmt(statistics, {RangeId, RangeId}, 1230, true, true, false);
    QStringList rows;
    for (statistics.First(); !statistics.Eof(); statistics.Next()) {
        // Reads a named column as text. Only sum1, sum3, sum4 and sum5 go into the row line, in
        // that order.
        const auto sum = [&statistics](const char* name) { return statistics.FieldByName(QLatin1String(name)).AsString(); };
        rows << statistics.FieldByName(QStringLiteral("BCE03")).AsString() + u':' + sum("sum1") + u'/' + sum("sum3") + u'/'
                    + sum("sum4") + u'/' + sum("sum5");
    }
    return rows;
}

// Fixture for the receipt, bill and terminal tests. SetUp adds two print formats. Receipts print
// with HIS.S.000003 (type 0) and outpatient bills with HIS.S.000004 (type 1), as the PDF texts
// show.
class ReceiptsTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        TPrintTest::SetUp();
        // A skipped run returns before any format is written.
        if (IsSkipped())
            return;
        for (const auto& [code, caption] : QList<std::pair<QString, QString>>{{QStringLiteral("HIS.S.000003"), QStringLiteral("预交款收据")},
                                                                             {QStringLiteral("HIS.S.000004"), QStringLiteral("门诊票据")}})
            addFormat(code, caption, qvtest::BillLayout(caption), true);
    }

    // Replaces "QV.Rate" by a module that counts what the real one hands out.
    QvPtr<qvtest::TCountingModule> countBillInterfaces()
    {
        // The counting module wraps the real bill module. Registering it under the same module
        // name replaces the original for later lookups. The returned pointer keeps it alive and
        // exposes handedOut counts per interface name.
        QvPtr<qvtest::TCountingModule> counting = qvtest::TCountingModule::create(bills.get());
        host.app->registerModule(qvhost::BillPrintModule::Name, counting.get());
        return counting;
    }
};

TEST_P(ReceiptsTest, AReceiptThenAnOutpatientBillUseTwoHostObjectsAndTheInvoiceInterfaceIsObtainedOnce)
{
    // Range type 3 numbers receipts (SJ…) and range type 2 numbers outpatient bills (MZ…).
    // NextBillNo takes the range type.
    cashierWithRanges({2, 3});
    QvPtr<qvtest::TCountingModule> counting = countBillInterfaces();

    const QString receiptNumber = TQVInvoice::NextBillNo(3);
    EXPECT_EQ(receiptNumber, QStringLiteral("SJ000001"));
    // The first argument 1 asks for the receipt side. The object must exist before the receipt
    // interface can print.
    TQVInvoice* receipt = TQVInvoice::GetObject(1, 0);
    ASSERT_NE(receipt, nullptr);
    EXPECT_TRUE(receipt->PrintPrepayment(Bill(receiptNumber, 7)));

    const QString billNumber = TQVInvoice::NextBillNo(2);
    EXPECT_EQ(billNumber, QStringLiteral("MZ000001"));
    // Asking with (0, 1) for the bill side returns the same object as (1, 0) did, so both
    // interfaces hang off one instance.
    TQVInvoice* invoice = TQVInvoice::GetObject(0, 1);
    ASSERT_EQ(invoice, receipt);  // one object for the module
    EXPECT_TRUE(invoice->PrintOutpatient(Bill(billNumber, 41)));
    // A reprint under the same number prints a third PDF and records a use of type 3 next to the
    // first print's type 1.
    EXPECT_TRUE(TQVInvoice::GetObject(0, 1)->PrintOutpatient(Bill(billNumber, 41, TQVInvoice::rmSameNumber)));

    ASSERT_NE(invoice->ReceiptInterface(), nullptr);
    ASSERT_NE(invoice->InvoiceInterface(), nullptr);
    EXPECT_NE(static_cast<void*>(invoice->ReceiptInterface()), static_cast<void*>(invoice->InvoiceInterface()));
    // Three prints, yet each interface was fetched from the module exactly once, so the object
    // caches them after the first request.
    EXPECT_EQ(counting->handedOut(QStringLiteral("IQVInvoice_SJ")), 1);
    EXPECT_EQ(counting->handedOut(QStringLiteral("IQVInvoice_PJ")), 1);
    ASSERT_EQ(host.logged(QStringLiteral("设置收据接口")).size(), 1);
    EXPECT_EQ(host.logged(QStringLiteral("设置收据接口"))[0].text, QStringLiteral("第三方接口"));

    // Three PDFs in order: the receipt, the bill, and its reprint.
    ASSERT_EQ(printed.size(), 3);
    const qvreporttest::PdfText receiptPdf = printedText(0);
    EXPECT_EQ(receiptPdf.count(QStringLiteral("预交款收据 SJ000001")), 1);
    EXPECT_EQ(receiptPdf.count(QStringLiteral("类型 0 报表 HIS.S.000003")), 1);
    EXPECT_EQ(receiptPdf.count(QStringLiteral("抬头 某某公司 备注 押金<500 & 余款")), 1);
    EXPECT_EQ(printedText(1).count(QStringLiteral("门诊票据 MZ000001")), 1);
    EXPECT_EQ(printedText(1).count(QStringLiteral("类型 1 报表 HIS.S.000004")), 1);
    EXPECT_EQ(billUses(), (QStringList{QStringLiteral("SJ000001:1"), QStringLiteral("MZ000001:1"), QStringLiteral("MZ000001:3")}));
    // Looks up the outpatient range (type 2) whose usage the bill window would show.
    const int outpatientRange = stored(QStringLiteral("SELECT FAA01 FROM FAA1 WHERE AAK01 = 2")).toInt();
    // After a print and a same-number reprint, the cashier's row and the total both read 1/1/0/0.
    EXPECT_EQ(UsageOf(outpatientRange), (QStringList{QStringLiteral("王芳:1/1/0/0"), QStringLiteral("合计:1/1/0/0")}));
}

TEST_P(ReceiptsTest, APrintAnswered2ReturnsFalseSilentlyAndAnAnswer3RaisesTheInterfacesText)
{
    cashierWithRanges({2});
    const QString number = TQVInvoice::NextBillNo(2);
    TBillPrint preview = Bill(number, 41);
    // PrintMode 1 opens the preview window instead of printing straight away.
    preview.PrintMode = 1;
    answers.Then([](QWidget* shown) {
        ASSERT_NE(qobject_cast<qvreport::PreviewWindow*>(shown), nullptr);
        static_cast<QDialog*>(shown)->reject();  // looked at, not printed
    });
    // Closing the preview without printing makes PrintOutpatient return false. No message is shown
    // and no bill use is written.
    EXPECT_FALSE(TQVInvoice::GetObject(0, 1)->PrintOutpatient(preview));
    EXPECT_TRUE(host.app->messages().isEmpty());
    EXPECT_TRUE(billUses().isEmpty());

    // A reprint (mode 3) of a number that has no recorded print is refused with an exception, and
    // nothing is printed.
    EXPECT_EQ(ExceptionText([] { TQVInvoice::GetObject(0, 1)->PrintOutpatient(Bill(QStringLiteral("MZ000002"), 41, 3)); }),
              QStringLiteral("票据号[MZ000002]还没有打印过，不能重打"));
    // A first print of a number that was never taken from the range is refused too.
    EXPECT_EQ(ExceptionText([] { TQVInvoice::GetObject(0, 1)->PrintOutpatient(Bill(QStringLiteral("MZ000009"), 41)); }),
              QStringLiteral("票据号[MZ000009]还没有取号，请先取下一个票据号"));
    EXPECT_TRUE(billUses().isEmpty());
    EXPECT_TRUE(printed.isEmpty());
}

TEST_P(ReceiptsTest, WithoutTheBillModuleTheObjectIsNotGivenAndTheWhyIsLogged)
{
    cashierWithRanges({2});
    // With the bill module gone, GetObject cannot obtain the interfaces.
    host.app->unregisterModule(qvhost::BillPrintModule::Name);
    EXPECT_EQ(TQVInvoice::GetObject(0, 1), nullptr);
    // The failure is logged once, under the "Create" topic with TQVInvoice as source, and names
    // the missing module.
    const QList<qvhost::LogRecord> logged = host.logged(QStringLiteral("Create"));
    ASSERT_EQ(logged.size(), 1);
    EXPECT_EQ(logged[0].source, QStringLiteral("TQVInvoice"));
    EXPECT_EQ(logged[0].text, QStringLiteral("模块[QV.Rate]没有加载"));
    // Taking a number also needs the interfaces, so it throws instead of returning an empty
    // number.
    EXPECT_EQ(ExceptionText([] { TQVInvoice::NextBillNo(2); }), QStringLiteral("系统未能成功创建票据或者收据接口。"));
    // The object exists; a print through the interface it lacks is refused.
    ASSERT_NE(TQVInvoice::Instance(), nullptr);
    EXPECT_EQ(ExceptionText([] { TQVInvoice::Instance()->PrintOutpatient(Bill(QStringLiteral("MZ000001"), 41)); }),
              QStringLiteral("系统未能成功创建票据或者收据接口。"));
    // The host's close query accepted: the receipt interface is let go.
    QvApplication->RunLifecycle(lsCloseAccepted);
    EXPECT_EQ(TQVInvoice::Instance(), nullptr);
    EXPECT_NE(PrintPackage, nullptr);
}

// The demo's own bill layouts print a reprint and a reissue of a bill the
// demo printed, and the bill window's usage statistics count both.
TEST_P(ReceiptsTest, TheDemoLayoutsPrintAReprintAndAReissueThatTheUsageStatisticsCount)
{
    // Clearing formats, ranges and hosts leaves only what the demo seed writes, so its own bill
    // layouts are used.
    run(QStringLiteral("DELETE FROM Report_Formats"));
    run(QStringLiteral("DELETE FROM AAK1"));
    run(QStringLiteral("DELETE FROM SysHost"));
    qvdb::DemoOptions demo;
    demo.days = 2;
    demo.password = QStringLiteral("demo-password-1");
    // The lowest hashing cost for the demo password.
    demo.passwordCost = qvdb::HashCost::Minimum;
    qvdb::DemoData::seed(db(), demo);
    // Picks the newest type-1 use (a first print) in a type-2 range, with its range, cashier and
    // settlement key.
    QSqlQuery use = qvdb::runBound(db(),
                                   QStringLiteral("SELECT u.FAB03, u.FAA01, u.BCE01, u.BCE03, c.FAC04 FROM FAB1 u JOIN FAC1 c ON c.FAC01 = u.FAC01"
                                                  " WHERE u.AAK01 = 2 AND u.FAB04 = 1 ORDER BY u.FAB01 DESC LIMIT 1"),
                                   {});
    ASSERT_TRUE(use.next());
    const QString number = use.value(0).toString();
    const int range = use.value(1).toInt();
    const int cashier = use.value(2).toInt();
    const QString cashierName = use.value(3).toString();
    const int settlement = use.value(4).toInt();
    use.finish();  // an open read would keep this connection's view of the database
    // Logs in as the demo cashier who owns that range, with an empty HostId.
    loginAs(cashier, cashierName);
    host.library->setLoginValue(QStringLiteral("EmpId"), QString::number(cashier));
    host.library->setLoginValue(QStringLiteral("HostId"), QString());
    // Snapshot of the range's statistics before the two prints, to compare differences rather than
    // absolute counts.
    const QStringList before = UsageOf(range);

    TQVInvoice* invoice = TQVInvoice::GetObject(0, 1);
    ASSERT_NE(invoice, nullptr);
    // rmSameNumber reprints the existing number.
    EXPECT_TRUE(invoice->PrintOutpatient(Bill(number, settlement, TQVInvoice::rmSameNumber)));
    const QString next = TQVInvoice::NextBillNo(2);
    EXPECT_NE(next, number);
    // rmNewNumber reissues the bill under a freshly taken number.
    EXPECT_TRUE(TQVInvoice::GetObject(0, 1)->PrintOutpatient(Bill(next, settlement, TQVInvoice::rmNewNumber)));

    ASSERT_EQ(printed.size(), 2);
    const qvreporttest::PdfText reprint = printedText(0);
    EXPECT_EQ(reprint.count(QStringLiteral("门诊收费票据")), 1);
    EXPECT_EQ(reprint.count(QStringLiteral("票据号：") + number), 1);
    EXPECT_EQ(reprint.count(QStringLiteral("抬头：某某公司")), 1);
    EXPECT_EQ(printedText(1).count(QStringLiteral("票据号：") + next), 1);
    EXPECT_EQ(printedText(1).count(QStringLiteral("备注：押金<500 & 余款")), 1);

    // The last three uses, in order: the reprint (type 3), the old number taken back (type 5), and
    // the new number's use (type 4).
    const QString uses = billUses().mid(billUses().size() - 3).join(u' ');
    EXPECT_EQ(uses, QStringLiteral("%1:3 %1:5 %2:4").arg(number, next));
    // Reprint, reissue and the bill taken back by it are counted for the cashier.
    const auto counts = [](const QStringList& statistics, const QString& who) {
        for (const QString& row : statistics)
            if (row.startsWith(who + u':'))
                return row.mid(who.size() + 1).split(u'/');
        return QStringList{QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("0")};
    };
    const QStringList was = counts(before, cashierName);
    const QStringList now = counts(UsageOf(range), cashierName);
    ASSERT_EQ(now.size(), 4);
    // sum1 stays unchanged while sum3 and sum5 each rise by one. sum4 is not compared.
    EXPECT_EQ(now[0].toInt(), was[0].toInt());
    EXPECT_EQ(now[1].toInt(), was[1].toInt() + 1);
    EXPECT_EQ(now[3].toInt(), was[3].toInt() + 1);
    // The new number may lie in another range of the cashier.
    EXPECT_EQ(stored(QStringLiteral("SELECT COUNT(*) FROM FAB1 WHERE FAB03 = ? AND FAB04 = 4"), {next}).toInt(), 1);
}

TEST_P(ReceiptsTest, TheSettlementAnswersTheSlipOfTheSharedTerminalsBatch)
{
    // The shared terminal holds one signed-in sale of 25.50, which the settlement slip reports as
    // one entry.
    terminal->signIn();
    terminal->sale(*Currency::parse("25.50"));
    {
        // Each block builds a fresh TCommonPOS, so every fault setting is read by a new client.
        TCommonPOS pos;
        ASSERT_TRUE(pos.Ready());
        QString text;
        EXPECT_TRUE(pos.Transact(TCommonPOS::SettlementCommand, text));
        EXPECT_TRUE(text.startsWith(QStringLiteral("银联POS结算单\r\n")));
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n笔数：1\r\n金额：25.50\r\n")));
    }
    // With Decline the client is still ready, but the settlement fails and returns the terminal's
    // text instead of a slip.
    terminalFault = qvhost::CardTerminalFault::Decline;
    {
        TCommonPOS pos;
        ASSERT_TRUE(pos.Ready());
        QString text;
        EXPECT_FALSE(pos.Transact(TCommonPOS::SettlementCommand, text));
        EXPECT_EQ(text, QStringLiteral("交易失败：终端通讯故障（模拟）"));
    }
    // Offline makes Ready false, and Transact then throws instead of returning false.
    terminalFault = qvhost::CardTerminalFault::Offline;
    {
        TCommonPOS pos;
        EXPECT_FALSE(pos.Ready());
        QString text;
        EXPECT_EQ(ExceptionText([&] { pos.Transact(TCommonPOS::SettlementCommand, text); }),
                  QStringLiteral("设备不可以，打开或初始化失败。"));
    }
}

TEST_P(ReceiptsTest, WithoutATerminalTheClientIsNotReady)
{
    // Without the card-terminal extension the client behaves as with an offline terminal.
    host.app->unregisterExtension(qvhost::PosClientService::Name);
    TCommonPOS pos;
    EXPECT_FALSE(pos.Ready());
    QString text;
    EXPECT_EQ(ExceptionText([&] { pos.Transact(6, text); }), QStringLiteral("设备不可以，打开或初始化失败。"));
}

// Fixture for Report_Query. SetUp adds one department with four employees, coded 0101 to 0104. One
// name contains a quote, to check that values are bound rather than pasted into SQL.
class QueryRunnerTest : public qvtest::TPrintTest {
protected:
    void SetUp() override
    {
        TPrintTest::SetUp();
        if (IsSkipped())
            return;
        const int dept = rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        rows().employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        rows().employee(QStringLiteral("0102"), QStringLiteral("O'Brien"), dept);
        rows().employee(QStringLiteral("0103"), QStringLiteral("李强"), dept);
        rows().employee(QStringLiteral("0104"), QStringLiteral("赵敏"), dept);
    }

    // A request is "$SQL=" plus the hex-encoded SQL, CRLF, then the parameter lines as given.
    static QString Request(const QString& Sql, const QString& Lines)
    {
        return QStringLiteral("$SQL=") + StrToHex(Sql) + QStringLiteral("\r\n") + Lines;
    }

    // Collects one column as text over all rows of Table.
    static QStringList Column(TMemTable& Table, const QString& Name)
    {
        QStringList values;
        for (Table.First(); !Table.Eof(); Table.Next())
            values << Table.FieldByName(Name).AsString();
        return values;
    }

    void defineReport()
    {
        // From is required (NotNull). Kind is an option list defaulting to 04. The '>=' in the SQL
        // is written as &gt;= because it sits inside XML.
        const QString config = QStringLiteral(
            "<Root><Params>"
            "<Ie Name=\"From\" Alias=\"起始工号\" Style=\"0\" NotNull=\"1\"/>"
            "<Ie Name=\"Kind\" Alias=\"职务\" Style=\"6\" DefaultValue=\"04\">04=门诊收费\n05=住院收费</Ie>"
            "</Params><DTS><Ie><Sql>SELECT BCE02, BCE03 FROM BCE1 WHERE BCE02 &gt;= :From AND BCE05 = :Kind ORDER BY BCE02</Sql>"
            "</Ie></DTS></Root>");
        run(QStringLiteral("INSERT INTO Report_Objects (Code, Name, Config) VALUES (?, ?, ?)"),
            {QStringLiteral("T.Staff"), QStringLiteral("职员查询"), config});
    }

    TMemTable table;
};

TEST_P(QueryRunnerTest, ARequestRunsIntoAMemoryTableOrAQueryWithItsParametersBoundByName)
{
    // :Nobody gets no line, and Code appears on two lines.
    const QString request = Request(QStringLiteral("SELECT BCE02, BCE03 FROM BCE1 WHERE BCE03 = :Who OR BCE02 = :Code"
                                                   " OR BCE03 = :Nobody ORDER BY BCE02"),
                                    QStringLiteral("#Who=显示\r\nwho=O'Brien\r\nCode=0104\r\nCode=0101"));
    // The table is opened with a field of its own before the request runs.
    table.AddField(QStringLiteral("OLD"), TFieldType::ftString);
    table.Open();
    Report_Query::Open(request, &table);
    // Opening the request rebuilds the table's fields from the result, so OLD is gone.
    EXPECT_EQ(table.FindField(QStringLiteral("OLD")), nullptr);
    // The lowercase "who" line fills :Who with O'Brien. Of the two Code lines, 0104 is bound.
    // :Nobody matches no row. The "#Who" line does not end up as :Who's value.
    EXPECT_EQ(Column(table, QStringLiteral("BCE03")), (QStringList{QStringLiteral("O'Brien"), QStringLiteral("赵敏")}));

    // The same request also fills a TQvQuery's data set.
    const std::unique_ptr<TQvQuery> query = CoreDM->NewQuery(true);
    Report_Query::Open(request, query.get());
    EXPECT_EQ(Column(query->DataSet(), QStringLiteral("BCE02")), (QStringList{QStringLiteral("0102"), QStringLiteral("0104")}));

    // Every value is text: numbers and date-times compare as the columns' types.
    Report_Query::Open(Request(QStringLiteral("SELECT BCE02 FROM BCE1 WHERE BCE01 > :Min AND BCK01 = :Dept ORDER BY BCE02"),
                               QStringLiteral("Min=2\r\nDept=%1").arg(stored(QStringLiteral("SELECT MIN(BCK01) FROM BCK1")).toInt())),
                       &table);
    EXPECT_EQ(Column(table, QStringLiteral("BCE02")), (QStringList{QStringLiteral("0103"), QStringLiteral("0104")}));
    // The new format's ModifiedAt falls within the first day-long window but not the second, so
    // text date-times compare as date-times.
    addFormat(QStringLiteral("T.Day"), QStringLiteral("一月"), qvtest::RowsLayout(), false);
    Report_Query::Open(Request(QStringLiteral("SELECT Name FROM Report_Formats WHERE ModifiedAt BETWEEN :From AND :To"),
                               QStringLiteral("From=2026-01-05 00:00:00\r\nTo=2026-01-05 23:59:59")),
                       &table);
    EXPECT_EQ(Column(table, QStringLiteral("Name")), QStringList{QStringLiteral("一月")});
    Report_Query::Open(Request(QStringLiteral("SELECT Name FROM Report_Formats WHERE ModifiedAt BETWEEN :From AND :To"),
                               QStringLiteral("From=2026-01-06 00:00:00\r\nTo=2026-01-06 23:59:59")),
                       &table);
    EXPECT_TRUE(table.IsEmpty());

    QObject other;
    // An unsupported object is rejected with its class name appended to the message. A null object
    // has a message of its own.
    EXPECT_EQ(ExceptionText([&] { Report_Query::Open(request, &other); }), QStringLiteral("不支持的数据集对象。QObject"));
    EXPECT_EQ(ExceptionText([&] { Report_Query::Open(request, static_cast<QObject*>(nullptr)); }),
              QStringLiteral("请指定返回数据集对象。"));
}

TEST_P(QueryRunnerTest, WithoutTheDialogTheServiceAnswersTheDefinitionsSqlAndTheGivenConditions)
{
    defineReport();
    // The last argument true runs without the dialog, using the definition's SQL. From=0102 keeps
    // codes 0102 to 0104.
    ASSERT_TRUE(Report_Query::OpenWithDialog(QStringLiteral("T.Staff"), QStringLiteral("From=0102"), &table, true));
    EXPECT_EQ(Column(table, QStringLiteral("BCE02")), (QStringList{QStringLiteral("0102"), QStringLiteral("0103"), QStringLiteral("0104")}));
    EXPECT_EQ(ExceptionText([&] { Report_Query::OpenWithDialog(QStringLiteral("T.Staff"), QString(), static_cast<TQvQuery*>(nullptr), true); }),
              QStringLiteral("请指定返回数据集对象。"));
    // An unknown code is reported with id 0.
    EXPECT_EQ(ExceptionText([&] { Report_Query::OpenWithDialog(QStringLiteral("T.Missing"), QString(), &table, true); }),
              QStringLiteral("报表定义[0]不存在"));
}

TEST_P(QueryRunnerTest, TheUsersConditionsWinOverTheRequestsAndACancelRunsNothing)
{
    defineReport();
    answers.Then([](QWidget* shown) {
        auto* dialog = qobject_cast<qvhost::ConditionDialog*>(shown);
        ASSERT_NE(dialog, nullptr);
        // The dialog's From editor starts with the request's value.
        auto* from = qobject_cast<QLineEdit*>(dialog->editor(QStringLiteral("From")));
        ASSERT_NE(from, nullptr);
        EXPECT_EQ(from->text(), QStringLiteral("0102"));
        from->clear();
        // A required condition left empty keeps the dialog open.
        dialog->accept();  // refused: the condition is required
        EXPECT_TRUE(dialog->isVisible());
        from->setText(QStringLiteral("0103"));
        dialog->accept();
    });
    // The user's 0103 replaces the request's 0102, so only 0103 and 0104 remain.
    ASSERT_TRUE(Report_Query::OpenWithDialog(QStringLiteral("T.Staff"), QStringLiteral("From=0102"), &table, false));
    EXPECT_EQ(Column(table, QStringLiteral("BCE02")), (QStringList{QStringLiteral("0103"), QStringLiteral("0104")}));

    answers.Then([](QWidget* shown) { static_cast<QDialog*>(shown)->reject(); });
    // A cancelled dialog returns false and leaves the table as the previous run filled it.
    EXPECT_FALSE(Report_Query::OpenWithDialog(QStringLiteral("T.Staff"), QStringLiteral("From=0101"), &table, false));
    EXPECT_EQ(table.RecordCount(), 2);
}

// Each fixture runs once per database backend.
QVDB_INSTANTIATE_BACKENDS(ReceiptsTest);
QVDB_INSTANTIATE_BACKENDS(QueryRunnerTest);

} // namespace
