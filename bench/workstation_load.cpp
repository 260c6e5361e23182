// Many workstations on one PostgreSQL server: 50 processes of this program
// (QV_LOAD_WORKSTATIONS) work for a bounded time (QV_LOAD_SECONDS, default
// 20) on one database of their own on the QV_TEST_PG_URL server
// (tools/start-postgres.sh).
//
//   BM_RawTransactions  the raw baseline: the same processes each run a
//                       plain transaction (UPDATE of a row of their own,
//                       COMMIT) without pause for the same time;
//   BM_Workstations     each process, as a cashier's or bill keeper's
//                       workstation, in turn draws bill numbers (eight per
//                       round; odd workstations from one range shared by
//                       all of them, "draw_shared", even ones from a range
//                       of their own, "draw_own"), issues a range of 100 bills, extends it
//                       by 10, and reads the bill window's lists (bill
//                       kinds, the kind's ranges of its receiver, the use of
//                       its range).
//
// Afterwards the run checks: no operation failed, no number was drawn
// twice, the numbers the ranges lost are the numbers drawn, and the bill
// ledger balances; it exits 1 when any of these does not hold.  It prints
// throughput and p50/p99/slowest latency per operation and the draws per
// second against the raw transactions.
//
// Measured (PostgreSQL 15 on the shared two-core machine that also runs the
// 50 processes, 20 s each; load average 4 at the start, 18 at the end):
//   raw transactions 5639/s, p50 7.4 ms, p99 30 ms;
//   draws from a range of their own 222/s, p50 3.9 ms, p99 33 ms; from the
//   shared range 208/s, p50 4.7 ms, p99 149 ms;
//   issue and extend 54/s each, p50 412 / 430 ms, p99 590 / 610 ms (every
//   range writer waits for the one lock that keeps ranges from overlapping);
//   the three lists p99 3.9-5.9 ms;
//   0 errors, 8920 numbers drawn, all distinct, all taken from the ranges,
//   the ledger of 1141 ranges balanced.
// Before the draw became one statement on PostgreSQL, under a load average
// of 9: draws 301/s, p50 88 ms, p99 884 ms.
//
//   bench_workstation_load [benchmark options]
//   bench_workstation_load --workstation URL INDEX SECONDS STARTFILE
//   bench_workstation_load --raw URL INDEX SECONDS STARTFILE
#include "ScratchDatabase.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "procedures/QvBillLedger.h"
#include "schema/QvSchema.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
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
#include <vector>

namespace {

constexpr int DrawKind = 2;    // 门诊: drawn
constexpr int IssueKind = 3;   // 住院: issued and extended
constexpr int DrawsPerRound = 8;
constexpr qint64 NumbersPerWorkstation = 10000000;  // apart: the spans of one workstation
constexpr int IssuedBills = 100;
constexpr int Extension = 10;

int workstationCount() { return qEnvironmentVariableIntValue("QV_LOAD_WORKSTATIONS") > 0
                                    ? qEnvironmentVariableIntValue("QV_LOAD_WORKSTATIONS") : 50; }
int loadSeconds() { return qEnvironmentVariableIntValue("QV_LOAD_SECONDS") > 0 ? qEnvironmentVariableIntValue("QV_LOAD_SECONDS") : 20; }

QString scriptText(int number)
{
    QFile file(QStringLiteral(QV_SCRIPTS_DIR "/%1.sql").arg(number));
    if (!file.open(QIODevice::ReadOnly))
        throw qvdb::DbError(QStringLiteral("script %1 not found").arg(number));
    // The windows put integers where the script says %d; here they are bound.
    return QString::fromUtf8(file.readAll()).replace(QStringLiteral("%d"), QStringLiteral("?"));
}

QString number(const char* prefix, qint64 value)
{
    return QLatin1String(prefix) + QStringLiteral("%1").arg(value, 10, 10, QLatin1Char('0'));
}

// ---------------------------------------------------------------------------
// A workstation process.  Prints one line per finished operation
// ("L <operation> <microseconds>"), per drawn number ("N <number>") and per
// failure ("E <operation> <message>").

class Workstation {
public:
    Workstation(const QString& url, int index)
        : m_connection(qvdb::Connection::open(url)), m_calls(*m_connection), m_index(index),
          m_cashier(cashierOf(*m_connection, index)), m_kinds(scriptText(329)),
          m_ranges(scriptText(358) + QStringLiteral(" AND a.BCE01 = ?")), m_use(scriptText(1230))
    {
    }

