// The range list of the bill management window: a bill kind with 100,000
// issue ranges, loaded and shown by TFrmQVFiacct_FAA1 (its first show reads
// the kinds and the ranges of the first kind, then the frame is painted),
// against the raw baseline of the same SELECT stepped through sqlite3 with
// every value read, in the same run.  The run prints the ratio window / raw.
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

#include <iostream>
#include <memory>

namespace {

constexpr int Ranges = 100000;
constexpr int BillKind = 1;

// A SQLite database with one bill kind holding `Ranges` ranges of the
// keeper, all issued today so that the window's default filter shows them.
class TRangeDatabase {
public:
    TRangeDatabase()
    {
        m_url = QStringLiteral("sqlite:") + m_folder.filePath(QStringLiteral("ranges.db"));
        std::unique_ptr<qvdb::Connection> db = qvdb::Connection::open(m_url);
        qvdb::Schema::migrate(*db);
        qvdb::runBound(*db, QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '收费处')"), {});
        qvdb::runBound(*db, QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('1001', '票据员', 1, '04')"), {});
        qvdb::runBound(*db, QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (?, '挂号票据', '挂号')"), {BillKind});
        QSqlQuery employee = qvdb::runBound(*db, QStringLiteral("SELECT BCE01 FROM BCE1"), {});
        employee.next();
        m_employee = employee.value(0).toInt();
        qvdb::runBound(*db,
                       QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < ?)"
                                      " INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12,"
                                      " FAA17, FAA18, FAA25, FAA28, FAA29, BCE01, BCE03A, BCE03B)"
                                      " SELECT ?, 'GH', 'GH' || printf('%010d', i * 100 + 1), 'GH' || printf('%010d', i * 100 + 100),"
                                      " i * 100 + 1, i * 100 + 100, 12, 0, ?, 100, '1', 0, '10000', '14401', ?, '票据员', '票据员'"
                                      " FROM n"),
                       {Ranges, BillKind, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")), m_employee});
    }

    QString Url() const { return m_url; }
    QString File() const { return m_folder.filePath(QStringLiteral("ranges.db")); }
    int Employee() const { return m_employee; }

private:
    QTemporaryDir m_folder;
    QString m_url;
    int m_employee = 0;
};

TRangeDatabase& Database()
{
    static TRangeDatabase database;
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
                 .arg(Database().Employee());
}

// The module started against a real host library over the database, logged
// in as the keeper.
class TBenchModule {
public:
    TBenchModule()
    {
        qvhost::LibraryOptions options;
        options.logFile = QStringLiteral("-");
        options.configDir = m_config.path();
        options.scriptsDir = QStringLiteral(QV_SCRIPTS_DIR);
        m_library = qvhost::HostLibrary::create(options);
        m_library->openDatabase(Database().Url());
        m_library->setLoginValue(QStringLiteral("Empid"), QString::number(Database().Employee()));
        m_host = qvhost::HostApplication::create({});
        m_host->setLibrary(m_library.get());
        StartFiacctModule();
        QvApplication->SetHost(m_host.get());
        QvApplication->Attach();
        CoreDM->SetConnection(Database().Url(), 30);
    }
    ~TBenchModule() { StopFiacctModule(); }

private:
    QTemporaryDir m_config;
    QvPtr<qvhost::HostLibrary> m_library;
    QvPtr<qvhost::HostApplication> m_host;
};

double RawSeconds = 0;
double WindowSeconds = 0;

void BM_RawRangeSelect(benchmark::State& state)
{
    const QByteArray statement = RangeStatement().toUtf8();
    sqlite3* db = nullptr;
    sqlite3_open_v2(Database().File().toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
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

void BM_RangeListInWindow(benchmark::State& state)
{
    TBenchModule module;
    qint64 rows = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto window = std::make_unique<TFrmQVFiacct_FAA1>();
        window->SetEmbedInHost(false);
        window->show();
        QCoreApplication::processEvents();
        window->repaint();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        WindowSeconds = timer.nsecsElapsed() / 1e9;
        rows = window->Ranges().RecordCount();
        if (rows != Ranges)
            state.SkipWithError("the window missed ranges");
        window.reset();
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["window/raw"] = RawSeconds > 0 ? WindowSeconds / RawSeconds : 0;
}
BENCHMARK(BM_RangeListInWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Database();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::cout << "range list of " << Ranges << " ranges: window " << WindowSeconds * 1000 << " ms, raw select "
              << RawSeconds * 1000 << " ms, ratio " << (RawSeconds > 0 ? WindowSeconds / RawSeconds : 0) << '\n';
    return 0;
}
