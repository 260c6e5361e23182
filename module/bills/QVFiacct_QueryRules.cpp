/*
 * Converts a TQueryState to and from a one-element XML text, "Parameters/Item", whose attribute
 * names match the dialog's control names, checks that both dates are set, and builds the SQL
 * condition appended to the range list's query. Load is lenient: a missing or empty text, or one
 * it cannot read, gives the supplied defaults.
 */
#include "bills/QVFiacct_QueryRules.h"

#include <QHash>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

const QString BeginAttribute = QStringLiteral("cde_BeginDate");
const QString EndAttribute = QStringLiteral("cde_EndDate");
const QString ReceiverAttribute = QStringLiteral("btn_LyPerson");
const QString EmpIdAttribute = QStringLiteral("EmpId");

QDateTime ReadDateTime(const QString& text)
{
    // Tries the longest format first; a text holding only a date reads as midnight, and anything
    // else gives an invalid value.
    for (const QString& format : {QStringLiteral("yyyy-MM-dd HH:mm:ss"), QStringLiteral("yyyy-MM-dd HH:mm"),
                                  QStringLiteral("yyyy-MM-dd")}) {
        const QDateTime value = QDateTime::fromString(text.trimmed(), format);
        if (value.isValid())
            return value;
    }
    return {};
}

// The attributes of "Parameters/Item"; none when the text is no such document.
std::optional<QHash<QString, QString>> ReadItem(const QString& saved)
{
    QXmlStreamReader reader(saved);
    QStringList path;
    std::optional<QHash<QString, QString>> item;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        // A document with a DTD or entity references is rejected as a whole.
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
            return std::nullopt;
        if (token == QXmlStreamReader::StartElement) {
            path << reader.name().toString();
            // path tracks the nesting, so only the first Item directly under a root Parameters
            // element is read.
            if (!item && path == QStringList{QStringLiteral("Parameters"), QStringLiteral("Item")}) {
                item.emplace();
                for (const QXmlStreamAttribute& a : reader.attributes())
                    item->insert(a.name().toString(), a.value().toString());
            }
        } else if (token == QXmlStreamReader::EndElement) {
            path.removeLast();
        }
    }
    // A malformed document gives nothing, even when an Item was already read.
    if (reader.hasError())
        return std::nullopt;
    return item;
}

} // namespace

TQueryState TBillQueryRules::Defaults(const QDate& today, int employeeId, const QString& employeeName)
{
    // The start is midnight one month before today; the end is today.
    return {QDateTime(today.addMonths(-1), QTime(0, 0)), today, employeeName, employeeId};
}

TQueryState TBillQueryRules::Load(const QString& saved, const QDateTime& now, const TQueryState& defaults)
{
    // Only an empty or unreadable text falls back to the defaults; a readable one with missing
    // attributes does not.
    if (saved.isEmpty())
        return defaults;
    const std::optional<QHash<QString, QString>> item = ReadItem(saved);
    if (!item)
        return defaults;
    TQueryState state;
    state.begin = ReadDateTime(item->value(BeginAttribute));
    if (!state.begin.isValid())
        state.begin = now;
    state.end = QDate::fromString(item->value(EndAttribute).trimmed(), QStringLiteral("yyyy-MM-dd"));
    state.receiverText = item->value(ReceiverAttribute);
    bool ok = false;
    state.receiverId = item->value(EmpIdAttribute).trimmed().toInt(&ok);
    // A missing or non-numeric id becomes 0.
    if (!ok)
        state.receiverId = 0;
    return state;
}

QString TBillQueryRules::Save(const TQueryState& state)
{
    QString text;
    QXmlStreamWriter writer(&text);
    writer.writeStartElement(QStringLiteral("Parameters"));
    writer.writeStartElement(QStringLiteral("Item"));
    // Only the date of begin is written, so a time of day is lost between uses; invalid dates are
    // written as empty attributes.
    writer.writeAttribute(BeginAttribute, state.begin.isValid() ? DateText(state.begin.date()) : QString());
    writer.writeAttribute(EndAttribute, state.end.isValid() ? DateText(state.end) : QString());
    writer.writeAttribute(ReceiverAttribute, state.receiverText);
    writer.writeAttribute(EmpIdAttribute, QString::number(state.receiverId));
    writer.writeEndElement();
    writer.writeEndElement();
    return text;
}

std::optional<TQueryProblem> TBillQueryRules::Validate(const TQueryState& state)
{
    // The start is checked first, so with both dates empty only the start is reported.
    if (!state.begin.isValid())
        return TQueryProblem{TQueryField::BeginDate, QStringLiteral("开始时间不能为空！")};
    if (!state.end.isValid())
        return TQueryProblem{TQueryField::EndDate, QStringLiteral("结束时间不能为空！")};
    return std::nullopt;
}

// Starts with " and " so it can be appended to an existing condition; both dates must be valid,
// which Validate ensures before OK.
QString TBillQueryRules::FilterText(const TQueryState& state)
{
    QString filter = QStringLiteral(" and FAA12 between ") + u'\'' + DateText(state.begin.date()) + u'\''
                     + QStringLiteral(" and ") + u'\'' + DateText(state.end) + QStringLiteral(" 23:59:59") + u'\'';
    if (!state.receiverText.isEmpty())
        filter += QStringLiteral(" and BCE01=") + QString::number(state.receiverId);
    return filter;
}
