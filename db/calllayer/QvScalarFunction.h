// dbo. scalar functions (dbo.GetCRMMode() and the like).
//
// PostgreSQL: real functions in the schema "dbo"; the call layer passes the
// call through unchanged.  SQLite has no schemas: the call layer writes
// dbo_Name( instead and installs dbo_Name on the connection, computing the
// value with the registered SELECT (arguments bound as ?1, ?2, ...) or, for
// a function called once per row of large results, with native code.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

struct sqlite3_context;
struct sqlite3_value;

namespace qvdb {

// Computes a function's value in place of its SELECT (sqlite3_result_*).
using SqliteNativeFunction = void (*)(sqlite3_context* context, int argc, sqlite3_value** argv);

struct ScalarFunctionDef {
    QString name;          // without "dbo."
    int argumentCount = 0;
    QString sqliteSelect;  // one SELECT giving one value, e.g. "SELECT x FROM t WHERE k = ?1"
    // When set, runs instead of sqliteSelect: preparing the SELECT costs
    // microseconds per call.
    SqliteNativeFunction sqliteNative = nullptr;
};

// Names are case-insensitive; a second registration replaces the first.
void registerScalarFunction(ScalarFunctionDef def);

// Makes dbo_<name> callable on a SQLite connection, once per connection
// (later calls do nothing).  Throws DbError naming
// the function when none is registered under that name.
void installSqliteFunction(const Connection& connection, const QString& name);

} // namespace qvdb
