// Connection URLs, SQLite settings and transaction levels.
#include "connection/QvBoundQuery.h"
#include "connection/QvConnectionUrl.h"
#include "EngineTestPrinters.h"
#include "QvDbTestSupport.h"

#include <QFile>

#include <atomic>
#include <chrono>
#include <thread>

using namespace qvdb;

namespace {

struct UrlCase {
    const char* url;
    const char* errorPart;  // empty: accepted
};

class ConnectionUrls : public testing::TestWithParam<UrlCase> {};

TEST_P(ConnectionUrls, AreAcceptedOrRefusedWithoutShowingSecrets)
{
    const UrlCase& c = GetParam();
    const QString url = QString::fromUtf8(c.url);
    if (*c.errorPart == '\0') {
        const ConnectionUrl parsed = ConnectionUrl::parse(url);
        EXPECT_FALSE(parsed.safeText.contains(QStringLiteral("secret")));
        return;
    }
    try {
        ConnectionUrl::parse(url);
        FAIL() << "accepted: " << c.url;
    } catch (const DbError& error) {
        EXPECT_TRUE(error.message().contains(QString::fromUtf8(c.errorPart))) << error.message().toStdString();
        EXPECT_FALSE(error.message().contains(QStringLiteral("secret"))) << error.message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectionUrls,
    testing::Values(UrlCase{"sqlite:/tmp/qv/file.db", ""}, UrlCase{"sqlite::memory:", ""},
                    UrlCase{"postgresql://qv@db.example:5433/fiacct", ""},
                    UrlCase{"postgresql://qv@db.example/fiacct?sslmode=require&connect_timeout=5", ""},
                    UrlCase{"sqlite:", "缺少SQLite文件路径"},
                    UrlCase{"postgresql://qv:secret@db.example/fiacct", "不能包含密码"},
                    UrlCase{"postgresql://qv@db.example/fiacct?password=secret", "不能包含密码"},
                    UrlCase{"postgresql://qv@db.example/fiacct?options=-c%20secret=1", "选项[options]无效"},
                    UrlCase{"postgresql://qv@db.example/", "缺少数据库名"},
                    UrlCase{"odbc://user:secret@dsn", "不支持的数据库连接串类型[odbc]"}));

// Every way a URL can fail to parse, each carrying a secret where a user
// could have typed one: the error text never holds it, nor the URL itself.
TEST(ConnectionUrl, NoParseFailureShowsTheSecretOrTheUrl)
{
    const char* const refused[] = {
        "postgresql://qv:secret@db.example:99999/fiacct",        // port out of range
        "postgresql://qv:secret@db.example:5x/fiacct",           // port not a number
        "postgresql://qv:secret@db^example/fiacct",              // host with a bad letter
        "postgresql://qv:secret@[::1/fiacct",                    // unclosed IPv6 host
        "postgresql://qv:secret@db.example/",                    // no database
        "postgresql://qv:secret@db.example/fiacct",              // the password itself
        "postgres://qv@db.example/fiacct?password=secret",
        "postgresql://qv@db.example/fiacct?sslpassword=secret",
        "postgresql://qv@db.example/fiacct?password:secret=1",   // a key that is no key
        "postgresql://qv@db.example/fiacct?sslmode=se cret",     // a value that is no word
        "postgresql://qv@db.example/fiacct#secret",              // a fragment
        "postgresql:qv:secret@db.example/fiacct",                // no "//"
        "mysql://qv:secret@db.example/fiacct",                   // another scheme
        "qv:secret@db.example/fiacct",                           // no scheme
        "secret",                                                // a bare word
        "sqlite:",                                               // no file
        "sqlite:/tmp/qv/file.db?key=secret",                     // an option SQLite does not take
        "sqlite:/tmp/qv/file.db?mode=secret",
        "postgresql://qv:secret@standby,primary/fiacct",         // a password before a server list
        "postgresql://qv@standby,pri^mary/fiacct",               // a bad host in the list
        "postgresql://qv@standby:5433,primary:99999/fiacct",     // a bad port in the list
        "postgresql://qv@standby,,primary/fiacct",               // an empty server
        "postgresql://qv@standby,primary/fiacct?password=secret",
    };
    for (const char* text : refused) {
        const QString url = QString::fromUtf8(text);
        try {
            ConnectionUrl::parse(url);
            ADD_FAILURE() << "accepted: " << text;
        } catch (const DbError& error) {
            EXPECT_FALSE(error.message().contains(QStringLiteral("secret"), Qt::CaseInsensitive))
                << text << " -> " << error.message().toStdString();
            EXPECT_FALSE(error.message().isEmpty()) << text;
        }
    }
}

TEST(ConnectionUrl, SqliteQueryIsReadAsOptionsNotAsPartOfTheFileName)
{
    const ConnectionUrl readOnly = ConnectionUrl::parse(QStringLiteral("sqlite:/tmp/qv/file.db?mode=ro"));
    EXPECT_EQ(readOnly.sqlitePath, QStringLiteral("/tmp/qv/file.db"));
    EXPECT_EQ(readOnly.sqliteMode, SqliteMode::ReadOnly);
    EXPECT_EQ(readOnly.safeText, QStringLiteral("sqlite:/tmp/qv/file.db?mode=ro"));

    const ConnectionUrl existing = ConnectionUrl::parse(QStringLiteral("sqlite:/tmp/qv/file.db?mode=rw"));
    EXPECT_EQ(existing.sqlitePath, QStringLiteral("/tmp/qv/file.db"));
    EXPECT_EQ(existing.sqliteMode, SqliteMode::Existing);

    const ConnectionUrl plain = ConnectionUrl::parse(QStringLiteral("sqlite:/tmp/qv/file.db"));
    EXPECT_EQ(plain.sqliteMode, SqliteMode::Create);
    EXPECT_EQ(plain.safeText, QStringLiteral("sqlite:/tmp/qv/file.db"));
}

TEST(SqliteConnection, ReadOnlyAndExistingModesCreateNoFileAndRefuseWrites)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("mode.db"));
    for (const char* mode : {"ro", "rw"}) {
        EXPECT_THROW(Connection::open(QStringLiteral("sqlite:%1?mode=%2").arg(file, QLatin1String(mode))), DbError) << mode;
        EXPECT_FALSE(QFile::exists(file)) << mode;
    }
    {
        auto created = Connection::open(QStringLiteral("sqlite:") + file);
        runBound(*created, QStringLiteral("CREATE TABLE t (v INTEGER)"), {});
    }
    auto readOnly = Connection::open(QStringLiteral("sqlite:%1?mode=ro").arg(file));
    EXPECT_THROW(runBound(*readOnly, QStringLiteral("INSERT INTO t VALUES (?)"), {1}), DbError);
    auto existing = Connection::open(QStringLiteral("sqlite:%1?mode=rw").arg(file));
    runBound(*existing, QStringLiteral("INSERT INTO t VALUES (?)"), {1});
}