    void round()
    {
        for (int i = 0; i < DrawsPerRound; ++i)
            timed(m_index % 2 == 0 ? "draw_own" : "draw_shared", [this] { draw(); });
        timed("issue", [this] { issue(); });
        timed("extend", [this] { extend(); });
        timed("list_kinds", [this] { readAll(m_kinds, {}); });
        timed("list_ranges", [this] { readAll(m_ranges, {IssueKind, m_cashier}); });
        timed("list_use", [this] { readAll(m_use, {m_lastRange, m_lastRange}); });
    }

private:
    static int cashierOf(qvdb::Connection& connection, int index)
    {
        QSqlQuery row = qvdb::runBound(connection, QStringLiteral("SELECT BCE01 FROM BCE1 WHERE BCE02 = ?"),
                                       {QStringLiteral("C%1").arg(index)});
        if (!row.next())
            throw qvdb::DbError(QStringLiteral("no cashier for workstation %1").arg(index));
        return row.value(0).toInt();
    }

    template <class Operation>
    void timed(const char* name, Operation operation)
    {
        const auto start = std::chrono::steady_clock::now();
        try {
            operation();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            std::printf("L %s %.0f\n", name, took.count());
        } catch (const qvdb::DbError& error) {
            m_connection->rollbackAll();
            std::printf("E %s %s\n", name, qPrintable(error.message().simplified()));
        }
    }

    void draw()
    {
        QList<qvdb::BoundParam> params = {{QStringLiteral("BillId"), DrawKind, qvdb::ParamDirection::InputOutput},
                                          {QStringLiteral("Bill"), QString(), qvdb::ParamDirection::Output},
                                          {QStringLiteral("BCE01"), m_cashier, qvdb::ParamDirection::Input},
                                          {QStringLiteral("HostId"), 1, qvdb::ParamDirection::Input},
                                          {QStringLiteral("@BillApplyPlace"), QString(), qvdb::ParamDirection::Output}};
        m_calls.run(QStringLiteral("Exec QVRate_NextBill_Data :BillId out , :Bill out , :BCE01 , :HostId, "
                                   ":@BillApplyPlace out  "),
                    params, false);
        const QString bill = params.at(1).value.toString();
        if (bill.isEmpty())
            throw qvdb::DbError(QStringLiteral("no number drawn"));
        std::printf("N %s\n", qPrintable(bill));
    }

    QString packet(int rangeId, qint64 first, qint64 last, bool extended) const
    {
        return QStringLiteral("<Root><FAA><Ie RecordID=\"1\" FAA01=\"%1\" AAK01=\"%2\" FAA05=\"ZY\" FAA06=\"%3\" FAA07=\"%4\"%5"
                              " FAA11=\"0\" FAA12=\"%6 00:00:00:000\" FAA25=\"0\" FAA28=\"00010\" BCE01=\"%7\""
                              " BCE03A=\"收费员\" BCE03B=\"票据员\"/></FAA></Root>")
            .arg(rangeId)
            .arg(IssueKind)
            .arg(number("ZY", first), number("ZY", last))
            .arg(extended ? QStringLiteral(" FAA09A=\"%1\"").arg(last + Extension, 10, 10, QLatin1Char('0')) : QString())
            .arg(QDate::currentDate().toString(Qt::ISODate))
            .arg(m_cashier);
    }

    int save(const QString& xml)
    {
        QList<qvdb::BoundParam> params = {{QStringLiteral("XML"), xml, qvdb::ParamDirection::Input}};
        qvdb::ResultSet result = m_calls.run(
            QStringLiteral("Declare @FAA01 int \nExec QVRate_FAA1_Update :XML,@FAA01 out \nSelect @FAA01 as FAA01 "), params);
        if (!result.next() || result.value(0).toInt() <= 0)
            throw qvdb::DbError(QStringLiteral("the range was not saved"));
        return result.value(0).toInt();
    }

    // Ranges of one workstation lie 1,000 numbers apart: room for the
    // extension, never touching another's.
    void issue()
    {
        m_first = m_index * NumbersPerWorkstation + m_issued * 1000 + 1;
        ++m_issued;
        m_lastRange = save(packet(-1, m_first, m_first + IssuedBills - 1, false));
    }

    void extend()
    {
        if (save(packet(m_lastRange, m_first, m_first + IssuedBills - 1, true)) != m_lastRange)
            throw qvdb::DbError(QStringLiteral("the extension saved another range"));
    }

