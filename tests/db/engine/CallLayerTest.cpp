// The call layer on both backends: procedure calls with input, output and
// in/out parameters, batches with variables, rollback of failed procedures,
// plain SQL with the dialect rewrites, errors naming what failed.
#include "EngineTestProcedures.h"
#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "EngineTestPrinters.h"
#include "QvDbTestSupport.h"
#include "calllayer/QvScalarFunction.h"
#include "calllayer/QvSqliteStatement.h"

#include <QTemporaryDir>
#include <sqlite3.h>

#include <QRegularExpression>

#include <QDateTime>

using namespace qvdb;

namespace {

// The fixture runs each TEST_P once per backend named by the instantiation at the end of the file,
// over the connection db() of BackendTest.
class CallLayerTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        // Once the base has skipped this backend, the fixture must not touch db().
        if (IsSkipped())
            return;
        // The procedures and tables come first, and the call layer is built last, over a
        // connection that already has them.
        enginetest::registerTestProcedures();
        enginetest::createTestTables(db());
        m_layer = std::make_unique<CallLayer>(db());
    }

    // The params list is taken by reference, because output and in/out values are written back
    // into it.
    ResultSet run(const QString& text, QList<BoundParam>& params) { return m_layer->run(text, params); }
    ResultSet run(const QString& text)
    {
        QList<BoundParam> none;
        return m_layer->run(text, none);
    }

    // The DbError message of running `text`, empty when it succeeds.
    QString errorOf(const QString& text, QList<BoundParam> params = {})
    {
        try {
            m_layer->run(text, params);
        } catch (const DbError& error) {
            return error.message();
        }
        return QString();
    }

    // The count goes through scalar on the connection, not through the call layer, so it checks
    // what the layer left in the table.
    qlonglong logCount() { return scalar(QStringLiteral("SELECT count(*) FROM test_log")).toLongLong(); }

    // test_shape (a, b) holding (1, 2); then with c = 3 added.
    void makeShapeTable()
    {
        exec(QStringLiteral("CREATE TABLE test_shape (a integer, b integer)"));
        exec(QStringLiteral("INSERT INTO test_shape (a, b) VALUES (1, 2)"));
    }
    void addColumnToShapeTable()
    {
        exec(QStringLiteral("ALTER TABLE test_shape ADD COLUMN c integer"));
        exec(QStringLiteral("UPDATE test_shape SET c = 3"));
    }

    // The columns in lower case, then every row's values: "a,b,1,2".
    static QString columnsAndRows(ResultSet& rows)
    {
        // Column names are lowered because the backends may report unquoted names in different
        // case; values are compared as text.
        QStringList read;
        for (const QString& column : rows.columns())
            read.append(column.toLower());
        while (rows.next())
            for (int i = 0; i < rows.columnCount(); ++i)
                read.append(rows.value(i).toString());
        return read.join(u',');
    }

    static QVariant param(const QList<BoundParam>& params, const QString& name)
    {
        for (const BoundParam& p : params) {
            if (p.name == name)
                return p.value;
        }
        // A marker text rather than a null QVariant, so a parameter that was never written back
        // cannot pass for an expected null.
        return QVariant(QStringLiteral("<missing>"));
    }

    std::unique_ptr<CallLayer> m_layer;
};

TEST_P(CallLayerTest, OutputAndInOutParametersComeBackIntoTheParams)
{
    // Three spellings must parse alike: any case, extra whitespace and newlines, block and line
    // comments, OUTPUT or out, with or without Exec. From the expected values, Test_Echo writes A
    // plus "!" into B and C plus 1 into C.
    for (const QString& text : {QStringLiteral("Exec Test_Echo :A, :B out, :C out"),
                                QStringLiteral("  exec   test_echo\n  :a ,:B   OUTPUT,/* in/out */:c out -- done"),
                                QStringLiteral("Test_Echo :A, :B out, :C output")}) {
        QList<BoundParam> params{{QStringLiteral("A"), QStringLiteral("票据"), ParamDirection::Input},
                                 {QStringLiteral("B"), QVariant(), ParamDirection::Output},
                                 {QStringLiteral("C"), 41, ParamDirection::InputOutput}};
        run(text, params);
        EXPECT_EQ(param(params, QStringLiteral("B")).toString(), QStringLiteral("票据!")) << text.toStdString();
        EXPECT_EQ(param(params, QStringLiteral("C")).toLongLong(), 42) << text.toStdString();
    }
}

TEST_P(CallLayerTest, AnArgumentWithoutOutKeepsItsParamValue)
{
    // Without out, the procedure's outputs are not copied back: B stays null and C keeps 1.
    QList<BoundParam> params{{QStringLiteral("A"), QStringLiteral("x")},
                             {QStringLiteral("B"), QVariant()},
                             {QStringLiteral("C"), 1}};
    run(QStringLiteral("Exec Test_Echo :A, :B, :C"), params);
    EXPECT_TRUE(param(params, QStringLiteral("B")).isNull());
    EXPECT_EQ(param(params, QStringLiteral("C")).toInt(), 1);
}

TEST_P(CallLayerTest, AnOutputPlaceholderMissingFromTheParamsIsAppended)
{
    QList<BoundParam> params{{QStringLiteral("A"), QStringLiteral("y")}, {QStringLiteral("C"), 5}};
    // The placeholder ":@Place out" has no entry in the list, so the layer appends one under the
    // name "@Place" and fills it: "y" comes back as "y!".
    run(QStringLiteral("Exec Test_Echo :A, :@Place out, :C out"), params);
    EXPECT_EQ(param(params, QStringLiteral("@Place")).toString(), QStringLiteral("y!"));
}