// A text bound to a statement never carries a NUL: SQLite would cut the text
// there (a LIKE pattern "%\0x%" becomes "%" and matches every row) and
// PostgreSQL refuses it with a database error.
TEST(BoundValues, TextWithNulIsRefusedWithAClearMessage)
{
    auto db = Connection::open(QStringLiteral("sqlite::memory:"));
    runBound(*db, QStringLiteral("CREATE TABLE t (v TEXT)"), {});
    runBound(*db, QStringLiteral("INSERT INTO t VALUES (?)"), {QStringLiteral("abc")});
    const QString withNul = QStringLiteral("zz") + QChar(0) + QStringLiteral("zz");
    try {
        runBound(*db, QStringLiteral("SELECT COUNT(*) FROM t WHERE v LIKE ?"), {QStringLiteral("%") + withNul});
        FAIL() << "a text with NUL was bound";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral("空字符"))) << error.message().toStdString();
    }
    EXPECT_THROW(toBindValue(withNul, Backend::PostgreSQL), DbError);
    // Bytes are no text: a NUL inside them is data.
    EXPECT_EQ(toBindValue(QByteArray("a\0b", 3), Backend::SQLite).toByteArray().size(), 3);
}

TEST(ConnectionUrl, PostgresPartsAndOptions)
{
    const ConnectionUrl url = ConnectionUrl::parse(QStringLiteral("postgresql://qv@db.example:5433/fiacct?sslmode=require&connect_timeout=5"));
    EXPECT_EQ(url.backend, Backend::PostgreSQL);
    EXPECT_EQ(url.user, QStringLiteral("qv"));
    EXPECT_EQ(url.host, QStringLiteral("db.example"));
    EXPECT_EQ(url.port, 5433);
    EXPECT_EQ(url.databaseName, QStringLiteral("fiacct"));
    EXPECT_EQ(url.connectOptions, QStringLiteral("sslmode=require;connect_timeout=5"));
}

