// A statement on a SQLite connection run straight on the driver's sqlite3
// handle (same connection, same transaction as Qt SQL), so large SELECTs
// stream without Qt's per-row cache: each value becomes a QVariant only when
// it is read.
#pragma once

#include "connection/QvDbConnection.h"
#include "calllayer/QvResultSet.h"

#include <QHash>
#include <QStringList>
#include <unordered_map>
#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qvdb {

// The sqlite3* behind a SQLite connection; throws DbError for another backend.
sqlite3* sqliteHandle(const Connection& connection);

// A statement text with its hash, worked out once by a caller that runs the
// text again and again (the call layer's kept rewrites).
struct HashedSql {
    QString text;
    size_t hash = 0;

    HashedSql() = default;
    explicit HashedSql(const QString& sql) : text(sql), hash(qHash(sql)) {}
    HashedSql(const QString& sql, size_t knownHash) : text(sql), hash(knownHash) {}
    bool operator==(const HashedSql& other) const { return hash == other.hash && text == other.text; }
    struct Hasher {
        size_t operator()(const HashedSql& sql) const { return sql.hash; }
    };
};

// Prepared statements of one SQLite connection kept to run again, by text
// (SQLite compiles a statement in about the time it takes to run a short
// one), with their columns as last read.  With a capacity, the statement
// run least recently goes when one more would be kept.
class SqliteStatementCache {
public:
    struct Kept {
        sqlite3_stmt* statement = nullptr;
        quint64 lastUse = 0;
        bool inUse = false;
        // The columns as read when SQLite had compiled the statement
        // `compiled` times since it was prepared (-1: not read yet).
        QStringList columns;
        QList<ColumnType> types;
        int compiled = -1;
    };

    explicit SqliteStatementCache(qsizetype capacity = 0) : m_capacity(capacity) {}
    ~SqliteStatementCache();
    SqliteStatementCache(const SqliteStatementCache&) = delete;
    SqliteStatementCache& operator=(const SqliteStatementCache&) = delete;

    // The kept statement of that text, now the caller's until given back;
    // null when there is none or it is in use (the text runs nested).
    Kept* take(const HashedSql& sql);
    // Keeps a statement just prepared for a text that has none kept, as the
    // caller's until given back; null when the text has one (the caller
    // finalizes its own).
    Kept* keep(const HashedSql& sql, sqlite3_stmt* statement);
    // Takes a statement back, reset, for the next run of its text.
    void giveBack(Kept& kept);

private:
    void dropLeastRecent();

    qsizetype m_capacity;
    quint64 m_uses = 0;
    std::unordered_map<HashedSql, Kept, HashedSql::Hasher> m_kept;  // nodes stay where they are
};

class SqliteStatement {
public:
    // Prepares `sql` ("?" placeholders) and binds `values` as toBindValue
    // gives them; with a cache the prepared statement comes from it and goes
    // back to it.  A kept statement takes its first step at once: SQLite
    // compiles it again at that step when the schema changed since, and its
    // columns must be those of the statement it then is.  Alongside other
    // open statements, their rows stay unread where they are (SQLite runs
    // several at once) and this one too takes its first step at once, in
    // the read transaction they hold.  Throws DbError with SQLite's text and
    // the statement.
    SqliteStatement(const Connection& connection, const QString& sql, const QVariantList& values,
                    SqliteStatementCache* cache = nullptr, bool alongsideOpen = false);
    // The same for a text whose hash the caller keeps.
    SqliteStatement(const Connection& connection, const HashedSql& sql, const QVariantList& values,
                    SqliteStatementCache* cache, bool alongsideOpen);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int columnCount() const;
    const QStringList& columnNames();
    // The declared type of each column that is a table column, by SQLite's
    // affinity rules; Unknown for an expression and for TEXT.
    const QList<ColumnType>& columnTypes();

    // Steps to the next row; throws DbError when the statement fails.
    bool next();
    // INTEGER as qlonglong, REAL as double, TEXT as QString, BLOB as
    // QByteArray, NULL as a null QVariant.
    QVariant value(int column) const;
    // The same value as SQLite holds it (see RawValue); false outside a row.
    bool rawValue(int column, RawValue& value) const;

    // Runs a statement without rows to its end; returns the rows changed.
    qint64 execute();

    // True for an INSERT, UPDATE, DELETE or REPLACE (also after WITH): a
    // statement that takes the write lock, unlike a SELECT, PRAGMA or DDL.
    bool changesRows() const;

private:
    void prepare(const QVariantList& values);
    bool step();
    // The statement goes back to the cache, or is finalized.
    void release();
    [[noreturn]] void fail(const QString& what) const;

    static ColumnType declaredType(const char* declaration);
    // The columns as the statement now is (kept with a kept statement).
    SqliteStatementCache::Kept& columnsRead();

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    SqliteStatementCache* m_cache;
    SqliteStatementCache::Kept* m_kept = nullptr;
    SqliteStatementCache::Kept m_ownColumns;  // for a statement not kept
    HashedSql m_sql;
    bool m_onRow = false;
    bool m_done = false;
    bool m_steppedAhead = false;  // next() gives the step already taken
};

// The rows of a SELECT on SQLite as a result's streaming source.
class SqliteRows : public StreamingRows {
public:
    SqliteRows(const Connection& connection, std::unique_ptr<SqliteStatement> statement)
        : StreamingRows(connection), m_statement(std::move(statement))
    {
    }

protected:
    bool fetchNext() override { return m_statement->next(); }
    QVariant fetchedValue(int column) const override { return m_statement->value(column); }
    bool fetchedRawValue(int column, RawValue& value) const override { return m_statement->rawValue(column, value); }
    int fetchedColumnCount() const override { return m_statement->columnCount(); }
    void releaseStatement() override { m_statement.reset(); }

private:
    std::unique_ptr<SqliteStatement> m_statement;
};

} // namespace qvdb
