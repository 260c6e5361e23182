// Bill usage on the server: the usage list's report definition (every use
// and every written-off run, with its conditions), the print record script
// 18488, the range statistics 1230 after reprints and reissues, and the
// invoice procedures QVFiacct_Make_Invoice / QVFiacct_Make_Invoice_Check:
// what an issued invoice leaves behind and every refusal leaving nothing.
#include "FinanceFixture.h"
#include "QvDbTestSupport.h"
#include "ScriptText.h"
#include "../engine/EngineTestPrinters.h"

#include "calllayer/QvCallLayer.h"
#include "procedures/QvBillLedger.h"
#include "procedures/QvBillNumbers.h"
#include "procedures/QvBillPrints.h"
#include "schema/QvMoney.h"
#include "schema/QvScripts.h"

#include <QSqlQuery>
#include <QXmlStreamReader>

namespace {

using qvdb::BillPrint;
using qvdb::BillReprint;
using qvdb::BoundParam;
using qvdb::ParamDirection;
using Range = qvdbtest::FinanceRows::Range;

// Returns the text of the first Sql element in a report's XML configuration. If there is no Sql
// element, or the XML is malformed, it returns an empty string: a read error makes atEnd() true,
// which ends the loop.
QString definitionSql(const QString& config)
{
    QXmlStreamReader xml(config);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("Sql"))
            return xml.readElementText();
    return {};
}

// One "BillInfo" row and its fee rows, as the invoice dialog writes them.
struct InvoicePacket {
    QString billType = QStringLiteral("2");
    QString billNo;
    QString title = QStringLiteral("星海电子有限公司");
    QString taxpayerId = QStringLiteral("91440300MA5XXXX01");
    QString money = QStringLiteral("100");
    QString memo = QStringLiteral("体检费 <3月>");
    // Only a null QString leaves the attribute out. An empty but non-null string still writes the
    // attribute with an empty value.
    QList<std::pair<QString, QString>> fees;   // name, amount ("" leaves the attribute out)
    int employeeId = 0;

    // Builds the whole packet: one BillInfo row numbered 1, fee rows numbered from 1 in list
    // order, and the operator's employee id with a fixed host name.
    QString xml() const
    {
        const auto attr = [](const QString& name, const QString& value) {
            // Values are HTML-escaped, so the memo's angle brackets reach the server as entities.
            // The issued-invoice test then reads the memo back unchanged from FAB14.
            return value.isNull() ? QString() : QStringLiteral(" %1=\"%2\"").arg(name, value.toHtmlEscaped());
        };
        QString text = QStringLiteral("<Root><BillInfo><Ie RecordID=\"1\"") + attr(QStringLiteral("BillType"), billType)
                       + attr(QStringLiteral("BillNo"), billNo) + attr(QStringLiteral("InvoiceTitle"), title)
                       + attr(QStringLiteral("InvoiceId"), taxpayerId) + attr(QStringLiteral("InvoiceMoney"), money)
                       + attr(QStringLiteral("Memo"), memo) + QStringLiteral("/></BillInfo><BillItem>");
        for (qsizetype i = 0; i < fees.size(); ++i)
            text += QStringLiteral("<Ie RecordID=\"%1\"").arg(i + 1) + attr(QStringLiteral("ABF02"), fees[i].first)
                    + attr(QStringLiteral("PayMoney"), fees[i].second) + QStringLiteral("/>");
        return text + QStringLiteral("</BillItem><OperInfo EmpId=\"%1\" HostName=\"SF-01\"/></Root>").arg(employeeId);
    }
};

