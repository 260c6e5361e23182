// The core data module against a real SQLite database served by the real
// host library: reading into memory tables, the executor's logs, rollback
// and connection choice, parameters, events and the package's seam.
#include "entry/uModuleEntry.h"
#include "ui/uQvImageCombo.h"
#include "ModuleTestHost.h"

#include "data/CoreDataModule.h"
#include "data/uQvExecutor.h"
#include "data/uQvQuery.h"
#include "frame/uCaseCore.h"
#include "frame/uIApplication.h"

#include "connection/QvBoundQuery.h"
#include <QvDbTestSupport.h>
#include "calllayer/QvProcedure.h"
#include "schema/QvSchema.h"

#include <QComboBox>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using qvtest::TTestHost;

// Runs on SQLite and, with QV_TEST_PG_URL set, on PostgreSQL: a fresh
// database with the schema and a small table T_Core of every field kind.
class CoreDMTest : public qvtest::ModuleTest, public testing::WithParamInterface<qvdb::Backend> {
protected:
    // The PostgreSQL case is skipped when no server URL is set. T_Core gets three rows: 1 with
    // every value, 2 with all nulls, and 3000000000, wider than 32 bits, with a millisecond time
    // and amount -5. The setup connection lives only inside the block and is gone before the host
    // library opens the same database.
    void SetUp() override
    {
        if (GetParam() == qvdb::Backend::PostgreSQL && qvdbtest::FreshDatabase::postgresServerUrl().isEmpty())
            GTEST_SKIP() << "PostgreSQL case skipped: QV_TEST_PG_URL is not set (tools/start-postgres.sh sets it)";
        database = std::make_unique<qvdbtest::FreshDatabase>(GetParam());
        url = database->url();
        {
            auto db = qvdb::Connection::open(url);
            qvdb::Schema::migrate(*db);
            qvdb::runBound(*db,
                           sqlite() ? QStringLiteral("CREATE TABLE T_Core (Id INTEGER, Name TEXT, Made TEXT, Day TEXT, "
                                                     "Amount INTEGER, Photo BLOB)")
                                    : QStringLiteral("CREATE TABLE T_Core (Id bigint, Name text, Made timestamp(3), "
                                                     "Day date, Amount numeric(18,4), Photo bytea)"),
                           {});
            const QString insert = QStringLiteral("INSERT INTO T_Core VALUES (?, ?, ?, ?, ?, NULL)");
            qvdb::runBound(*db, insert,
                           {1, QStringLiteral("甲"), QDateTime(QDate(2014, 3, 5), QTime(8, 30)), QDate(2014, 3, 5),
                            QVariant::fromValue(Currency::fromRaw(123450))});
            qvdb::runBound(*db, insert, {2, QVariant(), QVariant(), QVariant(), QVariant()});
            qvdb::runBound(*db, insert,
                           {3000000000LL, QStringLiteral("c"), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5, 678)),
                            QDate(2020, 1, 2), QVariant::fromValue(Currency::fromRaw(-5))});
        }
        host.library->openDatabase(url);
        host.library->setScriptsDir(QStringLiteral(QV_SCRIPTS_DIR));
        host.app->setUser({7, QStringLiteral("u7"), QStringLiteral("用户七"), QDateTime::currentDateTime()});
        qvtest::ModuleTest::SetUp();
        // Set only after the base setup, so a skipped or failed SetUp does not run the base
        // teardown.
        started = true;
        QvApplication->SetHost(host.app.get());
        QvApplication->Attach();
        ASSERT_TRUE(CoreDM);
        // Points CoreDM at the test database; every later query in the suite runs through this
        // connection.
        CoreDM->SetConnection(url, 30);
    }

    void TearDown() override
    {
        if (started)
            qvtest::ModuleTest::TearDown();
    }

    bool sqlite() const { return GetParam() == qvdb::Backend::SQLite; }

    // Collects the text of every host log record with the given title.
    QStringList logged(const QString& title) const
    {
        QStringList texts;
        for (const qvhost::LogRecord& record : host.logged(title))
            texts << record.text;
        return texts;
    }

    std::unique_ptr<qvdbtest::FreshDatabase> database;
    QString url;
    bool started = false;
    // Members are destroyed in reverse order, so the host goes before the fresh database it
    // opened.
    TTestHost host;
};

// With the second flag true the field list is rebuilt from the result. The old field disappears,
// and each column gets a type from its data: Id is large integer, and the money column is
// currency. Row 2 reads back as nulls, the Id field stays writable, and the one statement writes
// one detail log.
TEST_P(CoreDMTest, OpenSQLRebuildsWithTypedFields)
{
    TMemTable table;
    table.AddField(QStringLiteral("Old"), TFieldType::ftInteger);
    CoreDM->OpenSQL(table,
                    QStringLiteral("SELECT Id, Name, Made, Day, dbo.Money(Amount) AS Amount FROM T_Core ORDER BY Id"),
                    false, true, false);
    ASSERT_TRUE(table.Active());
    ASSERT_EQ(table.FieldCount(), 5);
    EXPECT_EQ(table.FindField(QStringLiteral("Old")), nullptr);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Id")).DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Name")).DataType(), TFieldType::ftString);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Made")).DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Day")).DataType(), TFieldType::ftDate);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Amount")).DataType(), TFieldType::ftCurrency);
    ASSERT_EQ(table.RecordCount(), 3);
    table.First();
    EXPECT_EQ(table.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("甲"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Made")).AsDateTime(), QDateTime(QDate(2014, 3, 5), QTime(8, 30)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Amount")).AsCurrency(), Currency::fromRaw(123450));
    table.Next();
    EXPECT_TRUE(table.FieldByName(QStringLiteral("Name")).IsNull());
    EXPECT_TRUE(table.FieldByName(QStringLiteral("Amount")).IsNull());
    table.Next();
    EXPECT_EQ(table.FieldByName(QStringLiteral("Id")).AsLargeInt(), 3000000000LL) << "wider than 32 bits";
    EXPECT_EQ(table.FieldByName(QStringLiteral("Amount")).AsCurrency(), Currency::fromRaw(-5));
    EXPECT_FALSE(table.FieldByName(QStringLiteral("Id")).ReadOnly());
    EXPECT_EQ(logged(QStringLiteral("执行详情")).size(), 1);
}

