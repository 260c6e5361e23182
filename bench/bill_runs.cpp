// Writing off and taking back bills, and checking the bill ledger, at two
// sizes in the same run: the procedures store runs, so the large case should
// cost what the small one does (goal: within 2x).
//   - write-off ("Exec QVRate_FAB1_WriteOff") of 100 and of 100,000
//     consecutive bills;
//   - recovery ("Exec QVFiacct_Recover_Bill") of the rest of a range of 100
//     and of 10,000,000 bills;
//   - the ledger check of 100,000 ranges of 100 bills and of 100,000 ranges of
//     10,000,000 bills, each range with a written-off run;
// each against a raw baseline in the same run: one bound INSERT of the run
// plus one UPDATE of the range in a transaction, and a plain read of the
// ledger's rows.  SQLite always; PostgreSQL when QV_TEST_PG_URL names a server.
#include "ScratchDatabase.h"
#include "TimeReporter.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "procedures/QvBillLedger.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>
#include <memory>

namespace {

using qvdb::Backend;

// Width of the zero-padded number after a bill's prefix: number("WS", 2) gives
// "WS000000000000002", and range() stores prefix length plus this width (17 for a two-letter
// prefix) as FAA10.
constexpr int Digits = 15;
// Iterations of each run case; printRatios needs the same count, because Iterations() puts
// "/iterations:200" into each benchmark's name.
constexpr int Operations = 200;
// Ranges in each ledger database. ledgerDatabase rebuilds only when FAA1 holds a different count,
// and BM_Ledger expects the report to count exactly this many.
constexpr int LedgerRanges = 100'000;

// A scratch database for one backend, migrated and seeded with one BCK1, BCE1 and AAK1 row that
// every range and call below refers to (AAK01 2, BCE01 1).
class BenchDatabase {
public:
    explicit BenchDatabase(Backend backend) : m_scratch(backend, QStringLiteral("runs"), qvbench::testServerUrl())
    {
        m_db = qvdb::Connection::open(m_scratch.url());
        // The schema must exist before the seed rows and ranges are inserted.
        qvdb::Schema::migrate(*m_db);
        for (const char* statement : {"INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')",
                                      "INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('1001', '王芳', 1, '04')",
                                      "INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')"})
            qvdb::runBound(*m_db, QString::fromUtf8(statement), {});
    }

    qvdb::Connection& db() { return *m_db; }

    // A range of `size` bills under `prefix`, its first bill drawn; its id.
    int range(const QString& prefix, qint64 first, qint64 size)
    {
        // Inclusive last bill: first 1 and size 100 give last 100.
        const qint64 last = first + size - 1;
        // One FAA1 row per range. FAA06/FAA07 and FAA08/FAA09 hold the first and last bill as text
        // and as number, FAA15 the first bill's number, and FAA17 starts at size - 1. For 100
        // bills that is 99. RETURNING hands back the new FAA01 without a second query.
        QSqlQuery inserted = qvdb::runBound(
            *m_db,
            QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA15, FAA17, FAA28,"
                           " BCE01, BCE03A) VALUES (2, ?, ?, ?, ?, ?, ?, '2026-12-01', ?, ?, '01000', 1, '王芳') RETURNING FAA01"),
            {prefix, number(prefix, first), number(prefix, last), first, last, static_cast<int>(prefix.size()) + Digits,
             number(prefix, first), size - 1});
        // Moves onto the single returned row; value(0) has nothing to read before this.
        inserted.next();
        return inserted.value(0).toInt();
    }

    // Left-pads with zeros to Digits: number("RS", 101) is "RS000000000000101". rightJustified
    // does not truncate by default, so a longer value comes through whole.
    static QString number(const QString& prefix, qint64 value) { return prefix + QString::number(value).rightJustified(Digits, u'0'); }

private:
    qvbench::ScratchDatabase m_scratch;   // outlives the connection
    std::unique_ptr<qvdb::Connection> m_db;
};

// Built lazily by database(). main clears it before benchmark::Shutdown, so the connections and
// scratch databases close while the QCoreApplication still exists.
std::map<std::pair<Backend, int>, std::unique_ptr<BenchDatabase>> g_databases;

