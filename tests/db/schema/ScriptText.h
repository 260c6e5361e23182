// Filling a numbered script's placeholders the way the module does.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QVariantList>

namespace qvdbtest {

// Fills %d and %s in order: a QString arrives quoted with every quote
// doubled, a QByteArray as SQL text unchanged (the condition fragments and
// pre-quoted codes the windows pass).
inline QString fillPlaceholders(QString text, const QVariantList& args)
{
    static const QRegularExpression placeholder(QStringLiteral("%[ds]"));
    qsizetype from = 0;
    for (const QVariant& arg : args) {
        const QRegularExpressionMatch match = placeholder.match(text, from);
        if (!match.hasMatch())
            break;
        QString value;
        if (match.captured() == QLatin1String("%d"))
            value = QString::number(arg.toLongLong());
        else if (arg.typeId() == QMetaType::QByteArray)
            value = QString::fromUtf8(arg.toByteArray());
        else
            value = u'\'' + arg.toString().replace(u'\'', QLatin1String("''")) + u'\'';
        text.replace(match.capturedStart(), match.capturedLength(), value);
        from = match.capturedStart() + value.size();
    }
    return text;
}

} // namespace qvdbtest
