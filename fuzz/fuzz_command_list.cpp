// The command list a plug-in hands the host (host command -1): a text is
// refused with HostError or gives commands whose numbers are menu commands
// (1 to 65535, never a control number); written back as a FormList, the
// list reads again the same.
#include "FuzzCheck.h"

#include "app/CommandList.h"
#include "QvComObject.h"

#include <QXmlStreamWriter>

namespace {

QString written(const qvhost::CommandList& list)
{
    QString text;
    QXmlStreamWriter xml(&text);
    xml.writeStartElement(QStringLiteral("FormList"));
    xml.writeAttribute(QStringLiteral("Ver"), list.version);
    for (const qvhost::CommandEntry& entry : list.commands) {
        xml.writeStartElement(QStringLiteral("Item"));
        xml.writeAttribute(QStringLiteral("ID"), QString::number(entry.id));
        xml.writeAttribute(QStringLiteral("FormClass"), entry.formClass);
        xml.writeAttribute(QStringLiteral("Caption"), entry.caption);
        xml.writeEndElement();
    }
    xml.writeEndElement();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvhost::CommandList list;
    try {
        list = qvhost::parseCommandList(fuzzText(data, size));
    } catch (const qvhost::HostError&) {
        return 0;
    }
    for (const qvhost::CommandEntry& entry : list.commands)
        FUZZ_CHECK(entry.id >= 1 && entry.id <= 65535);
    qvhost::CommandList again;
    try {
        again = qvhost::parseCommandList(written(list));
    } catch (const qvhost::HostError&) {
        return 0;  // texts XML cannot carry (a lone surrogate …)
    }
    FUZZ_CHECK(again.version == list.version);
    FUZZ_CHECK(again.commands.size() == list.commands.size());
    for (qsizetype i = 0; i < list.commands.size(); ++i) {
        FUZZ_CHECK(again.commands[i].id == list.commands[i].id);
        FUZZ_CHECK(again.commands[i].formClass == list.commands[i].formClass);
        FUZZ_CHECK(again.commands[i].caption == list.commands[i].caption);
    }
    return 0;
}
