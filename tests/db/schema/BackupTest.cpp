// A backup of the embedded database while another workstation draws bill
// numbers: every copy opens, passes SQLite's check and its bill ledger
// balances; a server database, an existing file and a missing folder are
// refused with nothing left behind.
#include "FinanceFixture.h"
#include "procedures/QvBillLedger.h"
#include "schema/QvBackup.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

namespace {

using qvdb::Backend;

class BackupTest : public qvdbtest::FinanceTest {
protected:
    // The number the range has handed out last, "" before the first draw.
    static QString currentNumber(qvdb::Connection& db, int rangeId)
    {
        QSqlQuery query = qvdb::runBound(db, QStringLiteral("SELECT FAA15 FROM FAA1 WHERE FAA01 = ?"), {rangeId});
        return query.next() ? query.value(0).toString() : QString();
    }

    QTemporaryDir m_copies;
};

TEST_P(BackupTest, CopiesTakenWhileNumbersAreDrawnOpenAndBalance)
{
    if (backend() != Backend::SQLite)
        GTEST_SKIP() << "the online copy is the embedded database's; a server is backed up with pg_dump";
    rows().billKinds();
    const int department = rows().department(QStringLiteral("01"), QStringLiteral("门诊收费处"));
    const int cashier = rows().employee(QStringLiteral("1001"), QStringLiteral("王芳"), department);
    const int host = rows().host(QStringLiteral("SF-01"));
    const int rangeId = rows().range({.kind = 2, .employeeId = cashier, .first = QStringLiteral("0000001"),
                                      .last = QStringLiteral("9999999")});
    // Some history for the ledger to check besides the drawing.
    const int written = rows().range({.kind = 2, .employeeId = cashier, .prefix = QStringLiteral("WO"),
                                      .first = QStringLiteral("0001"), .last = QStringLiteral("0100")});
    rows().writeOff(written, 1, 40, cashier);

    const QString stopFile = m_copies.filePath(QStringLiteral("stop"));
    QProcess drawer;
    drawer.start(QStringLiteral(QV_DRAW_WORKER), {url(), QStringLiteral("2"), QString::number(cashier), QString::number(host),
                                                  QStringLiteral("--until"), stopFile});
    while (currentNumber(db(), rangeId).isEmpty() && drawer.state() != QProcess::NotRunning)
        QThread::msleep(2);

    constexpr int Copies = 5;
    QStringList positions;
    for (int i = 0; i < Copies; ++i) {
        const QString file = m_copies.filePath(QStringLiteral("copy-%1.db").arg(i));
        const qvdb::BackupOutcome outcome = qvdb::backupSqlite(db(), file);
        EXPECT_GT(outcome.pages, 0);
        EXPECT_EQ(outcome.bytes, QFileInfo(file).size());
        EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));

        auto copy = qvdb::Connection::open(QStringLiteral("sqlite:") + file + QStringLiteral("?mode=ro"));
        const qvdb::LedgerReport ledger = qvdb::checkBillLedger(*copy);
        EXPECT_TRUE(ledger.balanced()) << "copy " << i << ": " << ledger.lines().join(u'\n').toStdString();
        EXPECT_EQ(ledger.ranges, 2);
        positions << currentNumber(*copy, rangeId);
        QThread::msleep(20);  // let more numbers be drawn before the next copy
    }
    QFile(stopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawer.waitForFinished(120000));
    ASSERT_EQ(drawer.exitCode(), 0) << drawer.readAllStandardError().toStdString();
    const qlonglong drawn = drawer.readAllStandardOutput().trimmed().toLongLong();

    // Each copy is a moment of the drawing: numbers only go up, never past
    // what the live database holds once the drawer stopped.
    const QString last = currentNumber(db(), rangeId);
    EXPECT_EQ(last, QStringLiteral("MZ%1").arg(drawn, 7, 10, QLatin1Char('0')));
    QStringList sorted = positions;
    sorted.sort();
    EXPECT_EQ(sorted, positions);
    EXPECT_FALSE(positions.first().isEmpty());
    EXPECT_LE(positions.last(), last);
    EXPECT_TRUE(qvdb::checkBillLedger(db()).balanced());
}

TEST_P(BackupTest, RefusalsLeaveNothingBehind)
{
    const QString existing = m_copies.filePath(QStringLiteral("existing.db"));
    {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    const auto refusal = [this](const QString& target) {
        try {
            qvdb::backupSqlite(db(), target);
        } catch (const qvdb::DbError& e) {
            return e.message();
        }
        return QString();
    };
    if (backend() == Backend::PostgreSQL) {
        EXPECT_TRUE(refusal(m_copies.filePath(QStringLiteral("server.db"))).contains(QStringLiteral("pg_dump")));
    } else {
        EXPECT_TRUE(refusal(existing).contains(QStringLiteral("已存在")));
        EXPECT_TRUE(refusal(m_copies.filePath(QStringLiteral("no/such/folder/copy.db"))).contains(QStringLiteral("不存在")));
    }
    QFile file(existing);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("keep me"));
    EXPECT_EQ(QDir(m_copies.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

QVDB_INSTANTIATE_BACKENDS(BackupTest);

} // namespace
