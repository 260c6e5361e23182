// Running one statement with bound values on a qvdb::Connection.
#pragma once

#include "connection/QvDbConnection.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

namespace qvdb {

// The value bound for `value` on `backend`: date-times as
// "yyyy-MM-dd HH:mm:ss.zzz" text and dates as "yyyy-MM-dd" (the stored form on
// SQLite, a timestamp literal on PostgreSQL), Currency as it is stored there
// (SQLite: the integer count of 1/10000; PostgreSQL: exact decimal text with
// four decimals), Booleans as 1/0; anything else unchanged.  A text holding
// a NUL character is refused with DbError: SQLite would cut it there (a LIKE
// pattern would match every row) and PostgreSQL cannot store it.
QVariant toBindValue(const QVariant& value, Backend backend);

// Prepares `sql` (positional "?" placeholders), binds `values` in order and
// runs it; a statement without values runs directly (DDL on PostgreSQL cannot
// be prepared).  Throws DbError with the driver's text and the statement.
QSqlQuery runBound(const Connection& connection, const QString& sql, const QVariantList& values);

// SQL expression for the server's local time with milliseconds.
QString currentTimestampSql(Backend backend);

} // namespace qvdb