TEST_P(CallLayerTest, DeclareExecSelectBatchGivesTheNewIdAsOneRow)
{
    QList<BoundParam> params{{QStringLiteral("XML"), QStringLiteral("<Root><FAA><Ie RecordID=\"1\"/></FAA></Root>")}};
    // The batch declares a variable, passes it out of the procedure and selects it, giving one row
    // with the column spelled as in the text. It is then read back as "faa01", so lookup by name
    // ignores case.
    ResultSet result = run(QStringLiteral("Declare @FAA01 int \r\nExec Test_FAA1_Update :XML,@FAA01 out \r\nSelect @FAA01 as FAA01 "),
                           params);
    ASSERT_EQ(result.columns(), QStringList{QStringLiteral("FAA01")});
    ASSERT_TRUE(result.next());
    const qlonglong id = result.value(QStringLiteral("faa01")).toLongLong();
    EXPECT_GT(id, 0);
    EXPECT_FALSE(result.next());
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM test_log WHERE id = ?"), {id}).toString(),
              QStringLiteral("<Root><FAA><Ie RecordID=\"1\"/></FAA></Root>"));
}

TEST_P(CallLayerTest, SetBeforeExecPassesTheVariableInAndOut)
{
    // Run first with %1 as 0, the procedure creates a record with a new id. Run again with that
    // id, it updates the same record, and a log count of 1 shows no second insert.
    const QString batch = QStringLiteral("Declare @FAH01 int \nSET @FAH01 = %1\nExec Test_FAH1_Update :Xml , @FAH01 out \nSELECT @FAH01 FAH01 ");
    QList<BoundParam> params{{QStringLiteral("Xml"), QStringLiteral("first")}};
    ResultSet created = run(batch.arg(0), params);
    ASSERT_TRUE(created.next());
    const qlonglong id = created.value(0).toLongLong();
    ASSERT_GT(id, 0);

    params = {{QStringLiteral("Xml"), QStringLiteral("second")}};
    ResultSet updated = run(batch.arg(id), params);
    ASSERT_TRUE(updated.next());
    EXPECT_EQ(updated.value(QStringLiteral("FAH01")).toLongLong(), id);
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM test_log WHERE id = ?"), {id}).toString(), QStringLiteral("second"));
    EXPECT_EQ(logCount(), 1);
}

TEST_P(CallLayerTest, SetComputesExpressionsOnTheBackend)
{
    QList<BoundParam> params{{QStringLiteral("Base"), 40}};
    // The SET expressions run on the backend: :Base + 2 gives 42, and the doubled quote in 'it''s'
    // gives one quote.
    ResultSet result = run(QStringLiteral("Declare @a int, @t varchar(20)\n"
                                          "SET @a = :Base + 2\n"
                                          "SET @t = 'it''s'\n"
                                          "Select @a as A, @t T"),
                           params);
    ASSERT_TRUE(result.next());
    EXPECT_EQ(result.value(QStringLiteral("A")).toLongLong(), 42);
    EXPECT_EQ(result.value(QStringLiteral("T")).toString(), QStringLiteral("it's"));
}

TEST_P(CallLayerTest, AProcedureThatFailsHalfwayLeavesNothingBehind)
{
    // Test_InsertThenFail inserts and then raises. Its message must reach the caller unchanged, no
    // transaction may stay open, and the insert must be undone.
    QList<BoundParam> params{{QStringLiteral("Name"), QStringLiteral("FAA1")}};
    try {
        run(QStringLiteral("Exec Test_InsertThenFail :Name"), params);
        FAIL() << "the procedure's error did not reach the caller";
    } catch (const DbError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("保存失败:FAA1已存在"));
    }
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(logCount(), 0);
    // The connection goes on working.
    run(QStringLiteral("INSERT INTO test_log (name) VALUES ('after')"));
    EXPECT_EQ(logCount(), 1);
}

TEST_P(CallLayerTest, AFailingProcedureInsideAnOpenTransactionUndoesOnlyItsOwnWork)
{
    // With the caller's transaction open, the failed procedure undoes only its own insert. The
    // transaction stays open, and the commit keeps 'kept', so the count is 1.
    run(QStringLiteral("BEGIN TRAN"));
    run(QStringLiteral("INSERT INTO test_log (name) VALUES ('kept')"));
    QList<BoundParam> params{{QStringLiteral("Name"), QStringLiteral("x")}};
    EXPECT_THROW(run(QStringLiteral("Exec Test_InsertThenFail :Name"), params), DbError);
    EXPECT_TRUE(db().inTransaction());
    run(QStringLiteral("COMMIT"));
    EXPECT_EQ(logCount(), 1);
}

TEST_P(CallLayerTest, RollbackStatementUndoesAnOpenTransactionAndIsHarmlessOtherwise)
{
    // With no transaction open, the conditional rollback does nothing. After two nested beginWrite
    // calls, the single rollback statement ends both levels and undoes both inserts.
    run(QStringLiteral("IF @@TRANCOUNT>0 ROLLBACK TRAN"));
    EXPECT_FALSE(db().inTransaction());

    db().beginWrite();
    run(QStringLiteral("INSERT INTO test_log (name) VALUES ('gone')"));
    db().beginWrite();
    run(QStringLiteral("INSERT INTO test_log (name) VALUES ('gone too')"));
    run(QStringLiteral("if @@trancount > 0 rollback transaction"));
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(logCount(), 0);
}

