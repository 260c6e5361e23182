// A site with a PostgreSQL hot standby: a private primary and a streaming
// standby (tools/start-postgres.sh, tools/start-postgres-standby.sh) log
// every statement, and quorvia with --read-db runs the bill window's lists
// and a report on the standby while its writes go to the primary; with the
// standby gone, reads go to the primary and the log says so.
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "connection/QvReadSide.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

namespace {

// Outcome of one quorvia run. exitCode stays -1 when the process did not exit normally, and both
// output streams are decoded as UTF-8.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// A primary and its standby, each logging every statement, stopped and
// removed at the end.
class PrivateServers {
public:
    // Both tool scripts get the same state directory, so the data and logs of both servers land
    // under m_state, and the server option makes each server log every statement. The primary
    // starts first and its exports are merged into m_env before the standby script runs, so that
    // script sees the primary's settings. A failing script does not throw: its stderr collects in
    // m_failure, and started() reports the outcome.
    PrivateServers()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QV_PG_STATE_DIR"), m_state.path());
        env.insert(QStringLiteral("QV_PG_SERVER_OPTIONS"), QStringLiteral("-c log_statement=all"));
        m_env = env;
        readExports(runTool(QStringLiteral("start-postgres.sh")));
        m_env.insert(QStringLiteral("PGPASSFILE"), m_exports.value(QStringLiteral("PGPASSFILE")));
        readExports(runTool(QStringLiteral("start-postgres-standby.sh")));
        // This process connects too.
        qputenv("PGPASSFILE", m_exports.value(QStringLiteral("PGPASSFILE")).toLocal8Bit());
    }

    // The stop script runs in the destructor body, before m_state is destroyed, so the servers
    // stop before their directory is removed.
    ~PrivateServers() { runTool(QStringLiteral("stop-postgres.sh")); }

    // The standby script runs last and is the one expected to export this URL, so an empty URL
    // means the setup did not complete.
    bool started() const { return !standbyUrl().isEmpty(); }
    QString failure() const { return m_failure; }
    QString primaryUrl() const { return m_exports.value(QStringLiteral("QV_TEST_PG_URL")); }
    QString standbyUrl() const { return m_exports.value(QStringLiteral("QV_TEST_PG_STANDBY_URL")); }
    QString passFile() const { return m_exports.value(QStringLiteral("PGPASSFILE")); }
    // Only the standby stops; the primary stays up for the fallback checks.
    void stopStandby() { runTool(QStringLiteral("start-postgres-standby.sh"), {QStringLiteral("--stop")}); }

    // The statements each server logged so far (the primary's from `from`
    // bytes on).
    QString primaryLog(qint64 from) const { return readLog(m_state.filePath(QStringLiteral("data/server.log")), from); }
    // The standby log is read from its start, while the primary's is read from an offset taken
    // after initialisation, so the primary's demo setup statements are not counted.
    QString standbyLog() const { return readLog(m_state.filePath(QStringLiteral("standby/server.log")), 0); }
    // Byte size of the primary's log, used later as the seek offset for primaryLog. A missing file
    // gives 0.
    qint64 primaryLogSize() const { return QFileInfo(m_state.filePath(QStringLiteral("data/server.log"))).size(); }

    // Waits until the standby has replayed what the primary has written.
    bool standbyCaughtUp() const
    {
        // Reads the primary's current WAL position once, then asks the standby whether its replay
        // position has reached it, binding the position as a value cast to pg_lsn. Polling stops
        // at the first true answer. The 600 attempts, 100 ms apart, allow about a minute before
        // the method gives up with false.
        auto primary = qvdb::Connection::open(primaryUrl());
        QSqlQuery written = qvdb::runBound(*primary, QStringLiteral("SELECT pg_current_wal_lsn()::text"), {});
        written.next();
        const QString lsn = written.value(0).toString();
        auto standby = qvdb::Connection::open(standbyUrl());
        for (int attempt = 0; attempt < 600; ++attempt) {
            QSqlQuery replayed = qvdb::runBound(
                *standby, QStringLiteral("SELECT pg_last_wal_replay_lsn() >= CAST(? AS pg_lsn)"), {lsn});
            if (replayed.next() && replayed.value(0).toBool())
                return true;
            QThread::msleep(100);
        }
        return false;
    }

private:
    // Runs a script from the tools directory with the accumulated environment and waits up to
    // 180000 ms (three minutes). A timeout or a non-zero exit appends the script name and its
    // stderr to m_failure. Stdout is returned in every case, so exports printed before a failure
    // are still read.
    QString runTool(const QString& name, const QStringList& arguments = {})
    {
        QProcess tool;
        tool.setProcessEnvironment(m_env);
        tool.start(QStringLiteral(QV_TOOLS_DIR "/") + name, arguments);
        if (!tool.waitForFinished(180000) || tool.exitCode() != 0)
            m_failure += name + QStringLiteral(": ") + QString::fromUtf8(tool.readAllStandardError());
        return QString::fromUtf8(tool.readAllStandardOutput());
    }

