// Writing a table of rows and columns to a file a spreadsheet opens: CSV
// (UTF-8 with a byte-order mark, RFC 4180 quoting, lines ended by CR LF) or
// an Excel workbook (.xlsx, one sheet, written row by row in constant
// memory).
//
// The file holds, top down: one header row per band level when columns
// belong to bands (a band's caption over its columns, merged in a
// workbook), the column captions, the rows, then the footer rows.  Cells
// keep their types: money as exact numbers, integers as numbers, dates as
// dates, texts as texts.
//
// A file is written in full or not at all: the rows go to a temporary file
// that replaces the target only when everything was written, so a failure
// (a folder that cannot be written, a full disk, a row that cannot be read)
// leaves no partial file and an older file of that name untouched.
#pragma once

#include "frame/uQvException.h"

#include <QvCurrency.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class EQvExportError : public Exception {
public:
    using Exception::Exception;
    QString ClassName() const override { return QStringLiteral("EQvExportError"); }
};

// One cell as typed.  Date-times are milliseconds since 1899-12-30 00:00
// without a time zone, as the memory table keeps them.
struct TQvExportCell {
    enum class TKind : uint8_t { Empty, Text, Integer, Money, Float, Boolean, Date, DateTime, Time };

    TKind Kind = TKind::Empty;
    int64_t Number = 0;  // integers, money in 1/10000 units, date-time milliseconds, Booleans 0/1
    double Float = 0;
    QString Text;

    static TQvExportCell Empty() { return {}; }
    static TQvExportCell OfText(QString text) { return {TKind::Text, 0, 0, std::move(text)}; }
    static TQvExportCell OfInteger(int64_t value) { return {TKind::Integer, value, 0, {}}; }
    static TQvExportCell OfMoney(Currency value) { return {TKind::Money, value.raw(), 0, {}}; }
    static TQvExportCell OfFloat(double value) { return {TKind::Float, 0, value, {}}; }
    static TQvExportCell OfBoolean(bool value) { return {TKind::Boolean, value ? 1 : 0, 0, {}}; }
    static TQvExportCell OfDate(int64_t msecs) { return {TKind::Date, msecs, 0, {}}; }
    static TQvExportCell OfDateTime(int64_t msecs) { return {TKind::DateTime, msecs, 0, {}}; }
    static TQvExportCell OfTime(int64_t msecs) { return {TKind::Time, msecs, 0, {}}; }
};

using TQvExportRow = std::vector<TQvExportCell>;

struct TQvExportBand {
    QString Caption;
    int Parent = -1;  // the band above, -1 for a top band
};

struct TQvExportColumn {
    QString Caption;
    int Band = -1;       // -1: no band
    int WidthPixels = 0; // the width shown; 0 leaves the spreadsheet's own
};

struct TQvExportTable {
    QString Title;  // the sheet's name in a workbook
    std::vector<TQvExportBand> Bands;
    std::vector<TQvExportColumn> Columns;
    int RowCount = 0;
    // Fills the cells of a row (given sized to the columns, holding the
    // previous row's cells); rows are asked for once each, in order.
    std::function<void(int row, TQvExportRow& cells)> ReadRow;
    std::vector<TQvExportRow> FooterRows;
};

enum class TQvExportFormat { efCsv, efXlsx };

// The file name extension of a format, without the dot.
QString ExportFileSuffix(TQvExportFormat format);

// Writes the table to the file; EQvExportError names the file and the
// reason when it cannot.
void ExportTable(const TQvExportTable& table, TQvExportFormat format, const QString& fileName);

// A band header row: runs of neighbouring columns under one band.
struct TQvBandRun {
    int FirstColumn = 0;
    int LastColumn = 0;
    int Band = -1;
};
// The band header rows of a table, the top level first; none when no column
// belongs to a band.
std::vector<std::vector<TQvBandRun>> BandHeaderRows(const TQvExportTable& table);
