// Conversions between field cells and outside values, texts and display
// texts.
#include "data/uMemTable.h"

#include <cmath>

namespace {

// Date and time cells are stored as 64-bit millisecond counts; this splits them into day and time
// of day.
constexpr int64_t MSecsPerDay = 86400000;

// The message carries the original value, the field name and the type's name.
EDatabaseError ConversionError(const QString& value, const QString& fieldName, TFieldType type)
{
    return EDatabaseError(QStringLiteral("'%1'不是字段[%2]的有效%3值.").arg(value, fieldName, FieldTypeName(type)));
}

bool IsCurrencyVariant(const QVariant& value)
{
    // Only the exact Currency meta type counts; a double holding money does not.
    return value.metaType() == QMetaType::fromType<Currency>();
}

int64_t NormalizeDateTime(TFieldType type, int64_t msecs)
{
    // C++ % keeps the dividend's sign, so -1 ms gives -1. Adding a day gives 86399999, the last
    // millisecond before midnight, so the date part floors to the previous day instead of rounding
    // toward zero.
    int64_t timePart = msecs % MSecsPerDay;
    if (timePart < 0)
        timePart += MSecsPerDay;
    // A date drops its time of day, a time keeps only the time of day, and a date-time is stored
    // unchanged.
    if (type == TFieldType::ftDate)
        return msecs - timePart;
    if (type == TFieldType::ftTime)
        return timePart;
    return msecs;
}

// Splits a number pattern such as "#,##0.00##" into its parts.
struct TNumberPattern {
    bool Thousands = false;
    int MinDecimals = 0;
    int MaxDecimals = 0;
};

// Only a comma before the point sets Thousands. After the point, '0' counts toward both minimum
// and maximum decimals and '#' toward the maximum only, stopping at the first other character:
// "#,##0.00##" gives Thousands, 2 minimum and 4 maximum.
TNumberPattern ParsePattern(const QString& format)
{
    TNumberPattern pattern;
    const qsizetype point = format.indexOf(QLatin1Char('.'));
    pattern.Thousands = format.left(point < 0 ? format.size() : point).contains(QLatin1Char(','));
    if (point >= 0) {
        for (qsizetype i = point + 1; i < format.size(); ++i) {
            if (format[i] == QLatin1Char('0')) {
                ++pattern.MinDecimals;
                ++pattern.MaxDecimals;
            } else if (format[i] == QLatin1Char('#')) {
                ++pattern.MaxDecimals;
            } else {
                break;
            }
        }
    }
    return pattern;
}

QString ApplyPattern(QString text, const TNumberPattern& pattern)
{
    // Trailing zeros go down to MinDecimals: "12.3400" with minimum 2 becomes "12.34", and
    // "12.0000" with minimum 0 becomes "12", losing the point as well.
    qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) {
        qsizetype keep = text.size();
        while (keep - point - 1 > pattern.MinDecimals && text[keep - 1] == QLatin1Char('0'))
            --keep;
        if (keep - point - 1 == 0)
            keep = point;
        text.truncate(keep);
    }
    // Commas go every three digits left of the point and stop before the sign: "-1234567.5"
    // becomes "-1,234,567.5".
    if (pattern.Thousands) {
        const qsizetype digitsStart = text.startsWith(QLatin1Char('-')) ? 1 : 0;
        point = text.indexOf(QLatin1Char('.'));
        for (qsizetype i = (point < 0 ? text.size() : point) - 3; i > digitsStart; i -= 3)
            text.insert(i, QLatin1Char(','));
    }
    return text;
}

// Only texts with a point lose trailing zeros, so "100" stays while "2.5000" becomes "2.5" and
// "3.0000" becomes "3".
QString TrimDecimals(QString text)
{
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

} // namespace

