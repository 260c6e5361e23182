/*
 * Runs the scripts the application's windows use against demo data seeded on each backend. It
 * checks that every script executes and exposes the columns its window reads, and that related
 * scripts agree with each other and with direct queries on the same tables. SetUp migrates the
 * schema and seeds four days of demo data with a cheap password hash. It then picks the lowest ids
 * of a cashier and of the ranges, remittances, collections and other rows the cases pass as
 * arguments. One CallLayer is created on first use, shared by all scripts a test runs and released
 * before the base teardown.
 */
#include "calllayer/QvCallLayer.h"
#include "QvCurrency.h"
#include "QvDbTestSupport.h"
#include "demo/QvDemoData.h"
#include "schema/QvMoney.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"
#include "ScriptText.h"

#include <QXmlStreamReader>

namespace {

// One script to run: its number, the positional arguments filled into it, text appended to the
// script before filling, and the columns its window reads from the result.
struct ScriptCase {
    int number;
    QVariantList args;
    QString appended;
    QStringList columns;
};

Currency amountOf(const QVariant& value)
{
    if (value.typeId() == QMetaType::QString)
        return Currency::parse(value.toString().toStdString()).value_or(Currency());
    return Currency::fromDouble(value.toDouble());
}

// The windows' scripts run against a demo database on both backends.
class WindowScriptsTest : public qvdbtest::BackendTest {
protected:
    // Each id below is the lowest matching one in the seeded data. The cashier is the lowest
    // employee id with BCE05 '04', and range and remittance are the first ones belonging to that
    // cashier.
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
        qvdb::DemoOptions options;
        options.days = 4;
        options.lastDay = QDate(2026, 3, 10);
        options.password = QStringLiteral("scripts-test");
        // Minimum cost keeps seeding fast when the demo users are given password hashes.
        options.passwordCost = qvdb::HashCost::Minimum;
        qvdb::DemoData::seed(db(), options);
        cashier = scalar(QStringLiteral("SELECT MIN(BCE01) FROM BCE1 WHERE BCE05 = '04'")).toInt();
        cashierCode = scalar(QStringLiteral("SELECT BCE02 FROM BCE1 WHERE BCE01 = ?"), {cashier}).toString();
        range = scalar(QStringLiteral("SELECT MIN(FAA01) FROM FAA1 WHERE BCE01 = ?"), {cashier}).toInt();
        remittance = scalar(QStringLiteral("SELECT MIN(FAD01) FROM FAD1 WHERE FAD04 = ?"), {cashier}).toInt();
        collection = scalar(QStringLiteral("SELECT MIN(VCI01) FROM VCI1")).toInt();
        unitPatient = scalar(QStringLiteral("SELECT MIN(VAA01) FROM PEB1")).toInt();
        print = scalar(QStringLiteral("SELECT MIN(FAC01) FROM FAC1 WHERE AAK01 = 2")).toInt();
    }

    // The shared CallLayer is destroyed before the base fixture's own teardown runs.
    void TearDown() override
    {
        calls.reset();
        BackendTest::TearDown();
    }

    // The extra text is appended before filling, so placeholders inside appended clauses are
    // filled from args as well. The CallLayer is built on the first call and reused afterwards.
    qvdb::ResultSet run(int number, const QVariantList& args, const QString& appended = {})
    {
        if (!calls)
            calls = std::make_unique<qvdb::CallLayer>(db());
        QList<qvdb::BoundParam> none;
        return calls->run(qvdbtest::fillPlaceholders(qvdb::scriptText(number, backend()) + appended, args), none, true);
    }

    // Adds up one column over every row of a script's result, reading each value through amountOf
    // so text and numeric amounts add alike.
    Currency sumOf(int number, const QVariantList& args, const QString& column)
    {
        qvdb::ResultSet rows = run(number, args);
        Currency sum;
        while (rows.next())
            sum += amountOf(rows.value(column));
        return sum;
    }

    std::unique_ptr<qvdb::CallLayer> calls;
    int cashier = 0;
    QString cashierCode;
    int range = 0;
    int remittance = 0;
    int collection = 0;
    int unitPatient = 0;
    int print = 0;
    // start and end bracket all four seeded days, from one millisecond past the first midnight to
    // the last millisecond of the last day.
    const QString start = QStringLiteral("2026-03-07 00:00:00.001");
    const QString end = QStringLiteral("2026-03-10 23:59:59.999");
};

