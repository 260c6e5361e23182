/*
 * Renders printf-like patterns over open-array arguments and date-time patterns, plus a few small
 * conversions. Format runs a TFormatter that walks the pattern, parses each placeholder's index,
 * width and precision, and converts the next argument. Floating and currency values first become a
 * TDecimal (a digit string plus an exponent), which the fixed, scientific and general writers
 * round and lay out. FormatDateTime runs a TDateTimeWriter that groups runs of letters into tokens
 * and expands named formats recursively. Separators and standard formats all come from the one
 * static QvFormatSettings object, and the OLE date helpers count days from 1899-12-30.
 */
#include "frame/uQvFormat.h"

#include "frame/uQvException.h"

#include <QLocale>
#include <QMetaObject>
#include <QObject>

#include <cmath>
#include <cstdio>
#include <optional>

// ---------------------------------------------------------------------------
// TVarRec

TVarRec TVarRec::ShortString(const QByteArray& value)
{
    // The bytes are decoded as UTF-8 and stored as vtString.
    return TVarRec(vtString, QString::fromUtf8(value));
}

TVarRec TVarRec::PWideChar(const char16_t* value)
{
    // A null pointer yields an empty QString rather than a failure.
    return TVarRec(vtPWideChar, value ? QString::fromUtf16(value) : QString());
}

bool TVarRec::isStringKind() const
{
    // vtVariant counts as text here; asText converts it with QVariant::toString, so any variant
    // passes the %s check.
    switch (m_kind) {
    case vtString:
    case vtPChar:
    case vtAnsiString:
    case vtWideString:
    case vtChar:
    case vtWideChar:
    case vtPWideChar:
    case vtVariant:
        return true;
    default:
        return false;
    }
}

QString TVarRec::asText() const
{
    return m_kind == vtVariant ? m_variant.toString() : m_text;
}

const TQvFormatSettings& QvFormatSettings()
{
    // Built once on first use and never changed; every formatter and date writer reads separators
    // and standard formats from this instance.
    static const TQvFormatSettings settings;
    return settings;
}

