// The table export written to real files and read back: CSV parsed again,
// workbooks unzipped and their sheet, strings and styles read.
#include "XlsxReader.h"

#include "data/uMemTableCsv.h"
#include "data/uMemTypes.h"
#include "data/uQvTableExport.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <memory>
#include <ostream>

// Texts in failure messages as text.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace {

using K = TQvExportCell::TKind;

// Parses a date-time text into milliseconds; a text that fails to parse is recorded as a non-fatal
// failure naming it, and 0 comes back, so the test runs on.
int64_t Ms(const char* text)
{
    int64_t msecs = 0;
    EXPECT_TRUE(ParseDateTimeText(QString::fromLatin1(text), msecs)) << text;
    return msecs;
}

// The text must parse as a Currency, because the optional that parse returns is dereferenced
// without a check.
TQvExportCell Money(const char* text)
{
    return TQvExportCell::OfMoney(*Currency::parse(text));
}

// Decodes as UTF-8, so the Chinese and escaped literals reach the exporter exactly as written in
// the source.
TQvExportCell Text(const char* text)
{
    return TQvExportCell::OfText(QString::fromUtf8(text));
}

// Bill numbers, notes, amounts, counts, dates and flags under bands:
// "票据" over number and note, "金额" over amount and count, with "明细"
// under "金额" over the amount alone.
TQvExportTable SampleTable(std::vector<TQvExportRow> rows)
{
    // Band entries are a name with an optional parent index ("明细" under band 1, "金额"). Column
    // entries are a caption with an optional band index. Columns given a caption alone, the dates
    // and the flag, lie under no band, which is why the CSV band rows hold empty fields there.
    TQvExportTable table;
    table.Title = QStringLiteral("票据/管理");
    table.Bands = {{QStringLiteral("票据")}, {QStringLiteral("金额")}, {QStringLiteral("明细"), 1}};
    table.Columns = {{QStringLiteral("号码"), 0, 90}, {QStringLiteral("备注"), 0}, {QStringLiteral("金额"), 2},
                     {QStringLiteral("数量"), 1},    {QStringLiteral("登记日期")}, {QStringLiteral("登记时间")},
                     {QStringLiteral("有效")}};
    // The rows move into a shared vector captured by value, so ReadRow still has them after this
    // function returns and when the table is copied. The row index is not checked, so the exporter
    // must ask only for rows 0 to RowCount-1.
    auto shared = std::make_shared<std::vector<TQvExportRow>>(std::move(rows));
    table.RowCount = static_cast<int>(shared->size());
    table.ReadRow = [shared](int row, TQvExportRow& cells) { cells = (*shared)[static_cast<size_t>(row)]; };
    return table;
}

std::vector<TQvExportRow> SampleRows()
{
    // Each row probes an edge: leading zeros, a comma, a quote and a newline that need CSV
    // quoting, texts starting with = + - @, amounts around fifteen significant digits and at the
    // ends of the Currency range, dates around 1900-02-28 and 1900-03-01, a control character, and
    // empty cells ({}).
    const auto date = [](const char* text) { return TQvExportCell::OfDate(Ms(text)); };
    const auto at = [](const char* text) { return TQvExportCell::OfDateTime(Ms(text)); };
    const auto integer = TQvExportCell::OfInteger;
    const auto flag = TQvExportCell::OfBoolean;
    return {
        {Text("0001234"), Text("普通"), Money("12345.6789"), integer(3), date("2024-03-01"), at("2024-03-01 08:30:15"), flag(true)},
        {Text("0000001"), Text("含,逗号"), Money("-0.0001"), integer(-7), date("1900-03-01"), at("2024-12-31 23:59:59.500"), flag(false)},
        {Text("0100000"), Text("引号\"内\""), Money("99999999999.9999"), integer(2147483648LL), date("1900-02-28"), {}, {}},
        {Text("007"), Text("换行\n第二行"), Money("100000000000.0001"), integer(12345678901234567LL), date("1899-12-31"), {}, {}},
        {Text("=1+2"), Text("+SUM(A1)"), Money("0"), integer(1000000000000000LL), {}, {}, {}},
        {Text("-5"), Text("@cmd"), Money("922337203685477.5807"), {}, {}, {}, {}},
        {Text("_x0041_"), Text("a\x01" "b"), {}, {}, {}, {}, {}},
        {Text("=HYPERLINK(\"x\",\"y\")"), Text(""), Money("-922337203685477.5808"), {}, {}, {}, {}},
    };
}

