#include "schema/QvSqlStatements.h"

#include <QRegularExpression>

namespace qvdb {

namespace {

// Index just past the closing `quote` of a literal opened at `pos`; a doubled
// quote inside stays part of the literal.
qsizetype skipQuoted(const QString& text, qsizetype pos, QChar quote)
{
    qsizetype i = pos + 1;
    while (i < text.size()) {
        if (text[i] == quote) {
            if (i + 1 < text.size() && text[i + 1] == quote) {
                i += 2;
                continue;
            }
            return i + 1;
        }
        ++i;
    }
    return i;
}

// A dollar quote "$tag$" starting at `pos`, or an empty string.
QString dollarTagAt(const QString& text, qsizetype pos)
{
    qsizetype i = pos + 1;
    while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_'))
        ++i;
    if (i < text.size() && text[i] == u'$')
        return text.mid(pos, i - pos + 1);
    return {};
}

// Where the first code of a statement starts, after blanks and comments; -1
// when there is none.
qsizetype firstCodeIndex(const QString& statement)
{
    qsizetype i = 0;
    while (i < statement.size()) {
        if (statement[i].isSpace()) {
            ++i;
        } else if (statement.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = statement.indexOf(u'\n', i);
            i = end < 0 ? statement.size() : end + 1;
        } else if (statement.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = statement.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? statement.size() : end + 2;
        } else {
            return i;
        }
    }
    return -1;
}

// A trigger body holds statements of its own: its ";" ends the trigger only
// after the closing END.
bool insideTriggerBody(const QString& statementSoFar)
{
    static const QRegularExpression trigger(QStringLiteral("^\\s*CREATE\\s+TRIGGER\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression closed(QStringLiteral("\\bEND\\s*$"), QRegularExpression::CaseInsensitiveOption);
    const qsizetype code = firstCodeIndex(statementSoFar);
    return code >= 0 && trigger.match(statementSoFar.mid(code)).hasMatch() && !closed.match(statementSoFar).hasMatch();
}

} // namespace

QStringList splitSqlStatements(const QString& sqlText)
{
    QStringList statements;
    qsizetype start = 0;
    qsizetype i = 0;
    const auto finish = [&](qsizetype end) {
        const QString statement = sqlText.mid(start, end - start).trimmed();
        if (firstCodeIndex(statement) >= 0)
            statements << statement;
    };
    while (i < sqlText.size()) {
        const QChar c = sqlText[i];
        if (c == u'\'' || c == u'"') {
            i = skipQuoted(sqlText, i, c);
        } else if (sqlText.mid(i, 2) == QLatin1String("--")) {
            const qsizetype end = sqlText.indexOf(u'\n', i);
            i = end < 0 ? sqlText.size() : end + 1;
        } else if (sqlText.mid(i, 2) == QLatin1String("/*")) {
            const qsizetype end = sqlText.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? sqlText.size() : end + 2;
        } else if (c == u'$' && !dollarTagAt(sqlText, i).isEmpty()) {
            const QString tag = dollarTagAt(sqlText, i);
            const qsizetype end = sqlText.indexOf(tag, i + tag.size());
            i = end < 0 ? sqlText.size() : end + tag.size();
        } else if (c == u';' && insideTriggerBody(sqlText.mid(start, i - start))) {
            ++i;
        } else if (c == u';') {
            finish(i);
            start = ++i;
        } else {
            ++i;
        }
    }
    finish(sqlText.size());
    return statements;
}

} // namespace qvdb
