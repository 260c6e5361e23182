// The report engine's database side on SQLite and PostgreSQL: print formats,
// the layouts' queries, and every demo layout printed from a demo database.
#include "PdfText.h"
#include "QvDbTestSupport.h"

#include "AmountInWords.h"
#include "HostApplication.h"
#include "HostLibrary.h"
#include "report/DesignModel.h"
#include "report/DesignerWindow.h"
#include "report/LayoutXml.h"
#include "report/ReportRenderer.h"
#include "report/ReportCommandLine.h"
#include "report/ReportFormatStore.h"
#include "report/ReportQueries.h"
#include "report/ValueFormat.h"

#include "connection/QvBoundQuery.h"
#include "demo/QvDemoData.h"
#include "schema/QvMoney.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QDir>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace qvreport;

namespace {

// A one-band layout whose %1 takes a number, so each format a test inserts has a different layout
// text and a check can tell which stored format was returned.
const QString SmallLayout = QStringLiteral("<Report version=\"1\"><Title height=\"10\"><Text>%1</Text></Title></Report>");

// Fixture run once per database backend through the instantiations at the end; each test gets a
// migrated schema on that backend.
class ReportDatabaseTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        // The base SetUp may skip the test when its backend is unavailable, and then there is no
        // database to migrate.
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::Schema::migrate(db());
    }

    // Inserts a format straight into Report_Formats, bypassing ReportFormatStore, so the tests
    // control the default flag and insertion order themselves. It stores the flag as 1 or 0 and a
    // fixed ModifiedAt, and returns the new id from RETURNING, or 0 when no row comes back.
    int addFormat(const QString& code, const QString& name, bool isDefault, const QString& layout)
    {
        QSqlQuery added = qvdb::runBound(db(),
                                         QStringLiteral("INSERT INTO Report_Formats (ReportCode, Name, xDefault, Layout, ModifiedAt)"
                                                        " VALUES (?, ?, ?, ?, ?) RETURNING id"),
                                         {code, name, isDefault ? 1 : 0, layout, QDateTime(QDate(2026, 1, 2), QTime(8, 0))});
        return added.next() ? added.value(0).toInt() : 0;
    }

    // Passes only when the body throws ReportError and its text contains the fragment. Returning
    // normally records a failure; any other exception type is not caught here and escapes to the
    // test.
    template <class Body>
    void expectError(Body&& body, const QString& fragment)
    {
        try {
            body();
            ADD_FAILURE() << "no error, expected " << fragment.toStdString();
        } catch (const ReportError& e) {
            EXPECT_TRUE(e.text().contains(fragment)) << fragment.toStdString() << " → " << e.text().toStdString();
        }
    }
};

} // namespace

// Checks how find picks a format for a report code with id 0. With no default it takes the only
// format; with two defaults it takes the later-inserted one. A given id returns that exact format;
// an empty code with an id looks the id up alone; list returns the formats in insertion order.
TEST_P(ReportDatabaseTest, FindsTheFormatToPrintTheLaterOfTwoDefaultsWinning)
{
    ReportFormatStore store(db());
    EXPECT_FALSE(store.find(QStringLiteral("HIS.S.0000100"), 0));
    const int first = addFormat(QStringLiteral("HIS.S.0000100"), QStringLiteral("简"), false, SmallLayout.arg(1));
    EXPECT_EQ(store.find(QStringLiteral("HIS.S.0000100"), 0)->id, first);   // no default: the first
    const int older = addFormat(QStringLiteral("HIS.S.0000100"), QStringLiteral("标准"), true, SmallLayout.arg(2));
    const int later = addFormat(QStringLiteral("HIS.S.0000100"), QStringLiteral("新"), true, SmallLayout.arg(3));
    const int other = addFormat(QStringLiteral("QV.Rate.U.000001"), QStringLiteral("收据"), true, SmallLayout.arg(4));
    const std::optional<ReportFormat> chosen = store.find(QStringLiteral("HIS.S.0000100"), 0);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->id, later);
    EXPECT_EQ(chosen->layout, SmallLayout.arg(3));
    EXPECT_EQ(store.find(QStringLiteral("HIS.S.0000100"), older)->name, QStringLiteral("标准"));
    EXPECT_EQ(store.find(QString(), other)->code, QStringLiteral("QV.Rate.U.000001"));   // an id alone
    const QList<ReportFormat> formats = store.list(QStringLiteral("HIS.S.0000100"));
    ASSERT_EQ(formats.size(), 3);
    EXPECT_EQ(formats.at(0).id, first);
    EXPECT_TRUE(formats.at(2).isDefault);
    // An id that exists but belongs to another report code is rejected, as is an id that does not
    // exist at all.
    expectError([&] { store.find(QStringLiteral("HIS.S.0000100"), other); }, QStringLiteral("不属于报表[HIS.S.0000100]"));
    expectError([&] { store.find(QStringLiteral("HIS.S.0000100"), 9999); }, QStringLiteral("打印格式[9999]不存在"));
}

