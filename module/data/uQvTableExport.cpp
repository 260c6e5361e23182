/*
 * Writes an export table (band header rows, column captions, data rows read one at a time, then
 * footer rows) to a CSV file or an Excel workbook, chosen by ExportTable. Both writers go through
 * TTargetFile, a QSaveFile, so nothing reaches the target's name unless the whole write succeeds
 * and Commit runs. The CSV writer builds UTF-8 text in a buffer that it flushes at line ends. The
 * workbook writer checks the sheet limits first, builds the workbook with libxlsxwriter in
 * constant-memory mode in a temporary file, then copies that file into the target. Both lay out
 * band captions with BandHeaderRows, and both write a cell as text whenever a number cell could
 * not keep its value exactly.
 */
#include "data/uQvTableExport.h"

#include <xlsxwriter.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStringEncoder>
#include <QTemporaryFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <locale.h>
#include <memory>
#include <optional>

namespace {

constexpr int64_t MSecsPerDay = 86400000;
// The largest row and column counts a worksheet takes; ExportTable calls CheckFits against them
// before any file is opened.
constexpr int XlsxMaxRows = 1048576;
constexpr int XlsxMaxColumns = 16384;

// ------------------------------------------------------------ dates

struct TDayAndTime {
    int64_t Days = 0;  // since 1899-12-30
    int MSecs = 0;     // since midnight
};

// Floors instead of truncating, so the time of day always lies in [0, MSecsPerDay): for example,
// msecs = -1 gives days -1 and rest 86399999, which is 23:59:59.999 on 1899-12-29.
TDayAndTime SplitDateTime(int64_t msecs)
{
    int64_t days = msecs / MSecsPerDay;
    int64_t rest = msecs % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    return {days, static_cast<int>(rest)};
}

// Appends a number of at least width digits, zeros in front.
void AppendPadded(QByteArray& out, uint64_t value, int width)
{
    // 24 chars hold the up to 20 characters of any 64-bit value, so to_chars always fits.
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    // Pads from the digit count up to width: value 7 with width 4 writes "0007", and a value
    // already wider than width is written unpadded.
    for (auto length = end - digits; length < width; ++length)
        out.append('0');
    out.append(digits, end - digits);
}

void AppendInteger(QByteArray& out, int64_t value)
{
    char digits[24];
    const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end - digits);
}

// "-123.4500": an amount with its four decimals.
void AppendMoney(QByteArray& out, int64_t raw)
{
    // Negates in unsigned arithmetic so that the most negative int64_t also gets its true
    // magnitude, 2^63.
    const uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    if (raw < 0)
        out.append('-');
    // With four decimals, raw -1234500 gives magnitude 1234500, written as "123" then "4500"
    // padded to four digits.
    AppendPadded(out, magnitude / Currency::Scale, 1);
    out.append('.');
    AppendPadded(out, magnitude % Currency::Scale, 4);
}

// "yyyy-MM-dd", "HH:mm:ss" or both, with ".zzz" when there are milliseconds.
void AppendDateTimeText(QByteArray& out, const TQvExportCell& cell)
{
    const TDayAndTime parts = SplitDateTime(cell.Number);
    // Date and DateTime cells get the date part; a Time cell skips it and writes only the clock
    // time.
    if (cell.Kind != TQvExportCell::TKind::Time) {
        int year = 0;
        int month = 0;
        int day = 0;
        QDate(1899, 12, 30).addDays(parts.Days).getDate(&year, &month, &day);
        // A negative year gets its sign here, and its absolute value is then padded to four
        // digits.
        if (year < 0)
            out.append('-');
        AppendPadded(out, static_cast<uint64_t>(std::abs(year)), 4);
        out.append('-');
        AppendPadded(out, static_cast<uint64_t>(month), 2);
        out.append('-');
        AppendPadded(out, static_cast<uint64_t>(day), 2);
    }
    if (cell.Kind == TQvExportCell::TKind::Date)
        return;
    if (cell.Kind == TQvExportCell::TKind::DateTime)
        out.append(' ');
    // For example, MSecs 45296789 gives seconds 45296, written as 12:34:56 followed by ".789".
    const int seconds = parts.MSecs / 1000;
    AppendPadded(out, static_cast<uint64_t>(seconds / 3600), 2);
    out.append(':');
    AppendPadded(out, static_cast<uint64_t>(seconds / 60 % 60), 2);
    out.append(':');
    AppendPadded(out, static_cast<uint64_t>(seconds % 60), 2);
    if (parts.MSecs % 1000 != 0) {
        out.append('.');
        AppendPadded(out, static_cast<uint64_t>(parts.MSecs % 1000), 3);
    }
}