TQvExportRow SampleFooter()
{
    return {Text("合计"), {}, Money("12345.6788"), TQvExportCell::OfInteger(8), TQvExportCell::OfDate(Ms("2024-03-01")), {}, {}};
}

// Each test writes its output into folder. It also routes the exporter's working files into
// temporary, which TearDown requires to be empty again.
class TableExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An assertion in SetUp ends the test before its body runs.
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(temporary.isValid());
        // The workbook's working file goes to the temporary folder; a test
        // sees there whether it was cleared away.
        m_oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", temporary.path().toUtf8());
    }
    void TearDown() override
    {
        // This runs after every test, passing or failing, so a working file left behind by any
        // export path, including the failing ones, is reported here.
        EXPECT_EQ(QDir(temporary.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
            << "working files are removed";
        // Puts back the value saved in SetUp, so later tests see the TMPDIR they started with.
        qputenv("TMPDIR", m_oldTmp);
    }

    QString File(const QString& name) const { return folder.filePath(name); }
    QStringList FolderEntries() const { return QDir(folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries); }

    // Both folders are created when the fixture is constructed, before SetUp checks them, and are
    // removed with their contents when the fixture is destroyed.
    QTemporaryDir folder;
    QTemporaryDir temporary;

private:
    QByteArray m_oldTmp;
};

// A file that fails to open is recorded as a non-fatal failure. readAll then returns an empty
// array, so later checks fail rather than crash.
QByteArray ReadAll(const QString& fileName)
{
    QFile file(fileName);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << fileName.toStdString();
    return file.readAll();
}

TEST_F(TableExportTest, CsvIsUtf8WithBomQuotedAsRfc4180AndKeepsFormulaLikeTextsInert)
{
    TQvExportTable table = SampleTable(SampleRows());
    table.FooterRows = {SampleFooter()};
    ExportTable(table, TQvExportFormat::efCsv, File(QStringLiteral("out.csv")));

    const QByteArray bytes = ReadAll(File(QStringLiteral("out.csv")));
    ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // The count is 2 band rows, 1 caption row, 8 rows and 1 footer, giving 12. The newline inside
    // "换行\n第二行" is a bare LF inside quotes, so it adds no CR LF.
    EXPECT_EQ(bytes.count("\r\n"), 12) << "band rows, captions, 8 rows and the footer end in CR LF";
    // The field is quoted because it holds quotes and a comma. Its inner quotes are doubled, the
    // apostrophe sits inside the opening quote, and then come the empty note and the amount.
    EXPECT_TRUE(bytes.contains("\r\n\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\",,-922337203685477.5808,"))
        << "a quoted formula-like text keeps its apostrophe inside the quotes";

    const QList<QStringList> records = TMemTableCsv::Read(bytes.mid(3));
    // These expectations show several rules. Amounts keep four decimals ("0" becomes "0.0000").
    // Only texts starting with = + - or @ gain an apostrophe, so the amount "-0.0001" has none.
    // "_x0041_" and the control character pass through unchanged. The pre-1900 date stays
    // "1899-12-31". Booleans become TRUE and FALSE.
    const QList<QStringList> expected = {
        {"票据", "", "金额", "", "", "", ""},
        {"", "", "明细", "", "", "", ""},
        {"号码", "备注", "金额", "数量", "登记日期", "登记时间", "有效"},
        {"0001234", "普通", "12345.6789", "3", "2024-03-01", "2024-03-01 08:30:15", "TRUE"},
        {"0000001", "含,逗号", "-0.0001", "-7", "1900-03-01", "2024-12-31 23:59:59.500", "FALSE"},
        {"0100000", "引号\"内\"", "99999999999.9999", "2147483648", "1900-02-28", "", ""},
        {"007", "换行\n第二行", "100000000000.0001", "12345678901234567", "1899-12-31", "", ""},
        {"'=1+2", "'+SUM(A1)", "0.0000", "1000000000000000", "", "", ""},
        {"'-5", "'@cmd", "922337203685477.5807", "", "", "", ""},
        {"_x0041_", "a\x01" "b", "", "", "", "", ""},
        {"'=HYPERLINK(\"x\",\"y\")", "", "-922337203685477.5808", "", "", "", ""},
        {"合计", "", "12345.6788", "8", "2024-03-01", "", ""},
    };
    // A fatal check, so the indexed loop below never reads past the parsed records.
    ASSERT_EQ(records.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        EXPECT_EQ(records[i], expected[i]) << "line " << i + 1 << ": " << records[i].join(u'|').toStdString();
}

TEST_F(TableExportTest, WorkbookHoldsTypedCellsUnderMergedBandsAndBoldCaptions)
{
    TQvExportTable table = SampleTable(SampleRows());
    table.FooterRows = {SampleFooter()};
    const QString file = File(QStringLiteral("out.xlsx"));
    ExportTable(table, TQvExportFormat::efXlsx, file);

    const qvtest::TXlsxSheet sheet = qvtest::ReadFirstSheet(file);
    // "/" cannot appear in a sheet name, so the title's slash becomes "_".
    EXPECT_EQ(sheet.Name, QStringLiteral("票据_管理"));
    // "票据" spans A to B and "金额" spans C to D. "明细" covers C alone, so it gets a value but no
    // merge.
    EXPECT_EQ(sheet.Merges, (QStringList{"A1:B1", "C1:D1"})) << "a band over one column is not merged";
    EXPECT_EQ(sheet.At(0, 0).Value, QStringLiteral("票据"));
    EXPECT_EQ(sheet.At(0, 2).Value, QStringLiteral("金额"));
    EXPECT_EQ(sheet.At(1, 2).Value, QStringLiteral("明细"));
    EXPECT_TRUE(sheet.At(1, 3).Value.isEmpty());
    EXPECT_EQ(sheet.RowValues(2, 7), (QStringList{"号码", "备注", "金额", "数量", "登记日期", "登记时间", "有效"}));
    EXPECT_TRUE(sheet.At(2, 0).Bold && sheet.At(0, 0).Bold);
    // A4 is the first cell below the two band rows and the caption row, so all three stay frozen.
    EXPECT_EQ(sheet.FrozenBelow, QStringLiteral("A4")) << "the header rows stay in sight";
    // A1:XFD1048576 is the whole extent of a sheet, so one entry silences the
    // number-stored-as-text mark for every cell.
    EXPECT_TRUE(qvtest::ZipEntry(file, QStringLiteral("xl/worksheets/sheet1.xml"))
                    .contains(R"(<ignoredError sqref="A1:XFD1048576" numberStoredAsText="1"/>)"))
        << "texts that look like numbers are not marked";
    EXPECT_EQ(sheet.RowCount, 3 + 8 + 1);

    // What each cell holds: a number (its text and format), a text or a Boolean.
    struct Expected {
        int row;
        int column;
        const char* kind;  // "n", "text", "b"
        const char* value;
        const char* format;
    };
    // Rows are zero-based, with row 3 the first data row. The day numbers show the spreadsheet's
    // 1900 calendar: 1900-02-28 is 59 and 1900-03-01 is 61, with 60 left for its nonexistent
    // February 29. 1899-12-31 has no day number and becomes text. 99999999999.9999 has 15
    // significant digits and stays a number. 100000000000.0001 has 16 and is stored as text.
    // 1000000000000000 has one significant digit and stays a number. Formula-like texts are plain
    // strings here, without an apostrophe.
    const Expected cells[] = {
        {3, 0, "text", "0001234", ""},
        {3, 2, "n", "12345.6789", "0.0000"},
        {3, 3, "n", "3", ""},
        {3, 4, "n", "45352", "yyyy-mm-dd"},
        {3, 6, "b", "1", ""},
        {4, 1, "text", "含,逗号", ""},
        {4, 2, "n", "-0.0001", "0.0000"},
        {4, 4, "n", "61", "yyyy-mm-dd"},
        {4, 6, "b", "0", ""},
        {5, 2, "n", "99999999999.9999", "0.0000"},
        {5, 3, "n", "2147483648", ""},
        {5, 4, "n", "59", "yyyy-mm-dd"},
        {6, 0, "text", "007", ""},
        {6, 1, "text", "换行\n第二行", ""},
        {6, 2, "text", "100000000000.0001", ""},
        {6, 3, "text", "12345678901234567", ""},
        {6, 4, "text", "1899-12-31", ""},
        {7, 0, "text", "=1+2", ""},
        {7, 1, "text", "+SUM(A1)", ""},
        {7, 2, "n", "0", "0.0000"},
        {7, 3, "n", "1000000000000000", ""},
        {8, 0, "text", "-5", ""},
        {8, 2, "text", "922337203685477.5807", ""},
        {9, 0, "text", "_x0041_", ""},
        {9, 1, "text", "a\x01" "b", ""},
        {10, 2, "text", "-922337203685477.5808", ""},
        {11, 0, "text", "合计", ""},
        {11, 2, "n", "12345.6788", "0.0000"},
        {11, 3, "n", "8", ""},
        {11, 4, "n", "45352", "yyyy-mm-dd"},
    };
    for (const Expected& e : cells) {
        const qvtest::TXlsxCell cell = sheet.At(e.row, e.column);
        const std::string where = qvtest::CellRef(e.row, e.column).toStdString();
        const QString kind = QString::fromLatin1(e.kind);
        if (kind == u"text")
            EXPECT_TRUE(cell.Type == u"s" || cell.Type == u"inlineStr") << where << " is a text, not " << cell.Type.toStdString();
        else if (kind == u"n")
            EXPECT_TRUE(cell.Type.isEmpty() || cell.Type == u"n") << where << " is a number, not " << cell.Type.toStdString();
        else
            EXPECT_EQ(cell.Type, kind) << where;
        // Amount cells are compared by value, so any decimal spelling of the same amount passes,
        // such as "0" for 0.0000.
        if (cell.NumberFormat == u"0.0000")  // the number's text reads back as the amount
            EXPECT_EQ(Currency::parse(cell.Value.toStdString()), Currency::parse(e.value)) << where;
        else
            EXPECT_EQ(cell.Value, QString::fromUtf8(e.value)) << where;
        EXPECT_EQ(cell.NumberFormat, QString::fromLatin1(e.format)) << where;
    }
    // Date-times are day numbers with the time as the fraction.
    const qvtest::TXlsxCell at = sheet.At(4, 5);
    EXPECT_EQ(at.NumberFormat, QStringLiteral("yyyy-mm-dd hh:mm:ss"));
    // The serial times 86400000 ms per day, rounded, must equal Ms's value exactly. This shows
    // ParseDateTimeText counts from the same day zero as the serial, and that the fraction keeps
    // the half second.
    EXPECT_EQ(std::llround(at.Value.toDouble() * 86400000.0), Ms("2024-12-31 23:59:59.500"));
    // Row 5 column 5 is an empty date-time and row 8 column 3 an empty count; neither may be
    // written as 0.
    EXPECT_TRUE(sheet.At(5, 5).Value.isEmpty() && sheet.At(8, 3).Value.isEmpty()) << "empty cells stay empty";
}

// Amounts over the whole range: a number cell holds the exact decimal
// (fifteen significant digits at most), anything longer is the exact text.
TEST_F(TableExportTest, EveryAmountReadsBackToTheUnit)
{
    // Raws are Currency units of 1/10000 (raw 10000 prints as 1.0000). The fixed values sit on the
    // 15- and 16-digit boundaries and at both ends of int64.
    std::vector<int64_t> raws = {0, 1, -1, 10000, 3, 7, 1234567890, 999999999999999, 1000000000000000,
                                 999999999999999999, INT64_MAX, INT64_MIN, 123456789012345, 1234567890123456};
    // The fixed seed makes the random amounts the same on every run, so a failure can be repeated.
    QRandomGenerator random(20240301);
    for (int digits = 1; digits <= 19; ++digits) {
        for (int i = 0; i < 60; ++i) {
            int64_t limit = 1;
            // limit becomes 10^digits but stops growing once it reaches INT64_MAX/10. Digits 18
            // and 19 therefore both use 10^18, which avoids overflowing to 10^19.
            for (int d = 0; d < digits && limit < INT64_MAX / 10; ++d)
                limit *= 10;
            const int64_t raw = static_cast<int64_t>(random.bounded(static_cast<quint64>(limit)));
            // bounded gives 0 to limit-1. Odd i are negated, giving 19×60 = 1140 random raws
            // beside the 14 fixed ones.
            raws.push_back(i % 2 ? -raw : raw);
        }
    }
    std::vector<TQvExportRow> rows;
    for (int64_t raw : raws)
        rows.push_back({TQvExportCell::OfMoney(Currency::fromRaw(raw))});
    TQvExportTable table;
    table.Columns = {{QStringLiteral("金额")}};
    table.RowCount = static_cast<int>(rows.size());
    // Captures rows by reference. This holds because ExportTable has finished before rows goes out
    // of scope.
    table.ReadRow = [&rows](int row, TQvExportRow& cells) { cells = rows[static_cast<size_t>(row)]; };
    const QString file = File(QStringLiteral("amounts.xlsx"));
    ExportTable(table, TQvExportFormat::efXlsx, file);

    const qvtest::TXlsxSheet sheet = qvtest::ReadFirstSheet(file);
    int numbers = 0;
    for (size_t i = 0; i < raws.size(); ++i) {
        const qvtest::TXlsxCell cell = sheet.At(static_cast<int>(i) + 1, 0);
        const std::optional<Currency> read = Currency::parse(cell.Value.toStdString());
        ASSERT_TRUE(read.has_value()) << raws[i] << " as '" << cell.Value.toStdString() << "'";
        EXPECT_EQ(read->raw(), raws[i]) << cell.Value.toStdString();
        // A cell with no type attribute is a number; any other cell holds text.
        const bool number = cell.Type.isEmpty();
        // Counts significant digits by stripping the sign, the point, and leading and trailing
        // zeros. Raw 10000 gives "1.0000", then "10000", then "1", so one digit. Raw 0 leaves an
        // empty string, zero digits, and so a number. INT64_MIN keeps 19 digits and becomes text.
        QString digits = QString::fromStdString(Currency::fromRaw(raws[i]).toString(4)).remove(u'-').remove(u'.');
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        while (digits.endsWith(u'0'))
            digits.chop(1);
        // Fifteen decimal digits is what a double always keeps exactly, so every amount with more
        // must be written as text.
        EXPECT_EQ(number, digits.size() <= 15) << raws[i] << ": a number exactly when a spreadsheet keeps every digit";
        numbers += number ? 1 : 0;
    }
    // Requiring more than 500 number cells keeps both the number path and the text path well
    // exercised.
    EXPECT_GT(numbers, 500);
}

// printf writes "12,5" in a German locale; a workbook needs "12.5".
TEST_F(TableExportTest, WorkbookNumbersHaveAPointInALocaleWithADecimalComma)
{
    QTemporaryDir locales;
    QProcess make;
    // Builds German locale data into a scratch folder. The test is skipped when localedef is
    // missing, fails, or takes over 60 seconds.
    make.start(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                             QStringLiteral("UTF-8"), locales.filePath(QStringLiteral("de_DE.UTF-8"))});
    if (!make.waitForFinished(60000) || make.exitCode() != 0)
        GTEST_SKIP() << "localedef cannot build de_DE here";
    const QByteArray oldPath = qgetenv("LOCPATH");
    // LOCPATH makes the C library look for locales in the scratch folder, so setlocale can find
    // the locale just built.
    qputenv("LOCPATH", locales.path().toUtf8());
    // Only LC_NUMERIC changes, the category that sets the decimal point used by printf-style
    // formatting.
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "de_DE.UTF-8"));
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    EXPECT_STREQ(probe, "12,5") << "the locale has a decimal comma";

    TQvExportTable table;
    table.Columns = {{QStringLiteral("金额")}, {QStringLiteral("数量")}, {QStringLiteral("日期")}};
    table.RowCount = 1;
    table.ReadRow = [](int, TQvExportRow& cells) {
        // Noon on 2024-03-01 is day 45352 plus half a day, so it is expected as "45352.5".
        cells = {Money("12.5"), TQvExportCell::OfFloat(0.25), TQvExportCell::OfDateTime(Ms("2024-03-01 12:00:00"))};
    };
    const QString file = File(QStringLiteral("comma.xlsx"));
    ExportTable(table, TQvExportFormat::efXlsx, file);
    // Both are restored before the workbook is read back, so the reader parses its numbers in the
    // C locale.
    std::setlocale(LC_NUMERIC, "C");
    qputenv("LOCPATH", oldPath);

    const qvtest::TXlsxSheet sheet = qvtest::ReadFirstSheet(file);
    EXPECT_EQ(sheet.RowValues(1, 3), (QStringList{"12.5", "0.25", "45352.5"}));
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    EXPECT_STREQ(probe, "12.5") << "the locale is back";
}

