// Writers of one SQLite file take turns: a save waits for the draws that
// asked before it, not for a drawing loop to pause; a crashed or impatient
// writer never blocks the queue.
#include "EngineTestProcedures.h"
#include "calllayer/QvCallLayer.h"
#include "calllayer/QvProcedure.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvWriterQueue.h"
#include "QvDbTestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>

using namespace qvdb;

namespace {

// A save that notes the last number drawn when its turn came.
void registerSaveProcedure()
{
    registerProcedure({QStringLiteral("Test_SaveSeeingCounter"),
                       {{QStringLiteral("Name"), ParamDirection::Input}, {QStringLiteral("Seen"), ParamDirection::Output}},
                       [](ProcedureContext& ctx) {
                           ctx.setOutput(QStringLiteral("Seen"),
                                         ctx.scalar(QStringLiteral("SELECT last_no FROM test_counter WHERE kind = 1")));
                           ctx.execute(QStringLiteral("INSERT INTO test_log (name, note) VALUES (?, 'save')"),
                                       {ctx.input(QStringLiteral("Name"))});
                       }});
}

class WriterQueueTest : public testing::Test {
protected:
    void SetUp() override
    {
        enginetest::registerTestProcedures();
        registerSaveProcedure();
        m_db = Connection::open(m_database.url());
        enginetest::createTestTables(*m_db);
    }

    QString databaseFile() const { return m_database.url().mid(QStringLiteral("sqlite:").size()); }

    qlonglong lastDrawn()
    {
        QSqlQuery query = runBound(*m_db, QStringLiteral("SELECT last_no FROM test_counter WHERE kind = 1"), {});
        return query.next() ? query.value(0).toLongLong() : -1;
    }

    // Saves through the call layer; how many draws were committed between
    // the request and the save's turn.
    qlonglong drawsWhileSaving(int saveNo)
    {
        const qlonglong before = lastDrawn();
        QList<BoundParam> params{{QStringLiteral("Name"), QStringLiteral("save-%1").arg(saveNo)},
                                 {QStringLiteral("Seen"), QVariant(), ParamDirection::Output}};
        CallLayer(*m_db).run(QStringLiteral("Exec Test_SaveSeeingCounter :Name, :Seen out"), params, false);
        return params.at(1).value.toLongLong() - before;
    }

    std::unique_ptr<QProcess> startWorker(const QStringList& arguments)
    {
        auto worker = std::make_unique<QProcess>();
        worker->start(QStringLiteral(QVDB_NEXT_NUMBER_WORKER), QStringList{m_database.url()} + arguments);
        EXPECT_TRUE(worker->waitForStarted());
        return worker;
    }

