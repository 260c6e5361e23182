// Next-bill-number throughput: drawers on separate connections call
// QVRate_NextBill_Data through the call layer, against the raw baseline of a
// single-row "UPDATE … counter" transaction on the same backend, in the same
// run.  SQLite always; PostgreSQL when QV_TEST_PG_URL names a server.
//
//   DrawBill / RawCounter      1 and 4 threads, one after the other; the ratio
//                              drawn/raw is printed at the end;
//   DrawVsRaw/<backend>/8      8 drawers at once: each iteration is a round of
//                              1 s of draws and 1 s of raw counter updates
//                              (which goes first alternates), so both meet the
//                              same load; counters give the ratio's lowest,
//                              median and highest over the rounds (goal >= 0.7).
//
// Measured on a shared two-core machine, the code before and after the
// draw's rework run in turn (ratio low-high, median):
//   commits waiting for the disk (the normal case; fsync varies a lot here):
//     SQLite      before 0.61-2.10 (0.82-1.11)   after 0.29-1.80 (0.78-1.06)
//     PostgreSQL  before 0.24-0.86 (0.34-0.78)   after 0.38-1.39 (0.66-1.00)
//   commits nearly free (a quiet disk), as in the figures the work started from:
//     SQLite      before 0.45-0.63 (0.56)        after 0.82-0.93 (0.90)
//     PostgreSQL  before 0.14-0.27 (0.23-0.24)   after 0.50-0.64 (0.54)
//   no commit cost at all (SQLite file in /dev/shm, PostgreSQL
//   synchronous_commit off; CPU only):
//     SQLite      before 0.10-0.18 (0.15-0.17)   after 0.51-1.05 (0.74-0.82)
//     PostgreSQL  before 0.04-0.11 (0.09)        after 0.15-0.37 (0.24-0.32)
// The draw then kept one more round trip than the counter inside the range's
// lock (the locking SELECT, then the UPDATE that checks and takes the
// number).  On PostgreSQL the usual draw is now one statement, which holds
// the lock for one round trip as the counter does; same machine, busy with
// builds, the two versions in turn (ratio low-high, median):
//   commits waiting for the disk:
//     PostgreSQL  two statements 0.32-0.98          one statement 0.64-1.37 (1.05)
//   no commit cost at all (synchronous_commit off; CPU only):
//     PostgreSQL  two statements 0.13-0.33          one statement 0.16-0.34
// Where commits cost nothing the draw's own work (the call layer, a statement
// with its checks against a one-column update) keeps PostgreSQL below the goal.
#include "ScratchDatabase.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using qvdb::Backend;

// A database prepared once per backend: schema, one cashier and one issue
// range large enough for every draw of the run, and the baseline counter.
class BenchDatabase {
public:
    static BenchDatabase* get(Backend backend)
    {
        std::lock_guard guard(s_lock);
        auto& slot = s_databases[backend];
        if (!slot)
            slot.reset(new BenchDatabase(backend));
        return slot.get();
    }

    // Removes the databases made for the run (the server one dropped).
    static void dropAll()
    {
        std::lock_guard guard(s_lock);
        s_databases.clear();
    }

    QString url() const { return m_scratch.url(); }
    int cashier() const { return 1; }

private:
    explicit BenchDatabase(Backend backend) : m_scratch(backend, QStringLiteral("draw"), qvbench::testServerUrl())
    {
        auto db = qvdb::Connection::open(m_scratch.url());
        qvdb::Schema::migrate(*db);
        const QStringList setup = {
            QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')"),
            QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('1001', '王芳', 1, '04')"),
            QStringLiteral("INSERT INTO SysHost (HostName) VALUES ('SF-01')"),
            QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')"),
            QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
                           " VALUES (2, 'MZ', 'MZ000000001', 'MZ999999999', 1, 999999999, 11, '2026-01-01', 999999999,"
                           " '01000', 1, '王芳')"),
            QStringLiteral("CREATE TABLE BenchCounter (Id integer PRIMARY KEY, Value bigint NOT NULL)"),
            QStringLiteral("INSERT INTO BenchCounter (Id, Value) VALUES (1, 0)")};
        for (const QString& statement : setup)
            qvdb::runBound(*db, statement, {});
    }

    static inline std::mutex s_lock;
    static inline std::map<Backend, std::unique_ptr<BenchDatabase>> s_databases;

    qvbench::ScratchDatabase m_scratch;
};

bool skipWithoutServer(benchmark::State& state, Backend backend)
{
    if (backend == Backend::PostgreSQL && qvbench::testServerUrl().isEmpty()) {
        state.SkipWithError("QV_TEST_PG_URL is not set");
        return true;
    }
    return false;
}