TEST_F(TableExportTest, BandRowsFollowTheBandTreeAndSplitWhereColumnsLeaveTheirBand)
{
    TQvExportTable table;
    // A and C are top-level bands and B sits under A. Two levels give two band rows, the first for
    // the top level.
    table.Bands = {{QStringLiteral("A")}, {QStringLiteral("B"), 0}, {QStringLiteral("C")}};
    // Columns in the order shown: B, B, C, B, none, A.
    for (int band : {1, 1, 2, 1, -1, 0})
        table.Columns.push_back({QStringLiteral("c"), band});
    const auto rows = BandHeaderRows(table);
    ASSERT_EQ(rows.size(), 2u);
    const auto runs = [](const std::vector<TQvBandRun>& level) {
        std::vector<std::array<int, 3>> result;
        for (const TQvBandRun& run : level)
            result.push_back({run.FirstColumn, run.LastColumn, run.Band});
        return result;
    };
    // Columns 0 and 1 are under A through B. Column 3 gets its own A run because column 2 (C)
    // breaks the run. Column 4 has no band and no run. Column 5 is in A directly and is split from
    // column 3 by column 4.
    EXPECT_EQ(runs(rows[0]), (std::vector<std::array<int, 3>>{{0, 1, 0}, {2, 2, 2}, {3, 3, 0}, {5, 5, 0}}));
    // Only B has a second level. Columns 2 and 5 belong to top-level bands with nothing below
    // them, so this row has runs only at 0–1 and 3.
    EXPECT_EQ(runs(rows[1]), (std::vector<std::array<int, 3>>{{0, 1, 1}, {3, 3, 1}}));

    table.Columns = {{QStringLiteral("x")}, {QStringLiteral("y")}};
    // Bands still holds three entries here. These columns name no band, so band rows come only
    // from bands that columns use.
    EXPECT_TRUE(BandHeaderRows(table).empty()) << "no band rows without bands";
}