    void readExports(const QString& text)
    {
        // Only whole lines of the form export NAME=VALUE match, with a value free of whitespace;
        // MultilineOption anchors ^ and $ at each line. For example, "export
        // PGPASSFILE=/tmp/s/pgpass" yields the pair PGPASSFILE and /tmp/s/pgpass.
        static const QRegularExpression line(QStringLiteral("^export (\\w+)=(\\S+)$"), QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch match = it.next();
            // Each export goes both to the lookup table and to the environment of later tool runs.
            // A repeated name keeps its last value.
            m_exports.insert(match.captured(1), match.captured(2));
            m_env.insert(match.captured(1), match.captured(2));
        }
    }

    // Gives an empty string when the file cannot be opened or the seek fails, so a missing log
    // makes the contains() checks fail rather than throw.
    static QString readLog(const QString& path, qint64 from)
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
            return {};
        return QString::fromUtf8(file.readAll());
    }

    // Temporary directory holding data/ for the primary and standby/ for the standby, each with
    // its own server.log.
    QTemporaryDir m_state;
    QProcessEnvironment m_env;
    QHash<QString, QString> m_exports;
    QString m_failure;
};

// Texts the servers log for each statement of interest.
const QString RangeListStatement = QStringLiteral("AS \"nfaa25\"");     // script 358, the bill window's ranges
const QString KindListStatement = QStringLiteral("FROM AAK1 ORDER BY AAK01");  // script 329, its bill kinds
const QString ReportStatement = QStringLiteral("AS \"笔数\"");          // a query of the remittance report
// These fragments are matched as plain substrings of the server logs. The reads are expected only
// in the standby's log, and this write only in the primary's.
const QString LoginWrite = QStringLiteral("DELETE FROM SysLoginFailure");  // the login clears its failures

class StandbyReadTest : public testing::Test {
protected:
    // Skips when the start script is absent or no PostgreSQL server is installed. Otherwise it
    // starts the servers, initialises the primary with demo data and waits for the standby to
    // replay it, because reads on the standby would otherwise find no data. The primary log offset
    // is taken only after that, so later checks see just the test's own statements.
    void SetUp() override
    {
        if (!QFile::exists(QStringLiteral(QV_TOOLS_DIR "/start-postgres.sh")) || QDir(QStringLiteral("/usr/lib/postgresql")).isEmpty())
            GTEST_SKIP() << "the PostgreSQL server is not installed";
        servers = std::make_unique<PrivateServers>();
        // An assertion failure in SetUp ends the test and prints the collected stderr of the
        // failed scripts.
        ASSERT_TRUE(servers->started()) << servers->failure().toStdString();
        // Days enough for a remittance to print.
        const Finished init = quorvia({QStringLiteral("--init-db"), servers->primaryUrl(), QStringLiteral("--demo-days"),
                                       QStringLiteral("3")});
        ASSERT_EQ(init.exitCode, 0) << init.err.toStdString();
        ASSERT_TRUE(servers->standbyCaughtUp());
        // The demo data's report definitions hold the report's query text.
        primaryLogStart = servers->primaryLogSize();
    }

