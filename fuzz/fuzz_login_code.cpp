// The code typed into the login: either no user can have it, or it is the
// trimmed text of 1 to 64 characters with no control, format or unassigned
// character (so no NUL reaches a statement), and reading it again keeps it.
#include "FuzzCheck.h"

#include "LoginService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = fuzzText(data, size);
    const std::optional<QString> code = qvhost::loginCodeOf(typed);
    if (!code)
        return 0;
    FUZZ_CHECK(!code->isEmpty() && code->size() <= qvhost::MaxLoginCodeLength);
    FUZZ_CHECK(*code == typed.trimmed());
    FUZZ_CHECK(*code == code->trimmed());
    for (const QChar c : *code) {
        FUZZ_CHECK(!c.isNull());
        FUZZ_CHECK(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format);
        FUZZ_CHECK(!c.isSurrogate());
    }
    FUZZ_CHECK(qvhost::loginCodeOf(*code) == code);
    return 0;
}