QString CellDateText(const TQvExportCell& cell)
{
    QByteArray text;
    AppendDateTimeText(text, cell);
    return QString::fromLatin1(text);
}

// A spreadsheet's day number of a date-time, none before 1900-01-01.  The
// spreadsheet counts a 29 February 1900 that never was, so its days before
// 1 March 1900 are one less than the days since 1899-12-30.
std::optional<double> SpreadsheetSerial(int64_t msecs)
{
    // Days since 1899-12-30: 1900-01-01 is day 2 and 1900-03-01 is day 61, because January has 31
    // days and February has 28.
    constexpr int64_t FirstOfMarch1900 = 61;
    constexpr int64_t FirstOfJanuary1900 = 2;
    const TDayAndTime parts = SplitDateTime(msecs);
    if (parts.Days < FirstOfJanuary1900)
        return std::nullopt;
    // Days 2..60 become serials 1..59, which leaves serial 60 for the phantom 29 February; 1 March
    // stays 61.
    const int64_t days = parts.Days < FirstOfMarch1900 ? parts.Days - 1 : parts.Days;
    // The time of day is the fraction: noon on 1900-03-01 gives 61.5.
    return static_cast<double>(days) + static_cast<double>(parts.MSecs) / static_cast<double>(MSecsPerDay);
}

// ------------------------------------------------------------ numbers

QByteArray MoneyText(int64_t raw)
{
    QByteArray text;
    AppendMoney(text, raw);
    return text;
}

// The shortest decimal of an amount: no trailing zeros, no bare point.
QByteArray ShortMoneyText(int64_t raw)
{
    // "12.5000" becomes "12.5", and "100.0000" becomes "100." and then "100"; the loop stops at
    // the point, so zeros in the integer part stay.
    QByteArray text = MoneyText(raw);
    while (text.endsWith('0'))
        text.chop(1);
    if (text.endsWith('.'))
        text.chop(1);
    return text;
}

// ------------------------------------------------------------ writing a file in full or not at all

// The target file, written through a temporary file beside it that takes
// the target's name only at Commit.
class TTargetFile {
public:
    // QSaveFile writes to a temporary file until commit; a failure to open raises an error that
    // names the target file.
    explicit TTargetFile(const QString& fileName) : m_file(fileName)
    {
        if (!m_file.open(QIODevice::WriteOnly))
            throw Failure(m_file.errorString());
    }

    void Write(const char* data, qint64 size)
    {
        // A short write is a failure and is raised with Qt's error text.
        if (m_file.write(data, size) != size)
            throw Failure(m_file.errorString());
    }
    void Write(const QByteArray& bytes) { Write(bytes.constData(), bytes.size()); }

    void Commit()
    {
        // commit moves the written file onto the target's name; if it fails, the error is raised.
        if (!m_file.commit())
            throw Failure(m_file.errorString());
    }

    // The message names the target file with native separators and gives the reason Qt reports.
    EQvExportError Failure(const QString& reason) const
    {
        return EQvExportError(QStringLiteral("无法写入文件“%1”：%2")
                                  .arg(QDir::toNativeSeparators(m_file.fileName()), reason));
    }

private:
    QSaveFile m_file;
};

// ------------------------------------------------------------ CSV