// Runs each window script once and checks that every column its window reads is present. A DbError
// becomes a failure so the remaining scripts still run, and SCOPED_TRACE tags every failure with
// the script number.
TEST_P(WindowScriptsTest, EveryScriptRunsAndGivesTheColumnsItsWindowReads)
{
    // A ready-made condition fragment passed as a byte array, like the quoted codes that make up
    // script 1154's other arguments.
    const QByteArray withMoney = " exists (select * From V_VBL_FUll c Where c.BCE01 = a.BCE01 and (VBL17 = 0 Or VBL17 Is Null)) and ";
    const QList<ScriptCase> cases = {
        {23, {}, {}, {"BCE01", "BCE03"}},
        {329, {}, {}, {"AAK01", "AAK02"}},
        {342, {range}, {}, {"FAA01", "AAK02", "FAA05", "FAA06", "FAA10", "FAA12", "BCE03A", "FAH06"}},
        {343, {}, {}, {"BCE01", "BCE03", "BCK01"}},
        {358, {2}, QStringLiteral(" and FAA12 between '2026-02-08' and '2026-03-10' and BCE01=%1").arg(cashier),
         {"FAA01", "FAA06", "FAA07", "BCE03A", "FAA15", "FAA17", "NFAA25", "FAA28"}},
        {1014, {}, {}, {"BCE01", "BCE03"}},
        {1153, {start, end, cashier, 3}, {}, {"FAD01", "NACF01", "CreateDate", "FAD02", "FAD08", "FAD16", "FAD10", "BCE03B"}},
        {1154, {withMoney, QByteArray("'04'"), QByteArray("'05'"), QByteArray("'06'"), QByteArray("'07'")}, {},
         {"BCE01", "BCK01", "BCE02", "BCE03", "BCK02", "BCK03", "ABW01"}},
        {1181, {range}, {}, {"FAB03"}},
        {1182, {range}, {}, {"FAB03"}},
        {1221, {range, QStringLiteral("MZ00000001"), QStringLiteral("MZ00000003")}, {}, {"FAB03"}},
        {1230, {range, range}, {}, {"BCE03", "sum1", "sum6", "sum7", "sum8"}},
        {1409, {cashier}, {}, {"LastBatch"}},
        {1485, {QStringLiteral("HIS.S.0000100")}, {}, {"id", "Name", "xDefault"}},
        {1725, {start, end, cashier, 3}, {}, {"类别", "VBL14", "VBL13", "VBL25", "NotJkMoney"}},
        {1871, {start, end, cashier, 3}, {}, {"VBL14", "EndMoney", "PayCode", "VBL15"}},
        {1872, {start, end, cashier, 3}, {}, {"VBL14", "FirstMoney", "PayCode", "VBL15"}},
        {2029, {cashier, 3}, {}, {"FAD10"}},
        {4203, {QStringLiteral("02"), cashier}, {}, {"BBP01", "ISDEF", "BBP02", "AAO01", "BBP06", "BBP09", "BBP12"}},
        {7984, {cashier, start, end, 3}, {}, {"MinVBL18", "MaxVBL18"}},
        {8087, {0}, {}, {"selected", "FAD01", "NACF01", "FAD12", "FAD02", "FAD08", "BCE03A", "FAD09"}},
        {8089, {}, {}, {"VAA01", "VAA05", "VAA10", "ABW02"}},
        {8090, {-1}, {}, {"BAQ03", "VAA05", "VAA10", "ABW02", "VCI04", "VCI05", "VCI06", "BCE03A", "VCI10", "VCI07"}},
        {8092, {start, end}, QStringLiteral(" where VCI10 between %s and %s "),
         {"VCI01", "VCI02", "VCI04", "VCI05", "VCI06", "BCE03A", "VCI08", "VCI10", "BCE03B", "VCI13", "VCI07", "Expand10"}},
        {8093, {}, {}, {"selected", "VCI02", "VCI04", "VCI05", "VCI06", "BCE03A", "VCI08", "VCI10"}},
        {10133, {1}, {}, {"FAH01", "FAH06", "FAH07", "FAH10", "FAH11", "BCE03A"}},
        {10136, {2}, QStringLiteral(" and FAH15 >= '2026-01-01 00:00:00' and FAH15 <= '2026-03-11 00:00:00'"),
         {"FAH01", "FAH02", "FAH06", "FAH07", "FAH08", "FAH09", "FAH12", "FAH14", "BCE03A", "BCE03B", "FAH21"}},
        {11171, {remittance}, {}, {"VBL14", "VBL13"}},
        {11172, {remittance}, {}, {"FAD01", "FAD02", "FAD08", "FAD09"}},
        {11173, {-1}, {}, {"BCE01A", "BCE03O", "BCK01A", "FAK06", "FAK19", "FAK04", "FAK07", "FAK15", "FAD01A"}},
        {11174, {cashier}, {}, {"FAK04", "FAK06", "FAK10", "FAK19"}},
        {11175, {cashier}, {}, {"BackMoney"}},
        {11176, {cashier}, {}, {"RemainMoney"}},
        {12075, {}, {}, {"BAQ03"}},
        {16671, {start, end, cashierCode, 3}, {}, {"BAX03", "SumMoney"}},
        {16740, {}, {}, {"AAO01", "BBP02"}},
        {16747, {collection}, {}, {"VBL14", "VBL19", "VDF04", "VDF05"}},
        {17927, {start, end, cashier, 1}, {}, {"类别", "VBL14", "VBL13", "VBL25", "NotJkMoney"}},
        {17928, {start, end, cashier, 2}, {}, {"类别", "VBL14", "VBL13", "VBL25", "NotJkMoney"}},
        {17983, {QStringLiteral("VCI1")}, {}, {"GroupName"}},
        {17985, {QStringLiteral("VCI1"), QStringLiteral("基本信息")}, {},
         {"FieldName", "FieldCaption", "FieldShow", "BPO02", "DefValue", "SearchSql", "KeyID", "KeyValue", "CanEdit",
          "DataRows", "DateProperty", "MustInput"}},
        {18488, {print, 2}, {}, {"FAC04", "FAC04S", "FAC03", "VAA07"}},
        {18622, {}, {}, {"ABF02", "PayMoney"}},
        {18856, {collection}, {}, {"VBL14", "VBL13", "VBL19"}},
        {18878, {range}, {}, {"AAK03", "BillType", "BCE03A", "FAA15", "FAA06", "FAA07"}},
        {20102, {unitPatient}, {}, {"PEB03"}},
        {20381, {cashier}, {}, {"MsgInfo"}},
    };
    for (const ScriptCase& c : cases) {
        SCOPED_TRACE(c.number);
        try {
            qvdb::ResultSet rows = run(c.number, c.args, c.appended);
            for (const QString& column : c.columns)
                EXPECT_GE(rows.columnIndex(column), 0) << column.toStdString();
        } catch (const qvdb::DbError& error) {
            ADD_FAILURE() << error.what();
        }
    }
}

