// Data-core benchmarks.  Each times its raw baseline in the same run and
// reports the ratio as a counter:
//   BM_OpenSQL       1,000,000 rows x 10 columns (integers, texts,
//                    date-times, amounts) from a SQLite file through
//                    CoreDM->OpenSQL into a memory table vs a raw sqlite3
//                    step loop reading the same values (goal:
//                    throughput_ratio >= 0.6; bytes_ratio is the table's
//                    bytes over the raw value bytes, goal <= 3).  Measured:
//                    0.716-0.724 in three runs, 0.389-0.400 in the same
//                    session before values went into the table as the
//                    driver hands them over (no QString, no QVariant);
//   BM_DataSetToXML  100,000 rows x 10 fields plus OperInfo through the host
//                    library's document object, text taken, vs a raw
//                    QXmlStreamWriter writing the same attributes (goal:
//                    throughput_ratio >= 0.33).
// QV_BENCH_ROWS overrides the row count of BM_OpenSQL.
#include "entry/uModuleEntry.h"
#include "HostApplication.h"
#include "HostLibrary.h"
#include "data/CoreDataModule.h"
#include "data/uDataSetXML.h"
#include "frame/uIApplication.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QXmlStreamWriter>

#include <ctime>
#include <string>

namespace {

// Thread CPU time: both sides are single-threaded, and on a shared machine CPU
// time compares them more steadily than wall time.
struct Clock {
    using time_point = double;
    // Returns the calling thread's CPU time in seconds as one double; tv_nsec is divided by 1e9,
    // so 2 s and 500,000,000 ns give 2.5.
    static double now()
    {
        timespec spec{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spec);
        return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) / 1e9;
    }
};

// Elapsed thread CPU seconds since a point taken from Clock::now(); every timed side in this file
// pairs the two.
double Seconds(Clock::time_point from)
{
    return Clock::now() - from;
}

int RowCount()
{
    // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, so unset,
    // zero, negative or unreadable values all fall back to one million rows.
    const int rows = qEnvironmentVariableIntValue("QV_BENCH_ROWS");
    return rows > 0 ? rows : 1000000;
}

// Amounts are stored as counts of 1/10000.  The module reads them as the
// windows do, through dbo.Money; the raw loop divides in the statement.
const char* const SelectAll = "SELECT Id, Kind, Count, Code, Name, Issued, Settled, Due / 10000.0 AS Due, "
                              "Paid / 10000.0 AS Paid, Rest / 10000.0 AS Rest FROM BenchRows";
// Same columns and aliases as SelectAll, so both sides read the same ten values; only how the
// three amounts are converted differs.
const char* const SelectAllThroughMoney = "SELECT Id, Kind, Count, Code, Name, Issued, Settled, dbo.Money(Due) AS Due, "
                                          "dbo.Money(Paid) AS Paid, dbo.Money(Rest) AS Rest FROM BenchRows";