class TCsvWriter {
public:
    explicit TCsvWriter(const QString& fileName) : m_target(fileName)
    {
        // Flushing happens only at line ends once BufferSize is reached, so a line may take the
        // buffer past 64 KiB; the extra space covers that.
        m_buffer.reserve(BufferSize + 4096);
        // The file starts with the UTF-8 byte-order mark.
        m_buffer.append("\xEF\xBB\xBF");
    }

    void WriteTable(const TQvExportTable& table)
    {
        const int columns = static_cast<int>(table.Columns.size());
        // Each band caption goes in the first column of its run; the other columns of the run stay
        // empty fields.
        for (const std::vector<TQvBandRun>& runs : BandHeaderRows(table)) {
            std::vector<QString> texts(static_cast<size_t>(columns));
            for (const TQvBandRun& run : runs)
                texts[static_cast<size_t>(run.FirstColumn)] = table.Bands[static_cast<size_t>(run.Band)].Caption;
            for (int column = 0; column < columns; ++column)
                AppendText(column, texts[static_cast<size_t>(column)]);
            EndLine();
        }
        for (int column = 0; column < columns; ++column)
            AppendText(column, table.Columns[static_cast<size_t>(column)].Caption);
        EndLine();
        // One row of cells is reused for every data row that ReadRow fills.
        TQvExportRow cells(static_cast<size_t>(columns));
        for (int row = 0; row < table.RowCount; ++row) {
            table.ReadRow(row, cells);
            AppendRow(cells);
        }
        for (const TQvExportRow& footer : table.FooterRows)
            AppendRow(footer);
        // Writes the last bytes, under 64 KiB, that EndLine did not flush. The commit follows only
        // after every line is written, so an exception partway through leaves the target
        // unchanged.
        Flush();
        m_target.Commit();
    }

private:
    static constexpr qsizetype BufferSize = 1 << 16;

    void AppendRow(const TQvExportRow& cells)
    {
        for (size_t column = 0; column < cells.size(); ++column)
            AppendCell(static_cast<int>(column), cells[column]);
        EndLine();
    }

    // Text cells add their own separator in AppendText. An Empty cell (the default branch) gets
    // only the separator, which makes an empty field.
    void AppendCell(int column, const TQvExportCell& cell)
    {
        using K = TQvExportCell::TKind;
        if (cell.Kind == K::Text) {
            AppendText(column, cell.Text);
            return;
        }
        Separate(column);
        switch (cell.Kind) {
        case K::Integer: AppendInteger(m_buffer, cell.Number); break;
        case K::Money: AppendMoney(m_buffer, cell.Number); break;
        case K::Date:
        case K::DateTime:
        case K::Time: AppendDateTimeText(m_buffer, cell); break;
        // Shortest round-trip form of the double, such as "0.1" rather than its full expansion.
        case K::Float: m_buffer.append(QByteArray::number(cell.Float, 'g', QLocale::FloatingPointShortest)); break;
        case K::Boolean: m_buffer.append(cell.Number ? "TRUE" : "FALSE"); break;
        default: break;
        }
    }

    // A text field: one a spreadsheet would take for a formula starts with
    // an apostrophe; a field with a separator, quote or line break is quoted.
    void AppendText(int column, QStringView text)
    {
        Separate(column);
        const bool formulaLike = !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
        bool quoted = false;
        bool hasQuote = false;
        // A quote sets hasQuote and falls through to quoted; a comma, CR or LF sets only quoted;
        // any other character is skipped.
        for (QChar c : text) {
            if (c == u'"')
                hasQuote = true;
            else if (c != u',' && c != u'\r' && c != u'\n')
                continue;
            quoted = true;
        }
        if (quoted)
            m_buffer.append('"');
        // The apostrophe goes inside the quotes: "=1+2" is written as '=1+2 and a"b is written as
        // "a""b".
        if (formulaLike)
            m_buffer.append('\'');
        if (hasQuote) {
            QString doubled = text.toString();
            doubled.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            AppendUtf8(doubled);
        } else {
            AppendUtf8(text);
        }
        if (quoted)
            m_buffer.append('"');
    }

