// The memory table's CSV reader: any bytes either raise EDatabaseError (an
// unclosed quote) or give records that, written back by the stream's own
// rules, read again as the same records, null and empty fields apart.
#include "FuzzCheck.h"

#include "data/uMemTableCsv.h"

namespace {

QByteArray csvField(const QString& field)
{
    if (field.isNull())
        return {};
    QByteArray bytes = field.toUtf8();
    if (bytes.isEmpty() || bytes.contains(',') || bytes.contains('"') || bytes.contains('\r') || bytes.contains('\n'))
        bytes = '"' + bytes.replace("\"", "\"\"") + '"';
    return bytes;
}

QByteArray csvText(const QList<QStringList>& records)
{
    QByteArray text;
    for (const QStringList& record : records) {
        for (qsizetype i = 0; i < record.size(); ++i) {
            if (i > 0)
                text += ',';
            text += csvField(record[i]);
        }
        text += "\r\n";
    }
    return text;
}

bool sameRecords(const QList<QStringList>& a, const QList<QStringList>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype r = 0; r < a.size(); ++r) {
        if (a[r].size() != b[r].size())
            return false;
        for (qsizetype f = 0; f < a[r].size(); ++f)
            if (a[r][f] != b[r][f] || a[r][f].isNull() != b[r][f].isNull())
                return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QList<QStringList> records;
    try {
        records = TMemTableCsv::Read(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    } catch (const EDatabaseError&) {
        return 0;
    }
    for (const QStringList& record : records)
        FUZZ_CHECK(!record.isEmpty());
    FUZZ_CHECK(sameRecords(TMemTableCsv::Read(csvText(records)), records));
    return 0;
}
