// Memory-table benchmarks.  Each one times its raw baseline in the same
// run and reports the ratio as a counter:
//   BM_SqliteIntoMemTable  loading 1,000,000 rows x 10 columns (integers,
//                          texts, date-times, money) from SQLite into a
//                          memory table vs a raw sqlite3 step loop that reads
//                          the same values (goal: throughput_ratio >= 0.33);
//   BM_BulkAppend          the bulk-append path alone vs filling plain
//                          std::vectors with the same values, plus the
//                          table's bytes vs the raw value bytes (goal:
//                          bytes_ratio <= 3);
//   BM_ModelVisibleWindow  a grid's data() calls for one screen of rows in a
//                          1,000,000-row table vs formatting the same values
//                          from plain vectors;
//   BM_MemSqlUpdate        an update statement through the SQL engine (mirror,
//                          statement, write-back) vs the same change by edit
//                          and post.
#include "data/uMemSQL.h"
#include "data/uMemTableModel.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 1000000;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

// The source values: three integers, two texts, two date-times (as the
// database stores them) and three amounts per row.
struct TSourceRows {
    std::vector<int32_t> Id, Kind, Count;
    std::vector<std::string> Code, Name;
    std::vector<std::string> Issued, Settled;
    std::vector<double> Due, Paid, Rest;

    explicit TSourceRows(int rows)
    {
        const char* names[] = {"门诊收费", "住院预交款", "挂号", "体检团体结算", "现金"};
        for (int i = 0; i < rows; ++i) {
            Id.push_back(i);
            Kind.push_back(i % 5);
            Count.push_back(i % 1000);
            Code.push_back("FA" + std::to_string(100000 + i));
            Name.push_back(names[i % 5]);
            char text[32];
            std::snprintf(text, sizeof text, "2024-%02d-%02d %02d:%02d:%02d.%03d", 1 + i % 12, 1 + i % 28, i % 24,
                          i % 60, (i / 60) % 60, i % 1000);
            Issued.push_back(text);
            std::snprintf(text, sizeof text, "2025-%02d-%02d 08:00:00.000", 1 + i % 12, 1 + i % 28);
            Settled.push_back(text);
            Due.push_back((i % 100000) / 100.0);
            Paid.push_back((i % 7777) / 10000.0);
            Rest.push_back(-(i % 3333) / 100.0);
        }
    }

    // Bytes of the values themselves: 4 per integer, 8 per amount and per
    // date-time, the UTF-8 length of each text.
    size_t RawBytes() const
    {
        size_t bytes = Id.size() * (3 * 4 + 3 * 8 + 2 * 8);
        for (size_t i = 0; i < Id.size(); ++i)
            bytes += Code[i].size() + Name[i].size();
        return bytes;
    }
};

// Built on first call and kept for the whole process, so every benchmark shares the same million
// rows and pays the build cost once. BM_SqliteIntoMemTable, BM_BulkAppend and
// BM_ModelVisibleWindow all reach it before their timed loops begin.
const TSourceRows& Source()
{
    static const TSourceRows rows(Rows);
    return rows;
}