    // Grows the buffer by the encoder's worst case, encodes straight into it, then shrinks it to
    // the bytes actually written, with no temporary byte array.
    void AppendUtf8(QStringView text)
    {
        const qsizetype used = m_buffer.size();
        m_buffer.resize(used + m_encoder.requiredSpace(text.size()));
        char* end = m_encoder.appendToBuffer(m_buffer.data() + used, text);
        m_buffer.resize(end - m_buffer.constData());
    }

    // A comma comes before every column except the first, so cells must be appended in column
    // order starting at 0.
    void Separate(int column)
    {
        if (column > 0)
            m_buffer.append(',');
    }

    void EndLine()
    {
        // Lines end in CRLF, and the buffer is flushed only after a whole line.
        m_buffer.append("\r\n");
        if (m_buffer.size() >= BufferSize)
            Flush();
    }

    void Flush()
    {
        m_target.Write(m_buffer);
        m_buffer.clear();
    }

    TTargetFile m_target;
    QByteArray m_buffer;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
};

// ------------------------------------------------------------ Excel workbook

// printf writes numbers in the thread's locale; the workbook wants a point.
class TCNumbersLocale {
public:
    // Switches only the calling thread to the C locale for the object's lifetime. If newlocale
    // fails, nothing is switched and the destructor does nothing.
    TCNumbersLocale() : m_c(newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr)))
    {
        if (m_c)
            m_previous = uselocale(m_c);
    }
    ~TCNumbersLocale()
    {
        if (!m_c)
            return;
        // Restores the thread's previous locale before the C locale is freed, so the thread is
        // never left using a freed locale.
        uselocale(m_previous);
        freelocale(m_c);
    }
    TCNumbersLocale(const TCNumbersLocale&) = delete;
    TCNumbersLocale& operator=(const TCNumbersLocale&) = delete;

private:
    locale_t m_c;
    locale_t m_previous = LC_GLOBAL_LOCALE;
};

// A spreadsheet keeps fifteen significant digits of a number; a decimal
// with more goes into a text cell, or its last digits would be lost.
bool FitsSpreadsheetDigits(const QByteArray& decimal)
{
    // Counts significant digits from the first nonzero digit to the last one, ignoring the sign
    // and the point: "1200.0045" spans 8 digits, and "0" fits.
    int digits = 0;
    int first = -1;
    int last = -1;
    for (char c : decimal) {
        if (c < '0' || c > '9')
            continue;
        if (c != '0') {
            if (first < 0)
                first = digits;
            last = digits;
        }
        ++digits;
    }
    // Trailing zeros of an integer are not counted here, so NumberCellKeepsInteger also compares
    // the printed text.
    return first < 0 || last - first + 1 <= 15;
}

// The text the library writes for a number cell ("%.16G").
QByteArray NumberCellText(double value)
{
    char written[48];
    // 48 bytes hold any double printed with 16 significant digits. Write runs under
    // TCNumbersLocale, so the point stays a point.
    std::snprintf(written, sizeof written, "%.16G", value);
    return QByteArray(written);
}

// The double to write for an amount, none when a number cell cannot keep
// it: fifteen digits at most, and the cell's text must read back, to
// 1/10000, as the amount.  (The nearest double's text may carry a
// sixteenth digit, "1234.567800000001"; no neighbouring double prints the
// decimal itself then.)
std::optional<double> MoneyCellNumber(int64_t raw)
{
    // The digit check uses the shortest text, so zeros after the last nonzero decimal do not
    // count.
    if (!FitsSpreadsheetDigits(ShortMoneyText(raw)))
        return std::nullopt;
    const double nearest = static_cast<double>(raw) / static_cast<double>(Currency::Scale);
    // Reads the printed text back as an amount. A parse failure or any difference in raw value
    // sends the amount to a text cell.
    const std::optional<Currency> read = Currency::parse(NumberCellText(nearest).toStdString());
    if (read && read->raw() == raw)
        return nearest;
    return std::nullopt;
}

