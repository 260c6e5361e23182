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
    // The versions this program knows, in order; numbers may leave gaps.
    static QList<int> knownVersions();
    // The highest version this program knows.
    static int latestVersion();
    // The version of the database: its highest applied version, 0 for an
    // empty one.  Reads only; an empty database stays empty.
    static int currentVersion(Connection& connection);
    // Every version applied to the database, in order.
    static QList<int> appliedVersions(Connection& connection);

    // Applies every missing version in order, each in its own transaction.
    // A database holding a version the program does not know is refused
    // with a DbError and left unchanged; a failing migration is rolled back
    // completely.
    static void migrate(Connection& connection);
    // The same, applying only versions up to `version` (an older database
    // for upgrade tests and tools).
    static void migrateTo(Connection& connection, int version);

private:
    static void ensureVersionTable(Connection& connection);
    static void applyVersion(Connection& connection, int version);
};

} // namespace qvdb
