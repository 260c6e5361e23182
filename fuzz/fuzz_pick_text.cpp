// The text typed into the search window: refused with HostError (too long,
// or holding a NUL) or bound as one LIKE pattern; the statement itself is
// the same whatever was typed, and the pattern gives back the typed text.
#include "FuzzCheck.h"

#include "DataPicker.h"

namespace {

const qvhost::PickStatement Base{QStringLiteral("SELECT BCE02, BCE03 FROM BCE1 WHERE BCK01 = :PickArg1"),
                                 {{QStringLiteral("PickArg1"), QVariant(1)}}};
const QStringList Searchable = {QStringLiteral("BCE02"), QStringLiteral("BCE03")};

// The typed text inside a pattern '%…%' with '\' escaping '%', '_' and '\'.
QString unescaped(const QString& pattern)
{
    QString text;
    for (qsizetype i = 1; i + 1 < pattern.size(); ++i) {
        if (pattern[i] == QLatin1Char('\\'))
            ++i;
        text += pattern[i];
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString typed = fuzzText(data, size);
    qvhost::PickStatement statement;
    try {
        statement = qvhost::filteredStatement(Base, Searchable, typed);
    } catch (const qvhost::HostError& e) {
        FUZZ_CHECK(e.hr() == E_INVALIDARG);
        FUZZ_CHECK(typed.size() > qvhost::MaxSearchTextLength || typed.contains(QChar(0)));
        return 0;
    }
    FUZZ_CHECK(typed.size() <= qvhost::MaxSearchTextLength && !typed.contains(QChar(0)));
    if (typed.isEmpty()) {
        FUZZ_CHECK(statement.values.size() == Base.values.size());
        return 0;
    }
    static const qvhost::PickStatement reference = qvhost::filteredStatement(Base, Searchable, QStringLiteral("x"));
    FUZZ_CHECK(statement.sql == reference.sql);
    FUZZ_CHECK(statement.values.size() == Base.values.size() + 1);
    const auto& [name, pattern] = statement.values.last();
    FUZZ_CHECK(name == QStringLiteral("PickText"));
    const QString text = pattern.toString();
    FUZZ_CHECK(text.startsWith(QLatin1Char('%')) && text.endsWith(QLatin1Char('%')));
    FUZZ_CHECK(unescaped(text) == typed);
    return 0;
}