    qvdbtest::FreshDatabase m_database{Backend::SQLite};
    std::unique_ptr<Connection> m_db;
};

TEST_F(WriterQueueTest, ASaveWaitsForTheDrawAheadOfItNotForTheDrawingLoopToPause)
{
    const QString stopFile = databaseFile() + QStringLiteral(".stop");
    std::unique_ptr<QProcess> drawer = startWorker({QStringLiteral("--until"), stopFile});
    while (lastDrawn() < 20 && drawer->state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_GE(lastDrawn(), 20) << drawer->readAllStandardError().toStdString();

    // One drawing process holds at most one turn at a time: a save that asks
    // during a draw waits for that draw, and at most the next one if the
    // drawer took its ticket between the count being read and the save's
    // own.  A save that busy-retries instead sleeps through runs of hundreds
    // or thousands of draws.  A test process descheduled between reading the
    // count and asking may see a few more than two, so the bound for every
    // save is looser than the one for nine in ten.
    constexpr int Saves = 60;
    QList<qlonglong> draws;
    for (int i = 0; i < Saves; ++i) {
        draws.append(drawsWhileSaving(i));
        QThread::usleep(500);  // let the drawer run on between saves
    }
    QFile(stopFile).open(QIODevice::WriteOnly);
    ASSERT_TRUE(drawer->waitForFinished(120000));
    EXPECT_EQ(drawer->exitCode(), 0) << drawer->readAllStandardError().toStdString();
    const qlonglong drawn = drawer->readAllStandardOutput().trimmed().toLongLong();

    std::sort(draws.begin(), draws.end());
    const auto fewDraws = std::count_if(draws.cbegin(), draws.cend(), [](qlonglong n) { return n <= 2; });
    QStringList seen;
    for (qlonglong n : draws)
        seen << QString::number(n);
    EXPECT_GE(fewDraws, Saves * 9 / 10) << "draws between a save's request and its turn: "
                                        << seen.join(u' ').toStdString();
    EXPECT_LE(draws.last(), 100) << "draws between a save's request and its turn: " << seen.join(u' ').toStdString();
    EXPECT_GT(drawn, Saves) << "the drawer kept drawing while the saves ran";
    QSqlQuery saved = runBound(*m_db, QStringLiteral("SELECT count(*) FROM test_log WHERE note = 'save'"), {});
    ASSERT_TRUE(saved.next());
    EXPECT_EQ(saved.value(0).toInt(), Saves);
    EXPECT_EQ(lastDrawn(), drawn) << "every draw the drawer counted is committed once";
}

TEST_F(WriterQueueTest, AWriterThatDiedHoldingItsTurnDoesNotBlockTheNext)
{
    std::unique_ptr<QProcess> holder = startWorker({QStringLiteral("--hold")});
    ASSERT_TRUE(holder->waitForReadyRead(60000));
    ASSERT_EQ(holder->readLine().trimmed(), QByteArray("holding"));
    holder->kill();
    ASSERT_TRUE(holder->waitForFinished(60000));

    EXPECT_EQ(drawsWhileSaving(1), 0);
    EXPECT_TRUE(QFileInfo::exists(WriterQueue::queueFileOf(databaseFile())));
}

TEST_F(WriterQueueTest, AWriterThatGivesUpLeavesTheQueueToTheNext)
{
    auto first = Connection::open(m_database.url());
    first->beginWrite();
    WriterQueue impatient(databaseFile());
    EXPECT_THROW(impatient.enter(50), DbError);

    first->commit();
    WriterQueue next(databaseFile());
    next.enter(60000);  // would wait out the whole time behind a ticket never given up
    next.leave();
    EXPECT_EQ(drawsWhileSaving(2), 0);
}

TEST_F(WriterQueueTest, AReadOnlyConnectionMakesNoQueueFile)
{
    const QString queueFile = WriterQueue::queueFileOf(databaseFile());
    QFile::remove(queueFile);
    auto reader = Connection::open(m_database.url() + QStringLiteral("?mode=ro"));
    QSqlQuery rows = runBound(*reader, QStringLiteral("SELECT count(*) FROM test_log"), {});
    EXPECT_TRUE(rows.next());
    reader->beginWrite();
    EXPECT_THROW(runBound(*reader, QStringLiteral("INSERT INTO test_log (name) VALUES ('read-only')"), {}), DbError);
    reader->rollback();
    EXPECT_FALSE(QFileInfo::exists(queueFile));
}

TEST_F(WriterQueueTest, ChangesOutsideATransactionTakeATicketAndReadsDoNot)
{
    // The queue file starts with the next ticket (8 bytes, native order).
    const auto ticketsTaken = [this] {
        QFile file(WriterQueue::queueFileOf(databaseFile()));
        if (!file.open(QIODevice::ReadOnly))
            return quint64(0);
        quint64 next = 0;
        file.read(reinterpret_cast<char*>(&next), sizeof next);
        return next;
    };
    QList<BoundParam> none;
    CallLayer calls(*m_db);
    const quint64 start = ticketsTaken();
    const ResultSet changed =
        calls.run(QStringLiteral("INSERT INTO test_log (name, note) VALUES ('plain', 'change')"), none, false);
    EXPECT_EQ(changed.rowsAffected(), 1);
    EXPECT_FALSE(m_db->inTransaction());
    EXPECT_EQ(ticketsTaken(), start + 1);

    calls.run(QStringLiteral("UPDATE test_log SET note = 'changed' WHERE name = 'plain'"), none, false);
    EXPECT_EQ(ticketsTaken(), start + 2);
    ResultSet rows = calls.run(QStringLiteral("SELECT note FROM test_log WHERE name = 'plain'"), none);
    ASSERT_TRUE(rows.next());
    EXPECT_EQ(rows.value(0).toString(), QStringLiteral("changed"));
    EXPECT_EQ(ticketsTaken(), start + 2);

    // Inside an open transaction the statement has the transaction's turn.
    m_db->beginWrite();
    calls.run(QStringLiteral("DELETE FROM test_log WHERE name = 'plain'"), none, false);
    m_db->commit();
    EXPECT_EQ(ticketsTaken(), start + 3);
}

} // namespace
