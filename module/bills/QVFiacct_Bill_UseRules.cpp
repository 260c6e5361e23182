/*
 * Implements the refusal before a bill use is printed again, the rounding of currency to whole
 * units, and the invoice dialog's fee and issue checks.
 */
#include "bills/QVFiacct_Bill_UseRules.h"

std::optional<QString> TBillUseRules::PrintProblem(bool listed, int kind, const TFormats& formats)
{
    if (!listed)
        return QStringLiteral("请查询需要处理的票据记录。");
    static const std::array<const char*, 4> missing = {"请选择挂号票据打印格式。", "请选择门诊票据打印格式。",
                                                       "请选择预交款打印格式。", "请选择住院票据打印格式。"};
    // Kind k uses format slot k-1 and message k-1, e.g. kind 2 with formats[1] at 0 gets the
    // second message.
    if (kind >= 1 && kind <= 4 && formats[kind - 1] <= 0)
        return QString::fromUtf8(missing[kind - 1]);
    return std::nullopt;
}

Currency TMakeInvoiceRules::Whole(Currency amount)
{
    const int64_t raw = amount.raw();
    const int64_t half = Currency::Scale / 2;
    // Rounds the magnitude and then restores the sign. For a Scale of 100, raw 250 gives 3 and raw
    // -250 gives -3.
    const int64_t units = raw >= 0 ? (raw + half) / Currency::Scale : -((-raw + half) / Currency::Scale);
    return Currency::fromUnits(units);
}

bool TMakeInvoiceRules::FeeAccepted(Currency entered, Currency before, Currency total, Currency sumBefore)
{
    const Currency a = Whole(entered);
    const Currency c = Whole(total);
    // The new fee sum is d - b + a. Example: total 100, sum 80 with the cell at 30; entering 50
    // gives 100 and is accepted, while 51 is refused.
    return c >= a && c >= a + Whole(sumBefore) - Whole(before);
}

std::optional<QString> TMakeInvoiceRules::IssueProblem(int formatId, Currency feeSum, Currency total)
{
    if (formatId <= 0)
        return NoFormat();
    const Currency fees = Whole(feeSum);
    if (fees > Currency() && fees != Whole(total))
        return QStringLiteral("票据费目合计与发票金额不等。");
    return std::nullopt;
}
