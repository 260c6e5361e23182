// A database connection of the finance module: the embedded SQLite file or a
// shared PostgreSQL server, both reached through Qt SQL.
#pragma once

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <memory>
#include <stdexcept>

namespace qvdb {

class WriterQueue;

enum class Backend { SQLite, PostgreSQL };

// A database failure with a text fit for the user's message box.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// A result still streaming rows from a connection.  Before the connection
// runs another statement it takes its remaining rows into memory: PostgreSQL
// would drop them, and on SQLite the open read would keep a write of this
// connection from starting once another workstation has written.
class WriterTurn;

// What the call layer keeps on a connection to run its statements again
// (prepared statements); it goes before the connection closes.
class ConnectionCache {
public:
    virtual ~ConnectionCache() = default;
};

class OpenCursor {
public:
    virtual void bufferRemainingRows() = 0;

protected:
    ~OpenCursor() = default;
};

// One Qt SQL connection under a unique connection name.  Not shared between
// threads: each thread (or workstation) opens its own.
//
// URLs: "sqlite:/abs/path/file.db[?mode=ro|rw|rwc]" (rw and ro never create
// the file; see SqliteMode), "sqlite::memory:",
// "postgresql://user@host:port/dbname[?key=value&...]".  A password inside a
// URL is refused: libpq reads it from PGPASSWORD or the password file
// (PGPASSFILE, ~/.pgpass), so it never appears in a logged text.
class Connection {
public:
    static std::unique_ptr<Connection> open(const QString& url);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Backend backend() const { return m_backend; }
    QSqlDatabase database() const;
    // The driver's own handle (sqlite3*, PGconn*), looked up once: it stays
    // the same while the connection is open.
    const QVariant& driverHandle() const;
    QString connectionName() const { return m_name; }
    QString safeUrl() const { return m_safeUrl; }

    // Opens a write transaction: SQLite BEGIN IMMEDIATE (takes the write lock
    // at once, so what is read stays valid until commit), PostgreSQL BEGIN.
    // Inside an open transaction it sets a savepoint instead, so an inner
    // rollback undoes only the inner work.  Writers to one SQLite file take
    // turns: connections of this process first among themselves (see
    // WriterTurn), so the next starts as soon as the last one ends instead of
    // when SQLite's busy wait next looks (it sleeps up to 100 ms between
    // looks), then with every other process in the order they asked (the
    // file's writer queue, see QvWriterQueue.h), so a workstation drawing
    // numbers non-stop cannot starve another's save.
    void beginWrite();
    void commit();
    // Undoes the innermost level; nothing when no transaction is open.
    void rollback();
    // Undoes every open level.
    void rollbackAll();
    bool inTransaction() const { return m_depth > 0; }

    // Streaming results register here while they stream; every statement on
    // the connection first buffers them (see OpenCursor).
    void addOpenCursor(OpenCursor* cursor) const { m_openCursors.append(cursor); }
    void removeOpenCursor(OpenCursor* cursor) const { m_openCursors.removeOne(cursor); }
    void bufferOpenCursors() const;

    // The call layer's cache on this connection (empty until it makes one).
    std::unique_ptr<ConnectionCache>& cache() const { return m_cache; }

private:
    Connection(Backend backend, QString name, QString safeUrl);
    void runControl(const QString& statement);
    void takeTurn();
    void endTurn();
    void rollbackAndEndTurn();

    Backend m_backend;
    QString m_name;
    QString m_safeUrl;
    QString m_queuedFile;  // the SQLite file whose writers queue; empty: none
    std::unique_ptr<WriterQueue> m_writerQueue;
    int m_depth = 0;
    std::shared_ptr<WriterTurn> m_writerTurn;  // a SQLite file's; none for memory and PostgreSQL
    bool m_hasTurn = false;
    mutable QList<OpenCursor*> m_openCursors;
    mutable std::unique_ptr<ConnectionCache> m_cache;
    mutable QVariant m_driverHandle;
};

} // namespace qvdb
