// Reading many rows through the call layer against a raw sqlite3 step loop
// over the same table, in the same run.  The call-layer benchmark reports
// "share_of_raw": raw CPU time / call-layer CPU time (1.0 = as fast as raw; the goal
// is at least 0.33 for 1,000,000 rows of 10 columns).
// QV_BENCH_ROWS overrides the row count.
#include "calllayer/QvCallLayer.h"
#include "connection/QvDbConnection.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>
#include <sqlite3.h>

namespace {

// Columns 0 to 4 hold integers and 5 to 9 text; every loop below splits at 5.
constexpr int Columns = 10;

int rowCount()
{
    // The result is 0 when the variable is unset or not a number, so the row count then falls back
    // to 1,000,000.
    const int rows = qEnvironmentVariableIntValue("QV_BENCH_ROWS");
    return rows > 0 ? rows : 1000000;
}

const char* const SelectAll = "SELECT c0, c1, c2, c3, c4, c5, c6, c7, c8, c9 FROM bench_rows";

// Five integer columns (ids, amounts in 1/10000) and five short texts.
class BenchDatabase {
public:
    // Builds the table once inside a single transaction. The script opens it with BEGIN after
    // CREATE, and COMMIT follows the loop. Row 3 gets 30000, 60000 and so on in its integer
    // columns, and "BILL-15" in c5.
    BenchDatabase()
    {
        m_path = m_folder.filePath(QStringLiteral("bench.db")).toUtf8();
        sqlite3* db = nullptr;
        sqlite3_open(m_path.constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE bench_rows (c0 INTEGER, c1 INTEGER, c2 INTEGER, c3 INTEGER, c4 INTEGER,"
                     " c5 TEXT, c6 TEXT, c7 TEXT, c8 TEXT, c9 TEXT); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO bench_rows VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
        for (int row = 0; row < rowCount(); ++row) {
            for (int c = 0; c < 5; ++c)
                sqlite3_bind_int64(insert, c + 1, static_cast<sqlite3_int64>(row) * (c + 1) * 10000);
            for (int c = 5; c < Columns; ++c) {
                const QByteArray text = QByteArray("BILL-") + QByteArray::number(row * c);
                // SQLITE_TRANSIENT makes SQLite copy the text, because text is destroyed at the
                // end of each pass of the loop.
                sqlite3_bind_text(insert, c + 1, text.constData(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            }
            sqlite3_step(insert);
            // Reset lets the one prepared insert run again for the next row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }

    QByteArray path() const { return m_path; }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
};

BenchDatabase& database()
{
    // Built on first use, which main forces before the benchmarks so table building is never
    // timed. The temporary folder goes at exit.
    static BenchDatabase instance;
    return instance;
}

// Written by measureRaw and read by measureCallLayer. It stays 0 if the raw case does not run
// first, and then no share is reported.
double rawSecondsPerIteration = 0;

void RawSqliteStepLoop(benchmark::State& state)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(database().path().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    qint64 checksum = 0;
    for (auto _ : state) {
        sqlite3_stmt* select = nullptr;
        // Prepared every iteration, as the call layer runs its statement anew each time.
        sqlite3_prepare_v2(db, SelectAll, -1, &select, nullptr);
        while (sqlite3_step(select) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c)
                checksum += sqlite3_column_int64(select, c);
            for (int c = 5; c < Columns; ++c) {
                // The text is fetched before its byte count, so the count is that of the text
                // form.
                benchmark::DoNotOptimize(sqlite3_column_text(select, c));
                checksum += sqlite3_column_bytes(select, c);
            }
        }
        sqlite3_finalize(select);
    }
    benchmark::DoNotOptimize(checksum);
    sqlite3_close(db);
    // Items processed equals iterations times rows, giving rows per second in the report.
    state.SetItemsProcessed(state.iterations() * rowCount());
}

void CallLayerRead(benchmark::State& state)
{
    auto connection = qvdb::Connection::open(QStringLiteral("sqlite:") + QString::fromUtf8(database().path()));
    qvdb::CallLayer layer(*connection);
    const QString text = QString::fromLatin1(SelectAll);
    qint64 checksum = 0;
    for (auto _ : state) {
        QList<qvdb::BoundParam> params;
        qvdb::ResultSet result = layer.run(text, params);
        while (result.next()) {
            for (int c = 0; c < 5; ++c)
                checksum += result.value(c).toLongLong();
            for (int c = 5; c < Columns; ++c)
                checksum += result.value(c).toString().size();
        }
    }
    benchmark::DoNotOptimize(checksum);
    state.SetItemsProcessed(state.iterations() * rowCount());
}

// Process CPU time: both loops are single-threaded, and on a shared machine
// CPU time compares them more steadily than wall time.
double cpuSeconds()
{
    // std::clock measures process CPU time, so time spent waiting on the machine is left out.
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

void measureRaw(benchmark::State& state)
{
    const double start = cpuSeconds();
    RawSqliteStepLoop(state);
    // Includes opening and closing the database around the loop, spread over the three iterations.
    rawSecondsPerIteration = (cpuSeconds() - start) / static_cast<double>(state.iterations());
}

void measureCallLayer(benchmark::State& state)
{
    const double start = cpuSeconds();
    CallLayerRead(state);
    const double seconds = (cpuSeconds() - start) / static_cast<double>(state.iterations());
    // Raw time over call-layer time: 0.5 s raw against 1.5 s through the layer gives 0.33.
    if (rawSecondsPerIteration > 0)
        state.counters["share_of_raw"] = rawSecondsPerIteration / seconds;
}

// Registered before the call-layer case, so it runs first and fills rawSecondsPerIteration.
BENCHMARK(measureRaw)->Name("RawSqliteStepLoop")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(measureCallLayer)->Name("CallLayerRead")->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Forces the table to be built before any case starts timing.
    database();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