// A file is written in full or not at all.
TEST_F(TableExportTest, AFolderThatCannotBeWrittenGivesTheFileAndTheReasonAndLeavesNothing)
{
    // An empty regular file, used below as a path component that cannot be a folder.
    QFile plain(File(QStringLiteral("plain.txt")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    // The checks at the end expect this to be the "readonly" entry inside folder.
    const QString unwritable = qvtest::UnwritableFolder(folder.path());
    struct Case {
        const char* what;
        QString file;
    };
    const Case cases[] = {{"missing folder", File(QStringLiteral("missing/out"))},
                          {"a file in the path", File(QStringLiteral("plain.txt/out"))},
                          {"read-only folder", unwritable + QStringLiteral("/out")}};
    const TQvExportTable table = SampleTable(SampleRows());
    for (const Case& c : cases) {
        for (TQvExportFormat format : {TQvExportFormat::efCsv, TQvExportFormat::efXlsx}) {
            const QString file = c.file + u'.' + ExportFileSuffix(format);
            try {
                ExportTable(table, format, file);
                ADD_FAILURE() << c.what << ": no error";
            } catch (const EQvExportError& e) {
                // The message must start with "cannot write file “name”:", naming the exact path,
                // suffix included.
                EXPECT_TRUE(e.Message().startsWith(QStringLiteral("无法写入文件“%1”：").arg(file)))
                    << c.what << ": " << e.Message().toStdString();
                // Being longer than the prefix shows a reason follows it.
                EXPECT_GT(e.Message().size(), QStringLiteral("无法写入文件“%1”：").arg(file).size()) << "with a reason";
            }
            EXPECT_FALSE(QFile::exists(file)) << c.what;
        }
    }
    // Nothing else may appear, not even the "missing" folder: the export creates no folders.
    EXPECT_EQ(FolderEntries(), (QStringList{"plain.txt", "readonly"}));
    EXPECT_EQ(QDir(File(QStringLiteral("readonly"))).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // Gives the owner full access again, so folder can be removed when the fixture is destroyed.
    QFile::setPermissions(File(QStringLiteral("readonly")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(TableExportTest, ARowFailingHalfWayLeavesTheOlderFileAsItWas)
{
    for (TQvExportFormat format : {TQvExportFormat::efCsv, TQvExportFormat::efXlsx}) {
        const QString file = File(QStringLiteral("kept.") + ExportFileSuffix(format));
        {
            // The inner scope closes the file, so "older" is on disk before the export starts.
            QFile older(file);
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("older");
        }
        TQvExportTable table;
        table.Columns = {{QStringLiteral("序号")}, {QStringLiteral("说明")}};
        table.RowCount = 20000;
        int asked = 0;
        table.ReadRow = [&asked](int row, TQvExportRow& cells) {
            ++asked;
            // Row index 15000 is the 15001st row, thrown well into the export after many rows have
            // been handed over.
            if (row == 15000)
                throw EQvExportError(QStringLiteral("读不出第 15001 行"));
            cells = {TQvExportCell::OfInteger(row), TQvExportCell::OfText(QStringLiteral("第%1行").arg(row))};
        };
        try {
            ExportTable(table, format, file);
            ADD_FAILURE() << "no error";
        } catch (const EQvExportError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("读不出第 15001 行"));
        }
        // Rows are read once each and in order, and no row is asked for after the one that threw.
        EXPECT_EQ(asked, 15001);
        // The target keeps its old content: a failed export must not touch it.
        EXPECT_EQ(ReadAll(file), QByteArray("older"));
        // No partial or working file is left in the output folder; TearDown checks the temporary
        // folder too.
        EXPECT_EQ(FolderEntries(), QStringList{QFileInfo(file).fileName()}) << "no partial file beside it";
        // Removed so that the next format's folder check sees only its own file.
        QFile::remove(file);
    }
}

TEST_F(TableExportTest, AWorkbookRefusesMoreRowsThanASheetHoldsAndPointsToCsv)
{
    TQvExportTable table;
    table.Columns = {{QStringLiteral("序号")}};
    // 1048576 is a sheet's row limit, so data plus the caption row needs 1048577.
    table.RowCount = 1048576;  // with the caption row one too many
    // The row count is checked before any row is read, and so before any file is created.
    table.ReadRow = [](int, TQvExportRow&) { FAIL() << "no row is read"; };
    const QString file = File(QStringLiteral("big.xlsx"));
    try {
        ExportTable(table, TQvExportFormat::efXlsx, file);
        ADD_FAILURE() << "no error";
    } catch (const EQvExportError& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("1048577"))) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CSV")));
    }
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(TableExportTest, AnOverlongTextNamesItsCellForAWorkbookAndFitsInCsv)
{
    TQvExportTable table;
    table.Columns = {{QStringLiteral("说明")}};
    table.RowCount = 2;
    table.ReadRow = [](int row, TQvExportRow& cells) {
        // Row 1 holds 32768 characters, one more than the 32767 a spreadsheet cell holds.
        cells = {TQvExportCell::OfText(QString(row == 0 ? 10 : 32768, u'长'))};
    };
    const QString workbook = File(QStringLiteral("long.xlsx"));
    try {
        ExportTable(table, TQvExportFormat::efXlsx, workbook);
        ADD_FAILURE() << "no error";
    } catch (const EQvExportError& e) {
        // Table row 1 (zero-based) sits under the caption row, so in one-based sheet numbering it
        // is row 3, column 1.
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("第 3 行第 1 列的文字超过了 Excel 单元格的上限")))
            << e.Message().toStdString();
    }
    EXPECT_FALSE(QFile::exists(workbook));
    ExportTable(table, TQvExportFormat::efCsv, File(QStringLiteral("long.csv")));
    // CSV has no such limit. After dropping the BOM, the last record's only field keeps all 32768
    // characters.
    EXPECT_EQ(TMemTableCsv::Read(ReadAll(File(QStringLiteral("long.csv"))).mid(3)).last().first().size(), 32768);
}

} // namespace
