// Lookup tables over a real SQLite database.
#include "HostLibrary.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "QvDbTestSupport.h"
#include "schema/QvSchema.h"

#include <QTemporaryDir>

using namespace qvhost;

namespace {

// The fixture makes a SQLite file in a temporary folder holding AAK1 with two rows: one with a
// null Note and one whose name contains a quote. It then opens the library on that file and asks
// it for a lookup table.
class LookupTableTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("lookup.db"));
        {
            const auto fixture = qvdb::Connection::open(url);
            qvdb::runBound(*fixture, QStringLiteral("create table AAK1 (ID integer, AAK02 text, Note text)"), {});
            qvdb::runBound(*fixture, QStringLiteral("insert into AAK1 values (?, ?, ?), (?, ?, ?)"),
                           {1, QStringLiteral("挂号"), QVariant(), 2, QStringLiteral("O'Neil"), QStringLiteral("x")});
        }
        library->openDatabase(url);
        ASSERT_EQ(library->NewLookupTable(table.out()), S_OK);
    }

    // open expects SetSQL to succeed and returns Open's result, so each test can check refusals.
    HRESULT open(const QString& sql)
    {
        EXPECT_EQ(table->SetSQL(QvWide(sql).in()), S_OK);
        return table->Open();
    }
    QString error()
    {
        QvWide text;
        table->GetLastError(text.out());
        return text.toQString();
    }

    // dir is declared first, so it is built before the library and table and removed only after
    // both are released.
    QTemporaryDir dir;
    QvPtr<HostLibrary> library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    QvPtr<IQVLookupTable> table;
};

} // namespace

TEST_F(LookupTableTest, ReadsRowsAndFieldsByNameAndIndex)
{
    ASSERT_EQ(open(QStringLiteral("select ID, AAK02, Note from AAK1 order by ID")), S_OK) << error().toStdString();
    int32_t count = 0;
    table->GetRecordCount(&count);
    EXPECT_EQ(count, 2);
    // flag starts true, so GetIsEmpty must write false for the check to pass.
    WordBool flag = QvTrue;
    table->GetIsEmpty(&flag);
    EXPECT_FALSE(flag);

    QvPtr<IQVLookupField> id, name, note;
    // FieldByName ignores letter case ("id" finds ID). Index 1 is the second selected column,
    // AAK02.
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("id")).in(), id.out()), S_OK);
    ASSERT_EQ(table->GetFieldByIndex(1, name.out()), S_OK);
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("Note")).in(), note.out()), S_OK);

    int32_t value = 0;
    QvWide text;
    ASSERT_EQ(id->GetAsInteger(&value), S_OK);
    EXPECT_EQ(value, 1);
    name->GetAsString(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("挂号"));
    note->GetIsNull(&flag);
    EXPECT_TRUE(flag);

    // The field objects follow the current row, so after Next the same id field reads 2.
    ASSERT_EQ(table->Next(), S_OK);
    id->GetAsInteger(&value);
    EXPECT_EQ(value, 2);
    name->GetAsString(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("O'Neil"));
    // Text that is not a number cannot be read as an integer, which gives E_FAIL.
    EXPECT_EQ(name->GetAsInteger(&value), E_FAIL);  // not a number

    table->Next();
    table->GetEof(&flag);
    EXPECT_TRUE(flag);
    // Past the last row every field read gives E_UNEXPECTED. First moves back to the first row.
    EXPECT_EQ(id->GetAsInteger(&value), E_UNEXPECTED);  // no current row
    table->First();
    table->GetEof(&flag);
    EXPECT_FALSE(flag);

    QvPtr<IQVLookupField> missing;
    // An unknown field gives E_INVALIDARG, and the last error names it.
    EXPECT_EQ(table->FieldByName(QvWide(QStringLiteral("AAK99")).in(), missing.out()), E_INVALIDARG);
    EXPECT_TRUE(error().contains(QStringLiteral("AAK99")));

    // After Close the table reports itself empty.
    ASSERT_EQ(table->Close(), S_OK);
    table->GetIsEmpty(&flag);
    EXPECT_TRUE(flag);
}