// ---------------------------------------------------------------------------
// Decimal digits of a number: value = 0.D1D2D3... x 10^Exponent.  Doubles give
// 15 significant digits, so 2.675 rounds to 2.68 as a user expects; currency
// values give their exact digits.
namespace {

// The point sits before the first digit: 123.45 is Digits "12345" with Exponent 3, and 0.05 is
// Digits "5" with Exponent -1.
struct TDecimal {
    bool Negative = false;
    bool Special = false;  // NaN or infinity; Text holds the word
    QString Text;
    QByteArray Digits;     // no trailing zeros; empty for zero
    int Exponent = 0;
};

void StripTrailingZeros(TDecimal& d)
{
    // When no digit remains the value is zero, so the exponent and sign are reset; this is what
    // keeps a rounded-away negative value from printing as "-0".
    while (!d.Digits.isEmpty() && d.Digits.endsWith('0'))
        d.Digits.chop(1);
    if (d.Digits.isEmpty()) {
        d.Exponent = 0;
        d.Negative = false;
    }
}

TDecimal DecimalFromDouble(double value)
{
    TDecimal d;
    if (std::isnan(value)) {
        d.Special = true;
        d.Text = QStringLiteral("NAN");
        return d;
    }
    if (std::isinf(value)) {
        d.Special = true;
        d.Text = value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        return d;
    }
    // signbit sees the sign of -0.0, but StripTrailingZeros clears it again because zero has no
    // digits.
    d.Negative = std::signbit(value);
    char buffer[32];
    // %.14e gives one digit, a point, 14 more digits and an exponent, 15 significant digits in
    // all; 2.675 gives "2.67500000000000e+00".
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    const QByteArray text(buffer);
    const int e = text.indexOf('e');
    // The point is skipped, so that example gives Digits "267500000000000" and Exponent 0+1 = 1,
    // because this form puts the point before the first digit.
    d.Digits = text.left(1) + text.mid(2, e - 2);
    d.Exponent = text.mid(e + 1).toInt() + 1;
    StripTrailingZeros(d);
    return d;
}

TDecimal DecimalFromCurrency(Currency value)
{
    TDecimal d;
    // The code treats raw as the value times 10^4, so its digits are exact: 12.5 is raw 125000,
    // Digits "125000", Exponent 6-4 = 2, stripped to "125".
    const int64_t raw = value.raw();
    d.Negative = raw < 0;
    // Negating through uint64_t keeps the most negative raw value from overflowing.
    const uint64_t magnitude = d.Negative ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    d.Digits = QByteArray::number(static_cast<qulonglong>(magnitude));
    d.Exponent = static_cast<int>(d.Digits.size()) - 4;
    if (magnitude == 0)
        d.Digits.clear();
    StripTrailingZeros(d);
    return d;
}

// Keeps the first count digits, rounding half away from zero.
void RoundDigits(TDecimal& d, int count)
{
    // count is the number of significant digits to keep; nothing changes when Digits is no longer
    // than that.
    if (count >= d.Digits.size())
        return;
    // A negative count means every digit lies below the kept position, so the value becomes zero:
    // 0.0004 at two decimals has Exponent -3 and count -1.
    if (count < 0) {
        d.Digits.clear();
        StripTrailingZeros(d);
        return;
    }
    // Only the first dropped digit decides. 2.675 at two decimals has count 3 and dropped digit
    // '5', so "267" becomes "268".
    const bool up = d.Digits.at(count) >= '5';
    d.Digits.truncate(count);
    if (up) {
        int i = count - 1;
        // A carry turns trailing 9s into 0s. If it runs past the first digit, a new leading 1
        // raises the exponent: 9.95 at one decimal gives "99" then "100" with Exponent 2, which
        // prints as 10.0.
        while (i >= 0 && d.Digits.at(i) == '9') {
            d.Digits[i] = '0';
            --i;
        }
        if (i >= 0) {
            d.Digits[i] = static_cast<char>(d.Digits.at(i) + 1);
        } else {
            d.Digits.prepend('1');
            ++d.Exponent;
        }
    }
    StripTrailingZeros(d);
}

char DigitAt(const TDecimal& d, int index)
{
    // Positions outside Digits read as zero; this supplies the zeros right after the point and the
    // padding zeros before it.
    return index >= 0 && index < d.Digits.size() ? d.Digits.at(index) : '0';
}

QString Signed(const TDecimal& d, const QString& body)
{
    return d.Negative ? QLatin1Char('-') + body : body;
}

QString FixedText(TDecimal d, int decimals)
{
    if (d.Special)
        return d.Text;
    // Keeps Exponent + decimals significant digits, which is the requested number of places after
    // the point. 1234.5 with 0 decimals keeps 4 digits and gives "1235".
    RoundDigits(d, d.Exponent + decimals);
    QString text;
    // Below one the integer part is a single 0, and the decimals read negative positions as zeros:
    // 0.05 (Digits "5", Exponent -1) with two decimals gives "0.05".
    if (d.Exponent <= 0)
        text = QStringLiteral("0");
    else
        for (int i = 0; i < d.Exponent; ++i)
            text += QLatin1Char(DigitAt(d, i));
    if (decimals > 0) {
        text += QvFormatSettings().DecimalSeparator;
        for (int k = 0; k < decimals; ++k)
            text += QLatin1Char(DigitAt(d, d.Exponent + k));
    }
    // A value that rounded to zero lost its sign in StripTrailingZeros, so -0.001 with two
    // decimals prints "0.00".
    return Signed(d, text);
}

QString ExponentDigits(int exponent, int minDigits, bool plusSign)
{
    // The magnitude is padded to minDigits. A '-' is always written for negatives, a '+' only when
    // plusSign asks: (5, 3, true) gives "+005".
    QString text = QString::number(std::abs(exponent)).rightJustified(minDigits, QLatin1Char('0'));
    if (exponent < 0)
        return QLatin1Char('-') + text;
    return plusSign ? QLatin1Char('+') + text : text;
}

QString ScientificText(TDecimal d, int precision)
{
    if (d.Special)
        return d.Text;
    // precision counts all significant digits, one of them before the point: 1234.5 at precision 3
    // gives "1.23E+003".
    RoundDigits(d, precision);
    QString text(QLatin1Char(DigitAt(d, 0)));
    if (precision > 1) {
        text += QvFormatSettings().DecimalSeparator;
        for (int i = 1; i < precision; ++i)
            text += QLatin1Char(DigitAt(d, i));
    }
    // Zero has no digits and so no meaningful Exponent; it is written with exponent 0.
    const int exponent = d.Digits.isEmpty() ? 0 : d.Exponent - 1;
    return Signed(d, text + QLatin1Char('E') + ExponentDigits(exponent, 3, true));
}

QString GeneralText(TDecimal d, int precision)
{
    if (d.Special)
        return d.Text;
    RoundDigits(d, precision);
    if (d.Digits.isEmpty())
        return QStringLiteral("0");
    const QChar point = QvFormatSettings().DecimalSeparator;
    const QString digits = QString::fromLatin1(d.Digits);
    QString text;
    // Scientific form is used when the integer part needs more digits than precision, or when the
    // value is below 0.0001. 0.00001 has Exponent -4 and becomes "1E-005", while 0.0001 stays
    // "0.0001".
    if (d.Exponent > precision || d.Exponent < -3) {
        text = digits.left(1);
        if (digits.size() > 1)
            text += point + digits.mid(1);
        text += QLatin1Char('E') + ExponentDigits(d.Exponent - 1, 3, false);
    } else if (d.Exponent <= 0) {
        // Zeros after the point fill the gap: 0.0012 (Digits "12", Exponent -2) gives "0.0012".
        text = QStringLiteral("0") + point + QString(-d.Exponent, QLatin1Char('0')) + digits;
    } else if (d.Exponent >= digits.size()) {
        // Whole numbers are padded with zeros: 1200 (Digits "12", Exponent 4) gives "1200".
        text = digits + QString(d.Exponent - digits.size(), QLatin1Char('0'));
    } else {
        text = digits.left(d.Exponent) + point + digits.mid(d.Exponent);
    }
    return Signed(d, text);
}

// ---------------------------------------------------------------------------
// The formatter.

class TFormatter {
public:
    // Holds references to the pattern and the arguments, so an instance is only valid during the
    // call that creates it, as Format does.
    TFormatter(const QString& pattern, const TVarRecs& args) : m_pattern(pattern), m_args(args) {}