// Amounts from 1 raw unit up to 16 digits must load exactly. The sum is 1 - 125000 +
// 1234567890123456 = 1234567889998457. The same column read through the command query with the
// read-side marker also comes back as currency.
TEST_P(CoreDMTest, MoneyColumnsLoadAsExactCurrency)
{
    const Currency amounts[] = {Currency::fromRaw(1), Currency::fromRaw(-125000), Currency::fromRaw(1234567890123456)};
    {
        auto db = qvdb::Connection::open(url);
        qvdb::runBound(*db,
                       sqlite() ? QStringLiteral("CREATE TABLE T_Money (Id INTEGER, Amount INTEGER)")
                                : QStringLiteral("CREATE TABLE T_Money (Id integer, Amount numeric(18,4))"),
                       {});
        for (int i = 0; i < 3; ++i)
            qvdb::runBound(*db, QStringLiteral("INSERT INTO T_Money VALUES (?, ?)"),
                           {i, QVariant::fromValue(amounts[i])});
    }
    TMemTable table;
    CoreDM->OpenSQL(table, QStringLiteral("SELECT Id, dbo.Money(Amount) AS Amount FROM T_Money ORDER BY Id"), true,
                    true, false);
    ASSERT_EQ(table.FieldByName(QStringLiteral("Amount")).DataType(), TFieldType::ftCurrency);
    ASSERT_EQ(table.RecordCount(), 3);
    for (const Currency expected : amounts) {
        EXPECT_EQ(table.FieldByName(QStringLiteral("Amount")).AsCurrency(), expected) << expected.toString(4);
        table.Next();
    }
    TMemTable total;
    CoreDM->OpenSQL(total, QStringLiteral("SELECT dbo.Money(SUM(Amount)) AS Total FROM T_Money"), true, true, false);
    ASSERT_EQ(total.FieldByName(QStringLiteral("Total")).DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(total.FieldByName(QStringLiteral("Total")).AsCurrency(), Currency::fromRaw(1234567889998457));

    TQvQuery& command = CoreDM->queCommand();
    CoreDM->ExecSQL(&command, QStringLiteral("SELECT dbo.Money(Amount) AS Amount FROM T_Money WHERE Id = 1 --UseSlave"),
                    false);
    EXPECT_EQ(command.FieldByName(QStringLiteral("Amount")).AsCurrency(), Currency::fromRaw(-125000));
}

// A 19-digit whole number must load as a large integer, not as a currency amount.
TEST_P(CoreDMTest, WholeNumberColumnsLoadAsLargeIntegersNotAmounts)
{
    // Range numbers: numeric(20,0) on PostgreSQL, INTEGER on SQLite.
    const qint64 number = 1234567890123456789LL;
    {
        auto db = qvdb::Connection::open(url);
        qvdb::runBound(*db,
                       sqlite() ? QStringLiteral("CREATE TABLE T_Number (N INTEGER)")
                                : QStringLiteral("CREATE TABLE T_Number (N numeric(20,0))"),
                       {});
        qvdb::runBound(*db, QStringLiteral("INSERT INTO T_Number VALUES (?)"), {number});
    }
    TMemTable table;
    CoreDM->OpenSQL(table, QStringLiteral("SELECT N FROM T_Number"), true, true, false);
    ASSERT_EQ(table.FieldByName(QStringLiteral("N")).DataType(), TFieldType::ftLargeint);
    EXPECT_EQ(table.FieldByName(QStringLiteral("N")).AsLargeInt(), number);
}

// Rows past the first few hundred (which give SQLite's untyped columns their
// types) and every PostgreSQL row are stored from the driver's own values:
// each must come out as it was written, nulls included.
TEST_P(CoreDMTest, EveryRowOfALongResultLoadsAsWritten)
{
    // Every seventh row starting at 3 is all nulls. Dates reach back to 1890 in 50-day steps,
    // amounts run from -3000000 upward in steps of 12345, so they cover both signs, and each photo
    // holds a zero byte, 0xff and a byte from the row index.
    constexpr int Rows = 600;
    const auto isNullRow = [](int i) { return i % 7 == 3; };
    const auto made = [](int i) {
        return QDateTime(QDate(2024, 1, 1).addDays(i % 400), QTime(i % 24, i % 60, (i * 7) % 60, i % 1000));
    };
    const auto day = [](int i) { return QDate(1890, 1, 1).addDays(i * 50); };  // before 1899-12-30 too
    const auto amount = [](int i) { return Currency::fromRaw(i * 12345LL - 3000000); };
    const auto photo = [](int i) { return QByteArray("\0\xff", 2) + char(i % 256); };
    {
        auto db = qvdb::Connection::open(url);
        qvdb::runBound(*db,
                       sqlite() ? QStringLiteral("CREATE TABLE T_Long (Id INTEGER, Name TEXT, Made TEXT, Day TEXT, "
                                                 "Amount INTEGER, Flag BOOLEAN, Ratio REAL, Photo BLOB)")
                                : QStringLiteral("CREATE TABLE T_Long (Id bigint, Name text, Made timestamp(3), Day date, "
                                                 "Amount numeric(18,4), Flag boolean, Ratio float8, Photo bytea)"),
                       {});
        // All 600 inserts go in one write transaction, committed once.
        db->beginWrite();
        for (int i = 0; i < Rows; ++i) {
            const bool empty = isNullRow(i);
            // Flag is stored as (i % 2 > 0), so odd rows are true.
            qvdb::runBound(*db, QStringLiteral("INSERT INTO T_Long VALUES (?, ?, ?, ?, ?, (? > 0), ?, ?)"),
                           {i, empty ? QVariant() : QStringLiteral("票据 %1").arg(i), empty ? QVariant() : made(i),
                            empty ? QVariant() : day(i), empty ? QVariant() : QVariant::fromValue(amount(i)),
                            empty ? QVariant() : i % 2, empty ? QVariant() : i / 8.0,
                            empty ? QVariant() : photo(i)});
        }
        db->commit();
    }
    TMemTable table;
    CoreDM->OpenSQL(table,
                    QStringLiteral("SELECT Id, Name, Made, Day, dbo.Money(Amount) AS Amount, Flag, Ratio, Photo "
                                   "FROM T_Long ORDER BY Id"),
                    false, true, false);
    ASSERT_EQ(table.RecordCount(), Rows);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Made")).DataType(), TFieldType::ftDateTime);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Day")).DataType(), TFieldType::ftDate);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Flag")).DataType(), TFieldType::ftBoolean);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Ratio")).DataType(), TFieldType::ftFloat);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Photo")).DataType(), TFieldType::ftBlob);
    const QStringList nullable = {QStringLiteral("Name"), QStringLiteral("Made"), QStringLiteral("Day"),
                                  QStringLiteral("Amount"), QStringLiteral("Flag"), QStringLiteral("Ratio"),
                                  QStringLiteral("Photo")};
    int i = 0;
    for (table.First(); !table.Eof(); table.Next(), ++i) {
        ASSERT_EQ(table.FieldByName(QStringLiteral("Id")).AsLargeInt(), i);
        if (isNullRow(i)) {
            for (const QString& field : nullable)
                EXPECT_TRUE(table.FieldByName(field).IsNull()) << field.toStdString() << " of row " << i;
            continue;
        }
        EXPECT_EQ(table.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("票据 %1").arg(i));
        EXPECT_EQ(table.FieldByName(QStringLiteral("Made")).AsDateTime(), made(i)) << "row " << i;
        // The date column is read as a date-time and compared with the start of that day.
        EXPECT_EQ(table.FieldByName(QStringLiteral("Day")).AsDateTime(), day(i).startOfDay()) << "row " << i;
        EXPECT_EQ(table.FieldByName(QStringLiteral("Amount")).AsCurrency(), amount(i)) << "row " << i;
        EXPECT_EQ(table.FieldByName(QStringLiteral("Flag")).AsBoolean(), i % 2 == 1) << "row " << i;
        EXPECT_EQ(table.FieldByName(QStringLiteral("Ratio")).AsFloat(), i / 8.0) << "row " << i;
        EXPECT_EQ(table.FieldByName(QStringLiteral("Photo")).AsBytes(), photo(i)) << "row " << i;
    }
}

