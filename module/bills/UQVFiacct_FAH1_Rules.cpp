/*
 * Computes the stock-in filter's spans and texts. A filter keeps begin and end as midnights, with
 * end being the day after the last day shown, so FindStateOf and FilterOf convert between the two
 * by one day.
 */
#include "bills/UQVFiacct_FAH1_Rules.h"

namespace {

QDateTime StartOf(const QDate& day)
{
    // Every filter bound takes this form: midnight of the given day.
    return QDateTime(day, QTime(0, 0));
}

} // namespace

TStockInFilter TFAH1Rules::DefaultFilter(const QDate& today, int employeeId, const QString& employeeName)
{
    // QDate::addMonths clamps to the target month's last day, e.g. going back from the 31st into a
    // 30-day month gives the 30th.
    return {StartOf(today.addMonths(-1)), StartOf(today.addDays(1)), false, employeeId, employeeName};
}

QString TFAH1Rules::FilterText(const TStockInFilter& filter)
{
    // A filter from the dialog writes only the date part; the default filter also writes the time.
    const QString format = filter.datesOnly ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm:ss");
    QString text = QStringLiteral(" and FAH15 >= ") + u'\'' + filter.begin.toString(format) + u'\''
                   + QStringLiteral(" and FAH15 <= ") + u'\'' + filter.end.toString(format) + u'\'';
    // An id of zero or less adds no person condition.
    if (filter.personId > 0)
        text += QStringLiteral(" and BCE01A = ") + QString::number(filter.personId);
    return text;
}

TStockInFindState TFAH1Rules::FindStateOf(const TStockInFilter& filter)
{
    // Example: an end at midnight on the day after D is shown as D.
    return {filter.begin.date(), filter.end.date().addDays(-1), filter.personId, filter.personName};
}

TStockInFindState TFAH1Rules::FindDefaults(const QDate& today, int employeeId, const QString& employeeName)
{
    return {today.addMonths(-1), today, employeeId, employeeName};
}

std::optional<TStockInFindProblem> TFAH1Rules::ValidateFind(const TStockInFindState& state)
{
    // Begin is checked before end, so only one problem is reported at a time.
    if (!state.begin.isValid())
        return TStockInFindProblem{TStockInFindField::BeginDate, QStringLiteral("开始时间不能为空.")};
    if (!state.end.isValid())
        return TStockInFindProblem{TStockInFindField::EndDate, QStringLiteral("结束时间不能为空.")};
    return std::nullopt;
}

TStockInFilter TFAH1Rules::FilterOf(const TStockInFindState& state)
{
    TStockInFilter filter{StartOf(state.begin), StartOf(state.end.addDays(1)), true, 0, QString()};
    if (!state.personText.isEmpty()) {
        // The id is kept only together with a non-empty text; an empty text leaves the id at 0.
        filter.personId = state.personId;
        filter.personName = state.personText;
    }
    return filter;
}

QString TFAH1Rules::DeleteQuestion(const QString& recordName)
{
    return QStringLiteral("确定要删除入库记录[") + recordName + QStringLiteral("]吗？");
}
