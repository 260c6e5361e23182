// Running one statement with bound values on a qvdb::Connection.
#pragma once

#include "QvDbConnection.h"

#include <QSqlQuery>
#include <QVariant>
#include <QVariantList>

namespace qvdb {

// The value bound for `value`: date-times as "yyyy-MM-dd HH:mm:ss.zzz" text
// and dates as "yyyy-MM-dd" (the stored form on SQLite, a timestamp literal
// on PostgreSQL), Currency as exact decimal text with four decimals, Booleans
// as 1/0; anything else unchanged.
QVariant toBindValue(const QVariant& value);

// Prepares `sql` (positional "?" placeholders) as a forward-only query, binds
// `values` in order and runs it; a statement without values runs directly
// (DDL on PostgreSQL cannot be prepared).  Throws DbError with the driver's text and
// the statement.
QSqlQuery runBound(const Connection& connection, const QString& sql, const QVariantList& values);

// SQL expression for the server's local time with milliseconds.
QString currentTimestampSql(Backend backend);

} // namespace qvdb
