// The collection editor over a debtor with many open receivable lines: a
// demo database (the lines report "ZD.1AccountDueInfo" and the settings as
// the demo seeds them) with three more units owing on 1,000, 10,000 and
// 100,000 open lines.
//
//   BM_RawSelect       the lines report's statement for the 10,000-line
//                      unit stepped through sqlite3 with every value read
//                      (amounts divided in the statement), the baseline;
//   BM_RawSelectByUnit the same lines read through the unit's index (the
//                      report's statement, written for both debtor kinds,
//                      scans every open line), for reference;
//   BM_LoadAndSpread   what the editor does after the unit is picked: the
//                      report run through the host's condition service and
//                      the query runner into the editor's memory table, its
//                      sums, and the paid amount (the demo's setting: the
//                      selected total) spread over every line;
//   BM_Spread/N        the editor's spread alone over N loaded lines (each
//                      iteration pays every line in full, the next one
//                      nothing, so every line is written each time).
//
// Printed at the end: load and spread / raw select (goal: within 3), and the
// spread's time per line at each N (linear: about the same at every N).
// SQLite; with QV_BENCH_PG_URL or QV_TEST_PG_URL set, BM_LoadAndSpreadPg
// runs the same load and spread on PostgreSQL (against the SQLite baseline,
// for reference).
//
// Measured (shared two-core machine, wall / CPU): raw select 63 / 51 ms,
// through the unit's index 15 / 12 ms; load and spread 75 / 65 ms (ratio
// 1.2, 5.0 to the index read), on PostgreSQL 36 / 20 ms; the spread 1.16,
// 1.03 and 1.10 us a line at 1,000, 10,000 and 100,000 lines (CPU 1.07,
// 0.76, 0.61).  Before the editor found its fields once instead of by name
// per line: load and spread 139 / 97 ms, the spread 2.6 us a line.
#include "ScratchDatabase.h"

#include "entry/uModuleEntry.h"
#include "ConditionDialog.h"
#include "HostApplication.h"
#include "HostLibrary.h"
#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"
#include "receivable/QVRate_VCI1_Edit.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "demo/QvDemoData.h"
#include "schema/QvSchema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <iostream>
#include <map>
#include <memory>

namespace {

using qvdb::Backend;

constexpr int Lines = 10000;
const int SpreadSizes[] = {1000, 10000, 100000};

QString UnitName(int lines)
{
    return QStringLiteral("基准单位%1").arg(lines);
}

// The demo's lines report with dbo.Money written out (the stored count of
// 1/10000 divided) and its parameters for a unit by name.
const char* const RawLinesSelect =
    "SELECT d.VDF01 AS VBL01, 1 AS selected, d.VDF03 AS Type, (d.VDF04 - d.VDF05) / 10000.0 AS VDF04,"
    " 0 / 10000.0 AS VDF05, l.VBL14, l.VBL18, e.BCE03, d.VAA01, d.BAQ01"
    " FROM VDF1 d JOIN BCE1 e ON e.BCE01 = d.BCE01 LEFT JOIN VBL1 l ON l.VBL01 = d.VBL01"
    " LEFT JOIN BAQ1 u ON u.BAQ01 = d.BAQ01"
    " WHERE d.VDF06 = 0 AND ((:AType = '1' AND u.BAQ03 = :BAQ03)"
    " OR (:AType = '0' AND CAST(d.VAA01 AS varchar(20)) = :VAA01)) ORDER BY d.VDF07, d.VDF01";

// The same lines read the way an index on the unit reads them (the report's
// statement, written for both debtor kinds, scans every open line).
const char* const RawUnitLinesSelect =
    "SELECT d.VDF01 AS VBL01, 1 AS selected, d.VDF03 AS Type, (d.VDF04 - d.VDF05) / 10000.0 AS VDF04,"
    " 0 / 10000.0 AS VDF05, l.VBL14, l.VBL18, e.BCE03, d.VAA01, d.BAQ01"
    " FROM VDF1 d JOIN BCE1 e ON e.BCE01 = d.BCE01 LEFT JOIN VBL1 l ON l.VBL01 = d.VBL01"
    " WHERE d.BAQ01 = (SELECT BAQ01 FROM BAQ1 WHERE BAQ03 = :BAQ03) AND d.VDF06 = 0 ORDER BY d.VDF07, d.VDF01";

// A migrated demo database with the three units and their open lines: a
// SQLite file, or a database of its own on a PostgreSQL server (dropped at
// the end).
class TDueDatabase {
public:
    TDueDatabase(Backend backend, const QString& serverUrl) : m_scratch(backend, QStringLiteral("dues"), serverUrl)
    {
        std::unique_ptr<qvdb::Connection> db = qvdb::Connection::open(m_scratch.url());
        qvdb::Schema::migrate(*db);
        qvdb::DemoOptions demo;
        demo.days = 2;
        demo.lastDay = QDate(2026, 12, 1);
        demo.password = QStringLiteral("bench-only");
        demo.passwordCost = qvdb::HashCost::Minimum;
        qvdb::DemoData::seed(*db, demo);
        QSqlQuery collector = qvdb::runBound(*db, QStringLiteral("SELECT MIN(BCE01) FROM BCE1"), {});
        collector.next();
        m_collector = collector.value(0).toInt();
        collector.finish();
        const QString numbers = backend == Backend::SQLite
            ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)")
            : QStringLiteral("WITH n(i) AS (SELECT generate_series(1, CAST(? AS integer)))");
        // Dues of 1.0001 to 99.9999 (a count of 1/10000 on SQLite, numeric(18,4) on PostgreSQL).
        const QString due = backend == Backend::SQLite ? QStringLiteral("10001 + (i * 7919) % 989999")
                                                       : QStringLiteral("(10001 + (i * 7919) % 989999) / 10000.0");
        const QString at = backend == Backend::SQLite
            ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%S.000', '2026-01-01', '+' || (i % 300) || ' days')")
            : QStringLiteral("TIMESTAMP '2026-01-01' + (i % 300) * INTERVAL '1 day'");
        for (const int lines : SpreadSizes) {
            qvdb::runBound(*db, QStringLiteral("INSERT INTO BAQ1 (BAQ02, BAQ03) VALUES (?, ?)"),
                           {QStringLiteral("BENCH%1").arg(lines), UnitName(lines)});
            qvdb::runBound(*db,
                           numbers + QStringLiteral(" INSERT INTO VDF1 (BAQ01, VDF03, VDF04, VDF07, BCE01) SELECT")
                               + QStringLiteral(" (SELECT BAQ01 FROM BAQ1 WHERE BAQ02 = ?), '单位记账', ") + due + u',' + at
                               + QStringLiteral(", ? FROM n"),
                           {lines, QStringLiteral("BENCH%1").arg(lines), m_collector});
        }
        qvdb::runBound(*db, QStringLiteral("ANALYZE"), {});
    }

