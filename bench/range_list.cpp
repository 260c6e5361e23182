// The range list of the bill management window: a bill kind with 100,000
// issue ranges, loaded and shown by TFrmQVFiacct_FAA1 (its first show reads
// the kinds and the ranges of the first kind, then the frame is painted).
//
//   BM_RawRangeSelect     the window's SELECT stepped through sqlite3 with
//                         every value read (the raw baseline);
//   BM_RangeListInWindow  the window on SQLite and, when QV_TEST_PG_URL names
//                         a server (tools/start-postgres.sh), on PostgreSQL,
//                         the two taken in turn within every iteration.
//
// Printed at the end: window / raw select on SQLite, and PostgreSQL window /
// SQLite window per iteration and their range (goal <= 1.3).  Wall time:
// the PostgreSQL side includes the server's work.
//
// Measured (shared two-core machine, runs of the code before and after in
// turn, PostgreSQL / SQLite low-high, median): before 0.80-2.63, medians
// 1.35-1.62; after 0.77-1.89, medians 0.94-1.46, the highest under a load
// average of 7-9 from other work; at a load of about 4: 0.85-1.33, medians
// 0.94-1.16.  SQLite window / raw select: 3.2-6.8 before, 0.9-2.4 after.
#include "ScratchDatabase.h"

#include "entry/uModuleEntry.h"
#include "HostApplication.h"
#include "HostLibrary.h"
#include "bills/QVFiacct_FAA1.h"
#include "data/CoreDataModule.h"
#include "frame/uIApplication.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

namespace {

using qvdb::Backend;

constexpr int Ranges = 100000;
constexpr int BillKind = 1;

// One bill kind holding `Ranges` ranges of the keeper, all issued today so
// that the window's default filter shows them: a SQLite file, or a database
// of its own on the QV_TEST_PG_URL server (dropped at the end).
class TRangeDatabase {
public:
    explicit TRangeDatabase(Backend backend) : m_scratch(backend, QStringLiteral("ranges"), qvbench::testServerUrl())
    {
        std::unique_ptr<qvdb::Connection> db = qvdb::Connection::open(m_scratch.url());
        qvdb::Schema::migrate(*db);
        qvdb::runBound(*db, QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '收费处')"), {});
        qvdb::runBound(*db, QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('1001', '票据员', 1, '04')"), {});
        qvdb::runBound(*db, QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (?, '挂号票据', '挂号')"), {BillKind});
        QSqlQuery employee = qvdb::runBound(*db, QStringLiteral("SELECT BCE01 FROM BCE1"), {});
        employee.next();
        m_employee = employee.value(0).toInt();
        employee.finish();
        const QString numbers = backend == Backend::SQLite
            ? QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)")
            : QStringLiteral("WITH n(i) AS (SELECT generate_series(0, CAST(? AS integer) - 1))");
        const auto digits = [backend](const char* number) {
            return backend == Backend::SQLite ? QStringLiteral("printf('%010d', ") + QLatin1String(number) + u')'
                                              : QStringLiteral("lpad(CAST(") + QLatin1String(number) + QStringLiteral(" AS text), 10, '0')");
        };
        const QString issued = backend == Backend::SQLite ? QStringLiteral("?") : QStringLiteral("CAST(? AS date)");
        qvdb::runBound(*db,
                       numbers + QStringLiteral(" INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11,")
                           + QStringLiteral(" FAA12, FAA17, FAA18, FAA25, FAA28, FAA29, BCE01, BCE03A, BCE03B) SELECT ?, 'GH', 'GH' || ")
                           + digits("i * 100 + 1") + QStringLiteral(", 'GH' || ") + digits("i * 100 + 100")
                           + QStringLiteral(", i * 100 + 1, i * 100 + 100, 12, 0, ") + issued
                           + QStringLiteral(", 100, '1', 0, '10000', '14401', ?, '票据员', '票据员' FROM n"),
                       {Ranges, BillKind, QDate::currentDate(), m_employee});
        if (backend == Backend::PostgreSQL)
            qvdb::runBound(*db, QStringLiteral("ANALYZE"), {});
    }

    QString Url() const { return m_scratch.url(); }
    QString File() const { return m_scratch.file(); }
    int Employee() const { return m_employee; }

private:
    qvbench::ScratchDatabase m_scratch;
    int m_employee = 0;
};

TRangeDatabase& Sqlite()
{
    static TRangeDatabase database(Backend::SQLite);
    return database;
}

std::unique_ptr<TRangeDatabase>& Postgres()
{
    static std::unique_ptr<TRangeDatabase> database;
    return database;
}

// The window's statement: script 358 for the kind with the default filter.
QString RangeStatement()
{
    QFile script(QStringLiteral(QV_SCRIPTS_DIR "/358.sql"));
    script.open(QIODevice::ReadOnly);
    const QDate today = QDate::currentDate();
    return QString::fromUtf8(script.readAll()).replace(QStringLiteral("%d"), QString::number(BillKind))
           + QStringLiteral(" and FAA12 between '%1' and '%2' and BCE01=%3")
                 .arg(today.addDays(-30).toString(QStringLiteral("yyyy-MM-dd")),
                      today.toString(QStringLiteral("yyyy-MM-dd")))
                 .arg(Sqlite().Employee());
}

// The module started against a real host library, logged in as the keeper;
// Use() points the host library and the module at one of the databases.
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
        m_library->setLoginValue(QStringLiteral("Empid"), QString::number(Sqlite().Employee()));
        m_host = qvhost::HostApplication::create({});
        m_host->setLibrary(m_library.get());
        StartFiacctModule();
        QvApplication->SetHost(m_host.get());
        QvApplication->Attach();
        CoreDM->SetConnection(Sqlite().Url(), 30);
    }
    ~TBenchModule() { StopFiacctModule(); }

