// The report engine rendering a list of 10,000 rows to PDF against drawing
// the same texts at the same places straight with QPdfWriter, in the same
// run.  "share_of_raw" is raw time / report time (1.0 = as fast as raw; the
// goal is at least 0.33).  QV_BENCH_ROWS overrides the row count.
//
// PeakMemory starts this program again for one rendering and reads its peak
// resident memory: for growing data sets, and for the same data on one page
// a row (many pages) and forty rows a page, to show memory following the
// data and not the pages.
#include "report/LayoutXml.h"
#include "report/ReportRenderer.h"
#include "report/ValueFormat.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstring>
#include <ctime>

using namespace qvreport;

namespace {

// qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so unset, zero,
// negative or garbage values all fall back to 10000 rows.
int rowCount()
{
    const int rows = qEnvironmentVariableIntValue("QV_BENCH_ROWS");
    return rows > 0 ? rows : 10000;
}

// A4, 15 mm margins; 7 mm rows under a repeated 8 mm column header, a page
// header and a page footer with "第n页 共m页".
QString layoutText(double rowHeight)
{
    // %1 takes the row height through QString::arg's default number format, so 7 becomes "7" and
    // 250 becomes "250". The data set name and the five bracketed fields must match the names
    // built in rows().
    return QStringLiteral(R"(<Report version="1" name="收费明细">
  <Page paper="A4" left="15" top="15" right="15" bottom="15"/>
  <PageHeader height="10"><Text x="0" y="0" w="180" h="8" size="12" bold="true" align="center">收费明细</Text></PageHeader>
  <Data dataSet="明细">
    <Header height="8" repeat="true">
      <Text x="0" y="0" w="20" h="8" bold="true">序号</Text>
      <Text x="20" y="0" w="40" h="8" bold="true">结算号</Text>
      <Text x="60" y="0" w="40" h="8" bold="true">病人</Text>
      <Text x="100" y="0" w="40" h="8" bold="true">时间</Text>
      <Text x="140" y="0" w="40" h="8" bold="true" align="right">金额</Text>
    </Header>
    <Row height="%1">
      <Text x="0" y="0" w="20" h="7">[No]</Text>
      <Text x="20" y="0" w="40" h="7">[VAK02]</Text>
      <Text x="60" y="0" w="40" h="7">[VAA05]</Text>
      <Text x="100" y="0" w="40" h="7">[VAK10:yyyy-MM-dd HH:mm]</Text>
      <Text x="140" y="0" w="40" h="7" align="right" format="#,##0.00">[VAK04]</Text>
    </Row>
    <Footer height="8"><Text x="100" y="0" w="80" h="8" align="right">合计 [sum(VAK04):#,##0.00]</Text></Footer>
  </Data>
  <PageFooter height="8"><Text x="0" y="0" w="180" h="6" align="right">第[Page]页 共[TotalPages]页</Text></PageFooter>
</Report>)")
        .arg(rowHeight);
}

// Columns follow the layout's fields. For i = 13 the time cell is "2024-05-06 11:13:00.000": the
// hour is 8 + 13 % 10 and the minute is 13 % 60. The amount comes from the raw value 13 * 12345.
DataSetPtr rows(int count)
{
    auto data = std::make_shared<DataSet>(QStringLiteral("明细"), QStringList{QStringLiteral("No"), QStringLiteral("VAK02"), QStringLiteral("VAA05"),
                                                                              QStringLiteral("VAK10"), QStringLiteral("VAK04")});
    // Built once and cycled through by i % 4, so the name texts repeat every four rows.
    static const QStringList names = {QStringLiteral("王芳"), QStringLiteral("李伟"), QStringLiteral("张秀英"), QStringLiteral("刘强")};
    for (int i = 1; i <= count; ++i)
        data->appendRow({QString::number(i), QStringLiteral("JS2024%1").arg(i, 8, 10, QLatin1Char('0')), names.at(i % names.size()),
                         QStringLiteral("2024-05-06 %1:%2:00.000").arg(8 + i % 10, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0')),
                         QString::fromStdString(Currency::fromRaw(int64_t(i) * 12345).toString(4))});
    return data;
}

// The layout text is parsed again on every call. Callers that time rendering must call this
// outside their timed loop.
ReportInput input(int count, double rowHeight)
{
    ReportInput in;
    in.layout = readLayout(layoutText(rowHeight));
    in.namedDataSets = {rows(count)};
    return in;
}

QString outputFile(const char* name)
{
    // Static, so every benchmark and the measuring child write into one folder, which is removed
    // at exit. The same file name is overwritten on each iteration.
    static QTemporaryDir folder;
    return folder.filePath(QString::fromLatin1(name));
}

// std::clock counts this process's CPU time, not wall time, so waits on the disk are not counted.
double cpuSeconds()
{
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Written by RawPdf and read by ReportPdf. share_of_raw appears only when RawPdf has run earlier
// in the same process, as the registration order arranges.
double rawSecondsPerIteration = 0;

// The same texts, fonts, places and page breaks, drawn straight.
struct RawPage {
    QStringList rowTexts;   // five a row
};

// Parsing, summing and formatting happen before the clock starts, so only the writer and the
// drawing are timed.
void RawPdf(benchmark::State& state)
{
    const int count = rowCount();
    const DataSetPtr data = rows(count);
    // Rows a page as the report lays them out: 297 - 30 margins - 10 - 8 footer, 8 header.
    const int perPage = static_cast<int>((297.0 - 30 - 10 - 8 - 8) / 7.0);
    QList<RawPage> pages;
    Currency total;
    for (int r = 0; r < count; ++r) {
        // A new page starts every perPage rows: 10000 rows at 34 a page give 295 pages.
        if (r % perPage == 0)
            pages.append(RawPage());
        // The amount is parsed back from the cell text, so the total sums the same values the
        // report's sum(VAK04) sees.
        const Currency amount = *Currency::parse(data->cell(r, 4).toStdString());
        total += amount;
        pages.last().rowTexts << data->cell(r, 0) << data->cell(r, 1) << data->cell(r, 2)
                              << formatValue(Value::text(data->cell(r, 3)), QStringLiteral("yyyy-MM-dd HH:mm"))
                              << formatValue(Value::number(amount), QStringLiteral("#,##0.00"));
    }
    const QString totalText = QStringLiteral("合计 ") + formatValue(Value::number(total), QStringLiteral("#,##0.00"));
    const QStringList headers = {QStringLiteral("序号"), QStringLiteral("结算号"), QStringLiteral("病人"), QStringLiteral("时间"), QStringLiteral("金额")};
    const double xs[] = {0, 20, 60, 100, 140};
    const double ws[] = {20, 40, 40, 40, 40};
    const double start = cpuSeconds();
    for (auto _ : state) {
        QPdfWriter writer(outputFile("raw.pdf"));
        writer.setResolution(300);
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        QPainter p(&writer);
        // Converts millimetres to device units. At 300 dpi, k = 300 / 25.4 ≈ 11.81.
        const double k = writer.logicalDpiX() / 25.4;
        QFont plain(QStringLiteral("WenQuanYi Micro Hei"));
        plain.setPointSizeF(10);
        plain.setHintingPreference(QFont::PreferNoHinting);
        QFont bold = plain;
        bold.setBold(true);
        QFont title = bold;
        title.setPointSizeF(12);
        const auto cell = [&](double x, double y, double w, double h, int flags, const QString& text) {
            // Adds the 15 mm left margin and insets each cell by 0.5 mm on every side. y is
            // measured from the page top, so callers include the top margin themselves.
            p.drawText(QRectF((15 + x + 0.5) * k, (y + 0.5) * k, (w - 1) * k, (h - 1) * k), flags, text);
        };
        for (int page = 0; page < pages.size(); ++page) {
            if (page > 0)
                writer.newPage();
            p.setFont(title);
            // The title sits at the 15 mm top margin, the column header at 15 + 10 = 25 mm, and
            // the first row at 25 + 8 = 33 mm.
            cell(0, 15, 180, 8, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextWordWrap, QStringLiteral("收费明细"));
            p.setFont(bold);
            for (int c = 0; c < 5; ++c)
                cell(xs[c], 25, ws[c], 8, (c == 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap, headers[c]);
            p.setFont(plain);
            double y = 33;
            const QStringList& texts = pages[page].rowTexts;
            for (qsizetype i = 0; i < texts.size(); i += 5, y += 7)
                for (int c = 0; c < 5; ++c)
                    cell(xs[c], y, ws[c], 7, (c == 4 ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextWordWrap, texts[i + c]);
            // The total line follows only the last page's final row, at the y left after the row
            // loop.
            if (page + 1 == pages.size())
                cell(100, y, 80, 8, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap, totalText);
            // The page footer is placed at 297 - 15 - 8 = 274 mm. m is the number of pages
            // collected before drawing.
            cell(0, 297 - 15 - 8, 180, 6, Qt::AlignRight | Qt::AlignVCenter | Qt::TextWordWrap,
                 QStringLiteral("第%1页 共%2页").arg(page + 1).arg(pages.size()));
        }
    }
    // CPU seconds per iteration, averaged over the fixed three iterations.
    rawSecondsPerIteration = (cpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages.size());
    state.SetItemsProcessed(state.iterations() * count);
}

void ReportPdf(benchmark::State& state)
{
    const int count = rowCount();
    // The layout and data are prepared once. Each iteration builds a fresh document from them, so
    // setup cost stays out of the timing.
    ReportInput prepared = input(count, 7);
    int pages = 0;
    const double start = cpuSeconds();
    for (auto _ : state) {
        ReportDocument document(prepared);
        pages = writePdf(document, outputFile("report.pdf"));
    }
    const double seconds = (cpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["pages"] = pages;
    // Example: raw 0.5 s against report 1.5 s gives 0.33, the goal. The ratio is skipped when
    // RawPdf did not run.
    if (rawSecondsPerIteration > 0)
        state.counters["share_of_raw"] = rawSecondsPerIteration / seconds;
    state.SetItemsProcessed(state.iterations() * count);
}

long peakKilobytes()
{
    // On Linux, ru_maxrss is reported in kilobytes and only ever rises during the life of the
    // process.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One rendering in this process; prints the peak resident memory (kB).
int measureOnce(int count, double rowHeight)
{
    // Taken after the Qt application has started, so growth_MB excludes the startup footprint.
    const long before = peakKilobytes();
    ReportDocument document(input(count, rowHeight));
    const int pages = writePdf(document, outputFile("memory.pdf"));
    // Prints "before peak pages" on one space-separated line, the exact format PeakMemory parses.
    std::printf("%ld %ld %d\n", before, peakKilobytes(), pages);
    return 0;
}

void PeakMemory(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // A 250 mm row leaves room for one row a page; range(1) = 0 gives the 7 mm rows.
    const double rowHeight = state.range(1) == 1 ? 250.0 : 7.0;   // a page a row, or forty a page
    long before = 0;
    long peak = 0;
    int pages = 0;
    for (auto _ : state) {
        QProcess child;
        // A fresh child is needed for each measurement because the peak never falls within one
        // process. Its own executable is run in the --peak-memory mode handled by main.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--peak-memory"), QString::number(count), QString::number(rowHeight)});
        // Waits up to ten minutes. If the child fails or times out, its output does not split into
        // three fields and the run is skipped with an error.
        child.waitForFinished(600000);
        const QStringList figures = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
        if (figures.size() != 3) {
            state.SkipWithError("the measuring run failed");
            return;
        }
        before = figures[0].toLong();
        peak = figures[1].toLong();
        // The last field still carries printf's newline, hence trimmed().
        pages = figures[2].trimmed().toInt();
    }
    state.counters["rows"] = count;
    state.counters["pages"] = pages;
    state.counters["peak_MB"] = peak / 1024.0;
    state.counters["growth_MB"] = (peak - before) / 1024.0;
}

BENCHMARK(RawPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(ReportPdf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PeakMemory)
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Args({2000, 1})
    ->Args({2000, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    // Lets the program run without a display, while keeping any platform the caller has already
    // chosen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The child mode is checked before benchmark::Initialize, so its arguments are never read as
    // benchmark flags.
    if (argc == 4 && std::strcmp(argv[1], "--peak-memory") == 0)
        return measureOnce(std::atoi(argv[2]), std::atof(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
