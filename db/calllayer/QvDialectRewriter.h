// Turns the tokens of one plain SQL statement into the backend's dialect:
// ":name" placeholders and @variables become bound values, getdate() the
// server's local time, isnull( coalesce(, TOP n a LIMIT n at the end of its
// select, [names] quoted names, dbo. functions calls the backend can make.
// Works on tokens only, so nothing inside a string literal is ever changed.
#pragma once

#include "connection/QvDbConnection.h"
#include "calllayer/QvStatementParser.h"

#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <functional>

namespace qvdb {

struct RewrittenSql {
    QString sql;                       // positional placeholders ("?" or "$n")
    QVariantList values;               // one per placeholder, in order
    QStringList scalarFunctions;       // names of the dbo. functions called
    QHash<QString, QString> spellings; // lower-case identifier -> as written
};

// Resolves a Parameter or Variable token to its value; throws DbError when
// it has none.
using ValueResolver = std::function<QVariant(const Token&)>;

// PostgreSQL folds unquoted names to lower case, so [Name] and "Name" are
// written there in lower case too; on SQLite names keep their case.
// dbo.Name( stays as written on PostgreSQL (functions in the schema dbo) and
// becomes dbo_Name( on SQLite (functions registered on the connection).
RewrittenSql rewriteSql(const Batch& batch, TokenRange range, Backend backend, const ValueResolver& resolve);

} // namespace qvdb