    void readAll(const QString& sql, const QVariantList& values)
    {
        qvdb::ResultSet rows = qvdb::runDirect(*m_connection, sql, values);
        qint64 count = 0;
        while (rows.next())
            ++count;
        benchmark::DoNotOptimize(count);
    }

    std::unique_ptr<qvdb::Connection> m_connection;
    qvdb::CallLayer m_calls;
    int m_index;
    int m_cashier;
    QString m_kinds;
    QString m_ranges;
    QString m_use;
    qint64 m_issued = 0;
    qint64 m_first = 0;
    int m_lastRange = 0;
};

void waitFor(const QString& startFile)
{
    while (!QFileInfo::exists(startFile))
        QThread::msleep(2);
}

int runWorkstation(const QString& url, int index, int seconds, const QString& startFile)
{
    try {
        Workstation workstation(url, index);
        waitFor(startFile);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000LL)
            workstation.round();
        return 0;
    } catch (const qvdb::DbError& error) {
        std::printf("E setup %s\n", qPrintable(error.message().simplified()));
        return 1;
    }
}

int runRaw(const QString& url, int index, int seconds, const QString& startFile)
{
    try {
        auto connection = qvdb::Connection::open(url);
        waitFor(startFile);
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < seconds * 1000LL) {
            const auto start = std::chrono::steady_clock::now();
            connection->beginWrite();
            qvdb::ResultSet counted =
                qvdb::runDirect(*connection, QStringLiteral("UPDATE bench_counter SET n = n + 1 WHERE id = ? RETURNING n"),
                                {index});
            while (counted.next()) {
            }
            connection->commit();
            const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
            std::printf("L raw_transaction %.0f\n", took.count());
        }
        return 0;
    } catch (const qvdb::DbError& error) {
        std::printf("E raw_transaction %s\n", qPrintable(error.message().simplified()));
        return 1;
    }
}

// ---------------------------------------------------------------------------
// The database: its own on the server, dropped at the end.

class LoadDatabase {
public:
    LoadDatabase() : m_scratch(qvdb::Backend::PostgreSQL, QStringLiteral("load"), qvbench::testServerUrl())
    {
        auto db = qvdb::Connection::open(m_scratch.url());
        qvdb::Schema::migrate(*db);
        for (const char* statement :
             {"INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')",
              "INSERT INTO SysHost (HostName) VALUES ('SF-01')",
              "INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')",
              "INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (3, '住院发票', '住院')",
              "CREATE TABLE bench_counter (id integer PRIMARY KEY, n bigint NOT NULL)"})
            qvdb::runBound(*db, QString::fromUtf8(statement), {});
        for (int i = 1; i <= workstationCount(); ++i) {
            QSqlQuery cashier = qvdb::runBound(
                *db, QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) VALUES (?, ?, 1, '04') RETURNING BCE01"),
                {QStringLiteral("C%1").arg(i), QStringLiteral("收费员%1").arg(i)});
            cashier.next();
            const int cashierId = cashier.value(0).toInt();
            cashier.finish();
            if (i == 1)
                m_firstCashier = cashierId;
            qvdb::runBound(*db, QStringLiteral("INSERT INTO bench_counter (id, n) VALUES (?, 0)"), {i});
            if (i % 2 == 1)
                continue;
            const qint64 first = i * NumbersPerWorkstation + 1;
            const qint64 last = first + NumbersPerWorkstation - 2;
            qvdb::runBound(*db,
                           QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12, FAA17,"
                                          " FAA28, BCE01, BCE03A) VALUES (?, 'MZ', ?, ?, ?, ?, 12, 0, ?, ?, '01000', ?, ?)"),
                           {DrawKind, number("MZ", first), number("MZ", last), first, last, QDate::currentDate(),
                            last - first + 1, cashierId, QStringLiteral("收费员%1").arg(i)});
        }
        // One range shared by every workstation without a range of its own
        // (FAA11 = 1, no host named).
        qvdb::runBound(*db,
                       QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12, FAA17,"
                                      " FAA28, BCE01, BCE03A) VALUES (?, 'MZ', ?, ?, ?, ?, 12, 1, ?, ?, '01000', ?, '共用')"),
                       {DrawKind, number("MZ", 1), number("MZ", NumbersPerWorkstation - 1), 1, NumbersPerWorkstation - 1,
                        QDate::currentDate(), NumbersPerWorkstation - 1, m_firstCashier});
        qvdb::runBound(*db, QStringLiteral("ANALYZE FAA1, AAK1, BCE1"), {});
    }

    QString url() const { return m_scratch.url(); }

