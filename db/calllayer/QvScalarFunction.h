// dbo. scalar functions (dbo.GetCRMMode() and the like).
//
// PostgreSQL: real functions in the schema "dbo"; the call layer passes the
// call through unchanged.  SQLite has no schemas: the call layer writes
// dbo_Name( instead and installs dbo_Name on the connection, computing the
// value with the registered SELECT (arguments bound as ?1, ?2, ...).
#pragma once

#include "QvDbConnection.h"

#include <QString>

namespace qvdb {

struct ScalarFunctionDef {
    QString name;          // without "dbo."
    int argumentCount = 0;
    QString sqliteSelect;  // one SELECT giving one value, e.g. "SELECT x FROM t WHERE k = ?1"
};

// Names are case-insensitive; a second registration replaces the first.
void registerScalarFunction(ScalarFunctionDef def);

// Makes dbo_<name> callable on a SQLite connection, once per connection
// (later calls do nothing).  Throws DbError naming
// the function when none is registered under that name.
void installSqliteFunction(const Connection& connection, const QString& name);

} // namespace qvdb
