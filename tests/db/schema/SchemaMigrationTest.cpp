/*
 * Runs the schema migration on each backend the suite instantiates and checks the result against
 * the version bookkeeping in QvSchemaVersion. Databases are stopped at an earlier version with
 * migrateTo, seeded with rows in that version's layout, and then upgraded. The tests then check
 * that the rows survived and were converted. Other tests cover refusing newer or unknown versions,
 * rolling back a failing version, two connections migrating in turn, and the SQL statement
 * splitter. The last fixture checks that the database itself refuses rows breaking the constraints
 * on ranges, bill uses, loans and amounts.
 */
#include "FinanceFixture.h"
#include "QvDbTestSupport.h"
#include "procedures/QvBillLedger.h"
#include "procedures/QvBillNumbers.h"
#include "schema/QvSchema.h"
#include "schema/QvSqlStatements.h"

#include <QSqlQuery>

using qvdb::Schema;

namespace {

// Adds nothing to BackendTest; each TEST_P on it runs once per backend instantiated at the end of
// the file.
class SchemaMigrationTest : public qvdbtest::BackendTest {};

// Reads the version rows back in ascending order with duplicates kept, so a version recorded twice
// makes the list longer and fails any comparison with knownVersions.
QList<int> appliedVersions(qvdb::Connection& db)
{
    QSqlQuery query = qvdb::runBound(db, QStringLiteral("SELECT Version FROM QvSchemaVersion ORDER BY Version"), {});
    QList<int> versions;
    while (query.next())
        versions << query.value(0).toInt();
    return versions;
}

// Matches case-insensitively, so FAA1 is found even if the driver lists it as faa1.
bool tableExists(qvdb::Connection& db, const QString& name)
{
    const QStringList tables = db.database().tables();
    return std::any_of(tables.begin(), tables.end(),
                       [&](const QString& table) { return table.compare(name, Qt::CaseInsensitive) == 0; });
}

TEST_P(SchemaMigrationTest, EmptyDatabaseReachesTheLatestVersionWithOneRowPerVersion)
{
    // A fresh database has no version rows, so it reads as version 0.
    EXPECT_EQ(Schema::currentVersion(db()), 0);
    Schema::migrate(db());

    // At least two versions must exist, or the upgrade tests below that start at version 1 would
    // test nothing.
    EXPECT_GE(Schema::latestVersion(), 2);
    EXPECT_EQ(Schema::currentVersion(db()), Schema::latestVersion());
    // Comparing the full lists checks both that none is missing and that none was applied twice.
    EXPECT_EQ(appliedVersions(db()), Schema::knownVersions());
    // Each table name is streamed with its failure, so a missing table is named in the output.
    for (const char* table : {"FAA1", "FAB1", "FAC1", "FAD1", "FAH1", "FAK1", "VBL1", "VCI1", "VDF1", "AAK1", "BCE1",
                              "BCK1", "BBP1", "VAA1", "BAQ1", "SysUser", "UserParameters", "SysParameter",
                              "Report_Objects", "Report_Formats", "Grid_Layouts", "BPO1"})
        EXPECT_TRUE(tableExists(db(), QString::fromLatin1(table))) << table;
}

TEST_P(SchemaMigrationTest, RunningTheMigrationAgainChangesNothing)
{
    // The second call must find every version already recorded and add no rows.
    Schema::migrate(db());
    Schema::migrate(db());
    EXPECT_EQ(appliedVersions(db()), Schema::knownVersions());
}

TEST_P(SchemaMigrationTest, DatabaseOfVersionOneIsUpgradedAndKeepsItsRows)
{
    // At version 1 Report_Objects does not exist yet, which the next lines confirm before seeding.
    Schema::migrateTo(db(), 1);
    ASSERT_EQ(Schema::currentVersion(db()), 1);
    EXPECT_FALSE(tableExists(db(), QStringLiteral("Report_Objects")));

    qvdbtest::FinanceRows rows(db());
    rows.billKinds();
    const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    const int cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
    // The range uses the fixture's defaults; after the upgrade its FAA06 is expected to read
    // MZ000001.
    const int rangeId = rows.range({.employeeId = cashier});
    exec(QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES ('U01', '星海电子')"));
    // Amounts go through moneyToDb so each backend gets its own storage form; the raw value
    // 1234567 is read back after the upgrade to show the column kept it exactly.
    exec(QStringLiteral("INSERT INTO VCI1 (VCI02, BAQ01, VCI04, VCI05, VCI06, VCI10, BCE01A, BCE03A)"
                        " VALUES ('SK0001', 1, ?, ?, '星海电子', ?, ?, '王芳')"),
         {qvdb::moneyToDb(Currency::fromRaw(1234567), backend()), qvdb::moneyToDb(Currency::fromRaw(1000000), backend()),
          QDateTime(QDate(2026, 1, 7), QTime(10, 30)), cashier});

    Schema::migrate(db());

    EXPECT_EQ(Schema::currentVersion(db()), Schema::latestVersion());
    EXPECT_EQ(scalar(QStringLiteral("SELECT FAA06 FROM FAA1 WHERE FAA01 = ?"), {rangeId}).toString(),
              QStringLiteral("MZ000001"));
    // The count is exact, so any extra AAK1 row written during the upgrade fails it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM AAK1")).toInt(), 5);
    EXPECT_EQ(qvdb::moneyFromDb(scalar(QStringLiteral("SELECT VCI04 FROM VCI1")), backend()), Currency::fromRaw(1234567));
    // ATTRS is checked on the row written before the upgrade; a NULL also passes, since a null
    // QVariant converts to an empty QString.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ATTRS FROM VCI1")).toString(), QString());
    // The upgrade must leave exactly one Invoice_Use_Info definition.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Report_Objects WHERE Code = 'Invoice_Use_Info'")).toInt(), 1);
}

// A usage-list definition stored before version 9 (the demo's) is replaced
// by the schema's, in its place.
TEST_P(SchemaMigrationTest, AnEarlierUsageListDefinitionIsBroughtUpToDate)
{
    // At version 6 Report_Objects exists but the version that rewrites the usage-list definition
    // has not run.
    Schema::migrateTo(db(), 6);
    exec(QStringLiteral("INSERT INTO Report_Objects (Code, Name, Config) VALUES ('Other', '别的', '<Root/>')"));
    exec(QStringLiteral("INSERT INTO Report_Objects (Code, Name, Config) VALUES ('Invoice_Use_Info', '旧的', '<Root/>')"));
    // The id is kept to prove the row is updated in place and not deleted and inserted again.
    const int id = scalar(QStringLiteral("SELECT id FROM Report_Objects WHERE Code = 'Invoice_Use_Info'")).toInt();

    Schema::migrate(db());

    // Two rows: no second Invoice_Use_Info row is added, and the unrelated Other row keeps its
    // Config.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM Report_Objects")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT id FROM Report_Objects WHERE Code = 'Invoice_Use_Info'")).toInt(), id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT Name FROM Report_Objects WHERE id = ?"), {id}).toString(), QStringLiteral("票据使用记录查询"));
    EXPECT_TRUE(scalar(QStringLiteral("SELECT Config FROM Report_Objects WHERE id = ?"), {id}).toString().contains(QStringLiteral("FAF1")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Config FROM Report_Objects WHERE Code = 'Other'")).toString(), QStringLiteral("<Root/>"));
}

// Write-offs recorded bill by bill before version 7 become runs of one bill,
// for any number of ranges in the one upgrade transaction.
TEST_P(SchemaMigrationTest, WriteOffsRecordedBillByBillBecomeRunsOnUpgrade)
{
    // 2000 ranges of ten numbers each, all converted inside the upgrade's single transaction.
    constexpr int Ranges = 2000;
    Schema::migrateTo(db(), 4);
    qvdbtest::FinanceRows rows(db());
    rows.billKinds();
    const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    const int cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
    // The recursive CTE yields i = 1..Ranges; range i runs from L(10000000 + 10i) to L(10000009 +
    // 10i), so i = 1 gives L10000010 to L10000019, with FAA10 and FAA17 both 9.
    exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1)"
                        " INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
                        " SELECT 2, 'L', 'L' || CAST(10000000 + i * 10 AS varchar(10)), 'L' || CAST(10000009 + i * 10 AS varchar(10)),"
                        " 10000000 + i * 10, 10000009 + i * 10, 9, '2026-01-05', 9, '01000', %2, '王芳' FROM n")
             .arg(Ranges)
             .arg(cashier));
    // One FAB1 row per range, for its first number with FAB04 = 6, in the bill-by-bill form the
    // upgrade must turn into FAF1 runs.
    exec(QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03)"
                        " SELECT FAA01, AAK01, FAA06, 6, '2026-01-06 10:00:00.000', BCE01, '王芳' FROM FAA1"));

    Schema::migrate(db());

    // Every FAB1 row must be moved out. Each range must then have exactly one FAF1 run whose start
    // and end are its first number, with FAF05 equal to FAA08.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAB1")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAF1 f JOIN FAA1 a ON a.FAA01 = f.FAA01"
                                    " WHERE f.FAF02 = 1 AND f.FAF03 = a.FAA06 AND f.FAF04 = a.FAA06 AND f.FAF05 = a.FAA08"
                                    " AND f.FAF07 = 1")).toInt(),
              Ranges);
    const qvdb::LedgerReport ledger = qvdb::checkBillLedger(db());
    // On imbalance only the first five ledger lines are printed.
    EXPECT_TRUE(ledger.balanced()) << ledger.lines().mid(0, 5).join(u'\n').toStdString();
    // With L10000010 written off, the next draw of kind 2 for the cashier is expected to be
    // L10000011.
    EXPECT_EQ(qvdb::drawNextBill(db(), 2, cashier, 0).number, QStringLiteral("L10000011"));
}