// Script 1725 splits the money by kind. Its VBL13 total must equal VBL25 plus NotJkMoney, and both
// parts must be positive in the demo data. The open part must also equal script 1871's EndMoney
// plus script 1872's FirstMoney for the same span, cashier and kinds.
TEST_P(WindowScriptsTest, MoneyStillToRemitIsWhatTheRemittanceEditorWouldTakeIn)
{
    qvdb::ResultSet byKind = run(1725, {start, end, cashier, 3});
    Currency total, remitted, open;
    while (byKind.next()) {
        total += amountOf(byKind.value(QStringLiteral("VBL13")));
        remitted += amountOf(byKind.value(QStringLiteral("VBL25")));
        open += amountOf(byKind.value(QStringLiteral("NotJkMoney")));
    }
    EXPECT_GT(open, Currency());
    EXPECT_GT(remitted, Currency());
    EXPECT_EQ(total, remitted + open);
    EXPECT_EQ(open, sumOf(1871, {start, end, cashier, 3}, QStringLiteral("EndMoney"))
                        + sumOf(1872, {start, end, cashier, 3}, QStringLiteral("FirstMoney")));
}

// The narrowing gives the first and last takings not yet remitted in the
// span, by the range's kinds of takings: the same as MIN and MAX over those
// lines, for every cashier and for spans that hold all, some or none.
TEST_P(WindowScriptsTest, TheNarrowingGivesTheFirstAndLastTakingsStillToRemit)
{
    // The spans cover all four days, the last day, part of one morning, the first three days, and
    // a span after all the data that holds nothing.
    const QList<std::pair<QString, QString>> spans = {{start, end},
                                                      {QStringLiteral("2026-03-10 00:00:00.001"), end},
                                                      {QStringLiteral("2026-03-10 09:30:00.001"), QStringLiteral("2026-03-10 11:00:00.999")},
                                                      {QStringLiteral("2026-03-07 00:00:00.001"), QStringLiteral("2026-03-09 23:59:59.999")},
                                                      {QStringLiteral("2027-01-01 00:00:00.001"), QStringLiteral("2027-01-02 00:00:00.999")}};
    // NULL is shown as a marker, so an empty span where both MIN and MAX are NULL compares equal
    // and is not confused with an empty string.
    auto text = [](const QVariant& value) { return value.isNull() ? QStringLiteral("<null>") : value.toString(); };
    int found = 0;
    // An empty fragment as the first argument lists the cashiers script 1154 returns for the four
    // codes, without the extra condition used in the previous test.
    qvdb::ResultSet cashiers = run(1154, {QByteArray(), QByteArray("'04'"), QByteArray("'05'"), QByteArray("'06'"), QByteArray("'07'")});
    QList<int> ids;
    while (cashiers.next())
        ids.append(cashiers.value(QStringLiteral("BCE01")).toInt());
    ASSERT_GE(ids.size(), 3);
    for (const int id : ids) {
        for (const auto& [from, to] : spans) {
            for (const int kinds : {1, 3}) {
                // kinds is a bit mask tested against ACF01: 1 keeps lines with bit 1 set, and 3
                // keeps lines with bit 1 or bit 2 set. Only lines whose VBL17 is NULL or 0 count.
                qvdb::ResultSet narrowed = run(7984, {id, from, to, kinds});
                ASSERT_TRUE(narrowed.next());
                const QVariantList expected = {
                    scalar(QStringLiteral("SELECT MIN(VBL18) FROM VBL1 WHERE BCE01 = ? AND VBL18 BETWEEN ? AND ?"
                                          " AND (ACF01 & ?) <> 0 AND (VBL17 IS NULL OR VBL17 = 0)"),
                           {id, from, to, kinds}),
                    scalar(QStringLiteral("SELECT MAX(VBL18) FROM VBL1 WHERE BCE01 = ? AND VBL18 BETWEEN ? AND ?"
                                          " AND (ACF01 & ?) <> 0 AND (VBL17 IS NULL OR VBL17 = 0)"),
                           {id, from, to, kinds})};
                const std::string where = QStringLiteral("cashier %1, %2 ~ %3, kinds %4").arg(id).arg(from, to).arg(kinds).toStdString();
                EXPECT_EQ(text(narrowed.value(QStringLiteral("MinVBL18"))), text(expected[0])) << where;
                EXPECT_EQ(text(narrowed.value(QStringLiteral("MaxVBL18"))), text(expected[1])) << where;
                // Counts the cases with a non-NULL minimum, so the test fails if every comparison
                // was between two NULLs.
                found += expected[0].isNull() ? 0 : 1;
            }
        }
    }
    EXPECT_GT(found, 0) << "some spans hold takings still to remit";
}

