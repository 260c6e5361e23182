// The numbered read scripts, compiled into qvdb from db/scripts.  A script
// that cannot be the same text on both backends has its variant in
// db/scripts/sqlite/N.sql or db/scripts/postgresql/N.sql, which wins over
// db/scripts/N.sql.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

namespace qvdb {

// The text of script `number` for `backend`; throws DbError when there is none.
QString scriptText(int number, Backend backend);

} // namespace qvdb
