// The statement tokenizer: the tokens cover the text in order without
// overlapping, and what lies between them is blanks and comments only.
#include "FuzzCheck.h"

#include "connection/QvDbConnection.h"
#include "calllayer/QvSqlTokenizer.h"

// Checks the SQL tokenizer on arbitrary text. Input refused with DbError is skipped. Otherwise
// each token must be non-empty, start at or after the previous token's end and stay inside the
// text. The stretch before each token, and the one after the last, must trim to nothing or begin
// with a comment, and spaceBefore is set exactly when that stretch is not empty.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    QList<qvdb::Token> tokens;
    try {
        tokens = qvdb::tokenizeSql(text);
    } catch (const qvdb::DbError&) {
        return 0;
    }
    qsizetype end = 0;
    for (const qvdb::Token& token : tokens) {
        FUZZ_CHECK(token.length > 0);
        FUZZ_CHECK(token.offset >= end);
        FUZZ_CHECK(token.offset + token.length <= text.size());
        const QString gap = text.mid(end, token.offset - end).trimmed();
        FUZZ_CHECK(gap.isEmpty() || gap.startsWith(QLatin1String("--")) || gap.startsWith(QLatin1String("/*")));
        FUZZ_CHECK(token.spaceBefore == (token.offset > end));
        const QString source = text.mid(token.offset, token.length);
        if (token.kind == qvdb::TokenKind::Word || token.kind == qvdb::TokenKind::Number
            || token.kind == qvdb::TokenKind::Symbol || token.kind == qvdb::TokenKind::Variable
            || token.kind == qvdb::TokenKind::SystemVariable)
            FUZZ_CHECK(token.text == source);
        // A parameter's source may carry a prefix that its text leaves out; only the end has to
        // match.
        if (token.kind == qvdb::TokenKind::Parameter)
            FUZZ_CHECK(source.endsWith(token.text));
        end = token.offset + token.length;
    }
    const QString tail = text.mid(end).trimmed();
    FUZZ_CHECK(tail.isEmpty() || tail.startsWith(QLatin1String("--")) || tail.startsWith(QLatin1String("/*")));
    return 0;
}
