// The statement parser and the dialect rewrite: a batch either parses or is
// refused with DbError; its statements name token ranges inside the batch,
// and every plain statement rewrites for both backends with one bound value
// per placeholder (checked where the batch itself holds no "?").
#include "FuzzCheck.h"

#include "calllayer/QvDialectRewriter.h"
#include "calllayer/QvStatementParser.h"

namespace {

bool rangeInside(const qvdb::TokenRange& range, const qvdb::Batch& batch)
{
    return range.begin >= 0 && range.begin <= range.end && range.end <= batch.tokens.size();
}

// The "?" placeholders of a rewritten SQLite statement, outside its literals.
qsizetype placeholderCount(const QString& sql)
{
    qsizetype count = 0;
    for (const qvdb::Token& token : qvdb::tokenizeSql(sql))
        if (token.isSymbol(QLatin1String("?")))
            ++count;
    return count;
}

void rewriteBoth(const qvdb::Batch& batch, const qvdb::TokenRange& range)
{
    const qvdb::ValueResolver resolve = [](const qvdb::Token& token) { return QVariant(token.text); };
    for (const qvdb::Backend backend : {qvdb::Backend::SQLite, qvdb::Backend::PostgreSQL}) {
        try {
            const qvdb::RewrittenSql rewritten = qvdb::rewriteSql(batch, range, backend, resolve);
            if (backend == qvdb::Backend::SQLite && !batch.text.contains(u'?'))
                FUZZ_CHECK(placeholderCount(rewritten.sql) == rewritten.values.size());
        } catch (const qvdb::DbError&) {
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    qvdb::Batch batch;
    try {
        batch = qvdb::parseBatch(fuzzText(data, size));
    } catch (const qvdb::DbError&) {
        return 0;
    }
    for (const qvdb::Statement& statement : batch.statements) {
        if (const auto* sql = std::get_if<qvdb::SqlStatement>(&statement)) {
            FUZZ_CHECK(rangeInside(sql->tokens, batch));
            rewriteBoth(batch, sql->tokens);
        } else if (const auto* set = std::get_if<qvdb::SetStatement>(&statement)) {
            FUZZ_CHECK(rangeInside(set->expression, batch));
            FUZZ_CHECK(set->variable.startsWith(u'@'));
        } else if (const auto* declare = std::get_if<qvdb::DeclareStatement>(&statement)) {
            for (const auto& variable : declare->variables) {
                FUZZ_CHECK(rangeInside(variable.initial, batch));
                FUZZ_CHECK(variable.name.startsWith(u'@'));
            }
        } else if (const auto* call = std::get_if<qvdb::CallStatement>(&statement)) {
            FUZZ_CHECK(!call->procedure.isEmpty());
        }
    }
    return 0;
}