// PostgreSQL drops a timestamp's trailing zeros and may carry microseconds:
// the fraction is rounded to the nearest millisecond.
TEST_P(CoreDMTest, TimestampFractionsRoundToTheMillisecond)
{
    if (sqlite())
        GTEST_SKIP() << "SQLite keeps date-times as text with milliseconds";
    TMemTable table;
    // Rounding to the millisecond gives .1234 → 123 and .5 → 500. The value .9996 rounds up to a
    // whole second, which carries into midnight of the next day.
    CoreDM->OpenSQL(table,
                    QStringLiteral("SELECT CAST('2024-03-01 08:00:00.5' AS timestamp) AS A, "
                                   "CAST('2024-03-01 08:00:00.1234' AS timestamp) AS B, "
                                   "CAST('2024-03-01 23:59:59.9996' AS timestamp) AS C, "
                                   "CAST('2024-03-01 08:00:00' AS timestamp) AS D"),
                    false, true, false);
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName(QStringLiteral("A")).AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 500)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("B")).AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 123)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("C")).AsDateTime(), QDateTime(QDate(2024, 3, 2), QTime(0, 0)));
    EXPECT_EQ(table.FieldByName(QStringLiteral("D")).AsDateTime(), QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
}

// PostgreSQL sends rows while it computes them: a failure after the first
// rows fails the load with the server's text, it does not end it quietly.
TEST_P(CoreDMTest, AStatementFailingAfterItsFirstRowsFailsTheLoad)
{
    if (sqlite())
        GTEST_SKIP() << "SQLite computes no failing row here (division by zero gives NULL)";
    TMemTable table;
    try {
        // The series reaches x = 5000 only after 4999 rows, where 10 / 0 fails. The error must
        // surface as an EDatabaseError carrying the server's text.
        CoreDM->OpenSQL(table, QStringLiteral("SELECT x, 10 / (5000 - x) AS N FROM generate_series(1, 10000) AS g(x)"),
                        false, true, false);
        FAIL() << "loaded " << table.RecordCount() << " rows without an error";
    } catch (const EDatabaseError& error) {
        EXPECT_TRUE(error.Message().contains(QStringLiteral("division by zero"))) << error.Message().toStdString();
    }
}

