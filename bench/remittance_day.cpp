// The remittance windows' reads over a year of takings: 200 cashiers and
// 1,000,000 settlements (QV_BENCH_SETTLEMENTS to change the count), each
// paid by one money line and split into one income item; everything before
// the last day remitted, once per cashier.  Two cases, each with a raw
// baseline in the same run, one hand-written aggregate over the same rows:
//
//   BM_MonitorDay     the monitor opening one cashier for one day: the
//                     narrowing, takings, remittances and loans scripts
//   BM_RemittanceDay  the remittance editor computing one cashier's day:
//                     the settlement, prepayment and income-item scripts
//   BM_RawAggregate   SELECT VBL14, SUM(VBL13) ... GROUP BY VBL14 for the
//                     cashier's open lines of the day
//
// The run prints each case's ratio to the baseline (the aim: within 3x).
// SQLite.
#include "calllayer/QvCallLayer.h"
#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"
#include "schema/QvSchema.h"
#include "schema/QvScripts.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTemporaryDir>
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

// The positional placeholders of a numbered script, filled in order.
QString fill(QString text, const QStringList& values)
{
    static const QRegularExpression placeholder(QStringLiteral("%[sd]"));
    for (const QString& value : values) {
        const QRegularExpressionMatch match = placeholder.match(text);
        if (!match.hasMatch())
            break;
        text.replace(match.capturedStart(), match.capturedLength(), value);
    }
    return text;
}

class YearOfTakings {
public:
    YearOfTakings()
    {
        m_db = qvdb::Connection::open(QStringLiteral("sqlite:") + m_folder.filePath(QStringLiteral("bench.db")));
        qvdb::Schema::migrate(*m_db);
        const int count = settlementCount();
        m_db->beginWrite();
        for (const char* statement : {
                 "INSERT INTO BCK1 (BCK02, BCK03) VALUES ('01', '门诊收费处')",
                 "INSERT INTO AAK1 (AAK01, AAK02, AAK03) VALUES (2, '门诊发票', '门诊')",
                 "INSERT INTO ACF1 (ACF01, ACF02) VALUES (1, '门诊'), (2, '住院'), (3, '门诊住院')",
                 "INSERT INTO AAO1 (AAO01, AAO02) VALUES ('01', '现金'), ('03', '银行卡'), ('04', '医保')",
                 "INSERT INTO BBP1 (BBP02, AAO01) VALUES ('现金', '01'), ('银联卡', '03'), ('医保统筹', '04')",
                 "INSERT INTO ABF1 (ABF02) VALUES ('西药费')",
                 "INSERT INTO BAX1 (BAX02, BAX03, ABF01) VALUES ('西药费', '西药费', 1)",
                 "INSERT INTO VAA1 (VAA03, VAA05, VAA07, VAA10) VALUES ('P1', '病人', 1, 30)",
             })
            qvdb::runBound(*m_db, QString::fromUtf8(statement), {});
        const QString series = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ");
        qvdb::runBound(*m_db, series.arg(Cashiers) + QStringLiteral(
            "INSERT INTO BCE1 (BCE02, BCE03, BCK01, BCE05) SELECT printf('C%03d', i), printf('收费员%d', i), 1, '04' FROM n"), {});
        // One remittance per cashier took in everything before the last day.
        qvdb::runBound(*m_db, series.arg(Cashiers) + QStringLiteral(
            "INSERT INTO FAD1 (FAD02, FAD04, ACF01, FAD08, FAD10, FAD12, FAD16, BCK01, BCE01A, BCE03A, CreateDate)"
            " SELECT printf('JK-%d', i), i, 3, 0, '2026-12-30 23:59:59.999', '2026-12-31', '1900-01-01 00:00:00.001', 1, i,"
            " '收费员', '2026-12-31 00:00:00.000' FROM n"), {});
        // Settlement i: cashier 1 + i % 200, on day i * 365 / count of the year.
        const QString at = QStringLiteral(
            "strftime('%Y-%m-%d %H:%M:%S.000', '2026-01-01', '+' || ((i - 1) * 365 / %1) || ' days',"
            " '+' || (28800 + (i * 7919) % 36000) || ' seconds')").arg(count);
        qvdb::runBound(*m_db, series.arg(count) + QStringLiteral(
            "INSERT INTO VAK1 (VAK01, VAK02, VAK03, VAA01, VAK04, VAK10, ACF01, BCE01, FAD01)"
            " SELECT i, 'JS' || i, 2, 1, 10000 + i % 500000, %1, 1, 1 + i % %2,"
            " CASE WHEN (i - 1) * 365 / %3 < 364 THEN 1 + i % %2 END FROM n").arg(at).arg(Cashiers).arg(count), {});
        qvdb::runBound(*m_db, QStringLiteral("INSERT INTO VAJ1 (VAK01, BAX01, VAJ13) SELECT VAK01, 1, VAK04 FROM VAK1"), {});
        qvdb::runBound(*m_db, QStringLiteral(
            "INSERT INTO VBL1 (VBL02, VAK01, VAA01, BBP01, VBL13, VBL14, VBL15, VBL17, VBL18, VBL19, ACF01, BCE01)"
            " SELECT 1, k.VAK01, 1, 1 + k.VAK01 % 3, k.VAK04, p.BBP02, p.AAO01, k.FAD01, k.VAK10, k.VAK10, 1, k.BCE01"
            " FROM VAK1 k JOIN BBP1 p ON p.BBP01 = 1 + k.VAK01 % 3"), {});
        m_db->commit();
        qvdb::runBound(*m_db, QStringLiteral("ANALYZE"), {});
    }

