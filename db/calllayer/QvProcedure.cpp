/*
 * Keeps one process-wide table of procedure definitions keyed by lower-cased name behind a mutex,
 * and implements the context a procedure body works through. A caller finds a definition by name,
 * builds a ProcedureContext from that definition's parameter list and the arguments, runs the
 * body, then reads the values back by position. The context finds a parameter by its position in
 * the declared list and uses that same position in the values list, so the arguments must come in
 * declaration order. Every statement helper runs through runBound on the context's one connection.
 */
#include "calllayer/QvProcedure.h"

#include "connection/QvBoundQuery.h"

#include <QMutex>

namespace qvdb {

namespace {

struct ProcedureRegistry {
    QMutex mutex;
    QHash<QString, ProcedureDef> procedures;
};

ProcedureRegistry& registry()
{
    // A function-local static is built once, on first use, even when threads race to reach it.
    static ProcedureRegistry instance;
    return instance;
}

} // namespace

void registerProcedure(ProcedureDef def)
{
    ProcedureRegistry& r = registry();
    const QMutexLocker lock(&r.mutex);
    const QString key = def.name.toLower();
    r.procedures.insert(key, std::move(def));
}

std::optional<ProcedureDef> findProcedure(const QString& name)
{
    ProcedureRegistry& r = registry();
    const QMutexLocker lock(&r.mutex);
    const auto it = r.procedures.constFind(name.toLower());
    if (it == r.procedures.cend())
        return std::nullopt;
    // Returns a copy made while the lock is held, so the caller keeps a usable definition after a
    // later registration replaces it.
    return *it;
}

ProcedureContext::ProcedureContext(Connection& connection, const QList<ProcedureParam>& params, QVariantList arguments)
    : m_connection(connection), m_params(params), m_values(std::move(arguments))
{
}

// Linear search; when two declared names differ only in case, the first one wins.
int ProcedureContext::indexOf(const QString& name) const
{
    for (int i = 0; i < m_params.size(); ++i) {
        if (m_params.at(i).name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    throw DbError(QStringLiteral("存储过程没有参数[%1]").arg(name));
}

QVariant ProcedureContext::input(const QString& name) const
{
    return m_values.at(indexOf(name));
}

void ProcedureContext::setOutput(const QString& name, const QVariant& value)
{
    const int index = indexOf(name);
    // Only Output and InputOutput parameters get past this check.
    if (m_params.at(index).direction == ParamDirection::Input)
        throw DbError(QStringLiteral("参数[%1]不是输出参数").arg(name));
    m_values[index] = value;
}

QSqlQuery ProcedureContext::query(const QString& sql, const QVariantList& values)
{
    return runBound(m_connection, sql, values);
}

int ProcedureContext::execute(const QString& sql, const QVariantList& values)
{
    // QSqlQuery gives -1 here when the count cannot be determined.
    return runBound(m_connection, sql, values).numRowsAffected();
}

QVariant ProcedureContext::scalar(const QString& sql, const QVariantList& values)
{
    QSqlQuery result = runBound(m_connection, sql, values);
    // Only the first row is read; any further rows are ignored.
    return result.next() ? result.value(0) : QVariant();
}

QSqlQuery ProcedureContext::selectForUpdate(const QString& sql, const QVariantList& values)
{
    // The clause is appended as plain text, so `sql` must end where a locking clause may follow:
    // "SELECT ... WHERE id = ?" becomes "SELECT ... WHERE id = ? FOR UPDATE".
    if (backend() == Backend::PostgreSQL)
        return runBound(m_connection, sql + QStringLiteral(" FOR UPDATE"), values);
    return runBound(m_connection, sql, values);
}

QString ProcedureContext::currentTimestampSql() const
{
    return qvdb::currentTimestampSql(backend());
}

void ProcedureContext::setResult(QStringList columns, QList<QVariantList> rows, QList<ColumnType> types)
{
    m_resultColumns = std::move(columns);
    m_resultRows = std::move(rows);
    m_resultTypes = std::move(types);
}

} // namespace qvdb
