/*
 * Turns the filter's box states, spans and script values into the numbers and texts the monitor
 * and the cashier window use, with no widgets involved. Date-times read from scripts pass through
 * ReadDateTime, so Narrowed and DateTimeOrZero accept a QDateTime or its text alike. The bound
 * functions cut a span to whole seconds before adding their millisecond suffix.
 */
#include "remit/uQVRate_Employee_CaptureRules.h"

namespace {

const QString SpanNote = QStringLiteral("(已缴合计、应缴金额以当前时间点是否缴款统计)");

QString Stamp(const QDateTime& value)
{
    return value.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// Null, invalid and blank values all give an invalid QDateTime, which callers take as no value.
// Text is tried against each pattern in turn, with milliseconds before without and a space before
// a "T", and the first valid parse wins.
QDateTime ReadDateTime(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.metaType() == QMetaType::fromType<QDateTime>())
        return value.toDateTime();
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    for (const char* pattern : {"yyyy-MM-dd hh:mm:ss.zzz", "yyyy-MM-dd hh:mm:ss", "yyyy-MM-ddThh:mm:ss.zzz", "yyyy-MM-ddThh:mm:ss"}) {
        const QDateTime parsed = QDateTime::fromString(text, QString::fromLatin1(pattern));
        if (parsed.isValid())
            return parsed;
    }
    return {};
}

} // namespace

int TCaptureRules::RangeOfChoice(const QString& States, int Current)
{
    if (States == QStringLiteral("10"))
        return 1;
    if (States == QStringLiteral("01"))
        return 2;
    if (States == QStringLiteral("11"))
        return 3;
    return Current;
}

int TCaptureRules::TakingsScript(int Range)
{
    // Any range other than 1 or 2, including 3 and unknown values, takes the combined script.
    return Range == 1 ? 17927 : Range == 2 ? 17928 : 1725;
}

QString TCaptureRules::StartBound(const QDateTime& Start)
{
    // Stamp drops milliseconds, so a start of 08:00:00.500 is written as "08:00:00.001".
    return Stamp(Start) + QStringLiteral(".001");
}

QString TCaptureRules::EndBound(const QDateTime& End)
{
    return Stamp(End) + QStringLiteral(".999");
}

QString TCaptureRules::MonitorSpanText(const QDateTime& Start, const QDateTime& End)
{
    return QStringLiteral("病人缴款日期范围:%1~%2").arg(StartBound(Start), EndBound(End)) + SpanNote;
}

QString TCaptureRules::CashierSpanText(const QDateTime& Start, const QDateTime& End)
{
    // Unlike MonitorSpanText, the start is written without the ".001" suffix.
    return QStringLiteral("病人缴款日期范围:%1 ~%2 ").arg(Stamp(Start), EndBound(End)) + SpanNote;
}

TCaptureSpan TCaptureRules::Narrowed(const TCaptureSpan& Span, const QVariant& First, const QVariant& Last)
{
    TCaptureSpan narrowed = Span;
    // The start bound is written from its second with ".001": a first taking
    // stamped on the full second would fall outside a span starting at it.
    if (const QDateTime first = ReadDateTime(First); first.isValid())
        narrowed.Start = first.addMSecs(-1);
    if (const QDateTime last = ReadDateTime(Last); last.isValid())
        narrowed.End = last;
    return narrowed;
}

QDateTime TCaptureRules::CutOffEnd(const QDate& Today, const QString& CutOff)
{
    // Seconds are tried first, then "hh:mm": "18:30" gives today at 18:30:00, while an empty or
    // unreadable text gives 17:00.
    QTime time = QTime::fromString(CutOff.trimmed(), QStringLiteral("hh:mm:ss"));
    if (!time.isValid())
        time = QTime::fromString(CutOff.trimmed(), QStringLiteral("hh:mm"));
    return QDateTime(Today, time.isValid() ? time : QTime(17, 0));
}

QDateTime TCaptureRules::DateTimeOrZero(const QVariant& Value)
{
    const QDateTime value = ReadDateTime(Value);
    return value.isValid() ? value : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString TCaptureRules::LoanNature(int Nature, bool CashierWindow)
{
    switch (Nature) {
    case 1: return CashierWindow ? QStringLiteral("备用金") : QStringLiteral("借款");
    case 2: return CashierWindow ? QStringLiteral("余额") : QStringLiteral("上期余额");
    case 3: return QStringLiteral("收款");
    default: return QString();
    }
}
