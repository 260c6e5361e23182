// The search window's configuration document: a text is refused with
// HostError or gives a configuration with a statement; written back as a
// document, that configuration reads again the same.
#include "FuzzCheck.h"

#include "DataPicker.h"

#include <QXmlStreamWriter>

namespace {

// Builds a document in the shape parsePickConfig reads. Booleans are written as "1" or "0", the
// flags become attributes of Win and Grid, and the statement becomes a Sql text element inside
// Grid.
QString written(const qvhost::PickConfig& config)
{
    QString text;
    QXmlStreamWriter xml(&text);
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    xml.writeStartElement(QStringLiteral("Configs"));
    // writeEmptyElement leaves Win open only for attributes, so SZ lands on Win and Grid becomes
    // its sibling under Configs.
    xml.writeEmptyElement(QStringLiteral("Win"));
    xml.writeAttribute(QStringLiteral("SZ"), flag(config.sizeable));
    xml.writeStartElement(QStringLiteral("Grid"));
    xml.writeAttribute(QStringLiteral("Head"), flag(config.header));
    xml.writeAttribute(QStringLiteral("RecNo"), flag(config.rowNumbers));
    xml.writeAttribute(QStringLiteral("AWS"), flag(config.autoWidth));
    xml.writeTextElement(QStringLiteral("Sql"), config.sql);
    xml.writeEndElement();
    xml.writeEndElement();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvhost::PickConfig config;
    try {
        config = qvhost::parsePickConfig(fuzzText(data, size));
    } catch (const qvhost::HostError&) {
        return 0;
    }
    // An accepted configuration must carry a statement that is not blank.
    FUZZ_CHECK(!config.sql.trimmed().isEmpty());
    qvhost::PickConfig again;
    try {
        again = qvhost::parsePickConfig(written(config));
    } catch (const qvhost::HostError&) {
        // Unlike the first parse, a refusal here fails the run, because the text was written from
        // a configuration that was accepted.
        FUZZ_CHECK(!"the configuration written back is refused");
    }
    FUZZ_CHECK(again.sql == config.sql);
    FUZZ_CHECK(again.sizeable == config.sizeable && again.header == config.header);
    FUZZ_CHECK(again.rowNumbers == config.rowNumbers && again.autoWidth == config.autoWidth);
    return 0;
}
