// Next-bill-number throughput: drawers on separate connections call
// QVRate_NextBill_Data through the call layer, against the raw baseline of a
// single-row "UPDATE … counter" transaction on the same backend, in the same
// run.  SQLite always; PostgreSQL when QV_TEST_PG_URL names a server.  The
// ratio drawn/raw is printed at the end for each backend and thread count.
#include "connection/QvBoundQuery.h"
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>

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

    // Removes the server database made for the run.
    static void dropAll()
    {
        std::lock_guard guard(s_lock);
        for (auto& [backend, database] : s_databases)
            if (backend == Backend::PostgreSQL)
                qvdb::runBound(*qvdb::Connection::open(database->m_serverUrl),
                               QStringLiteral("DROP DATABASE IF EXISTS %1").arg(database->m_name), {});
        s_databases.clear();
    }

    QString url() const { return m_url; }
    int cashier() const { return 1; }

private:
    explicit BenchDatabase(Backend backend)
    {
        if (backend == Backend::SQLite) {
            m_url = QStringLiteral("sqlite:") + m_folder.filePath(QStringLiteral("bench.db"));
        } else {
            QUrl server(qEnvironmentVariable("QV_TEST_PG_URL"));
            m_serverUrl = server.toString();
            m_name = QStringLiteral("qvbench_%1").arg(QRandomGenerator::system()->generate());
            qvdb::runBound(*qvdb::Connection::open(m_serverUrl), QStringLiteral("CREATE DATABASE %1").arg(m_name), {});
            server.setPath(u'/' + m_name);
            m_url = server.toString();
        }
        auto db = qvdb::Connection::open(m_url);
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

    QTemporaryDir m_folder;
    QString m_url;
    QString m_serverUrl;
    QString m_name;
};

bool skipWithoutServer(benchmark::State& state, Backend backend)
{
    if (backend == Backend::PostgreSQL && qEnvironmentVariableIsEmpty("QV_TEST_PG_URL")) {
        state.SkipWithError("QV_TEST_PG_URL is not set");
        return true;
    }
    return false;
}

void drawBills(benchmark::State& state, Backend backend)
{
    if (skipWithoutServer(state, backend))
        return;
    BenchDatabase* database = BenchDatabase::get(backend);
    auto connection = qvdb::Connection::open(database->url());
    qvdb::CallLayer calls(*connection);
    const QString statement =
        QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  ");
    for (auto _ : state) {
        QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), 2, qvdb::ParamDirection::InputOutput},
                                          {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                                          {QStringLiteral("BCE01"), database->cashier(), qvdb::ParamDirection::Input},
                                          {QStringLiteral("HostId"), 1, qvdb::ParamDirection::Input},
                                          {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
        calls.run(statement, params, false);
        benchmark::DoNotOptimize(params[1].value);
    }
    state.SetItemsProcessed(state.iterations());
}

void rawCounter(benchmark::State& state, Backend backend)
{
    if (skipWithoutServer(state, backend))
        return;
    BenchDatabase* database = BenchDatabase::get(backend);
    auto connection = qvdb::Connection::open(database->url());
    for (auto _ : state) {
        connection->beginWrite();
        QSqlQuery query = qvdb::runBound(*connection,
                                         QStringLiteral("UPDATE BenchCounter SET Value = Value + 1 WHERE Id = 1 RETURNING Value"), {});
        query.next();
        benchmark::DoNotOptimize(query.value(0));
        query.finish();
        connection->commit();
    }
    state.SetItemsProcessed(state.iterations());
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
        for (int threads : {1, 4, 8}) {
            benchmark::RegisterBenchmark((std::string("DrawBill/") + label).c_str(),
                                         [backend](benchmark::State& state) { drawBills(state, backend); })
                ->Threads(threads)->UseRealTime()->MinTime(1.0);
            benchmark::RegisterBenchmark((std::string("RawCounter/") + label).c_str(),
                                         [backend](benchmark::State& state) { rawCounter(state, backend); })
                ->Threads(threads)->UseRealTime()->MinTime(1.0);
        }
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