// Column positions 0 to 9 here must match the indices used by LoadTable and StepIntoTable and the
// SQLite column order. The numbers 20 and 40 are the text fields' sizes.
void AddBenchFields(TMemTable& table)
{
    table.AddField(QStringLiteral("VBL01"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VBL02"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VBL03"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VBL04"), TFieldType::ftString, 20);
    table.AddField(QStringLiteral("VBL05"), TFieldType::ftString, 40);
    table.AddField(QStringLiteral("VBL06"), TFieldType::ftDateTime);
    table.AddField(QStringLiteral("VBL07"), TFieldType::ftDateTime);
    table.AddField(QStringLiteral("VBL08"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("VBL09"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("VBL10"), TFieldType::ftCurrency);
}

// Bulk protocol: BeginBulkLoad with the row count, one append per column in index order,
// BulkEndRow per row, then EndBulkLoad. Date-times go in as their text and amounts through
// Currency::fromDouble.
void LoadTable(TMemTable& table, const TSourceRows& source)
{
    table.BeginBulkLoad(source.Id.size());
    for (size_t i = 0; i < source.Id.size(); ++i) {
        table.BulkAppendInt(0, source.Id[i]);
        table.BulkAppendInt(1, source.Kind[i]);
        table.BulkAppendInt(2, source.Count[i]);
        table.BulkAppendBytes(3, source.Code[i]);
        table.BulkAppendBytes(4, source.Name[i]);
        table.BulkAppendDateTimeText(5, source.Issued[i]);
        table.BulkAppendDateTimeText(6, source.Settled[i]);
        table.BulkAppendCurrency(7, Currency::fromDouble(source.Due[i]));
        table.BulkAppendCurrency(8, Currency::fromDouble(source.Paid[i]));
        table.BulkAppendCurrency(9, Currency::fromDouble(source.Rest[i]));
        table.BulkEndRow();
    }
    table.EndBulkLoad();
}

// ---------------------------------------------------------------- SQLite into a memory table

sqlite3* SourceDatabase()
{
    // A lambda initializer makes the in-memory database exactly once; the handle is kept for the
    // process.
    static sqlite3* db = [] {
        sqlite3* handle = nullptr;
        sqlite3_open(":memory:", &handle);
        // BEGIN runs in the same exec as CREATE TABLE, so all million inserts share one
        // transaction committed further down rather than one transaction per row.
        sqlite3_exec(handle,
                     "CREATE TABLE VBL1 (VBL01 INTEGER, VBL02 INTEGER, VBL03 INTEGER, VBL04 TEXT, VBL05 TEXT,"
                     " VBL06 TEXT, VBL07 TEXT, VBL08 INTEGER, VBL09 INTEGER, VBL10 INTEGER); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(handle, "INSERT INTO VBL1 VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        const TSourceRows& source = Source();
        for (size_t i = 0; i < source.Id.size(); ++i) {
            sqlite3_bind_int(insert, 1, source.Id[i]);
            sqlite3_bind_int(insert, 2, source.Kind[i]);
            sqlite3_bind_int(insert, 3, source.Count[i]);
            // SQLITE_STATIC means SQLite does not copy the text; the strings belong to the static
            // Source(), which outlives the statement.
            sqlite3_bind_text(insert, 4, source.Code[i].data(), static_cast<int>(source.Code[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, source.Name[i].data(), static_cast<int>(source.Name[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 6, source.Issued[i].data(), static_cast<int>(source.Issued[i].size()), SQLITE_STATIC);
            sqlite3_bind_text(insert, 7, source.Settled[i].data(), static_cast<int>(source.Settled[i].size()), SQLITE_STATIC);
            // Amounts as the schema keeps them on SQLite: counts of 1/10000.
            sqlite3_bind_int64(insert, 8, Currency::fromDouble(source.Due[i]).raw());
            sqlite3_bind_int64(insert, 9, Currency::fromDouble(source.Paid[i]).raw());
            sqlite3_bind_int64(insert, 10, Currency::fromDouble(source.Rest[i]).raw());
            // A failed insert throws with SQLite's message; the exception leaves the static
            // uninitialized.
            if (sqlite3_step(insert) != SQLITE_DONE)
                throw std::runtime_error(sqlite3_errmsg(handle));
            // Reset lets the statement step again; the bindings stay until rebound on the next
            // row.
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return handle;
    }();
    return db;
}

// The view points into SQLite's own buffer and is only valid until the statement steps or resets
// again. The length comes from sqlite3_column_bytes, fetched after the text as the braced
// initializer orders it.
std::string_view TextColumn(sqlite3_stmt* statement, int column)
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return {text, static_cast<size_t>(sqlite3_column_bytes(statement, column))};
}

// The raw loop: step and read every value, keeping a checksum.
double RawStepLoop(sqlite3_stmt* statement)
{
    const auto start = Clock::now();
    int64_t checksum = 0;
    // Every column is read so the baseline does the same SQLite work as the table load; the
    // checksum adds the integers, the text lengths and the raw amounts.
    while (sqlite3_step(statement) == SQLITE_ROW) {
        checksum += sqlite3_column_int(statement, 0) + sqlite3_column_int(statement, 1) + sqlite3_column_int(statement, 2);
        checksum += static_cast<int64_t>(TextColumn(statement, 3).size() + TextColumn(statement, 4).size());
        checksum += static_cast<int64_t>(TextColumn(statement, 5).size() + TextColumn(statement, 6).size());
        checksum += sqlite3_column_int64(statement, 7) + sqlite3_column_int64(statement, 8)
            + sqlite3_column_int64(statement, 9);
    }
    // DoNotOptimize keeps the compiler from dropping the reads whose only use is the checksum.
    benchmark::DoNotOptimize(checksum);
    // Reset rewinds the shared statement so StepIntoTable can read all rows right after.
    sqlite3_reset(statement);
    return Seconds(start);
}

double StepIntoTable(sqlite3_stmt* statement, TMemTable& table)
{
    const auto start = Clock::now();
    // Clears the previous iteration's rows, so each load starts empty and the RecordCount check
    // after the loop sees a single load.
    table.EmptyDataSet();
    table.BeginBulkLoad(Rows);
    while (sqlite3_step(statement) == SQLITE_ROW) {
        for (int column = 0; column < 3; ++column)
            table.BulkAppendInt(column, sqlite3_column_int(statement, column));
        table.BulkAppendBytes(3, TextColumn(statement, 3));
        table.BulkAppendBytes(4, TextColumn(statement, 4));
        table.BulkAppendDateTimeText(5, TextColumn(statement, 5));
        table.BulkAppendDateTimeText(6, TextColumn(statement, 6));
        for (int column = 7; column < 10; ++column)
            table.BulkAppendCurrency(column, Currency::fromRaw(sqlite3_column_int64(statement, column)));
        table.BulkEndRow();
    }
    table.EndBulkLoad();
    sqlite3_reset(statement);
    return Seconds(start);
}

void BM_SqliteIntoMemTable(benchmark::State& state)
{
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(SourceDatabase(), "SELECT * FROM VBL1", -1, &statement, nullptr);
    TMemTable table;
    AddBenchFields(table);
    table.Open();
    double raw = 0, loaded = 0;
    // Only the table load is reported as iteration time; the raw loop's time is summed apart.
    // Example: raw 0.5 s against table 1.2 s gives throughput_ratio 0.42.
    for (auto _ : state) {
        raw += RawStepLoop(statement);
        const double seconds = StepIntoTable(statement, table);
        loaded += seconds;
        state.SetIterationTime(seconds);
    }
    sqlite3_finalize(statement);
    // Checked after the loop, so it reflects the last iteration's load.
    if (table.RecordCount() != Rows)
        state.SkipWithError("rows missing");
    state.counters["raw_step_s"] = raw / static_cast<double>(state.iterations());
    state.counters["table_s"] = loaded / static_cast<double>(state.iterations());
    state.counters["throughput_ratio"] = raw / loaded;
    // Bytes of the table after the last load over RawBytes of the source values.
    state.counters["bytes_ratio"] = static_cast<double>(table.MemoryBytes()) / static_cast<double>(Source().RawBytes());
}
// UseManualTime makes the reported time the SetIterationTime values. Three iterations keep the
// million-row loads bounded.
BENCHMARK(BM_SqliteIntoMemTable)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- bulk append vs plain vectors

struct TPlainColumns {
    // Columns grouped by type in the table's column order: date-times as int64 milliseconds,
    // amounts as raw Currency counts.
    std::vector<int32_t> Ints[3];
    std::vector<std::string> Texts[2];
    std::vector<int64_t> Times[2];
    std::vector<int64_t> Money[3];
};

double FillPlain(const TSourceRows& source, TPlainColumns& plain)
{
    const auto start = Clock::now();
    // Assigning {} drops any earlier contents before reserving, so a reused object starts from
    // empty vectors.
    plain = {};
    for (auto& column : plain.Ints)
        column.reserve(source.Id.size());
    for (auto& column : plain.Texts)
        column.reserve(source.Id.size());
    for (auto& column : plain.Times)
        column.reserve(source.Id.size());
    for (auto& column : plain.Money)
        column.reserve(source.Id.size());
    for (size_t i = 0; i < source.Id.size(); ++i) {
        plain.Ints[0].push_back(source.Id[i]);
        plain.Ints[1].push_back(source.Kind[i]);
        plain.Ints[2].push_back(source.Count[i]);
        plain.Texts[0].push_back(source.Code[i]);
        plain.Texts[1].push_back(source.Name[i]);
        int64_t msecs = 0;
        // The same date-time text that BulkAppendDateTimeText receives is parsed here into a
        // millisecond count.
        ParseIsoDateTime(source.Issued[i], msecs);
        plain.Times[0].push_back(msecs);
        ParseIsoDateTime(source.Settled[i], msecs);
        plain.Times[1].push_back(msecs);
        plain.Money[0].push_back(Currency::fromDouble(source.Due[i]).raw());
        plain.Money[1].push_back(Currency::fromDouble(source.Paid[i]).raw());
        plain.Money[2].push_back(Currency::fromDouble(source.Rest[i]).raw());
    }
    benchmark::DoNotOptimize(plain);
    return Seconds(start);
}

void BM_BulkAppend(benchmark::State& state)
{
    const TSourceRows& source = Source();
    double raw = 0, loaded = 0;
    size_t bytes = 0;
    for (auto _ : state) {
        {
            // The inner scope destroys the vectors after FillPlain has returned its time, so the
            // freeing is outside both timings and the memory is released before the table is
            // built.
            TPlainColumns plain;
            raw += FillPlain(source, plain);
        }
        TMemTable table;
        AddBenchFields(table);
        table.Open();
        // The clock starts after AddBenchFields and Open, so only LoadTable is measured.
        const auto start = Clock::now();
        LoadTable(table, source);
        const double seconds = Seconds(start);
        loaded += seconds;
        // Only the last iteration's size is reported.
        bytes = table.MemoryBytes();
        state.SetIterationTime(seconds);
    }
    state.counters["plain_vectors_s"] = raw / static_cast<double>(state.iterations());
    state.counters["table_s"] = loaded / static_cast<double>(state.iterations());
    state.counters["throughput_ratio"] = raw / loaded;
    state.counters["table_bytes"] = static_cast<double>(bytes);
    state.counters["raw_value_bytes"] = static_cast<double>(source.RawBytes());
    state.counters["bytes_ratio"] = static_cast<double>(bytes) / static_cast<double>(source.RawBytes());
}
BENCHMARK(BM_BulkAppend)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// ---------------------------------------------------------------- one screen of a grid

void BM_ModelVisibleWindow(benchmark::State& state)
{
    // Static, so the million-row table is built once even if the framework calls this function
    // several times while choosing an iteration count; Active() tells whether it is already open
    // and loaded.
    static TMemTable table;
    if (!table.Active()) {
        AddBenchFields(table);
        table.Open();
        LoadTable(table, Source());
    }
    TMemTableModel model(&table);
    static TPlainColumns plain;
    // An empty first integer column marks the plain copy as not yet filled.
    if (plain.Ints[0].empty())
        FillPlain(Source(), plain);
    // The window covers rows 500,000 to 500,039, the middle of the table.
    constexpr int First = Rows / 2, Visible = 40;
    double raw = 0, viaModel = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (int row = First; row < First + Visible; ++row) {
            const auto i = static_cast<size_t>(row);
            QStringList texts;
            for (const auto& column : plain.Ints)
                texts << QString::number(column[i]);
            for (const auto& column : plain.Texts)
                texts << QString::fromStdString(column[i]);
            for (const auto& column : plain.Times)
                texts << DateTimeFromMSecs(column[i]).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
            for (const auto& column : plain.Money)
                texts << QString::fromStdString(Currency::fromRaw(column[i]).toString(2));
            benchmark::DoNotOptimize(texts);
        }
        raw += Seconds(start);
        start = Clock::now();
        // Each of the 40 rows asks data() for every model column.
        for (int row = First; row < First + Visible; ++row)
            for (int column = 0; column < model.columnCount(); ++column)
                benchmark::DoNotOptimize(model.data(model.index(row, column)));
        const double seconds = Seconds(start);
        viaModel += seconds;
        state.SetIterationTime(seconds);
    }
    // Plain-vector formatting time over model time; above 1 means the model was faster.
    state.counters["throughput_ratio"] = raw / viaModel;
}
BENCHMARK(BM_ModelVisibleWindow)->UseManualTime()->Unit(benchmark::kMicrosecond);

// ---------------------------------------------------------------- SQL engine update

void BM_MemSqlUpdate(benchmark::State& state)
{
    // The row count comes from the Arg values, 1000 or 100000.
    const auto lines = static_cast<int>(state.range(0));
    TMemTable table;
    table.AddField(QStringLiteral("VBL01"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("selected"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VDF04"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("VDF05"), TFieldType::ftCurrency);
    table.Open();
    table.BeginBulkLoad(static_cast<size_t>(lines));
    for (int i = 0; i < lines; ++i) {
        table.BulkAppendInt(0, i);
        // "selected" alternates 0 and 1, so half the rows match the update; VDF04 holds i*100 raw
        // units and VDF05 starts null.
        table.BulkAppendInt(1, i % 2);
        table.BulkAppendCurrency(2, Currency::fromRaw(i * 100));
        table.BulkAppendNull(3);
        table.BulkEndRow();
    }
    table.EndBulkLoad();
    TMemSQL engine;
    // The name registered here is the one the update statement refers to.
    engine.RegisterTable(QStringLiteral("VBLInfo"), &table);
    double raw = 0, viaSql = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        // Baseline: walk every row and edit-post only the selected ones, copying VDF04 into VDF05.
        // Both paths rewrite the same rows on each iteration.
        for (table.First(); !table.Eof(); table.Next()) {
            if (table.Fields(1).AsInteger() != 1)
                continue;
            table.Edit();
            table.Fields(3).SetAsCurrency(table.Fields(2).AsCurrency());
            table.Post();
        }
        raw += Seconds(start);
        start = Clock::now();
        // The engine path adds :extra, one raw unit, to VDF04.
        engine.Execute(QStringLiteral("update VBLInfo set VDF05 = VDF04 + :extra where selected = 1"),
                       {{QStringLiteral("extra"), QVariant::fromValue(Currency::fromRaw(1))}});
        const double seconds = Seconds(start);
        viaSql += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["throughput_ratio"] = raw / viaSql;
}
// Two table sizes show how the engine's fixed cost compares with the per-row work.
BENCHMARK(BM_MemSqlUpdate)->Arg(1000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

// The framework's macro supplies main, which parses the benchmark flags and runs every registered
// benchmark.
BENCHMARK_MAIN();
