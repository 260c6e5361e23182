/*
 * Holds the widget-free rules of the receivables window and its dialogs. These cover the filter
 * kept as "name=value" lines and the SQL condition built from it, the cancel and find checks, the
 * five receivable parameters with their stored text forms, and the spreading of a paid amount over
 * the chosen due lines with its amount text. Every function is static, and the only kept state is
 * the parameter list, built on its first use.
 */
#include "receivable/QVRate_VCI_Rules.h"

namespace {

// Wraps the text in single quotes and doubles each quote inside it, so a'b becomes 'a''b'.
QString Quoted(QString text)
{
    return u'\'' + text.replace(u'\'', QLatin1String("''")) + u'\'';
}

// Trims whitespace first, so " 2 " gives 2; empty or non-numeric text gives nullopt.
std::optional<int> IntegerOf(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(value) : std::nullopt;
}

} // namespace

const QString TVCIRules::DateTimePattern = QStringLiteral("yyyy-MM-dd HH:mm:ss");

TCollectionFilter TVCIRules::DefaultFilter(const QDate& serverDay, const QString& employeeName)
{
    // The start is one millisecond past midnight, not midnight itself.
    return {employeeName, QDateTime(serverDay, QTime(0, 0, 0, 1)), QDateTime(serverDay, QTime(23, 59, 59, 999))};
}

QString TVCIRules::FilterValue(const QStringList& lines, const QString& name)
{
    // The prefix includes '=', so "BDate" does not match a line "BDateX=…". The match ignores
    // case, and the first matching line wins.
    const QString prefix = name + u'=';
    for (const QString& line : lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive))
            return line.mid(prefix.size());
    return {};
}

void TVCIRules::SetFilterValue(QStringList& lines, const QString& name, const QString& value)
{
    const QString prefix = name + u'=';
    for (QString& line : lines)
        if (line.startsWith(prefix, Qt::CaseInsensitive)) {
            // Only the first matching line is replaced. FilterValue also reads the first one, so
            // it sees the new value even if later duplicates remain.
            line = prefix + value;
            return;
        }
    lines << prefix + value;
}

void TVCIRules::WriteFilter(QStringList& lines, const TCollectionFilter& filter)
{
    SetFilterValue(lines, QStringLiteral("BCE03"), filter.operatorName);
    // The pattern has no milliseconds, so the default start 00:00:00.001 is written as 00:00:00.
    SetFilterValue(lines, QStringLiteral("BDate"), filter.start.toString(DateTimePattern));
    SetFilterValue(lines, QStringLiteral("EDate"), filter.end.toString(DateTimePattern));
}

TCollectionFilter TVCIRules::ReadFilter(const QStringList& lines)
{
    const auto dateTime = [&](const char* name) {
        const QString text = FilterValue(lines, QLatin1String(name)).trimmed();
        const QDateTime at = QDateTime::fromString(text, DateTimePattern);
        // A text holding only "yyyy-MM-dd" is read as that day at 00:00. When neither pattern
        // parses, the date is invalid and so is the result.
        return at.isValid() ? at : QDateTime(QDate::fromString(text, QStringLiteral("yyyy-MM-dd")), QTime(0, 0));
    };
    return {FilterValue(lines, QStringLiteral("BCE03")), dateTime("BDate"), dateTime("EDate")};
}

QString TVCIRules::CollectionsCondition(const TCollectionFilter& filter)
{
    // The start is widened to .000 and the end to .999 of their seconds, so an end of 23:59:59
    // becomes '… 23:59:59.999'. Both values go in quoted.
    QString condition = QStringLiteral(" where VCI10 between %1 and %2 ")
                            .arg(Quoted(filter.start.toString(DateTimePattern) + QStringLiteral(".000")),
                                 Quoted(filter.end.toString(DateTimePattern) + QStringLiteral(".999")));
    const QString operatorName = filter.operatorName.trimmed();
    // A blank operator name, after trimming, adds no clause, so collections by every operator are
    // listed.
    if (!operatorName.isEmpty())
        condition += QStringLiteral("and BCE03A = %1 ").arg(Quoted(operatorName));
    return condition;
}

std::optional<QString> TVCIRules::CancelRefusal(const QString& auditorName)
{
    // Any non-blank auditor name counts as audited and refuses the cancellation.
    if (!auditorName.trimmed().isEmpty())
        return QStringLiteral("已审核记录不允许取消.");
    return std::nullopt;
}

