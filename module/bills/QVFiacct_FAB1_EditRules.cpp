/*
 * Computes the write-off dialog's values without touching any control: the digits left after the
 * prefix, the proposed start number, the numeric value and zero padding of a number field, the
 * eight memo lines, and the ordered checks. Validate takes the used-number and issue-date lookups
 * as callbacks, so each one runs only when every earlier check has passed.
 */
#include "bills/QVFiacct_FAB1_EditRules.h"

#include "limits/QvBillLimits.h"

#include <algorithm>

namespace {

// Picks one of the three captions by index (0 start, 1 end, 2 count); every caller here passes 0,
// 1 or 2.
QString SpanLine(int line, const QString& value)
{
    static const QString captions[] = {QStringLiteral("作废的开始号码: "), QStringLiteral("作废的结束号码: "),
                                       QStringLiteral("作废的票据总数: ")};
    return captions[line] + value;
}

} // namespace

// For a length of 10 and the prefix "AB" this gives 8; a prefix as long as the stored length, or
// longer, gives 0.
int TFAB1WriteOffRules::DigitCount(int numberLength, const QString& prefix)
{
    return std::max(0, numberLength - static_cast<int>(prefix.size()));
}

// With "AB00001234" and 8 digits this gives "00001234"; 0 digits gives an empty text, and more
// digits than the text has gives the whole text.
QString TFAB1WriteOffRules::ProposedStart(const QString& nextBill, int digits)
{
    return nextBill.right(digits);
}

// " 0042 " reads as 42, while "12a", an empty text, a value past MaxBillNumberValue or one that
// toLongLong cannot hold all read as 0, the same as "0" itself.
qint64 TFAB1WriteOffRules::NumberValue(const QString& text)
{
    const QString digits = text.trimmed();
    const bool number = !digits.isEmpty() && std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c >= u'0' && c <= u'9';
    });
    if (!number)
        return 0;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    return ok && value <= qvlimits::MaxBillNumberValue ? value : 0;
}

// "42" with 5 digits becomes "00042"; "123456" with 5 digits is returned unchanged.
QString TFAB1WriteOffRules::Padded(const QString& text, int digits)
{
    return text.size() < digits ? text.rightJustified(digits, u'0') : text;
}

QStringList TFAB1WriteOffRules::OpeningMemo(const QString& start, const QString& firstNumber,
                                            const QString& lastNumber, const QString& smallestUsed,
                                            const QString& largestUsed)
{
    // The list starts as eight empty lines. One bill is proposed, so the start fills both span
    // lines and the count is "1".
    QStringList memo(MemoLineCount);
    memo[0] = SpanLine(0, start);
    memo[1] = SpanLine(1, start);
    memo[2] = SpanLine(2, QStringLiteral("1"));
    memo[4] = QStringLiteral("领用的开始号码: ") + firstNumber;
    memo[5] = QStringLiteral("领用的结束号码: ") + lastNumber;
    if (!smallestUsed.isEmpty())
        memo[6] = QStringLiteral("已经使用的最小号码: ") + smallestUsed;
    if (!largestUsed.isEmpty())
        memo[7] = QStringLiteral("已经使用的最大号码: ") + largestUsed;
    return memo;
}

QStringList TFAB1WriteOffRules::WithSpan(const QStringList& memo, const QString& start, const QString& end)
{
    QStringList lines = memo;
    while (lines.size() < MemoLineCount)
        lines << QString();
    lines[0] = SpanLine(0, start);
    lines[1] = SpanLine(1, end);
    // Start "00040" and end "00045" give 45 - 40 + 1 = 6; a field that is not a number counts as
    // 0.
    lines[2] = SpanLine(2, QString::number(NumberValue(end) - NumberValue(start) + 1));
    return lines;
}

std::optional<TWriteOffProblem> TFAB1WriteOffRules::Validate(const TWriteOffInput& input, const TWriteOffRange& range,
                                                             const std::function<bool()>& spanHasUsedNumber,
                                                             const std::function<QDate()>& issueDate)
{
    // Each check returns on its first failure, so at most one problem is reported.
    if (NumberValue(input.start) < range.first)
        return TWriteOffProblem{TWriteOffField::Start, QStringLiteral("作废的开始号码必须大于领用的开始号码.")};
    // In single mode the problem points at the start field rather than the end field.
    if (range.last < NumberValue(input.end))
        return TWriteOffProblem{input.single ? TWriteOffField::Start : TWriteOffField::End,
                                QStringLiteral("作废的结束号码必须小于领用的结束号码.")};
    if (spanHasUsedNumber())
        return TWriteOffProblem{TWriteOffField::Start, QStringLiteral("作废的号码中包含了已经使用的.")};
    if (!input.date.isValid())
        return TWriteOffProblem{TWriteOffField::Date, QStringLiteral("报损时间不能为空.")};
    const QDate issued = issueDate();
    // An issue date the lookup cannot supply (invalid) skips this comparison; only the date part
    // of the entered value is compared.
    if (issued.isValid() && issued > input.date.date())
        return TWriteOffProblem{TWriteOffField::Date, QStringLiteral("报损日期不能小于票据领用日期.")};
    return std::nullopt;
}