// Fixture shared by the three bill tests. Each test gets an outpatient range and an inpatient
// range, both issued to the cashier, and three fee items. The refusal cases depend on which fee
// names exist.
class BillUsageTest : public qvdbtest::FinanceTest {
protected:
    void SetUp() override
    {
        FinanceTest::SetUp();
        // The base fixture may skip an unavailable backend. In that case no rows can be inserted.
        if (IsSkipped())
            return;
        rows().billKinds();
        const int dept = rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        cashier = rows().employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        other = rows().employee(QStringLiteral("0102"), QStringLiteral("李伟"), dept);
        host = rows().host(QStringLiteral("SF-01"));
        // Numbers 000001 to 000050 of the default kind. The written-off runs and the "not drawn"
        // number MZ000040 fall inside this span.
        Range outpatient;
        outpatient.employeeId = cashier;
        outpatient.first = QStringLiteral("000001");
        outpatient.last = QStringLiteral("000050");
        range = rows().range(outpatient);
        // Kind 4 with prefix ZY. print() recognises these numbers by that prefix.
        Range inpatient;
        inpatient.kind = 4;
        inpatient.prefix = QStringLiteral("ZY");
        inpatient.employeeId = cashier;
        inpatientRange = rows().range(inpatient);
        // These are the only fee item names ABF02 can refer to. Any other name is refused as
        // unknown.
        for (const char* name : {"检查费", "化验费", "体检费"})
            exec(QStringLiteral("INSERT INTO ABF1 (ABF02) VALUES (?)"), {QString::fromUtf8(name)});
    }

    void TearDown() override
    {
        // The call layer was built over db(), so it is released before the base teardown handles
        // the connection.
        calls.reset();
        FinanceTest::TearDown();
    }

    // A script with the module's positional arguments.
    qvdb::ResultSet script(int number, const QVariantList& args)
    {
        QList<BoundParam> none;
        // Fills the module's positional placeholders into the backend's text of the numbered
        // script. No named parameters are bound.
        return callLayer().run(qvdbtest::fillPlaceholders(qvdb::scriptText(number, backend()), args), none, true);
    }

    qvdb::CallLayer& callLayer()
    {
        // Built on first use and kept until TearDown, so every helper in a test shares one call
        // layer.
        if (!calls)
            calls = std::make_unique<qvdb::CallLayer>(db());
        return *calls;
    }

    // Draws the next number of the given kind for the cashier on the fixture's host. Only the
    // number is kept.
    QString draw(int kind = 2) { return qvdb::drawNextBill(db(), kind, cashier, host).number; }

    BillPrint print(const QString& number, BillReprint reprint, int key, const QDateTime& when, int employee = 0)
    {
        BillPrint bill;
        // The kind comes from the number itself: a ZY number is inpatient (4), anything else
        // outpatient (2).
        bill.kind = number.startsWith(QLatin1String("ZY")) ? 4 : 2;
        bill.reprint = reprint;
        bill.number = number;
        bill.key = key;
        // Only reprints carry a title, which is why the usage list shows a title only on reprint
        // rows.
        if (reprint != BillReprint::None)
            bill.title = QStringLiteral("某某公司");
        bill.employeeId = employee > 0 ? employee : cashier;
        bill.hostId = host;
        bill.when = when;
        return bill;
    }

    // The usage list as the window runs it.
    QStringList listed(const QString& from, const QString& to, const QString& kind = QStringLiteral("0"),
                       const QString& number = QString(), const QString& printer = QString())
    {
        // Runs the report's own SQL, read from its stored definition, rather than a copy. A change
        // to the definition is therefore tested directly.
        const QString sql = definitionSql(scalar(QStringLiteral("SELECT Config FROM Report_Objects WHERE Code = 'Invoice_Use_Info'"))
                                              .toString());
        // All five conditions are bound by name. A kind of "0" and null number and printer fields
        // are passed as the window passes them when no filter is set.
        QList<BoundParam> conditions = {{QStringLiteral("BDate"), from},   {QStringLiteral("EDate"), to},
                                        {QStringLiteral("AAK01"), kind},   {QStringLiteral("FAB03"), number},
                                        {QStringLiteral("BCE03"), printer}};
        qvdb::ResultSet result = callLayer().run(sql, conditions, true);
        QStringList shown;
        // Each row becomes six space-separated fields. trimmed() drops the trailing space when
        // FAC05 (the title) is empty.
        while (result.next())
            shown << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(result.value(QStringLiteral("BillType")).toString(), result.value(QStringLiteral("FAB03")).toString(),
                              result.value(QStringLiteral("NFAB04")).toString(), result.value(QStringLiteral("BCE03")).toString(),
                              result.value(QStringLiteral("FAB08")).toDate().toString(Qt::ISODate),
                              result.value(QStringLiteral("FAC05")).toString())
                         .trimmed();
        return shown;
    }