// The newer version row is inserted by hand after a full migration.
TEST_P(SchemaMigrationTest, DatabaseNewerThanTheProgramIsRefusedAndLeftAlone)
{
    Schema::migrate(db());
    const int newer = Schema::latestVersion() + 1;
    exec(QStringLiteral("INSERT INTO QvSchemaVersion (Version, Description, AppliedAt) VALUES (?, 'later', ?)"),
         {newer, QDateTime::currentDateTime()});

    try {
        Schema::migrate(db());
        // Reached only if migrate returns normally instead of throwing.
        FAIL() << "a newer database was accepted";
    } catch (const qvdb::DbError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("高于程序支持的版本"))) << error.what();
    }
    // The refused database keeps its newer version row; nothing is rolled back or deleted.
    EXPECT_EQ(Schema::currentVersion(db()), newer);
}

TEST_P(SchemaMigrationTest, TwoProgramsMigratingTheSameDatabaseApplyEachVersionOnce)
{
    // The second connection stops at version 1; the first then completes the migration, and the
    // second migrates again from its earlier state.
    auto other = openConnection();
    Schema::migrateTo(*other, 1);
    Schema::migrate(db());
    Schema::migrate(*other);
    // Each known version must still appear exactly once.
    EXPECT_EQ(appliedVersions(db()), Schema::knownVersions());
}