// One draw through the call layer, as the module's windows ask for it.
void drawOne(qvdb::CallLayer& calls, const BenchDatabase& database)
{
    static const QString statement =
        QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  ");
    QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), 2, qvdb::ParamDirection::InputOutput},
                                      {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                                      {QStringLiteral("BCE01"), database.cashier(), qvdb::ParamDirection::Input},
                                      {QStringLiteral("HostId"), 1, qvdb::ParamDirection::Input},
                                      {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
    calls.run(statement, params, false);
    benchmark::DoNotOptimize(params[1].value);
}

// The baseline: one single-row counter update in a write transaction.
void countOne(qvdb::Connection& connection)
{
    connection.beginWrite();
    QSqlQuery query = qvdb::runBound(connection,
                                     QStringLiteral("UPDATE BenchCounter SET Value = Value + 1 WHERE Id = 1 RETURNING Value"), {});
    query.next();
    benchmark::DoNotOptimize(query.value(0));
    query.finish();
    connection.commit();
}

void drawBills(benchmark::State& state, Backend backend)
{
    if (skipWithoutServer(state, backend))
        return;
    BenchDatabase* database = BenchDatabase::get(backend);
    auto connection = qvdb::Connection::open(database->url());
    qvdb::CallLayer calls(*connection);
    for (auto _ : state)
        drawOne(calls, *database);
    state.SetItemsProcessed(state.iterations());
}

void rawCounter(benchmark::State& state, Backend backend)
{
    if (skipWithoutServer(state, backend))
        return;
    BenchDatabase* database = BenchDatabase::get(backend);
    auto connection = qvdb::Connection::open(database->url());
    for (auto _ : state)
        countOne(*connection);
    state.SetItemsProcessed(state.iterations());
}

// `threads` workers, each on a connection of its own, repeat `work` for
// `seconds` once all are connected; the operations done per second.
double runConcurrently(const BenchDatabase& database, int threads, double seconds, bool draw)
{
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            auto connection = qvdb::Connection::open(database.url());
            qvdb::CallLayer calls(*connection);
            ++ready;
            while (!go)
                std::this_thread::yield();
            long count = 0;
            while (!stop) {
                if (draw)
                    drawOne(calls, database);
                else
                    countOne(*connection);
                ++count;
            }
            done += count;
        });
    }
    while (ready < threads)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto start = std::chrono::steady_clock::now();
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
    for (std::thread& worker : workers)
        worker.join();
    return static_cast<double>(done) / std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void drawVsRaw(benchmark::State& state, Backend backend)
{
    if (skipWithoutServer(state, backend))
        return;
    const BenchDatabase* database = BenchDatabase::get(backend);
    const int threads = static_cast<int>(state.range(0));
    std::vector<double> ratios;
    double draws = 0, raws = 0;
    for (auto _ : state) {
        const bool drawFirst = ratios.size() % 2 == 0;
        const double first = runConcurrently(*database, threads, 1.0, drawFirst);
        const double second = runConcurrently(*database, threads, 1.0, !drawFirst);
        const double drawRate = drawFirst ? first : second;
        const double rawRate = drawFirst ? second : first;
        draws += drawRate;
        raws += rawRate;
        ratios.push_back(drawRate / rawRate);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["draws_per_s"] = draws / static_cast<double>(ratios.size());
    state.counters["raw_per_s"] = raws / static_cast<double>(ratios.size());
    state.counters["ratio_low"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_high"] = ratios.back();
}

// Keeps each run's rate and prints drawn/raw per backend and thread count.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (!run.error_occurred && rate != run.counters.end())
                m_rates[run.benchmark_name()] = rate->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void printRatios() const
    {
        for (const auto& [name, rate] : m_rates) {
            const std::string prefix = "DrawBill/";
            if (name.rfind(prefix, 0) != 0)
                continue;
            const auto raw = m_rates.find("RawCounter/" + name.substr(prefix.size()));
            if (raw != m_rates.end() && raw->second > 0)
                std::cout << "ratio " << name << " / raw counter: " << rate / raw->second << '\n';
        }
    }

private:
    std::map<std::string, double> m_rates;
};

void registerBenchmarks()
{
    for (const auto& [backend, label] : {std::pair(Backend::SQLite, "SQLite"), std::pair(Backend::PostgreSQL, "PostgreSQL")}) {
        for (int threads : {1, 4}) {
            benchmark::RegisterBenchmark((std::string("DrawBill/") + label).c_str(),
                                         [backend](benchmark::State& state) { drawBills(state, backend); })
                ->Threads(threads)->UseRealTime()->MinTime(1.0);
            benchmark::RegisterBenchmark((std::string("RawCounter/") + label).c_str(),
                                         [backend](benchmark::State& state) { rawCounter(state, backend); })
                ->Threads(threads)->UseRealTime()->MinTime(1.0);
        }
        benchmark::RegisterBenchmark((std::string("DrawVsRaw/") + label).c_str(),
                                     [backend](benchmark::State& state) { drawVsRaw(state, backend); })
            ->Arg(8)->Iterations(6)->UseRealTime()->Unit(benchmark::kMillisecond);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    registerBenchmarks();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatios();
    BenchDatabase::dropAll();
    benchmark::Shutdown();
    return 0;
}