// Script 1153 lists the cashier's remittances from an earlier start through the end of the data.
// Each remittance's FAD08 total must equal the VBL13 sum of the lines script 11171 lists for it.
TEST_P(WindowScriptsTest, ARemittanceListsExactlyItsPaymentLines)
{
    QList<std::pair<int, Currency>> totals;
    qvdb::ResultSet remittances = run(1153, {QStringLiteral("2026-01-01 00:00:00.001"), end, cashier, 3});
    while (remittances.next())
        totals.append({remittances.value(QStringLiteral("FAD01")).toInt(), amountOf(remittances.value(QStringLiteral("FAD08")))});
    EXPECT_EQ(totals.size(), 3);   // one per day before the last
    for (const auto& [id, total] : totals)
        EXPECT_EQ(total, sumOf(11171, {id}, QStringLiteral("VBL13"))) << id;
}

// Script 1230 gives one row per user plus a total row, and total starts at -1 so a missing total
// row fails. The uses counted per user must add up to the total. The total must equal the range's
// FAB1 rows plus the FAF07 counts of its FAF1 rows with FAF02 = 1.
TEST_P(WindowScriptsTest, RangeStatisticsCountEveryUseOnce)
{
    qvdb::ResultSet stats = run(1230, {range, range});
    int perUser = 0;
    int total = -1;
    while (stats.next()) {
        // Uses (normal, reprinted, written off) and returns (returned, reissued, taken back).
        const int used = stats.value(QStringLiteral("sum7")).toInt() + stats.value(QStringLiteral("sum8")).toInt();
        if (stats.value(QStringLiteral("BCE03")).toString() == QStringLiteral("合计"))
            total = used;
        else
            perUser += used;
    }
    EXPECT_GT(perUser, 0);
    EXPECT_EQ(total, perUser);
    EXPECT_EQ(total, scalar(QStringLiteral("SELECT COUNT(*) FROM FAB1 WHERE FAA01 = ?"), {range}).toInt()
                         + scalar(QStringLiteral("SELECT COALESCE(SUM(FAF07), 0) FROM FAF1 WHERE FAA01 = ? AND FAF02 = 1"), {range}).toInt());
}