    // Returns the server's refusal message, or an empty string on success. The page count is a
    // QVariant so that cases can pass -1 or non-numeric text.
    QString makeInvoice(const InvoicePacket& packet, const QVariant& pages = 1, bool checkOnly = false)
    {
        QList<BoundParam> params = {{QStringLiteral("Xml"), packet.xml(), ParamDirection::Input}};
        // The check procedure takes only the packet, so the page count is bound only for the real
        // call.
        if (!checkOnly)
            params.append({QStringLiteral("PrintCount"), pages, ParamDirection::Input});
        try {
            callLayer().run(checkOnly ? QStringLiteral("Exec QVFiacct_Make_Invoice_Check :Xml")
                                      : QStringLiteral("Exec QVFiacct_Make_Invoice :Xml , :PrintCount"),
                            params, false);
        } catch (const qvdb::DbError& e) {
            return e.message();
        }
        return QString();
    }

    // Everything an invoice could have changed.
    QStringList invoiceState()
    {
        QStringList state;
        // Row counts of the three tables an invoice writes, plus two columns of the kind 2 range
        // row. Comparing this list before and after a call shows whether anything changed.
        for (const char* sql : {"SELECT COUNT(*) FROM FAC1", "SELECT COUNT(*) FROM FAB1", "SELECT COUNT(*) FROM FAE1",
                                "SELECT FAA15 FROM FAA1 WHERE AAK01 = 2", "SELECT FAA17 FROM FAA1 WHERE AAK01 = 2"})
            state << scalar(QString::fromLatin1(sql)).toString();
        return state;
    }

    // Reads one scalar and converts it to Currency in the way the backend stores money.
    Currency money(const QString& sql, const QVariantList& values = {}) { return qvdb::moneyFromDb(scalar(sql, values), backend()); }

    std::unique_ptr<qvdb::CallLayer> calls;
    int cashier = 0;
    int other = 0;
    int host = 0;
    int range = 0;
    int inpatientRange = 0;
};

