/*
 * Writes a TMemTable's visible rows as CSV and reads CSV bytes back into rows of strings. Write
 * emits a header line of field names, then one CRLF-ended line per visible row, turning cells into
 * text with CellText and quoting them with AppendField. ToBytes runs Write into an in-memory
 * buffer. Read parses character by character, and like the writer it keeps a null field apart from
 * an empty text.
 */
#include "data/uMemTableCsv.h"

#include <QBuffer>
#include <QIODevice>

// Money keeps four decimals, dates and times keep milliseconds, and blobs become upper-case hex so
// they stay plain text; other types use MemCell::ToText.
QString TMemTableCsv::CellText(TFieldType type, const QVariant& cell)
{
    switch (type) {
    case TFieldType::ftCurrency: return QString::fromStdString(Currency::fromRaw(cell.toLongLong()).toString(4));
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        return DateTimeFromMSecs(cell.toLongLong()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case TFieldType::ftBlob: return QString::fromLatin1(cell.toByteArray().toHex().toUpper());
    default: return MemCell::ToText(type, cell);
    }
}

void TMemTableCsv::AppendField(QByteArray& line, const QString& text, bool isNull)
{
    // A null writes nothing between the commas, while an empty text is quoted as "", so Read can
    // tell the two apart.
    if (isNull)
        return;
    const QByteArray utf8 = text.toUtf8();
    const bool quote = utf8.isEmpty() || utf8.contains(',') || utf8.contains('"') || utf8.contains('\r')
        || utf8.contains('\n');
    if (!quote) {
        line += utf8;
        return;
    }
    // Inner quotes are doubled, so a"b is written as "a""b".
    line += '"';
    for (char c : utf8) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

void TMemTableCsv::Write(const TMemTable& table, QIODevice& device)
{
    QByteArray line;
    for (int field = 0; field < table.FieldCount(); ++field) {
        if (field > 0)
            line += ',';
        AppendField(line, table.Fields(field).FieldName(), false);
    }
    line += "\r\n";
    device.write(line);
    // An inactive table still gets its header line.
    const int rows = table.Active() ? table.RecordCount() : 0;
    for (int row = 0; row < rows; ++row) {
        line.clear();
        for (int field = 0; field < table.FieldCount(); ++field) {
            if (field > 0)
                line += ',';
            const QVariant cell = table.CellAt(row, field);
            AppendField(line, cell.isNull() ? QString() : CellText(table.Fields(field).DataType(), cell), cell.isNull());
        }
        line += "\r\n";
        // A short write raises EDatabaseError with the device's error text.
        if (device.write(line) != line.size())
            throw EDatabaseError(QStringLiteral("CSV数据写入失败: %1").arg(device.errorString()));
    }
}

QByteArray TMemTableCsv::ToBytes(const TMemTable& table)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    Write(table, buffer);
    return bytes;
}

QList<QStringList> TMemTableCsv::Read(const QByteArray& text)
{
    QList<QStringList> records;
    QStringList record;
    QByteArray field;
    bool quoted = false;      // the current field began with a quote
    bool inQuotes = false;
    bool fieldStarted = false;
    // An unquoted empty field becomes a null QString and a quoted one an empty non-null string,
    // which mirrors AppendField.
    auto endField = [&] {
        if (field.isEmpty())
            record << (quoted ? QStringLiteral("") : QString());
        else
            record << QString::fromUtf8(field);
        field.clear();
        quoted = inQuotes = fieldStarted = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                field += c;
            }
        } else if (c == '"' && !fieldStarted) {
            quoted = inQuotes = fieldStarted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\r' || c == '\n') {
            // CRLF counts as one line end, and a lone CR or LF also ends a record, so an empty
            // line yields a record with one null field.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            endField();
            records << record;
            record.clear();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (inQuotes)
        throw EDatabaseError(QStringLiteral("CSV数据的引号不匹配."));
    // A last record with no line end after it is still kept, while text that ends in a line end
    // adds no empty record.
    if (fieldStarted || !record.isEmpty()) {
        endField();
        records << record;
    }
    return records;
}
