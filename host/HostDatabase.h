// The database quorvia works on: where the embedded default lives, and
// bringing a database up to date.  Only two starts create data: the first
// start of the embedded default (demo data) and --init-db (demo data on
// request, else one administrator whose password the user chose).  A
// database named with --db must already hold the finance schema.
#pragma once

#include "QvComObject.h"
#include "demo/QvDemoData.h"
#include "schema/QvPasswordHash.h"

#include <QString>

#include <functional>

namespace qvhost {

enum class DatabaseUse {
    DefaultEmbedded,  // quorvia's own SQLite file: created with demo data when it is new
    Existing,         // --db: must hold the schema already; only migrated
    Initialise,       // --init-db: created and migrated; demo data or one administrator
};

struct DatabaseSetup {
    QString url;
    DatabaseUse use = DatabaseUse::Existing;
    int demoDays = 30;                // DefaultEmbedded, and Initialise with demo data
    bool demoData = false;            // Initialise: demo data instead of the administrator
    QString demoPasswordSetting;      // empty: QUORVIA_DEMO_PASSWORD or a generated one
    // Initialise without demo data: asked for the password of "admin" when
    // the database holds nobody yet (never otherwise); throws HostError when
    // there is none to be had.
    std::function<QString()> administratorPassword;
    qvdb::HashCost passwordCost = qvdb::HashCost::Standard;  // tests use the minimum
};

struct PreparedDatabase {
    QString safeUrl;               // never with a password
    int versionBefore = 0;         // 0: the database was empty
    int version = 0;
    bool seeded = false;           // demo data was made
    bool administratorCreated = false;
    qvdb::DemoPassword demoPassword;  // set when seeded
    qvdb::DemoSummary summary;        // set when seeded
};

// The shortest administrator password --init-db takes.
constexpr int MinimumAdministratorPassword = 8;

// "<XDG data>/quorvia", e.g. ~/.local/share/quorvia.
QString defaultDataFolder();
// "sqlite:<XDG data>/quorvia/quorvia.db".
QString defaultDatabaseUrl();
// The file of a "sqlite:" URL (without its options); empty for other URLs.
QString sqliteFileOf(const QString& url);

// Opens the database as `setup.use` says, applies the missing schema
// versions and creates what that use creates.  An existing database is only
// migrated, never rebuilt.  Throws HostError with a text fit for the user
// (never the URL's secrets); a refused database is left as it was.
PreparedDatabase prepareDatabase(const DatabaseSetup& setup);

// The lines quorvia prints about a prepared database (the generated demo
// password included, once).
QStringList describePreparedDatabase(const PreparedDatabase& prepared);

} // namespace qvhost
