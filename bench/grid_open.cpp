// Opening a grid over a memory table of 1,000,000 rows x 10 columns
// (integers, texts, date-times, money): TQvGrid (SetDataSet, shown and
// painted) against the raw baseline of a plain QTableView over a
// TMemTableModel of the same table, the two taken in turn within every
// iteration.  Thread CPU time: both are single-threaded.
//
// Counters: open_ratio = grid / table view (goal <= 2); grid_memory_ratio =
// heap bytes the open grid holds over the table's own heap bytes (goal
// <= 0.2); view_memory_ratio the same for the table view.
// QV_BENCH_ROWS overrides the row count.
//
// Measured (three runs, the code before and after in turn): open_ratio
// before 5.89-6.02 (iterations 3.63-8.73), after 0.69-0.74 (iterations
// 0.42-1.10); grid_memory_ratio before 0.623, after 0.031; the table view
// holds 0.113 (its vertical header keeps one item per row).
#include "data/uMemTableModel.h"
#include "ui/uQvGrid.h"

#include <QApplication>
#include <QTableView>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <ctime>
#include <memory>

namespace {

int RowCount()
{
    const int rows = qEnvironmentVariableIntValue("QV_BENCH_ROWS");
    return rows > 0 ? rows : 1000000;
}

double CpuSeconds()
{
    timespec spec{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
    return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) / 1e9;
}

// Heap bytes in use (small blocks and mapped ones).
double HeapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void FillTable(TMemTable& table, int rows)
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
    table.Open();
    const char* names[] = {"门诊收费", "住院预交款", "挂号", "体检团体结算", "现金"};
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    table.BeginBulkLoad(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        table.BulkAppendInt(0, i);
        table.BulkAppendInt(1, i % 5);
        table.BulkAppendInt(2, i % 1000);
        const QByteArray code = "FA" + QByteArray::number(100000 + i);
        table.BulkAppendBytes(3, std::string_view(code.constData(), static_cast<size_t>(code.size())));
        table.BulkAppendBytes(4, names[i % 5]);
        table.BulkAppendDateTime(5, base.addSecs(i));
        table.BulkAppendDateTime(6, base.addDays(i % 365));
        table.BulkAppendCurrency(7, Currency::fromRaw(int64_t(i % 100000) * 100));
        table.BulkAppendCurrency(8, Currency::fromRaw(int64_t(i % 5000) * 100));
        table.BulkAppendCurrency(9, Currency::fromRaw(int64_t(i % 3333) * -100));
        table.BulkEndRow();
    }
    table.EndBulkLoad();
}

// Shows a widget and paints it once.
void ShowAndPaint(QWidget& widget)
{
    widget.resize(1200, 700);
    widget.show();
    QCoreApplication::processEvents();
    widget.repaint();
}

struct TOpened {
    double Seconds = 0;
    double Bytes = 0;
};

TOpened OpenTableView(TMemTable& table)
{
    const double heap = HeapBytes();
    const double start = CpuSeconds();
    auto model = std::make_unique<TMemTableModel>(&table);
    auto view = std::make_unique<QTableView>();
    view->setModel(model.get());
    ShowAndPaint(*view);
    const TOpened opened{CpuSeconds() - start, HeapBytes() - heap};
    view.reset();
    return opened;
}

TOpened OpenGrid(TMemTable& table)
{
    const double heap = HeapBytes();
    const double start = CpuSeconds();
    auto grid = std::make_unique<TQvGrid>();
    grid->SetDataSet(&table);
    ShowAndPaint(*grid);
    const TOpened opened{CpuSeconds() - start, HeapBytes() - heap};
    if (grid->View()->model()->rowCount() != table.RecordCount())
        throw std::runtime_error("the grid does not show every row");
    grid.reset();
    return opened;
}

void BM_GridOpen(benchmark::State& state)
{
    const double before = HeapBytes();
    TMemTable table;
    FillTable(table, RowCount());
    const double tableBytes = HeapBytes() - before;
    double viewSeconds = 0, gridSeconds = 0, viewBytes = 0, gridBytes = 0;
    double lowest = 1e9, highest = 0;
    for (auto _ : state) {
        const TOpened view = OpenTableView(table);
        const TOpened grid = OpenGrid(table);
        viewSeconds += view.Seconds;
        gridSeconds += grid.Seconds;
        viewBytes = std::max(viewBytes, view.Bytes);
        gridBytes = std::max(gridBytes, grid.Bytes);
        lowest = std::min(lowest, grid.Seconds / view.Seconds);
        highest = std::max(highest, grid.Seconds / view.Seconds);
        state.SetIterationTime(grid.Seconds);
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["table_view_s"] = viewSeconds / iterations;
    state.counters["grid_s"] = gridSeconds / iterations;
    state.counters["open_ratio"] = gridSeconds / viewSeconds;
    state.counters["open_ratio_low"] = lowest;
    state.counters["open_ratio_high"] = highest;
    state.counters["table_MB"] = tableBytes / 1e6;
    state.counters["grid_memory_ratio"] = gridBytes / tableBytes;
    state.counters["view_memory_ratio"] = viewBytes / tableBytes;
}
BENCHMARK(BM_GridOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