    QString Run()
    {
        QString out;
        const qsizetype n = m_pattern.size();
        // Plain text is copied through. "%%" gives one percent sign; any other "%" starts a
        // placeholder that takes arguments from m_argIndex onward.
        while (m_pos < n) {
            const QChar c = m_pattern.at(m_pos++);
            if (c != QLatin1Char('%')) {
                out += c;
                continue;
            }
            // A lone % at the end falls through to Placeholder, which fails because no type letter
            // follows.
            if (m_pos < n && m_pattern.at(m_pos) == QLatin1Char('%')) {
                out += QLatin1Char('%');
                ++m_pos;
                continue;
            }
            out += Placeholder();
        }
        return out;
    }

private:
    [[noreturn]] void Fail() const
    {
        // Every parse error and type mismatch raises the same ordinary Exception carrying the
        // whole pattern.
        throw Exception(QStringLiteral("Format '%1' invalid or incompatible with argument").arg(m_pattern));
    }

    QChar Peek() const { return m_pos < m_pattern.size() ? m_pattern.at(m_pos) : QChar(); }

    const TVarRec& NextArg()
    {
        // m_argIndex can be set by an "n:" index, so both ends are checked; running past the last
        // argument fails.
        if (m_argIndex < 0 || m_argIndex >= m_args.size())
            Fail();
        return m_args.at(m_argIndex++);
    }

    // Digits or "*"; nothing when neither is there.
    std::optional<int64_t> Number()
    {
        // '*' takes the number from the next argument, which must be an integer kind.
        if (Peek() == QLatin1Char('*')) {
            ++m_pos;
            const TVarRec& arg = NextArg();
            if (!arg.isIntegerKind())
                Fail();
            return arg.integer();
        }
        if (!Peek().isDigit())
            return std::nullopt;
        int64_t value = 0;
        while (Peek().isDigit()) {
            value = value * 10 + Peek().digitValue();
            // Literal numbers above 1000000 fail, which also keeps the accumulation from
            // overflowing.
            if (value > 1000000)
                Fail();
            ++m_pos;
        }
        return value;
    }

