/*
 * Converts report values between text, exact amounts, date-times and Booleans, orders them, and
 * does the checked amount arithmetic. Value is a tagged union: the factory functions set m_kind
 * and one payload field, and every conversion switches on m_kind, so texts are parsed again on
 * each call. Numbers from text go through Currency::parse, date-times through parseDateTime, and
 * compare picks numeric, date-time or text ordering from those conversions. Arithmetic works on
 * raw Currency units; products and quotients pass through roundedQuotient in 128-bit integers, and
 * each overflow raises ReportError.
 */
#include "report/ReportValue.h"

#include <algorithm>

namespace qvreport {

namespace {

// Reads `count` decimal digits at `at` and answers -1 when they run past the end or any is not a
// digit, so callers check for a negative result instead of catching an error.
int digitsAt(const QString& text, qsizetype at, int count)
{
    if (at + count > text.size())
        return -1;
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = text.at(at + i).unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

// "yyyy-MM-dd", optionally followed by " HH:mm", ":ss" and ".zzz" (one to
// three digits); a "T" may stand for the space.
std::optional<QDateTime> parseDateTime(const QString& raw)
{
    const QString text = raw.trimmed();
    if (text.size() < 10 || text.at(4) != u'-' || text.at(7) != u'-')
        return std::nullopt;
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    // Built before the range checks; a -1 part leaves the date invalid anyway, and the following
    // test rejects it either way.
    const QDate date(year, month, day);
    if (year < 0 || month < 0 || day < 0 || !date.isValid())
        return std::nullopt;
    if (text.size() == 10)
        return QDateTime(date, QTime(0, 0));
    if (text.size() < 16 || (text.at(10) != u' ' && text.at(10) != u'T') || text.at(13) != u':')
        return std::nullopt;
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    int second = 0;
    int milli = 0;
    qsizetype at = 16;
    // Only "HH:mm" (16 characters) is complete here; anything longer must continue with ":ss" and
    // then optionally ".z", ".zz" or ".zzz" reaching exactly to the end.
    if (at < text.size()) {
        if (text.at(at) != u':')
            return std::nullopt;
        second = digitsAt(text, at + 1, 2);
        at += 3;
        if (at < text.size()) {
            if (text.at(at) != u'.')
                return std::nullopt;
            const qsizetype digits = text.size() - at - 1;
            if (digits < 1 || digits > 3)
                return std::nullopt;
            milli = digitsAt(text, at + 1, static_cast<int>(digits));
            // Scales a short fraction to milliseconds: ".5" gives 5, then two passes give 500;
            // ".05" gives 5 then 50.
            for (qsizetype i = digits; i < 3 && milli >= 0; ++i)
                milli *= 10;
        }
    }
    // A failed seconds or milliseconds read (-1) is replaced by an out-of-range value so that
    // QTime is invalid and the check below rejects the text.
    const QTime time(hour, minute, second < 0 ? 99 : second, milli < 0 ? 9999 : milli);
    if (hour < 0 || minute < 0 || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time);
}

int compareTexts(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseSensitive);
}

template <class T>
int threeWay(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

} // namespace

Value Value::number(Currency amount)
{
    Value v;
    v.m_kind = Kind::Number;
    v.m_number = amount;
    return v;
}

Value Value::dateTime(const QDateTime& when)
{
    if (!when.isValid())
        return Value();
    Value v;
    v.m_kind = Kind::DateTime;
    v.m_dateTime = when;
    return v;
}

Value Value::boolean(bool on)
{
    Value v;
    v.m_kind = Kind::Bool;
    v.m_bool = on;
    return v;
}

std::optional<Currency> Value::toNumber() const
{
    switch (m_kind) {
    case Kind::Number:
        return m_number;
    case Kind::Bool:
        // Booleans count as 1 or 0 units, so true compares equal to the number 1 through compare.
        return Currency::fromUnits(m_bool ? 1 : 0);
    case Kind::Text: {
        // Texts longer than 64 characters are never read as numbers.
        if (m_text.size() > 64)
            return std::nullopt;
        return Currency::parse(m_text.toStdString());
    }
    default:
        return std::nullopt;
    }
}

std::optional<QDateTime> Value::toDateTime() const
{
    if (m_kind == Kind::DateTime)
        return m_dateTime;
    if (m_kind == Kind::Text)
        return parseDateTime(m_text);
    return std::nullopt;
}

bool Value::toBool() const
{
    switch (m_kind) {
    case Kind::Bool:
        return m_bool;
    case Kind::Number:
        return !m_number.isZero();
    case Kind::Text: {
        const QString t = m_text.trimmed();
        if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (t.isEmpty() || t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return false;
        const std::optional<Currency> n = toNumber();
        // Any other non-blank text is true, including texts that are not numbers; "0" and "0.00"
        // are false, "2" is true.
        return n ? !n->isZero() : true;
    }
    case Kind::DateTime:
        return true;
    case Kind::Null:
        break;
    }
    return false;
}

QString Value::toText() const
{
    switch (m_kind) {
    case Kind::Text:
        return m_text;
    case Kind::Number:
        return amountText(m_number);
    case Kind::DateTime:
        // A time of exactly midnight is treated as a plain date and loses its time part in the
        // text.
        if (m_dateTime.time() == QTime(0, 0))
            return m_dateTime.toString(QStringLiteral("yyyy-MM-dd"));
        return m_dateTime.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case Kind::Bool:
        return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Null:
        break;
    }
    return QString();
}

int Value::compare(const Value& a, const Value& b)
{
    // A null and an empty text are the same blank to a report.
    if (a.isBlank() || b.isBlank())
        return threeWay(a.isBlank() ? 0 : 1, b.isBlank() ? 0 : 1);
    if (a.m_kind == Kind::Text && b.m_kind == Kind::Text) {
        // Two texts compare as numbers only when both read as numbers.
        const std::optional<Currency> x = a.toNumber();
        // The second text is only parsed when the first reads as a number; "10" against "9"
        // compares numerically, "10" against "a" by text.
        const std::optional<Currency> y = x ? b.toNumber() : std::nullopt;
        if (x && y)
            return threeWay(*x, *y);
        return compareTexts(a.m_text, b.m_text);
    }
    // One date-time and one text compare as date-times when the text parses; otherwise both sides
    // fall back to their display text.
    if (a.m_kind == Kind::DateTime || b.m_kind == Kind::DateTime) {
        const std::optional<QDateTime> x = a.toDateTime();
        const std::optional<QDateTime> y = b.toDateTime();
        if (x && y)
            return threeWay(*x, *y);
        return compareTexts(a.toText(), b.toText());
    }
    // Remaining pairs mix numbers, Booleans and texts; a number against a text that is not a
    // number compares by text, so 5 against "abc" orders by "5".
    const std::optional<Currency> x = a.toNumber();
    const std::optional<Currency> y = b.toNumber();
    if (x && y)
        return threeWay(*x, *y);
    return compareTexts(a.toText(), b.toText());
}

Currency addAmounts(Currency a, Currency b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a.raw(), b.raw(), &sum))
        throw ReportError(QStringLiteral("金额超出范围"));
    return Currency::fromRaw(sum);
}

Currency subtractAmounts(Currency a, Currency b)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(a.raw(), b.raw(), &difference))
        throw ReportError(QStringLiteral("金额超出范围"));
    return Currency::fromRaw(difference);
}