    void Use(const TRangeDatabase& database)
    {
        m_library->openDatabase(database.Url());
        CoreDM->SetConnection(database.Url(), 30);
    }

private:
    QTemporaryDir m_config;
    QvPtr<qvhost::HostLibrary> m_library;
    QvPtr<qvhost::HostApplication> m_host;
};

double RawSeconds = 0;
double SqliteWindowSeconds = 0;
// Per iteration: the SQLite window's and the PostgreSQL window's seconds.
std::vector<std::pair<double, double>> WindowPairs;

void BM_RawRangeSelect(benchmark::State& state)
{
    const QByteArray statement = RangeStatement().toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(Sqlite().File().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        sqlite3_stmt* select = nullptr;
        sqlite3_prepare_v2(db, statement.constData(), -1, &select, nullptr);
        const int columns = sqlite3_column_count(select);
        rows = 0;
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int column = 0; column < columns; ++column)
                benchmark::DoNotOptimize(sqlite3_column_text(select, column));
            ++rows;
        }
        sqlite3_finalize(select);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        RawSeconds = timer.nsecsElapsed() / 1e9;
    }
    sqlite3_close(db);
    if (rows != Ranges)
        state.SkipWithError("the raw select missed ranges");
    state.counters["rows"] = rows;
}
BENCHMARK(BM_RawRangeSelect)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Opens, shows and paints the window once; its seconds.
double ShowWindow(benchmark::State& state)
{
    QElapsedTimer timer;
    timer.start();
    auto window = std::make_unique<TFrmQVFiacct_FAA1>();
    window->SetEmbedInHost(false);
    window->show();
    QCoreApplication::processEvents();
    window->repaint();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (window->Ranges().RecordCount() != Ranges)
        state.SkipWithError("the window missed ranges");
    return seconds;
}

void BM_RangeListInWindow(benchmark::State& state)
{
    TBenchModule module;
    for (auto _ : state) {
        module.Use(Sqlite());
        const double sqlite = ShowWindow(state);
        state.SetIterationTime(sqlite);
        SqliteWindowSeconds = sqlite;
        if (Postgres()) {
            module.Use(*Postgres());
            WindowPairs.emplace_back(sqlite, ShowWindow(state));
        }
    }
    state.counters["window/raw"] = RawSeconds > 0 ? SqliteWindowSeconds / RawSeconds : 0;
}
BENCHMARK(BM_RangeListInWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Sqlite();
    if (!qvbench::testServerUrl().isEmpty())
        Postgres() = std::make_unique<TRangeDatabase>(Backend::PostgreSQL);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "range list of " << Ranges << " ranges: SQLite window " << SqliteWindowSeconds * 1000
              << " ms, raw select " << RawSeconds * 1000 << " ms, ratio "
              << (RawSeconds > 0 ? SqliteWindowSeconds / RawSeconds : 0) << '\n';
    if (!WindowPairs.empty()) {
        std::vector<double> ratios;
        for (const auto& [sqlite, postgres] : WindowPairs) {
            std::cout << "SQLite window " << sqlite * 1000 << " ms, PostgreSQL window " << postgres * 1000 << " ms\n";
            ratios.push_back(postgres / sqlite);
        }
        std::sort(ratios.begin(), ratios.end());
        std::cout << "PostgreSQL window / SQLite window: " << ratios.front() << " - " << ratios.back() << ", median "
                  << ratios[ratios.size() / 2] << '\n';
    }
    Postgres().reset();
    return 0;
}