    QString Placeholder()
    {
        bool left = false;
        std::optional<int64_t> width;
        std::optional<int64_t> precision;

        std::optional<int64_t> first = Number();
        // Digits followed by ':' are an argument index, not a width: "%1:s" sets m_argIndex to 1,
        // and later placeholders continue from 2.
        if (first && Peek() == QLatin1Char(':')) {
            ++m_pos;
            m_argIndex = static_cast<int>(*first);
            first.reset();
        }
        // A number not used as an index is the width, and no '-' is read after it. '-' is only
        // recognised before the width, as in "%-8s" or "%0:-8s".
        if (first) {
            width = first;
        } else {
            if (Peek() == QLatin1Char('-')) {
                left = true;
                ++m_pos;
            }
            width = Number();
        }
        if (Peek() == QLatin1Char('.')) {
            ++m_pos;
            // A '.' with no number after it means precision 0.
            precision = Number().value_or(0);
        }
        if (m_pos >= m_pattern.size())
            Fail();
        // Type letters are case-insensitive.
        const char type = m_pattern.at(m_pos++).toLower().toLatin1();
        // A negative width can only come from '*'; it means left-justify with its magnitude.
        if (width && *width < 0) {
            left = true;
            width = -*width;
        }
        // The value argument is taken after any '*' arguments for width and precision, so those
        // come first in the argument list.
        const QString text = Convert(type, NextArg(), precision);
        const int w = width ? static_cast<int>(*width) : 0;
        // Justification only pads; text longer than the width is never cut.
        return left ? text.leftJustified(w, QLatin1Char(' ')) : text.rightJustified(w, QLatin1Char(' '));
    }

    QString Convert(char type, const TVarRec& arg, std::optional<int64_t> precision)
    {
        // 'n' is handled like 'f', with no thousands separators. 'f' and 'n' default to 2
        // decimals, 'm' to the settings' currency decimals, and 'e' and 'g' to 15 significant
        // digits.
        switch (type) {
        case 'd':
            return Integer(arg, precision, false, 10);
        case 'u':
            return Integer(arg, precision, true, 10);
        case 'x':
            return Integer(arg, precision, true, 16);
        case 'e':
            return ScientificText(Decimal(arg), FloatPrecision(precision));
        case 'f':
        case 'n':
            return FixedText(Decimal(arg), Decimals(precision, 2));
        case 'g':
            return GeneralText(Decimal(arg), FloatPrecision(precision));
        case 'm':
            return FixedText(Decimal(arg), Decimals(precision, QvFormatSettings().CurrencyDecimals));
        case 'p':
            return Pointer(arg);
        case 's':
            return String(arg, precision);
        default:
            Fail();
        }
    }

    QString Integer(const TVarRec& arg, std::optional<int64_t> precision, bool asUnsigned, int base)
    {
        if (!arg.isIntegerKind())
            Fail();
        const int64_t value = arg.integer();
        QString digits;
        bool negative = false;
        if (asUnsigned) {
            // For 'u' and 'x' a 32-bit vtInteger is read as unsigned 32-bit, so -1 gives
            // 4294967295 or "FFFFFFFF"; wider kinds use all 64 bits.
            const uint64_t bits = arg.kind() == TVarRec::vtInteger
                                      ? static_cast<uint32_t>(static_cast<int32_t>(value))
                                      : static_cast<uint64_t>(value);
            digits = QString::number(static_cast<qulonglong>(bits), base).toUpper();
        } else {
            negative = value < 0;
            // The magnitude is taken through uint64_t so that the most negative 64-bit value does
            // not overflow.
            const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
            digits = QString::number(static_cast<qulonglong>(magnitude));
        }
        // Precision is a minimum digit count, zero-padded before the sign is added: %.4d of -7
        // gives "-0007".
        if (precision)
            digits = digits.rightJustified(static_cast<int>(*precision), QLatin1Char('0'));
        return negative ? QLatin1Char('-') + digits : digits;
    }

    TDecimal Decimal(const TVarRec& arg)
    {
        // Only vtExtended and vtCurrency arguments are accepted for e, f, g, n and m; an integer
        // argument fails.
        if (arg.kind() == TVarRec::vtExtended)
            return DecimalFromDouble(arg.extended());
        if (arg.kind() == TVarRec::vtCurrency)
            return DecimalFromCurrency(arg.currency());
        Fail();
    }

    static int FloatPrecision(std::optional<int64_t> precision)
    {
        // A precision that is absent or outside 1..18 falls back to 15 significant digits.
        return !precision || *precision < 1 || *precision > 18 ? 15 : static_cast<int>(*precision);
    }

    static int Decimals(std::optional<int64_t> precision, int standard)
    {
        // Decimals are capped at 18; without a precision the type's standard count is used.
        return !precision ? standard : static_cast<int>(std::min<int64_t>(*precision, 18));
    }

    QString Pointer(const TVarRec& arg)
    {
        switch (arg.kind()) {
        case TVarRec::vtPointer:
        case TVarRec::vtObject:
        case TVarRec::vtClass:
        case TVarRec::vtInterface:
            break;
        default:
            Fail();
        }
        // The address is written in uppercase hex, zero-padded to two digits per pointer byte,
        // which is 16 digits on a 64-bit build.
        const auto address = reinterpret_cast<quintptr>(arg.pointer());
        return QString::number(static_cast<qulonglong>(address), 16)
            .toUpper()
            .rightJustified(int(sizeof(void*) * 2), QLatin1Char('0'));
    }

