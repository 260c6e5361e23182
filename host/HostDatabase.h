// The database quorvia works on: where the embedded default lives, and
// bringing a database up to date (migrated, and seeded with demo data when
// it holds nobody yet).
#pragma once

#include "QvComObject.h"
#include "demo/QvDemoData.h"

#include <QString>

namespace qvhost {

struct DatabaseSetup {
    QString url;
    int demoDays = 30;
    QString demoPasswordSetting;   // empty: QUORVIA_DEMO_PASSWORD or a generated one
    int passwordIterations = 0;    // 0: the standard count (tests use fewer)
};

struct PreparedDatabase {
    QString safeUrl;               // never with a password
    int versionBefore = 0;         // 0: the database was empty
    int version = 0;
    bool seeded = false;
    qvdb::DemoPassword demoPassword;  // set when seeded
    qvdb::DemoSummary summary;        // set when seeded
};

// "<XDG data>/quorvia", e.g. ~/.local/share/quorvia.
QString defaultDataFolder();
// "sqlite:<XDG data>/quorvia/quorvia.db".
QString defaultDatabaseUrl();
// The file of a "sqlite:" URL; empty for other URLs.
QString sqliteFileOf(const QString& url);

// Opens the database (creating the folder of a SQLite file), applies the
// missing schema versions and, when it has no users and no staff, seeds the
// demo data.  An existing database is only migrated, never rebuilt.  Throws
// HostError with a text fit for the user.
PreparedDatabase prepareDatabase(const DatabaseSetup& setup);

// The lines quorvia prints about a prepared database (the generated demo
// password included, once).
QStringList describePreparedDatabase(const PreparedDatabase& prepared);

} // namespace qvhost