// Covers insert and update through the store. The name is trimmed before saving, a new default
// clears the flag on the old one, and duplicate or blank names are rejected with nothing saved.
TEST_P(ReportDatabaseTest, SavesNewFormatsAndChangedLayouts)
{
    ReportFormatStore store(db());
    const int standard = addFormat(QStringLiteral("MakeInvoice"), QStringLiteral("标准"), true, SmallLayout.arg(1));
    // Inserted after addFormat, so its id is larger; the last argument makes it the default.
    const int mine = store.insert(QStringLiteral("MakeInvoice"), QStringLiteral(" 我的格式 "), SmallLayout.arg(2), 0, true);
    EXPECT_GT(mine, standard);
    EXPECT_EQ(store.find(QStringLiteral("MakeInvoice"), 0)->id, mine);
    EXPECT_FALSE(store.find(QString(), standard)->isDefault);   // one default left
    EXPECT_EQ(store.find(QString(), mine)->name, QStringLiteral("我的格式"));
    expectError([&] { store.insert(QStringLiteral("MakeInvoice"), QStringLiteral("我的格式"), SmallLayout.arg(3), 0, false); },
                QStringLiteral("已有名为“我的格式”的格式"));
    expectError([&] { store.insert(QStringLiteral("MakeInvoice"), QStringLiteral("  "), SmallLayout.arg(3), 0, false); },
                QStringLiteral("请输入格式名称"));
    // The rejected inserts left the existing default in place.
    EXPECT_TRUE(store.find(QString(), standard).has_value());
    store.update(standard, SmallLayout.arg(5), 0);
    EXPECT_EQ(store.find(QString(), standard)->layout, SmallLayout.arg(5));
    expectError([&] { store.update(9999, SmallLayout.arg(6), 0); }, QStringLiteral("不存在"));
    // Two formats remain, because neither failed insert added a row.
    EXPECT_EQ(store.list(QStringLiteral("MakeInvoice")).size(), 2);
}