std::optional<QString> TVCIRules::FindRefusal(const QString& startText, const QString& endText)
{
    // The start is checked first, so when both texts are blank the start's message is returned.
    if (startText.trimmed().isEmpty())
        return QStringLiteral("开始日期不能为空.");
    if (endText.trimmed().isEmpty())
        return QStringLiteral("结束日期不能为空.");
    return std::nullopt;
}

const QList<TReceivableParameter>& TVCIParamRules::Parameters()
{
    // Values reads all[0] to all[4] and the dialog skips all[0], so this order must stay number 1
    // to 5. The static list is built once, on the first call.
    static const QList<TReceivableParameter> parameters = {
        {1, QStringLiteral("收款后打印"), QStringLiteral("0=自动打印，1=不打印，2=选择打印"), QStringLiteral("收款后打印")},
        {2, QStringLiteral("还款金额允许大于应收金额"), QStringLiteral("还款金额允许大于应收金额"),
         QStringLiteral("还款金额允许大于应收金额")},
        {3, QStringLiteral("病人为团检单位时，还款人默认为团检单位"), QStringLiteral("病人为团检单位时，还款人默认为团检单位"),
         QStringLiteral("病人为团检单位时，还款人默认为团检单位")},
        {4, QStringLiteral("付款人默认为待还款人"), QStringLiteral("付款人默认为待还款人"), QStringLiteral("付款人默认为还款人")},
        {5, QStringLiteral("付款金额默认为选中金额"), QStringLiteral("付款金额默认为选中金额"),
         QStringLiteral("付款金额默认为选中金额")},
    };
    return parameters;
}

int TVCIParamRules::PrintModeOf(const QString& text)
{
    // Empty or non-numeric text gives 1, no printing. Any other integer is returned as it is, even
    // outside 0 to 2.
    return IntegerOf(text).value_or(1);
}

bool TVCIParamRules::FlagOf(const QString& text)
{
    return IntegerOf(text).value_or(0) == 1;
}

QList<TReceivableParameterValue> TVCIParamRules::Values(const TReceivableSettings& settings)
{
    const QList<TReceivableParameter>& all = Parameters();
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {{all[0], QString::number(settings.printMode)},
            {all[1], flag(settings.allowOverpay)},
            {all[2], flag(settings.payerIsGroupUnit)},
            {all[3], flag(settings.payerIsDebtor)},
            {all[4], flag(settings.amountIsSelection)}};
}

std::optional<QString> TVCISpreadRules::Spread(std::vector<TDueLine>& lines, Currency amount)
{
    if (lines.empty())
        return QStringLiteral("没有应收款记录。");
    TDueLine* last = nullptr;
    Currency remaining = amount;
    bool stopped = false;
    for (TDueLine& line : lines) {
        if (!line.selected)
            continue;
        last = &line;
        if (stopped) {
            // Nothing is left for it: an earlier spread's amount would be a
            // payment nobody made.
            line.paid = Currency();
        } else if (line.due > remaining) {
            line.paid = remaining;
            stopped = true;
        } else {
            line.paid = line.due;
            remaining = remaining - line.due;
        }
    }
    // There were lines, but none of them is chosen.
    if (!last)
        return QStringLiteral("请选择应收款记录。");
    // Example: amount 100 over chosen dues 30 and 50 leaves 20, and the last line's paid becomes
    // 50 + 20 = 70.
    if (!stopped && remaining > Currency())
        last->paid += remaining;
    return std::nullopt;
}

Currency TVCISpreadRules::SelectedDue(const std::vector<TDueLine>& lines)
{
    Currency sum;
    for (const TDueLine& line : lines)
        if (line.selected)
            sum += line.due;
    return sum;
}

Currency TVCISpreadRules::SelectedPaid(const std::vector<TDueLine>& lines)
{
    Currency sum;
    for (const TDueLine& line : lines)
        if (line.selected)
            sum += line.paid;
    return sum;
}

QString TVCISpreadRules::AmountText(Currency amount)
{
    QString text = QString::fromStdString(amount.toString(4));
    // Zeros are trimmed only after a decimal point, so "12.5000" gives "12.5", "3.0000" gives "3",
    // and "100" stays as it is.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

QString TVCISpreadRules::SelectedLabel(Currency due)
{
    return QStringLiteral("选中金额合计：") + AmountText(due);
}
