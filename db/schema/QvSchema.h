// The database schema of the finance module as numbered migrations, one file
// per version and backend, compiled into qvdb.  The table QvSchemaVersion
// keeps one row per version applied.
#pragma once

#include "connection/QvDbConnection.h"

#include <QList>
#include <QString>

namespace qvdb {

class Schema {
public:
    // The highest version this program knows.
    static int latestVersion();
    // Every version this program knows, ascending (numbers may be missing).
    static QList<int> knownVersions();
    // The version of the database: 0 for an empty one.
    static int currentVersion(Connection& connection);

    // Applies every known version not yet recorded in the database, in
    // ascending order, each in its own transaction.
    // A database newer than the program is refused with a DbError and left
    // unchanged; a failing migration is rolled back completely.
    static void migrate(Connection& connection);
    // The same, stopping at `version` (an older database for upgrade tests
    // and tools).
    static void migrateTo(Connection& connection, int version);

private:
    static void ensureVersionTable(Connection& connection);
    static void applyVersion(Connection& connection, int version);
};

} // namespace qvdb
