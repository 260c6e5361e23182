/*
 * Keeps each user's grid layouts in the database through three numbered scripts. Each script runs
 * with the user id and the three grid names bound as named parameters. The connection is fetched
 * anew through the stored function on every call.
 */
#include "GridLayoutStore.h"

#include "QvComObject.h"

#include "calllayer/QvCallLayer.h"
#include "schema/QvScripts.h"

#include <QDateTime>

namespace qvhost {

namespace {

// Select, store (insert or replace) and delete a user's layout of a grid.
constexpr int LayoutScript = 90007;
constexpr int StoreLayoutScript = 90008;
constexpr int DeleteLayoutScript = 90009;

QList<qvdb::BoundParam> keyParams(int32_t userId, const GridLayoutKey& key)
{
    return {{QStringLiteral("UserID"), userId},
            {QStringLiteral("ModuleName"), key.module},
            {QStringLiteral("FormClass"), key.form},
            {QStringLiteral("GridName"), key.grid}};
}

qvdb::ResultSet run(qvdb::Connection& connection, int script, QList<qvdb::BoundParam> params, bool wantRows)
{
    // The script text is chosen for the connection's backend before it is run.
    return qvdb::CallLayer(connection).run(qvdb::scriptText(script, connection.backend()), params, wantRows);
}

} // namespace

GridLayoutStore::GridLayoutStore(Database database, int32_t userId)
    : m_database(std::move(database)), m_userId(userId)
{
}

qvdb::Connection& GridLayoutStore::database() const
{
    // An empty function and a null connection are both reported as no open database.
    qvdb::Connection* connection = m_database ? m_database() : nullptr;
    if (!connection)
        throw HostError(QStringLiteral("数据库没有连接，不能读写表格设置"));
    return *connection;
}

std::optional<QString> GridLayoutStore::layout(const GridLayoutKey& key) const
{
    qvdb::ResultSet found = run(database(), LayoutScript, keyParams(m_userId, key), true);
    if (!found.next())
        return std::nullopt;
    // Only the first column of the first row is read; any further rows are ignored.
    return found.value(0).toString();
}

void GridLayoutStore::store(const GridLayoutKey& key, const QString& layout)
{
    QList<qvdb::BoundParam> params = keyParams(m_userId, key);
    params.append({QStringLiteral("Layout"), layout});
    // The store script also receives the local current time with the layout text.
    params.append({QStringLiteral("ModifiedAt"), QDateTime::currentDateTime()});
    run(database(), StoreLayoutScript, params, false);
}

bool GridLayoutStore::remove(const GridLayoutKey& key)
{
    return run(database(), DeleteLayoutScript, keyParams(m_userId, key), false).rowsAffected() > 0;
}

} // namespace qvhost