// With the second flag false the fields are kept as declared. An empty result leaves the existing
// row in place, and a filled one is appended by column name, so the unmatched field Mine stays
// null.
TEST_P(CoreDMTest, OpenSQLWithoutRebuildAppendsByNameAndLeavesAnEmptyResultAlone)
{
    TMemTable table;
    table.AddField(QStringLiteral("Name"), TFieldType::ftString);
    table.AddField(QStringLiteral("Id"), TFieldType::ftLargeint);
    table.AddField(QStringLiteral("Mine"), TFieldType::ftInteger);
    table.Open();
    table.Append();
    table.FieldByName(QStringLiteral("Mine")).SetAsInteger(9);
    table.Post();
    CoreDM->OpenSQL(table, QStringLiteral("SELECT Id, Name FROM T_Core WHERE Id > 5000000000"), false, false, false);
    EXPECT_EQ(table.RecordCount(), 1) << "an empty result changes nothing";
    EXPECT_EQ(table.FieldCount(), 3);
    CoreDM->OpenSQL(table, QStringLiteral("SELECT Id, Name FROM T_Core WHERE Id = 1"), false, false, false);
    ASSERT_EQ(table.RecordCount(), 2);
    table.Last();
    EXPECT_EQ(table.FieldByName(QStringLiteral("Id")).AsInteger(), 1);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("甲"));
    EXPECT_TRUE(table.FieldByName(QStringLiteral("Mine")).IsNull());
}

// Lists filled together: each table gets its own statement's typed rows and
// each statement is logged; when one is refused the error says why, it is
// reported to the host, and every table keeps what it had.
TEST_P(CoreDMTest, TablesOpenedTogetherGetTheirOwnRowsOrAllKeepTheirsOnARefusal)
{
    TMemTable people;
    TMemTable total;
    TMemTable none;
    const QString peopleText = QStringLiteral("SELECT Id, Name FROM T_Core WHERE Name IS NOT NULL ORDER BY Id");
    const QString totalText = QStringLiteral("SELECT dbo.Money(SUM(Amount)) AS Total FROM T_Core");
    const QString noneText = QStringLiteral("SELECT Id FROM T_Core WHERE Id < 0");
    // Row 2 has no name, so people gets 2 rows. The total is 123450 + (-5) = 123445, because SUM
    // skips the null amount. A result with no rows still opens its table with the selected field.
    // Each statement's detail log takes the form of the script header, the text and the remark
    // header.
    CoreDM->OpenSQLTogether({{people, peopleText}, {total, totalText}, {none, noneText}});
    ASSERT_EQ(people.RecordCount(), 2);
    people.Last();
    EXPECT_EQ(people.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("c"));
    EXPECT_EQ(people.FieldByName(QStringLiteral("Id")).DataType(), TFieldType::ftLargeint);
    ASSERT_EQ(total.FieldByName(QStringLiteral("Total")).DataType(), TFieldType::ftCurrency);
    EXPECT_EQ(total.FieldByName(QStringLiteral("Total")).AsCurrency(), Currency::fromRaw(123445));
    EXPECT_TRUE(none.Active());
    EXPECT_TRUE(none.IsEmpty());
    ASSERT_NE(none.FindField(QStringLiteral("Id")), nullptr);
    const QStringList details = logged(QStringLiteral("执行详情"));
    for (const QString& text : {peopleText, totalText, noneText})
        EXPECT_TRUE(details.contains(QStringLiteral("--脚本:\r\n") + text + QStringLiteral("\r\n备注:"))) << text.toStdString();

    // The second statement names a missing column. The error names it, one failure is logged, both
    // tables keep their earlier rows and fields, and the connection stays usable, as the following
    // call shows.
    try {
        CoreDM->OpenSQLTogether({{people, QStringLiteral("SELECT Id FROM T_Core")},
                                 {total, QStringLiteral("SELECT Nope FROM T_Core")}});
        FAIL() << "a statement naming a missing column ran";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("nope"), Qt::CaseInsensitive)) << e.Message().toStdString();
    }
    EXPECT_EQ(logged(QStringLiteral("SQL执行失败")).size(), 1);
    EXPECT_EQ(people.RecordCount(), 2);
    EXPECT_NE(people.FindField(QStringLiteral("Name")), nullptr);
    EXPECT_EQ(total.FieldByName(QStringLiteral("Total")).AsCurrency(), Currency::fromRaw(123445));
    EXPECT_TRUE(CoreDM->Connection()->Connected());
    CoreDM->OpenSQLTogether({{none, QStringLiteral("SELECT count(*) AS N FROM T_Core")}});
    EXPECT_EQ(none.FieldByName(QStringLiteral("N")).AsInteger(), 3);
}

// The before-fill callback runs once, while the table is still inactive. The field it adds
// survives the fill and stays null, since the query has no such column.
TEST_P(CoreDMTest, BeforeFillFieldsStayAndQueryColumnsAreFilled)
{
    TMemTable table;
    int calls = 0;
    auto addSelected = [&](TMemTable& target) {
        ++calls;
        EXPECT_FALSE(target.Active());
        target.AddField(QStringLiteral("selected"), TFieldType::ftBoolean);
    };
    CoreDM->OpenSQL(table, QStringLiteral("SELECT Id, Name FROM T_Core ORDER BY Id"), false, true, false, addSelected);
    EXPECT_EQ(calls, 1);
    ASSERT_NE(table.FindField(QStringLiteral("selected")), nullptr);
    ASSERT_EQ(table.RecordCount(), 3);
    EXPECT_EQ(table.FieldByName(QStringLiteral("Id")).AsInteger(), 1);
    EXPECT_TRUE(table.FieldByName(QStringLiteral("selected")).IsNull());

    // With the first flag true the callback is not run and the added field is gone.
    CoreDM->OpenSQL(table, QStringLiteral("SELECT Id FROM T_Core"), true, true, false, addSelected);
    EXPECT_EQ(calls, 1) << "KeepReadOnly copies the query as it is";
    EXPECT_EQ(table.FindField(QStringLiteral("selected")), nullptr);
}

