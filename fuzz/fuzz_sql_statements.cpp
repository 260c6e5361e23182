// The SQL file splitter: every statement is a piece of the file, in order,
// holds code, and splits again into itself alone.
#include "FuzzCheck.h"

#include "schema/QvSqlStatements.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = fuzzText(data, size);
    const QStringList statements = qvdb::splitSqlStatements(text);
    qsizetype from = 0;
    for (const QString& statement : statements) {
        FUZZ_CHECK(!statement.isEmpty());
        FUZZ_CHECK(statement == statement.trimmed());
        const qsizetype at = text.indexOf(statement, from);
        FUZZ_CHECK(at >= 0);
        from = at + statement.size();
        FUZZ_CHECK(qvdb::splitSqlStatements(statement) == QStringList{statement});
    }
    return 0;
}