namespace {

// n / d rounded half away from zero; d > 0.
Currency roundedQuotient(__int128 n, __int128 d)
{
    const bool negative = n < 0;
    const __int128 magnitude = negative ? -n : n;
    __int128 q = magnitude / d;
    // Rounds half away from zero on the magnitude: 7/2 gives 3 remainder 1, and 1*2 >= 2 makes it
    // 4; -7/2 gives -4.
    if ((magnitude % d) * 2 >= d)
        ++q;
    const __int128 result = negative ? -q : q;
    if (result > INT64_MAX || result < INT64_MIN)
        throw ReportError(QStringLiteral("金额超出范围"));
    return Currency::fromRaw(static_cast<int64_t>(result));
}

} // namespace

Currency multiplyAmounts(Currency a, Currency b)
{
    // The raw product carries the scale twice, so dividing once by Scale restores it: 1.5 * 2.5 is
    // 15000 * 25000 / 10000 = 37500, which is 3.75.
    return roundedQuotient(static_cast<__int128>(a.raw()) * b.raw(), Currency::Scale);
}

Currency divideAmounts(Currency a, Currency b)
{
    if (b.isZero())
        throw ReportError(QStringLiteral("除数为零"));
    // The dividend is scaled up first so the quotient stays in raw units; a negative divisor flips
    // both signs because roundedQuotient needs d > 0.
    __int128 n = static_cast<__int128>(a.raw()) * Currency::Scale;
    __int128 d = b.raw();
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return roundedQuotient(n, d);
}

Currency roundAmount(Currency value, int decimals)
{
    decimals = std::clamp(decimals, 0, 4);
    int64_t step = 1;
    // The step is the number of raw units per kept place: 2 decimals give 100, so 1.2345 (raw
    // 12345) becomes 123 steps and then 12300, which is 1.23.
    for (int i = decimals; i < 4; ++i)
        step *= 10;
    int64_t rounded = 0;
    if (__builtin_mul_overflow(roundedQuotient(value.raw(), step).raw(), step, &rounded))
        throw ReportError(QStringLiteral("金额超出范围"));
    return Currency::fromRaw(rounded);
}

QString amountText(Currency amount)
{
    QString text = QString::fromStdString(amount.toString(4));
    // "12.5000" becomes "12.5", and "3.0000" loses all its zeros and then the point, giving "3".
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    return text;
}

} // namespace qvreport
