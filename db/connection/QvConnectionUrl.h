// Parses the connection URLs of qvdb::Connection and refuses secrets in them.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

namespace qvdb {

// How a SQLite file is opened ("?mode=" of a sqlite: URL).
enum class SqliteMode {
    Create,    // no mode, or mode=rwc: read and write, a missing file is created
    Existing,  // mode=rw: read and write, a missing file is an error
    ReadOnly,  // mode=ro: read only, a missing file is an error
};

struct ConnectionUrl {
    Backend backend = Backend::SQLite;
    QString sqlitePath;          // ":memory:" for the in-memory database
    SqliteMode sqliteMode = SqliteMode::Create;
    QString user;
    QString host;
    int port = -1;
    QString databaseName;
    QString connectOptions;      // libpq options as Qt's QPSQL driver takes them
    QString safeText;            // the URL as it may be logged

    // Throws DbError naming what is wrong with the URL; the error text never
    // repeats the URL or any part of it that could be a secret.
    static ConnectionUrl parse(const QString& url);
};

} // namespace qvdb
