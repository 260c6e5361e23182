// quorvia's start-up from a parsed command line to the shown frame: the
// database, the login, the module and the frame's menu.  main and the tests
// that drive quorvia in-process go through the same steps.
#pragma once

#include "app/HostSession.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace qvhost {

class MainFrame;

enum QuorviaExit {
    ExitOk = 0,
    ExitUsage = 1,
    ExitModuleNotLoaded = 2,
    ExitCommandFailed = 3,
    ExitDatabaseFailed = 4,
    ExitNotLoggedIn = 5
};

struct StartOptions {
    QString databaseUrl;      // empty: the embedded default; else it must hold the schema
    QString readDatabaseUrl;  // --read-db: a PostgreSQL hot standby for lists and reports
    int demoDays = 30;        // demo data of the embedded default's first start
    QString userCode;         // --user
    bool unattended = false;  // --screenshot, --tour: never ask
};

void printError(const QString& text);
void printLines(const QStringList& lines);

// The demo users' password: the setting "Demo/Password" of quorvia.ini in
// the config folder, else QUORVIA_DEMO_PASSWORD, else a generated one.
QString demoPasswordSetting();

// The hot standby lists and reports read from: the setting "Database/ReadUrl"
// of quorvia.ini in the config folder; empty when none.
QString readDatabaseSetting();

// The password of the administrator of a new production database:
// QUORVIA_PASSWORD, else asked twice on the terminal without echo.  Throws
// HostError when there is neither.
QString administratorPassword();

// --init-db: creates and migrates the database at `url`; with demo days
// seeds demo data, without them adds the administrator "admin" with the
// password of administratorPassword().  Prints where; answers a QuorviaExit.
int initDatabase(const QString& url, std::optional<int> demoDays);

// Prepares the database (the embedded default is created and seeded on its
// first start; a --db database must hold the schema), says where it is and
// where lists and reports read from, opens it and logs in: --user with QUORVIA_PASSWORD, else the login dialog
// (never for unattended runs).  Answers a QuorviaExit.
int openDatabaseAndLogIn(HostSession& session, const StartOptions& options);

// Loads the module; says why not.  Answers a QuorviaExit.
int loadModule(HostSession& session);

// The command menu from the module's list; unattended runs answer message
// boxes with their default button and print them, and count the error
// messages into *errorsShown (when given) so the run can end in failure.
void prepareFrame(MainFrame& frame, HostSession& session, bool unattended, int* errorsShown = nullptr);

} // namespace qvhost