// Versions are numbered on several branches at once: a database that got a
// later version first still receives an earlier one it lacks, once.
TEST_P(SchemaMigrationTest, AMissingVersionBelowAnAppliedOneIsAppliedToo)
{
    const QList<int> known = Schema::knownVersions();
    ASSERT_TRUE(known.contains(4));
    ASSERT_GT(Schema::latestVersion(), 4);
    Schema::migrate(db());
    // Version 4 is one index: the database looks as if it never had it.
    exec(QStringLiteral("DELETE FROM QvSchemaVersion WHERE Version = ?"), {4});
    exec(QStringLiteral("DROP INDEX FAA1_NumberEnds"));
    // currentVersion alone does not see the gap and still reports the latest version.
    EXPECT_EQ(Schema::currentVersion(db()), Schema::latestVersion());

    Schema::migrate(db());
    // The second run fills the gap, so version 4 is back exactly once.
    EXPECT_EQ(appliedVersions(db()), known);
    // Made again: a second index of that name is refused.
    EXPECT_THROW(exec(QStringLiteral("CREATE INDEX FAA1_NumberEnds ON FAA1 (AAK01)")), qvdb::DbError);
}

TEST_P(SchemaMigrationTest, AVersionTheProgramDoesNotKnowBelowItsLatestIsRefused)
{
    Schema::migrate(db());
    // Finds the lowest positive version not known; known {1, 2, 4} gives 3, while known {1, 2, 3}
    // gives 4, which is above the latest, so the test is skipped.
    int unknown = 1;
    while (Schema::knownVersions().contains(unknown))
        ++unknown;
    if (unknown > Schema::latestVersion())
        GTEST_SKIP() << "the known versions leave no gap";
    exec(QStringLiteral("INSERT INTO QvSchemaVersion (Version, Description, AppliedAt) VALUES (?, 'elsewhere', ?)"),
         {unknown, QDateTime::currentDateTime()});
    try {
        Schema::migrate(db());
        FAIL() << "a database of another program was accepted";
    } catch (const qvdb::DbError& error) {
        // Only part of the message is matched, and it must contain the unknown number.
        EXPECT_TRUE(error.message().contains(QStringLiteral("不认识的结构版本[%1]").arg(unknown))) << error.what();
    }
}

