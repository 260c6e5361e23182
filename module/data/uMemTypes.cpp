/*
 * Converts between QDateTime values and the module's date-time scale: milliseconds counted from
 * 1899-12-30 00:00:00, with no time zone. It also parses date-time text into that scale.
 * ParseIsoDateTime reads the fixed stored form character by character without allocating.
 * ParseDateTimeText tries it first and falls back to a looser regular expression that also takes
 * time-only text. The remaining functions classify and name field types.
 */
#include "data/uMemTypes.h"

#include <QRegularExpression>

namespace {
const QDate BaseDate(1899, 12, 30);
// 24 × 60 × 60 × 1000.
constexpr int64_t MSecsPerDay = 86400000;
} // namespace

bool IsTextType(TFieldType type)
{
    return type == TFieldType::ftString || type == TFieldType::ftMemo;
}

bool IsDateTimeType(TFieldType type)
{
    return type == TFieldType::ftDate || type == TFieldType::ftTime || type == TFieldType::ftDateTime;
}

QString FieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::ftInteger: return QStringLiteral("Integer");
    case TFieldType::ftLargeint: return QStringLiteral("Largeint");
    case TFieldType::ftFloat: return QStringLiteral("Float");
    case TFieldType::ftCurrency: return QStringLiteral("Currency");
    case TFieldType::ftBoolean: return QStringLiteral("Boolean");
    case TFieldType::ftString: return QStringLiteral("String");
    case TFieldType::ftMemo: return QStringLiteral("Memo");
    case TFieldType::ftDate: return QStringLiteral("Date");
    case TFieldType::ftTime: return QStringLiteral("Time");
    case TFieldType::ftDateTime: return QStringLiteral("DateTime");
    case TFieldType::ftBlob: return QStringLiteral("Blob");
    }
    // Reached only for a value outside the enumeration, giving an empty name.
    return {};
}

int64_t MSecsFromDateTime(const QDateTime& value)
{
    // Whole days from the base, then the time of day: noon one day after the base gives 86400000 +
    // 43200000 = 129600000.
    const int64_t days = value.date().toJulianDay() - BaseDate.toJulianDay();
    return days * MSecsPerDay + value.time().msecsSinceStartOfDay();
}

int64_t MSecsFromDate(QDate day)
{
    return (day.toJulianDay() - BaseDate.toJulianDay()) * MSecsPerDay;
}

QDateTime DateTimeFromMSecs(int64_t msecs)
{
    // Division truncates toward zero, so a negative remainder is moved into the previous day. For
    // -1: days 0 and rest -1 become rest 86399999 and days -1, which is 23:59:59.999 of the day
    // before the base.
    int64_t days = msecs / MSecsPerDay;
    int64_t rest = msecs % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    return QDateTime(BaseDate.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)));
}

namespace {

// Days from 1970-01-01 to a civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day)
{
    // The year is counted from March so a leap day falls at its end; January and February belong
    // to the year before.
    year -= month <= 2;
    // Eras of 400 years of 146097 days each; subtracting 399 makes the division round down for
    // negative years.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // Day of the March-based year: for January, month + 9 = 10 gives (1530 + 2) / 5 = 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 719468 is the count for 1970-01-01, so that date gives 0: year 1969, era 4, yearOfEra 369,
    // dayOfEra 134685 + 92 - 3 + 306 = 135080, and 4 × 146097 + 135080 = 719468.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

bool Digits(std::string_view text, size_t at, size_t count, int& value)
{
    value = 0;
    // Callers check the text's length first, so every index read lies inside it.
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

constexpr int DaysIn(int year, int month)
{
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Gregorian leap rules; month must already be 1 to 12, as ParseIsoDateTime checks before
    // calling.
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

bool ParseIsoDateTime(std::string_view text, int64_t& msecs)
{
    const size_t size = text.size();
    // Only 10 characters (a date), 19 (with seconds) or 21 to 28 (with a fraction) can pass;
    // "yyyy-MM-dd HH:mm" (16) is left to ParseDateTimeText.
    if (size != 10 && size != 19 && (size < 21 || size > 28))
        return false;
    int year, month, day, hour = 0, minute = 0, second = 0, milli = 0;
    if (!Digits(text, 0, 4, year) || text[4] != '-' || !Digits(text, 5, 2, month) || text[7] != '-'
        || !Digits(text, 8, 2, day))
        return false;
    // Month is checked first, so DaysIn never indexes outside its table.
    if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month))
        return false;
    if (size >= 19) {
        if ((text[10] != ' ' && text[10] != 'T') || !Digits(text, 11, 2, hour) || text[13] != ':'
            || !Digits(text, 14, 2, minute) || text[16] != ':' || !Digits(text, 17, 2, second) || hour > 23
            || minute > 59 || second > 59)
            return false;
    }
    if (size > 19) {
        // Milliseconds after a colon, or a fraction of 1 to 9 digits (a
        // PostgreSQL timestamp drops trailing zeros and may carry
        // microseconds), rounded to the nearest millisecond.
        const size_t digits = size - 20;
        // The separator at index 19 is a dot, or a colon followed by exactly three digits.
        if (!(text[19] == '.' || (text[19] == ':' && digits == 3)))
            return false;
        int64_t fraction = 0;
        int64_t scale = 1;
        for (size_t i = 20; i < size; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            fraction = fraction * 10 + (text[i] - '0');
            scale *= 10;
        }
        // Rounded half up: ".12345" gives fraction 12345 and scale 100000, so (24690000 + 100000)
        // / 200000 = 123; ".1235" gives 124. At most eight digits keep the product well inside 64
        // bits.
        milli = static_cast<int>((fraction * 2000 + scale) / (2 * scale));
    }
    // 1899-12-30 is 25569 days before 1970-01-01.
    const int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + 25569;
    // Days times a day's milliseconds, plus the time of day.
    msecs = days * MSecsPerDay + ((hour * 60 + minute) * 60 + second) * 1000 + milli;
    return true;
}

bool ParseDateTimeText(const QString& text, int64_t& msecs)
{
    // The fast path reads UTF-8 bytes.
    const QByteArray utf8 = text.toUtf8();
    if (ParseIsoDateTime(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), msecs))
        return true;
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?[ T]?(?:(\d{1,2}):(\d{2})(?::(\d{2})(?:[.:](\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    // Every group of the pattern is optional, so a match must still hold a date or a time.
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(4).isEmpty()))
        return false;
    // Time-only text lands on the base day.
    QDate date = BaseDate;
    if (!match.captured(1).isEmpty()) {
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        // QDate rejects out-of-range parts, such as month 13, and the text is refused.
        if (!date.isValid())
            return false;
    }
    QTime time(0, 0);
    if (!match.captured(4).isEmpty()) {
        QString millis = match.captured(7);
        // Milliseconds read as a fraction: "5" becomes "500", so 500 ms.
        while (!millis.isEmpty() && millis.size() < 3)
            millis += QLatin1Char('0');
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis.toInt());
        // QTime rejects out-of-range parts, such as hour 25.
        if (!time.isValid())
            return false;
    }
    msecs = MSecsFromDateTime(QDateTime(date, time));
    return true;
}
