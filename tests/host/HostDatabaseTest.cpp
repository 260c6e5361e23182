// The database quorvia starts on: created and seeded once, then only
// migrated; on SQLite and (with QV_TEST_PG_URL) PostgreSQL.
#include "HostDatabase.h"

#include "connection/QvBoundQuery.h"
#include "QvDbTestSupport.h"
#include "schema/QvSchema.h"
#include "schema/QvUsers.h"
#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace qvhost;

namespace {

// Builds a setup for the given URL and use, with one demo day, a fixed demo password and the
// minimum hash cost so that seeding stays quick; tests change single fields of the result as they
// need.
DatabaseSetup quickSetup(const QString& url, DatabaseUse use = DatabaseUse::DefaultEmbedded)
{
    DatabaseSetup setup;
    setup.url = url;
    setup.use = use;
    setup.demoDays = 1;
    setup.demoPasswordSetting = QStringLiteral("setting-pass-42");
    setup.passwordCost = qvdb::HashCost::Minimum;
    return setup;
}

// Opens a new connection on each call and returns the row count, or -1 when the query yields no
// row; table is appended to the SQL unquoted, so only fixed table names are passed.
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
    // The file sits in folders that do not exist yet, so the first prepareDatabase has to create
    // them.
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("new/folder/quorvia.db"));

    // The first run on a new file starts from version 0, migrates to the latest schema and seeds
    // demo data, taking the password from the setting instead of generating one.
    const PreparedDatabase first = prepareDatabase(quickSetup(url));
    EXPECT_EQ(first.safeUrl, url);
    EXPECT_EQ(first.versionBefore, 0);
    EXPECT_EQ(first.version, qvdb::Schema::latestVersion());
    ASSERT_TRUE(first.seeded);
    EXPECT_EQ(first.demoPassword.text, QStringLiteral("setting-pass-42"));
    EXPECT_FALSE(first.demoPassword.generated);
    const qint64 users = count(url, QStringLiteral("SysUser"));
    EXPECT_GT(users, 0);
    // The user count in the summary must equal what a separate connection counts in SysUser.
    EXPECT_EQ(users, first.summary.users);
    const QString described = describePreparedDatabase(first).join(QLatin1Char('\n'));
    EXPECT_TRUE(described.contains(url));
    EXPECT_FALSE(described.contains(QStringLiteral("setting-pass-42")));  // a chosen password is never printed

    {
        const auto connection = qvdb::Connection::open(url);
        // This row marks the file, so the second run can be shown to reuse it instead of building
        // a new one.
        qvdb::runBound(*connection, QStringLiteral("INSERT INTO SysHost (HostName) VALUES (?)"), {QStringLiteral("kept")});
    }
    // The same setup a second time: the version is unchanged, nothing is seeded and the user count
    // stays the same.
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
        // migrateTo with 1 leaves the schema at version 1, the older state that the later
        // migration starts from; the row inserted here must survive that migration.
        qvdb::Schema::migrateTo(*connection, 1);
        qvdb::runBound(*connection, QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES (?, ?)"),
                       {QStringLiteral("ZZ"), QStringLiteral("旧科室")});
    }
    // Existing use opens the file as given; prepareDatabase reports versionBefore 1 and migrates
    // up to the latest version.
    const PreparedDatabase prepared = prepareDatabase(quickSetup(url, DatabaseUse::Existing));
    EXPECT_EQ(prepared.versionBefore, 1);
    EXPECT_EQ(prepared.version, qvdb::Schema::latestVersion());
    EXPECT_FALSE(prepared.seeded);  // a database named with --db never gets demo data
    // The description of a migrated database includes a fixed upgrade marker text.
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
    // Clearing both the setting and the QUORVIA_DEMO_PASSWORD variable leaves no chosen password,
    // so prepareDatabase has to generate one of at least 12 characters.
    setup.demoPasswordSetting.clear();
    qunsetenv("QUORVIA_DEMO_PASSWORD");
    const PreparedDatabase prepared = prepareDatabase(setup);
    ASSERT_TRUE(prepared.demoPassword.generated);
    EXPECT_GE(prepared.demoPassword.text.size(), 12);
    // The generated password appears in the description of the run that seeded; a second run on
    // the same file seeds nothing, so its description no longer contains it.
    EXPECT_TRUE(describePreparedDatabase(prepared).join(QLatin1Char('\n')).contains(prepared.demoPassword.text));
    EXPECT_FALSE(describePreparedDatabase(prepareDatabase(setup)).join(QLatin1Char('\n')).contains(prepared.demoPassword.text));
}