TEST_P(SchemaMigrationTest, AFailingVersionIsRolledBackCompletelyAndNamed)
{
    Schema::migrateTo(db(), 1);
    // The pre-made Grid_Layouts table makes version 2 fail partway through.
    exec(QStringLiteral("CREATE TABLE Grid_Layouts (Something integer)"));

    try {
        Schema::migrate(db());
        FAIL() << "the migration passed over an existing table";
    } catch (const qvdb::DbError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("版本[2]"))) << error.what();
    }
    // The database stays at version 1, and Report_Objects, absent at version 1, is still absent,
    // so the failed version left nothing behind.
    EXPECT_EQ(Schema::currentVersion(db()), 1);
    EXPECT_FALSE(tableExists(db(), QStringLiteral("Report_Objects")));
}

// Separators inside quoted literals with doubled quotes, comments, dollar-quoted bodies and
// BEGIN...END trigger bodies do not split. A trailing separator adds no empty statement, and
// comment-only text gives none. Comments around a statement stay attached to it.
TEST(SqlStatements, SplitOnlyAtSeparatorsOutsideLiteralsCommentsAndBodies)
{
    struct Case {
        const char* text;
        QStringList statements;
    };
    const Case cases[] = {
        {"SELECT 1; SELECT 2;", {QStringLiteral("SELECT 1"), QStringLiteral("SELECT 2")}},
        {"INSERT INTO t VALUES ('a;b', 'it''s; fine');", {QStringLiteral("INSERT INTO t VALUES ('a;b', 'it''s; fine')")}},
        {"-- only a comment;\n/* and; another */", {}},
        {"SELECT 1 -- trailing; comment\n;", {QStringLiteral("SELECT 1 -- trailing; comment")}},
        {"CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql; SELECT 2",
         {QStringLiteral("CREATE FUNCTION f() RETURNS int AS $$ SELECT 1; $$ LANGUAGE sql"), QStringLiteral("SELECT 2")}},
        {"-- head\nCREATE TRIGGER x BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'no'); END; SELECT 3",
         {QStringLiteral("-- head\nCREATE TRIGGER x BEFORE INSERT ON t BEGIN SELECT RAISE(ABORT, 'no'); END"), QStringLiteral("SELECT 3")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qvdb::splitSqlStatements(QString::fromUtf8(c.text)), c.statements) << c.text;
}

// Rows the system never writes must be refused by the database itself.
struct RejectedRow {
    // Label streamed when the statement is wrongly accepted.
    const char* what;
    const char* sql;
};

// Each test starts from a fully migrated database holding bill kinds, one department, one cashier,
// that cashier's default range and one bill use of MZ000001 in it.
class SchemaConstraintTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A backend skipped by BackendTest::SetUp returns here before db() is touched.
        if (IsSkipped())
            return;
        Schema::migrate(db());
        qvdbtest::FinanceRows rows(db());
        rows.billKinds();
        const int dept = rows.department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
        cashier = rows.employee(QStringLiteral("0101"), QStringLiteral("王芳"), dept);
        rangeId = rows.range({.employeeId = cashier});
        rows.billUse(rangeId, QStringLiteral("MZ000001"), 1, cashier);
    }
    // Ids of the seeded cashier and range, read by the tests.
    int cashier = 0;
    int rangeId = 0;
};

TEST_P(SchemaConstraintTest, RowsBreakingTheRulesOfMoneyAndNumbersAreRefused)
{
    // The UPDATE cases act on the seeded range and the FAB1 inserts select its FAA01, so they rely
    // on SetUp. MZ000001 counts as consumed twice because SetUp already recorded its use.
    const RejectedRow cases[] = {
        {"apply places not a 0/1 string",
         "INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
         " VALUES (2, 'A', 'A01', 'A09', 1, 9, 3, '2026-01-01', 9, '01200', 1, 'x')"},
        {"end before start",
         "INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
         " VALUES (2, 'A', 'A09', 'A01', 9, 1, 3, '2026-01-01', 1, '01000', 1, 'x')"},
        {"first number without the prefix",
         "INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
         " VALUES (2, 'A', 'B01', 'A09', 1, 9, 3, '2026-01-01', 9, '01000', 1, 'x')"},
        {"a second range starting at the same number",
         "INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
         " VALUES (2, 'MZ', 'MZ000001', 'MZ000050', 1, 50, 8, '2026-01-01', 50, '01000', 1, 'x')"},
        {"negative remaining quantity", "UPDATE FAA1 SET FAA17 = -1"},
        {"receiver who is no employee", "UPDATE FAA1 SET BCE01 = 999"},
        {"the same number consumed twice",
         "INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03)"
         " SELECT FAA01, AAK01, 'MZ000001', 4, '2026-01-06 10:00:00.000', BCE01, 'x' FROM FAA1"},
        {"a write-off recorded as a bill use",
         "INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03)"
         " SELECT FAA01, AAK01, 'MZ000003', 6, '2026-01-06 10:00:00.000', BCE01, 'x' FROM FAA1"},
        {"unknown use reason",
         "INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, BCE01, BCE03)"
         " SELECT FAA01, AAK01, 'MZ000002', 9, '2026-01-06 10:00:00.000', BCE01, 'x' FROM FAA1"},
        {"loan of an unknown nature",
         "INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03)"
         " VALUES (1, 'x', 4, 100, '2026-01-06 10:00:00.000', 1, 'x')"},
    };
    // Each statement runs on its own, and the label names any statement that was not refused.
    for (const RejectedRow& row : cases) {
        qvdb::Connection& connection = db();
        EXPECT_THROW(qvdb::runBound(connection, QString::fromUtf8(row.sql), {}), qvdb::DbError) << row.what;
    }
}

