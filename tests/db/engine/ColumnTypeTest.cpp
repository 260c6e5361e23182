// Result column types on both backends: PostgreSQL's field types, SQLite's
// declared types of table columns, and the rows the call layer computes
// (selected variables, procedure results).
#include "EngineTestPrinters.h"
#include "EngineTestProcedures.h"
#include "calllayer/QvCallLayer.h"
#include "QvCurrency.h"
#include "QvDbTestSupport.h"

#include <QDateTime>

namespace qvdb {

// Found by the test framework through the type's namespace.
void PrintTo(ColumnType type, std::ostream* out)
{
    // The array is indexed by the enum's underlying value, so its order has to follow the
    // declaration order of ColumnType, with Unknown at index 0.
    static const char* const names[] = {"Unknown", "Integer", "LargeInt", "Numeric", "Float", "Boolean",
                                        "Text",    "Date",    "Time",     "DateTime", "Blob"};
    *out << names[static_cast<int>(type)];
}

} // namespace qvdb

using namespace qvdb;

namespace {

// Each test runs once per backend; SetUp prepares a CallLayer over that backend's connection, and
// the tests read back the column types it reports.
class ColumnTypeTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // A skipped backend returns before the procedures are registered or the layer is built, so
        // m_layer stays null and the test body does not run.
        if (IsSkipped())
            return;
        // Registered before any test body runs, so names such as Test_Rows resolve when the call
        // layer executes them.
        enginetest::registerTestProcedures();
        m_layer = std::make_unique<CallLayer>(db());
    }

    // Parameters default to none, which suits the plain statements and Exec calls below.
    ResultSet run(const QString& text, QList<BoundParam> params = {}) { return m_layer->run(text, params); }

    // Collects the types in column order; a result with no columns yields an empty list.
    static QList<ColumnType> typesOf(const ResultSet& result)
    {
        QList<ColumnType> types;
        for (int c = 0; c < result.columnCount(); ++c)
            types.append(result.columnType(c));
        return types;
    }

    std::unique_ptr<CallLayer> m_layer;
};

// Builds one table holding a column for each case; on SQLite the integer declarations come back as
// LargeInt and the text declarations as Unknown.
TEST_P(ColumnTypeTest, TableColumnsGiveTheirDeclaredTypes)
{
    struct Case {
        const char* postgres;  // declared type on PostgreSQL
        const char* sqlite;    // declared type on SQLite
        ColumnType onPostgres;
        ColumnType onSqlite;
    };
    const Case cases[] = {
        {"integer", "INTEGER", ColumnType::Integer, ColumnType::LargeInt},
        {"smallint", "INT", ColumnType::Integer, ColumnType::LargeInt},
        {"bigint", "BIGINT", ColumnType::LargeInt, ColumnType::LargeInt},
        {"numeric(18,4)", "NUMERIC(18,4)", ColumnType::Numeric, ColumnType::Numeric},
        {"double precision", "REAL", ColumnType::Float, ColumnType::Float},
        {"text", "TEXT", ColumnType::Text, ColumnType::Unknown},
        {"varchar(20)", "VARCHAR(20)", ColumnType::Text, ColumnType::Unknown},
        {"timestamp(3)", "DATETIME", ColumnType::DateTime, ColumnType::DateTime},
        {"date", "DATE", ColumnType::Date, ColumnType::Date},
        {"time", "TIME", ColumnType::Time, ColumnType::Time},
        {"bytea", "BLOB", ColumnType::Blob, ColumnType::Blob},
        {"boolean", "BOOLEAN", ColumnType::Boolean, ColumnType::Boolean},
    };
    QStringList columns;
    QList<ColumnType> expected;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Columns are named by case index, so for example case 0 on PostgreSQL becomes "c0
        // integer" and on SQLite "c0 INTEGER".
        columns << QStringLiteral("c%1 %2").arg(i).arg(QLatin1String(backend() == Backend::SQLite ? c.sqlite : c.postgres));
        expected << (backend() == Backend::SQLite ? c.onSqlite : c.onPostgres);
    }
    exec(QStringLiteral("CREATE TABLE test_types (%1)").arg(columns.join(QStringLiteral(", "))));
    // No rows are inserted, so the expected types can only come from the declarations and not from
    // any value.
    EXPECT_EQ(typesOf(run(QStringLiteral("SELECT * FROM test_types"))), expected) << "an empty result is typed too";
}