TEST(HostDatabase, DefaultLivesInTheXdgDataFolder)
{
    // The previous value of XDG_DATA_HOME is kept so that it can be put back at the end; all
    // checks here are EXPECTs, so the restore line is always reached.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", "/tmp/qv-data-home");
    // The default URL is the data folder plus the application's folder and file name, behind the
    // sqlite: prefix; sqliteFileOf strips that prefix and returns an empty string for a non-SQLite
    // URL.
    EXPECT_EQ(defaultDatabaseUrl(), QStringLiteral("sqlite:/tmp/qv-data-home/quorvia/quorvia.db"));
    EXPECT_EQ(sqliteFileOf(defaultDatabaseUrl()), QStringLiteral("/tmp/qv-data-home/quorvia/quorvia.db"));
    EXPECT_EQ(sqliteFileOf(QStringLiteral("postgresql://u@h/db")), QString());
    qputenv("XDG_DATA_HOME", saved);
}

TEST(HostDatabase, BadUrlsFailWithoutShowingSecrets)
{
    // Four URLs carrying the same password: a PostgreSQL one, an unsupported scheme, a port above
    // 65535 and one with no scheme; each must be refused under both Existing and Initialise use,
    // and no error text may contain the password.
    for (const QString& url : {QStringLiteral("postgresql://u:topsecret@h/db"), QStringLiteral("mysql://u:topsecret@h/db"),
                               QStringLiteral("postgresql://u:topsecret@h:99999/db"), QStringLiteral("u:topsecret@h/db")}) {
        for (const DatabaseUse use : {DatabaseUse::Existing, DatabaseUse::Initialise}) {
            try {
                prepareDatabase(quickSetup(url, use));
                // Reached only if prepareDatabase returned normally, which fails the test instead
                // of letting it pass silently.
                ADD_FAILURE() << "accepted";
            } catch (const HostError& e) {
                EXPECT_FALSE(e.text().contains(QStringLiteral("topsecret"))) << e.text().toStdString();
            }
        }
    }
}

// A mistyped --db path: refused, and neither the file nor its folder made.
TEST(HostDatabase, ExistingUseRefusesAMissingFileAndCreatesNothing)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("typo/quorvia.db"));
    // Both the bare path and the form with SQLite's mode=rwc, which would allow creating the file,
    // must be refused under Existing use.
    for (const QString& url : {QStringLiteral("sqlite:") + file, QStringLiteral("sqlite:%1?mode=rwc").arg(file)}) {
        try {
            prepareDatabase(quickSetup(url, DatabaseUse::Existing));
            ADD_FAILURE() << "accepted " << url.toStdString();
        } catch (const HostError& e) {
            // The error names the flag to use instead and the path that was asked for.
            EXPECT_TRUE(e.text().contains(QStringLiteral("--init-db"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(file)) << e.text().toStdString();
        }
        // The refusal has to come before anything is created, so both the file and its typo folder
        // stay absent.
        EXPECT_FALSE(QFileInfo::exists(file));
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("typo"))));
    }
}

