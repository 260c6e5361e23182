// Splitting an SQL file into its statements.
#pragma once

#include <QString>
#include <QStringList>

namespace qvdb {

// The statements of `sqlText`, separated by ";" outside string literals,
// quoted names, comments and dollar-quoted bodies.  Statements holding only
// comments or blanks are left out; the separators are not kept.
QStringList splitSqlStatements(const QString& sqlText);

} // namespace qvdb