// Checks that layout queries bind variables as values and that only a single SELECT runs. The
// query names :From while the variable is given as "from", so the name lookup tolerates a
// difference in case. With From = 02, the rows 02 and 03 match, and row 1 is 03's name.
TEST_P(ReportDatabaseTest, QueriesTakeVariablesAsBoundValuesAndOnlySelect)
{
    // Seeds three departments, codes 01 to 03, for the queries below.
    for (const auto& [code, name] : QList<std::pair<QString, QString>>{{QStringLiteral("01"), QStringLiteral("门诊收费处")},
                                                                       {QStringLiteral("02"), QStringLiteral("住院收费处")},
                                                                       {QStringLiteral("03"), QStringLiteral("财务科")}})
        exec(QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"), {code, name});
    const Query departments{QStringLiteral("部门"),
                            QStringLiteral("SELECT BCK02 AS \"BCK02\", BCK03 AS \"BCK03\" FROM BCK1 WHERE BCK02 >= :From ORDER BY BCK02")};
    QList<DataSetPtr> found = runQueries(db(), {departments}, {{QStringLiteral("from"), QStringLiteral("02")}});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first()->name(), QStringLiteral("部门"));
    ASSERT_EQ(found.first()->rowCount(), 2);
    EXPECT_EQ(found.first()->cell(1, found.first()->columnIndex(QStringLiteral("BCK03"))), QStringLiteral("财务科"));

    const Query byCode{QStringLiteral("按编码"), QStringLiteral("SELECT BCK03 AS \"BCK03\" FROM BCK1 WHERE BCK02 = :Code")};
    // The quoted OR text is bound as one string that equals no code, so no rows come back. The
    // column list is still reported from the statement.
    found = runQueries(db(), {byCode}, {{QStringLiteral("Code"), QStringLiteral("01' OR '1'='1")}});
    EXPECT_EQ(found.first()->rowCount(), 0);   // a value, never SQL text
    EXPECT_EQ(found.first()->columns(), QStringList{QStringLiteral("BCK03")});

    // The layout declares Code with default 03; withDefaults fills it in because no value was
    // given, so the query finds department 03.
    const ReportLayout withDefault = readLayout(QStringLiteral("<Report version=\"1\"><Variable name=\"Code\" default=\"03\"/></Report>"));
    found = runQueries(db(), {byCode}, withDefaults(withDefault, {}));
    ASSERT_EQ(found.first()->rowCount(), 1);
    EXPECT_EQ(found.first()->cell(0, 0), QStringLiteral("财务科"));

    // A query that uses a variable with neither a value nor a default fails before running.
    expectError([&] { runQueries(db(), {byCode}, {}); }, QStringLiteral("要用变量[Code]"));
    expectError([&] { runQueries(db(), {{QStringLiteral("删"), QStringLiteral("DELETE FROM BCK1")}}, {}); }, QStringLiteral("只能是 SELECT"));
    expectError([&] { runQueries(db(), {{QStringLiteral("两条"), QStringLiteral("SELECT 1; DELETE FROM BCK1")}}, {}); },
                QStringLiteral("只能有一条语句"));
    expectError([&] { runQueries(db(), {{QStringLiteral("错"), QStringLiteral("SELECT nothing FROM nowhere")}}, {}); },
                QStringLiteral("查询[错]执行失败"));
    // The three rows are still there, so none of the rejected statements deleted anything.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BCK1")).toInt(), 3);
}

