// The issue-range packet reader: a packet is refused with DbError or gives
// the one row; a document type declaration or an entity reference is never
// accepted.
#include "FuzzCheck.h"
#include "FuzzXml.h"

#include "procedures/QvIssueRanges.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString xml = fuzzText(data, size);
    try {
        qvdb::readIssueRangePacket(xml);
    } catch (const qvdb::DbError&) {
        return 0;
    }
    FUZZ_CHECK(!xmlDeclaresTypeOrEntity(xml));
    return 0;
}
