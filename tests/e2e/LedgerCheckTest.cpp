// quorvia --check-ledger and --backup: the real executable on a fresh demo
// database, the same database with bills out of balance, a copy of it, and a
// database that is missing.
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

namespace {

// Runs the quorvia executable as a child process, pointing its XDG state, config and data
// directories into a temporary home and giving it a new random demo password on each call. Each
// run returns the exit code with standard output and error. Every test that needs data first
// builds a SQLite demo database with --init-db. The tests then assert on exit codes 0, 1 and 4, on
// message text, and on files that exist or not afterwards.
struct Finished {
    // The -1 default is also what a crashed run reports, as set in quorvia().
    int exitCode = -1;
    QString out;
    QString err;
};

class LedgerCheckTest : public testing::Test {
protected:
    Finished quorvia(const QStringList& arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Settings are read and written only under the test's temporary directory, which is
        // removed with the fixture.
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("QUORVIA_DEMO_PASSWORD"), QUuid::createUuid().toString(QUuid::WithoutBraces));
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(QV_QUORVIA), arguments);
        // The wait is up to two minutes. A timeout records a failure, yet whatever output exists
        // is still read.
        EXPECT_TRUE(process.waitForFinished(120000)) << arguments.join(u' ').toStdString();
        Finished result;
        // An abnormal exit gives -1, so no exit code asserted by a test can match it.
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = QString::fromUtf8(process.readAllStandardOutput());
        result.err = QString::fromUtf8(process.readAllStandardError());
        return result;
    }

    QTemporaryDir home;
};

TEST_F(LedgerCheckTest, AFreshDemoDatabaseBalancesAndATamperedOneListsItsDifferences)
{
    const QString url = QStringLiteral("sqlite:") + home.filePath(QStringLiteral("ledger.db"));
    // Two demo days. Initialisation must exit 0 before any check means anything.
    ASSERT_EQ(quorvia({QStringLiteral("--init-db"), url, QStringLiteral("--demo-days"), QStringLiteral("2")}).exitCode, 0);

    const Finished balanced = quorvia({QStringLiteral("--check-ledger"), QStringLiteral("--db"), url});
    EXPECT_EQ(balanced.exitCode, 0) << balanced.out.toStdString() << balanced.err.toStdString();
    EXPECT_TRUE(balanced.out.startsWith(QStringLiteral("票据账本平衡: 10个入库批次"))) << balanced.out.toStdString();

    {
        auto db = qvdb::Connection::open(url);
        // FAA17 is lowered by 2 on the lowest FAA01 row, and FAH14 by 1 on the highest FAH01 row.
        // These two changes are what the "(少2张)" and "第二批" lines below expect.
        qvdb::runBound(*db, QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 - 2 WHERE FAA01 = (SELECT MIN(FAA01) FROM FAA1)"), {});
        qvdb::runBound(*db, QStringLiteral("UPDATE FAH1 SET FAH14 = FAH14 - 1 WHERE FAH01 = (SELECT MAX(FAH01) FROM FAH1)"), {});
    }
    const Finished unbalanced = quorvia({QStringLiteral("--check-ledger"), QStringLiteral("--db"), url});
    // Out of balance exits with 1, a missing database with 4 (see the next test).
    EXPECT_EQ(unbalanced.exitCode, 1);
    const QStringList lines = unbalanced.out.split(u'\n', Qt::SkipEmptyParts);
    // At least four non-empty lines: the heading plus the differences.
    ASSERT_GE(lines.size(), 4) << unbalanced.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("票据账本不平衡: "))) << lines[0].toStdString();
    EXPECT_TRUE(unbalanced.out.contains(QStringLiteral("(少2张)"))) << unbalanced.out.toStdString();
    EXPECT_TRUE(unbalanced.out.contains(QStringLiteral("第二批"))) << unbalanced.out.toStdString();
}

TEST_F(LedgerCheckTest, AMissingDatabaseIsReportedAndNotCreated)
{
    const QString file = home.filePath(QStringLiteral("missing.db"));
    const Finished missing = quorvia({QStringLiteral("--check-ledger"), QStringLiteral("--db"), QStringLiteral("sqlite:") + file});
    EXPECT_EQ(missing.exitCode, 4);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("不存在"))) << missing.err.toStdString();
    // Checking must not create the SQLite file as a side effect.
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(LedgerCheckTest, ABackupIsANewFileThatOpensAndBalances)
{
    const QString url = QStringLiteral("sqlite:") + home.filePath(QStringLiteral("live.db"));
    ASSERT_EQ(quorvia({QStringLiteral("--init-db"), url, QStringLiteral("--demo-days"), QStringLiteral("2")}).exitCode, 0);
    const QString copy = home.filePath(QStringLiteral("copy.db"));

    const Finished backup = quorvia({QStringLiteral("--backup"), copy, QStringLiteral("--db"), url});
    EXPECT_EQ(backup.exitCode, 0) << backup.err.toStdString();
    EXPECT_TRUE(backup.out.contains(QStringLiteral("已备份到 %1").arg(copy))) << backup.out.toStdString();
    const Finished checked = quorvia({QStringLiteral("--check-ledger"), QStringLiteral("--db"), QStringLiteral("sqlite:") + copy});
    EXPECT_EQ(checked.exitCode, 0) << checked.out.toStdString() << checked.err.toStdString();
    EXPECT_TRUE(checked.out.startsWith(QStringLiteral("票据账本平衡: 10个入库批次"))) << checked.out.toStdString();

    // Bytes of the first copy, or empty when it cannot be read, for comparison after the refused
    // second backup.
    const QByteArray before = [&] {
        QFile file(copy);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    const Finished again = quorvia({QStringLiteral("--backup"), copy, QStringLiteral("--db"), url});
    // A target that exists is refused with 1, and its bytes must stay the same.
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains(QStringLiteral("已存在"))) << again.err.toStdString();
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before) << "an existing file is never overwritten";
}

TEST_F(LedgerCheckTest, BackupRefusesAServerAndAMissingDatabase)
{
    // A PostgreSQL URL is refused with 1 and a message naming pg_dump. The .invalid host name is
    // reserved and never resolves.
    const Finished server = quorvia({QStringLiteral("--backup"), home.filePath(QStringLiteral("server.db")), QStringLiteral("--db"),
                                     QStringLiteral("postgresql://fiacct@db.invalid/fiacct")});
    EXPECT_EQ(server.exitCode, 1);
    EXPECT_TRUE(server.err.contains(QStringLiteral("pg_dump"))) << server.err.toStdString();

    const QString missing = home.filePath(QStringLiteral("missing.db"));
    const Finished absent = quorvia({QStringLiteral("--backup"), home.filePath(QStringLiteral("copy.db")), QStringLiteral("--db"),
                                     QStringLiteral("sqlite:") + missing});
    // A missing source gives 4, and neither the source nor the target file may appear afterwards.
    EXPECT_EQ(absent.exitCode, 4);
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("copy.db"))));
}

} // namespace

// No QApplication is needed because only the child processes show anything.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