// Texts that are the host's messages for a missing or empty script are raised as exceptions
// instead of being run. A missing script number is raised the same way, and no statement log is
// written.
TEST_P(CoreDMTest, HostMessagesInsteadOfScriptsAreRaised)
{
    TMemTable table;
    for (const QString& text : {QStringLiteral("脚本[99999]不存在"), QStringLiteral("脚本内容为空")}) {
        try {
            CoreDM->OpenSQL(table, text, false, true, false);
            FAIL() << "raised";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), text);
        }
    }
    try {
        CoreDM->OpenScript(table, 99999, false, true, false);
        FAIL() << "a missing script is raised";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("不存在")));
    }
    EXPECT_TRUE(logged(QStringLiteral("执行详情")).isEmpty()) << "nothing ran";
}

// The read-side marker runs the statement on the read connection and then gives the query back its
// main connection. The main connection's "SQL执行" log gets nothing from it; without the marker the
// same statement logs once. The main connection is restored after a failure too, and a failed
// query run this way writes no rollback log.
TEST_P(CoreDMTest, UseSlaveRunsOnTheReadConnectionAndPutsTheQueryBack)
{
    TQvQuery& command = CoreDM->queCommand();
    ASSERT_NE(CoreDM->ReadConnection(), CoreDM->Connection()) << "the host offers a read-side connection";
    CoreDM->ExecSQL(&command, QStringLiteral("SELECT Name FROM T_Core WHERE Id = 1 --UseSlave"), false);
    EXPECT_EQ(command.FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("甲"));
    EXPECT_EQ(command.Connection(), CoreDM->Connection());
    EXPECT_TRUE(logged(QStringLiteral("SQL执行")).isEmpty()) << "the read connection is not the main one";

    CoreDM->ExecSQL(&command, QStringLiteral("SELECT Name FROM T_Core WHERE Id = 1"), false);
    EXPECT_EQ(logged(QStringLiteral("SQL执行")).size(), 1);

    EXPECT_THROW(CoreDM->ExecSQL(&command, QStringLiteral("SELECT Nope FROM T_Core --UseSlave"), false), Exception);
    EXPECT_EQ(command.Connection(), CoreDM->Connection()) << "put back after a failure";
    EXPECT_TRUE(logged(QStringLiteral("回滚事物")).isEmpty()) << "ExecSQL on a query does not roll back";
}

// A query bound to its own connection keeps that connection even with the read-side marker, and
// logs nothing on the main one.
TEST_P(CoreDMTest, AQueryOnAnotherConnectionKeepsIt)
{
    TQvConnection other;
    other.SetConnectionString(url);
    TQvQuery query(&other, false);
    query.SetSQL(QStringLiteral("SELECT COUNT(*) AS N FROM T_Core --UseSlave"));
    RunQuery(query, true, 0, QString(), true, true);
    EXPECT_EQ(query.Connection(), &other);
    EXPECT_EQ(query.FieldByName(QStringLiteral("N")).AsInteger(), 3);
    EXPECT_TRUE(logged(QStringLiteral("SQL执行")).isEmpty());
}

