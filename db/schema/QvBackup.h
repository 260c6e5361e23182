// A copy of the embedded database taken while others keep working.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

namespace qvdb {

struct BackupOutcome {
    qint64 pages = 0;
    qint64 bytes = 0;
};

// Copies the SQLite database of `source` into the new file `targetFile`
// with SQLite's online backup: all pages in one read transaction, so the
// copy is one consistent moment and (in WAL mode) writers of other
// connections are not held up.  The copy is written to "<target>.part",
// checked (PRAGMA quick_check) and then renamed, so `targetFile` only ever
// appears complete.  Throws DbError for a PostgreSQL source (pg_dump backs up
// a server), an existing target and any failure; nothing is left behind then.
BackupOutcome backupSqlite(const Connection& source, const QString& targetFile);

} // namespace qvdb