TEST_P(SchemaConstraintTest, IssueRangesOfAKindNeverShareANumber)
{
    qvdbtest::FinanceRows rows(db());
    // Overlaps with the seeded range are refused, down to the single shared number 000100, while a
    // range from 000101 is accepted.
    EXPECT_THROW(rows.range({.employeeId = cashier, .first = QStringLiteral("000050"), .last = QStringLiteral("000150")}),
                 qvdb::DbError);
    EXPECT_THROW(rows.range({.employeeId = cashier, .first = QStringLiteral("000100"), .last = QStringLiteral("000100")}),
                 qvdb::DbError);
    const int next = rows.range({.employeeId = cashier, .first = QStringLiteral("000101"), .last = QStringLiteral("000200")});
    // The same digits under another prefix or another kind do not conflict.
    rows.range({.employeeId = cashier, .prefix = QStringLiteral("MX"), .first = QStringLiteral("000050"),
                .last = QStringLiteral("000150")});
    rows.range({.kind = 4, .employeeId = cashier, .first = QStringLiteral("000050"), .last = QStringLiteral("000150")});

    // Moving the new range's start down to 90 would overlap the seeded range, so it is refused on
    // UPDATE as well.
    EXPECT_THROW(exec(QStringLiteral("UPDATE FAA1 SET FAA08 = 90, FAA06 = 'MZ000090' WHERE FAA01 = ?"), {next}), qvdb::DbError);
    // Changing other columns of a range is still allowed.
    exec(QStringLiteral("UPDATE FAA1 SET FAA15 = 'MZ000101', FAA17 = 99 WHERE FAA01 = ?"), {next});
    // The seeded range plus the three that were accepted.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt(), 4);
}

TEST_P(SchemaConstraintTest, AnAmountFinerThanOneTenThousandthIsRefusedOnTheEmbeddedDatabase)
{
    if (backend() != qvdb::Backend::SQLite)
        GTEST_SKIP() << "PostgreSQL rounds numeric(18,4) by itself";
    // The amount is written as the plain SQL number 12.5, not through moneyToDb or a bound
    // Currency, and the embedded database must refuse it.
    EXPECT_THROW(exec(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03)"
                                     " VALUES (?, 'x', 1, 12.5, '2026-01-06 10:00:00.000', ?, 'x')"),
                      {cashier, cashier}),
                 qvdb::DbError);
}

// An amount bound as Currency is stored as its backend keeps amounts, whole
// amounts included (bound as decimal text, "100.0000" became 0.01 on SQLite).
TEST_P(SchemaConstraintTest, AmountsBoundAsCurrencyAreStoredExactly)
{
    // A whole amount, one decimal, the smallest step and a large value with four decimals; FAK1 is
    // emptied each time, so the single-row reads see only the current amount.
    for (const char* text : {"100", "12.5", "0.0001", "98765432.1234"}) {
        const Currency amount = *Currency::parse(text);
        exec(QStringLiteral("DELETE FROM FAK1"));
        exec(QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, FAK04, FAK06, FAK10, BCE01, BCE03)"
                            " VALUES (?, 'x', 1, ?, '2026-01-06 10:00:00.000', ?, 'x')"),
             {cashier, QVariant::fromValue(amount), cashier});
        EXPECT_EQ(qvdb::moneyFromDb(scalar(QStringLiteral("SELECT FAK06 FROM FAK1")), backend()), amount) << text;
        // Comparing in SQL against the amount bound again requires the stored form to equal the
        // bound form, not merely to decode to the same value.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAK1 WHERE FAK06 = ?"), {QVariant::fromValue(amount)}).toInt(), 1)
            << "compared as bound: " << text;
    }
}

// Each fixture runs once per backend the macro instantiates.
QVDB_INSTANTIATE_BACKENDS(SchemaMigrationTest);
QVDB_INSTANTIATE_BACKENDS(SchemaConstraintTest);

} // namespace