// The last flag of RunQuery decides the rollback. With false, only the failure log is written,
// beginning with the error id and the driver's name as its source. With true, a rollback log holds
// the debug script plus the remark, and the rollback statement itself appears in the statement
// log. Neither run closes the connection or posts a status notice.
TEST_P(CoreDMTest, FailureRollsBackAndLogsOnlyWhenAsked)
{
    auto query = CoreDM->NewQuery(true);
    query->SetSQL(QStringLiteral("UPDATE T_Core SET Name = :Name WHERE Nope = 1"));
    query->ParamByName(QStringLiteral("Name")).SetValue(QStringLiteral("x"));
    EXPECT_THROW(RunQuery(*query, false, 0, QStringLiteral("备注一"), true, false), Exception);
    EXPECT_EQ(logged(QStringLiteral("SQL执行失败")).size(), 1);
    EXPECT_TRUE(logged(QStringLiteral("SQL执行失败"))
                    .front()
                    .startsWith(QStringLiteral("错误ID:-2147217900\r\n来源:%1\r\n描述:")
                                    .arg(sqlite() ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL"))));
    EXPECT_TRUE(logged(QStringLiteral("回滚事物")).isEmpty());
    EXPECT_FALSE(logged(QStringLiteral("SQL执行")).contains(QStringLiteral("IF @@TRANCOUNT>0 ROLLBACK TRAN")));

    EXPECT_THROW(RunQuery(*query, false, 0, QStringLiteral("备注二"), true, true), Exception);
    const QStringList rollback = logged(QStringLiteral("回滚事物"));
    ASSERT_EQ(rollback.size(), 1);
    EXPECT_EQ(rollback.front(), BuildDebugScript(*query) + QStringLiteral("\r\n备注:备注二"));
    EXPECT_TRUE(logged(QStringLiteral("SQL执行")).contains(QStringLiteral("IF @@TRANCOUNT>0 ROLLBACK TRAN")));
    EXPECT_TRUE(CoreDM->Connection()->Connected()) << "a refused statement leaves the connection open";
    EXPECT_TRUE(host.app->statusNotices().isEmpty());
}

// A statement refused while another query's rows still stream on the same
// connection is a refused statement: the connection stays, the rows too.
TEST_P(CoreDMTest, ARefusedStatementWhileRowsStillStreamLeavesConnectionAndRows)
{
    // The first query's rows stay loaded. The second statement is refused because of an unclosed
    // quote.
    auto reading = CoreDM->NewQuery(false);
    reading->SetSQL(QStringLiteral("SELECT Id FROM T_Core ORDER BY Id"));
    RunQuery(*reading, true, 0, QString(), false, false);
    auto refused = CoreDM->NewQuery(false);
    refused->SetSQL(QStringLiteral("SELECT 'not closed FROM T_Core"));
    EXPECT_THROW(RunQuery(*refused, true, 0, QString(), false, false), Exception);
    ASSERT_FALSE(logged(QStringLiteral("SQL执行失败")).isEmpty());
    EXPECT_TRUE(logged(QStringLiteral("SQL执行失败")).front().startsWith(QStringLiteral("错误ID:-2147217900")));
    EXPECT_TRUE(CoreDM->Connection()->Connected());
    TMemTable& rows = reading->DataSet();
    ASSERT_EQ(rows.RecordCount(), 3);
    rows.Last();
    EXPECT_EQ(rows.FieldByName(QStringLiteral("Id")).AsLargeInt(), 3000000000LL);
}

// The first statement makes sure the connection is open. Closing the underlying Qt connection by
// name stands for a lost link: the run fails with a different error id, the connection name is
// removed, and the host gets a status notice of kind 4. The next statement connects again.
TEST_P(CoreDMTest, ALostConnectionClosesItselfAndTellsTheHost)
{
    CoreDM->ExecSQL(nullptr, QStringLiteral("UPDATE T_Core SET Name = 'y' WHERE Id = 2"), true);
    ASSERT_TRUE(CoreDM->Connection()->Connected());
    const QString lost = CoreDM->Connection()->Handle().connectionName();
    QSqlDatabase::database(lost, false).close();
    auto query = CoreDM->NewQuery(false);
    query->SetSQL(QStringLiteral("UPDATE T_Core SET Name = 'z' WHERE Id = 2"));
    EXPECT_THROW(RunQuery(*query, false, 0, QString(), true, false), Exception);
    EXPECT_TRUE(logged(QStringLiteral("SQL执行失败")).front().startsWith(QStringLiteral("错误ID:-2147467259")));
    EXPECT_FALSE(CoreDM->Connection()->Connected());
    EXPECT_FALSE(QSqlDatabase::contains(lost)) << "the lost connection is gone";
    ASSERT_FALSE(host.app->statusNotices().isEmpty());
    EXPECT_EQ(host.app->statusNotices().back().kind, 4);
    CoreDM->ExecSQL(nullptr, QStringLiteral("UPDATE T_Core SET Name = 'w' WHERE Id = 2"), true);
    EXPECT_TRUE(CoreDM->Connection()->Connected()) << "the next statement connects again";
}

// The server time must lie within 5 seconds of the local clock, and its statement is logged with
// its remark. The description given as spaces is read back as the parameter's name text, and
// privilege 0 stores the row under the current user 7.
TEST_P(CoreDMTest, ServerTimeUserParametersAndBlankDescription)
{
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(CoreDM->GetServerTime().secsTo(now)), 5);
    EXPECT_EQ(logged(QStringLiteral("执行详情")).front(), QStringLiteral("--脚本:\r\nSELECT getdate()\r\n备注:获取服务器时间"));

    CoreDM->SaveUserParameter(100, 103021, 1, QStringLiteral("列宽"), QStringLiteral("80"), QStringLiteral("   "), 99, 0,
                              QStringLiteral("60"));
    TMemTable table;
    CoreDM->OpenUserParameters(table, 100, 103021, 1);
    ASSERT_EQ(table.RecordCount(), 1);
    EXPECT_EQ(table.FieldByName(QStringLiteral("UserID")).AsInteger(), 7) << "privilege 0: the current user";
    EXPECT_EQ(table.FieldByName(QStringLiteral("Value")).AsString(), QStringLiteral("80"));
    EXPECT_EQ(table.FieldByName(QStringLiteral("Descrip")).AsString(), QStringLiteral("列宽"));
}

TEST_P(CoreDMTest, OutputParametersComeBackAfterTheRun)
{
    // The registered procedure writes twice its input A into the output B.
    qvdb::registerProcedure({QStringLiteral("Test_CoreDM_Double"),
                             {{QStringLiteral("A"), qvdb::ParamDirection::Input},
                              {QStringLiteral("B"), qvdb::ParamDirection::Output}},
                             [](qvdb::ProcedureContext& context) {
                                 context.setOutput(QStringLiteral("B"), context.input(QStringLiteral("A")).toInt() * 2);
                             }});
    auto query = CoreDM->NewQuery(true);
    query->SetSQL(QStringLiteral("Exec Test_CoreDM_Double :A, :B out"));
    // Both parameter markers are parsed, the one followed by out included; 21 comes back as 42.
    ASSERT_EQ(query->Parameters().Count(), 2);
    query->ParamByName(QStringLiteral("A")).SetValue(21);
    RunQuery(*query, false, 0, QString(), true, true);
    EXPECT_EQ(query->ParamByName(QStringLiteral("B")).AsInteger(), 42);
}

TEST_P(CoreDMTest, NextBillNumberWithoutRangeFailsWithRollbackLogged)
{
    // No bill range exists for 3, so the call throws after writing one detail log with its remark
    // and one rollback log.
    EXPECT_THROW(CoreDM->GetNextBillNo(3), Exception);
    const QStringList detail = logged(QStringLiteral("执行详情"));
    ASSERT_EQ(detail.size(), 1);
    EXPECT_TRUE(detail.front().endsWith(QStringLiteral("备注:获取下一个可用的票据号")));
    EXPECT_EQ(logged(QStringLiteral("回滚事物")).size(), 1);
}

TEST_P(CoreDMTest, RunScriptModeZeroOnlySetsTheText)
{
    // Mode 0 only fills %d into the statement text: nothing is opened and nothing is logged. Mode
    // 1 opens the query with a 64-bit argument. Mode 2 runs the update, which the following select
    // confirms.
    host.library->setScript(4711, QStringLiteral("SELECT Id FROM T_Core WHERE Id = %d"));
    auto query = CoreDM->NewQuery(false);
    RunScriptFmt(*query, 4711, {1}, 0);
    EXPECT_EQ(query->SQL(), QStringLiteral("SELECT Id FROM T_Core WHERE Id = 1"));
    EXPECT_FALSE(query->Active());
    EXPECT_TRUE(host.library->log().records().empty());
    RunScriptFmt(*query, 4711, {3000000000LL}, 1);
    EXPECT_EQ(query->FieldByName(QStringLiteral("Id")).AsLargeInt(), 3000000000LL);
    host.library->setScript(4712, QStringLiteral("UPDATE T_Core SET Name = 'q' WHERE Id = 1"));
    RunScript(*query, 4712, 2);
    CoreDM->ExecSQL(&CoreDM->queCommand(), QStringLiteral("SELECT Name FROM T_Core WHERE Id = 1"), false);
    EXPECT_EQ(CoreDM->queCommand().FieldByName(QStringLiteral("Name")).AsString(), QStringLiteral("q"));
}

// Restoring a table that was never suspended returns 0, fires nothing and leaves its handler set.
// After two suspends, appending, posting and moving fire no handler. The first restore returns 1
// and fires AfterScroll once; a later move fires it again, and a second restore returns 0.
TEST_P(CoreDMTest, SuspendedEventsComeBackAndFireOnce)
{
    TMemTable table;
    table.AddField(QStringLiteral("A"), TFieldType::ftInteger);
    table.Open();
    int afterScroll = 0, afterPost = 0;
    table.Events().AfterScroll = [&](TMemTable&) { ++afterScroll; };
    table.Events().AfterPost = [&](TMemTable&) { ++afterPost; };

    TMemTable never;
    never.Events().AfterScroll = [&](TMemTable&) { ++afterScroll; };
    EXPECT_EQ(CoreDM->RestoreEvents(never, feAfterScroll), 0);
    EXPECT_EQ(afterScroll, 0) << "nothing fires for a dataset never suspended";
    EXPECT_TRUE(static_cast<bool>(never.Events().AfterScroll));

    CoreDM->SuspendEvents(table);
    CoreDM->SuspendEvents(table);
    for (int i = 0; i < 3; ++i) {
        table.Append();
        table.Fields(0).SetAsInteger(i);
        table.Post();
    }
    table.First();
    EXPECT_EQ(afterScroll + afterPost, 0);
    EXPECT_EQ(CoreDM->RestoreEvents(table, feAfterScroll | feBeforeScroll), 1);
    EXPECT_EQ(afterScroll, 1);
    table.Next();
    EXPECT_EQ(afterScroll, 2) << "the handler is back";
    EXPECT_EQ(CoreDM->RestoreEvents(table, feAfterScroll), 0) << "restored once only";
}

TEST_P(CoreDMTest, ImageComboFromRowsAndItsDefault)
{
    QComboBox combo;
    QString preset;
    // The first column gives each item's value, the second its text, and the row whose flag column
    // is '1' sets the preset. Row 2 has no name, so only Ids 1 and 3000000000 are listed, and the
    // flagged one is 3000000000.
    FillImageCombo(&combo, QStringLiteral("SELECT Id, Name, CASE WHEN Id > 1 THEN '1' ELSE '0' END AS Flag "
                                                  "FROM T_Core WHERE Name IS NOT NULL ORDER BY Id"),
                           QStringLiteral("Id"), QStringLiteral("Name"), QStringLiteral("Flag"), preset);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("甲"));
    EXPECT_EQ(combo.itemData(1).toString(), QStringLiteral("3000000000"));
    EXPECT_EQ(preset, QStringLiteral("3000000000"));
    // Anything that is not a combo box is refused with the invalid-list message.
    QObject notACombo;
    try {
        FillImageCombo(&notACombo, QStringLiteral("SELECT 1"), QStringLiteral("a"), QStringLiteral("b"));
        FAIL() << "refused";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("无效的下拉列表."));
    }
}