    QString Url() const { return m_scratch.url(); }
    QString File() const { return m_scratch.file(); }
    int Collector() const { return m_collector; }

private:
    qvbench::ScratchDatabase m_scratch;
    int m_collector = 0;
};

TDueDatabase& Sqlite()
{
    static TDueDatabase database(Backend::SQLite, QString());
    return database;
}

std::unique_ptr<TDueDatabase>& Postgres()
{
    static std::unique_ptr<TDueDatabase> database;
    return database;
}

// The module started against a real host library, signed in as the
// collector; Use() points the host library and the module at a database.
class TBenchModule {
public:
    TBenchModule()
    {
        qvhost::LibraryOptions options;
        options.logFile = QStringLiteral("-");
        options.configDir = m_config.path();
        options.scriptsDir = QStringLiteral(QV_SCRIPTS_DIR);
        m_library = qvhost::HostLibrary::create(options);
        m_library->openDatabase(Sqlite().Url());
        m_library->setLoginValue(QStringLiteral("Empid"), QString::number(Sqlite().Collector()));
        m_library->setLoginValue(QStringLiteral("EmpName"), QStringLiteral("收款员"));
        m_host = qvhost::HostApplication::create({});
        m_host->setLibrary(m_library.get());
        // The service the editor's lines report is run through.
        m_conditions = QvPtr<IQVExtention>::adopt(
            new qvhost::ConditionService(qvhost::libraryConditionServices(*m_host.get(), *m_library.get())));
        m_host->registerModule(qvhost::ConditionService::Name, m_conditions.get());
        StartFiacctModule();
        QvApplication->SetHost(m_host.get());
        QvApplication->Attach();
        CoreDM->SetConnection(Sqlite().Url(), 30);
    }
    ~TBenchModule()
    {
        StopFiacctModule();
        m_host->unregisterModule(qvhost::ConditionService::Name);
    }

    void Use(const TDueDatabase& database)
    {
        m_library->openDatabase(database.Url());
        CoreDM->SetConnection(database.Url(), 30);
    }

private:
    QTemporaryDir m_config;
    QvPtr<qvhost::HostLibrary> m_library;
    QvPtr<qvhost::HostApplication> m_host;
    QvPtr<IQVExtention> m_conditions;
};

std::unique_ptr<TBenchModule> TheModule;

TBenchModule& Module()
{
    if (!TheModule)
        TheModule = std::make_unique<TBenchModule>();
    return *TheModule;
}

std::map<std::string, double> Seconds;   // per iteration, by case

// Every line paid in full: the paid amounts add up to the due.
bool AllPaid(TfrmQVRate_VCI1_Edit& editor)
{
    TMemTable& lines = editor.Lines();
    for (lines.First(); !lines.Eof(); lines.Next())
        if (lines.FieldByName(QStringLiteral("VDF05")).AsCurrency() != lines.FieldByName(QStringLiteral("VDF04")).AsCurrency())
            return false;
    return true;
}

