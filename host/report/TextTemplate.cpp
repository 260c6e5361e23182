/*
 * Compiles a text object's content into literal and expression parts, then renders it by
 * evaluating each expression and formatting its value. parse walks the text once, turning "[[" and
 * "]]" into literal brackets and handing each bracketed span to scanExpression, which finds its
 * closing ']' and any ':' that starts an inline format. Literal runs are merged into one part
 * before each expression part, so literals and expressions alternate in m_parts. evaluate formats
 * each value with the inline format or, lacking one, the caller's default.
 */
#include "report/TextTemplate.h"

#include "report/ValueFormat.h"

namespace qvreport {

namespace {

// The end of the expression starting at `from` (the index of its ']') and
// where its format starts (-1 when none).
std::pair<qsizetype, qsizetype> scanExpression(const QString& text, qsizetype from)
{
    QChar quote;
    int parentheses = 0;
    bool inBraces = false;
    qsizetype formatAt = -1;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // Inside quotes nothing counts, so a ']' or ':' in a string literal neither ends the
        // expression nor starts a format.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (inBraces) {
            inBraces = c != u'}';
            continue;
        }
        // Once the format has started, quotes, braces and parentheses are no longer tracked; the
        // first ']' ends the whole expression.
        if (formatAt >= 0) {
            if (c == u']')
                return {i, formatAt};
            continue;
        }
        if (c == u'\'' || c == u'"')
            quote = c;
        else if (c == u'{')
            inBraces = true;
        else if (c == u'(')
            ++parentheses;
        else if (c == u')')
            --parentheses;
        else if (c == u':' && parentheses <= 0)
            formatAt = i;
        else if (c == u']')
            return {i, -1};
    }
    return {-1, -1};
}

} // namespace

TextTemplate TextTemplate::parse(const QString& text)
{
    TextTemplate result;
    QString literal;
    const auto flushLiteral = [&] {
        if (!literal.isEmpty()) {
            Part part;
            part.literal = literal;
            result.m_parts.append(part);
            literal.clear();
        }
    };
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        // Doubled brackets are tested before a single '[', so "[[" never opens an expression; a
        // lone ']' outside an expression is kept as literal text.
        if (c == u'[' && at + 1 < text.size() && text.at(at + 1) == u'[') {
            literal += u'[';
            at += 2;
        } else if (c == u']' && at + 1 < text.size() && text.at(at + 1) == u']') {
            literal += u']';
            at += 2;
        } else if (c == u'[') {
            const auto [end, formatAt] = scanExpression(text, at + 1);
            // The position in the message counts from 1, so an unclosed '[' at the start of the
            // text is reported as character 1.
            if (end < 0)
                throw ReportError(QStringLiteral("文本“%1”第%2个字符的 [ 没有配对的 ]").arg(text.left(60)).arg(at + 1));
            const qsizetype expressionEnd = formatAt >= 0 ? formatAt : end;
            Part part;
            part.isExpression = true;
            const QString source = text.mid(at + 1, expressionEnd - at - 1);
            try {
                part.expression = Expression::parse(source);
            } catch (const ReportError& e) {
                throw ReportError(QStringLiteral("表达式 [%1] 有误：%2").arg(source, e.text()));
            }
            if (part.expression.isEmpty())
                throw ReportError(QStringLiteral("文本“%1”中有空的 []").arg(text.left(60)));
            if (formatAt >= 0)
                part.format = text.mid(formatAt + 1, end - formatAt - 1);
            // The pending literal is flushed before the expression part is appended, so the parts
            // keep the text's order.
            flushLiteral();
            result.m_parts.append(part);
            at = end + 1;
        } else {
            literal += c;
            ++at;
        }
    }
    flushLiteral();
    return result;
}

bool TextTemplate::isConstant() const
{
    for (const Part& part : m_parts)
        if (part.isExpression)
            return false;
    return true;
}

QString TextTemplate::evaluate(EvalContext& context, const QString& defaultFormat) const
{
    // A template that is a single literal returns it without building a new string; an empty
    // template yields an empty string.
    if (m_parts.size() == 1 && !m_parts.first().isExpression)
        return m_parts.first().literal;
    QString text;
    for (const Part& part : m_parts) {
        if (!part.isExpression) {
            text += part.literal;
            continue;
        }
        const Value value = part.expression.evaluate(context);
        text += formatValue(value, part.format.isEmpty() ? defaultFormat : part.format);
    }
    return text;
}

QList<const NameRef*> TextTemplate::names() const
{
    QList<const NameRef*> names;
    for (const Part& part : m_parts)
        if (part.isExpression)
            names.append(part.expression.names());
    return names;
}

} // namespace qvreport