TEST_F(LookupTableTest, OnlyOneReadingStatementRuns)
{
    // Only a single statement whose first word, after comments, reads data is accepted. A
    // semicolon inside a string or comment, or trailing with spaces, passes. A second statement,
    // or a comment hiding a write, is refused.
    EXPECT_EQ(open(QStringLiteral("delete from AAK1")), E_INVALIDARG);
    EXPECT_EQ(open(QStringLiteral("select 1; delete from AAK1")), E_INVALIDARG);
    EXPECT_EQ(open(QStringLiteral("select ';' as Semi -- ; delete\n")), S_OK) << error().toStdString();
    EXPECT_EQ(open(QStringLiteral("select ID from AAK1;  ")), S_OK);
    // The numbered scripts begin with comments.
    EXPECT_EQ(open(QStringLiteral("-- The ids.\n-- Two lines.\n  SELECT ID FROM AAK1")), S_OK) << error().toStdString();
    EXPECT_EQ(open(QStringLiteral("/* the ids\n */ with t as (select ID from AAK1) select ID from t")), S_OK) << error().toStdString();
    EXPECT_EQ(open(QStringLiteral("-- select\ndelete from AAK1")), E_INVALIDARG);
    EXPECT_EQ(open(QStringLiteral("/* select */ delete from AAK1")), E_INVALIDARG);
    // A statement the database rejects gives E_FAIL and an error text with the query-failed
    // prefix.
    EXPECT_EQ(open(QStringLiteral("select * from NoSuchTable")), E_FAIL);
    EXPECT_TRUE(error().startsWith(QStringLiteral("查询失败")));
    EXPECT_EQ(open(QStringLiteral("select count(*) as N from AAK1")), S_OK);
    QvPtr<IQVLookupField> n;
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("N")).in(), n.out()), S_OK);
    int32_t value = 0;
    n->GetAsInteger(&value);
    EXPECT_EQ(value, 2);  // the delete above never ran
}

TEST_F(LookupTableTest, SqlServerFormsRunThroughTheCallLayer)
{
    // TOP 1 with ORDER BY ID DESC must leave only the row with ID 2.
    ASSERT_EQ(open(QStringLiteral("SELECT TOP 1 AAK02 FROM AAK1 ORDER BY ID DESC")), S_OK) << error().toStdString();
    int32_t count = 0;
    table->GetRecordCount(&count);
    EXPECT_EQ(count, 1);
    QvPtr<IQVLookupField> name;
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("AAK02")).in(), name.out()), S_OK);
    QvWide text;
    name->GetAsString(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("O'Neil"));
    // isnull over the null Note must give the fallback text.
    ASSERT_EQ(open(QStringLiteral("select isnull(Note, '-') as Note from AAK1 where ID = 1")), S_OK)
        << error().toStdString();
    QvPtr<IQVLookupField> note;
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("Note")).in(), note.out()), S_OK);
    note->GetAsString(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("-"));
}

TEST_F(LookupTableTest, TheReadSideRefusesWrites)
{
    // A data-changing common table expression passes the first-word check;
    // the read-only connection still refuses it.
    EXPECT_EQ(open(QStringLiteral("with gone as (select 1) delete from AAK1")), E_FAIL);
    EXPECT_EQ(open(QStringLiteral("select count(*) as N from AAK1")), S_OK);
    QvPtr<IQVLookupField> n;
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("N")).in(), n.out()), S_OK);
    int32_t value = 0;
    n->GetAsInteger(&value);
    // The count is unchanged, so the refused statement removed no rows.
    EXPECT_EQ(value, 2);
}

TEST(LookupTableWithoutDatabase, OpenFailsWithAClearText)
{
    // The library never opens a database, so Open must fail with the not-connected text.
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    QvPtr<IQVLookupTable> table;
    ASSERT_EQ(library->NewLookupTable(table.out()), S_OK);
    table->SetSQL(QvWide(QStringLiteral("select 1")).in());
    EXPECT_EQ(table->Open(), E_FAIL);
    QvWide text;
    table->GetLastError(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("数据库没有连接"));
}

