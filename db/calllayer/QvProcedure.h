// Stored procedures of the finance module: C++ functions registered by name
// and run by the call layer inside one transaction each.
#pragma once

#include "connection/QvDbConnection.h"
#include "calllayer/QvResultSet.h"

#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

namespace qvdb {

enum class ParamDirection { Input, Output, InputOutput };

struct ProcedureParam {
    QString name;
    ParamDirection direction = ParamDirection::Input;
};

// What a procedure body works with: its connection (a write transaction is
// open), the argument values, its output values and optional result rows.
// Every statement runs with bound values.
class ProcedureContext {
public:
    ProcedureContext(Connection& connection, const QList<ProcedureParam>& params, QVariantList arguments);

    Connection& connection() { return m_connection; }
    Backend backend() const { return m_connection.backend(); }

    // The value passed for a declared parameter (case-insensitive); throws
    // DbError for a name the procedure does not declare.
    QVariant input(const QString& name) const;
    // Sets an Output or InputOutput parameter; throws DbError otherwise.
    void setOutput(const QString& name, const QVariant& value);

    // `sql` uses "?" placeholders, bound in order.  Throws DbError.
    QSqlQuery query(const QString& sql, const QVariantList& values = {});
    // Rows affected by an INSERT, UPDATE or DELETE.
    int execute(const QString& sql, const QVariantList& values = {});
    // First column of the first row; a null QVariant when there is no row.
    QVariant scalar(const QString& sql, const QVariantList& values = {});
    // A SELECT whose rows stay locked until the procedure's transaction ends:
    // "FOR UPDATE" on PostgreSQL; on SQLite the BEGIN IMMEDIATE of the
    // procedure already holds the database's write lock.
    QSqlQuery selectForUpdate(const QString& sql, const QVariantList& values = {});
    // SQL expression for the server's local time with milliseconds.
    QString currentTimestampSql() const;

    // The procedure's one result set (as a SELECT at its end would give).
    // Without types each column takes the type of its first non-null value;
    // give them where a column may be all null or holds amounts (Currency
    // values are typed Numeric by themselves).
    void setResult(QStringList columns, QList<QVariantList> rows, QList<ColumnType> types = {});

    // Read by the call layer after the body ran.
    QVariant parameterValue(int index) const { return m_values.at(index); }
    const QStringList& resultColumns() const { return m_resultColumns; }
    const QList<QVariantList>& resultRows() const { return m_resultRows; }
    const QList<ColumnType>& resultTypes() const { return m_resultTypes; }

private:
    int indexOf(const QString& name) const;

    Connection& m_connection;
    const QList<ProcedureParam>& m_params;
    QVariantList m_values;
    QStringList m_resultColumns;
    QList<QVariantList> m_resultRows;
    QList<ColumnType> m_resultTypes;
};

struct ProcedureDef {
    QString name;
    QList<ProcedureParam> params;
    std::function<void(ProcedureContext&)> body;
};

// Names are case-insensitive; a second registration of a name replaces the
// first.  Thread-safe.
void registerProcedure(ProcedureDef def);
std::optional<ProcedureDef> findProcedure(const QString& name);

} // namespace qvdb