// On one day the test records: two normal prints, a same-number reprint, a new-number reissue by
// the other employee, and a returned bill. It adds an inpatient print the next day and two
// written-off runs.
TEST_P(BillUsageTest, TheListHoldsEveryUseAndEachWrittenOffRunOnceWithinItsConditions)
{
    const QDateTime day(QDate(2026, 3, 2), QTime(9, 0));
    const QString first = draw();
    const QString second = draw();
    qvdb::recordBillPrint(db(), print(first, BillReprint::None, 41, day));
    qvdb::recordBillPrint(db(), print(second, BillReprint::None, 42, day.addSecs(60)));
    // Same number, same key 41 as the first print. The list shows it as a reprint of MZ000001.
    qvdb::recordBillPrint(db(), print(first, BillReprint::SameNumber, 41, day.addSecs(120)));
    const QString third = draw();
    // A new-number reissue under key 41, done by the other employee. The list expects two rows
    // from it: the old number MZ000001 taken back, and the new MZ000003 reissued.
    qvdb::recordBillPrint(db(), print(third, BillReprint::NewNumber, 41, day.addSecs(180), other));
    // A row inserted directly with FAB04 = 2 stands for the return of the second bill. It is
    // listed as a return under the cashier's name.
    exec(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03) VALUES (?, 2, ?, 2, ?, ?, '王芳')"),
         {range, second, day.addSecs(240), cashier});
    const QString inpatient = draw(4);
    qvdb::recordBillPrint(db(), print(inpatient, BillReprint::None, 77, day.addDays(1)));
    // Numbers 10 to 12 form one run and number 20 a run of its own. Together they write off 3 + 1
    // = 4 numbers, the fourth statistic below.
    rows().writeOff(range, 10, 12, cashier);    // dated 2026-12-20
    rows().writeOff(range, 20, 20, cashier);

    EXPECT_EQ(listed(QStringLiteral("2026-03-02 00:00:00"), QStringLiteral("2026-03-02 23:59:59")),
              (QStringList{QStringLiteral("门诊发票 MZ000001 正常 王芳 2026-03-02"),
                           QStringLiteral("门诊发票 MZ000002 正常 王芳 2026-03-02"),
                           QStringLiteral("门诊发票 MZ000001 重打 王芳 2026-03-02 某某公司"),
                           QStringLiteral("门诊发票 MZ000001 补打回收 李伟 2026-03-02 某某公司"),
                           QStringLiteral("门诊发票 MZ000003 补打 李伟 2026-03-02 某某公司"),
                           QStringLiteral("门诊发票 MZ000002 退单 王芳 2026-03-02")}))
        << "first print " << first.toStdString();
    // A written-off run is one row: its first number, or first～last.
    EXPECT_EQ(listed(QStringLiteral("2026-12-20 00:00:00"), QStringLiteral("2026-12-20 23:59:59")),
              (QStringList{QStringLiteral("门诊发票 MZ000010～MZ000012 报损 王芳 2026-12-20"),
                           QStringLiteral("门诊发票 MZ000020 报损 王芳 2026-12-20")}));
    // Conditions: the kind, a number (also one inside a run), the printer.
    const QString from = QStringLiteral("2026-01-01 00:00:00");
    const QString to = QStringLiteral("2026-12-31 23:59:59");
    // Filtering on kind 4 leaves only the inpatient print, dated the day after the outpatient
    // uses.
    EXPECT_EQ(listed(from, to, QStringLiteral("4")), QStringList{QStringLiteral("住院发票 ZY000001 正常 王芳 2026-03-03")});
    // MZ000011 is not the first number of its run, yet it still finds the 10～12 run.
    EXPECT_EQ(listed(from, to, QStringLiteral("0"), QStringLiteral("MZ000011")),
              QStringList{QStringLiteral("门诊发票 MZ000010～MZ000012 报损 王芳 2026-12-20")});
    // MZ000002 of kind 2 matches its normal print and its return row.
    EXPECT_EQ(listed(from, to, QStringLiteral("2"), QStringLiteral("MZ000002")).size(), 2);
    // The other employee appears on exactly two rows: the taken-back number and the reissue.
    EXPECT_EQ(listed(from, to, QStringLiteral("0"), QString(), QStringLiteral("李伟")).size(), 2);
    // The number is bound, not spliced into the SQL, so text containing quotes matches no row.
    EXPECT_TRUE(listed(from, to, QStringLiteral("0"), QStringLiteral("x' OR '1'='1")).isEmpty());
    // 6 uses on March 2, 2 written-off runs and 1 inpatient print make 9 rows over the whole year.
    EXPECT_EQ(listed(from, to).size(), 9);

    // The print record of the reprint, and the range's statistics: normal 2,
    // returned 1, reprinted 1, reissued 1, taken back 1, written off 4.
    const int reprintRecord = scalar(QStringLiteral("SELECT FAC01 FROM FAB1 WHERE FAB04 = 3")).toInt();
    // Script 18488 returns the reprint's record with key 41 and an empty FAC03 when asked for kind
    // 2. The same record asked for kind 4 returns no row.
    qvdb::ResultSet record = script(18488, {reprintRecord, 2});
    ASSERT_TRUE(record.next());
    EXPECT_EQ(record.value(QStringLiteral("FAC04")).toInt(), 41);
    EXPECT_EQ(record.value(QStringLiteral("FAC03")).toString(), QString());
    EXPECT_FALSE(script(18488, {reprintRecord, 4}).next());
    // Statistics script 1230 for this one range. Only its summary row, whose BCE03 holds the total
    // label, is compared, column by column from sum1 to sum8.
    qvdb::ResultSet stats = script(1230, {range, range});
    QStringList totals;
    while (stats.next()) {
        if (stats.value(QStringLiteral("BCE03")).toString() == QStringLiteral("合计"))
            for (int i = 1; i <= 8; ++i)
                totals << stats.value(QStringLiteral("sum%1").arg(i)).toString();
    }
    EXPECT_EQ(totals, (QStringList{"2", "1", "1", "1", "1", "4", "7", "3"}));
    // The ledger check must still balance after all of the uses above.
    const qvdb::LedgerReport ledger = qvdb::checkBillLedger(db());
    EXPECT_TRUE(ledger.balanced()) << ledger.lines().join(u'\n').toStdString();
}