// Script 8092 takes its WHERE clause as appended text whose %s placeholders are filled from args.
// With the first collection's operator and the last day, every collection row matches. An operator
// name with no rows, or the day before, matches none.
TEST_P(WindowScriptsTest, CollectionsAreFilteredByTheAppendedTimeAndOperator)
{
    const QString collector = scalar(QStringLiteral("SELECT BCE03A FROM VCI1 WHERE VCI01 = ?"), {collection}).toString();
    const int all = scalar(QStringLiteral("SELECT COUNT(*) FROM VCI1")).toInt();
    const auto countOf = [&](const QVariantList& args, const QString& appended) {
        qvdb::ResultSet rows = run(8092, args, appended);
        int n = 0;
        while (rows.next())
            ++n;
        return n;
    };
    EXPECT_EQ(countOf({QStringLiteral("2026-03-10 00:00:00"), QStringLiteral("2026-03-10 23:59:59"), collector},
                      QStringLiteral(" where VCI10 between %s and %s and BCE03A = %s ")),
              all);
    EXPECT_EQ(countOf({QStringLiteral("2026-03-10 00:00:00"), QStringLiteral("2026-03-10 23:59:59"), QStringLiteral("无此人")},
                      QStringLiteral(" where VCI10 between %s and %s and BCE03A = %s ")),
              0);
    EXPECT_EQ(countOf({QStringLiteral("2026-03-09 00:00:00"), QStringLiteral("2026-03-09 23:59:59")},
                      QStringLiteral(" where VCI10 between %s and %s ")),
              0);
}

// Script 8107 with 1 and the range sets FAA25 to 1, and script 342 then reports that value through
// its NFAA25 label column.
TEST_P(WindowScriptsTest, NatureOfARangeIsSwitchedByScript8107)
{
    run(8107, {1, range});
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA25 FROM FAA1 WHERE FAA01 = ?"), {range}).toInt(), 1);
    qvdb::ResultSet row = run(342, {range});
    ASSERT_TRUE(row.next());
    EXPECT_EQ(row.value(QStringLiteral("NFAA25")).toString(), QStringLiteral("收据"));
}

// The data source of a report definition document.
QString reportSql(const QString& config)
{
    // Returns the text of the first Sql element met while walking the document. The result is an
    // empty string when there is none or the XML cannot be read further; tokens that are not start
    // elements are stepped over one at a time.
    QXmlStreamReader xml(config);
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("Sql"))
            return xml.readElementText();
        if (!xml.isStartElement())
            xml.readNext();
    }
    return {};
}