    QString String(const TVarRec& arg, std::optional<int64_t> precision)
    {
        if (!arg.isStringKind())
            Fail();
        const QString text = arg.asText();
        // Precision cuts the text to that many characters; the width applied afterwards in
        // Placeholder only pads.
        return precision ? text.left(static_cast<qsizetype>(*precision)) : text;
    }

    const QString& m_pattern;
    const TVarRecs& m_args;
    qsizetype m_pos = 0;
    int m_argIndex = 0;
};

} // namespace

QString Format(const QString& Pattern, const TVarRecs& Args)
{
    return TFormatter(Pattern, Args).Run();
}

// ---------------------------------------------------------------------------
// Date-time patterns.

namespace {

class TDateTimeWriter {
public:
    // The date and time are split once. Write can call itself again for the named formats (ddddd,
    // dddddd, t, tt and c).
    explicit TDateTimeWriter(const QDateTime& value) : m_date(value.date()), m_time(value.time()) {}

    QString Write(const QString& pattern)
    {
        QString out;
        QChar lastToken;
        qsizetype i = 0;
        const qsizetype n = pattern.size();
        while (i < n) {
            const QChar c = pattern.at(i);
            // Text in double or single quotes is copied without the quotes; an unclosed quote
            // copies the rest of the pattern.
            if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                const qsizetype end = pattern.indexOf(c, i + 1);
                const qsizetype stop = end < 0 ? n : end;
                out += pattern.mid(i + 1, stop - i - 1);
                i = stop + 1;
                continue;
            }
            // '/' and ':' stand for the settings' date and time separators, not the literal
            // characters.
            if (c == QLatin1Char('/')) {
                out += QvFormatSettings().DateSeparator;
                ++i;
                continue;
            }
            if (c == QLatin1Char(':')) {
                out += QvFormatSettings().TimeSeparator;
                ++i;
                continue;
            }
            QChar token = c.toUpper();
            // Anything that is not a Latin letter is copied unchanged and does not change
            // lastToken.
            if (token < QLatin1Char('A') || token > QLatin1Char('Z')) {
                out += c;
                ++i;
                continue;
            }
            // 'a' starts an am/pm specifier. Recording it as lastToken means a following 'm' is
            // read as a month.
            if (token == QLatin1Char('A')) {
                i += AmPm(pattern, i, out);
                lastToken = token;
                continue;
            }
            // A run of the same letter, in either case, forms one token: "yyyy" is a run of 4.
            qsizetype run = 1;
            while (i + run < n && pattern.at(i + run).toUpper() == token)
                ++run;
            // An 'm' run right after an hour token means minutes. In "hh:mm" the ':' sets no
            // token, so lastToken is still H.
            if (token == QLatin1Char('M') && lastToken == QLatin1Char('H'))
                token = QLatin1Char('N');
            lastToken = token;
            // The literal run is passed along so that unknown letters come out exactly as written.
            out += Token(token.toLatin1(), static_cast<int>(run), pattern.mid(i + run), pattern.mid(i, run));
            i += run;
        }
        return out;
    }

private:
    static QString Two(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

    static bool HasAmPmAhead(const QString& rest)
    {
        // The rest of the pattern is searched, quoted text included; when an am/pm specifier
        // appears anywhere in it, the hour is written on a 12-hour clock.
        const QString lower = rest.toLower();
        return lower.contains(QLatin1String("am/pm")) || lower.contains(QLatin1String("a/p"))
               || lower.contains(QLatin1String("ampm"));
    }

    // Writes an am/pm specifier at pattern[i]; answers the characters used.
    qsizetype AmPm(const QString& pattern, qsizetype i, QString& out) const
    {
        const bool pm = m_time.hour() >= 12;
        const QString rest = pattern.mid(i);
        // "am/pm" and "a/p" echo the pattern's own letters, so "AM/PM" gives "PM" and "a/p" gives
        // "p"; "ampm" always writes uppercase AM or PM.
        if (rest.startsWith(QLatin1String("am/pm"), Qt::CaseInsensitive)) {
            const QString word = pm ? rest.mid(3, 2) : rest.left(2);
            out += word;
            return 5;
        }
        if (rest.startsWith(QLatin1String("a/p"), Qt::CaseInsensitive)) {
            out += pm ? rest.mid(2, 1) : rest.left(1);
            return 3;
        }
        if (rest.startsWith(QLatin1String("ampm"), Qt::CaseInsensitive)) {
            out += pm ? QStringLiteral("PM") : QStringLiteral("AM");
            return 4;
        }
        // An 'a' that starts no specifier is copied as one character.
        out += pattern.at(i);
        return 1;
    }

    QString Token(char token, int run, const QString& rest, const QString& literal)
    {
        // Month and day names come from the C locale, so they are English whatever the system
        // language is.
        const QLocale c = QLocale::c();
        const TQvFormatSettings& fs = QvFormatSettings();
        switch (token) {
        case 'Y':
            // One or two y's give the last two digits of the year; more give at least four digits.
            return run <= 2 ? Two(m_date.year() % 100) : QString::number(m_date.year()).rightJustified(4, QLatin1Char('0'));
        case 'M':
            if (run == 1)
                return QString::number(m_date.month());
            if (run == 2)
                return Two(m_date.month());
            return c.monthName(m_date.month(), run == 3 ? QLocale::ShortFormat : QLocale::LongFormat);
        case 'D':
            switch (run) {
            case 1: return QString::number(m_date.day());
            case 2: return Two(m_date.day());
            case 3: return c.dayName(m_date.dayOfWeek(), QLocale::ShortFormat);
            case 4: return c.dayName(m_date.dayOfWeek(), QLocale::LongFormat);
            // Five or six d's expand the settings' short or long date format through Write.
            case 5: return Write(fs.ShortDateFormat);
            default: return Write(fs.LongDateFormat);
            }
        case 'H': {
            int hour = m_time.hour();
            if (HasAmPmAhead(rest)) {
                // On a 12-hour clock, hours 0 and 12 both print as 12.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            return run == 1 ? QString::number(hour) : Two(hour);
        }
        case 'N':
            return run == 1 ? QString::number(m_time.minute()) : Two(m_time.minute());
        case 'S':
            return run == 1 ? QString::number(m_time.second()) : Two(m_time.second());
        case 'Z':
            // A run of three or more z's pads the milliseconds to three digits; shorter runs print
            // them unpadded.
            return run >= 3 ? QString::number(m_time.msec()).rightJustified(3, QLatin1Char('0'))
                            : QString::number(m_time.msec());
        case 'T':
            return Write(run == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat);
        case 'C': {
            // 'c' gives the short date plus the long time, and leaves the time out at exact
            // midnight.
            QString text = Write(fs.ShortDateFormat);
            if (m_time != QTime(0, 0))
                text += QLatin1Char(' ') + Write(fs.LongTimeFormat);
            return text;
        }
        default:
            return literal;
        }
    }

    QDate m_date;
    QTime m_time;
};

const QDateTime& OleEpoch()
{
    // Day 0 of the double date-time that DateTimeFromOle and DateTimeToOle use.
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0));
    return epoch;
}

} // namespace

