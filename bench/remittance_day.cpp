// The remittance windows' reads over a year of takings: 200 cashiers and
// 1,000,000 settlements (QV_BENCH_SETTLEMENTS to change the count), each
// paid by one money line and split into one income item; everything before
// the last day remitted, once per cashier.  Two cases, each with a raw
// baseline in the same run, one hand-written aggregate over the same rows:
//
//   MonitorDay     the monitor opening one cashier for one day: the
//                  narrowing, then the takings, remittances and loans
//                  scripts together, and the payment kinds of the first
//                  remittance listed
//   RemittanceDay  the remittance editor computing one cashier's day: the
//                  loan and balance, prepayment, settlement and income-item
//                  scripts, all together
//   RawAggregate   SELECT VBL14, SUM(VBL13) ... GROUP BY VBL14 for the
//                  cashier's open lines of the day
//
// Every statement goes through the call layer as the windows send it, the
// same texts on every iteration, as when a window opens its lists again (a
// refresh, the same cashier and day once more): the call layer has them
// parsed and prepared.  Reads a window needs at once go through
// CallLayer::runTogether as the windows send them.  The run prints each
// case's ratio to the baseline (the aim: within 3x; with repetitions, of
// their means), on SQLite and, when QV_BENCH_PG_URL or QV_TEST_PG_URL names
// a server, on a PostgreSQL database of its own made there
// (tools/start-postgres.sh).
//
// Measured (three repetitions each, PostgreSQL 15 on the same shared
// two-core machine; time per iteration, ratio to the raw aggregate):
//   before the kept texts and the version 11 indexes: SQLite raw 30 us,
//   monitor 238-245 us (6.9-8.1x), editor 189-192 us (5.6-6.3x); PostgreSQL
//   raw 94-241 us, monitor 1.1-1.4 ms (6.0-11.5x), editor 1.6-1.8 ms
//   (7.0-17.5x);
//   with kept texts and indexes, each read on its own: SQLite raw 8 us,
//   monitor 31-32 us (3.8-3.9x), editor 27-28 us (3.3-3.4x); PostgreSQL
//   monitor 3.2-4.8x, editor 4.6-5.6x;
//   with reads together, one lookup per kept SQLite statement with its
//   columns kept, the narrowing reading only up to the first and last open
//   line: SQLite raw 6.8-7.5 us, monitor 20.0-21.0 us (2.8-2.9x), editor
//   20.7-22.2 us (2.8-3.05x); PostgreSQL raw 114-154 us, monitor 282-448 us
//   (2.5-3.25x), editor 217-311 us (1.7-2.6x);
//   now (each read run together rewritten once), four runs on SQLite, two
//   on PostgreSQL: SQLite raw 7.1-7.7 us, monitor 19.8-21.5 us (2.78-2.90x),
//   editor 20.5-20.9 us (2.70-2.92x); PostgreSQL monitor 2.71-2.73x (366
//   us against 135 us in one), editor 1.81-1.86x.  The margin is thin:
//   the machine alone moves the raw aggregate by up to 10% between runs.
// On PostgreSQL a round trip costs about 85 us on this machine (a prepared
// SELECT 1 through libpq alone): the monitor makes three (the narrowing,
// its lists, the payments of the first remittance listed), the editor one.
// On SQLite what is left is the scripts' own work: the takings by kind (a
// grouped read, about twice the raw aggregate) and the editor's settlements
// and income items.  A cashier's day opened
// for the first time also parses and compiles its texts.
#include "ScratchDatabase.h"
#include "TimeReporter.h"

#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <benchmark/benchmark.h>

#include <iostream>
#include <map>
#include <memory>

namespace {

constexpr int Cashiers = 200;
constexpr int Cashier = 77;                    // the cashier read
const QString DayStart = QStringLiteral("'2026-12-31 00:00:00.001'");
const QString DayEnd = QStringLiteral("'2026-12-31 23:59:59.999'");

int settlementCount()
{
    bool ok = false;
    const int count = qEnvironmentVariableIntValue("QV_BENCH_SETTLEMENTS", &ok);
    return ok && count > 0 ? count : 1000000;
}

// The placeholders of a numbered script, filled in order ("%n:s" takes
// value n, and the next plain one n + 1).
QString fill(QString text, const QStringList& values)
{
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+):)?[sd]"));
    qsizetype from = 0;
    qsizetype next = 0;
    for (;;) {
        const QRegularExpressionMatch match = placeholder.match(text, from);
        const qsizetype index = match.hasCaptured(1) ? match.captured(1).toLongLong() : next;
        if (!match.hasMatch() || index >= values.size())
            return text;
        next = index + 1;
        text.replace(match.capturedStart(), match.capturedLength(), values.at(index));
        from = match.capturedStart() + values.at(index).size();
    }
}

