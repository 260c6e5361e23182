// A statement on a PostgreSQL connection run straight through libpq on the
// driver's connection (same session, same transaction as Qt SQL).  Values
// travel as parameters of one extended-protocol call, so a statement with
// values costs one round trip (Qt SQL prepares, executes and deallocates:
// three).  The complete result stays in libpq's own form: a loader reads
// each value's text without a QVariant, and the result lives on while the
// connection runs other statements or closes.
#pragma once

#include "calllayer/QvResultSet.h"
#include "connection/QvDbConnection.h"

#include <QByteArray>
#include <QHash>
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

class PostgresResult {
public:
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
    std::vector<bool> m_blobColumns;  // bytea: its text form is escaped
};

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