// libpq's list of servers, tried in order (a standby before its primary).
TEST(ConnectionUrl, PostgresServerListsBecomeLibpqLists)
{
    const ConnectionUrl url = ConnectionUrl::parse(
        QStringLiteral("postgresql://qv@standby.example:5433,[::1]/fiacct?target_session_attrs=prefer-standby"));
    EXPECT_EQ(url.host, QStringLiteral("standby.example,::1"));
    EXPECT_EQ(url.port, -1);
    EXPECT_EQ(url.servers, QStringList({QStringLiteral("standby.example:5433"), QStringLiteral("[::1]")}));
    EXPECT_EQ(url.connectOptions, QStringLiteral("port=5433,5432;target_session_attrs=prefer-standby"));
    EXPECT_EQ(url.databaseName, QStringLiteral("fiacct"));
    EXPECT_EQ(url.safeText,
              QStringLiteral("postgresql://qv@standby.example:5433,[::1]/fiacct?target_session_attrs=prefer-standby"));

    const ConnectionUrl noPorts = ConnectionUrl::parse(QStringLiteral("postgresql://qv@a.example,b.example/fiacct"));
    EXPECT_EQ(noPorts.host, QStringLiteral("a.example,b.example"));
    EXPECT_EQ(noPorts.connectOptions, QString());

    const ConnectionUrl single = ConnectionUrl::parse(QStringLiteral("postgresql://qv@db.example:5433/fiacct"));
    EXPECT_EQ(single.servers, QStringList({QStringLiteral("db.example:5433")}));
    EXPECT_EQ(ConnectionUrl::postgresText(single.user, single.servers + noPorts.servers, single.databaseName,
                                          {{QStringLiteral("connect_timeout"), QStringLiteral("5")}}),
              QStringLiteral("postgresql://qv@db.example:5433,a.example,b.example/fiacct?connect_timeout=5"));
}

TEST(SqliteConnection, ForeignKeysWalAndBusyTimeout)
{
    QTemporaryDir folder;
    auto db = Connection::open(QStringLiteral("sqlite:") + folder.filePath(QStringLiteral("a.db")));
    auto value = [&](const QString& pragma) {
        QSqlQuery query = runBound(*db, pragma, {});
        return query.next() ? query.value(0).toString() : QString();
    };
    EXPECT_EQ(value(QStringLiteral("PRAGMA foreign_keys")), QStringLiteral("1"));
    EXPECT_EQ(value(QStringLiteral("PRAGMA journal_mode")), QStringLiteral("wal"));
    EXPECT_EQ(value(QStringLiteral("PRAGMA busy_timeout")), QStringLiteral("30000"));

    runBound(*db, QStringLiteral("CREATE TABLE parent (id INTEGER PRIMARY KEY)"), {});
    runBound(*db, QStringLiteral("CREATE TABLE child (id INTEGER, parent_id INTEGER REFERENCES parent(id))"), {});
    EXPECT_THROW(runBound(*db, QStringLiteral("INSERT INTO child VALUES (?, ?)"), {1, 99}), DbError);
}