TEST_P(CallLayerTest, ErrorsNameTheProcedureOrStatementPart)
{
    struct Case {
        QString text;
        QString messagePart;
    };
    // Every case gets A, B and C, so each failure comes from the statement itself, not from an
    // unbound echo argument.
    const QList<BoundParam> echo{{QStringLiteral("A"), 1}, {QStringLiteral("B"), 2}, {QStringLiteral("C"), 3}};
    // The cases cover a missing procedure with and without Exec, too few or too many arguments,
    // out on a non-output argument, an undeclared variable, an unbound placeholder, a
    // redeclaration differing only in case, a failed conversion, a backend error and a missing
    // comma. The last case has two statements with no separator: the error quotes the second, and
    // the log count at the end shows neither ran.
    const QList<Case> cases{
        {QStringLiteral("Exec QVRate_NoSuch_Proc :A"), QStringLiteral("存储过程[QVRate_NoSuch_Proc]不存在")},
        {QStringLiteral("QVRate_NoSuch_Proc :A"), QStringLiteral("存储过程[QVRate_NoSuch_Proc]不存在")},
        {QStringLiteral("Exec Test_Echo :A, :B out"), QStringLiteral("存储过程[Test_Echo]需要3个参数，语句中有2个")},
        {QStringLiteral("Exec Test_Echo :A, :B out, :C, :A"), QStringLiteral("存储过程[Test_Echo]需要3个参数，语句中有4个")},
        {QStringLiteral("Exec Test_Echo :A out, :B out, :C"), QStringLiteral("存储过程[Test_Echo]的参数[A]不是输出参数: :A out")},
        {QStringLiteral("Exec Test_Echo @nope, :B out, :C"), QStringLiteral("变量[@nope]没有声明")},
        {QStringLiteral("Exec Test_Echo :Missing, :B out, :C"), QStringLiteral("参数[:Missing]没有赋值")},
        {QStringLiteral("select :Missing"), QStringLiteral("参数[:Missing]没有赋值")},
        {QStringLiteral("Declare @a int\nDeclare @A int"), QStringLiteral("变量[@A]重复声明")},
        {QStringLiteral("Declare @a int\nSET @a = 'abc'"), QStringLiteral("变量[@a]的值[abc]不能转换为int")},
        {QStringLiteral("select * from no_such_table"), QStringLiteral("no_such_table")},
        {QStringLiteral("Exec Test_Echo :A :B out, :C"), QStringLiteral("存储过程[Test_Echo]的参数之间缺少逗号")},
        // Two statements the text does not separate: neither backend runs half.
        {QStringLiteral("INSERT INTO test_log (name) VALUES ('x')\nINSERT INTO test_log (name) VALUES ('y')"),
         QStringLiteral("INSERT INTO test_log (name) VALUES ('y')")},
    };
    for (const Case& c : cases) {
        const QString message = errorOf(c.text, echo);
        EXPECT_TRUE(message.contains(c.messagePart))
            << c.text.toStdString() << " gave: " << message.toStdString();
    }
    EXPECT_EQ(logCount(), 0);
}

TEST_P(CallLayerTest, LiteralsKeepQuotesAndPlaceholderTextAndParamsAreBound)
{
    QList<BoundParam> params{{QStringLiteral("p"), QStringLiteral("x'); DROP TABLE test_log; --")}};
    // Placeholders and comment marks inside a string literal or a comment are left alone; only :p
    // is bound. Its quote and semicolon travel as a value, so the table survives and still counts
    // 0 rows.
    ResultSet result = run(QStringLiteral("SELECT 'it''s :not_a_param -- nor a comment' AS T, /* :nope */ :p AS P -- :nope2"), params);
    ASSERT_TRUE(result.next());
    EXPECT_EQ(result.value(QStringLiteral("T")).toString(), QStringLiteral("it's :not_a_param -- nor a comment"));
    EXPECT_EQ(result.value(QStringLiteral("P")).toString(), QStringLiteral("x'); DROP TABLE test_log; --"));
    EXPECT_EQ(logCount(), 0);
}

TEST_P(CallLayerTest, TopNReturnsTheFirstRowsInOrder)
{
    for (int i = 1; i <= 5; ++i)
        exec(QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {QStringLiteral("n%1").arg(i)});
    // TOP n is rewritten for each backend and keeps the ORDER BY, so the two highest ids come
    // first: n5, then n4.
    ResultSet result = run(QStringLiteral("SELECT TOP 2 name FROM test_log ORDER BY id DESC"));
    QStringList names;
    while (result.next())
        names.append(result.value(0).toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("n5"), QStringLiteral("n4")}));

    // TOP 1 with an aliased aggregate keeps the alias. The largest id among names other than n5 is
    // 4.
    ResultSet max = run(QStringLiteral("SELECT TOP 1 Max(id) FAD10 FROM test_log WHERE name <> 'n5'"));
    ASSERT_TRUE(max.next());
    EXPECT_EQ(max.value(QStringLiteral("FAD10")).toLongLong(), 4);
}