namespace MemCell {

QVariant FromText(TFieldType type, const QString& text, const QString& fieldName)
{
    // Strings and memos keep the text untouched, including spaces and empty text; blobs take its
    // UTF-8 bytes.
    if (type == TFieldType::ftString || type == TFieldType::ftMemo)
        return QVariant(text);
    if (type == TFieldType::ftBlob)
        return QVariant(text.toUtf8());
    const QString trimmed = text.trimmed();
    // For every other type, blank or all-space text is a null rather than an error.
    if (trimmed.isEmpty())
        return {};
    bool ok = false;
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        const qlonglong value = trimmed.toLongLong(&ok);
        if (ok)
            return QVariant(value);
        break;
    }
    case TFieldType::ftFloat: {
        const double value = trimmed.toDouble(&ok);
        if (ok)
            return QVariant(value);
        break;
    }
    case TFieldType::ftCurrency:
        if (auto value = Currency::parse(trimmed.toStdString()))
            return QVariant(static_cast<qlonglong>(value->raw()));
        break;
    case TFieldType::ftBoolean:
        // Accepts "1", "0", "true" and "false" in any case; other texts such as "yes" fall through
        // to the error.
        if (trimmed == QLatin1String("1") || trimmed.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            return QVariant(true);
        if (trimmed == QLatin1String("0") || trimmed.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
            return QVariant(false);
        break;
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: {
        int64_t msecs = 0;
        if (ParseDateTimeText(trimmed, msecs))
            return QVariant(static_cast<qlonglong>(NormalizeDateTime(type, msecs)));
        break;
    }
    default: break;
    }
    // A failed parse and any type not listed both end here, with the original untrimmed text in
    // the message.
    throw ConversionError(text, fieldName, type);
}

QVariant FromValue(TFieldType type, const QVariant& value, const QString& fieldName)
{
    // An invalid or null variant stores a null cell for any type.
    if (!value.isValid() || value.isNull())
        return {};
    // Text goes through FromText, so a string "12" into an integer field follows the same rules as
    // typed input.
    if (value.metaType().id() == QMetaType::QString)
        return FromText(type, value.toString(), fieldName);
    const bool isCurrency = IsCurrencyVariant(value);
    const Currency money = isCurrency ? value.value<Currency>() : Currency();
    bool ok = true;
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: {
        if (isCurrency)
            return QVariant(static_cast<qlonglong>(std::llround(money.toDouble())));
        if (value.metaType().id() == QMetaType::Double)
            return QVariant(static_cast<qlonglong>(std::llround(value.toDouble())));
        const qlonglong number = value.toLongLong(&ok);
        if (ok)
            return QVariant(number);
        break;
    }
    case TFieldType::ftFloat: {
        if (isCurrency)
            return QVariant(money.toDouble());
        const double number = value.toDouble(&ok);
        if (ok)
            return QVariant(number);
        break;
    }
    case TFieldType::ftCurrency:
        if (isCurrency)
            return QVariant(static_cast<qlonglong>(money.raw()));
        switch (value.metaType().id()) {
        case QMetaType::Double:
        case QMetaType::Float:
            // Floating values are converted as amounts. Integer types and bool count as whole
            // units, so true becomes one unit.
            return QVariant(static_cast<qlonglong>(Currency::fromDouble(value.toDouble()).raw()));
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Bool:
            return QVariant(static_cast<qlonglong>(Currency::fromUnits(value.toLongLong()).raw()));
        default: break;
        }
        break;
    case TFieldType::ftBoolean:
        // Any variant Qt can convert to bool is accepted, using Qt's own rules for that
        // conversion.
        if (value.canConvert<bool>())
            return QVariant(value.toBool());
        break;
    case TFieldType::ftString:
    case TFieldType::ftMemo:
        if (isCurrency)
            return QVariant(TrimDecimals(QString::fromStdString(money.toString(4))));
        if (value.metaType().id() == QMetaType::QDateTime)
            return QVariant(value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        return QVariant(value.toString());
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
        switch (value.metaType().id()) {
        case QMetaType::QDateTime:
            return QVariant(static_cast<qlonglong>(NormalizeDateTime(type, MSecsFromDateTime(value.toDateTime()))));
        case QMetaType::QDate:
            // A day needs no clock time, so no time-zone lookup either.
            return QVariant(static_cast<qlonglong>(NormalizeDateTime(type, MSecsFromDate(value.toDate()))));
        case QMetaType::QTime:
            return QVariant(static_cast<qlonglong>(
                NormalizeDateTime(type, value.toTime().msecsSinceStartOfDay())));
        default: break;
        }
        break;
    case TFieldType::ftBlob:
        return QVariant(value.toByteArray());
    }
    // Every type/value pair not returned above raises the conversion error.
    throw ConversionError(value.toString(), fieldName, type);
}

// Turns a stored cell into the type callers expect: integer fields narrow to int, currency wraps
// the raw count, and date and time fields become QDate, QTime or QDateTime; other types return the
// cell as stored.
QVariant ToValue(TFieldType type, const QVariant& cell)
{
    if (cell.isNull())
        return {};
    switch (type) {
    case TFieldType::ftInteger: return QVariant(static_cast<int>(cell.toLongLong()));
    case TFieldType::ftCurrency: return QVariant::fromValue(Currency::fromRaw(cell.toLongLong()));
    case TFieldType::ftDate: return QVariant(DateTimeFromMSecs(cell.toLongLong()).date());
    case TFieldType::ftTime: return QVariant(DateTimeFromMSecs(cell.toLongLong()).time());
    case TFieldType::ftDateTime: return QVariant(DateTimeFromMSecs(cell.toLongLong()));
    default: return cell;
    }
}

// The fixed, locale-free text forms of a cell. Booleans read "True"/"False" and currency has up to
// four decimals with trailing zeros removed.
QString ToText(TFieldType type, const QVariant& cell)
{
    if (cell.isNull())
        return {};
    switch (type) {
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint: return QString::number(cell.toLongLong());
    case TFieldType::ftFloat: return QString::number(cell.toDouble(), 'g', 15);
    case TFieldType::ftCurrency: return TrimDecimals(QString::fromStdString(Currency::fromRaw(cell.toLongLong()).toString(4)));
    case TFieldType::ftBoolean: return cell.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case TFieldType::ftDate: return DateTimeFromMSecs(cell.toLongLong()).toString(QStringLiteral("yyyy-MM-dd"));
    case TFieldType::ftTime: return DateTimeFromMSecs(cell.toLongLong()).toString(QStringLiteral("HH:mm:ss"));
    case TFieldType::ftDateTime:
        return DateTimeFromMSecs(cell.toLongLong()).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    case TFieldType::ftBlob: return QString::fromUtf8(cell.toByteArray());
    default: return cell.toString();
    }
}

QString FormatNumber(double value, const QString& format)
{
    // With no format, up to 15 significant digits. Otherwise the value is rounded to MaxDecimals
    // and trimmed: 1234.5 with "#,##0.##" gives "1234.50", then "1234.5", then "1,234.5".
    if (format.isEmpty())
        return QString::number(value, 'g', 15);
    const TNumberPattern pattern = ParsePattern(format);
    return ApplyPattern(QString::number(value, 'f', pattern.MaxDecimals), pattern);
}

QString FormatMoney(Currency value, const QString& format)
{
    // With no format, money shows exactly two decimals and no thousands separators.
    const TNumberPattern pattern = format.isEmpty() ? TNumberPattern{false, 2, 2} : ParsePattern(format);
    return ApplyPattern(QString::fromStdString(value.toString(pattern.MaxDecimals)), pattern);
}

QString FormatDateTime(TFieldType type, int64_t msecs, const QString& format)
{
    if (format.isEmpty())
        return ToText(type, QVariant(static_cast<qlonglong>(msecs)));
    // The system's pattern letters: mm is the month, nn the minutes.
    QString pattern = format;
    // Order matters: mm must become MM before nn becomes mm, or the new minutes would turn into
    // months; hh becomes the 24-hour HH. "yyyy-mm-dd hh:nn:ss" ends up as "yyyy-MM-dd HH:mm:ss".
    pattern.replace(QLatin1String("mm"), QLatin1String("MM"));
    pattern.replace(QLatin1String("nn"), QLatin1String("mm"));
    pattern.replace(QLatin1String("hh"), QLatin1String("HH"));
    return DateTimeFromMSecs(msecs).toString(pattern);
}

QString ToDisplayText(const TFieldDef& def, const QVariant& cell)
{
    if (cell.isNull())
        return {};
    // Dates, currency and floats always go through their formatters; integers do only when a
    // display format is set, otherwise they use plain text.
    if (IsDateTimeType(def.DataType))
        return FormatDateTime(def.DataType, cell.toLongLong(), def.DisplayFormat);
    if (def.DataType == TFieldType::ftCurrency)
        return FormatMoney(Currency::fromRaw(cell.toLongLong()), def.DisplayFormat);
    if (def.DataType == TFieldType::ftFloat)
        return FormatNumber(cell.toDouble(), def.DisplayFormat);
    if ((def.DataType == TFieldType::ftInteger || def.DataType == TFieldType::ftLargeint) && !def.DisplayFormat.isEmpty())
        return FormatNumber(static_cast<double>(cell.toLongLong()), def.DisplayFormat);
    return ToText(def.DataType, cell);
}

} // namespace MemCell
