// quorvia --backup FILE [--db URL]: a copy of the embedded database taken
// while workstations keep working.
#pragma once

#include <QString>

namespace qvhost {

// Copies the SQLite database at `url` (empty: the default one) into the new
// file `file` and says where, how large.  Answers ExitOk, ExitUsage for a
// PostgreSQL URL (pg_dump backs up a server) or an existing file,
// ExitDatabaseFailed when the database is missing or the copy fails.
int backupDatabase(const QString& url, const QString& file);

} // namespace qvhost
