// Saving a grid of 100,000 rows x 10 columns (bill numbers and other texts,
// counts, amounts, dates, an image combo and a check group shown as texts)
// as CSV and as an Excel workbook through the grid export, against raw
// baselines in the same run that write the same values, prepared
// beforehand in plain vectors, straight through a QTextStream and straight
// through libxlsxwriter (constant memory).  Each export reports its time
// against its baseline, wall clock (export/raw) and processor time
// (cpu export/raw, steadier on a shared machine), and the most heap it held
// above what was in use when it started (heap_peak_MB), sampled every
// 1,024 rows.
#include "data/uMemTable.h"
#include "ui/uQvGrid.h"
#include "ui/uQvGridExport.h"

#include <xlsxwriter.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <map>
#include <string>
#include <vector>

namespace {

// Shared by the prepared values, the fixture, the sampling loops and the counters; every pass
// writes this many data rows plus one caption row.
constexpr int Rows = 100000;

// The values of the rows as a grid shows them, prepared once.
struct TValues {
    // One entry per row in each vector; texts are kept already formatted so the raw baselines do
    // no formatting while timed.
    std::vector<QString> Code, Start, End, Keeper, Use, Places, Memo, DayText, AmountText;
    std::vector<qint64> Remaining;
    // Amount is the money as a double for the workbook; DaySerial is the day count from
    // 1899-12-30, which the workbook shows through its yyyy-mm-dd format.
    std::vector<double> Amount, DaySerial;

    TValues()
    {
        const QString keepers[] = {QStringLiteral("票据员"), QStringLiteral("收费员乙"), QStringLiteral("出纳")};
        const QString places[] = {QStringLiteral("挂号"), QStringLiteral("挂号;门诊"), QStringLiteral("挂号;预交款;住院")};
        for (int i = 0; i < Rows; ++i) {
            // Row 7 gives code suffix "07", start GH0000000701 and end GH0000000800, so each row
            // spans 100 numbers.
            Code.push_back(QStringLiteral("0440019001%1").arg(i % 100, 2, 10, QLatin1Char('0')));
            Start.push_back(QStringLiteral("GH%1").arg(i * 100 + 1, 10, 10, QLatin1Char('0')));
            End.push_back(QStringLiteral("GH%1").arg(i * 100 + 100, 10, 10, QLatin1Char('0')));
            Keeper.push_back(keepers[i % 3]);
            Use.push_back((i % 2 ? QStringLiteral("共用") : QStringLiteral("个人")));
            Places.push_back(places[i % 3]);
            // Only rows where i % 10 == 0 get a memo with a comma, which is why CSV output has to
            // quote the memo.
            Memo.push_back((i % 10 ? QStringLiteral("第%1批").arg(i) : QStringLiteral("补领, 第%1批").arg(i)));
            Remaining.push_back(i % 101);
            // Row 3: 3 * 7919 = 23757, minus 1,000,000 gives -976243, so Amount is -97.6243 and
            // AmountText shows four decimals.
            const qint64 raw = (static_cast<qint64>(i) * 7919 % 100000000) - 1000000;
            Amount.push_back(static_cast<double>(raw) / 10000.0);
            AmountText.push_back(QString::fromStdString(Currency::fromRaw(raw).toString(4)));
            // Dates cycle through 366 days from 2024-01-01; row 400 gives 400 % 366 = 34, that is
            // 2024-02-04.
            const QDate day = QDate(2024, 1, 1).addDays(i % 366);
            DayText.push_back(day.toString(QStringLiteral("yyyy-MM-dd")));
            DaySerial.push_back(static_cast<double>(QDate(1899, 12, 30).daysTo(day)));
        }
    }
};

// Built on first call and shared; main calls it before the benchmarks so building it is never
// timed.
const TValues& Values()
{
    static const TValues values;
    return values;
}

// The same rows in a memory table, stored as the grid's table keeps them
// (the use and places as codes), shown by a grid with editors.
struct TGridFixture {
    TMemTable Table;
    TQvGrid Grid;

