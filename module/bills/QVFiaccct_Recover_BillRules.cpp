/*
 * Refuses a recovery whose first or last number is blank after trimming, naming the field to
 * focus; otherwise returns no problem.
 */
#include "bills/QVFiaccct_Recover_BillRules.h"

std::optional<TRecoverProblem> TRecoverBillRules::Validate(const QString& start, const QString& end)
{
    if (start.trimmed().isEmpty())
        return TRecoverProblem{TRecoverField::Start, QStringLiteral("请选择回收票据起始号段。")};
    if (end.trimmed().isEmpty())
        return TRecoverProblem{TRecoverField::End, QStringLiteral("请选择回收结束票据号段。")};
    return std::nullopt;
}
