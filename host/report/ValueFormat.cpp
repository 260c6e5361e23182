/*
 * Renders report values under display patterns. formatValue decides from the pattern whether it is
 * a number pattern; numbers are then split into up to three ';' sections, each parsed by
 * parseSection into prefix, digit rules and suffix and rendered by formatMagnitude. Other patterns
 * are handed to QDateTime::toString when the value reads as a date-time. Any value that does not
 * fit its pattern is shown through Value::toText.
 */
#include "report/ValueFormat.h"

#include <QStringList>

namespace qvreport {

namespace {

struct NumberSection {
    QString prefix;
    QString suffix;
    int minIntegerDigits = 0;
    int minDecimals = 0;
    int maxDecimals = 0;
    bool grouping = false;
};

bool isDigitPlaceholder(QChar c)
{
    return c == u'0' || c == u'#' || c == u',' || c == u'.';
}

NumberSection parseSection(const QString& pattern)
{
    NumberSection section;
    qsizetype at = 0;
    while (at < pattern.size() && !isDigitPlaceholder(pattern.at(at)))
        ++at;
    section.prefix = pattern.left(at);
    bool inDecimals = false;
    while (at < pattern.size() && isDigitPlaceholder(pattern.at(at))) {
        const QChar c = pattern.at(at++);
        if (c == u'.') {
            inDecimals = true;
        } else if (c == u',') {
            section.grouping = section.grouping || !inDecimals;
        } else if (inDecimals) {
            ++section.maxDecimals;
            if (c == u'0')
                section.minDecimals = section.maxDecimals;
        } else if (c == u'0') {
            ++section.minIntegerDigits;
        }
    }
    section.suffix = pattern.mid(at);
    return section;
}

QString groupThousands(const QString& digits)
{
    QString grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that starts a group of three counted from the right:
        // "1234567" becomes "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += u',';
        grouped += digits.at(i);
    }
    return grouped;
}

// The magnitude of `amount` in the section's digits (no sign).
QString formatMagnitude(Currency amount, const NumberSection& section)
{
    const Currency magnitude = amount.raw() < 0 ? Currency::fromRaw(-amount.raw()) : amount;
    const QString fixed = QString::fromStdString(magnitude.toString(section.maxDecimals));
    const qsizetype point = fixed.indexOf(u'.');
    QString integer = point < 0 ? fixed : fixed.left(point);
    QString decimals = point < 0 ? QString() : fixed.mid(point + 1);
    while (decimals.size() > section.minDecimals && decimals.endsWith(u'0'))
        decimals.chop(1);
    // Without a '0' in the integer digits a lone zero is dropped, so 0.5 under "#.##" shows ".5";
    // a body left empty (0 under "#.##") falls back to "0".
    if (integer == QLatin1String("0") && section.minIntegerDigits == 0)
        integer.clear();
    while (integer.size() < section.minIntegerDigits)
        integer.prepend(u'0');
    if (section.grouping)
        integer = groupThousands(integer);
    QString body = decimals.isEmpty() ? integer : integer + u'.' + decimals;
    if (body.isEmpty())
        body = QStringLiteral("0");
    return section.prefix + body + section.suffix;
}

QString formatNumber(Currency amount, const QString& pattern)
{
    const QStringList sections = pattern.split(u';');
    const NumberSection positive = parseSection(sections.at(0));
    const Currency rounded = roundAmount(amount, std::min(positive.maxDecimals, 4));
    // The zero section applies when the amount rounds to zero at the positive section's decimals;
    // a zero section without '0' or '#' is shown as literal text, e.g. "0.00;;-".
    if (rounded.isZero() && sections.size() > 2)
        return sections.at(2).contains(u'0') || sections.at(2).contains(u'#') ? formatMagnitude(amount, parseSection(sections.at(2)))
                                                                               : sections.at(2);
    // An empty negative section, as in "0.00;", falls back to the positive section with a minus
    // sign.
    if (amount.raw() < 0 && sections.size() > 1 && !sections.at(1).isEmpty())
        return formatMagnitude(amount, parseSection(sections.at(1)));
    const QString text = formatMagnitude(amount, positive);
    // The minus sign is added only when the rounded amount is not zero, so -0.001 under "0.00"
    // shows "0.00" rather than "-0.00".
    const bool showsNonZero = !roundAmount(amount, std::min(positive.maxDecimals, 4)).isZero();
    return amount.raw() < 0 && showsNonZero ? u'-' + text : text;
}

} // namespace

bool isNumberPattern(const QString& pattern)
{
    bool placeholder = false;
    for (const QChar c : pattern) {
        // Any date letter decides against a number pattern even when placeholders are present, so
        // "HH:mm" and "yyyy0" are not number patterns.
        if (c == u'0' || c == u'#')
            placeholder = true;
        else if (c == u'y' || c == u'M' || c == u'd' || c == u'H' || c == u'h' || c == u'm' || c == u's' || c == u'z')
            return false;
    }
    return placeholder;
}

QString formatValue(const Value& value, const QString& pattern)
{
    if (value.isNull())
        return QString();
    if (pattern.isEmpty())
        return value.toText();
    if (isNumberPattern(pattern)) {
        if (const std::optional<Currency> number = value.toNumber())
            return formatNumber(*number, pattern);
        return value.toText();
    }
    if (const std::optional<QDateTime> when = value.toDateTime())
        return when->toString(pattern);
    return value.toText();
}

} // namespace qvreport