bool NumberCellKeepsInteger(const QByteArray& decimal, double value)
{
    // 123456789012345 prints the same and becomes a number. 10^18 prints as "1E+18", which differs
    // from its 19-digit decimal, so it goes as text.
    return FitsSpreadsheetDigits(decimal) && NumberCellText(value) == decimal;
}

// A text whose "_xHHHH_" a spreadsheet would read as an escaped character
// gets its underscore escaped, so it reads back as written.
QString ProtectEscapes(const QString& text)
{
    // Texts without "_x" are returned as they are, with no copy.
    if (!text.contains(QLatin1String("_x")))
        return text;
    const auto isHex = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    QString result;
    result.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        // i + 6 < size ensures the closing underscore exists. Only the leading underscore is
        // replaced: "A_x0041_B" becomes "A_x005F_x0041_B".
        const bool escape = text[i] == u'_' && i + 6 < text.size() && text[i + 1] == u'x' && text[i + 6] == u'_'
            && std::all_of(text.begin() + i + 2, text.begin() + i + 6, isHex);
        if (escape)
            result += QLatin1String("_x005F_");
        else
            result += text[i];
    }
    return result;
}

// Replaces characters that sheet names may not contain, strips apostrophes at both ends, and keeps
// at most 31 UTF-16 units with spaces trimmed; the result may be empty.
QString SheetName(const QString& title)
{
    QString name = title;
    for (QChar& c : name)
        if (QStringView(u"[]:*?/\\").contains(c))
            c = u'_';
    while (name.startsWith(u'\''))
        name.remove(0, 1);
    while (name.endsWith(u'\''))
        name.chop(1);
    return name.left(31).trimmed();
}

class TXlsxWriter {
public:
    // A sheet holds at most so many rows and columns.
    static void CheckFits(const TQvExportTable& table)
    {
        // Band rows, plus the caption row, data rows and footer rows: with 2 band levels, 1048570
        // data rows and 5 footers, that is 1048578 rows, so the table is refused.
        const qint64 rows = static_cast<qint64>(BandHeaderRows(table).size()) + 1 + table.RowCount
            + static_cast<qint64>(table.FooterRows.size());
        if (rows > XlsxMaxRows)
            throw EQvExportError(QStringLiteral("Excel 工作表最多 %1 行，这份表格要 %2 行；请导出为 CSV。")
                                     .arg(XlsxMaxRows)
                                     .arg(rows));
        if (table.Columns.size() > static_cast<size_t>(XlsxMaxColumns))
            throw EQvExportError(QStringLiteral("Excel 工作表最多 %1 列，这份表格有 %2 列；请导出为 CSV。")
                                     .arg(XlsxMaxColumns)
                                     .arg(table.Columns.size()));
    }

    // The target is opened first (member order). The temporary file is created and then closed
    // only to get a unique name, which the library then writes to, and QTemporaryFile removes it
    // on destruction.
    TXlsxWriter(const QString& fileName, const TQvExportTable& table) : m_target(fileName), m_table(table)
    {
        m_work.setFileTemplate(QDir::tempPath() + QStringLiteral("/qvexport-XXXXXX.xlsx"));
        if (!m_work.open())
            throw EQvExportError(QStringLiteral("无法建立临时文件：%1").arg(m_work.errorString()));
        m_work.close();
    }

