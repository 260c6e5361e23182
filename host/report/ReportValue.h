// A value inside a report: what a field, a variable or an expression gives.
// Fields arrive as text (the data sets are CSV streams or query rows turned
// into text); numbers and date-times are read from that text when an
// operator, an aggregate or a format needs them.  Numbers are exact:
// Currency, 1/10000 units.
#pragma once

#include <QvCurrency.h>

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

namespace qvreport {

// A report error the user can act on: a malformed layout, an unknown field,
// a value that is not a number.  The text is shown as it is.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

class Value {
public:
    enum class Kind { Null, Text, Number, DateTime, Bool };

    Value() = default;
    static Value text(const QString& text) { return text.isNull() ? Value() : Value(Kind::Text, text); }
    static Value number(Currency amount);
    static Value dateTime(const QDateTime& when);
    static Value boolean(bool on);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::Null; }
    // Null or an empty text.
    bool isBlank() const { return m_kind == Kind::Null || (m_kind == Kind::Text && m_text.isEmpty()); }

    // The number this value holds or its text reads as ("12.5", " -3 ");
    // none for other texts, null and date-times.
    std::optional<Currency> toNumber() const;
    // The date-time this value holds or its text reads as
    // ("yyyy-MM-dd", "yyyy-MM-dd HH:mm[:ss[.zzz]]", a "T" between).
    std::optional<QDateTime> toDateTime() const;
    // Booleans, numbers (not zero), texts "true"/"false"/"1"/"0" (any case).
    bool toBool() const;
    // The text shown when no format is given: texts as they are, numbers
    // without trailing zeros, date-times "yyyy-MM-dd HH:mm:ss" (a date
    // without time of day "yyyy-MM-dd"), Booleans "True"/"False".
    QString toText() const;

    // Numbers compare as numbers, date-times as date-times, anything else by
    // text; blanks (null or empty text) are equal and sort first.  Answers
    // <0, 0, >0.
    static int compare(const Value& a, const Value& b);
    bool operator==(const Value& other) const { return compare(*this, other) == 0; }

private:
    Value(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind = Kind::Null;
    QString m_text;          // Text
    Currency m_number;       // Number
    QDateTime m_dateTime;    // DateTime
    bool m_bool = false;     // Bool
};

// Exact arithmetic on amounts; an overflow or a division by zero raises
// ReportError.  Products and quotients are rounded half away from zero to
// 1/10000.
Currency addAmounts(Currency a, Currency b);
Currency subtractAmounts(Currency a, Currency b);
Currency multiplyAmounts(Currency a, Currency b);
Currency divideAmounts(Currency a, Currency b);
// Rounds half away from zero to `decimals` (0..4) places.
Currency roundAmount(Currency value, int decimals);

// The shortest exact text of an amount: "12.5", "-3", "0.0001".
QString amountText(Currency amount);

} // namespace qvreport