TEST_P(CallLayerTest, GetdateIsTheServersLocalTimeWithMilliseconds)
{
    // getdate gives local server time. On SQLite it arrives as text with exactly three millisecond
    // digits and is parsed with that format; both backends must land within 120 seconds of this
    // machine's clock.
    ResultSet result = run(QStringLiteral("SELECT getdate()"));
    ASSERT_TRUE(result.next());
    const QVariant value = result.value(0);
    QDateTime serverTime = value.toDateTime();
    if (backend() == Backend::SQLite) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"))
                        .match(value.toString())
                        .hasMatch())
            << value.toString().toStdString();
        serverTime = QDateTime::fromString(value.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
    ASSERT_TRUE(serverTime.isValid()) << value.toString().toStdString();
    // Local, not UTC: the server runs on this machine.
    EXPECT_LT(std::abs(serverTime.secsTo(QDateTime::currentDateTime())), 120);
}

TEST_P(CallLayerTest, DboScalarFunctionsReadTheirTable)
{
    // The dbo functions are set up per backend. On SQLite they are registered by name, argument
    // count and SQL, with ?1 for the argument. On PostgreSQL they are created in a dbo schema.
    // Calls may spell DBO in any case.
    exec(QStringLiteral("CREATE TABLE test_mode (code VARCHAR(10) PRIMARY KEY, mode INTEGER NOT NULL)"));
    exec(QStringLiteral("INSERT INTO test_mode (code, mode) VALUES ('CRM', 1), ('INHOS', 0)"));
    if (backend() == Backend::SQLite) {
        registerScalarFunction({QStringLiteral("TestCRMMode"), 0, QStringLiteral("SELECT mode FROM test_mode WHERE code = 'CRM'")});
        registerScalarFunction({QStringLiteral("TestMode"), 1, QStringLiteral("SELECT mode FROM test_mode WHERE code = ?1")});
    } else {
        exec(QStringLiteral("CREATE SCHEMA dbo"));
        exec(QStringLiteral("CREATE FUNCTION dbo.TestCRMMode() RETURNS integer LANGUAGE sql STABLE AS "
                            "$$ SELECT mode FROM test_mode WHERE code = 'CRM' $$"));
        exec(QStringLiteral("CREATE FUNCTION dbo.TestMode(varchar) RETURNS integer LANGUAGE sql STABLE AS "
                            "$$ SELECT mode FROM test_mode WHERE code = $1 $$"));
    }
    auto first = [&](const QString& text) {
        ResultSet result = run(text);
        EXPECT_TRUE(result.next()) << text.toStdString();
        return result.value(0).toInt();
    };
    EXPECT_EQ(first(QStringLiteral("select dbo.TestCRMMode()")), 1);
    EXPECT_EQ(first(QStringLiteral("SELECT DBO.TestMode('INHOS')")), 0);
    // After the update the function returns 2, so its result is read from the table at each call,
    // not kept.
    exec(QStringLiteral("UPDATE test_mode SET mode = 2 WHERE code = 'CRM'"));
    EXPECT_EQ(first(QStringLiteral("select dbo.TestCRMMode()")), 2);
    EXPECT_FALSE(errorOf(QStringLiteral("select dbo.NoSuchFunction()")).isEmpty());
}

// PostgreSQL reports its own missing function; SQLite's is named here.
TEST(SqliteDboFunctions, AnUnregisteredFunctionIsNamed)
{
    // SQLite names the unregistered function as dbo.NoSuchFunction in the layer's own message.
    auto connection = Connection::open(QStringLiteral("sqlite::memory:"));
    CallLayer layer(*connection);
    QList<BoundParam> none;
    try {
        layer.run(QStringLiteral("select dbo.NoSuchFunction()"), none);
        FAIL() << "an unregistered function ran";
    } catch (const DbError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("函数[dbo.NoSuchFunction]不存在"));
    }
}

// Two windows each hold a call layer on the one connection of the module; the
// second one's function call must not disturb the first one's open result.
TEST(SqliteDboFunctions, SecondCallLayerCallsAFunctionWhileTheFirstStillReads)
{
    // The function is registered before any connection opens, and connections opened later still
    // find it.
    registerScalarFunction({QStringLiteral("TestTwice"), 0, QStringLiteral("SELECT 7")});
    auto connection = Connection::open(QStringLiteral("sqlite::memory:"));
    QList<BoundParam> none;
    CallLayer first(*connection);
    // The second layer's call runs while the first result has read one row; afterwards the first
    // result must still give its second row.
    ResultSet open = first.run(QStringLiteral("select dbo.TestTwice() union all select dbo.TestTwice()"), none);
    ASSERT_TRUE(open.next());
    CallLayer second(*connection);
    ResultSet other = second.run(QStringLiteral("select dbo.TestTwice()"), none);
    ASSERT_TRUE(other.next());
    EXPECT_EQ(other.value(0).toInt(), 7);
    ASSERT_TRUE(open.next());
    EXPECT_EQ(open.value(0).toInt(), 7);

    // A new connection, possibly at the address of a closed one, gets its own.
    connection.reset();
    auto again = Connection::open(QStringLiteral("sqlite::memory:"));
    CallLayer third(*again);
    ResultSet fresh = third.run(QStringLiteral("select dbo.TestTwice()"), none);
    ASSERT_TRUE(fresh.next());
    EXPECT_EQ(fresh.value(0).toInt(), 7);
}

