// Issuing a bill range: the issue editor's batch ("Exec QVRate_FAA1_Update
// :XML,@FAA01 out") for a range of 100 bills and for a range of 10,000,000
// bills, against the raw baseline of one bound INSERT of an FAA1 row on the
// same backend in the same run.  A range is one row whatever its size, so the
// two sizes should cost the same; the run prints the ratio 10,000,000 / 100
// and the rows stored per issued range.  SQLite always; PostgreSQL when
// QV_TEST_PG_URL names a server.
#include "ScratchDatabase.h"
#include "TimeReporter.h"

#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>
#include <memory>

namespace {

using qvdb::Backend;

constexpr int Issues = 300;   // the same count for every case, so each meets the same number of ranges
constexpr int Digits = 15;

class BenchDatabase {
public:
    explicit BenchDatabase(Backend backend) : m_scratch(backend, QStringLiteral("issue"), qvbench::testServerUrl())
    {
        m_db = qvdb::Connection::open(m_scratch.url());
        qvdb::Schema::migrate(*m_db);
        for (const char* statement : {"INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')",
                                      "INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('1001', '王芳', 1, '04')",
                                      "INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')"})
            qvdb::runBound(*m_db, QString::fromUtf8(statement), {});
    }

    qvdb::Connection& db() { return *m_db; }

    // Rows of the range and bill-use tables together.
    qint64 storedRows()
    {
        QSqlQuery count = qvdb::runBound(*m_db, QStringLiteral("SELECT (SELECT COUNT(*) FROM FAA1) + (SELECT COUNT(*) FROM FAB1)"), {});
        return count.next() ? count.value(0).toLongLong() : 0;
    }

private:
    qvbench::ScratchDatabase m_scratch;   // outlives the connection
    std::unique_ptr<qvdb::Connection> m_db;
};

std::map<Backend, std::unique_ptr<BenchDatabase>> g_databases;
std::map<std::string, double> g_rowsPerIssue;

BenchDatabase& database(Backend backend)
{
    auto& slot = g_databases[backend];
    if (!slot)
        slot = std::make_unique<BenchDatabase>(backend);
    return *slot;
}

QString digits(qint64 value)
{
    return QString::number(value).rightJustified(Digits, u'0');
}

QString packet(const QString& prefix, qint64 first, qint64 last)
{
    return QStringLiteral("<Root><FAA><Ie RecordID=\"1\" FAA01=\"-1\" AAK01=\"2\" FAA05=\"%1\" FAA06=\"%1%2\" FAA07=\"%1%3\""
                          " FAA11=\"0\" FAA12=\"2026-12-01 00:00:00:000\" FAA25=\"0\" FAA28=\"01000\" BCE01=\"1\""
                          " BCE03A=\"王芳\" BCE03B=\"管理员\"/></FAA></Root>")
        .arg(prefix, digits(first), digits(last));
}

Backend backendOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? Backend::SQLite : Backend::PostgreSQL;
}

bool skipWithoutServer(benchmark::State& state)
{
    if (backendOf(state) == Backend::PostgreSQL && qEnvironmentVariableIsEmpty("QV_TEST_PG_URL")) {
        state.SkipWithError("QV_TEST_PG_URL not set");
        return true;
    }
    return false;
}

std::string caseName(const char* backend, qint64 bills)
{
    return std::string("BM_IssueRange/pg:") + backend + "/bills:" + std::to_string(bills) + "/iterations:" + std::to_string(Issues);
}

// The editor's batch for a range of `size` bills.
void BM_IssueRange(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    const qint64 size = state.range(1);
    BenchDatabase& bench = database(backendOf(state));
    qvdb::CallLayer calls(bench.db());
    const QString prefix = size == 100 ? QStringLiteral("S") : QStringLiteral("L");
    const qint64 rowsBefore = bench.storedRows();
    qint64 next = 1;
    for (auto _ : state) {
        QList<qvdb::BoundParam> params = {{QStringLiteral("XML"), packet(prefix, next, next + size - 1),
                                           qvdb::ParamDirection::Input}};
        qvdb::ResultSet result = calls.run(QStringLiteral("Declare @FAA01 int \nExec QVRate_FAA1_Update :XML,@FAA01 out \n"
                                                          "Select @FAA01 as FAA01 "),
                                           params);
        if (!result.next() || result.value(0).toInt() <= 0)
            state.SkipWithError("no range id returned");
        next += size;
    }
    g_rowsPerIssue[caseName(state.range(0) == 0 ? "0" : "1", size)] =
        static_cast<double>(bench.storedRows() - rowsBefore) / static_cast<double>(state.iterations());
}

// Raw baseline: one bound INSERT of an FAA1 row in a transaction.
void BM_RawRangeInsert(benchmark::State& state)
{
    if (skipWithoutServer(state))
        return;
    BenchDatabase& bench = database(backendOf(state));
    qint64 next = 1;
    for (auto _ : state) {
        bench.db().beginWrite();
        qvdb::runBound(bench.db(),
                       QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28,"
                                      " BCE01, BCE03A) VALUES (2, 'R', ?, ?, ?, ?, ?, '2026-12-01', 100, '01000', 1, '王芳')"),
                       {QStringLiteral("R") + digits(next), QStringLiteral("R") + digits(next + 99), next, next + 99, 1 + Digits});
        bench.db().commit();
        next += 100;
    }
}

BENCHMARK(BM_RawRangeInsert)->ArgNames({"pg"})->Args({0})->Args({1})->Iterations(Issues)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IssueRange)
    ->ArgNames({"pg", "bills"})
    ->Args({0, 100})
    ->Args({0, 10'000'000})
    ->Args({1, 100})
    ->Args({1, 10'000'000})
    ->Iterations(Issues)
    ->Unit(benchmark::kMicrosecond);

void printRatios(const qvbench::TimeReporter& times)
{
    for (const char* backend : {"0", "1"}) {
        const std::string small = caseName(backend, 100);
        const std::string large = caseName(backend, 10'000'000);
        const std::string raw = std::string("BM_RawRangeInsert/pg:") + backend + "/iterations:" + std::to_string(Issues);
        if (!times.has(small) || !times.has(large) || !times.has(raw))
            continue;
        std::cout << (backend[0] == '0' ? "SQLite" : "PostgreSQL") << ": issue 10,000,000 / issue 100 = "
                  << times.time(large) / times.time(small) << " (goal <= 2); issue 100 / raw insert = "
                  << times.time(small) / times.time(raw) << "; rows stored per range: 100 bills "
                  << g_rowsPerIssue[small] << ", 10,000,000 bills " << g_rowsPerIssue[large] << "\n";
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    qvbench::TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    g_databases.clear();
    benchmark::Shutdown();
    return 0;
}