// Another program's SQLite file: refused, and not one byte of it changed
// (opening it for writing would already turn on its write-ahead log).
TEST(HostDatabase, AnUnrelatedSqliteFileIsRefusedAndLeftByteForByte)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("other.db"));
    {
        const auto other = qvdb::Connection::open(QStringLiteral("sqlite:%1").arg(file));
        // Journal mode DELETE keeps the data in the one file with no -wal file beside it, so the
        // byte snapshot below covers the whole database.
        qvdb::runBound(*other, QStringLiteral("PRAGMA journal_mode = DELETE"), {});
        qvdb::runBound(*other, QStringLiteral("CREATE TABLE notes (t TEXT)"), {});
        qvdb::runBound(*other, QStringLiteral("INSERT INTO notes VALUES (?)"), {QStringLiteral("kept")});
    }
    // Reads the whole file on each call, so the same lambda gives the snapshot before and the
    // content after each attempt.
    const auto bytes = [&] {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    };
    const QByteArray before = bytes();
    // Under both Existing use and the embedded default, a file without this schema is refused with
    // a text naming the missing structure and the flag, and afterwards its bytes must match the
    // snapshot with no -wal file present.
    for (const DatabaseUse use : {DatabaseUse::Existing, DatabaseUse::DefaultEmbedded}) {
        try {
            prepareDatabase(quickSetup(QStringLiteral("sqlite:") + file, use));
            ADD_FAILURE() << "accepted";
        } catch (const HostError& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("没有财务模块的数据库结构"))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(QStringLiteral("--init-db"))) << e.text().toStdString();
        }
        EXPECT_EQ(bytes(), before);
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral("-wal")));
    }
}

TEST(HostDatabase, TheEmbeddedDefaultGetsDemoDataOnlyWhenItIsNew)
{
    QTemporaryDir dir;
    const QString url = QStringLiteral("sqlite:") + dir.filePath(QStringLiteral("quorvia.db"));
    {
        const auto connection = qvdb::Connection::open(url);
        qvdb::Schema::migrate(*connection);  // made, but its users were removed since
    }
    // The file already has the schema but no users, so it does not count as new and the embedded
    // default seeds nothing into it.
    const PreparedDatabase prepared = prepareDatabase(quickSetup(url));
    EXPECT_FALSE(prepared.seeded);
    EXPECT_EQ(count(url, QStringLiteral("SysUser")), 0);
}

// Adds nothing to the backend fixture; its tests use its url, exec, scalar and db helpers, and the
// instantiation below runs each of them once per backend.
class PreparedByUse : public qvdbtest::BackendTest {};

// --db on an empty database (or one of another program) changes nothing.
TEST_P(PreparedByUse, ExistingUseRefusesADatabaseWithoutTheSchema)
{
    exec(QStringLiteral("CREATE TABLE notes (t TEXT)"));
    try {
        prepareDatabase(quickSetup(url(), DatabaseUse::Existing));
        FAIL() << "accepted";
    } catch (const HostError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("--init-db"))) << e.text().toStdString();
    }
    QStringList tables = db().database().tables();
    // Only the notes table exists afterwards, so the refusal created no schema tables.
    EXPECT_EQ(tables, QStringList{QStringLiteral("notes")});
}