// On PostgreSQL a SELECT can delete rows through a data-modifying WITH clause. Running it on the
// library's read-side connection must throw, and the table keeps its one row. SQLite has no such
// form, so the test is skipped there.
TEST_P(ReportDatabaseTest, TheReadSideConnectionKeepsLayoutQueriesFromWriting)
{
    if (backend() == qvdb::Backend::SQLite)
        GTEST_SKIP() << "a SQLite SELECT cannot write";
    exec(QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', 'a')"));
    // A library on the same database URL, used only for its read-side connection.
    QvPtr<qvhost::HostLibrary> library = qvhost::HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    library->openDatabase(url());
    const QString sneaky = QStringLiteral("WITH gone AS (DELETE FROM BCK1 RETURNING BCK02) SELECT BCK02 AS \"x\" FROM gone");
    EXPECT_THROW(runQueries(*library->readDatabase(), {{QStringLiteral("写"), sneaky}}, {}), ReportError);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BCK1")).toInt(), 1);
}

namespace {

// A demo database seeded for today, and a host on it as quorvia has one.
class DemoReportTest : public ReportDatabaseTest {
protected:
    // Seeds three days of demo data ending today, so reports that pick the latest records find
    // something. The lowest hash cost keeps seeding the demo password fast. It then opens a
    // library on the script folder and the same database, and gives the host that library, as the
    // renderer needs both.
    void SetUp() override
    {
        ReportDatabaseTest::SetUp();
        if (IsSkipped())
            return;
        qvdb::DemoOptions options;
        options.days = 3;
        options.lastDay = QDate::currentDate();
        options.password = QStringLiteral("demo-report-test");
        options.passwordCost = qvdb::HashCost::Minimum;
        qvdb::DemoData::seed(db(), options);
        m_library = qvhost::HostLibrary::create({QStringLiteral(QV_SOURCE_SCRIPTS), QString(), QStringLiteral("-")});
        m_library->openDatabase(url());
        m_host = qvhost::HostApplication::create({});
        m_host->setLibrary(m_library.get());
    }

    // The host was given a raw pointer to the library, so it is detached before the library is
    // released. The base TearDown comes last.
    void TearDown() override
    {
        if (m_host)
            m_host->setLibrary(nullptr);
        m_library.reset();
        ReportDatabaseTest::TearDown();
    }

    // Prints the report's default format (id 0) for today into a PDF in the temporary folder named
    // after the code, then reads the text back. It checks that reading succeeded and that the file
    // has as many pages as the renderer reported.
    qvreporttest::PdfText render(const QString& code)
    {
        const QString file = m_dir.filePath(code + QStringLiteral(".pdf"));
        const ReportOutcome outcome = renderReportToPdf(*m_host.get(), *m_library.get(), {code, 0, file, QDate::currentDate()});
        qvreporttest::PdfText text = qvreporttest::readPdf(file);
        EXPECT_TRUE(text.error.isEmpty()) << text.error.toStdString();
        EXPECT_EQ(text.pageCount(), outcome.pages) << code.toStdString();
        return text;
    }

    // Formats a stored money value the way the layouts do. The raw value is first converted per
    // backend, then shown with thousands separators and two decimals, e.g. 1234.5 becomes
    // "1,234.50".
    QString money(const QVariant& stored) const
    {
        return formatValue(Value::number(qvdb::moneyFromDb(stored, backend())), QStringLiteral("#,##0.00"));
    }
    // The amount in words for a stored money value, matched against the layouts' text for that
    // amount.
    QString words(const QVariant& stored) const { return qvhost::amountInWords(qvdb::moneyFromDb(stored, backend())); }

    // Holds the PDFs; the folder and its files are deleted when the fixture is destroyed.
    QTemporaryDir m_dir;
    QvPtr<qvhost::HostLibrary> m_library;
    QvPtr<qvhost::HostApplication> m_host;
};

} // namespace

// Prints the default format of each report code in the demo data and expects sixteen of them. Each
// must give at least one page with some text.
TEST_P(DemoReportTest, EveryDemoFormatPrintsWithItsData)
{
    QSqlQuery codes = qvdb::runBound(db(), QStringLiteral("SELECT ReportCode FROM Report_Formats WHERE xDefault = 1 ORDER BY ReportCode"), {});
    QStringList all;
    while (codes.next())
        all << codes.value(0).toString();
    EXPECT_EQ(all.size(), 16);
    for (const QString& code : std::as_const(all)) {
        const qvreporttest::PdfText pdf = render(code);
        EXPECT_GE(pdf.pageCount(), 1) << code.toStdString();
        EXPECT_FALSE(pdf.all().trimmed().isEmpty()) << code.toStdString();
    }
}

TEST_P(DemoReportTest, TheRemittanceSlipShowsTheLatestRemittanceWithItsTotals)
{
    // The latest remittance, ordered by FAD10 with FAD01 breaking ties; this is the one the slip
    // is expected to print.
    QSqlQuery latest = qvdb::runBound(db(), QStringLiteral("SELECT FAD01, FAD02, FAD08 FROM FAD1 ORDER BY FAD10 DESC, FAD01 DESC LIMIT 1"), {});
    ASSERT_TRUE(latest.next());
    const qvreporttest::PdfText pdf = render(QStringLiteral("HIS.S.0000100"));
    const QString text = pdf.all();
    EXPECT_TRUE(text.contains(QStringLiteral("缴款单号：") + latest.value(1).toString())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("缴款金额：¥") + money(latest.value(2))));
    EXPECT_TRUE(text.contains(words(latest.value(2))));
    // The payment kinds add up to the remittance.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("合计\\s+\\d+\\s+") + QRegularExpression::escape(money(latest.value(2))))))
        << text.toStdString();
}

