// The XML packet every saving procedure receives: rows as "Ie" elements with
// a RecordID under /Root/<table>/, plus /Root/OperInfo naming who sent it.
//
// The reader refuses what a packet never needs (a document type declaration,
// entity references, documents, element counts, nesting or values beyond the
// limits) and hands out each attribute only through a typed, range-checked
// accessor.  Every refusal is one DbError naming the packet, the row and the
// field, e.g. "入库记录数据包第1行(RecordID=1)的[FAH10]值[1x]不是整数".
#pragma once

#include "connection/QvDbConnection.h"

#include "QvCurrency.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <initializer_list>
#include <limits>
#include <optional>

namespace qvdb {

struct PacketLimits {
    qsizetype maxDocumentLength = 4 * 1024 * 1024;   // characters
    int maxElements = 100000;
    int maxDepth = 8;
    int maxAttributes = 100;                          // per element
    qsizetype maxValueLength = 4000;                  // one attribute value or text
};

// One "Ie" row or the OperInfo element.  Text accessors trim blanks; an
// absent attribute is null (the packet omits null fields).
class PacketRow {
public:
    PacketRow() = default;
    PacketRow(QString subject, QString name, QHash<QString, QString> attributes);

    // "第1行(RecordID=1)" or "OperInfo", as the refusals name the row.
    QString name() const { return m_name; }
    bool has(const QString& field) const { return m_attributes.contains(field); }
    // The raw attributes, for the fuzz target and diagnostics.
    const QHash<QString, QString>& attributes() const { return m_attributes; }

    QString text(const QString& field, qsizetype maxLength) const;
    std::optional<QString> optionalText(const QString& field, qsizetype maxLength) const;

    // Whole numbers as the typed setter writes them ("12", "-1", "12.0").
    qint64 integer(const QString& field, qint64 min, qint64 max) const;
    std::optional<qint64> optionalInteger(const QString& field, qint64 min, qint64 max) const;
    int int32(const QString& field, int min = std::numeric_limits<int>::min(),
              int max = std::numeric_limits<int>::max()) const;
    int int32Or(const QString& field, int fallback, int min = std::numeric_limits<int>::min(),
                int max = std::numeric_limits<int>::max()) const;
    // One of `allowed`; `fallback` when absent.
    int choice(const QString& field, std::initializer_list<int> allowed, int fallback) const;
    bool boolean(const QString& field, bool fallback) const;

    // An exact amount from decimal text with at most four decimals.
    Currency amount(const QString& field, Currency min, Currency max) const;
    std::optional<Currency> optionalAmount(const QString& field, Currency min, Currency max) const;

    // "yyyy-MM-dd", optionally followed by " HH:mm:ss" and ":zzz" or ".zzz".
    QDate date(const QString& field) const;
    QDateTime dateTime(const QString& field) const;

    // A bill number prefix: at most the shared prefix length, no blanks or
    // control characters; may be empty.
    QString billPrefix(const QString& field) const;
    // Bill number digits: only 0-9, at least one, a value of at most the
    // shared digit count, and with `prefixLength` no longer than a bill number.
    QString billDigits(const QString& field, qsizetype prefixLength) const;

    [[noreturn]] void refuse(const QString& field, const QString& problem) const;

private:
    QString value(const QString& field) const;   // required, raw
    QString m_subject;
    QString m_name;
    QHash<QString, QString> m_attributes;
};

class Packet {
public:
    // `subject` names the packet in refusals ("入库记录").  Throws DbError.
    static Packet read(const QString& xml, const QString& subject, const PacketLimits& limits = {});

    QString subject() const { return m_subject; }
    // The "Ie" rows under /Root/<table>, in document order.
    QList<PacketRow> rows(const QString& table) const { return m_rows.value(table); }
    // The one row under /Root/<table>; refuses none or several.
    PacketRow onlyRow(const QString& table) const;
    bool hasOperInfo() const { return m_hasOperInfo; }
    // OperInfo's attributes; a row without attributes when it was not sent.
    const PacketRow& operInfo() const { return m_operInfo; }

private:
    QString m_subject;
    QHash<QString, QList<PacketRow>> m_rows;
    PacketRow m_operInfo;
    bool m_hasOperInfo = false;
};

// Whole-number text as packets write it; none for anything else.
std::optional<qint64> packetInteger(const QString& text);

} // namespace qvdb
