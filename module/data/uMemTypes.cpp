#include "uMemTypes.h"

#include <QRegularExpression>

namespace {
const QDate BaseDate(1899, 12, 30);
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
    return {};
}

int64_t MSecsFromDateTime(const QDateTime& value)
{
    const int64_t days = value.date().toJulianDay() - BaseDate.toJulianDay();
    return days * MSecsPerDay + value.time().msecsSinceStartOfDay();
}

QDateTime DateTimeFromMSecs(int64_t msecs)
{
    int64_t days = msecs / MSecsPerDay;
    int64_t rest = msecs % MSecsPerDay;
    if (rest < 0) {
        rest += MSecsPerDay;
        --days;
    }
    return QDateTime(BaseDate.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(rest)));
}

bool ParseDateTimeText(const QString& text, int64_t& msecs)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^\s*(?:(\d{4})-(\d{1,2})-(\d{1,2}))?[ T]?(?:(\d{1,2}):(\d{2})(?::(\d{2})(?:[.:](\d{1,3}))?)?)?\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(4).isEmpty()))
        return false;
    QDate date = BaseDate;
    if (!match.captured(1).isEmpty()) {
        date = QDate(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
        if (!date.isValid())
            return false;
    }
    QTime time(0, 0);
    if (!match.captured(4).isEmpty()) {
        QString millis = match.captured(7);
        while (!millis.isEmpty() && millis.size() < 3)
            millis += QLatin1Char('0');
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), millis.toInt());
        if (!time.isValid())
            return false;
    }
    msecs = MSecsFromDateTime(QDateTime(date, time));
    return true;
}