// One database per backend and purpose (0 write-off and recovery, 1 and 2
// the two ledgers), so that no case sees another's rows.
BenchDatabase& database(Backend backend, int purpose)
{
    // operator[] makes an empty slot on first use. A skipped PostgreSQL case returns before
    // reaching here, so it never creates a database.
    auto& slot = g_databases[{backend, purpose}];
    if (!slot)
        slot = std::make_unique<BenchDatabase>(backend);
    return *slot;
}

Backend backendOf(const benchmark::State& state)
{
    // The "pg" argument: 0 selects SQLite, any other value PostgreSQL.
    return state.range(0) == 0 ? Backend::SQLite : Backend::PostgreSQL;
}

bool skipWithoutServer(benchmark::State& state)
{
    // Only PostgreSQL cases need a server. The caller returns on true, before its timed loop.
    if (backendOf(state) == Backend::PostgreSQL && qEnvironmentVariableIsEmpty("QV_TEST_PG_URL")) {
        state.SkipWithError("QV_TEST_PG_URL not set");
        return true;
    }
    return false;
}

// Successive write-offs of `bills` consecutive bills of one large range.
void BM_WriteOff(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    const qint64 bills = state.range(1);
    BenchDatabase& bench = database(backendOf(state), 0);
    // WS and WL ranges share database 0, so separate prefixes keep their bill numbers apart.
    const QString prefix = bills == 100 ? QStringLiteral("WS") : QStringLiteral("WL");
    // A billion bills leaves ample room. 200 write-offs of 100,000 use 20,000,000 of them.
    const int range = bench.range(prefix, 1, 1'000'000'000);
    qvdb::CallLayer calls(bench.db());
    // Bill 1 counts as drawn (FAA17 is size - 1), so write-offs start at bill 2.
    qint64 next = 2;
    for (auto _ : state) {
        // FAA08 and FAA09 bound this iteration's run. With 100 bills the first call writes off 2
        // to 101, and the next call 102 to 201.
        QList<qvdb::BoundParam> params = {{QStringLiteral("FAA01"), range}, {QStringLiteral("AAK01"), 2},
                                          {QStringLiteral("BCE01"), 1},
                                          {QStringLiteral("FAB08"), QDateTime(QDate(2026, 12, 20), QTime(9, 0))},
                                          {QStringLiteral("FAA08"), next}, {QStringLiteral("FAA09"), next + bills - 1}};
        // The named placeholders are filled from params by matching names.
        calls.run(QStringLiteral("Exec QVRate_FAB1_WriteOff :FAA01 , :AAK01 , :BCE01 , :FAB08 , :FAA08 , :FAA09 "), params, false);
        next += bills;
    }
}

// Taking back the rest of a fresh range of `bills` bills (its first drawn).
void BM_Recover(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    const qint64 bills = state.range(1);
    BenchDatabase& bench = database(backendOf(state), 0);
    // RS and RL keep the two sizes' bill numbers apart in database 0.
    const QString prefix = bills == 100 ? QStringLiteral("RS") : QStringLiteral("RL");
    qvdb::CallLayer calls(bench.db());
    qint64 first = 1;
    for (auto _ : state) {
        // Creating the fresh range is excluded from the time, so only the procedure call is
        // measured.
        state.PauseTiming();
        const int range = bench.range(prefix, first, bills);
        state.ResumeTiming();
        // StartBill and EndBill span the whole new range: the first iteration at 100 bills sends
        // RS000000000000001 to RS000000000000100.
        QList<qvdb::BoundParam> params = {{QStringLiteral("FAA01"), range},
                                          {QStringLiteral("StartBill"), BenchDatabase::number(prefix, first)},
                                          {QStringLiteral("EndBill"), BenchDatabase::number(prefix, first + bills - 1)},
                                          {QStringLiteral("Remark"), QStringLiteral("交回")},
                                          {QStringLiteral("Empname"), QStringLiteral("王芳")}};
        calls.run(QStringLiteral("Exec QVFiacct_Recover_Bill :FAA01 , :StartBill , :EndBill , :Remark , :Empname"), params, false);
        // Ranges follow one another without overlap. 200 ranges of 10,000,000 end at bill
        // 2,000,000,000, well within 15 digits.
        first += bills;
    }
}

// Raw baseline: the run and the range's count written by hand.
void BM_RawRun(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    BenchDatabase& bench = database(backendOf(state), 0);
    // Same shape as the write-off's range, under its own prefix.
    const int range = bench.range(QStringLiteral("XR"), 1, 1'000'000'000);
    qint64 next = 2;
    for (auto _ : state) {
        // Both statements run in one transaction, the same work BM_WriteOff at 100 bills does
        // through the procedure.
        bench.db().beginWrite();
        qvdb::runBound(bench.db(),
                       QStringLiteral("INSERT INTO FAF1 (FAA01, AAK01, FAF02, FAF03, FAF04, FAF05, FAF06, FAF07, FAF08, FAF10,"
                                      " BCE01, BCE03) VALUES (?, 2, 1, ?, ?, ?, ?, 100, '2026-12-20 09:00:00.000',"
                                      " '2026-12-20 09:00:00.000', 1, '王芳')"),
                       {range, BenchDatabase::number(QStringLiteral("XR"), next), BenchDatabase::number(QStringLiteral("XR"), next + 99),
                        next, next + 99});
        // Takes the 100 bills just inserted off the range's count.
        qvdb::runBound(bench.db(), QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 - 100 WHERE FAA01 = ?"), {range});
        bench.db().commit();
        next += 100;
    }
}

// A database of 100,000 ranges of `bills` bills, each with one written-off run.
BenchDatabase& ledgerDatabase(Backend backend, qint64 bills)
{
    // Purpose 1 for the 100-bill ledger and 2 for the large one. BM_Ledger and BM_RawLedgerRead at
    // the same size therefore share one database.
    BenchDatabase& bench = database(backend, bills == 100 ? 1 : 2);
    QSqlQuery count = qvdb::runBound(bench.db(), QStringLiteral("SELECT COUNT(*) FROM FAA1"), {});
    // Already built by an earlier case in this run, so it is reused as is.
    if (count.next() && count.value(0).toInt() == LedgerRanges)
        return bench;
    // All 100,000 ranges and runs go in one transaction instead of one commit per statement.
    bench.db().beginWrite();
    for (int i = 0; i < LedgerRanges; ++i) {
        // i is promoted to qint64 against bills. At 10,000,000 bills the last range starts near
        // 1e12, which still fits 15 digits.
        const qint64 first = 1 + i * bills;
        const int range = bench.range(QStringLiteral("L"), first, bills);
        // Each run covers first + 1 to first + bills / 2. For bills 100 and i 0, that is bills 2
        // to 51, a count of 50.
        qvdb::runBound(bench.db(),
                       QStringLiteral("INSERT INTO FAF1 (FAA01, AAK01, FAF02, FAF03, FAF04, FAF05, FAF06, FAF07, FAF08, FAF10,"
                                      " BCE01, BCE03) VALUES (?, 2, 1, ?, ?, ?, ?, ?, '2026-12-20 09:00:00.000',"
                                      " '2026-12-20 09:00:00.000', 1, '王芳')"),
                       {range, BenchDatabase::number(QStringLiteral("L"), first + 1),
                        BenchDatabase::number(QStringLiteral("L"), first + bills / 2), first + 1, first + bills / 2, bills / 2});
        // Takes the run off the range's count: 99 - 50 leaves 49 for bills 100.
        qvdb::runBound(bench.db(), QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 - ? WHERE FAA01 = ?"), {bills / 2, range});
    }
    bench.db().commit();
    return bench;
}

void BM_Ledger(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    BenchDatabase& bench = ledgerDatabase(backendOf(state), state.range(1));
    for (auto _ : state) {
        const qvdb::LedgerReport report = qvdb::checkBillLedger(bench.db());
        // A wrong result marks the case as failed, so its times are not taken as valid.
        if (!report.balanced() || report.ranges != LedgerRanges)
            state.SkipWithError("the ledger does not balance");
    }
}

// Raw baseline: reading the rows the ledger reads, nothing computed.
void BM_RawLedgerRead(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    BenchDatabase& bench = ledgerDatabase(backendOf(state), state.range(1));
    for (auto _ : state) {
        qint64 sum = 0;
        // Column 0 is FAA01 in both statements. Summing it makes every row be fetched and used.
        for (const char* sql : {"SELECT FAA01, AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA15, FAA17, FAH01 FROM FAA1",
                                "SELECT FAA01, FAF02, FAF05, FAF06, FAF07, FAF03, FAF04 FROM FAF1"}) {
            qvdb::ResultSet rows = qvdb::runDirect(bench.db(), QString::fromLatin1(sql), {});
            while (rows.next())
                sum += rows.value(0).toLongLong();
        }
        // Keeps the compiler from discarding the read loop.
        benchmark::DoNotOptimize(sum);
    }
}

// ArgNames and Iterations give names such as "BM_RawRun/pg:0/iterations:200", which printRatios
// rebuilds. The raw ledger read runs only at 100 bills.
BENCHMARK(BM_RawRun)->ArgNames({"pg"})->Args({0})->Args({1})->Iterations(Operations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteOff)
    ->ArgNames({"pg", "bills"})
    ->Args({0, 100})->Args({0, 100'000})->Args({1, 100})->Args({1, 100'000})
    ->Iterations(Operations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Recover)
    ->ArgNames({"pg", "bills"})
    ->Args({0, 100})->Args({0, 10'000'000})->Args({1, 100})->Args({1, 10'000'000})
    ->Iterations(Operations)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawLedgerRead)->ArgNames({"pg", "bills"})->Args({0, 100})->Args({1, 100})->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ledger)
    ->ArgNames({"pg", "bills"})
    ->Args({0, 100})->Args({0, 10'000'000})->Args({1, 100})->Args({1, 10'000'000})
    ->Iterations(5)->Unit(benchmark::kMillisecond);

void printRatios(const qvbench::TimeReporter& times)
{
    // Rebuilds a run's name, e.g. ("BM_WriteOff", "1", "100000", 200) gives
    // "BM_WriteOff/pg:1/bills:100000/iterations:200". It must match the registrations exactly or
    // the lookups miss.
    const auto name = [](const char* bench, const char* pg, const char* bills, int iterations) {
        std::string n = std::string(bench) + "/pg:" + pg;
        if (bills)
            n += std::string("/bills:") + bills;
        return n + "/iterations:" + std::to_string(iterations);
    };
    for (const char* pg : {"0", "1"}) {
        const std::string raw = name("BM_RawRun", pg, nullptr, Operations);
        const std::string w100 = name("BM_WriteOff", pg, "100", Operations);
        const std::string wBig = name("BM_WriteOff", pg, "100000", Operations);
        const std::string r100 = name("BM_Recover", pg, "100", Operations);
        const std::string rBig = name("BM_Recover", pg, "10000000", Operations);
        const std::string l100 = name("BM_Ledger", pg, "100", 5);
        const std::string lBig = name("BM_Ledger", pg, "10000000", 5);
        const std::string lRaw = name("BM_RawLedgerRead", pg, "100", 5);
        // A backend without a recorded raw run is left out of the printout.
        if (!times.has(raw))
            continue;
        // Large over small should stay at or below 2. The second ratio of each line compares the
        // procedure with the hand-written baseline.
        std::cout << (pg[0] == '0' ? "SQLite" : "PostgreSQL") << ":\n"
                  << "  write off 100,000 / write off 100 bills = " << times.time(wBig) / times.time(w100)
                  << " (goal <= 2); write off 100 / raw run = " << times.time(w100) / times.time(raw) << "\n"
                  << "  recover rest of 10,000,000 / of 100 bills = " << times.time(rBig) / times.time(r100)
                  << " (goal <= 2); recover 100 / raw run = " << times.time(r100) / times.time(raw) << "\n"
                  << "  ledger of 100,000 ranges of 10,000,000 / of 100 bills = " << times.time(lBig) / times.time(l100)
                  << " (goal <= 2); ledger / raw read of its rows = " << times.time(l100) / times.time(lRaw) << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's SQL layer needs the application object before any connection opens.
    QCoreApplication app(argc, argv);
    // Consumes the benchmark flags, such as a filter, before the runs.
    benchmark::Initialize(&argc, argv);
    qvbench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    g_databases.clear();
    benchmark::Shutdown();
    return 0;
}