TEST_P(CoreDMTest, StylesFollowTheHostSettings)
{
    // A 20-point Serif font gives 20 points to normal text and bold to the focused style, while
    // hint captions are held at 16 points. Button code 3 sets ultra-flat and code 7 changes
    // nothing. Both image lists hold 36 images.
    CoreDM->ApplyFonts(true, QStringLiteral("Serif"), QFont(), 2, 20);
    EXPECT_EQ(CoreDM->EditStyles().Normal.pointSize(), 20);
    EXPECT_TRUE(CoreDM->EditStyles().Focused.bold());
    EXPECT_EQ(CoreDM->EditStyles().HintCaption.pointSize(), 16) << "captions stay at most 16 points";
    CoreDM->ApplyButtonStyle(3);
    EXPECT_EQ(CoreDM->EditStyles().ButtonStyle, TEditButtonStyle::UltraFlat);
    CoreDM->ApplyButtonStyle(7);
    EXPECT_EQ(CoreDM->EditStyles().ButtonStyle, TEditButtonStyle::UltraFlat) << "other codes change nothing";
    EXPECT_EQ(CoreDM->ImgList_16().Count(), 36);
    EXPECT_EQ(CoreDM->ImgList_24().Count(), 36);
}

TEST_P(CoreDMTest, ThePackageConfiguresDumpsAndDetaches)
{
    // With connection mode 0, starting the package links CoreDM, takes the application's
    // connection string and writes two environment dumps. Dropping the package either frees CoreDM
    // or closes its connection.
    host.library->setConnectionMode(0);
    QvPtr<IQVExtention> plugin = QvPtr<IQVExtention>::adopt(CreateFiacctPlugin(host.app.get()));
    ASSERT_TRUE(plugin);
    EXPECT_EQ(CoreDMLink(), CoreDM);
    EXPECT_EQ(CoreDM->Connection()->ConnectionString(), QvApplication->GetConnectionString());
    EXPECT_FALSE(CoreDM->Connection()->ConnectionString().isEmpty());
    const QStringList dumps = logged(QStringLiteral("系统环境变量"));
    ASSERT_EQ(dumps.size(), 2);
    EXPECT_TRUE(dumps[0].startsWith(QStringLiteral("(系统)系统环境变量")));
    EXPECT_TRUE(dumps[1].contains(QStringLiteral("UseOwnFormatSettings:True")));
    EXPECT_TRUE(dumps[1].contains(QStringLiteral("\r\nShortDateFormatYYYY-MM-DD\r\n")));
    CoreDM->GetServerTime();
    EXPECT_TRUE(CoreDM->Connection()->Connected());
    plugin = QvPtr<IQVExtention>();
    EXPECT_TRUE(CoreDM == nullptr || !CoreDM->Connection()->Connected());
}

