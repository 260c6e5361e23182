/*
 * Reads a module's command list with Qt's streaming XML reader. The document element must be
 * FormList, and its Ver attribute becomes the version. Each Item child adds one entry with its ID,
 * FormClass and Caption, in document order.
 */
#include "app/CommandList.h"

#include "QvComObject.h"

#include <QXmlStreamReader>

namespace qvhost {

CommandList parseCommandList(const QString& xml)
{
    CommandList list;
    QXmlStreamReader reader(xml);
    if (!reader.readNextStartElement() || reader.name() != QLatin1String("FormList"))
        throw HostError(QStringLiteral("命令列表不是 FormList 文档"));
    list.version = reader.attributes().value(QLatin1String("Ver")).toString();
    // Each pass lands on the next child start element of FormList. The loop ends at FormList's end
    // tag or on a read error.
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Item")) {
            const QXmlStreamAttributes a = reader.attributes();
            // A menu command opens a window; 0 and the negative numbers are
            // the host's control commands (-8 prepares termination) and a
            // registration holds 16 bits.
            bool numeric = false;
            const int id = a.value(QLatin1String("ID")).toInt(&numeric);
            // The ID must parse as a number from 1 to 65535. "abc", "0" and "70000" all throw; the
            // message quotes at most 20 characters of the raw ID.
            if (!numeric || id < 1 || id > 65535)
                throw HostError(QStringLiteral("命令列表中的命令号[%1]无效").arg(a.value(QLatin1String("ID")).left(20)));
            list.commands.append({id, a.value(QLatin1String("FormClass")).toString(),
                                  a.value(QLatin1String("Caption")).toString()});
        }
        // This skips the rest of the current child, including anything nested in an Item, so the
        // next readNextStartElement reaches the following sibling. Children with other names are
        // skipped whole.
        reader.skipCurrentElement();
    }
    // A malformed document only ends the loop, so the reader's error is checked here, and any
    // entries already collected are dropped along with the throw.
    if (reader.hasError())
        throw HostError(QStringLiteral("命令列表无法解析: %1").arg(reader.errorString()));
    return list;
}

} // namespace qvhost
