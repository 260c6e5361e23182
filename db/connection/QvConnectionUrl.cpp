#include "connection/QvConnectionUrl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace qvdb {

namespace {

const QString SqlitePrefix = QStringLiteral("sqlite:");

ConnectionUrl parseSqlite(const QString& url)
{
    ConnectionUrl result;
    result.backend = Backend::SQLite;
    result.sqlitePath = url.mid(SqlitePrefix.size());
    if (result.sqlitePath.isEmpty())
        throw DbError(QStringLiteral("数据库连接串[%1]缺少SQLite文件路径").arg(url));
    result.safeText = url;
    return result;
}

// Option values end up in a libpq connection string that Qt joins with
// blanks, so only plain words are let through.
void appendOption(ConnectionUrl& result, const QString& key, const QString& value)
{
    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]+$"));
    static const QRegularExpression valuePattern(QStringLiteral("^[A-Za-z0-9_./:@-]+$"));
    if (key.compare(QStringLiteral("password"), Qt::CaseInsensitive) == 0)
        throw DbError(QStringLiteral("数据库连接串不能包含密码，请使用PGPASSWORD或密码文件(PGPASSFILE)"));
    if (!keyPattern.match(key).hasMatch() || !valuePattern.match(value).hasMatch())
        throw DbError(QStringLiteral("数据库连接串的选项[%1]无效").arg(key));
    if (!result.connectOptions.isEmpty())
        result.connectOptions += QLatin1Char(';');
    result.connectOptions += key + QLatin1Char('=') + value;
}

ConnectionUrl parsePostgres(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        throw DbError(QStringLiteral("数据库连接串无效: %1").arg(url.errorString()));
    if (!url.password().isEmpty())
        throw DbError(QStringLiteral("数据库连接串不能包含密码，请使用PGPASSWORD或密码文件(PGPASSFILE)"));
    ConnectionUrl result;
    result.backend = Backend::PostgreSQL;
    result.user = url.userName();
    result.host = url.host();
    result.port = url.port(-1);
    result.databaseName = url.path().mid(1);
    if (result.databaseName.isEmpty() || result.databaseName.contains(QLatin1Char('/')))
        throw DbError(QStringLiteral("数据库连接串[%1]缺少数据库名").arg(url.toString(QUrl::RemovePassword)));
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        appendOption(result, key, value);
    result.safeText = url.toString(QUrl::RemovePassword);
    return result;
}

} // namespace

ConnectionUrl ConnectionUrl::parse(const QString& url)
{
    if (url.startsWith(SqlitePrefix, Qt::CaseInsensitive))
        return parseSqlite(url);
    if (url.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || url.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        return parsePostgres(url);
    // The text may carry a secret of an unknown scheme: name only its scheme.
    throw DbError(QStringLiteral("不支持的数据库连接串类型[%1]").arg(url.section(QLatin1Char(':'), 0, 0).left(20)));
}

} // namespace qvdb
