// The database quorvia starts on: created and seeded once, then only
// migrated; on SQLite and (with QV_TEST_PG_URL) PostgreSQL.
#include "HostDatabase.h"

#include "connection/QvBoundQuery.h"
#include "QvDbTestSupport.h"
#include "schema/QvSchema.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

using namespace qvhost;

namespace {

DatabaseSetup quickSetup(const QString& url)
{
    DatabaseSetup setup;
    setup.url = url;
    setup.demoDays = 1;
    setup.demoPasswordSetting = QStringLiteral("setting-pass-42");
    setup.passwordIterations = 1000;
    return setup;
}

qint64 count(const QString& url, const QString& table)
{
    const auto connection = qvdb::Connection::open(url);
    QSqlQuery query = qvdb::runBound(*connection, QStringLiteral("SELECT COUNT(*) FROM ") + table, {});
    return query.next() ? query.value(0).toLongLong() : -1;
}

TEST(HostDatabase, FirstStartCreatesAndSeedsOnceAndTheSecondReusesIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("new/folder/quorvia.db"));

    const PreparedDatabase first = prepareDatabase(quickSetup(url));
    EXPECT_EQ(first.safeUrl, url);
    EXPECT_EQ(first.versionBefore, 0);
    EXPECT_EQ(first.version, qvdb::Schema::latestVersion());
    ASSERT_TRUE(first.seeded);
    EXPECT_EQ(first.demoPassword.text, QStringLiteral("setting-pass-42"));
    EXPECT_FALSE(first.demoPassword.generated);
    const qint64 users = count(url, QStringLiteral("SysUser"));
    EXPECT_GT(users, 0);
    EXPECT_EQ(users, first.summary.users);
    const QString described = describePreparedDatabase(first).join(QLatin1Char('\n'));
    EXPECT_TRUE(described.contains(url));
    EXPECT_FALSE(described.contains(QStringLiteral("setting-pass-42")));  // a chosen password is never printed

    {
        const auto connection = qvdb::Connection::open(url);
        qvdb::runBound(*connection, QStringLiteral("INSERT INTO SysHost (HostName) VALUES (?)"), {QStringLiteral("kept")});
    }
    const PreparedDatabase second = prepareDatabase(quickSetup(url));
    EXPECT_FALSE(second.seeded);
    EXPECT_EQ(second.versionBefore, second.version);
    EXPECT_EQ(count(url, QStringLiteral("SysUser")), users);
    const auto connection = qvdb::Connection::open(url);
    QSqlQuery kept = qvdb::runBound(*connection, QStringLiteral("SELECT COUNT(*) FROM SysHost WHERE HostName = ?"),
                                    {QStringLiteral("kept")});
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.value(0).toInt(), 1);  // not rebuilt
}

TEST(HostDatabase, AnOlderDatabaseIsMigratedAndKeepsItsRows)
{
    QTemporaryDir dir;
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("old.db"));
    {
        const auto connection = qvdb::Connection::open(url);
        qvdb::Schema::migrateTo(*connection, 1);
        qvdb::runBound(*connection, QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"),
                       {QStringLiteral("ZZ"), QStringLiteral("旧科室")});
    }
    const PreparedDatabase prepared = prepareDatabase(quickSetup(url));
    EXPECT_EQ(prepared.versionBefore, 1);
    EXPECT_EQ(prepared.version, qvdb::Schema::latestVersion());
    EXPECT_TRUE(prepared.seeded);  // no users and no staff yet
    EXPECT_TRUE(describePreparedDatabase(prepared).join(QLatin1Char('\n')).contains(QStringLiteral("升级")));
    const auto connection = qvdb::Connection::open(url);
    QSqlQuery kept = qvdb::runBound(*connection, QStringLiteral("SELECT BCK03 FROM BCK1 WHERE BCK02 = ?"), {QStringLiteral("ZZ")});
    ASSERT_TRUE(kept.next());
    EXPECT_EQ(kept.value(0).toString(), QStringLiteral("旧科室"));
}

TEST(HostDatabase, GeneratedPasswordIsShownOnce)
{
    QTemporaryDir dir;
    DatabaseSetup setup = quickSetup(QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("gen.db")));
    setup.demoPasswordSetting.clear();
    qunsetenv("QUORVIA_DEMO_PASSWORD");
    const PreparedDatabase prepared = prepareDatabase(setup);
    ASSERT_TRUE(prepared.demoPassword.generated);
    EXPECT_GE(prepared.demoPassword.text.size(), 12);
    EXPECT_TRUE(describePreparedDatabase(prepared).join(QLatin1Char('\n')).contains(prepared.demoPassword.text));
    EXPECT_FALSE(describePreparedDatabase(prepareDatabase(setup)).join(QLatin1Char('\n')).contains(prepared.demoPassword.text));
}

TEST(HostDatabase, DefaultLivesInTheXdgDataFolder)
{
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/qv-data-home");
    EXPECT_EQ(defaultDatabaseUrl(), QStringLiteral("sqlite:/tmp/qv-data-home/quorvia/quorvia.db"));
    EXPECT_EQ(sqliteFileOf(defaultDatabaseUrl()), QStringLiteral("/tmp/qv-data-home/quorvia/quorvia.db"));
    EXPECT_EQ(sqliteFileOf(QStringLiteral("postgresql://u@h/db")), QString());
    qputenv("XDG_DATA_HOME", saved);
}

TEST(HostDatabase, BadUrlsFailWithoutShowingSecrets)
{
    for (const QString& url : {QStringLiteral("postgresql://u:topsecret@h/db"), QStringLiteral("mysql://u:topsecret@h/db")}) {
        try {
            prepareDatabase(quickSetup(url));
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_FALSE(e.text().contains(QStringLiteral("topsecret"))) << e.text().toStdString();
        }
    }
}

TEST(HostDatabase, FreshPostgresDatabaseIsCreatedAndSeeded)
{
    if (qvdbtest::FreshDatabase::postgresServerUrl().isEmpty())
        GTEST_SKIP() << "QV_TEST_PG_URL is not set";
    qvdbtest::FreshDatabase fresh(qvdb::Backend::PostgreSQL);
    const PreparedDatabase first = prepareDatabase(quickSetup(fresh.url()));
    EXPECT_TRUE(first.seeded);
    EXPECT_EQ(first.version, qvdb::Schema::latestVersion());
    EXPECT_GT(count(fresh.url(), QStringLiteral("SysUser")), 0);
    EXPECT_FALSE(prepareDatabase(quickSetup(fresh.url())).seeded);
}

} // namespace
