// The next number drawn under concurrency: several connections in threads and
// several processes never receive the same number and skip none.
#include "EngineTestProcedures.h"
#include "calllayer/QvCallLayer.h"
#include "EngineTestPrinters.h"
#include "QvDbTestSupport.h"

#include <QProcess>
#include <QSet>
#include <QThread>
#include <mutex>

using namespace qvdb;

namespace {

class NextNumberTest : public qvdbtest::BackendTest {
protected:
    void SetUp() override
    {
        BackendTest::SetUp();
        if (IsSkipped())
            return;
        enginetest::registerTestProcedures();
        enginetest::createTestTables(db());
    }

    void expectEachNumberOnce(const QList<qlonglong>& numbers, qlonglong expectedCount)
    {
        ASSERT_EQ(numbers.size(), expectedCount);
        QSet<qlonglong> distinct(numbers.cbegin(), numbers.cend());
        EXPECT_EQ(distinct.size(), expectedCount) << "a number was given out twice";
        for (qlonglong n = 1; n <= expectedCount; ++n)
            EXPECT_TRUE(distinct.contains(n)) << "number " << n << " was skipped";
        EXPECT_EQ(scalar(QStringLiteral("SELECT last_no FROM test_counter WHERE kind = 1")).toLongLong(), expectedCount);
    }
};

TEST_P(NextNumberTest, ConnectionsInThreadsNeverShareANumber)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 25;
    std::mutex mutex;
    QList<qlonglong> numbers;
    QStringList errors;
    QList<QThread*> threads;
    for (int t = 0; t < Threads; ++t) {
        threads.append(QThread::create([&] {
            try {
                auto connection = openConnection();
                CallLayer layer(*connection);
                for (int i = 0; i < PerThread; ++i) {
                    QList<BoundParam> params{{QStringLiteral("Kind"), 1}, {QStringLiteral("Number"), QVariant()}};
                    layer.run(QStringLiteral("Exec Test_NextNumber :Kind, :Number out"), params);
                    const std::lock_guard lock(mutex);
                    numbers.append(params.at(1).value.toLongLong());
                }
            } catch (const DbError& error) {
                const std::lock_guard lock(mutex);
                errors.append(error.message());
            }
        }));
    }
    for (QThread* thread : threads)
        thread->start();
    for (QThread* thread : threads) {
        thread->wait();
        delete thread;
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    expectEachNumberOnce(numbers, Threads * PerThread);
}

TEST_P(NextNumberTest, WorkstationProcessesNeverShareANumber)
{
    constexpr int Processes = 3;
    constexpr int PerProcess = 30;
    QList<QProcess*> workers;
    for (int p = 0; p < Processes; ++p) {
        auto* worker = new QProcess;
        worker->start(QStringLiteral(QVDB_NEXT_NUMBER_WORKER), {url(), QString::number(PerProcess)});
        workers.append(worker);
    }
    QList<qlonglong> numbers;
    for (QProcess* worker : workers) {
        EXPECT_TRUE(worker->waitForFinished(300000));
        EXPECT_EQ(worker->exitCode(), 0) << worker->readAllStandardError().toStdString();
        for (const QByteArray& line : worker->readAllStandardOutput().split('\n')) {
            if (!line.isEmpty())
                numbers.append(line.toLongLong());
        }
        delete worker;
    }
    expectEachNumberOnce(numbers, Processes * PerProcess);
}

QVDB_INSTANTIATE_BACKENDS(NextNumberTest);

} // namespace