TEST_P(CallLayerTest, ResultColumnsKeepTheSpellingOfTheText)
{
    // The dates are stored as text, so the range compares strings; only row 7 falls in range with
    // BCE01 = 5. The columns keep the spelling of the text, including the alias.
    exec(QStringLiteral("CREATE TABLE FAA1 (FAA01 INTEGER, FAA12 VARCHAR(30), BCE01 INTEGER)"));
    exec(QStringLiteral("INSERT INTO FAA1 VALUES (7, '2026-01-15', 5), (8, '2026-03-01', 5), (9, '2026-01-20', 6)"));
    ResultSet result = run(QStringLiteral("select FAA01, FAA12 AS StartDate from FAA1 where 1=1"
                                          " and FAA12 between '2026-01-01' and '2026-01-31' and BCE01=5"));
    EXPECT_EQ(result.columns(), (QStringList{QStringLiteral("FAA01"), QStringLiteral("StartDate")}));
    ASSERT_TRUE(result.next());
    EXPECT_EQ(result.value(QStringLiteral("FAA01")).toInt(), 7);
    EXPECT_FALSE(result.next());

    // Bracket-quoted names are rewritten for the backend, and SELECT * reports the table's
    // declared spelling.
    ResultSet all = run(QStringLiteral("select * from [FAA1] where [BCE01] = 6"));
    EXPECT_EQ(all.columns(), (QStringList{QStringLiteral("FAA01"), QStringLiteral("FAA12"), QStringLiteral("BCE01")}));
}

TEST_P(CallLayerTest, ProcedureResultRowsAndRowsAffected)
{
    QList<BoundParam> params{{QStringLiteral("Count"), 3}};
    // Test_Rows with Count 3 gives rows for N = 1 to 3, so the squares sum to 14. The square
    // column is read as "square", so case is ignored.
    ResultSet rows = run(QStringLiteral("Exec Test_Rows :Count"), params);
    EXPECT_EQ(rows.columns(), (QStringList{QStringLiteral("N"), QStringLiteral("Square")}));
    qlonglong sum = 0;
    while (rows.next())
        sum += rows.value(QStringLiteral("square")).toLongLong();
    EXPECT_EQ(sum, 1 + 4 + 9);

    // Two statements joined by a semicolon both run, so the later UPDATE counts 2 rows.
    run(QStringLiteral("INSERT INTO test_log (name) VALUES ('a'); INSERT INTO test_log (name) VALUES ('b')"));
    QList<BoundParam> none;
    EXPECT_EQ(m_layer->run(QStringLiteral("UPDATE test_log SET note = 'x'"), none, false).rowsAffected(), 2);
}

TEST_P(CallLayerTest, DateTimesAreStoredSoMillisecondBoundsSelectOnce)
{
    // SQLite keeps the stamp as text and PostgreSQL as TIMESTAMP(3). The SQLite check shows the
    // stored text has a fixed width with ".000", so text comparison follows time order.
    exec(backend() == Backend::SQLite ? QStringLiteral("CREATE TABLE test_pay (id INTEGER, paid_at TEXT)")
                                      : QStringLiteral("CREATE TABLE test_pay (id INTEGER, paid_at TIMESTAMP(3))"));
    const QDateTime end(QDate(2026, 3, 5), QTime(8, 30, 0, 0));
    QList<BoundParam> params{{QStringLiteral("Id"), 1}, {QStringLiteral("At"), end}};
    run(QStringLiteral("INSERT INTO test_pay (id, paid_at) VALUES (:Id, :At)"), params);
    if (backend() == Backend::SQLite) {
        EXPECT_EQ(scalar(QStringLiteral("SELECT paid_at FROM test_pay")).toString(), QStringLiteral("2026-03-05 08:30:00.000"));
    }
    auto countBetween = [&](const QString& from, const QString& to) {
        ResultSet result = run(QStringLiteral("SELECT count(*) FROM test_pay WHERE paid_at >= '%1' and paid_at <= '%2'").arg(from, to));
        EXPECT_TRUE(result.next());
        return result.value(0).toInt();
    };
    // A payment stamped exactly at a remittance's end (".000") belongs to that
    // remittance only.
    EXPECT_EQ(countBetween(QStringLiteral("2026-03-04 08:30:00.001"), QStringLiteral("2026-03-05 08:30:00.999")), 1);
    // The stamp ends in ".000", so a range starting at ".001" of that same second excludes it,
    // while the range ending at ".999" includes it: the payment counts once.
    EXPECT_EQ(countBetween(QStringLiteral("2026-03-05 08:30:00.001"), QStringLiteral("2026-03-06 08:30:00.999")), 0);
}

TEST_P(CallLayerTest, AnOpenResultKeepsItsRowsWhileTheConnectionWritesOn)
{
    for (int i = 1; i <= 10; ++i)
        exec(QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {QStringLiteral("n%1").arg(i)});
    // The result is opened and one row read before the other connection and this one write, so the
    // remaining rows must be the ten present when it opened.
    ResultSet rows = run(QStringLiteral("SELECT name FROM test_log ORDER BY id"));
    ASSERT_TRUE(rows.next());
    QStringList names{rows.value(0).toString()};

    // Another workstation writes, then this one draws a number and inserts.
    auto other = openConnection();
    runBound(*other, QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {QStringLiteral("other")});
    QList<BoundParam> params{{QStringLiteral("Kind"), 1}};
    run(QStringLiteral("Exec Test_NextNumber :Kind, :Number out"), params);
    // Number is not in the list, so it is appended; the first number drawn for Kind 1 is 1.
    EXPECT_EQ(param(params, QStringLiteral("Number")).toLongLong(), 1);
    run(QStringLiteral("INSERT INTO test_log (name) VALUES ('later')"));

    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("n1"));
    while (rows.next())
        names.append(rows.value(QStringLiteral("name")).toString());
    QStringList expected;
    for (int i = 1; i <= 10; ++i)
        expected.append(QStringLiteral("n%1").arg(i));
    EXPECT_EQ(names, expected);
    EXPECT_FALSE(rows.next());
}

