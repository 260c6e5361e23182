// The positional Format and FormatDateTime: any pattern either formats a
// fixed argument list or raises the module's Exception; nothing else
// escapes.  The first byte picks how many of the arguments are passed, so
// patterns also meet a list that runs out.
#include "FuzzCheck.h"

#include "frame/uQvException.h"
#include "frame/uQvFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const TVarRecs all{42,
                       QStringLiteral("票据"),
                       3.25,
                       Currency::fromRaw(-1234567),
                       Q_INT64_C(-9000000000),
                       true,
                       'x',
                       QVariant(QStringLiteral("12.5")),
                       -7,
                       0.0};
    const TVarRecs args = all.mid(0, data[0] % (all.size() + 1));
    const QString pattern = fuzzText(data + 1, size - 1);
    try {
        Format(pattern, args);
    } catch (const Exception& e) {
        FUZZ_CHECK(!e.Message().isEmpty());
    }
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9, 42));
    FormatDateTime(pattern, when);
    FormatDateTime(pattern, QDateTime());
    return 0;
}
