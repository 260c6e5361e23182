// The report layout reader: any text either raises ReportError (with the
// place of the fault) or gives a layout that, written back, reads again as
// the same layout and writes the same text.
#include "FuzzCheck.h"

#include "report/LayoutXml.h"
#include "report/ReportValue.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    qvreport::ReportLayout layout;
    try {
        layout = qvreport::readLayout(text);
    } catch (const qvreport::ReportError& e) {
        FUZZ_CHECK(e.text().startsWith(QStringLiteral("报表格式")));
        return 0;
    }
    const QString written = qvreport::writeLayout(layout);
    qvreport::ReportLayout again;
    try {
        again = qvreport::readLayout(written);
    } catch (const qvreport::ReportError&) {
        FUZZ_CHECK(!"a written layout must read again");
    }
    FUZZ_CHECK(again == layout);
    FUZZ_CHECK(qvreport::writeLayout(again) == written);
    return 0;
}
