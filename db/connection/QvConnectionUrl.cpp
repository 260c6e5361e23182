#include "connection/QvConnectionUrl.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace qvdb {

namespace {

const QString SqlitePrefix = QStringLiteral("sqlite:");

const QString PasswordRefused = QStringLiteral("数据库连接串不能包含密码，请使用PGPASSWORD或密码文件(PGPASSFILE)");

// "?mode=ro|rw|rwc" after the file; nothing else is taken.  A "?" therefore
// always starts the options, so no option text ends up in a file name.
SqliteMode sqliteModeOf(const QString& query)
{
    const QUrlQuery items(query);
    SqliteMode mode = SqliteMode::Create;
    for (const auto& [key, value] : items.queryItems(QUrl::FullyDecoded)) {
        if (key != QLatin1String("mode"))
            throw DbError(QStringLiteral("SQLite数据库连接串只接受选项 mode=ro、mode=rw 或 mode=rwc"));
        if (value == QLatin1String("ro"))
            mode = SqliteMode::ReadOnly;
        else if (value == QLatin1String("rw"))
            mode = SqliteMode::Existing;
        else if (value == QLatin1String("rwc"))
            mode = SqliteMode::Create;
        else
            throw DbError(QStringLiteral("SQLite数据库连接串的 mode 只能是 ro、rw 或 rwc"));
    }
    return mode;
}

ConnectionUrl parseSqlite(const QString& url)
{
    ConnectionUrl result;
    result.backend = Backend::SQLite;
    const QString rest = url.mid(SqlitePrefix.size());
    const qsizetype question = rest.indexOf(QLatin1Char('?'));
    result.sqlitePath = question < 0 ? rest : rest.left(question);
    if (result.sqlitePath.isEmpty())
        throw DbError(QStringLiteral("数据库连接串缺少SQLite文件路径"));
    if (question >= 0)
        result.sqliteMode = sqliteModeOf(rest.mid(question + 1));
    result.safeText = url;
    return result;
}

bool namesSecret(const QString& key)
{
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive);
}

// Option values end up in a libpq connection string that Qt joins with
// blanks, so only plain words are let through.  A key that is no plain word
// is not named in the error: it may be a mistyped secret.
void appendOption(ConnectionUrl& result, const QString& key, const QString& value)
{
    static const QRegularExpression keyPattern(QStringLiteral("^[a-z_]+$"));
    static const QRegularExpression valuePattern(QStringLiteral("^[A-Za-z0-9_./:@-]+$"));
    if (namesSecret(key))
        throw DbError(PasswordRefused);
    if (!keyPattern.match(key).hasMatch())
        throw DbError(QStringLiteral("数据库连接串含有无效的选项名"));
    if (!valuePattern.match(value).hasMatch())
        throw DbError(QStringLiteral("数据库连接串的选项[%1]无效").arg(key));
    if (!result.connectOptions.isEmpty())
        result.connectOptions += QLatin1Char(';');
    result.connectOptions += key + QLatin1Char('=') + value;
}

ConnectionUrl parsePostgres(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // QUrl's own error text quotes the whole URL, password included.
    if (!url.isValid())
        throw DbError(QStringLiteral("数据库连接串格式无效：应为 postgresql://用户@主机[:端口]/数据库，请检查主机名和端口"));
    if (!url.password().isEmpty())
        throw DbError(PasswordRefused);
    if (url.hasFragment())
        throw DbError(QStringLiteral("数据库连接串不能包含“#”之后的部分"));
    ConnectionUrl result;
    result.backend = Backend::PostgreSQL;
    result.user = url.userName();
    result.host = url.host();
    result.port = url.port(-1);
    result.databaseName = url.path().mid(1);
    if (result.host.isEmpty())
        throw DbError(QStringLiteral("数据库连接串缺少主机名"));
    if (result.databaseName.isEmpty() || result.databaseName.contains(QLatin1Char('/')))
        throw DbError(QStringLiteral("数据库连接串[%1]缺少数据库名")
                          .arg(url.toString(QUrl::RemovePassword | QUrl::RemovePath | QUrl::RemoveQuery)));
    const QUrlQuery query(url);
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
        appendOption(result, key, value);
    result.safeText = url.toString(QUrl::RemovePassword);
    return result;
}

// The scheme of a URL when it reads as one ("mysql" of "mysql://…"); empty
// otherwise, so that a text without scheme is never repeated.
QString schemeOf(const QString& url)
{
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]{0,19})://"));
    const QRegularExpressionMatch match = scheme.match(url);
    return match.hasMatch() ? match.captured(1) : QString();
}

} // namespace

ConnectionUrl ConnectionUrl::parse(const QString& url)
{
    if (url.startsWith(SqlitePrefix, Qt::CaseInsensitive))
        return parseSqlite(url);
    if (url.startsWith(QStringLiteral("postgresql://"), Qt::CaseInsensitive)
        || url.startsWith(QStringLiteral("postgres://"), Qt::CaseInsensitive))
        return parsePostgres(url);
    const QString scheme = schemeOf(url);
    if (scheme.isEmpty())
        throw DbError(QStringLiteral("数据库连接串应以 sqlite: 或 postgresql:// 开头"));
    throw DbError(QStringLiteral("不支持的数据库连接串类型[%1]").arg(scheme));
}

} // namespace qvdb
