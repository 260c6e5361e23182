/*
 * Builds the bill window's texts and switches from plain values, with no widgets or queries. The
 * filter fragment is appended to a query condition; the action flags, questions and reports feed
 * the window's buttons and message boxes.
 */
#include "bills/QVFiacct_FAA1_Rules.h"

// Returns a fragment that starts with " and", for appending to an existing condition. FAA12 must
// lie between today minus DefaultFilterDays and today, both ends included by between, and BCE01
// must equal employeeId.
QString TFAA1WindowRules::DefaultFilter(const QDate& today, int employeeId)
{
    const QString format = QStringLiteral("yyyy-MM-dd");
    return QStringLiteral(" and FAA12 between '") + today.addDays(-DefaultFilterDays).toString(format) + u'\''
           + QStringLiteral(" and ") + u'\'' + today.toString(format) + u'\'' + QStringLiteral(" and BCE01=")
           + QString::number(employeeId);
}

// Delete is allowed only while the range has no current number. Write-off and recovery need
// remaining above 0, so a remaining of 0 disables both.
TRangeActions TFAA1WindowRules::ActionsFor(const QString& currentNumber, qint64 remaining)
{
    return {currentNumber.isEmpty(), remaining > 0, remaining > 0};
}

QString TFAA1WindowRules::DeleteQuestion(const QString& firstNumber, const QString& lastNumber)
{
    return QStringLiteral("你确定删除范围在[") + firstNumber + QStringLiteral("～") + lastNumber
           + QStringLiteral("]的领用票据吗？");
}

// Offers the opposite nature: 0 becomes 1 and 1 becomes 0, along with the text to show for the new
// value.
std::optional<TNatureSwitch> TFAA1WindowRules::NatureSwitch(int nature)
{
    if (nature == 0)
        return TNatureSwitch{QStringLiteral("当前领用记录性质为[普通]，要调整为[收据]吗？"), 1, QStringLiteral("收据")};
    if (nature == 1)
        return TNatureSwitch{QStringLiteral("当前领用记录性质为[收据]，要调整为[普通]吗？"), 0, QStringLiteral("普通")};
    return std::nullopt;
}

QString TFAA1WindowRules::ReconcileQuestion()
{
    return QStringLiteral("确认校对当前批次票据剩余数量？");
}

// The first line states the remaining quantity, either unchanged or before and after. A second
// line is added only when the current number changed; an empty number is shown as "无".
QString TFAA1WindowRules::ReconcileReport(qint64 remainingBefore, qint64 remainingAfter, const QString& currentBefore,
                                          const QString& currentAfter)
{
    QString report = remainingBefore == remainingAfter
                         ? QStringLiteral("剩余数量[%1]无误，没有改变.").arg(remainingAfter)
                         : QStringLiteral("剩余数量由[%1]校对为[%2].").arg(remainingBefore).arg(remainingAfter);
    if (currentBefore != currentAfter) {
        const auto shown = [](const QString& number) { return number.isEmpty() ? QStringLiteral("无") : number; };
        report += QStringLiteral("\n当前号码由[%1]改为[%2].").arg(shown(currentBefore), shown(currentAfter));
    }
    return report;
}

// A remaining of 0 or below gets the refusal text; std::nullopt lets recovery go ahead.
std::optional<QString> TFAA1WindowRules::RecoverRefusal(qint64 remaining)
{
    if (remaining < 1)
        return QStringLiteral("当前选择领用批次没有可回收的票据。");
    return std::nullopt;
}