// --init-db without demo days: an empty production database whose one user
// is the administrator, with the password the user chose.
TEST_P(PreparedByUse, InitialiseWithoutDemoDataMakesOnlyTheAdministrator)
{
    DatabaseSetup setup = quickSetup(url(), DatabaseUse::Initialise);
    // asked counts how often the administrator password is requested; each run that has to create
    // the administrator asks once.
    int asked = 0;
    setup.administratorPassword = [&] {
        ++asked;
        return QStringLiteral("short");
    };
    // A password under 8 characters makes prepareDatabase throw before any user is written, so
    // SysUser stays empty.
    try {
        prepareDatabase(setup);
        FAIL() << "a short password was taken";
    } catch (const HostError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("至少需要 8 个字符"))) << e.text().toStdString();
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysUser")).toInt(), 0);

    setup.administratorPassword = [&] {
        ++asked;
        return QStringLiteral("chosen-by-me-9");
    };
    // The second attempt asks again, so asked reaches 2; this time the administrator is created at
    // the latest version without demo data.
    const PreparedDatabase prepared = prepareDatabase(setup);
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(prepared.administratorCreated);
    EXPECT_FALSE(prepared.seeded);
    EXPECT_EQ(prepared.version, qvdb::Schema::latestVersion());
    const QString described = describePreparedDatabase(prepared).join(QLatin1Char('\n'));
    EXPECT_TRUE(described.contains(QStringLiteral("admin")));
    EXPECT_FALSE(described.contains(QStringLiteral("chosen-by-me-9")));
    // The description names the admin account but contains neither the chosen password nor the
    // demo marker.
    EXPECT_FALSE(described.contains(QStringLiteral("演示")));

    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysUser")).toInt(), 1);
    // Only the user is created; the BCE1 and FAA1 tables stay empty.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM BCE1")).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM FAA1")).toInt(), 0);
    // The salt, hash and iteration count stored for admin are read back into a PasswordHash, which
    // must be Argon2id and must verify against the chosen password.
    const qvdb::PasswordHash hash{scalar(QStringLiteral("SELECT PwdSalt FROM SysUser WHERE UserCode = 'admin'")).toByteArray(),
                                  scalar(QStringLiteral("SELECT PwdHash FROM SysUser WHERE UserCode = 'admin'")).toByteArray(),
                                  scalar(QStringLiteral("SELECT PwdIterations FROM SysUser WHERE UserCode = 'admin'")).toInt()};
    EXPECT_TRUE(hash.isArgon2id());
    EXPECT_TRUE(hash.verify(QStringLiteral("chosen-by-me-9")));
    // The administrator gets one command right per finance command and one action right per
    // administrator action.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysCommandRight")).toInt(), qvdb::financeCommands().size());
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysActionRight")).toInt(), qvdb::administratorActions().size());

    // Run again: it holds somebody, so nothing is asked and nothing added.
    const PreparedDatabase again = prepareDatabase(setup);
    EXPECT_FALSE(again.administratorCreated);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SysUser")).toInt(), 1);
}

TEST_P(PreparedByUse, InitialiseWithDemoDaysSeedsTheDemo)
{
    DatabaseSetup setup = quickSetup(url(), DatabaseUse::Initialise);
    setup.demoData = true;
    // With demo data the administrator password is never asked for; this provider throws, so
    // asking would fail the test.
    setup.administratorPassword = [] () -> QString { throw HostError(QStringLiteral("not to be asked")); };
    const PreparedDatabase prepared = prepareDatabase(setup);
    EXPECT_TRUE(prepared.seeded);
    EXPECT_FALSE(prepared.administratorCreated);
    EXPECT_GT(scalar(QStringLiteral("SELECT COUNT(*) FROM SysUser")).toInt(), 1);
}

QVDB_INSTANTIATE_BACKENDS(PreparedByUse);

TEST(HostDatabase, FreshPostgresDatabaseIsSeededOnRequest)
{
    // Runs only when a PostgreSQL server URL is configured, and is skipped otherwise.
    if (qvdbtest::FreshDatabase::postgresServerUrl().isEmpty())
        GTEST_SKIP() << "QV_TEST_PG_URL is not set";
    // FreshDatabase supplies a new empty database on that server for this test.
    qvdbtest::FreshDatabase fresh(qvdb::Backend::PostgreSQL);
    DatabaseSetup demo = quickSetup(fresh.url(), DatabaseUse::Initialise);
    demo.demoData = true;
    const PreparedDatabase first = prepareDatabase(demo);
    EXPECT_TRUE(first.seeded);
    EXPECT_EQ(first.version, qvdb::Schema::latestVersion());
    EXPECT_GT(count(fresh.url(), QStringLiteral("SysUser")), 0);
    // A second prepareDatabase on the same database finds it already made and seeds nothing.
    EXPECT_FALSE(prepareDatabase(demo).seeded);
}

} // namespace
