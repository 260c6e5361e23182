// The result of one statement text run through the call layer: its columns,
// a forward cursor over its rows and the rows affected.
#pragma once

#include "connection/QvDbConnection.h"

#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <string_view>

namespace qvdb {

// The type of a result column as the database gives it.  Unknown where it
// gives none: a SQLite expression, or a SQLite TEXT column (date-times are
// stored as text there); readers then take the type from the values.
enum class ColumnType { Unknown, Integer, LargeInt, Numeric, Float, Boolean, Text, Date, Time, DateTime, Blob };

// The type a value of a computed row (a procedure's result, a selected
// variable) gives its column; Unknown for a null.
ColumnType columnTypeOfValue(const QVariant& value);
// Per column, the type of its first non-null value in `rows`.
QList<ColumnType> columnTypesOfRows(qsizetype columnCount, const QList<QVariantList>& rows);
// A PostgreSQL type (its OID, as the driver reports it for a field) and,
// for numeric, its scale (-1 when the type has none).
ColumnType postgresColumnType(int typeOid, int scale = -1);

// A value of the current row as the database hands it over, for loaders
// that store it without making a QVariant first.  Text is UTF-8; on
// PostgreSQL every value but a blob comes as its text form ("42", "t",
// "2024-03-01", "12.5000").  The bytes stay valid until the cursor moves.
struct RawValue {
    enum class Kind { Null, Integer, Float, Text, Blob };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    std::string_view bytes;
};

// Where the rows of a result come from.
class RowSource {
public:
    virtual ~RowSource() = default;
    // Moves to the next row; false after the last.
    virtual bool next() = 0;
    // A value of the current row (a null QVariant outside a row).
    virtual QVariant value(int column) const = 0;
    // The same value without a QVariant; false when this source has no such
    // form for it (the caller reads value() instead).
    virtual bool rawValue(int /*column*/, RawValue& /*value*/) const { return false; }
    // Rows after the current one, -1 while unknown (rows still streaming).
    virtual qint64 rowsAhead() const { return -1; }
};

// Rows read from the database as the cursor moves.  Before its connection
// runs another statement (or closes) the rows not yet read are taken into
// memory, so reading goes on unchanged.
class StreamingRows : public RowSource, public OpenCursor {
public:
    explicit StreamingRows(const Connection& connection);
    ~StreamingRows() override;
    StreamingRows(const StreamingRows&) = delete;
    StreamingRows& operator=(const StreamingRows&) = delete;

    bool next() final;
    QVariant value(int column) const final
    {
        if (!m_buffered)
            return fetchedValue(column);
        return m_index >= 0 && m_index < m_buffer.size() ? m_buffer.at(m_index).value(column) : QVariant();
    }
    bool rawValue(int column, RawValue& value) const final { return !m_buffered && fetchedRawValue(column, value); }
    void bufferRemainingRows() final;

protected:
    virtual bool fetchNext() = 0;
    virtual QVariant fetchedValue(int column) const = 0;
    virtual bool fetchedRawValue(int column, RawValue& value) const = 0;
    virtual int fetchedColumnCount() const = 0;
    // Called once the rows are buffered: the database statement can go.
    virtual void releaseStatement() = 0;

private:
    const Connection* m_connection;
    bool m_onRow = false;
    bool m_finished = false;
    bool m_buffered = false;
    QList<QVariantList> m_buffer;
    qsizetype m_index = -1;
};

class ResultSet {
public:
    ResultSet() = default;
    ResultSet(std::unique_ptr<RowSource> rows, QStringList columns, QList<ColumnType> types);
    // Rows computed by the call layer or a procedure; without types each
    // column takes the type of its first non-null value.
    ResultSet(QStringList columns, QList<QVariantList> rows, QList<ColumnType> types = {});
    explicit ResultSet(qint64 rowsAffected) : m_rowsAffected(rowsAffected) {}

    ResultSet(ResultSet&&) noexcept = default;
    ResultSet& operator=(ResultSet&&) noexcept = default;

    bool hasColumns() const { return !m_columns.isEmpty(); }
    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    // Case-insensitive; -1 when there is no such column.
    int columnIndex(const QString& name) const;
    ColumnType columnType(int column) const { return m_types.value(column, ColumnType::Unknown); }

    // Moves to the next row; false after the last.
    bool next() { return m_rows && m_rows->next(); }
    QVariant value(int column) const { return m_rows ? m_rows->value(column) : QVariant(); }
    // See RowSource::rawValue.
    bool rawValue(int column, RawValue& value) const { return m_rows && m_rows->rawValue(column, value); }
    // Rows after the current one, -1 while unknown.
    qint64 rowsAhead() const { return m_rows ? m_rows->rowsAhead() : 0; }
    // Throws DbError for an unknown column name.
    QVariant value(const QString& name) const;

    // Rows changed by the last INSERT, UPDATE or DELETE of the text; -1 when
    // unknown.
    qint64 rowsAffected() const { return m_rowsAffected; }

private:
    QStringList m_columns;
    QList<ColumnType> m_types;
    std::unique_ptr<RowSource> m_rows;
    qint64 m_rowsAffected = -1;
};

} // namespace qvdb
