/*
 * Spells an amount in Chinese capital numerals. amountInWords rounds to fen and splits off yuan,
 * jiao and fen; yuanText cuts the yuan into four-digit groups from the highest down, and groupText
 * spells each group with its place units.
 */
#include "AmountInWords.h"

namespace qvhost {

namespace {

const QString digits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString placeUnits[] = {QString(), QStringLiteral("拾"), QStringLiteral("佰"), QStringLiteral("仟")};
const QString groupUnits[] = {QString(), QStringLiteral("万"), QStringLiteral("亿"), QStringLiteral("万")};
const QString zero = QStringLiteral("零");

// One group of up to four digits; zeros between digits give one "零",
// trailing zeros nothing.
QString groupText(int group)
{
    QString text;
    bool zeroPending = false;
    for (int place = 3; place >= 0; --place) {
        int divisor = 1;
        for (int i = 0; i < place; ++i)
            divisor *= 10;
        const int digit = group / divisor % 10;
        if (digit == 0) {
            // Leading zeros of a group set nothing, so 50 gives 伍拾; a later zero gives 零 only if a
            // digit follows it, so 1050 gives 壹仟零伍拾.
            zeroPending = !text.isEmpty();
            continue;
        }
        if (zeroPending)
            text += zero;
        zeroPending = false;
        text += digits[digit] + placeUnits[place];
    }
    return text;
}

QString yuanText(uint64_t yuan)
{
    int groups[4] = {};
    for (int& group : groups) {
        group = static_cast<int>(yuan % 10000);
        yuan /= 10000;
    }
    QString text;
    bool zeroPending = false;
    for (int index = 3; index >= 0; --index) {
        const int group = groups[index];
        if (group == 0) {
            zeroPending = !text.isEmpty();
            // "壹万亿": the 亿 of an empty group still follows a higher group.
            if (index == 2 && !text.isEmpty())
                text += groupUnits[2];
            continue;
        }
        // A group below 1000, or an empty group skipped before it, means a zero in between: 10005
        // gives 壹万零伍.
        if (!text.isEmpty() && (zeroPending || group < 1000))
            text += zero;
        zeroPending = false;
        text += groupText(group) + groupUnits[index];
    }
    return text;
}

} // namespace

QString amountInWords(Currency amount)
{
    const int64_t raw = amount.raw();
    const uint64_t magnitude = raw < 0 ? 0 - static_cast<uint64_t>(raw) : static_cast<uint64_t>(raw);
    // raw counts ten-thousandths of a yuan. For example, raw 1234567 gives fen (1234567 + 50) /
    // 100 = 12346, so yuan 123, jiao 4 and fen 6.
    const uint64_t fen = (magnitude + 50) / 100;
    const uint64_t yuan = fen / 100;
    const int jiao = static_cast<int>(fen / 10 % 10);
    const int cent = static_cast<int>(fen % 10);
    // This is tested after rounding, so a negative amount under half a fen gives 零元整 with no 负.
    if (fen == 0)
        return QStringLiteral("零元整");

    QString text = raw < 0 ? QStringLiteral("负") : QString();
    if (yuan > 0)
        text += yuanText(yuan) + QStringLiteral("元");
    if (jiao == 0 && cent == 0)
        return text + QStringLiteral("整");
    // With no jiao but some fen, 零 takes the jiao's place only after yuan: 5.07 gives 伍元零柒分, while
    // 0.07 gives just 柒分.
    if (jiao > 0)
        text += digits[jiao] + QStringLiteral("角");
    else if (yuan > 0)
        text += zero;
    if (cent > 0)
        text += digits[cent] + QStringLiteral("分");
    return text;
}

} // namespace qvhost
