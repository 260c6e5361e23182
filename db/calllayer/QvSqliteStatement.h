// A statement on a SQLite connection run straight on the driver's sqlite3
// handle (same connection, same transaction as Qt SQL), so large SELECTs
// stream without Qt's per-row cache: each value becomes a QVariant only when
// it is read.
#pragma once

#include "connection/QvDbConnection.h"
#include "calllayer/QvResultSet.h"

#include <QVariantList>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace qvdb {

// The sqlite3* behind a SQLite connection; throws DbError for another backend.
sqlite3* sqliteHandle(const Connection& connection);

class SqliteStatement {
public:
    // Prepares `sql` ("?" placeholders) and binds `values` as toBindValue
    // gives them.  Throws DbError with SQLite's text and the statement.
    SqliteStatement(const Connection& connection, const QString& sql, const QVariantList& values);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    int columnCount() const;
    QString columnName(int column) const;
    // The declared type of a column that is a table column, by SQLite's
    // affinity rules; Unknown for an expression and for TEXT.
    ColumnType columnType(int column) const;

    // Steps to the next row; throws DbError when the statement fails.
    bool next();
    // INTEGER as qlonglong, REAL as double, TEXT as QString, BLOB as
    // QByteArray, NULL as a null QVariant.
    QVariant value(int column) const;

    // Runs a statement without rows to its end; returns the rows changed.
    qint64 execute();

    // True for an INSERT, UPDATE, DELETE or REPLACE (also after WITH): a
    // statement that takes the write lock, unlike a SELECT, PRAGMA or DDL.
    bool changesRows() const;

private:
    [[noreturn]] void fail(const QString& what) const;

    sqlite3* m_db;
    sqlite3_stmt* m_statement = nullptr;
    QString m_sql;
    bool m_onRow = false;
    bool m_done = false;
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
    int fetchedColumnCount() const override { return m_statement->columnCount(); }
    void releaseStatement() override { m_statement.reset(); }

private:
    std::unique_ptr<SqliteStatement> m_statement;
};

} // namespace qvdb