// The source: a SQLite file with three integers, two texts, two date-times
// and three amounts (INTEGER counts of 1/10000, as the schema keeps them).
class TBenchDatabase {
public:
    // Builds the source file inside the object's temporary folder, so the database lasts exactly
    // as long as the TBenchDatabase object.
    TBenchDatabase()
    {
        m_path = m_folder.filePath(QStringLiteral("bench.db")).toUtf8();
        sqlite3* db = nullptr;
        sqlite3_open(m_path.constData(), &db);
        // Creates the table and opens a transaction in one call, so every insert below is
        // committed together by the COMMIT after the loop.
        sqlite3_exec(db,
                     "CREATE TABLE BenchRows (Id INTEGER, Kind INTEGER, Count INTEGER, Code TEXT, Name TEXT,"
                     " Issued TEXT, Settled TEXT, Due INTEGER, Paid INTEGER, Rest INTEGER); BEGIN",
                     nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO BenchRows VALUES (?,?,?,?,?,?,?,?,?,?)", -1, &insert, nullptr);
        // Five fixed texts, picked by i % 5, so Name repeats every five rows; they are bound with
        // SQLITE_STATIC because string literals stay valid until the statement is finalized.
        const char* names[] = {"门诊收费", "住院预交款", "挂号", "体检团体结算", "现金"};
        for (int i = 0; i < RowCount(); ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_int(insert, 2, i % 5);
            sqlite3_bind_int(insert, 3, i % 1000);
            // Code is "FA" plus 100000 + i, e.g. row 7 gives FA100007; SQLITE_TRANSIENT makes
            // SQLite copy it, as the string ends with the iteration.
            const std::string code = "FA" + std::to_string(100000 + i);
            sqlite3_bind_text(insert, 4, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, names[i % 5], -1, SQLITE_STATIC);
            char issued[32];
            // Every part of Issued is taken from i; for i = 61 it is 2024-02-06 13:01:01.061.
            std::snprintf(issued, sizeof issued, "2024-%02d-%02d %02d:%02d:%02d.%03d", 1 + i % 12, 1 + i % 28, i % 24,
                          i % 60, (i / 60) % 60, i % 1000);
            sqlite3_bind_text(insert, 6, issued, -1, SQLITE_TRANSIENT);
            char settled[32];
            std::snprintf(settled, sizeof settled, "2025-%02d-%02d 08:00:00.000", 1 + i % 12, 1 + i % 28);
            sqlite3_bind_text(insert, 7, settled, -1, SQLITE_TRANSIENT);
            // Amounts are counts of 1/10000: i = 123 stores Due 12300 (1.23); for i = 6000, Due
            // 600000, Paid 100000 and Rest 500000. Rest is never negative because 5000 divides
            // 100000.
            sqlite3_bind_int64(insert, 8, (i % 100000) * 100LL);
            sqlite3_bind_int64(insert, 9, (i % 5000) * 100LL);
            sqlite3_bind_int64(insert, 10, (i % 100000 - i % 5000) * 100LL);
            // Step then reset reuses the one prepared statement; every parameter is rebound for
            // each row before stepping.
            sqlite3_step(insert);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        // Commits the transaction opened together with CREATE TABLE.
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    QByteArray Path() const { return m_path; }
    // The sqlite: URL that both the host library and CoreDM are given.
    QString Url() const { return QStringLiteral("sqlite:") + QString::fromUtf8(m_path); }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
};

// The module loaded against a real host library that keeps its log in memory.
class TBenchModule {
public:
    // The config folder is the object's own temporary folder; the library opens the database
    // before the host is created and given it, and CoreDM is connected last, after the application
    // is attached to the host.
    explicit TBenchModule(const QString& url)
    {
        qvhost::LibraryOptions options;
        options.logFile = QStringLiteral("-");
        options.configDir = m_config.path();
        m_library = qvhost::HostLibrary::create(options);
        m_library->openDatabase(url);
        m_host = qvhost::HostApplication::create({});
        m_host->setLibrary(m_library.get());
        StartFiacctModule();
        QvApplication->SetHost(m_host.get());
        QvApplication->Attach();
        CoreDM->SetConnection(url, 30);
    }
    // The module is stopped in the body, before the members go: m_host, then m_library, then
    // m_config, in reverse declaration order.
    ~TBenchModule() { StopFiacctModule(); }

private:
    QTemporaryDir m_config;
    QvPtr<qvhost::HostLibrary> m_library;
    QvPtr<qvhost::HostApplication> m_host;
};

// Raw value bytes of the source rows: 8 per number, the UTF-8 bytes of each text.
double RawBytes(sqlite3* db)
{
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, SelectAll, -1, &select, nullptr);
    double bytes = 0;
    while (sqlite3_step(select) == SQLITE_ROW)
        for (int c = 0; c < 10; ++c)
            bytes += (c >= 3 && c <= 6) ? sqlite3_column_bytes(select, c) : 8;
    sqlite3_finalize(select);
    return bytes;
}

// The baseline pass: it reads every row the cheapest way for each column's type, and the timing
// includes prepare and finalize.
double RawStepLoop(sqlite3* db)
{
    const auto start = Clock::now();
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, SelectAll, -1, &select, nullptr);
    int64_t checksum = 0;
    double amounts = 0;
    while (sqlite3_step(select) == SQLITE_ROW) {
        // Integers and text byte counts feed a checksum and the amounts a sum; both go to
        // DoNotOptimize at the end so the reads are kept.
        for (int c = 0; c < 3; ++c)
            checksum += sqlite3_column_int64(select, c);
        for (int c = 3; c < 7; ++c) {
            // sqlite3_column_text comes before sqlite3_column_bytes, so the count taken is that of
            // the UTF-8 text.
            benchmark::DoNotOptimize(sqlite3_column_text(select, c));
            checksum += sqlite3_column_bytes(select, c);
        }
        for (int c = 7; c < 10; ++c)
            amounts += sqlite3_column_double(select, c);
    }
    sqlite3_finalize(select);
    benchmark::DoNotOptimize(checksum);
    benchmark::DoNotOptimize(amounts);
    return Seconds(start);
}

// Building the source file, loading the module and opening the read-only handle all happen before
// the loop and are not timed.
void BM_OpenSQL(benchmark::State& state)
{
    TBenchDatabase source;
    TBenchModule module(source.Url());
    sqlite3* db = nullptr;
    sqlite3_open_v2(source.Path().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    double raw = 0;
    double loaded = 0;
    // One table for every iteration; the row-count and type checks after the loop see whatever the
    // last OpenSQL left in it.
    TMemTable table;
    for (auto _ : state) {
        // Both sides run in every iteration, so raw and loaded are sums over the same number of
        // passes.
        raw += RawStepLoop(db);
        const auto start = Clock::now();
        CoreDM->OpenSQL(table, QString::fromLatin1(SelectAllThroughMoney), false, true, false);
        const double seconds = Seconds(start);
        loaded += seconds;
        // With manual time, the reported iteration time is only the OpenSQL call, not the raw loop
        // before it.
        state.SetIterationTime(seconds);
    }
    // The checks run after timing; a short load or Due not loaded as currency marks the case as an
    // error, and the counters below are still set.
    if (table.RecordCount() != RowCount())
        state.SkipWithError("not every row was loaded");
    else if (table.FieldByName(QStringLiteral("Due")).DataType() != TFieldType::ftCurrency)
        state.SkipWithError("amounts were not loaded as money");
    state.counters["raw_step_s"] = raw / static_cast<double>(state.iterations());
    state.counters["opensql_s"] = loaded / static_cast<double>(state.iterations());
    // Raw over loaded: e.g. raw 1.08 s and loaded 1.5 s over three iterations give 0.72; above 1
    // would mean the module was faster.
    state.counters["throughput_ratio"] = raw / loaded;
    // RawBytes scans the source again after all timing; MemoryBytes is the size of the last load.
    state.counters["bytes_ratio"] = static_cast<double>(table.MemoryBytes()) / RawBytes(db);
    sqlite3_close(db);
}
// Three fixed iterations, reported in milliseconds of manual time.
BENCHMARK(BM_OpenSQL)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A 100,000-row table of ten fields, as an editor sends it.
void FillPacketTable(TMemTable& table, int rows)
{
    // The order fields are added fixes the indexes 0 to 9 that the BulkAppend calls below use.
    table.AddField(QStringLiteral("VBL01"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VBL02"), TFieldType::ftInteger);
    table.AddField(QStringLiteral("VBL03"), TFieldType::ftString);
    table.AddField(QStringLiteral("VBL04"), TFieldType::ftString);
    table.AddField(QStringLiteral("VBL05"), TFieldType::ftDateTime);
    table.AddField(QStringLiteral("VBL06"), TFieldType::ftDate);
    table.AddField(QStringLiteral("VBL07"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("VBL08"), TFieldType::ftCurrency);
    table.AddField(QStringLiteral("VBL09"), TFieldType::ftBoolean);
    table.AddField(QStringLiteral("VBL10"), TFieldType::ftString);
    table.Open();
    // The row count is given up front; each row's ten appends are closed by BulkEndRow, and
    // EndBulkLoad ends the load.
    table.BeginBulkLoad(static_cast<size_t>(rows));
    const QDateTime base(QDate(2024, 1, 1), QTime(8, 0));
    for (int i = 0; i < rows; ++i) {
        table.BulkAppendInt(0, i);
        table.BulkAppendInt(1, i % 7);
        const QByteArray code = "FA" + QByteArray::number(100000 + i);
        table.BulkAppendBytes(2, std::string_view(code.constData(), size_t(code.size())));
        table.BulkAppendBytes(3, "门诊收费");
        // VBL05 moves one second per row and VBL06 one day per row, cycling over 365 days; row 400
        // gives 08:06:40 on 1 January and 5 February 2024.
        table.BulkAppendDateTime(4, base.addSecs(i));
        table.BulkAppendDateTime(5, base.addDays(i % 365));
        // VBL07 grows by 125 raw units per row; VBL08 repeats every 1000 rows.
        table.BulkAppendCurrency(6, Currency::fromRaw(int64_t(i) * 125));
        table.BulkAppendCurrency(7, Currency::fromRaw(int64_t(i % 1000) * 10000));
        table.BulkAppendBool(8, i % 2 == 0);
        table.BulkAppendBytes(9, "01");
        table.BulkEndRow();
    }
    table.EndBulkLoad();
}

// The same attributes written straight by a stream writer.
double RawXmlWriter(TMemTable& table)
{
    // Writes Root holding VBL with one Ie element per row (RecordID counting from 1), then an
    // OperInfo element with fourteen attributes.
    const auto start = Clock::now();
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(QStringLiteral("Root"));
    writer.writeStartElement(QStringLiteral("VBL"));
    int counter = 0;
    // First/Eof/Next move the table's current record, so each pass starts again from the first
    // row.
    for (table.First(); !table.Eof(); table.Next()) {
        writer.writeStartElement(QStringLiteral("Ie"));
        writer.writeAttribute(QStringLiteral("RecordID"), QString::number(++counter));
        for (int f = 0; f < table.FieldCount(); ++f) {
            const TField& field = table.Fields(f);
            QString value;
            // Dates are written with a colon before the milliseconds, currency through CurrToStr,
            // booleans as true or false, everything else as AsString.
            switch (field.DataType()) {
            case TFieldType::ftDate:
            case TFieldType::ftDateTime:
                value = field.AsDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz"));
                break;
            case TFieldType::ftCurrency:
                value = CurrToStr(field.AsCurrency());
                break;
            case TFieldType::ftBoolean:
                value = field.AsBoolean() ? QStringLiteral("true") : QStringLiteral("false");
                break;
            default:
                value = field.AsString();
                break;
            }
            writer.writeAttribute(field.FieldName(), value);
        }
        writer.writeEndElement();
    }
    writer.writeEndElement();
    writer.writeStartElement(QStringLiteral("OperInfo"));
    for (const char* name : {"UserId", "UserCode", "UserName", "UserLoginDate", "HostName", "HostIp", "HostMac", "EmpId",
                             "EmpNo", "EmpName", "DeptId", "DeptNo", "DeptName", "FileVer"})
        writer.writeAttribute(QLatin1String(name), QStringLiteral("x"));
    writer.writeEndElement();
    writer.writeEndElement();
    // The size of the finished text goes to DoNotOptimize, so building it is not discarded.
    benchmark::DoNotOptimize(text.size());
    return Seconds(start);
}

void BM_DataSetToXML(benchmark::State& state)
{
    // The module runs on an in-memory SQLite database; the table is filled once, before timing,
    // with state.range(0) rows (100,000 from Arg).
    TBenchModule module(QStringLiteral("sqlite::memory:"));
    TMemTable table;
    FillPacketTable(table, static_cast<int>(state.range(0)));
    double raw = 0;
    double packed = 0;
    for (auto _ : state) {
        raw += RawXmlWriter(table);
        const auto start = Clock::now();
        // The timed side builds a new document each iteration: root created, rows written under
        // /Root/VBL, operator info appended, text taken out.
        QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
        // The QvWide temporary lives until the end of the full expression, so the pointer from
        // in() stays valid during NewDocument.
        OleCheck(doc->NewDocument(QvWide(QStringLiteral("Root")).in()), doc.get());
        DataSetToXML(table, doc.get(), QStringLiteral("/Root/VBL"));
        AppendOperInfo(doc.get());
        QvWide text;
        // out() frees anything held and hands the slot to GetXML; text's destructor frees the
        // returned block at the end of the iteration.
        OleCheck(doc->GetXML(text.out()), doc.get());
        benchmark::DoNotOptimize(text.in());
        const double seconds = Seconds(start);
        packed += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["raw_writer_s"] = raw / static_cast<double>(state.iterations());
    state.counters["packet_s"] = packed / static_cast<double>(state.iterations());
    // Raw over packet, so a value below 1 means the document path took longer than the plain
    // writer.
    state.counters["throughput_ratio"] = raw / packed;
}
BENCHMARK(BM_DataSetToXML)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    // Falls back to the offscreen platform only when none is set, so QApplication can start
    // without a display; a value already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application is created before the benchmarks are initialized and run, and stays alive
    // through every one of them.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