TEST_P(ColumnTypeTest, PostgresNumericsAreTypedAndExact)
{
    if (backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "SQLite keeps amounts as integer counts";
    exec(QStringLiteral("CREATE TABLE test_money (amount numeric(18,4), paid timestamp(3))"));
    // The values cover the smallest step at scale 4, a negative amount, and a 16-digit amount that
    // a double cannot hold exactly.
    exec(QStringLiteral("INSERT INTO test_money VALUES (0.0001, '2026-03-05 08:30:00.123'), (-12.5, NULL), "
                        "(123456789012.3456, NULL)"));
    ResultSet result = run(QStringLiteral("SELECT amount, amount * 2 AS Twice, paid, count(*) OVER () AS N "
                                          "FROM test_money ORDER BY amount"));
    // amount * 2 stays numeric, and the window count(*) is bigint on PostgreSQL, hence LargeInt.
    EXPECT_EQ(typesOf(result), (QList<ColumnType>{ColumnType::Numeric, ColumnType::Numeric, ColumnType::DateTime,
                                                  ColumnType::LargeInt}));
    QStringList amounts;
    while (result.next())
        amounts << result.value(0).toString();
    // ORDER BY amount puts -12.5 first; the column keeps scale 4, so it reads back as "-12.5000"
    // and not "-12.5".
    EXPECT_EQ(amounts, (QStringList{QStringLiteral("-12.5000"), QStringLiteral("0.0001"),
                                    QStringLiteral("123456789012.3456")}));
}

TEST_P(ColumnTypeTest, SqliteExpressionsAreLeftToTheirValues)
{
    if (backend() != Backend::SQLite)
        GTEST_SKIP() << "PostgreSQL types every expression";
    // The expressions have no declared type on SQLite, so every column is Unknown even though
    // their values are an integer, a text and a real.
    ResultSet result = run(QStringLiteral("SELECT 1 + 1 AS A, 'x' AS B, 2.5 AS C"));
    EXPECT_EQ(typesOf(result), (QList<ColumnType>{ColumnType::Unknown, ColumnType::Unknown, ColumnType::Unknown}));
}

TEST_P(ColumnTypeTest, SelectedVariablesAreTypedByTheirDeclaration)
{
    // Only @i is assigned; the other variables stay null, so their types can only come from the
    // Declare statements.
    ResultSet result = run(QStringLiteral("Declare @n numeric(18,4) Declare @i int Declare @b bigint "
                                          "Declare @t varchar(20) Declare @d datetime Declare @f float "
                                          "SET @i = 3 "
                                          "Select @n as N, @i as I, @b as B, @t as T, @d as D, @f as F"));
    EXPECT_EQ(typesOf(result), (QList<ColumnType>{ColumnType::Numeric, ColumnType::Integer, ColumnType::LargeInt,
                                                  ColumnType::Text, ColumnType::DateTime, ColumnType::Float}));
    // Selecting variables yields exactly one row.
    ASSERT_TRUE(result.next());
    EXPECT_EQ(result.value(QStringLiteral("I")).toInt(), 3);
}

TEST_P(ColumnTypeTest, ProcedureResultsAreTypedByTheirValuesOrTheirOwnTypes)
{
    ResultSet squares = run(QStringLiteral("Exec Test_Rows :Count"), {{QStringLiteral("Count"), 2}});
    EXPECT_EQ(typesOf(squares), (QList<ColumnType>{ColumnType::LargeInt, ColumnType::LargeInt}));

    // In the first row only Amount has a value, and At holds a null QDateTime; Note and At take
    // their types from the second row, and Empty, null in both rows, stays Unknown.
    registerProcedure({QStringLiteral("Test_TypedRows"), {}, [](ProcedureContext& ctx) {
                           ctx.setResult({QStringLiteral("Amount"), QStringLiteral("Note"), QStringLiteral("At"),
                                          QStringLiteral("Empty")},
                                         {{QVariant::fromValue(Currency::fromRaw(1)), QVariant(), QDateTime(), QVariant()},
                                          {QVariant(), QStringLiteral("x"), QDateTime(QDate(2026, 1, 2), QTime(3, 4)),
                                           QVariant()}});
                       }});
    EXPECT_EQ(typesOf(run(QStringLiteral("Exec Test_TypedRows"))),
              (QList<ColumnType>{ColumnType::Numeric, ColumnType::Text, ColumnType::DateTime, ColumnType::Unknown}))
        << "the first non-null value decides";

    registerProcedure({QStringLiteral("Test_DeclaredRows"), {}, [](ProcedureContext& ctx) {
                           // The third argument gives the column types explicitly, so the column
                           // is Numeric even though its only value is null.
                           ctx.setResult({QStringLiteral("Amount")}, {{QVariant()}}, {ColumnType::Numeric});
                       }});
    EXPECT_EQ(typesOf(run(QStringLiteral("Exec Test_DeclaredRows"))), (QList<ColumnType>{ColumnType::Numeric}));
}

// Runs every test of the fixture once for each backend.
QVDB_INSTANTIATE_BACKENDS(ColumnTypeTest);

} // namespace