TEST_P(DemoReportTest, TheCollectionReceiptShowsTodaysLatestCollection)
{
    // The latest collection, ordered by VCI10 with VCI01 breaking ties. The receipt's number,
    // payer, amount and amount in words are checked against it.
    QSqlQuery latest = qvdb::runBound(db(), QStringLiteral("SELECT VCI02, VCI05, VCI06 FROM VCI1 ORDER BY VCI10 DESC, VCI01 DESC LIMIT 1"), {});
    ASSERT_TRUE(latest.next());
    const QString text = render(QStringLiteral("QV.Rate.U.000001")).all();
    EXPECT_TRUE(text.contains(QStringLiteral("收据号：") + latest.value(0).toString())) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("付款人：") + latest.value(2).toString()));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("实收金额：¥%1\\s+大写：%2")
                                                     .arg(QRegularExpression::escape(money(latest.value(1))), words(latest.value(1))))))
        << text.toStdString();
}

// The latest print of the kind: a first print, reprint or reissue (not a
// return or a number taken back).
TEST_P(DemoReportTest, ABillDocumentPrintsTheLatestUseOfItsKind)
{
    // Each bill document's report code paired with the AAK01 value its uses are stored under.
    const QList<std::pair<QString, int>> bills = {{QStringLiteral("HIS.S.000004"), 2}, {QStringLiteral("HIS.S.000006"), 4},
                                                  {QStringLiteral("HIS.S.000001"), 1}, {QStringLiteral("QV.Rate.S.000002"), 1}};
    for (const auto& [code, kind] : bills) {
        // The latest counted use of that kind by FAB08, ties broken by FAB01. It is joined through
        // FAC1 to the settlement whose VAK02 number and VAK04 amount the document shows.
        QSqlQuery use = qvdb::runBound(db(),
                                       QStringLiteral("SELECT u.FAB03, k.VAK04, k.VAK02 FROM FAB1 u JOIN FAC1 c ON c.FAC01 = u.FAC01"
                                                      " JOIN VAK1 k ON k.VAK01 = c.FAC04 WHERE u.AAK01 = ? AND u.FAB04 IN (1, 3, 4)"
                                                      " ORDER BY u.FAB08 DESC, u.FAB01 DESC LIMIT 1"),
                                       {kind});
        ASSERT_TRUE(use.next()) << code.toStdString();
        const QString text = render(code).all();
        EXPECT_TRUE(text.contains(QStringLiteral("票据号：") + use.value(0).toString())) << code.toStdString() << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("结算号：") + use.value(2).toString())) << code.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("合计\\s+") + QRegularExpression::escape(money(use.value(1)))))) << code.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("合计（大写）：") + words(use.value(1)))) << code.toStdString();
    }
    // This receipt's use points at a VBL1 row rather than a settlement, so it gets its own query,
    // and its amount comes from VBL13.
    QSqlQuery prepayment = qvdb::runBound(db(), QStringLiteral("SELECT u.FAB03, l.VBL13 FROM FAB1 u JOIN FAC1 c ON c.FAC01 = u.FAC01"
                                                              " JOIN VBL1 l ON l.VBL01 = c.FAC04 WHERE u.AAK01 = 3 AND u.FAB04 IN (1, 3, 4)"
                                                              " ORDER BY u.FAB08 DESC, u.FAB01 DESC LIMIT 1"), {});
    ASSERT_TRUE(prepayment.next());
    const QString receipt = render(QStringLiteral("HIS.S.000003")).all();
    EXPECT_TRUE(receipt.contains(QStringLiteral("票据号：") + prepayment.value(0).toString())) << receipt.toStdString();
    EXPECT_TRUE(receipt.contains(QStringLiteral("¥") + money(prepayment.value(1))));
}