TEST_P(CallLayerTest, AProcedureCanWriteWhileReadingRows)
{
    for (int i = 1; i <= 5; ++i)
        exec(QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {QStringLiteral("n%1").arg(i)});
    QList<BoundParam> params;
    // Test_MarkAll updates rows while it reads them. It reports 5 through the appended Marked and
    // sets note on all five.
    run(QStringLiteral("Exec Test_MarkAll :Marked out"), params);
    EXPECT_EQ(param(params, QStringLiteral("Marked")).toInt(), 5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM test_log WHERE note = 'seen'")).toInt(), 5);
}

TEST_P(CallLayerTest, AResultCanBeReadAfterItsConnectionClosed)
{
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('a'), ('b')"));
    auto connection = openConnection();
    CallLayer layer(*connection);
    QList<BoundParam> none;
    // The rows are read after the connection is destroyed, so the result must already hold them
    // independently of the connection.
    ResultSet rows = layer.run(QStringLiteral("SELECT name FROM test_log ORDER BY name"), none);
    connection.reset();
    QStringList names;
    while (rows.next())
        names.append(rows.value(0).toString());
    EXPECT_EQ(names, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

// A window that opens its lists again sends the same texts; the call layer
// keeps them parsed and their reads prepared on the connection.  Every run
// still binds its own values and reads the rows as they are at that moment.
TEST_P(CallLayerTest, ATextRunAgainBindsItsNewValuesAndReadsTheRowsOfThatMoment)
{
    // The same text is run again and again: each run binds its own :From and sees the rows of that
    // moment.
    const QString text = QStringLiteral("SELECT name FROM test_log WHERE name > :From ORDER BY name");
    auto names = [&](const QString& from) {
        QList<BoundParam> params{{QStringLiteral("From"), from}};
        ResultSet rows = run(text, params);
        QStringList read;
        while (rows.next())
            read.append(rows.value(0).toString());
        return read.join(u',');
    };
    QStringList seen;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}) {
        exec(QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {name});
        seen.append(names(QStringLiteral("a")));
    }
    // After each insert, the names greater than "a" grow one at a time. The first entry is
    // QString() because joining an empty list gives an empty string.
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("b"), QStringLiteral("b,c"), QStringLiteral("b,c,d")}));
    EXPECT_EQ(names(QStringLiteral("c")), QStringLiteral("d"));
    EXPECT_EQ(names(QStringLiteral("d")), QString());
}

TEST_P(CallLayerTest, TheSameTextRunWhileItsLastResultStillReadsGivesBothTheirRows)
{
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('a'), ('b'), ('c')"));
    const QString text = QStringLiteral("SELECT name FROM test_log ORDER BY name");
    auto readAll = [](ResultSet& rows) {
        QStringList read;
        while (rows.next())
            read.append(rows.value(0).toString());
        return read.join(u',');
    };
    for (int round = 0; round < 3; ++round) {
        ResultSet rows = run(text);
        EXPECT_EQ(readAll(rows), QStringLiteral("a,b,c"));
    }
    // The first result stops after "a" while the same text runs again. The second gets all three
    // rows, the first then goes on with "b,c", and a third run is unaffected: open results of one
    // text do not share a cursor.
    ResultSet first = run(text);
    ASSERT_TRUE(first.next());
    EXPECT_EQ(first.value(0).toString(), QStringLiteral("a"));
    ResultSet second = run(text);
    EXPECT_EQ(readAll(second), QStringLiteral("a,b,c"));
    EXPECT_EQ(readAll(first), QStringLiteral("b,c"));
    ResultSet third = run(text);
    EXPECT_EQ(readAll(third), QStringLiteral("a,b,c"));
}

// Only so many texts are kept per connection: those run least recently make
// room, and every text gives its own rows whether it was kept or not.
TEST_P(CallLayerTest, MoreTextsThanAConnectionKeepsAllGiveTheirOwnRows)
{
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('a')"));
    QList<qlonglong> wrong;
    for (int round = 0; round < 3; ++round) {
        // 150 distinct texts, three rounds each, are more than one connection keeps. Each text
        // selects its own i as the first column, so a stale statement would show as a wrong
        // number.
        for (int i = 0; i < 150; ++i) {
            ResultSet rows = run(QStringLiteral("SELECT %1 AS n, name FROM test_log").arg(i));
            if (!rows.next() || rows.value(0).toLongLong() != i || rows.value(1).toString() != QStringLiteral("a"))
                wrong.append(i);
        }
    }
    EXPECT_TRUE(wrong.isEmpty()) << wrong.size() << " texts read wrong rows";
}