// The same year on either backend: statements that make it differ only in
// how each backend counts, formats dates and stores amounts (SQLite counts
// 1/10000, PostgreSQL keeps numeric).
class YearOfTakings {
public:
    explicit YearOfTakings(qvdb::Backend backend)
        : m_scratch(backend, QStringLiteral("remit"), qvbench::benchServerUrl()), m_db(qvdb::Connection::open(m_scratch.url()))
    {
        qvdb::Schema::migrate(*m_db);
        make(backend == qvdb::Backend::SQLite ? sqliteYear() : postgresYear());
        const QString statistics = backend == qvdb::Backend::SQLite
            ? QStringLiteral("ANALYZE")
            : QStringLiteral("VACUUM ANALYZE BCE1, FAD1, VAK1, VAJ1, VBL1");
        qvdb::runBound(*m_db, statistics, {});
    }

    // Runs a statement through the call layer and reads every row.
    qvdb::ResultSet run(const QString& text)
    {
        QList<qvdb::BoundParam> none;
        return qvdb::CallLayer(*m_db).run(text, none, true);
    }

    // Runs statements together through the call layer, as a window opens
    // its lists.
    std::vector<qvdb::ResultSet> runTogether(const QStringList& texts) { return qvdb::CallLayer(*m_db).runTogether(texts); }

    qint64 read(const QString& text)
    {
        qvdb::ResultSet rows = run(text);
        return cellsOf(rows);
    }

    // Reads every row left and counts the values that are not null.
    static qint64 cellsOf(qvdb::ResultSet& rows)
    {
        qint64 cells = 0;
        while (rows.next())
            for (int column = 0; column < rows.columnCount(); ++column)
                cells += rows.value(column).isNull() ? 0 : 1;
        return cells;
    }

    QString script(int number, const QStringList& values) { return fill(qvdb::scriptText(number, m_db->backend()), values); }

private:
    // Fixed rows, then cashiers, their remittances, settlements, income
    // items and money lines; settlement i is the cashier 1 + i % 200's, on
    // day (i - 1) * 365 / count of the year, remitted unless on the last day.
    struct Statements {
        QStringList fixed;
        QString cashiers, remittances, settlements, items, lines;
    };

    static QStringList fixedRows()
    {
        return {QStringLiteral("INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')"),
                QStringLiteral("INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')"),
                QStringLiteral("INSERT INTO ACF1 (ACF01, ACF02) VALUES (1, '门诊'), (2, '住院'), (3, '门诊住院')"),
                QStringLiteral("INSERT INTO AAO1 (AAO01, AAO02) VALUES ('01', '现金'), ('03', '银行卡'), ('04', '医保')"),
                QStringLiteral("INSERT INTO BBP1 (BBP02, AAO01) VALUES ('现金', '01'), ('银联卡', '03'), ('医保统筹', '04')"),
                QStringLiteral("INSERT INTO ABF1 (ABF02) VALUES ('西药费')"),
                QStringLiteral("INSERT INTO BAX1 (BAX02, BAX03, ABF01) VALUES ('西药费', '西药费', 1)"),
                QStringLiteral("INSERT INTO VAA1 (VAA03, VAA05, VAA07, VAA10) VALUES ('P1', '病人', 1, 30)")};
    }

    static Statements sqliteYear()
    {
        const int count = settlementCount();
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
        const QString at = QStringLiteral(
            "strftime('%Y-%m-%d %H:%M:%S.000', '2026-01-01', '+' || ((i - 1) * 365 / %1) || ' days',"
            " '+' || (28800 + (i * 7919) % 36000) || ' seconds')").arg(count);
        return {fixedRows(),
                series.arg(Cashiers) + QStringLiteral(
                    "INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) SELECT printf('C%03d', i), printf('收费员%d', i), 1, '04' FROM n"),
                series.arg(Cashiers) + QStringLiteral(
                    "INSERT INTO FAD1 (FAD02, FAD04, ACF01, FAD08, FAD10, FAD12, FAD16, BCK01, BCE01A, BCE03A, CreateDate)"
                    " SELECT printf('JK-%d', i), i, 3, 0, '2026-12-30 23:59:59.999', '2026-12-31', '1900-01-01 00:00:00.001', 1, i,"
                    " '收费员', '2026-12-31 00:00:00.000' FROM n"),
                series.arg(count) + QStringLiteral(
                    "INSERT INTO VAK1 (VAK01, VAK02, VAK03, VAA01, VAK04, VAK10, ACF01, BCE01, FAD01)"
                    " SELECT i, 'JS' || i, 2, 1, 10000 + i % 500000, %1, 1, 1 + i % %2,"
                    " CASE WHEN (i - 1) * 365 / %3 < 364 THEN 1 + i % %2 END FROM n").arg(at).arg(Cashiers).arg(count),
                QStringLiteral("INSERT INTO VAJ1 (VAK01, BAX01, VAJ13) SELECT VAK01, 1, VAK04 FROM VAK1"),
                linesFromSettlements()};
    }

