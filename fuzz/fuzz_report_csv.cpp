// The report engine's reader of the CSV streams the module hands over: any
// bytes either raise ReportError or give a data set that, written back with
// the stream's quoting, reads again as the same columns and cells, null and
// empty apart.
#include "FuzzCheck.h"

#include "report/DataSet.h"
#include "report/ReportValue.h"

namespace {

QByteArray field(const QString& text)
{
    if (text.isNull())
        return {};
    QByteArray bytes = text.toUtf8();
    if (bytes.isEmpty() || bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n')
        || bytes.startsWith("\xEF\xBB\xBF"))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

QByteArray written(const qvreport::DataSet& data)
{
    QByteArray text;
    for (int c = 0; c < data.columnCount(); ++c)
        text += (c > 0 ? "," : "") + field(data.columns().at(c));
    text += "\r\n";
    for (int r = 0; r < data.rowCount(); ++r) {
        for (int c = 0; c < data.columnCount(); ++c)
            text += (c > 0 ? "," : "") + field(data.cell(r, c));
        text += "\r\n";
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvreport::DataSet first;
    try {
        first = qvreport::CsvReader::read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), QStringLiteral("f"));
    } catch (const qvreport::ReportError&) {
        return 0;
    }
    if (first.columnCount() == 0)
        return 0;
    // A row of one null cell reads back as a blank line, which is skipped.
    bool blankRows = false;
    for (int r = 0; r < first.rowCount(); ++r)
        blankRows = blankRows || (first.columnCount() == 1 && first.cell(r, 0).isNull());
    if (blankRows)
        return 0;
    qvreport::DataSet again;
    try {
        again = qvreport::CsvReader::read(written(first), QStringLiteral("f"));
    } catch (const qvreport::ReportError&) {
        FUZZ_CHECK(!"a written data set must read again");
    }
    FUZZ_CHECK(again.columns() == first.columns());
    FUZZ_CHECK(again.rowCount() == first.rowCount());
    for (int r = 0; r < first.rowCount(); ++r)
        for (int c = 0; c < first.columnCount(); ++c)
            FUZZ_CHECK(again.cell(r, c) == first.cell(r, c) && again.cell(r, c).isNull() == first.cell(r, c).isNull());
    return 0;
}