// Steps a raw select of the 10,000-line unit's lines, every value read.
void RawSelect(benchmark::State& state, const char* statement, const char* name)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(Sqlite().File().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    const QByteArray unit = UnitName(Lines).toUtf8();
    int rows = 0;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, statement, -1, &select, nullptr);
        const auto bind = [select](const char* parameter, const char* value) {
            if (const int index = sqlite3_bind_parameter_index(select, parameter); index > 0)
                sqlite3_bind_text(select, index, value, -1, SQLITE_STATIC);
        };
        bind(":AType", "1");
        bind(":BAQ03", unit.constData());
        bind(":VAA01", "0");
        const int columns = sqlite3_column_count(select);
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(select, column));
            ++rows;
        }
        sqlite3_finalize(select);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        total += timer.nsecsElapsed() / 1e9;
    }
    sqlite3_close(db);
    if (rows != Lines)
        state.SkipWithError("the raw select missed lines");
    state.counters["rows"] = rows;
    Seconds[name] = total / static_cast<double>(state.iterations());
}

void BM_RawSelect(benchmark::State& state)
{
    RawSelect(state, RawLinesSelect, "raw");
}
BENCHMARK(BM_RawSelect)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_RawSelectByUnit(benchmark::State& state)
{
    RawSelect(state, RawUnitLinesSelect, "raw-unit");
}
BENCHMARK(BM_RawSelectByUnit)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The editor's load and spread of the 10,000-line unit on a database.
void LoadAndSpread(benchmark::State& state, const TDueDatabase& database, const char* name)
{
    Module().Use(database);
    TfrmQVRate_VCI1_Edit editor;
    const QString condition = TfrmQVRate_VCI1_Edit::DebtorCondition(0, UnitName(Lines), 1);
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        editor.LoadLines(condition, false);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        total += timer.nsecsElapsed() / 1e9;
    }
    if (editor.Lines().RecordCount() != Lines || !AllPaid(editor))
        state.SkipWithError("the editor did not pay every line");
    Seconds[name] = total / static_cast<double>(state.iterations());
}

void BM_LoadAndSpread(benchmark::State& state)
{
    LoadAndSpread(state, Sqlite(), "load");
}
BENCHMARK(BM_LoadAndSpread)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_LoadAndSpreadPg(benchmark::State& state)
{
    if (!Postgres()) {
        state.SkipWithError("no PostgreSQL server (QV_BENCH_PG_URL or QV_TEST_PG_URL)");
        return;
    }
    LoadAndSpread(state, *Postgres(), "load-pg");
}
BENCHMARK(BM_LoadAndSpreadPg)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Spread(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Module().Use(Sqlite());
    TfrmQVRate_VCI1_Edit editor;
    editor.LoadLines(TfrmQVRate_VCI1_Edit::DebtorCondition(0, UnitName(count), 1), false);
    const QString due = QString::fromStdString(editor.Header().FieldByName(QStringLiteral("VCI04")).AsCurrency().toString(4));
    if (editor.Lines().RecordCount() != count) {
        state.SkipWithError("the lines were not loaded");
        return;
    }
    bool full = false;
    double total = 0;
    for (auto _ : state) {
        full = !full;
        QElapsedTimer timer;
        timer.start();
        editor.PaidEntered(full ? due : QStringLiteral("0"));
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        total += timer.nsecsElapsed() / 1e9;
    }
    if (full && !AllPaid(editor))
        state.SkipWithError("the spread did not pay every line");
    state.SetItemsProcessed(state.iterations() * count);
    const double perLine = total / static_cast<double>(state.iterations()) / count;
    state.counters["ns_per_line"] = perLine * 1e9;
    Seconds["spread/" + std::to_string(count)] = perLine;
}
BENCHMARK(BM_Spread)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Sqlite();
    if (const QString server = qvbench::benchServerUrl(); !server.isEmpty())
        Postgres() = std::make_unique<TDueDatabase>(Backend::PostgreSQL, server);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    TheModule.reset();
    const double raw = Seconds["raw"];
    std::cout << "open lines " << Lines << ": raw select " << raw * 1000 << " ms, editor load and spread "
              << Seconds["load"] * 1000 << " ms, ratio " << (raw > 0 ? Seconds["load"] / raw : 0) << " (goal <= 3)\n";
    if (const double byUnit = Seconds["raw-unit"]; byUnit > 0)
        std::cout << "raw select through the unit's index " << byUnit * 1000 << " ms, editor load and spread / it "
                  << Seconds["load"] / byUnit << '\n';
    if (Seconds.count("load-pg"))
        std::cout << "PostgreSQL editor load and spread " << Seconds["load-pg"] * 1000 << " ms, / SQLite raw select "
                  << (raw > 0 ? Seconds["load-pg"] / raw : 0) << '\n';
    for (const int count : SpreadSizes)
        if (const auto found = Seconds.find("spread/" + std::to_string(count)); found != Seconds.end())
            std::cout << "spread over " << count << " lines: " << found->second * 1e9 << " ns per line\n";
    Postgres().reset();
    return 0;
}