// A kept read of a table that changed its columns since gives the columns
// the table has now, not those it was prepared with.
TEST_P(CallLayerTest, AKeptReadGivesTheColumnsItsTableHasNow)
{
    // SELECT * is run until kept, then the table changes. Adding c must show a,b,c, and dropping a
    // must show b,c. The check runs twice after the drop, so the read kept after the change also
    // gives the new columns.
    makeShapeTable();
    auto columnsAndRow = [&] {
        ResultSet rows = run(QStringLiteral("SELECT * FROM test_shape"));
        return columnsAndRows(rows);
    };
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(columnsAndRow(), QStringLiteral("a,b,1,2"));
    addColumnToShapeTable();
    EXPECT_EQ(columnsAndRow(), QStringLiteral("a,b,c,1,2,3"));
    exec(QStringLiteral("ALTER TABLE test_shape DROP COLUMN a"));
    EXPECT_EQ(columnsAndRow(), QStringLiteral("b,c,2,3"));
    EXPECT_EQ(columnsAndRow(), QStringLiteral("b,c,2,3"));
}

// The lists a window opens at once: each text gives its own rows, in order,
// every time (the third time by a kept or prepared statement), and all of
// them show the database at one moment, even while another workstation
// writes before the last of them is read.
TEST_P(CallLayerTest, ReadsRunTogetherGiveTheirOwnRowsFromOneMoment)
{
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('a'), ('b'), ('c')"));
    const QStringList texts = {QStringLiteral("SELECT name FROM test_log ORDER BY name"),
                               QStringLiteral("SELECT count(*) AS n FROM test_log"),
                               QStringLiteral("SELECT name FROM test_log WHERE name = 'none'"),
                               QStringLiteral("SELECT max(name) AS [Last] FROM test_log")};
    auto other = openConnection();
    for (int round = 0; round < 3; ++round) {
        // runTogether gives one result per text, in the order given.
        std::vector<ResultSet> results = m_layer->runTogether(texts);
        ASSERT_EQ(results.size(), 4u);
        QStringList names;
        while (results[0].next())
            names.append(results[0].value(0).toString());
        // The other connection adds "x", "y", "z" in rounds 0 to 2. So round 1 expects "a,b,c,x"
        // (left 7) and round 2 "a,b,c,x,y" (left 9), never the name inserted during the same
        // round.
        EXPECT_EQ(names.join(u','), round == 0 ? QStringLiteral("a,b,c") : QStringLiteral("a,b,c,x,y").left(5 + 2 * round));
        // Another workstation adds a name before the other lists are read.
        runBound(*other, QStringLiteral("INSERT INTO test_log (name) VALUES (?)"), {QStringLiteral("xyz").mid(round, 1)});
        ASSERT_TRUE(results[1].next());
        // The count is read after this round's insert yet gives 3 + round: it shows the same
        // moment as the names list.
        EXPECT_EQ(results[1].value(0).toLongLong(), 3 + round) << "round " << round;
        EXPECT_FALSE(results[2].next());
        EXPECT_EQ(results[3].columns(), QStringList{QStringLiteral("Last")});
        ASSERT_TRUE(results[3].next());
        // The maximum name likewise ignores this round's insert. It is "c" in round 0, then the
        // previous round's "x" or "y".
        EXPECT_EQ(results[3].value(0).toString(), round == 0 ? QStringLiteral("c") : QStringLiteral("xyz").mid(round - 1, 1));
    }
    // Three rounds added one name each to the original three, giving 6.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM test_log")).toLongLong(), 6);
}

// A refused text: the error names it, nothing is given, and the connection
// reads and writes on as before, inside a transaction of the caller too
// (whose own writes the reads see).
TEST_P(CallLayerTest, ReadsRunTogetherOneRefusedLeavesTheConnectionWorking)
{
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('a')"));
    const QStringList texts = {QStringLiteral("SELECT count(*) FROM test_log"),
                               QStringLiteral("SELECT nothing FROM test_no_such_table"),
                               QStringLiteral("SELECT name FROM test_log")};
    for (int round = 0; round < 3; ++round) {
        try {
            // A refused text makes the whole call throw with a message naming the missing table,
            // and no results are returned.
            m_layer->runTogether(texts);
            ADD_FAILURE() << "a read of a missing table ran";
        } catch (const DbError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("test_no_such_table"))) << error.message().toStdString();
        }
        std::vector<ResultSet> results = m_layer->runTogether({texts[0], texts[2]});
        ASSERT_TRUE(results[0].next());
        EXPECT_EQ(results[0].value(0).toLongLong(), 1);
    }
    // Inside the caller's transaction, runTogether sees that transaction's uncommitted insert, so
    // it counts 2 before the commit.
    db().beginWrite();
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('b')"));
    std::vector<ResultSet> inside = m_layer->runTogether({texts[0]});
    ASSERT_TRUE(inside[0].next());
    EXPECT_EQ(inside[0].value(0).toLongLong(), 2);
    db().commit();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM test_log")).toLongLong(), 2);
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('c')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM test_log")).toLongLong(), 3);
}

// Texts that are more than one read run one after another, as run() runs
// them; a kept read of a table that changed its columns gives the new ones.
TEST_P(CallLayerTest, ReadsRunTogetherWithACallOrAChangedTableStillGiveTheRightRows)
{
    QList<BoundParam> none;
    // The insert gives a result with no columns, and the select after it, run in order, already
    // sees 'w'.
    std::vector<ResultSet> mixed = m_layer->runTogether(
        {QStringLiteral("INSERT INTO test_log (name) VALUES ('w')"), QStringLiteral("SELECT name FROM test_log")});
    EXPECT_FALSE(mixed[0].hasColumns());
    ASSERT_TRUE(mixed[1].next());
    EXPECT_EQ(mixed[1].value(0).toString(), QStringLiteral("w"));

    makeShapeTable();
    const QStringList texts = {QStringLiteral("SELECT * FROM test_shape"), QStringLiteral("SELECT count(*) FROM test_log")};
    auto firstRow = [&] {
        std::vector<ResultSet> results = m_layer->runTogether(texts);
        return columnsAndRows(results[0]);
    };
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(firstRow(), QStringLiteral("a,b,1,2"));
    addColumnToShapeTable();
    EXPECT_EQ(firstRow(), QStringLiteral("a,b,c,1,2,3"));
    EXPECT_EQ(firstRow(), QStringLiteral("a,b,c,1,2,3"));
}