private:
    qvbench::ScratchDatabase m_scratch;
    int m_firstCashier = 0;
};

// ---------------------------------------------------------------------------
// The parent: starts the processes together, gathers their lines.

struct OperationFigures {
    std::vector<double> micros;
    qint64 errors = 0;
};

struct LoadRun {
    std::map<std::string, OperationFigures> operations;
    QStringList errorSamples;
    QStringList drawn;
    double seconds = 0;
    int failedProcesses = 0;
};

LoadRun runProcesses(const QString& mode, const QString& url)
{
    const int seconds = loadSeconds();
    QTemporaryDir folder;
    const QString startFile = folder.filePath(QStringLiteral("start"));
    std::vector<std::unique_ptr<QProcess>> processes;
    for (int i = 1; i <= workstationCount(); ++i) {
        auto process = std::make_unique<QProcess>();
        process->setProcessChannelMode(QProcess::SeparateChannels);
        process->start(QCoreApplication::applicationFilePath(),
                       {mode, url, QString::number(i), QString::number(seconds), startFile});
        processes.push_back(std::move(process));
    }
    // Every process has connected before the clock starts.
    QThread::sleep(3);
    QFile(startFile).open(QIODevice::WriteOnly);
    QElapsedTimer clock;
    clock.start();
    LoadRun run;
    // Their output is read as it comes, so no pipe fills up.
    std::vector<QByteArray> outputs(processes.size());
    for (bool running = true; running;) {
        running = false;
        for (size_t i = 0; i < processes.size(); ++i) {
            QProcess& process = *processes[i];
            process.waitForReadyRead(10);
            outputs[i] += process.readAllStandardOutput();
            running = running || process.state() != QProcess::NotRunning;
        }
        if (clock.elapsed() > (seconds + 120) * 1000LL)
            break;
    }
    run.seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    for (size_t i = 0; i < processes.size(); ++i) {
        QProcess& process = *processes[i];
        process.waitForFinished(1000);
        outputs[i] += process.readAllStandardOutput();
        if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
            ++run.failedProcesses;
        for (const QByteArray& line : outputs[i].split('\n')) {
            if (line.startsWith("L ")) {
                const QList<QByteArray> parts = line.split(' ');
                run.operations[parts.value(1).toStdString()].micros.push_back(parts.value(2).toDouble());
            } else if (line.startsWith("N ")) {
                run.drawn.append(QString::fromUtf8(line.mid(2)));
            } else if (line.startsWith("E ")) {
                const QList<QByteArray> parts = line.split(' ');
                ++run.operations[parts.value(1).toStdString()].errors;
                if (run.errorSamples.size() < 5)
                    run.errorSamples.append(QString::fromUtf8(line));
            }
        }
    }
    return run;
}

std::map<std::string, LoadRun> g_runs;
QStringList g_checks;
bool g_failed = false;

double percentile(std::vector<double> sorted, double fraction)
{
    if (sorted.empty())
        return 0;
    std::sort(sorted.begin(), sorted.end());
    return sorted[std::min(sorted.size() - 1, static_cast<size_t>(static_cast<double>(sorted.size()) * fraction))];
}

std::unique_ptr<LoadDatabase> g_database;

LoadDatabase& database()
{
    if (!g_database)
        g_database = std::make_unique<LoadDatabase>();
    return *g_database;
}

bool requireServer(benchmark::State& state)
{
    if (!qvbench::testServerUrl().isEmpty())
        return true;
    state.SkipWithError("QV_TEST_PG_URL names no server (eval \"$(tools/start-postgres.sh)\")");
    return false;
}

void BM_RawTransactions(benchmark::State& state)
{
    if (!requireServer(state))
        return;
    for (auto _ : state) {
        LoadRun run = runProcesses(QStringLiteral("--raw"), database().url());
        state.SetIterationTime(run.seconds);
        state.counters["transactions"] = static_cast<double>(run.operations["raw_transaction"].micros.size());
        g_runs["raw"] = std::move(run);
    }
}