TEST(SqliteConnection, EachConnectionHasItsOwnName)
{
    auto a = Connection::open(QStringLiteral("sqlite::memory:"));
    auto b = Connection::open(QStringLiteral("sqlite::memory:"));
    EXPECT_NE(a->connectionName(), b->connectionName());
    EXPECT_TRUE(a->database().isOpen());
    EXPECT_EQ(a->safeUrl(), QStringLiteral("sqlite::memory:"));
}

TEST(PostgresConnection, RefusedServerGivesAClearError)
{
    try {
        Connection::open(QStringLiteral("postgresql://nobody@127.0.0.1:1/none?connect_timeout=2"));
        FAIL() << "connected to a closed port";
    } catch (const DbError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("连接数据库[postgresql://nobody@127.0.0.1:1/none"))) << error.what();
    }
}

class TransactionTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (!IsSkipped())
            exec(QStringLiteral("CREATE TABLE t (v INTEGER)"));
    }
    qlonglong rows() { return scalar(QStringLiteral("SELECT count(*) FROM t")).toLongLong(); }
};

TEST_P(TransactionTest, InnerRollbackUndoesOnlyTheInnerLevel)
{
    db().beginWrite();
    exec(QStringLiteral("INSERT INTO t VALUES (?)"), {1});
    db().beginWrite();
    exec(QStringLiteral("INSERT INTO t VALUES (?)"), {2});
    db().rollback();
    EXPECT_TRUE(db().inTransaction());
    db().commit();
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(rows(), 1);
}

TEST_P(TransactionTest, UncommittedWorkIsInvisibleToOthersAndGoneAfterClose)
{
    auto other = openConnection();
    db().beginWrite();
    exec(QStringLiteral("INSERT INTO t VALUES (?)"), {1});
    QSqlQuery seen = runBound(*other, QStringLiteral("SELECT count(*) FROM t"), {});
    ASSERT_TRUE(seen.next());
    EXPECT_EQ(seen.value(0).toInt(), 0);
    EXPECT_THROW(other->commit(), DbError);
    db().rollbackAll();
    EXPECT_EQ(rows(), 0);
}

// Writers of one SQLite file in this process take turns before SQLite's
// lock: each way of ending a write transaction hands the turn on, so the
// writer waiting in another thread starts then and sees what was committed.
TEST_P(TransactionTest, AWriteTransactionHandsTheWriteOnHoweverItEnds)
{
    if (backend() == Backend::PostgreSQL)
        GTEST_SKIP() << "PostgreSQL writers lock rows, not the database";
    enum class End { Commit, Rollback, RollbackAll, Close };
    for (const End end : {End::Commit, End::Rollback, End::RollbackAll, End::Close}) {
        SCOPED_TRACE(static_cast<int>(end));
        exec(QStringLiteral("DELETE FROM t"));
        std::unique_ptr<Connection> first = openConnection();
        first->beginWrite();
        runBound(*first, QStringLiteral("INSERT INTO t VALUES (?)"), {1});
        std::atomic<bool> began{false};
        qlonglong seen = -1;
        QString failure;
        std::thread second([&] {
            try {
                std::unique_ptr<Connection> other = openConnection();
                other->beginWrite();
                began = true;
                QSqlQuery count = runBound(*other, QStringLiteral("SELECT count(*) FROM t"), {});
                count.next();
                seen = count.value(0).toLongLong();
                count.finish();
                runBound(*other, QStringLiteral("INSERT INTO t VALUES (?)"), {2});
                other->commit();
            } catch (const DbError& error) {
                failure = error.message();
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(began) << "the second writer started while the first still wrote";
        switch (end) {
        case End::Commit: first->commit(); break;
        case End::Rollback: first->rollback(); break;
        case End::RollbackAll: first->rollbackAll(); break;
        case End::Close: first.reset(); break;
        }
        second.join();
        EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
        EXPECT_EQ(seen, end == End::Commit ? 1 : 0);
        EXPECT_EQ(rows(), end == End::Commit ? 2 : 1);
    }
}

QVDB_INSTANTIATE_BACKENDS(TransactionTest);

} // namespace
