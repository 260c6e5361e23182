// The memory table's CSV stream: what the report engine receives for a
// memory table.  UTF-8, lines ended by CR LF, a header line of field names,
// then one line per visible row (a filtered table gives its filtered rows).
// Fields are quoted when they hold a comma, a quote or a line break (quotes
// doubled); an empty text is written as "" and a null value as nothing.
// Money has four decimals, date-times are "yyyy-MM-dd HH:mm:ss.zzz",
// Booleans "True"/"False", blobs upper-case hexadecimal.
#pragma once

#include "data/uMemTable.h"

#include <QList>
#include <QStringList>

class QIODevice;

class TMemTableCsv {
public:
    static void Write(const TMemTable& table, QIODevice& device);
    static QByteArray ToBytes(const TMemTable& table);
    // Reads CSV text into records of fields.  A field left empty reads as a
    // null QString, a quoted empty field as an empty one.
    static QList<QStringList> Read(const QByteArray& text);

private:
    static QString CellText(TFieldType type, const QVariant& cell);
    static void AppendField(QByteArray& line, const QString& text, bool isNull);
};