// Each document is checked against the latest counted use whose settlement has a positive key. A
// single-settlement document shows that settlement's number and amount. A document by group or
// unit shows the group number or unit name, and the total of every settlement sharing the key.
TEST_P(DemoReportTest, DocumentsBySettlementNumberGroupOrUnitPrintTheirSettlements)
{
    struct Case {
        QString code;
        QString column;   // the group's or unit's column of the settlements; empty: one settlement by its number
        QString label;    // how the document names the group or unit
        QString nameOf;   // the statement that names the key; empty: the key itself
    };
    const QString unitName = QStringLiteral("SELECT BAQ03 FROM BAQ1 WHERE BAQ01 = ?");
    const QList<Case> cases = {
        {QStringLiteral("ZD.MP00110"), QString(), QString(), QString()},
        {QStringLiteral("ZD.MP00111"), QString(), QString(), QString()},
        {QStringLiteral("GroupInspection_Bill_ByVAK28"), QStringLiteral("VAK28"), QStringLiteral("组号："), QString()},
        {QStringLiteral("GroupInspection.Paper_ByVAK28"), QStringLiteral("VAK28"), QStringLiteral("组号："), QString()},
        {QStringLiteral("GroupInspection_Bill_ByPEC01"), QStringLiteral("PEC01"), QStringLiteral("单位："), unitName},
        {QStringLiteral("GroupInspection.Paper_ByPEC01"), QStringLiteral("PEC01"), QStringLiteral("单位："), unitName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        // With no group or unit column, VAK01 stands in, so the same query and its positive-key
        // filter still work. The key is then not shown.
        const QString column = c.column.isEmpty() ? QStringLiteral("VAK01") : c.column;
        QSqlQuery use = qvdb::runBound(db(),
                                       QStringLiteral("SELECT u.FAB03, k.VAK02, k.VAK04, k.%1 FROM FAB1 u JOIN FAC1 c ON c.FAC01 = u.FAC01"
                                                      " JOIN VAK1 k ON k.VAK01 = c.FAC04 WHERE u.AAK01 = 2 AND u.FAB04 IN (1, 3, 4) AND k.%1 > 0"
                                                      " ORDER BY u.FAB08 DESC, u.FAB01 DESC LIMIT 1")
                                           .arg(column),
                                       {});
        ASSERT_TRUE(use.next());
        const QString key = use.value(3).toString();
        // Units are printed by name, looked up from BAQ1; groups are printed by their number.
        const QString named = c.nameOf.isEmpty() ? key : scalar(c.nameOf, {key}).toString();
        ASSERT_FALSE(named.isEmpty());
        QVariant total = use.value(2);
        // For example, a group holding settlements of 30.00 and 70.00 must print a total of
        // 100.00, not the amount of the settlement that was used.
        if (!c.column.isEmpty()) {
            total = scalar(QStringLiteral("SELECT SUM(VAK04) FROM VAK1 WHERE %1 = ?").arg(column), {key});
            EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM VAK1 WHERE %1 = ?").arg(column), {key}).toInt(), 0);
        }
        const QString text = render(c.code).all();
        EXPECT_TRUE(text.contains(QStringLiteral("票据号：") + use.value(0).toString())) << text.toStdString();
        EXPECT_TRUE(text.contains(c.column.isEmpty() ? QStringLiteral("结算号：") + use.value(1).toString() : c.label + named))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("合计\\s+") + QRegularExpression::escape(money(total))))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("合计（大写）：") + words(total)));
    }
}

// The invoice preview shows the number the employee would get next, without recording a use. The
// employee of the first recorded use of AAK01 = 2 is set as the login. The expected number keeps
// the first two characters and adds one to the rest, padded to eight digits: MZ00000041 becomes
// MZ00000042.
TEST_P(DemoReportTest, TheInvoiceShowsTheNextBillNumberWithoutTakingIt)
{
    QSqlQuery used = qvdb::runBound(db(), QStringLiteral("SELECT a.BCE01, a.FAA15 FROM FAA1 a WHERE a.AAK01 = 2 AND a.FAA15 IS NOT NULL"
                                                        " ORDER BY a.FAA01 LIMIT 1"), {});
    ASSERT_TRUE(used.next());
    m_library->setLoginValue(QStringLiteral("EmpId"), used.value(0).toString());
    const int usesBefore = scalar(QStringLiteral("SELECT COUNT(*) FROM FAB1")).toInt();
    const QString text = render(QStringLiteral("MakeInvoice")).all();
    EXPECT_TRUE(text.contains(QStringLiteral("门诊收费票据")));
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("票据号：MZ\\d{8}")))) << text.toStdString();
    const QString last = used.value(1).toString();
    const QString next = last.left(2) + QString::number(last.mid(2).toInt() + 1).rightJustified(8, u'0');
    EXPECT_TRUE(text.contains(QStringLiteral("票据号：") + next)) << next.toStdString() << text.toStdString();
    // No fee lines are given to the print, so the fee total is zero.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("费目合计\\s+0\\.00"))));
    // No use was written and the used number is still stored as it was, so printing took nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAB1")).toInt(), usesBefore);
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA15 FROM FAA1 WHERE FAA15 = ?"), {used.value(1)}).toString(), used.value(1).toString());
}

