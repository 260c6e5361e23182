// A save on the embedded database while another workstation draws bill
// numbers non-stop: the issue editor's batch ("Exec QVRate_FAA1_Update
// :XML,@FAA01 out") timed 100 times, 5 ms apart, with nobody else writing
// (the baseline) and 100 times while a second process of this program calls
// QVRate_NextBill_Data in a loop.  Writers take turns, so the goal is a mean
// save with the drawing loop at most 10 times the save alone and no save
// failing ("database is locked").  The run prints mean, p99 and slowest
// save of both, the ratio, the failures and how many numbers were drawn.
//
// Measured (shared two-core machine, writers taking this process's turn and
// then the file's queue): at a load average of 9, save alone 3.6 ms mean,
// while drawing 4.2 ms, ratio 1.18, 295 numbers drawn meanwhile; at 4, 1.25
// and 1.23 ms, ratio 0.98, 1415 numbers drawn; no failure in 100 saves.
//
//   bench_save_while_drawing [benchmark options]
//   bench_save_while_drawing --draw-until URL STOPFILE   (the drawing process)
#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <memory>

namespace {

constexpr int Saves = 100;
constexpr int PauseBetweenSavesMs = 5;
constexpr int Cashier = 1;
constexpr int Keeper = 2;

const QString DrawStatement =
    QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, :@BillApplyPlace out  ");

// The drawing workstation: draws until the stop file exists, then prints the
// count.  Exit 1 with the error when a draw fails.
int drawUntil(const QString& url, const QString& stopFile)
{
    try {
        auto connection = qvdb::Connection::open(url);
        qvdb::CallLayer calls(*connection);
        qlonglong drawn = 0;
        while (!QFileInfo::exists(stopFile)) {
            QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), 2, qvdb::ParamDirection::InputOutput},
                                              {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                                              {QStringLiteral("BCE01"), Cashier, qvdb::ParamDirection::Input},
                                              {QStringLiteral("HostId"), 1, qvdb::ParamDirection::Input},
                                              {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
            calls.run(DrawStatement, params, false);
            ++drawn;
        }
        std::printf("%lld\n", drawn);
        return 0;
    } catch (const qvdb::DbError& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}

// Schema, a cashier with one large range to draw from, the bill keeper who
// receives the issued ranges.
class BenchDatabase {
public:
    BenchDatabase() : m_url(QStringLiteral("sqlite:") + m_folder.filePath(QStringLiteral("bench.db")))
    {
        auto db = qvdb::Connection::open(m_url);
        qvdb::Schema::migrate(*db);
        for (const char* statement :
             {"INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')",
              "INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('1001', '王芳', 1, '04')",
              "INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES ('2001', '李静', 1, '07')",
              "INSERT INTO SysHost (HostName) VALUES ('SF-01')",
              "INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')",
              "INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA12, FAA17, FAA28, BCE01, BCE03A)"
              " VALUES (2, 'MZ', 'MZ000000001', 'MZ999999999', 1, 999999999, 11, '2026-01-01', 999999999, '01000', 1, '王芳')"})
            qvdb::runBound(*db, QString::fromUtf8(statement), {});
    }

    QString url() const { return m_url; }
    QString stopFile() const { return m_folder.filePath(QStringLiteral("stop")); }

private:
    QTemporaryDir m_folder;
    QString m_url;
};

BenchDatabase& database()
{
    static BenchDatabase bench;
    return bench;
}

struct Figures {
    double meanUs = 0;
    double p99Us = 0;
    double maxUs = 0;
    int failures = 0;
};
std::map<std::string, Figures> g_figures;
qlonglong g_drawn = -1;
QString g_drawerError;

QString packet(qint64 first)
{
    const auto number = [](qint64 value) { return QStringLiteral("S%1").arg(value, 10, 10, QLatin1Char('0')); };
    return QStringLiteral("<Root><FAA><Ie RecordID=\"1\" FAA01=\"-1\" AAK01=\"2\" FAA05=\"S\" FAA06=\"%1\" FAA07=\"%2\""
                          " FAA11=\"0\" FAA12=\"2026-12-01 00:00:00:000\" FAA25=\"0\" FAA28=\"01000\" BCE01=\"%3\""
                          " BCE03A=\"李静\" BCE03B=\"管理员\"/></FAA></Root>")
        .arg(number(first), number(first + 99))
        .arg(Keeper);
}

qint64 g_nextFirst = 1;

// Times `Saves` saves of new ranges; a refused save counts as a failure.
void timeSaves(benchmark::State& state, const std::string& name)
{
    auto connection = qvdb::Connection::open(database().url());
    qvdb::CallLayer calls(*connection);
    std::vector<double> micros;
    int failures = 0;
    for (auto _ : state) {
        QList<qvdb::BoundParam> params = {{QStringLiteral("XML"), packet(g_nextFirst), qvdb::ParamDirection::Input}};
        g_nextFirst += 100;
        const auto start = std::chrono::steady_clock::now();
        try {
            qvdb::ResultSet result = calls.run(
                QStringLiteral("Declare @FAA01 int \nExec QVRate_FAA1_Update :XML,@FAA01 out \nSelect @FAA01 as FAA01 "), params);
            if (!result.next() || result.value(0).toInt() <= 0)
                ++failures;
        } catch (const qvdb::DbError&) {
            ++failures;
        }
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(took.count());
        micros.push_back(took.count() * 1e6);
        // A keeper saves now and then; the drawing loop runs on meanwhile.
        QThread::msleep(PauseBetweenSavesMs);
    }
    std::sort(micros.begin(), micros.end());
    Figures figures;
    for (double us : micros)
        figures.meanUs += us / static_cast<double>(micros.size());
    figures.p99Us = micros[std::min(micros.size() - 1, static_cast<size_t>(static_cast<double>(micros.size()) * 0.99))];
    figures.maxUs = micros.back();
    figures.failures = failures;
    state.counters["failures"] = failures;
    state.counters["p99_us"] = figures.p99Us;
    g_figures[name] = figures;
}

// Baseline: nobody else writes.
void BM_SaveAlone(benchmark::State& state) { timeSaves(state, "alone"); }

// The same saves while a second process draws numbers without pause.
void BM_SaveWhileAnotherProcessDraws(benchmark::State& state)
{
    BenchDatabase& bench = database();
    QFile::remove(bench.stopFile());
    QProcess drawer;
    drawer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--draw-until"), bench.url(), bench.stopFile()});
    if (!drawer.waitForStarted()) {
        state.SkipWithError("the drawing process did not start");
        return;
    }
    // The drawer's first number is consumed before the timing starts.
    auto look = qvdb::Connection::open(bench.url());
    const auto hasDrawn = [&look] {
        QSqlQuery current = qvdb::runBound(*look, QStringLiteral("SELECT FAA15 FROM FAA1 WHERE FAA05 = 'MZ'"), {});
        return current.next() && !current.value(0).isNull();
    };
    while (!hasDrawn() && drawer.state() == QProcess::Running)
        QThread::msleep(5);
    timeSaves(state, "drawing");
    QFile(bench.stopFile()).open(QIODevice::WriteOnly);
    drawer.waitForFinished(120000);
    g_drawn = drawer.exitCode() == 0 ? drawer.readAllStandardOutput().trimmed().toLongLong() : -1;
    g_drawerError = QString::fromUtf8(drawer.readAllStandardError());
}

BENCHMARK(BM_SaveAlone)->Iterations(Saves)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveWhileAnotherProcessDraws)->Iterations(Saves)->UseManualTime()->Unit(benchmark::kMicrosecond);

void printFigures()
{
    for (const auto& [name, f] : g_figures)
        std::cout << "save " << name << ": mean " << f.meanUs << " us, p99 " << f.p99Us << " us, slowest " << f.maxUs
                  << " us, failures " << f.failures << " of " << Saves << "\n";
    if (g_figures.count("alone") && g_figures.count("drawing") && g_figures["alone"].meanUs > 0)
        std::cout << "mean save while drawing / save alone = " << g_figures["drawing"].meanUs / g_figures["alone"].meanUs
                  << " (goal <= 10)\n";
    if (g_drawn >= 0)
        std::cout << "numbers drawn by the other process meanwhile: " << g_drawn << "\n";
    else
        std::cout << "the drawing process failed: " << g_drawerError.toStdString() << "\n";
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 4 && QByteArray(argv[1]) == "--draw-until")
        return drawUntil(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printFigures();
    benchmark::Shutdown();
    return 0;
}