// The numbers the drawing ranges lost against the numbers drawn, and the
// bill ledger.
void checkAfterwards(const LoadRun& run)
{
    auto db = qvdb::Connection::open(database().url());
    QSqlQuery consumed = qvdb::runBound(
        *db, QStringLiteral("SELECT SUM(FAA09 - FAA08 + 1 - FAA17) FROM FAA1 WHERE AAK01 = ?"), {DrawKind});
    consumed.next();
    const qint64 taken = consumed.value(0).toLongLong();
    consumed.finish();
    const QSet<QString> distinct(run.drawn.cbegin(), run.drawn.cend());
    g_checks << QStringLiteral("numbers drawn %1, distinct %2, taken from the ranges %3")
                    .arg(run.drawn.size())
                    .arg(distinct.size())
                    .arg(taken);
    if (distinct.size() != run.drawn.size() || taken != run.drawn.size()) {
        g_checks << QStringLiteral("FAILED: a number was drawn twice or lost");
        g_failed = true;
    }
    const qvdb::LedgerReport ledger = qvdb::checkBillLedger(*db);
    g_checks << QStringLiteral("bill ledger of %1 ranges: %2").arg(ledger.ranges).arg(ledger.balanced() ? "balanced" : "NOT balanced");
    g_failed = g_failed || !ledger.balanced();
    for (const QString& line : ledger.lines().mid(0, 5))
        g_checks << QStringLiteral("  ") + line;
}

void BM_Workstations(benchmark::State& state)
{
    if (!requireServer(state))
        return;
    for (auto _ : state) {
        LoadRun run = runProcesses(QStringLiteral("--workstation"), database().url());
        state.SetIterationTime(run.seconds);
        qint64 errors = 0;
        for (const auto& [name, figures] : run.operations)
            errors += figures.errors;
        state.counters["errors"] = static_cast<double>(errors);
        state.counters["draws"] = static_cast<double>(run.drawn.size());
        checkAfterwards(run);
        g_runs["workstations"] = std::move(run);
    }
}

BENCHMARK(BM_RawTransactions)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Workstations)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void printFigures()
{
    std::printf("%d processes, %d s each\n", workstationCount(), loadSeconds());
    std::printf("%-16s %9s %7s %10s %10s %10s %10s\n", "operation", "count", "errors", "per s", "p50 ms", "p99 ms",
                "max ms");
    for (const auto& [runName, run] : g_runs) {
        for (const auto& [name, f] : run.operations) {
            std::printf("%-16s %9zu %7lld %10.1f %10.2f %10.2f %10.2f\n", name.c_str(), f.micros.size(),
                        static_cast<long long>(f.errors), static_cast<double>(f.micros.size()) / run.seconds,
                        percentile(f.micros, 0.5) / 1000, percentile(f.micros, 0.99) / 1000,
                        percentile(f.micros, 1.0) / 1000);
        }
        for (const auto& [name, f] : run.operations)
            g_failed = g_failed || f.errors > 0;
        g_failed = g_failed || run.failedProcesses > 0;
        if (run.failedProcesses > 0)
            std::printf("%s: %d processes failed\n", runName.c_str(), run.failedProcesses);
        for (const QString& sample : run.errorSamples)
            std::printf("  %s\n", qPrintable(sample));
    }
    if (g_runs.count("raw") && g_runs.count("workstations")) {
        const double raw = static_cast<double>(g_runs["raw"].operations["raw_transaction"].micros.size()) / g_runs["raw"].seconds;
        const double draws = static_cast<double>(g_runs["workstations"].drawn.size()) / g_runs["workstations"].seconds;
        std::printf("draws per s / raw transactions per s = %.3f\n", raw > 0 ? draws / raw : 0.0);
    }
    for (const QString& line : std::as_const(g_checks))
        std::printf("%s\n", qPrintable(line));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 6 && (QByteArray(argv[1]) == "--workstation" || QByteArray(argv[1]) == "--raw")) {
        const QString url = QString::fromLocal8Bit(argv[2]);
        const int index = QByteArray(argv[3]).toInt();
        const int seconds = QByteArray(argv[4]).toInt();
        const QString startFile = QString::fromLocal8Bit(argv[5]);
        const int code = QByteArray(argv[1]) == "--raw" ? runRaw(url, index, seconds, startFile)
                                                        : runWorkstation(url, index, seconds, startFile);
        std::fflush(stdout);
        return code;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printFigures();
    g_database.reset();
    benchmark::Shutdown();
    // A failed operation, a number lost or drawn twice, or a ledger out of
    // balance fails the run.
    return g_failed ? 1 : 0;
}
