// Parses the connection URLs of qvdb::Connection and refuses secrets in them.
#pragma once

#include "connection/QvDbConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace qvdb {

// How a SQLite file is opened ("?mode=" of a sqlite: URL).
enum class SqliteMode {
    Create,    // no mode, or mode=rwc: read and write, a missing file is created
    Existing,  // mode=rw: read and write, a missing file is an error
    ReadOnly,  // mode=ro: read only, a missing file is an error
};

// PostgreSQL URLs may list several servers, as libpq does:
// "postgresql://user@standby:5433,primary:5432/db?target_session_attrs=…";
// libpq tries them in order.
struct ConnectionUrl {
    Backend backend = Backend::SQLite;
    QString sqlitePath;          // ":memory:" for the in-memory database
    SqliteMode sqliteMode = SqliteMode::Create;
    QString user;
    QString host;                // several servers: "a,b" (libpq's host list)
    int port = -1;               // several servers: -1, the ports are an option
    QStringList servers;         // each server as written: "host", "host:port", "[v6]:port"
    QString databaseName;
    QList<std::pair<QString, QString>> options;  // the URL's query, checked
    QString connectOptions;      // libpq options as Qt's QPSQL driver takes them
    QString safeText;            // the URL as it may be logged

    // Throws DbError naming what is wrong with the URL; the error text never
    // repeats the URL or any part of it that could be a secret.
    static ConnectionUrl parse(const QString& url);

    // The text of a PostgreSQL URL from its parts (no password, ever).
    static QString postgresText(const QString& user, const QStringList& servers, const QString& databaseName,
                                const QList<std::pair<QString, QString>>& options);
};

} // namespace qvdb