namespace {

// The same lookups on the real schema, on SQLite and on PostgreSQL.
class LookupOnBackends : public qvdbtest::BackendTest {};

TEST_P(LookupOnBackends, SqlServerFormsAndTheReadOnlySide)
{
    // The real schema is migrated first, and three departments are added with codes 01 to 03.
    qvdb::Schema::migrate(db());
    for (const char* code : {"01", "02", "03"})
        exec(QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"),
             {QString::fromLatin1(code), QStringLiteral("科室") + QString::fromLatin1(code)});
    auto library = HostLibrary::create({QString(), QString(), QStringLiteral("-")});
    library->openDatabase(url());
    QvPtr<IQVLookupTable> table;
    ASSERT_EQ(library->NewLookupTable(table.out()), S_OK);
    const auto error = [&] {
        QvWide text;
        table->GetLastError(text.out());
        return text.toQString().toStdString();
    };

    // TOP 1 with a descending sort must return only the department with code 03.
    table->SetSQL(QvWide(QStringLiteral("SELECT TOP 1 BCK03 AS \"BCK03\" FROM BCK1 ORDER BY BCK02 DESC")).in());
    ASSERT_EQ(table->Open(), S_OK) << error();
    int32_t count = 0;
    table->GetRecordCount(&count);
    EXPECT_EQ(count, 1);
    QvPtr<IQVLookupField> name;
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("BCK03")).in(), name.out()), S_OK);
    QvWide text;
    name->GetAsString(text.out());
    EXPECT_EQ(text.toQString(), QStringLiteral("科室03"));

    table->SetSQL(QvWide(QStringLiteral("with gone as (select 1) delete from BCK1")).in());
    EXPECT_EQ(table->Open(), E_FAIL);
    // All three rows remain after the refused data-changing statement.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BCK1")).toInt(), 3);
}

QVDB_INSTANTIATE_BACKENDS(LookupOnBackends);

} // namespace

// Slot 11 binds a value to ":Name": a quote in it stays text, and a new
// statement forgets the values of the last one.
TEST_F(LookupTableTest, ParametersAreBoundNeverWrittenIntoTheStatement)
{
    // :Code is a placeholder. The quoted value bound to it matches row 2 as plain text.
    ASSERT_EQ(table->SetSQL(QvWide(QStringLiteral("select ID from AAK1 where AAK02 = :Code")).in()), S_OK);
    QvVariant code{};
    code.vt = VT_BSTR;
    code.bstrVal = QvWide::alloc(QStringLiteral("O'Neil"));
    ASSERT_EQ(table->SetParameter(QvWide(QStringLiteral("Code")).in(), &code), S_OK) << error().toStdString();
    ASSERT_EQ(table->Open(), S_OK) << error().toStdString();
    QvPtr<IQVLookupField> id;
    ASSERT_EQ(table->FieldByName(QvWide(QStringLiteral("ID")).in(), id.out()), S_OK);
    int32_t value = 0;
    id->GetAsInteger(&value);
    EXPECT_EQ(value, 2);
    QvWide sql;
    table->GetSQL(sql.out());
    // GetSQL returns the statement as set, with the value never written into it.
    EXPECT_EQ(sql.toQString(), QStringLiteral("select ID from AAK1 where AAK02 = :Code"));

    QvVariantClear(&code);
    code.vt = VT_BSTR;
    code.bstrVal = QvWide::alloc(QStringLiteral("x' or '1'='1"));
    // The parameter name matches in any letter case, and setting it again replaces the old value.
    // The quote-laden text then matches no row.
    ASSERT_EQ(table->SetParameter(QvWide(QStringLiteral("code")).in(), &code), S_OK);  // replaces the value
    ASSERT_EQ(table->Open(), S_OK) << error().toStdString();
    WordBool empty = QvFalse;
    table->GetIsEmpty(&empty);
    EXPECT_TRUE(empty);

    // Setting a statement again drops every bound value, so Open fails without :Code.
    ASSERT_EQ(table->SetSQL(QvWide(QStringLiteral("select ID from AAK1 where AAK02 = :Code")).in()), S_OK);
    EXPECT_NE(table->Open(), S_OK);  // no value for :Code any more
    // QvVariantClear releases the string allocated for the last value.
    QvVariantClear(&code);

    QvVariant integer{};
    integer.vt = VT_I4;
    integer.lVal = 1;
    // A name given with its leading colon is refused, and so is a null value pointer.
    EXPECT_EQ(table->SetParameter(QvWide(QStringLiteral(":ID")).in(), &integer), E_INVALIDARG);
    EXPECT_EQ(table->SetParameter(QvWide(QStringLiteral("ID")).in(), nullptr), E_POINTER);
}