// Three stored definitions are run. The invoice-use report, found through script 86 by code, runs
// with one day's dates and empty filters and must return one row per FAB1 row dated that day. The
// account-due report, run for the lowest unit with open lines, must total its VDF04 column to that
// unit's VDF04 - VDF05 sum. Script 17985 must list three fields for the first group script 17983
// returns for VCI1.
TEST_P(WindowScriptsTest, ReportDefinitionsOfTheDemoRunWithTheirConditions)
{
    if (!calls)
        calls = std::make_unique<qvdb::CallLayer>(db());
    QList<qvdb::BoundParam> code = {{QStringLiteral("Code"), QStringLiteral("Invoice_Use_Info")}};
    // Script 86 is run without filling; its only input is the Code parameter bound by name.
    qvdb::ResultSet found = calls->run(qvdb::scriptText(86, backend()), code, true);
    ASSERT_TRUE(found.next());
    const int id = found.value(QStringLiteral("ID")).toInt();
    const QString uses = reportSql(scalar(QStringLiteral("SELECT Config FROM Report_Objects WHERE id = ?"), {id}).toString());
    ASSERT_FALSE(uses.isEmpty());
    // AAK01 0 and empty FAB03 and BCE03 leave the day as the only narrowing, which is why the
    // count is compared with every FAB1 row dated that day.
    QList<qvdb::BoundParam> window = {{QStringLiteral("BDate"), QStringLiteral("2026-03-09 00:00:00")},
                                      {QStringLiteral("EDate"), QStringLiteral("2026-03-09 23:59:59")},
                                      {QStringLiteral("AAK01"), QStringLiteral("0")},
                                      {QStringLiteral("FAB03"), QString()},
                                      {QStringLiteral("BCE03"), QString()}};
    if (!calls)
        calls = std::make_unique<qvdb::CallLayer>(db());
    qvdb::ResultSet rows = calls->run(uses, window, true);
    int count = 0;
    while (rows.next()) {
        EXPECT_FALSE(rows.value(QStringLiteral("FAB03")).toString().isEmpty());
        EXPECT_FALSE(rows.value(QStringLiteral("NFAB04")).toString().isEmpty());
        ++count;
    }
    EXPECT_EQ(count, scalar(QStringLiteral("SELECT COUNT(*) FROM FAB1 WHERE FAB08 BETWEEN ? AND ?"),
                            {QDateTime(QDate(2026, 3, 9), QTime(0, 0)), QDateTime(QDate(2026, 3, 9), QTime(23, 59, 59))})
                         .toInt());

    const QString due = reportSql(scalar(QStringLiteral("SELECT Config FROM Report_Objects WHERE Code = 'ZD.1AccountDueInfo'")).toString());
    // The unit is the lowest BAQ01 among VDF1 lines with VDF06 = 0, the same lines the expected
    // total adds up.
    const int unit = scalar(QStringLiteral("SELECT MIN(BAQ01) FROM VDF1 WHERE VDF06 = 0 AND BAQ01 IS NOT NULL")).toInt();
    const QString unitName = scalar(QStringLiteral("SELECT BAQ03 FROM BAQ1 WHERE BAQ01 = ?"), {unit}).toString();
    QList<qvdb::BoundParam> debtor = {{QStringLiteral("AType"), QStringLiteral("1")},
                                      {QStringLiteral("BAQ03"), unitName},
                                      {QStringLiteral("VAA01"), QStringLiteral("0")}};
    qvdb::ResultSet lines = calls->run(due, debtor, true);
    Currency open;
    while (lines.next())
        open += amountOf(lines.value(QStringLiteral("VDF04")));
    EXPECT_GT(open, Currency());
    // moneyFromDb turns the backend's stored sum into a Currency, so both sides are compared
    // exactly.
    EXPECT_EQ(open, qvdb::moneyFromDb(scalar(QStringLiteral("SELECT SUM(VDF04 - VDF05) FROM VDF1 WHERE VDF06 = 0 AND BAQ01 = ?"), {unit}),
                                      backend()));

    qvdb::ResultSet groups = run(17983, {QStringLiteral("VCI1")});
    ASSERT_TRUE(groups.next());
    const QString group = groups.value(QStringLiteral("GroupName")).toString();
    qvdb::ResultSet fields = run(17985, {QStringLiteral("VCI1"), group});
    int fieldCount = 0;
    while (fields.next())
        ++fieldCount;
    EXPECT_EQ(fieldCount, 3);
}

QVDB_INSTANTIATE_BACKENDS(WindowScriptsTest);

} // namespace