// Opens every stored format, not only the defaults, in the designer with the context a caller
// would build. Each must yield a document and a live preview, and keep its layout unchanged and
// unmodified.
TEST_P(DemoReportTest, EveryDemoFormatOpensInTheDesignerWithItsQueries)
{
    ReportFormatStore store(db());
    QSqlQuery codes = qvdb::runBound(db(), QStringLiteral("SELECT id, ReportCode FROM Report_Formats ORDER BY ReportCode"), {});
    int opened = 0;
    while (codes.next()) {
        const std::optional<ReportFormat> format = store.find(QString(), codes.value(0).toInt());
        ASSERT_TRUE(format);
        DesignerContext context;
        context.reportCode = format->code;
        context.format = format;
        context.layout = readLayout(format->layout);
        context.store = &store;
        // The highest remittance and collection ids, so the layouts that take these variables have
        // a record to preview.
        context.variables.insert(QStringLiteral("FAD01"),
                                 scalar(QStringLiteral("SELECT MAX(FAD01) FROM FAD1")).toString());
        context.variables.insert(QStringLiteral("VCI01"), scalar(QStringLiteral("SELECT MAX(VCI01) FROM VCI1")).toString());
        context.amountInWords = [](Currency amount) { return qvhost::amountInWords(amount); };
        // The invoice reads its data from two indexed data sets rather than from queries. The
        // fixed CSV stands in for one bill of 100.00 with one fee line.
        if (format->code == QLatin1String("MakeInvoice")) {   // the data the invoice dialog hands over
            context.indexedDataSets.insert(0, std::make_shared<const DataSet>(CsvReader::read(
                "BillType,BillNo,InvoiceTitle,InvoiceId,InvoiceMoney,Memo\r\n2,MZ1,,,100.0000,\r\n", QStringLiteral("票据信息"))));
            context.indexedDataSets.insert(1, std::make_shared<const DataSet>(CsvReader::read(
                "ABF02,PayMoney\r\n挂号费,100.0000\r\n", QStringLiteral("票据费目"))));
        }
        qvhost::HostLibrary* library = m_library.get();
        // Runs the layout's queries on the read-side connection, with the layout's defaults
        // filling any variables not given.
        context.runQueries = [library](const ReportLayout& layout, const QMap<QString, QString>& variables) {
            return runQueries(*library->readDatabase(), layout.queries, withDefaults(layout, variables));
        };
        DesignerWindow designer(context);
        designer.show();
        // Lets the events queued by show run before the window's state is checked.
        QCoreApplication::processEvents();
        QString error;
        EXPECT_TRUE(designer.document(&error)) << format->code.toStdString() << error.toStdString();
        EXPECT_FALSE(designer.livePreview().isNull()) << format->code.toStdString();
        // Reading a layout into the designer and writing it out again must give the same XML.
        EXPECT_EQ(writeLayout(designer.model()->layout()), writeLayout(context.layout));
        EXPECT_FALSE(designer.isModified());
        // When QV_REPORT_SHOTS names a folder, a screenshot of each designer is saved there.
        const QString folder = qEnvironmentVariable("QV_REPORT_SHOTS");
        if (!folder.isEmpty())
            designer.grab().save(QDir(folder).filePath(QStringLiteral("designer-%1.png").arg(format->code)));
        ++opened;
    }
    // Sixteen stored formats in all are expected to open.
    EXPECT_EQ(opened, 16);
}

// Runs each fixture's tests once per database backend.
QVDB_INSTANTIATE_BACKENDS(ReportDatabaseTest);
QVDB_INSTANTIATE_BACKENDS(DemoReportTest);