    TGridFixture()
    {
        // The order of these fields is the order of the column indexes 0 to 9 used by the bulk
        // load below.
        Table.AddField(QStringLiteral("FAA29"), TFieldType::ftString, 20);
        Table.AddField(QStringLiteral("FAA06"), TFieldType::ftString, 20);
        Table.AddField(QStringLiteral("FAA07"), TFieldType::ftString, 20);
        Table.AddField(QStringLiteral("BCE03A"), TFieldType::ftString, 20);
        Table.AddField(QStringLiteral("FAA17"), TFieldType::ftLargeint);
        Table.AddField(QStringLiteral("AMOUNT"), TFieldType::ftCurrency);
        Table.AddField(QStringLiteral("FAA11"), TFieldType::ftInteger);
        Table.AddField(QStringLiteral("FAA12"), TFieldType::ftDate);
        Table.AddField(QStringLiteral("FAA28"), TFieldType::ftString, 5);
        Table.AddField(QStringLiteral("MEMO"), TFieldType::ftMemo);
        Table.Open();
        const TValues& v = Values();
        // Each character flags one check-group item by position: "10110" marks items 0, 2 and 3,
        // the same places as the text "挂号;预交款;住院".
        const char* placeCodes[] = {"10000", "11000", "10110"};
        Table.BeginBulkLoad(Rows);
        for (int i = 0; i < Rows; ++i) {
            Table.BulkAppendBytes(0, v.Code[i].toUtf8().toStdString());
            Table.BulkAppendBytes(1, v.Start[i].toUtf8().toStdString());
            Table.BulkAppendBytes(2, v.End[i].toUtf8().toStdString());
            Table.BulkAppendBytes(3, v.Keeper[i].toUtf8().toStdString());
            Table.BulkAppendInt(4, v.Remaining[i]);
            // The money is parsed back from AmountText, so the table holds the value the raw CSV
            // writes.
            Table.BulkAppendCurrency(5, *Currency::parse(v.AmountText[i].toStdString()));
            // Use is stored as 0 or 1, which the image combo maps to the same texts the Use vector
            // holds for even and odd rows.
            Table.BulkAppendInt(6, i % 2);
            Table.BulkAppendDateTimeText(7, v.DayText[i].toStdString());
            Table.BulkAppendBytes(8, placeCodes[i % 3]);
            Table.BulkAppendBytes(9, v.Memo[i].toUtf8().toStdString());
            Table.BulkEndRow();
        }
        Table.EndBulkLoad();
        TQvEditorProperties use;
        use.Kind = TQvEditorKind::ekImageCombo;
        use.EditItems = {{0, QStringLiteral("个人")}, {1, QStringLiteral("共用")}};
        TQvEditorProperties places;
        places.Kind = TQvEditorKind::ekCheckGroup;
        places.EditItems = {{0, QStringLiteral("挂号")}, {1, QStringLiteral("门诊")}, {2, QStringLiteral("预交款")},
                            {3, QStringLiteral("住院")}, {4, QStringLiteral("会员卡")}};
        // Captions match the Captions list below; the two entries with extra fields attach the
        // editors that turn codes into texts.
        Grid.SetColumnSpecs({{"FAA29", QStringLiteral("发票代码")}, {"FAA06", QStringLiteral("开始号码")},
                             {"FAA07", QStringLiteral("终止号码")}, {"BCE03A", QStringLiteral("领用人")},
                             {"FAA17", QStringLiteral("剩余数量")}, {"AMOUNT", QStringLiteral("金额")},
                             {"FAA11", QStringLiteral("使用方式"), -1, 0, use},
                             {"FAA12", QStringLiteral("登记时间")},
                             {"FAA28", QStringLiteral("应用场合"), -1, 0, places},
                             {"MEMO", QStringLiteral("备注")}});
        // Attached last, after the table is loaded and the columns are specified.
        Grid.SetDataSet(&Table);
    }
};

// Built once and reused by both grid benchmarks.
TGridFixture& Fixture()
{
    static TGridFixture fixture;
    return fixture;
}

// Column order matches the fixture's columns; used by both raw baselines.
const QStringList Captions = {"发票代码", "开始号码", "终止号码", "领用人", "剩余数量",
                              "金额",     "使用方式", "登记时间", "应用场合", "备注"};

// The heap in use, and the most seen above a starting point.
class THeapWatch {
public:
    // The starting point is the heap in use at construction, after the prepared values already
    // exist.
    THeapWatch() : m_start(InUse()) {}
    void Sample() { m_peak = std::max(m_peak, InUse()); }
    // Gives 0 when no sample rose above the start; a peak 60 MiB above it reports 60.
    double PeakMegabytes() const { return m_peak > m_start ? static_cast<double>(m_peak - m_start) / 1048576.0 : 0; }

private:
    // uordblks counts bytes in allocated ordinary blocks; blocks malloc serves through mmap are
    // not included.
    static size_t InUse() { return mallinfo2().uordblks; }
    size_t m_start;
    size_t m_peak = 0;
};

// One folder for the whole run, removed when the static is destroyed at exit.
QTemporaryDir& Folder()
{
    static QTemporaryDir folder;
    return folder;
}

// Keyed by pass name; each Stop overwrites, so the last iteration's time is what Report and main
// compare.
std::map<std::string, double> Seconds;
std::map<std::string, double> CpuSeconds;

// Wall clock and processor time of one pass, kept under a name.
class TPassTimer {
public:
    // std::clock counts processor time of the whole process, not just this thread.
    explicit TPassTimer(std::string name) : m_name(std::move(name)), m_cpu(std::clock()) { m_wall.start(); }
    double Stop()
    {
        CpuSeconds[m_name] = static_cast<double>(std::clock() - m_cpu) / CLOCKS_PER_SEC;
        // Returns wall seconds so the caller can pass them to SetIterationTime.
        return Seconds[m_name] = static_cast<double>(m_wall.nsecsElapsed()) / 1e9;
    }

private:
    std::string m_name;
    std::clock_t m_cpu;
    QElapsedTimer m_wall;
};

void Report(benchmark::State& state, const char* raw, const char* mine, const THeapWatch& heap)
{
    state.counters["rows"] = Rows;
    state.counters["heap_peak_MB"] = heap.PeakMegabytes();
    // Ratios appear only once the baseline has run; raw benchmarks are registered before their
    // grid counterparts and compare with themselves, giving 1.
    if (Seconds[raw] > 0 && CpuSeconds[raw] > 0) {
        state.counters["export/raw"] = Seconds[mine] / Seconds[raw];
        state.counters["cpu export/raw"] = CpuSeconds[mine] / CpuSeconds[raw];
    }
}

void BM_RawCsvTextStream(benchmark::State& state)
{
    const TValues& v = Values();
    THeapWatch heap;
    for (auto _ : state) {
        TPassTimer timer("raw csv");
        QFile file(Folder().filePath(QStringLiteral("raw.csv")));
        file.open(QIODevice::WriteOnly);
        QTextStream out(&file);
        // Caption row joined by commas; every line ends with CRLF.
        out << Captions.join(u',') << "\r\n";
        for (int i = 0; i < Rows; ++i) {
            out << v.Code[i] << ',' << v.Start[i] << ',' << v.End[i] << ',' << v.Keeper[i] << ',' << v.Remaining[i]
                << ',' << v.AmountText[i] << ',' << v.Use[i] << ',' << v.DayText[i] << ',' << v.Places[i] << ",\""
                << v.Memo[i] << "\"\r\n";
            // Samples at rows 0, 1024, 2048 and so on, 98 times per pass.
            if (i % 1024 == 0)
                heap.Sample();
        }
        out.flush();
        file.close();
        // With UseManualTime this wall time is what the benchmark reports.
        state.SetIterationTime(timer.Stop());
    }
    Report(state, "raw csv", "raw csv", heap);
}
BENCHMARK(BM_RawCsvTextStream)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void ExportThroughGrid(benchmark::State& state, TQvExportFormat format, const char* raw, const char* mine)
{
    TGridFixture& fixture = Fixture();
    // The same file is overwritten on every iteration.
    const QString file = Folder().filePath(QStringLiteral("grid.") + ExportFileSuffix(format));
    THeapWatch heap;
    for (auto _ : state) {
        TPassTimer timer(mine);
        // The export table is built inside the timed pass, so its setup counts against the grid.
        TQvExportTable table = GridExportTable(fixture.Grid);
        // The original reader is copied before ReadRow is replaced, so the wrapper calls it rather
        // than itself; read and heap live until ExportTable returns.
        const auto read = table.ReadRow;
        table.ReadRow = [&read, &heap](int row, TQvExportRow& cells) {
            read(row, cells);
            if (row % 1024 == 0)
                heap.Sample();
        };
        ExportTable(table, format, file);
        state.SetIterationTime(timer.Stop());
        // Checked after the timer stops, so the check costs nothing in the measurement.
        if (table.RowCount != Rows)
            state.SkipWithError("the grid missed rows");
    }
    Report(state, raw, mine, heap);
}

void BM_GridExportCsv(benchmark::State& state)
{
    ExportThroughGrid(state, TQvExportFormat::efCsv, "raw csv", "grid csv");
}
BENCHMARK(BM_GridExportCsv)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RawXlsxWriter(benchmark::State& state)
{
    const TValues& v = Values();
    // UTF-8 conversion is done before timing; t[0] to t[6] are code, start, end, keeper, use,
    // places and memo.
    std::vector<std::vector<QByteArray>> texts(Rows);
    for (int i = 0; i < Rows; ++i)
        texts[i] = {v.Code[i].toUtf8(), v.Start[i].toUtf8(), v.End[i].toUtf8(), v.Keeper[i].toUtf8(),
                    v.Use[i].toUtf8(),  v.Places[i].toUtf8(), v.Memo[i].toUtf8()};
    std::vector<QByteArray> captions;
    for (const QString& caption : Captions)
        captions.push_back(caption.toUtf8());
    THeapWatch heap;
    for (auto _ : state) {
        TPassTimer timer("raw xlsx");
        const QByteArray name = QFile::encodeName(Folder().filePath(QStringLiteral("raw.xlsx")));
        // In constant-memory mode libxlsxwriter writes each row out as it goes, so rows have to be
        // written in order.
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        lxw_workbook* book = workbook_new_opt(name.constData(), &options);
        lxw_worksheet* sheet = workbook_add_worksheet(book, nullptr);
        lxw_format* money = workbook_add_format(book);
        format_set_num_format(money, "0.0000");
        lxw_format* date = workbook_add_format(book);
        format_set_num_format(date, "yyyy-mm-dd");
        // Captions fill row 0, data starts at row 1.
        for (lxw_col_t column = 0; column < captions.size(); ++column)
            worksheet_write_string(sheet, 0, column, captions[column].constData(), nullptr);
        for (int i = 0; i < Rows; ++i) {
            const lxw_row_t row = static_cast<lxw_row_t>(i) + 1;
            const std::vector<QByteArray>& t = texts[i];
            worksheet_write_string(sheet, row, 0, t[0].constData(), nullptr);
            worksheet_write_string(sheet, row, 1, t[1].constData(), nullptr);
            worksheet_write_string(sheet, row, 2, t[2].constData(), nullptr);
            worksheet_write_string(sheet, row, 3, t[3].constData(), nullptr);
            // Count, money and date are written as numbers, the last two with the formats above;
            // everything else is text.
            worksheet_write_number(sheet, row, 4, static_cast<double>(v.Remaining[i]), nullptr);
            worksheet_write_number(sheet, row, 5, v.Amount[i], money);
            worksheet_write_string(sheet, row, 6, t[4].constData(), nullptr);
            worksheet_write_number(sheet, row, 7, v.DaySerial[i], date);
            worksheet_write_string(sheet, row, 8, t[5].constData(), nullptr);
            worksheet_write_string(sheet, row, 9, t[6].constData(), nullptr);
            if (i % 1024 == 0)
                heap.Sample();
        }
        // Closing writes the file and frees the workbook.
        if (workbook_close(book) != LXW_NO_ERROR)
            state.SkipWithError("the raw workbook was not written");
        state.SetIterationTime(timer.Stop());
    }
    Report(state, "raw xlsx", "raw xlsx", heap);
}
BENCHMARK(BM_RawXlsxWriter)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GridExportXlsx(benchmark::State& state)
{
    ExportThroughGrid(state, TQvExportFormat::efXlsx, "raw xlsx", "grid xlsx");
}
BENCHMARK(BM_GridExportXlsx)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Uses the offscreen platform unless the caller chose one, so no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Builds the values and the 100,000-row fixture before any benchmark runs.
    Values();
    Fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string format : {"csv", "xlsx"}) {
        const double raw = Seconds["raw " + format];
        const double grid = Seconds["grid " + format];
        const double rawCpu = CpuSeconds["raw " + format];
        const double gridCpu = CpuSeconds["grid " + format];
        // A missing baseline reads as 0 from the map, so that format is skipped rather than
        // divided by zero.
        if (raw <= 0 || rawCpu <= 0)
            continue;
        std::cout << Rows << " rows as " << format << ": grid export " << grid * 1000 << " ms, raw " << raw * 1000
                  << " ms, ratio " << grid / raw << "; processor time ratio " << gridCpu / rawCpu << '\n';
    }
    return 0;
}
