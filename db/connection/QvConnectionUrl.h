// Parses the connection URLs of qvdb::Connection and refuses secrets in them.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

namespace qvdb {

struct ConnectionUrl {
    Backend backend = Backend::SQLite;
    QString sqlitePath;          // ":memory:" for the in-memory database
    QString user;
    QString host;
    int port = -1;
    QString databaseName;
    QString connectOptions;      // libpq options as Qt's QPSQL driver takes them
    QString safeText;            // the URL as it may be logged

    // Throws DbError naming what is wrong with the URL.
    static ConnectionUrl parse(const QString& url);
};

} // namespace qvdb
