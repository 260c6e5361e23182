/*
 * Parses both URLs, opens a connection that lists only the standby's servers, with a default
 * connect timeout, and checks that the server is in recovery. On success it returns that
 * connection and a URL listing the standby's servers and then the primary's, with
 * target_session_attrs=prefer-standby. Otherwise it opens the primary and records why.
 */
#include "connection/QvReadSide.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvConnectionUrl.h"

namespace qvdb {

namespace {

// Takes the options by value and returns the changed copy; an existing key keeps its value unless
// replace is set, so a URL's own connect_timeout wins while target_session_attrs is overwritten.
QList<std::pair<QString, QString>> withOption(QList<std::pair<QString, QString>> options, const QString& key,
                                              const QString& value, bool replace)
{
    for (auto& [name, current] : options) {
        if (name == key) {
            if (replace)
                current = value;
            return options;
        }
    }
    options.append({key, value});
    return options;
}

bool inRecovery(const Connection& connection)
{
    QSqlQuery query = runBound(connection, QStringLiteral("SELECT pg_is_in_recovery()"), {});
    // A query with no row counts as not in recovery.
    return query.next() && query.value(0).toBool();
}

} // namespace

ReadSide openReadSide(const QString& primaryUrl, const QString& standbyUrl)
{
    const ConnectionUrl primary = ConnectionUrl::parse(primaryUrl);
    const ConnectionUrl standby = ConnectionUrl::parse(standbyUrl);
    if (primary.backend != Backend::PostgreSQL || standby.backend != Backend::PostgreSQL)
        throw DbError(QStringLiteral("只读备用服务器只用于PostgreSQL数据库：主库和只读库都要是 postgresql:// 连接串"));
    if (primary.databaseName != standby.databaseName)
        throw DbError(QStringLiteral("只读库[%1]的数据库名与主库[%2]不同：备用服务器上是同一个数据库")
                          .arg(standby.safeText, primary.safeText));

    const auto options = withOption(standby.options, QStringLiteral("connect_timeout"),
                                    QString::number(StandbyConnectTimeoutSeconds), false);
    // The test connection lists only the standby's servers, so it can never land on the primary
    // without anyone noticing.
    const QString standbyAlone = ConnectionUrl::postgresText(standby.user, standby.servers, standby.databaseName, options);
    ReadSide side;
    try {
        side.connection = Connection::open(standbyAlone);
        if (!inRecovery(*side.connection)) {
            // A server that answers but is not in recovery is closed, and the reason is recorded.
            side.connection.reset();
            side.fallbackReason = QStringLiteral("[%1]不是备用服务器(不在恢复状态)").arg(standby.safeText);
        }
    } catch (const DbError& e) {
        side.connection.reset();
        side.fallbackReason = e.message();
    }
    if (side.connection) {
        side.onStandby = true;
        side.url = ConnectionUrl::postgresText(
            standby.user, standby.servers + primary.servers, standby.databaseName,
            withOption(options, QStringLiteral("target_session_attrs"), QStringLiteral("prefer-standby"), true));
        return side;
    }
    // The primary opens with its URL unchanged and no added timeout; a DbError here reaches the
    // caller.
    side.connection = Connection::open(primaryUrl);
    side.url = primary.safeText;
    return side;
}

} // namespace qvdb