    static Statements postgresYear()
    {
        const int count = settlementCount();
        const QString series = QStringLiteral(" FROM generate_series(1, %1) AS n(i)");
        const QString at = QStringLiteral(
            "timestamp '2026-01-01' + ((i - 1)::bigint * 365 / %1) * interval '1 day'"
            " + (28800 + (i::bigint * 7919) % 36000) * interval '1 second'").arg(count);
        return {fixedRows(),
                QStringLiteral("INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) SELECT 'C' || lpad(i::text, 3, '0'), '收费员' || i, 1, '04'")
                    + series.arg(Cashiers),
                QStringLiteral("INSERT INTO FAD1 (FAD02, FAD04, ACF01, FAD08, FAD10, FAD12, FAD16, BCK01, BCE01A, BCE03A, CreateDate)"
                               " SELECT 'JK-' || i, i, 3, 0, '2026-12-30 23:59:59.999', '2026-12-31', '1900-01-01 00:00:00.001', 1, i,"
                               " '收费员', '2026-12-31 00:00:00.000'")
                    + series.arg(Cashiers),
                QStringLiteral("INSERT INTO VAK1 (VAK01, VAK02, VAK03, VAA01, VAK04, VAK10, ACF01, BCE01, FAD01)"
                               " SELECT i, 'JS' || i, 2, 1, (10000 + i % 500000) / 10000.0, %1, 1, 1 + i % %2,"
                               " CASE WHEN (i - 1)::bigint * 365 / %3 < 364 THEN 1 + i % %2 END")
                        .arg(at).arg(Cashiers).arg(count)
                    + series.arg(count),
                QStringLiteral("INSERT INTO VAJ1 (VAK01, BAX01, VAJ13) SELECT VAK01, 1, VAK04 FROM VAK1"),
                linesFromSettlements()};
    }

    static QString linesFromSettlements()
    {
        return QStringLiteral(
            "INSERT INTO VBL1 (VBL02, VAK01, VAA01, BBP01, VBL13, VBL14, VBL15, VBL17, VBL18, VBL19, ACF01, BCE01)"
            " SELECT 1, k.VAK01, 1, 1 + k.VAK01 % 3, k.VAK04, p.BBP02, p.AAO01, k.FAD01, k.VAK10, k.VAK10, 1, k.BCE01"
            " FROM VAK1 k JOIN BBP1 p ON p.BBP01 = 1 + k.VAK01 % 3");
    }

    void make(const Statements& year)
    {
        m_db->beginWrite();
        for (const QString& statement : year.fixed)
            qvdb::runBound(*m_db, statement, {});
        for (const QString& statement : {year.cashiers, year.remittances, year.settlements, year.items, year.lines})
            qvdb::runBound(*m_db, statement, {});
        m_db->commit();
    }

    qvbench::ScratchDatabase m_scratch;   // outlives the connection
    std::unique_ptr<qvdb::Connection> m_db;
};

std::map<qvdb::Backend, std::unique_ptr<YearOfTakings>> g_years;

YearOfTakings& year(qvdb::Backend backend)
{
    std::unique_ptr<YearOfTakings>& year = g_years[backend];
    if (!year)
        year = std::make_unique<YearOfTakings>(backend);
    return *year;
}

QString backendName(qvdb::Backend backend)
{
    return backend == qvdb::Backend::SQLite ? QStringLiteral("SQLite") : QStringLiteral("PostgreSQL");
}

void Report(benchmark::State& state, qint64 cells)
{
    benchmark::DoNotOptimize(cells);
    state.counters["cells"] = static_cast<double>(cells) / static_cast<double>(state.iterations());
}

