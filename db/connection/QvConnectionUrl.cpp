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

// Where the server list of "scheme://[user@]servers/…" lies in the text.
struct ServerSpan {
    qsizetype start = 0;
    qsizetype length = 0;
};

ServerSpan serverSpanOf(const QString& text)
{
    const qsizetype begin = text.indexOf(QStringLiteral("://")) + 3;
    qsizetype end = begin;
    while (end < text.size() && text[end] != u'/' && text[end] != u'?' && text[end] != u'#')
        ++end;
    const qsizetype at = text.left(end).lastIndexOf(u'@');
    const qsizetype start = at >= begin ? at + 1 : begin;
    return {start, end - start};
}

QString formatServerUrlError()
{
    return QStringLiteral("数据库连接串格式无效：应为 postgresql://用户@主机[:端口][,主机[:端口]…]/数据库，请检查主机名和端口");
}

// A server as a URL writes it: "host", "host:port", "[v6]:port".
QString serverOf(const QString& host, int port)
{
    const QString written = host.contains(u':') ? u'[' + host + u']' : host;
    return port < 0 ? written : written + u':' + QString::number(port);
}

// One server of a list, checked as QUrl checks a single host.
QString checkedServer(const QString& server)
{
    const QUrl probe(QStringLiteral("postgresql://") + server + QStringLiteral("/db"), QUrl::StrictMode);
    if (server.isEmpty() || !probe.isValid() || probe.host().isEmpty() || !probe.userInfo().isEmpty())
        throw DbError(formatServerUrlError());
    return serverOf(probe.host(), probe.port(-1));
}

ConnectionUrl parsePostgres(const QString& original)
{
    // Several servers: QUrl takes one host, so the first stands in for the
    // list while the rest of the URL is checked.
    QString text = original;
    QStringList servers;
    const ServerSpan span = serverSpanOf(original);
    const QString serverText = original.mid(span.start, span.length);
    if (serverText.contains(u',')) {
        for (const QString& server : serverText.split(u','))
            servers << checkedServer(server);
        text = original.left(span.start) + servers.first() + original.mid(span.start + span.length);
    }
    const QUrl url(text, QUrl::StrictMode);
    // QUrl's own error text quotes the whole URL, password included.
    if (!url.isValid())
        throw DbError(formatServerUrlError());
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
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) {
        appendOption(result, key, value);
        result.options.append({key, value});
    }
    if (servers.isEmpty()) {
        result.servers << serverOf(url.host(), result.port);
        result.safeText = url.toString(QUrl::RemovePassword);
        return result;
    }
    // libpq's lists: "host=a,b port=5433,5432" (every port given when any is).
    QStringList hosts;
    QStringList ports;
    bool anyPort = false;
    for (const QString& server : std::as_const(servers)) {
        const QUrl probe(QStringLiteral("postgresql://") + server + QStringLiteral("/db"));
        hosts << probe.host();
        ports << QString::number(probe.port(5432));
        anyPort = anyPort || probe.port(-1) >= 0;
    }
    result.servers = servers;
    result.host = hosts.join(u',');
    result.port = -1;
    if (anyPort)
        result.connectOptions = QStringLiteral("port=") + ports.join(u',')
                                + (result.connectOptions.isEmpty() ? QString() : u';' + result.connectOptions);
    result.safeText = ConnectionUrl::postgresText(result.user, servers, result.databaseName, result.options);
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

QString ConnectionUrl::postgresText(const QString& user, const QStringList& servers, const QString& databaseName,
                                    const QList<std::pair<QString, QString>>& options)
{
    QString text = QStringLiteral("postgresql://");
    if (!user.isEmpty())
        text += QString::fromUtf8(QUrl::toPercentEncoding(user)) + u'@';
    text += servers.join(u',') + u'/' + QString::fromUtf8(QUrl::toPercentEncoding(databaseName));
    QUrlQuery query;
    for (const auto& [key, value] : options)
        query.addQueryItem(key, value);
    if (!query.isEmpty())
        text += u'?' + query.toString(QUrl::FullyEncoded);
    return text;
}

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
