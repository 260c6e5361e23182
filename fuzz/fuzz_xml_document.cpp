// The host's XML document object: LoadXML accepts a text or reports it
// refused; an accepted document's own XML loads again to the same XML.
#include "FuzzCheck.h"

#include "XmlObjects.h"

namespace {

struct LoadResult {
    bool ok = false;
    QString xml;
};

LoadResult load(const QString& text)
{
    auto* document = new qvhost::XmlDocumentObject;
    LoadResult result;
    WordBool ok = QvFalse;
    FUZZ_CHECK(document->LoadXML(QvWide(text).in(), &ok) == S_OK);
    result.ok = ok != QvFalse;
    if (result.ok) {
        QvWide xml;
        FUZZ_CHECK(document->GetXML(xml.out()) == S_OK);
        result.xml = xml.toQString();
    }
    document->Release();
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const LoadResult first = load(fuzzText(data, size));
    if (!first.ok)
        return 0;
    const LoadResult second = load(first.xml);
    FUZZ_CHECK(second.ok);
    FUZZ_CHECK(second.xml == first.xml);
    return 0;
}