    // Runs the application headless on the offscreen platform, with its XDG state, config, data
    // and runtime directories inside the fixture's temporary home, which is where logRecords later
    // looks. The same random password serves the demo setup and the login, and the servers'
    // password file lets it connect. The wait is checked with EXPECT rather than ASSERT, so the
    // output is still collected after a timeout.
    Finished quorvia(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
        env.insert(QStringLiteral("QUORVIA_DEMO_PASSWORD"), password);
        env.insert(QStringLiteral("QUORVIA_PASSWORD"), password);
        env.insert(QStringLiteral("PGPASSFILE"), servers->passFile());
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QV_QUORVIA), arguments);
        EXPECT_TRUE(process.waitForFinished(180000)) << arguments.join(u' ').toStdString();
        Finished result;
        // A crash or kill gives -1 rather than whatever exitCode() holds.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    // The bill window of the bill keeper's command, opened and shown.
    Finished openBillWindow()
    {
        // Writes go to the primary URL and reads to the standby URL. The shown window is saved as
        // bills.png in the temporary home.
        return quorvia({QStringLiteral("--db"), servers->primaryUrl(), QStringLiteral("--read-db"), servers->standbyUrl(),
                        QStringLiteral("--user"), QStringLiteral("admin"), QStringLiteral("--command"), QStringLiteral("4"),
                        QStringLiteral("--screenshot"), home.filePath(QStringLiteral("bills.png"))});
    }

    // Reads the application's JSON-lines log from the state home set in quorvia(). An absent file
    // yields an empty string.
    QString logRecords() const
    {
        QFile file(home.filePath(QStringLiteral("state/quorvia/log/quorvia.jsonl")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir home;
    // A fresh UUID for each fixture, so every test sets its own demo password.
    QString password = QUuid::createUuid().toString(QUuid::WithoutBraces);
    std::unique_ptr<PrivateServers> servers;
    // Byte offset in the primary's log where the test's own statements begin; set in SetUp.
    qint64 primaryLogStart = 0;
};

// The bill window and a report printed to PDF both run with the standby as read side. Afterwards
// each read fragment must appear in the standby's log and not in the primary's log since SetUp,
// while the login's write must appear only in the primary's.
TEST_F(StandbyReadTest, ListsAndReportsReadOnTheStandbyWhileWritesGoToThePrimary)
{
    const Finished bills = openBillWindow();
    ASSERT_EQ(bills.exitCode, 0) << bills.err.toStdString();
    EXPECT_TRUE(bills.out.contains(QStringLiteral("列表和报表从备用服务器读取"))) << bills.out.toStdString();

    const Finished report = quorvia({QStringLiteral("--db"), servers->primaryUrl(), QStringLiteral("--read-db"),
                                     servers->standbyUrl(), QStringLiteral("--user"), QStringLiteral("admin"),
                                     QStringLiteral("--report"), QStringLiteral("HIS.S.0000100"), QStringLiteral("--pdf"),
                                     home.filePath(QStringLiteral("remittance.pdf"))});
    ASSERT_EQ(report.exitCode, 0) << report.err.toStdString();

    const QString primary = servers->primaryLog(primaryLogStart);
    const QString standby = servers->standbyLog();
    for (const QString& read : {RangeListStatement, KindListStatement, ReportStatement}) {
        EXPECT_TRUE(standby.contains(read)) << "not run on the standby: " << read.toStdString();
        EXPECT_FALSE(primary.contains(read)) << "run on the primary: " << read.toStdString();
    }
    EXPECT_TRUE(primary.contains(LoginWrite));
    EXPECT_FALSE(standby.contains(LoginWrite));
    // The application's own log must record that the read database was used.
    EXPECT_TRUE(logRecords().contains(QStringLiteral("\"title\":\"只读库\"")));
}

TEST_F(StandbyReadTest, WithoutItsStandbyASiteReadsFromThePrimaryAndLogsWhy)
{
    // While the standby serves, later read connections try it first and
    // the primary after it.
    const qvdb::ReadSide serving = qvdb::openReadSide(servers->primaryUrl(), servers->standbyUrl());
    // Asserted so the fallback checks below start from a working standby; on failure the reason is
    // printed.
    ASSERT_TRUE(serving.onStandby) << serving.fallbackReason.toStdString();
    EXPECT_TRUE(serving.url.contains(QStringLiteral("target_session_attrs=prefer-standby"))) << serving.url.toStdString();

    servers->stopStandby();
    // pg_is_in_recovery is true only on a standby. A query that returns no row also counts as
    // false.
    const auto inRecovery = [](qvdb::Connection& connection) {
        QSqlQuery query = qvdb::runBound(connection, QStringLiteral("SELECT pg_is_in_recovery()"), {});
        return query.next() && query.value(0).toBool();
    };
    // A read connection opened once the standby is gone (the module's, after
    // its connection was lost) lands on the primary.
    auto later = qvdb::Connection::open(serving.url);
    EXPECT_FALSE(inRecovery(*later));

    // Opening the read side afresh with the standby down falls back: it gives a reason and hands
    // back a connection to the primary.
    const qvdb::ReadSide fallback = qvdb::openReadSide(servers->primaryUrl(), servers->standbyUrl());
    EXPECT_FALSE(fallback.onStandby);
    EXPECT_FALSE(fallback.fallbackReason.isEmpty());
    EXPECT_FALSE(inRecovery(*fallback.connection));

    const Finished bills = openBillWindow();
    ASSERT_EQ(bills.exitCode, 0) << bills.err.toStdString();
    EXPECT_TRUE(bills.out.contains(QStringLiteral("不可用，列表和报表改从主库读取"))) << bills.out.toStdString();
    // The range list now shows up in the primary's log after the SetUp offset.
    EXPECT_TRUE(servers->primaryLog(primaryLogStart).contains(RangeListStatement));
    const QString records = logRecords();
    // On failure, the last 2000 characters of the log records are printed.
    EXPECT_TRUE(records.contains(QStringLiteral("\"title\":\"只读库不可用\""))) << records.right(2000).toStdString();
}

TEST(StandbyUrls, AStandbyOnlyServesAPostgreSqlDatabaseOfTheSameName)
{
    // Returns the message of the DbError that openReadSide throws, or an empty string if it throws
    // none, which makes the contains() checks below fail.
    const auto refusal = [](const QString& primary, const QString& standby) {
        try {
            qvdb::openReadSide(primary, standby);
        } catch (const qvdb::DbError& e) {
            return e.message();
        }
        return QString();
    };
    // A primary that is not PostgreSQL is refused, and so is a standby whose database name differs
    // from the primary's.
    EXPECT_TRUE(refusal(QStringLiteral("sqlite:/tmp/qv/site.db"), QStringLiteral("postgresql://qv@standby/fiacct"))
                    .contains(QStringLiteral("只用于PostgreSQL")));
    EXPECT_TRUE(refusal(QStringLiteral("postgresql://qv@primary/fiacct"), QStringLiteral("postgresql://qv@standby/other"))
                    .contains(QStringLiteral("数据库名与主库")));
}

} // namespace

int main(int argc, char** argv)
{
    // The application object is created before Google Test parses its flags, so the Qt classes the
    // tests use have one present.
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