// The check call writes nothing. The real call stores one print row holding the number, title,
// taxpayer id, pages, employee and host. The amount is spread over the non-zero fee items exactly,
// without rounding drift.
TEST_P(BillUsageTest, AnIssuedInvoiceIsAPrintOfItsNumberWithItsAmountSpreadExactlyOverItsFeeItems)
{
    InvoicePacket packet;
    packet.billNo = draw();
    packet.money = QStringLiteral("100.01");
    packet.fees = {{QStringLiteral("检查费"), QStringLiteral("33.34")},
                   {QStringLiteral("化验费"), QStringLiteral("0")},
                   {QStringLiteral("体检费"), QStringLiteral("66.67")}};
    packet.employeeId = cashier;
    // Check-only call. It must succeed and leave FAC1 empty.
    ASSERT_EQ(makeInvoice(packet, 1, true), QString());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAC1")).toInt(), 0);   // the check writes nothing
    // The real call with 2 pages. FAC11 is expected to hold that page count.
    ASSERT_EQ(makeInvoice(packet, 2), QString());

    QSqlQuery stored = qvdb::runBound(db(), QStringLiteral("SELECT AAK01, FAC02, FAC03, FAC05, FAC06, FAC11, BCE01, HostId, FAC01"
                                                           " FROM FAC1"), {});
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toInt(), 2);
    EXPECT_EQ(stored.value(1).toString(), packet.billNo);
    EXPECT_EQ(stored.value(2).toString(), packet.billNo);
    EXPECT_EQ(stored.value(3).toString(), packet.title);
    EXPECT_EQ(stored.value(4).toString(), packet.taxpayerId);
    // FAC11 holds the page count passed as PrintCount, 2 here.
    EXPECT_EQ(stored.value(5).toInt(), 2);
    EXPECT_EQ(stored.value(6).toInt(), cashier);
    EXPECT_EQ(stored.value(7).toInt(), host);
    const int printId = stored.value(8).toInt();
    EXPECT_EQ(money(QStringLiteral("SELECT FAC07 FROM FAC1")), *Currency::parse("100.01"));
    // The bill number is recorded as a normal use (FAB04 = 1) tied to this print row.
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAB04 FROM FAB1 WHERE FAB03 = ? AND FAC01 = ?"), {packet.billNo, printId}).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAB14 FROM FAB1")).toString(), packet.memo);
    // Fee rows in insertion order. The 0 amount for one item writes no row, so only two rows come
    // back.
    QSqlQuery fees = qvdb::runBound(db(), QStringLiteral("SELECT ABF02, FAE04 FROM FAE1 WHERE FAC01 = ? ORDER BY FAE01"), {printId});
    QStringList spread;
    Currency sum;
    while (fees.next()) {
        const Currency part = qvdb::moneyFromDb(fees.value(1), backend());
        sum += part;
        spread << fees.value(0).toString() + u' ' + QString::fromStdString(part.toString(2));
    }
    EXPECT_EQ(spread, (QStringList{QStringLiteral("检查费 33.34"), QStringLiteral("体检费 66.67")}));
    // 33.34 + 66.67 = 100.01, the invoice total, with nothing lost to rounding.
    EXPECT_EQ(sum, *Currency::parse("100.01"));
    // The print is stamped with the time of the call, so the listed date is today, whatever date
    // the test runs on.
    EXPECT_EQ(listed(QStringLiteral("2000-01-01 00:00:00"), QStringLiteral("2999-12-31 23:59:59")),
              QStringList{QStringLiteral("门诊发票 %1 正常 王芳 %2 星海电子有限公司")
                              .arg(packet.billNo, QDate::currentDate().toString(Qt::ISODate))});

    // The same number again is refused; with all fee amounts 0 (or none) any
    // total is recorded whole.
    EXPECT_EQ(makeInvoice(packet), QStringLiteral("票据号[%1]已经使用过，请取新的票据号").arg(packet.billNo));
    // A second invoice whose fees are 0 and absent. It is issued with 0 pages.
    InvoicePacket whole;
    whole.billNo = draw();
    whole.money = QStringLiteral("88.5");
    whole.fees = {{QStringLiteral("检查费"), QStringLiteral("0")}, {QStringLiteral("体检费"), QString()}};
    whole.employeeId = cashier;
    ASSERT_EQ(makeInvoice(whole, 0), QString());
    // The total 88.5 is kept whole as 88.50 on the print row.
    EXPECT_EQ(money(QStringLiteral("SELECT FAC07 FROM FAC1 WHERE FAC02 = ?"), {whole.billNo}), *Currency::parse("88.50"));
    // The FAE1 count is still 2, the rows of the first invoice. When no fee amount is non-zero, no
    // fee rows are written.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAE1")).toInt(), 2);
    const qvdb::LedgerReport ledger = qvdb::checkBillLedger(db());
    EXPECT_TRUE(ledger.balanced()) << ledger.lines().join(u'\n').toStdString();
}