    void Write()
    {
        // The C locale stays in force through workbook_close, where the library prints the
        // numbers.
        const TCNumbersLocale numbers;
        const QByteArray workName = QFile::encodeName(m_work.fileName());
        // Rows go to the library's own temporary files as they are written.
        QByteArray temporaryFolder = QFile::encodeName(QDir::tempPath());
        lxw_workbook_options options{};
        // In constant-memory mode rows must be written in increasing row order; WriteSheet only
        // moves forward.
        options.constant_memory = LXW_TRUE;
        // temporaryFolder lives until Write returns, which is past workbook_close.
        options.tmpdir = temporaryFolder.data();
        m_book.reset(workbook_new_opt(workName.constData(), &options));
        if (!m_book)
            throw LibraryFailure(LXW_ERROR_MEMORY_MALLOC_FAILED);
        CreateFormats();
        const QByteArray sheetName = SheetName(m_table.Title).toUtf8();
        // An empty name, or one the library rejects, passes null so that the library names the
        // sheet.
        m_sheet = workbook_add_worksheet(
            m_book.get(), sheetName.isEmpty() || workbook_validate_sheet_name(m_book.get(), sheetName.constData()) != LXW_NO_ERROR
                              ? nullptr
                              : sheetName.constData());
        if (!m_sheet)
            throw LibraryFailure(LXW_ERROR_MEMORY_MALLOC_FAILED);
        WriteSheet();
        // workbook_close frees the workbook whatever its result, so ownership is released first to
        // keep TBookDeleter from freeing it again.
        const lxw_error closed = workbook_close(m_book.release());
        if (closed != LXW_NO_ERROR)
            throw LibraryFailure(closed);
        // The target gets its bytes only once the workbook file is complete.
        CopyToTarget();
    }

private:
    // Frees a workbook left open when an exception comes before workbook_close.
    struct TBookDeleter {
        void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
    };

    // The formats belong to the workbook. Money shows four decimals, and numbers kept as text are
    // right-aligned like numbers.
    void CreateFormats()
    {
        m_captionFormat = workbook_add_format(m_book.get());
        format_set_bold(m_captionFormat);
        m_bandFormat = workbook_add_format(m_book.get());
        format_set_bold(m_bandFormat);
        format_set_align(m_bandFormat, LXW_ALIGN_CENTER);
        m_moneyFormat = workbook_add_format(m_book.get());
        format_set_num_format(m_moneyFormat, "0.0000");
        m_numberTextFormat = workbook_add_format(m_book.get());
        format_set_align(m_numberTextFormat, LXW_ALIGN_RIGHT);
        m_dateFormat = workbook_add_format(m_book.get());
        format_set_num_format(m_dateFormat, "yyyy-mm-dd");
        m_dateTimeFormat = workbook_add_format(m_book.get());
        format_set_num_format(m_dateTimeFormat, "yyyy-mm-dd hh:mm:ss");
        m_timeFormat = workbook_add_format(m_book.get());
        format_set_num_format(m_timeFormat, "hh:mm:ss");
    }

    void WriteSheet()
    {
        const int columns = static_cast<int>(m_table.Columns.size());
        for (int column = 0; column < columns; ++column) {
            const int width = m_table.Columns[static_cast<size_t>(column)].WidthPixels;
            if (width > 0)
                Check(worksheet_set_column_pixels(m_sheet, column, column, width, nullptr));
        }
        lxw_row_t row = 0;
        for (const std::vector<TQvBandRun>& runs : BandHeaderRows(m_table)) {
            for (const TQvBandRun& run : runs) {
                const QByteArray caption = ProtectEscapes(m_table.Bands[static_cast<size_t>(run.Band)].Caption).toUtf8();
                // A run over more than one column becomes a merged range; a single column gets a
                // plain string cell.
                if (run.LastColumn > run.FirstColumn)
                    Check(worksheet_merge_range(m_sheet, row, run.FirstColumn, row, run.LastColumn, caption.constData(),
                                                m_bandFormat));
                else
                    Check(worksheet_write_string(m_sheet, row, run.FirstColumn, caption.constData(), m_bandFormat));
            }
            ++row;
        }
        for (int column = 0; column < columns; ++column)
            WriteText(row, column, m_table.Columns[static_cast<size_t>(column)].Caption, m_captionFormat);
        ++row;
        // row is now the number of header rows, so the band and caption rows above it stay frozen
        // while scrolling.
        worksheet_freeze_panes(m_sheet, row, 0);
        // Bill numbers and amounts too long for a number are texts on
        // purpose: no "number stored as text" marks on them.
        Check(worksheet_ignore_errors(m_sheet, LXW_IGNORE_NUMBER_STORED_AS_TEXT, "A1:XFD1048576"));
        TQvExportRow cells(static_cast<size_t>(columns));
        // The sheet row advances with the table row, so data continues directly under the
        // captions.
        for (int tableRow = 0; tableRow < m_table.RowCount; ++tableRow, ++row) {
            m_table.ReadRow(tableRow, cells);
            WriteRow(row, cells);
        }
        for (const TQvExportRow& footer : m_table.FooterRows)
            WriteRow(row++, footer);
    }

