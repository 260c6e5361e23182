// Filling a numbered script's placeholders the way the module does.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QVariantList>

namespace qvdbtest {

// Fills %d and %s in order, and "%n:d" / "%n:s" with argument n (the
// next plain one takes n + 1): a QString arrives quoted with every quote
// doubled, a QByteArray as SQL text unchanged (the condition fragments and
// pre-quoted codes the windows pass).
inline QString fillPlaceholders(QString text, const QVariantList& args)
{
    static const QRegularExpression placeholder(QStringLiteral("%(?:(\\d+):)?([ds])"));
    qsizetype from = 0;
    qsizetype next = 0;
    for (;;) {
        const QRegularExpressionMatch match = placeholder.match(text, from);
        if (!match.hasMatch())
            break;
        const qsizetype index = match.hasCaptured(1) ? match.captured(1).toLongLong() : next;
        if (index >= args.size())
            break;
        next = index + 1;
        const QVariant& arg = args.at(index);
        QString value;
        if (match.captured(2) == QLatin1String("d"))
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
