// Statements on a PostgreSQL connection run straight through libpq on the
// driver's connection (same session, same transaction as Qt SQL).  Values
// travel as parameters of one extended-protocol call, so a statement with
// values costs one round trip (Qt SQL prepares, executes and deallocates:
// three), and rows stay in libpq's own form: a loader reads each value's
// text without a QVariant.
//
// PostgresResult takes the complete result at once (it lives on while the
// connection runs other statements or closes); PostgresStream hands rows
// over one by one as the server sends them, so the reader stores rows while
// the server still produces the next ones.
#pragma once

#include "calllayer/QvResultSet.h"
#include "connection/QvDbConnection.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qvdb {

// The libpq connection behind a PostgreSQL connection; throws DbError for
// another backend.
pg_conn* postgresHandle(const Connection& connection);

// Prepares `sql` ("$1".."$n", `valueCount` values of types the server takes
// from their use) under `name` on the connection's session; false when the
// server refuses (the statement then runs unnamed and reports its error).
bool preparePostgresStatement(const Connection& connection, const QByteArray& name, const QString& sql, int valueCount);
// A statement prepared on the session that the server no longer runs as
// prepared: a table it reads changed its columns since.
class PreparedStatementOutdated : public DbError {
public:
    using DbError::DbError;
};

// Drops a statement prepared on the session; a refusal (the transaction
// failed) leaves it there, unused.
void deallocatePostgresStatement(const Connection& connection, const QByteArray& name);

class PostgresResult {
public:
    // Takes over a successful result the connection already received.
    explicit PostgresResult(pg_result* received);
    // Runs `sql` ("$1".."$n" placeholders, one value each, bound as
    // toBindValue gives them; without values the simple protocol, which also
    // runs DDL).  With `prepared` (statement text to name on this session)
    // the text is prepared on the session the first time and run by name
    // after.  Throws DbError with the server's text and the statement.
    PostgresResult(const Connection& connection, const QString& sql, const QVariantList& values,
                   QHash<QString, QByteArray>* prepared = nullptr);
    ~PostgresResult();
    PostgresResult(const PostgresResult&) = delete;
    PostgresResult& operator=(const PostgresResult&) = delete;

    // True for a statement that gives rows (a SELECT, a RETURNING clause).
    bool hasRows() const;
    int rowCount() const { return m_rowCount; }
    int columnCount() const;
    QString columnName(int column) const;
    ColumnType columnType(int column) const;
    // Rows changed by an INSERT, UPDATE or DELETE.
    qint64 rowsAffected() const;

    bool isNull(int row, int column) const;
    // The value's text form, UTF-8 (not for blobs).
    std::string_view text(int row, int column) const;
    // As Qt's driver gives it: bool, int (int2, int4), qlonglong (int8),
    // numeric as exact decimal text, double, QDate, QTime, QDateTime,
    // QByteArray (bytea), QString; a null of the column's type for NULL.
    QVariant value(int row, int column) const;
    bool rawValue(int row, int column, RawValue& value) const;

private:
    pg_result* m_result = nullptr;
    int m_rowCount = 0;
    std::vector<char> m_blobColumns;  // bytea: its text form is escaped
};

// A statement whose rows arrive while they are read (libpq's single-row
// mode).  Until its last row is read the connection runs nothing else: the
// connection's next statement first takes the remaining rows into memory
// (see StreamingRows).  A failure the server reports after some rows is
// raised by next().
class PostgresStream : public StreamingRows {
public:
    // Sends `sql` as PostgresResult does (by `prepared`, the name it was
    // prepared under on the session, when one is given) and waits for the
    // first row (or the statement's end).  Throws DbError, and
    // PreparedStatementOutdated outside a transaction when the prepared
    // statement no longer fits its tables (the text can run unnamed).
    static std::unique_ptr<PostgresStream> start(const Connection& connection, const QString& sql,
                                                 const QVariantList& values, const QByteArray& prepared = {});
    ~PostgresStream() override;

    // False for a statement without rows (see rowsAffected).
    bool hasRows() const { return m_hasRows; }
    qint64 rowsAffected() const { return m_rowsAffected; }
    const QStringList& columnNames() const { return m_columnNames; }
    const QList<ColumnType>& columnTypes() const { return m_columnTypes; }

protected:
    bool fetchNext() override;
    QVariant fetchedValue(int column) const override;
    bool fetchedRawValue(int column, RawValue& value) const override;
    int fetchedColumnCount() const override { return static_cast<int>(m_columnNames.size()); }
    void releaseStatement() override;

private:
    PostgresStream(const Connection& connection, const QString& sql, const QVariantList& values,
                   const QByteArray& prepared);
    // Reads what the statement still sends and frees the connection.
    void finish();

    pg_conn* m_handle;
    pg_result* m_rows = nullptr;  // the result in hand (one row in single-row mode)
    int m_index = -1;             // the current row in it
    QString m_sql;
    bool m_hasRows = false;
    bool m_finished = false;
    qint64 m_rowsAffected = -1;
    QStringList m_columnNames;
    QList<ColumnType> m_columnTypes;
    std::vector<char> m_blobColumns;
};

// A read sent in a pipeline: its text ("$1".."$n" placeholders) and values,
// and the name it is prepared under on the session (empty: sent unnamed).
struct PipelinedRead {
    QString sql;
    QVariantList values;
    QByteArray prepared;
};

// Sends every read at once and waits for all their results: one round trip
// for the lot.  With `snapshot` (only on a connection outside any
// transaction) they run in one read-only repeatable-read transaction, so all
// see the database as it was at one moment.  The complete results come in
// the order of the reads.  Throws DbError for the first read the server
// refused, and PreparedStatementOutdated (connection idle again) when that
// read ran by a name whose plan no longer fits its tables.
std::vector<std::unique_ptr<PostgresResult>> runPipelined(const Connection& connection,
                                                          const std::vector<PipelinedRead>& reads, bool snapshot);

// The rows of a complete result as a result's row source.
class PostgresRows : public RowSource {
public:
    explicit PostgresRows(std::unique_ptr<PostgresResult> result) : m_result(std::move(result)) {}

    bool next() override;
    QVariant value(int column) const override;
    bool rawValue(int column, RawValue& value) const override;
    qint64 rowsAhead() const override;

private:
    std::unique_ptr<PostgresResult> m_result;
    int m_row = -1;
};

} // namespace qvdb
