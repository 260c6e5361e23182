// Currency::parse: any text either gives no value or a value whose
// four-decimal text (or a longer, zero-padded one) parses back to the same
// amount.
#include "FuzzCheck.h"

#include <QvCurrency.h>

#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<Currency> value = Currency::parse(text);
    if (!value)
        return 0;
    const std::string exact = value->toString(4);
    const std::optional<Currency> again = Currency::parse(exact);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->raw() == value->raw());
    const std::optional<Currency> padded = Currency::parse(value->toString(6));
    FUZZ_CHECK(padded.has_value() && padded->raw() == value->raw());
    return 0;
}
