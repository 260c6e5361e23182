// The content of a text object: literal text with expressions in square
// brackets, "合计：[sum(VBL13):#,##0.00] 元", "第[Page]页 共[TotalPages]页".
// "[[" and "]]" stand for literal brackets.  After an expression a ':'
// outside quotes, braces and parentheses starts the display format of that
// value; without one the object's format applies.
#pragma once

#include "report/Expression.h"

#include <QList>
#include <QString>

namespace qvreport {

class TextTemplate {
public:
    struct Part {
        QString literal;        // used when expression is empty
        Expression expression;
        QString format;         // inline format, empty when none
        bool isExpression = false;
    };

    TextTemplate() = default;
    // Throws ReportError (unclosed bracket, malformed expression).
    static TextTemplate parse(const QString& text);

    const QList<Part>& parts() const { return m_parts; }
    bool isConstant() const;
    // The text with every expression evaluated; `defaultFormat` formats the
    // values of expressions without an inline format.
    QString evaluate(EvalContext& context, const QString& defaultFormat) const;
    QList<const NameRef*> names() const;

private:
    QList<Part> m_parts;
};

} // namespace qvreport