// Each test runs once per back end, named by backendName.
INSTANTIATE_TEST_SUITE_P(Backends, CoreDMTest, testing::Values(qvdb::Backend::SQLite, qvdb::Backend::PostgreSQL),
                         qvdbtest::backendName);

// Each parameter gets a variable named with the @Debug_ prefix. Integer values are declared Int,
// unset ones VARCHAR(max) and set to NULL. The statement's colon references are rewritten to those
// variable names, the out markers kept.
TEST(DebugScript, StatementOfTheNextBillNumber)
{
    TQvQuery query(nullptr, true);
    query.SetSQL(QStringLiteral(
        "Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  "));
    query.ParamByName(QStringLiteral("BillId")).SetValue(3);
    query.ParamByName(QStringLiteral("BCE01")).SetValue(12);
    query.ParamByName(QStringLiteral("HostId")).SetValue(5);
    EXPECT_EQ(BuildDebugScript(query),
              QStringLiteral("--脚本:\r\n"
                             "DECLARE @Debug_BillId Int\r\n"
                             "DECLARE @Debug_Bill VARCHAR(max)\r\n"
                             "DECLARE @Debug_BCE01 Int\r\n"
                             "DECLARE @Debug_HostId Int\r\n"
                             "DECLARE @Debug_@BillApplyPlace VARCHAR(max)\r\n"
                             "SET @Debug_BillId =3\r\n"
                             "SET @Debug_Bill = NULL\r\n"
                             "SET @Debug_BCE01 =12\r\n"
                             "SET @Debug_HostId =5\r\n"
                             "SET @Debug_@BillApplyPlace = NULL\r\n"
                             "Exec QVRate_NextBill_Data @Debug_BillId out , @Debug_Bill out , @Debug_BCE01 , "
                             "@Debug_HostId, @Debug_@BillApplyPlace out  "));
}

TEST(DebugScript, ValueFormsAndUndeclaredTypes)
{
    // A Boolean gets no declaration and is set to the quoted 'True'. Single quotes in a string are
    // doubled. Currency is declared numeric(18, 6), with 125000 raw units printed as 12.5.
    // Date-times are quoted in year-first form, and a date-typed parameter with no value is
    // declared Datetime and set to NULL.
    TQvQuery query(nullptr, true);
    query.SetSQL(QStringLiteral("Exec P :Flag, :Name, :Amount, :Rate, :Made, :Day"));
    query.ParamByName(QStringLiteral("Flag")).SetValue(true);
    query.ParamByName(QStringLiteral("Name")).SetValue(QStringLiteral("O'Neil"));
    query.ParamByName(QStringLiteral("Amount")).SetValue(QVariant::fromValue(Currency::fromRaw(125000)));
    query.ParamByName(QStringLiteral("Rate")).SetValue(0.25);
    query.ParamByName(QStringLiteral("Made")).SetValue(QDateTime(QDate(2014, 3, 5), QTime(8, 30, 1)));
    query.ParamByName(QStringLiteral("Day")).SetDataType(TParamType::Date);
    const QString script = BuildDebugScript(query);
    EXPECT_FALSE(script.contains(QStringLiteral("DECLARE @Debug_Flag"))) << "a Boolean gets no declaration";
    EXPECT_TRUE(script.contains(QStringLiteral("SET @Debug_Flag = 'True'\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("SET @Debug_Name = 'O''Neil'\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("DECLARE @Debug_Amount numeric(18, 6)\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("SET @Debug_Amount =12.5\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("SET @Debug_Rate =0.25\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("DECLARE @Debug_Made Datetime\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("SET @Debug_Made = '2014-03-05 08:30:01'\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("DECLARE @Debug_Day Datetime\r\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("SET @Debug_Day = NULL\r\n")));

    // A query built with false parses no parameters, so the script shows the statement as written.
    TQvQuery plain(nullptr, false);
    plain.SetSQL(QStringLiteral("SELECT :x"));
    EXPECT_EQ(plain.Parameters().Count(), 0);
    EXPECT_EQ(BuildDebugScript(plain), QStringLiteral("--脚本:\r\nSELECT :x"));
}

} // namespace
