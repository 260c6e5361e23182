/*
 * Runs a layout's own queries on the read connection and turns each result into a DataSet of text
 * cells. Each query is first tokenized, and only a single statement starting with SELECT or WITH
 * is accepted. Its named parameters are then looked up among the report variables, exact name
 * first and then any letter case, and bound as input values. Every cell is converted to text
 * according to its value type, so later stages see only strings. withDefaults builds the variable
 * map these queries read: the layout's defaults, replaced by the caller's values.
 */
#include "report/ReportQueries.h"

#include "report/ReportValue.h"

#include "calllayer/QvCallLayer.h"
#include "calllayer/QvSqlTokenizer.h"

#include <QDateTime>

namespace qvreport {

namespace {

QString cellText(const QVariant& value)
{
    // A database NULL gives a null QString. Present values, even empty ones, give non-null
    // strings, as in the last line.
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // Floating-point values go through Currency and amountText, so they are written the same
        // way as report amounts.
        return amountText(Currency::fromDouble(value.toDouble()));
    case QMetaType::QDateTime:
        // Milliseconds are kept so that date-time values stay distinguishable as text.
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        // Binary values become uppercase hex: bytes 0x0a 0xff give "0AFF". The renderer's image
        // fields decode this hex again.
        return QString::fromLatin1(value.toByteArray().toHex().toUpper());
    default:
        break;
    }
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// One SELECT (or WITH … SELECT) and nothing after it.
void checkSingleSelect(const Query& query)
{
    QList<qvdb::Token> tokens;
    try {
        tokens = qvdb::tokenizeSql(query.sql);
    } catch (const qvdb::DbError& e) {
        throw ReportError(QStringLiteral("查询[%1]有误：%2").arg(query.name, e.message()));
    }
    // An empty token list counts as "not a SELECT", so an empty query is rejected here too.
    if (tokens.isEmpty() || !(tokens.first().isWord(QLatin1StringView("SELECT")) || tokens.first().isWord(QLatin1StringView("WITH"))))
        throw ReportError(QStringLiteral("查询[%1]只能是 SELECT 语句").arg(query.name));
    // The last token is never checked, so "SELECT 1;" passes. A semicolon anywhere before the end,
    // as in "SELECT 1; SELECT 2", rejects the query.
    for (qsizetype i = 0; i + 1 < tokens.size(); ++i)
        if (tokens.at(i).isSymbol(QLatin1StringView(";")))
            throw ReportError(QStringLiteral("查询[%1]只能有一条语句").arg(query.name));
}

QString variableValue(const QMap<QString, QString>& variables, const QString& name, bool* found)
{
    // An exact key wins. Otherwise the first key, in map order, that matches ignoring case is
    // used, and found reports false only when neither exists.
    const auto exact = variables.constFind(name);
    *found = true;
    if (exact != variables.constEnd())
        return exact.value();
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    *found = false;
    return QString();
}

DataSetPtr runQuery(qvdb::Connection& connection, const Query& query, const QMap<QString, QString>& variables)
{
    checkSingleSelect(query);
    QList<qvdb::BoundParam> params;
    // Each parameter name in the SQL must match a report variable. A missing one throws before any
    // statement is sent to the database.
    for (const QString& name : qvdb::CallLayer::parameterNames(query.sql)) {
        bool found = false;
        const QString value = variableValue(variables, name, &found);
        if (!found)
            throw ReportError(QStringLiteral("查询[%1]要用变量[%2]，但报表没有这个变量").arg(query.name, name));
        // A null variable value is bound as an empty, non-null string.
        params.append({name, value.isNull() ? QStringLiteral("") : value, qvdb::ParamDirection::Input});
    }
    try {
        qvdb::CallLayer calls(connection);
        qvdb::ResultSet result = calls.run(query.sql, params, true);
        auto data = std::make_shared<DataSet>(query.name, result.columns());
        const int columns = result.columnCount();
        while (result.next()) {
            QStringList cells;
            cells.reserve(columns);
            for (int c = 0; c < columns; ++c)
                cells.append(cellText(result.value(c)));
            data->appendRow(std::move(cells));
        }
        return data;
    } catch (const qvdb::DbError& e) {
        throw ReportError(QStringLiteral("查询[%1]执行失败：%2").arg(query.name, e.message()));
    }
}

} // namespace

QList<DataSetPtr> runQueries(qvdb::Connection& readConnection, const QList<Query>& queries, const QMap<QString, QString>& variables)
{
    QList<DataSetPtr> results;
    // Results keep the order of the queries. The first failure throws, and the data sets already
    // fetched are dropped.
    for (const Query& query : queries)
        results.append(runQuery(readConnection, query, variables));
    return results;
}

QMap<QString, QString> withDefaults(const ReportLayout& layout, const QMap<QString, QString>& variables)
{
    // Defaults go in first, and the given values overwrite them key by key. For example, defaults
    // {A:"1", B:"2"} with given {B:"9"} give {A:"1", B:"9"}. Keys that differ only in letter case
    // both stay.
    QMap<QString, QString> merged;
    for (const VariableDefault& variable : layout.variables)
        merged.insert(variable.name, variable.value);
    for (auto it = variables.cbegin(); it != variables.cend(); ++it)
        merged.insert(it.key(), it.value());
    return merged;
}

} // namespace qvreport