QString FormatDateTime(const QString& Pattern, const QDateTime& Value)
{
    return TDateTimeWriter(Value).Write(Pattern);
}

QString QuotedStr(const QString& Text)
{
    QString inner = Text;
    // Embedded single quotes are doubled and the text is wrapped: it's becomes 'it''s'.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

QString CurrToStr(Currency Value)
{
    // Four decimals are written, then trailing zeros and a bare point are dropped: "12.5000" gives
    // "12.5" and "3.0000" gives "3".
    QString text = QString::fromStdString(Value.toString(4));
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QDateTime DateTimeFromOle(double Value)
{
    // The whole part counts days from the epoch, and the fraction's magnitude is the time of day
    // even for negative values: -1.25 is 1899-12-29 06:00.
    const double whole = std::trunc(Value);
    const double fraction = std::fabs(Value - whole);
    const QDate date = OleEpoch().date().addDays(static_cast<qint64>(whole));
    // The time is rounded to the nearest millisecond.
    const auto msecs = static_cast<int>(std::llround(fraction * 86400000.0));
    return QDateTime(date, QTime(0, 0)).addMSecs(msecs);
}

double DateTimeToOle(const QDateTime& Value)
{
    const double days = static_cast<double>(OleEpoch().date().daysTo(Value.date()));
    const double fraction = Value.time().msecsSinceStartOfDay() / 86400000.0;
    // This mirrors DateTimeFromOle: before the epoch the time fraction is subtracted, so
    // 1899-12-29 06:00 gives -1.25 again.
    return days < 0 ? days - fraction : days + fraction;
}