// Each case alters one field of an otherwise valid packet. It must get its own refusal message,
// and invoiceState() must be unchanged afterwards.
TEST_P(BillUsageTest, AnInvoiceItMayNotRecordIsRefusedInOrderAndChangesNothing)
{
    // This drawn number stays unused through every case, so the final valid packet can still issue
    // it.
    const QString drawn = draw();
    const QString printed = draw();
    qvdb::recordBillPrint(db(), print(printed, BillReprint::None, 5, QDateTime(QDate(2026, 3, 2), QTime(9, 0))));
    // Number 30 written off. The "number written off" case uses it.
    rows().writeOff(range, 30, 30, cashier);
    const QStringList before = invoiceState();

    // why labels the failure, change edits the default packet, refusal is the exact expected
    // message, and pages is the PrintCount passed.
    struct Case {
        const char* why;
        std::function<void(InvoicePacket&)> change;
        QString refusal;
        QVariant pages = 1;
    };
    // Several cases break more than one rule at once. The expected message shows which check runs
    // first: for example, a five-decimal InvoiceMoney is refused by packet parsing before the fee
    // sum 60 + 40 is compared.
    const QList<Case> cases = {
        {"sum differs", [](InvoicePacket& p) { p.fees = {{QStringLiteral("检查费"), QStringLiteral("60")}, {QStringLiteral("化验费"), QStringLiteral("41")}}; },
         QStringLiteral("票据费目合计[101]与发票金额[100]不等")},
        {"negative amount", [](InvoicePacket& p) { p.money = QStringLiteral("-100"); p.fees.clear(); },
         QStringLiteral("发票金额[-100]不能为负数")},
        {"finer than a fen", [](InvoicePacket& p) { p.money = QStringLiteral("100.005"); p.fees.clear(); },
         QStringLiteral("发票金额[100.005]不能超过两位小数")},
        {"finer than the packet takes", [](InvoicePacket& p) { p.money = QStringLiteral("100.00001"); },
         QStringLiteral("开票数据包第1行(RecordID=1)的[InvoiceMoney]值[100.00001]不是最多4位小数的金额")},
        {"negative fee", [](InvoicePacket& p) { p.fees = {{QStringLiteral("检查费"), QStringLiteral("110")}, {QStringLiteral("化验费"), QStringLiteral("-10")}}; },
         QStringLiteral("费目[化验费]的金额[-10]不能为负数")},
        {"unknown fee item", [](InvoicePacket& p) { p.fees = {{QStringLiteral("挂号费"), QStringLiteral("100")}}; },
         QStringLiteral("费目[挂号费]不存在")},
        {"fee item twice", [](InvoicePacket& p) { p.fees = {{QStringLiteral("检查费"), QStringLiteral("50")}, {QStringLiteral("检查费"), QStringLiteral("50")}}; },
         QStringLiteral("费目[检查费]重复")},
        {"registration type", [](InvoicePacket& p) { p.billType = QStringLiteral("1"); },
         QStringLiteral("票据类型[1]无效，只能是 2 门诊、3 预交款、4 住院")},
        {"no number", [](InvoicePacket& p) { p.billNo = QStringLiteral("  "); }, QStringLiteral("票据号不能为空")},
        {"number not drawn", [](InvoicePacket& p) { p.billNo = QStringLiteral("MZ000040"); },
         QStringLiteral("票据号[MZ000040]还没有取号，请先取下一个票据号")},
        {"number printed", [&](InvoicePacket& p) { p.billNo = printed; },
         QStringLiteral("票据号[%1]已经使用过，请取新的票据号").arg(printed)},
        {"number written off", [](InvoicePacket& p) { p.billNo = QStringLiteral("MZ000030"); },
         QStringLiteral("票据号[MZ000030]已报损，不能打印")},
        {"number of another kind", [](InvoicePacket& p) { p.billType = QStringLiteral("4"); },
         QStringLiteral("票据号[%1]不属于任何住院发票领用记录").arg(drawn)},
        {"unknown employee", [](InvoicePacket& p) { p.employeeId = 999; },
         QStringLiteral("没有登录的职员[999]，不能记录票据的使用")},
        {"negative pages", [](InvoicePacket&) {}, QStringLiteral("打印页数[-1]无效"), -1},
        {"pages no number", [](InvoicePacket&) {}, QStringLiteral("打印页数[x]不是整数"), QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        InvoicePacket packet;
        packet.billNo = drawn;
        packet.employeeId = cashier;
        packet.fees = {{QStringLiteral("检查费"), QStringLiteral("60")}, {QStringLiteral("化验费"), QStringLiteral("40")}};
        // The default packet issues the drawn number for 100 over two fees of 60 and 40.
        c.change(packet);
        EXPECT_EQ(makeInvoice(packet, c.pages), c.refusal) << c.why;
        // The check procedure takes no page count, so it is compared only for the cases using the
        // default of 1 page.
        if (c.pages == QVariant(1)) {
            EXPECT_EQ(makeInvoice(packet, 1, true), c.refusal) << c.why << " (check)";
        }
        EXPECT_EQ(invoiceState(), before) << c.why;
    }
    InvoicePacket good;
    good.billNo = drawn;
    good.employeeId = cashier;
    good.fees = {{QStringLiteral("检查费"), QStringLiteral("60")}, {QStringLiteral("化验费"), QStringLiteral("40")}};
    // After all the refusals, the same number and fees are issued with no error.
    EXPECT_EQ(makeInvoice(good), QString());
}

QVDB_INSTANTIATE_BACKENDS(BillUsageTest);

} // namespace