    qvdb::Connection& db() { return *m_db; }

    // Runs a statement and reads every row.
    qint64 read(const QString& text)
    {
        QList<qvdb::BoundParam> none;
        qvdb::ResultSet rows = qvdb::CallLayer(*m_db).run(text, none, true);
        qint64 cells = 0;
        while (rows.next())
            for (int column = 0; column < rows.columnCount(); ++column)
                cells += rows.value(column).isValid() ? 1 : 0;
        return cells;
    }

    QString script(int number, const QStringList& values) { return fill(qvdb::scriptText(number, m_db->backend()), values); }

private:
    QTemporaryDir m_folder;
    std::unique_ptr<qvdb::Connection> m_db;
};

std::unique_ptr<YearOfTakings> g_year;

YearOfTakings& year()
{
    if (!g_year)
        g_year = std::make_unique<YearOfTakings>();
    return *g_year;
}

void Measure(benchmark::State& state, const char* name, const QStringList& statements)
{
    YearOfTakings& y = year();
    qint64 cells = 0;
    for (auto _ : state)
        for (const QString& statement : statements)
            cells += y.read(statement);
    benchmark::DoNotOptimize(cells);
    state.SetLabel(name);
    state.counters["cells"] = static_cast<double>(cells) / static_cast<double>(state.iterations());
}

void BM_RawAggregate(benchmark::State& state)
{
    Measure(state, "raw", {QStringLiteral("SELECT VBL14, SUM(VBL13) FROM VBL1 WHERE BCE01 = %1 AND VBL18 BETWEEN %2 AND %3"
                                          " AND (VBL17 IS NULL OR VBL17 = 0) GROUP BY VBL14")
                               .arg(Cashier).arg(DayStart, DayEnd)});
}

void BM_MonitorDay(benchmark::State& state)
{
    YearOfTakings& y = year();
    const QString cashier = QString::number(Cashier);
    Measure(state, "monitor",
            {y.script(7984, {cashier, DayStart, DayEnd, QStringLiteral("3")}),
             y.script(1725, {DayStart, DayEnd, cashier, QStringLiteral("3")}),
             y.script(1153, {DayStart, DayEnd, cashier, QStringLiteral("3")}), y.script(11174, {cashier})});
}

void BM_RemittanceDay(benchmark::State& state)
{
    YearOfTakings& y = year();
    const QString cashier = QString::number(Cashier);
    const QString from = QStringLiteral("'1900-01-01 00:00:00.001'");
    Measure(state, "remittance",
            {y.script(1871, {from, DayEnd, cashier, QStringLiteral("3")}),
             y.script(1872, {QStringLiteral("'1900-1-1 00:00:00.001'"), DayEnd, cashier, QStringLiteral("3")}),
             y.script(16671, {from, DayEnd, QStringLiteral("'C%1'").arg(Cashier, 3, 10, QLatin1Char('0')), QStringLiteral("3")})});
}

BENCHMARK(BM_RawAggregate)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MonitorDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RemittanceDay)->Unit(benchmark::kMicrosecond);

// Keeps each case's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            m_seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double raw = m_seconds["BM_RawAggregate"];
        if (raw <= 0)
            return;
        std::cout << "settlements " << settlementCount() << ", cashiers " << Cashiers << '\n'
                  << "monitor day / raw aggregate:    " << m_seconds["BM_MonitorDay"] / raw << '\n'
                  << "remittance day / raw aggregate: " << m_seconds["BM_RemittanceDay"] / raw << '\n';
    }

private:
    std::map<std::string, double> m_seconds;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    g_year.reset();
    benchmark::Shutdown();
    return 0;
}