// Statements procedure bodies run straight on the backend: "?" placeholders
// bound in order (none inside a literal or quoted name), rows with their
// types, and the rows changed by a write.
TEST_P(CallLayerTest, DirectStatementsBindInOrderAndGiveRowsOrRowsChanged)
{
    // runDirect binds ? in order and skips those inside a literal, a quoted name, a block comment
    // and a line comment, so 41 and "票据" fill the two real placeholders. The cast gives 41 + 1 =
    // 42.
    ResultSet rows = runDirect(db(),
                               QStringLiteral("SELECT 'it''s ?' AS \"Mark?\", /* ? */ CAST(? AS integer) + 1 AS N, ? AS T -- ?"),
                               {41, QStringLiteral("票据")});
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("it's ?"));
    EXPECT_EQ(rows.value(1).toLongLong(), 42);
    EXPECT_EQ(rows.value(2).toString(), QStringLiteral("票据"));
    EXPECT_FALSE(rows.next());
    exec(QStringLiteral("INSERT INTO test_log (name) VALUES ('a'), ('b'), ('c')"));
    // Of a, b and c, only the two names other than b are changed, so rowsAffected is 2.
    EXPECT_EQ(runDirect(db(), QStringLiteral("UPDATE test_log SET note = ? WHERE name <> ?"), {QStringLiteral("x"), QStringLiteral("b")})
                  .rowsAffected(),
              2);
    EXPECT_THROW(runDirect(db(), QStringLiteral("SELECT nothing FROM test_log WHERE id = ?"), {1}), DbError);
}

// A statement refused before it runs (values missing, two statements in one
// text) leaves no compiled statement behind on the connection, and neither
// does a cached one once the connection closes.
TEST(SqliteStatements, NoCompiledStatementIsLeftBehind)
{
    QTemporaryDir folder;
    auto connection = Connection::open(QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("t.db")));
    sqlite3* handle = sqliteHandle(*connection);
    // Both statements are refused before running: one lacks its value, and the other holds two
    // statements.
    EXPECT_THROW(SqliteStatement(*connection, QStringLiteral("SELECT ?"), {}), DbError);
    EXPECT_THROW(SqliteStatement(*connection, QStringLiteral("SELECT 1; SELECT 2"), {}), DbError);
    // sqlite3_next_stmt with a null argument returns the connection's first prepared statement, so
    // null means none is left.
    EXPECT_EQ(sqlite3_next_stmt(handle, nullptr), nullptr);

    ResultSet rows = runDirect(*connection, QStringLiteral("SELECT ? + 1"), {1});
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toLongLong(), 2);
    // The same text with no value throws, yet the next call with a value still works.
    EXPECT_THROW(runDirect(*connection, QStringLiteral("SELECT ? + 1"), {}), DbError);
    EXPECT_EQ(runDirect(*connection, QStringLiteral("SELECT ? + 1"), {41}).next(), true);
    connection.reset();
    // The result read before the reset still gives its row after the connection is gone.
    EXPECT_EQ(rows.value(0).toLongLong(), 2) << "the open result was kept";
}

TEST_P(CallLayerTest, PostgresAmountsComeBackExact)
{
    if (backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "SQLite has no exact numeric type; amounts are stored as integers there";
    QList<BoundParam> params{{QStringLiteral("Amount"), QStringLiteral("12345678901234.5678")}};
    // 12345678901234.5678 has 18 significant digits, more than a double keeps, so only an exact
    // numeric path can return ...5679 after adding 0.0001.
    ResultSet result = run(QStringLiteral("SELECT CAST(:Amount AS numeric(19, 4)) + 0.0001 AS Amount"), params);
    ASSERT_TRUE(result.next());
    EXPECT_EQ(result.value(0).toString(), QStringLiteral("12345678901234.5679"));
}

// A server that ends the session between two windows' reads: the reads sent
// together raise the lost connection instead of hanging or giving rows.
TEST_P(CallLayerTest, ReadsRunTogetherOnASessionTheServerEndedRaiseAnError)
{
    if (backend() != Backend::PostgreSQL)
        GTEST_SKIP() << "an embedded SQLite file has no server to end the session";
    const QStringList texts = {QStringLiteral("SELECT count(*) FROM test_log"), QStringLiteral("SELECT 1 AS one")};
    // The first call succeeds. The backend pid is read over db(), the same session the layer uses,
    // and the other connection ends that session.
    m_layer->runTogether(texts);
    const QVariant pid = scalar(QStringLiteral("SELECT pg_backend_pid()"));
    auto other = openConnection();
    runBound(*other, QStringLiteral("SELECT pg_terminate_backend(?)"), {pid});
    EXPECT_THROW(m_layer->runTogether(texts), DbError);
}

// This creates the parameterised tests once per backend.
QVDB_INSTANTIATE_BACKENDS(CallLayerTest);

} // namespace