    void WriteRow(lxw_row_t row, const TQvExportRow& cells)
    {
        for (size_t column = 0; column < cells.size(); ++column)
            WriteCell(row, static_cast<lxw_col_t>(column), cells[column]);
    }

    void WriteCell(lxw_row_t row, lxw_col_t column, const TQvExportCell& cell)
    {
        using K = TQvExportCell::TKind;
        switch (cell.Kind) {
        case K::Empty: break;
        case K::Text: WriteText(row, column, cell.Text, nullptr); break;
        case K::Integer: {
            // 9007199254740993 has 16 significant digits, so it fails the check and is written as
            // its exact decimal text.
            const QByteArray exact = QByteArray::number(static_cast<qlonglong>(cell.Number));
            const double value = static_cast<double>(cell.Number);
            if (NumberCellKeepsInteger(exact, value))
                Check(worksheet_write_number(m_sheet, row, column, value, nullptr));
            else
                Check(worksheet_write_string(m_sheet, row, column, exact.constData(), m_numberTextFormat));
            break;
        }
        case K::Money: {
            if (const std::optional<double> value = MoneyCellNumber(cell.Number))
                Check(worksheet_write_number(m_sheet, row, column, *value, m_moneyFormat));
            else
                Check(worksheet_write_string(m_sheet, row, column, MoneyText(cell.Number).constData(), m_numberTextFormat));
            break;
        }
        case K::Float:
            // NaN and infinities have no number cell, so they go as Qt's text for them.
            if (std::isfinite(cell.Float))
                Check(worksheet_write_number(m_sheet, row, column, cell.Float, nullptr));
            else
                WriteText(row, column, QString::number(cell.Float), m_numberTextFormat);
            break;
        case K::Boolean: Check(worksheet_write_boolean(m_sheet, row, column, cell.Number != 0, nullptr)); break;
        case K::Date:
        case K::DateTime:
        case K::Time: WriteDate(row, column, cell); break;
        }
    }

    void WriteDate(lxw_row_t row, lxw_col_t column, const TQvExportCell& cell)
    {
        using K = TQvExportCell::TKind;
        // A Time cell is only its fraction of a day: 18:00 gives 0.75.
        if (cell.Kind == K::Time) {
            const double fraction = static_cast<double>(SplitDateTime(cell.Number).MSecs) / static_cast<double>(MSecsPerDay);
            Check(worksheet_write_number(m_sheet, row, column, fraction, m_timeFormat));
            return;
        }
        const std::optional<double> serial =
            SpreadsheetSerial(cell.Kind == K::Date ? SplitDateTime(cell.Number).Days * MSecsPerDay : cell.Number);
        if (!serial) {
            // Before 1900 a spreadsheet has no date: the date as text.
            WriteText(row, column, CellDateText(cell), nullptr);
            return;
        }
        Check(worksheet_write_number(m_sheet, row, column, *serial, cell.Kind == K::Date ? m_dateFormat : m_dateTimeFormat));
    }

    void WriteText(lxw_row_t row, lxw_col_t column, const QString& text, lxw_format* format)
    {
        // Reuses one member buffer for the UTF-8 bytes of each text.
        m_text = ProtectEscapes(text).toUtf8();
        const lxw_error error = worksheet_write_string(m_sheet, row, column, m_text.constData(), format);
        if (error == LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED)
            throw EQvExportError(QStringLiteral("第 %1 行第 %2 列的文字超过了 Excel 单元格的上限（32767 个字符）；请导出为 CSV。")
                                     .arg(row + 1)
                                     .arg(column + 1));
        Check(error);
    }

    void Check(lxw_error error) const
    {
        if (error != LXW_NO_ERROR)
            throw LibraryFailure(error);
    }