void RawAggregate(benchmark::State& state, qvdb::Backend backend)
{
    YearOfTakings& y = year(backend);
    const QString raw = QStringLiteral("SELECT VBL14, SUM(VBL13) FROM VBL1 WHERE BCE01 = %1 AND VBL18 BETWEEN %2 AND %3"
                                       " AND (VBL17 IS NULL OR VBL17 = 0) GROUP BY VBL14")
                            .arg(Cashier)
                            .arg(DayStart, DayEnd);
    qint64 cells = 0;
    for (auto _ : state)
        cells += y.read(raw);
    Report(state, cells);
}

// What the monitor runs when it opens a cashier for a day: the narrowing,
// then the takings, remittances and loans together, then (as the
// remittance list scrolls to its first row) the payment kinds of that
// remittance.
void MonitorDay(benchmark::State& state, qvdb::Backend backend)
{
    YearOfTakings& y = year(backend);
    const QString cashier = QString::number(Cashier);
    const QString range = QStringLiteral("3");
    const QString narrow = y.script(7984, {cashier, DayStart, DayEnd, range});
    const QStringList lists = {y.script(1725, {DayStart, DayEnd, cashier, range}),
                               y.script(1153, {DayStart, DayEnd, cashier, range}), y.script(11174, {cashier})};
    qint64 cells = 0;
    for (auto _ : state) {
        cells += y.read(narrow);
        std::vector<qvdb::ResultSet> read = y.runTogether(lists);
        qvdb::ResultSet& remittances = read[1];
        const QVariant first = remittances.next() ? remittances.value(QStringLiteral("FAD01")) : QVariant();
        for (qvdb::ResultSet& rows : read)
            cells += YearOfTakings::cellsOf(rows);
        if (first.isValid())
            cells += y.read(y.script(11171, {first.toString()}));
    }
    Report(state, cells);
}

// What the remittance editor runs, all together, to compute one cashier's
// day: the signed-in employee's loan and balance, the prepayments, the
// settlements and the income items, all from the beginning of time to the
// day's end.
void RemittanceDay(benchmark::State& state, qvdb::Backend backend)
{
    YearOfTakings& y = year(backend);
    const QString cashier = QString::number(Cashier);
    const QString range = QStringLiteral("3");
    const QString from = QStringLiteral("'1900-01-01 00:00:00.001'");
    const QStringList statements = {
        y.script(11175, {cashier}),
        y.script(11176, {cashier}),
        y.script(1872, {QStringLiteral("'1900-1-1 00:00:00.001'"), DayEnd, cashier, range}),
        y.script(1871, {from, DayEnd, cashier, range}),
        y.script(16671, {from, DayEnd, QStringLiteral("'C%1'").arg(Cashier, 3, 10, QLatin1Char('0')), range}),
    };
    qint64 cells = 0;
    for (auto _ : state)
        for (qvdb::ResultSet& rows : y.runTogether(statements))
            cells += YearOfTakings::cellsOf(rows);
    Report(state, cells);
}

void RegisterCases(qvdb::Backend backend)
{
    const std::string name = backendName(backend).toStdString();
    benchmark::RegisterBenchmark(("RawAggregate/" + name).c_str(), RawAggregate, backend)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("MonitorDay/" + name).c_str(), MonitorDay, backend)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("RemittanceDay/" + name).c_str(), RemittanceDay, backend)->Unit(benchmark::kMicrosecond);
}

// Prints each case's ratio to the raw aggregate once the run is over.
class RatioReporter : public qvbench::TimeReporter {
public:
    void Finalize() override
    {
        TimeReporter::Finalize();
        std::cout << "settlements " << settlementCount() << ", cashiers " << Cashiers << '\n';
        for (const qvdb::Backend backend : {qvdb::Backend::SQLite, qvdb::Backend::PostgreSQL}) {
            const std::string name = backendName(backend).toStdString();
            const double raw = time("RawAggregate/" + name);
            if (raw <= 0)
                continue;
            std::cout << name << " monitor day / raw aggregate:    " << time("MonitorDay/" + name) / raw << '\n'
                      << name << " remittance day / raw aggregate: " << time("RemittanceDay/" + name) / raw << '\n';
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RegisterCases(qvdb::Backend::SQLite);
    if (!qvbench::benchServerUrl().isEmpty())
        RegisterCases(qvdb::Backend::PostgreSQL);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_years.clear();
    benchmark::Shutdown();
    return 0;
}