    EQvExportError LibraryFailure(lxw_error error) const
    {
        // The message carries the library's own text for the error code.
        return EQvExportError(QStringLiteral("无法生成 Excel 文件：%1").arg(QString::fromUtf8(lxw_strerror(error))));
    }

    void CopyToTarget()
    {
        QFile work(m_work.fileName());
        if (!work.open(QIODevice::ReadOnly))
            throw EQvExportError(QStringLiteral("无法读取临时文件：%1").arg(work.errorString()));
        // Copies the finished workbook in 1 MiB chunks. A read of 0 ends the copy, and a negative
        // read raises an error.
        QByteArray chunk(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 read = work.read(chunk.data(), chunk.size());
            if (read < 0)
                throw EQvExportError(QStringLiteral("无法读取临时文件：%1").arg(work.errorString()));
            if (read == 0)
                break;
            m_target.Write(chunk.constData(), read);
        }
        m_target.Commit();
    }

    TTargetFile m_target;
    const TQvExportTable& m_table;
    QTemporaryFile m_work;
    std::unique_ptr<lxw_workbook, TBookDeleter> m_book;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_captionFormat = nullptr;
    lxw_format* m_bandFormat = nullptr;
    lxw_format* m_moneyFormat = nullptr;
    lxw_format* m_numberTextFormat = nullptr;
    lxw_format* m_dateFormat = nullptr;
    lxw_format* m_dateTimeFormat = nullptr;
    lxw_format* m_timeFormat = nullptr;
    QByteArray m_text;
};

} // namespace

QString ExportFileSuffix(TQvExportFormat format)
{
    // Every format other than efCsv gives "xlsx".
    return format == TQvExportFormat::efCsv ? QStringLiteral("csv") : QStringLiteral("xlsx");
}

std::vector<std::vector<TQvBandRun>> BandHeaderRows(const TQvExportTable& table)
{
    // Each column's bands from the top down.
    std::vector<std::vector<int>> chains(table.Columns.size());
    size_t levels = 0;
    for (size_t column = 0; column < table.Columns.size(); ++column) {
        std::vector<int>& chain = chains[column];
        // Follows Parent links until the index leaves the band list (for example, -1), inserting
        // at the front so that level 0 is the topmost band.
        for (int band = table.Columns[column].Band; band >= 0 && band < static_cast<int>(table.Bands.size());
             band = table.Bands[static_cast<size_t>(band)].Parent) {
            // A chain longer than the band count can only come from a cycle, so the walk stops
            // there.
            if (chain.size() > table.Bands.size())
                break;  // a band that is its own ancestor
            chain.insert(chain.begin(), band);
        }
        levels = std::max(levels, chain.size());
    }
    std::vector<std::vector<TQvBandRun>> rows(levels);
    for (size_t level = 0; level < levels; ++level) {
        for (size_t column = 0; column < chains.size(); ++column) {
            // Chains are aligned at the top, so a column with fewer levels has no band in the
            // lower rows. Example: bands A (top) and B (child of A), with columns B, B, A, give
            // rows {A over columns 0-2} and {B over columns 0-1}.
            const int band = level < chains[column].size() ? chains[column][level] : -1;
            if (band < 0)
                continue;
            std::vector<TQvBandRun>& runs = rows[level];
            // Only neighbouring columns with the same band at this level join a run; the same band
            // after a gap starts a new run.
            if (!runs.empty() && runs.back().Band == band && runs.back().LastColumn == static_cast<int>(column) - 1)
                runs.back().LastColumn = static_cast<int>(column);
            else
                runs.push_back({static_cast<int>(column), static_cast<int>(column), band});
        }
    }
    return rows;
}

void ExportTable(const TQvExportTable& table, TQvExportFormat format, const QString& fileName)
{
    if (format == TQvExportFormat::efCsv) {
        TCsvWriter(fileName).WriteTable(table);
        return;
    }
    // The limits are checked before any file is opened or created, so an oversized table leaves
    // the target untouched.
    TXlsxWriter::CheckFits(table);
    TXlsxWriter(fileName, table).Write();
}
