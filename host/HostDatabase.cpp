#include "HostDatabase.h"

#include "connection/QvBoundQuery.h"
#include "QvComObject.h"
#include "schema/QvSchema.h"

#include <QDir>
#include <QFileInfo>

namespace qvhost {

namespace {

bool holdsNobody(const qvdb::Connection& connection)
{
    QSqlQuery count = qvdb::runBound(
        connection, QStringLiteral("SELECT (SELECT COUNT(*) FROM SysUser) + (SELECT COUNT(*) FROM BCE1)"), {});
    return count.next() && count.value(0).toLongLong() == 0;
}

} // namespace

QString defaultDataFolder()
{
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return QDir(base).filePath(QStringLiteral("quorvia"));
}

QString defaultDatabaseUrl()
{
    return QStringLiteral("sqlite:") + QDir(defaultDataFolder()).filePath(QStringLiteral("quorvia.db"));
}

QString sqliteFileOf(const QString& url)
{
    const QString prefix = QStringLiteral("sqlite:");
    if (!url.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const QString path = url.mid(prefix.size());
    return path == QLatin1String(":memory:") ? QString() : path;
}

PreparedDatabase prepareDatabase(const DatabaseSetup& setup)
{
    const QString file = sqliteFileOf(setup.url);
    if (!file.isEmpty() && !QDir().mkpath(QFileInfo(file).absolutePath()))
        throw HostError(QStringLiteral("无法创建数据库目录[%1]").arg(QFileInfo(file).absolutePath()));
    PreparedDatabase prepared;
    try {
        const auto connection = qvdb::Connection::open(setup.url);
        prepared.safeUrl = connection->safeUrl();
        prepared.versionBefore = qvdb::Schema::currentVersion(*connection);
        qvdb::Schema::migrate(*connection);
        prepared.version = qvdb::Schema::currentVersion(*connection);
        if (holdsNobody(*connection)) {
            prepared.demoPassword = qvdb::demoPassword(setup.demoPasswordSetting);
            qvdb::DemoOptions options;
            options.days = setup.demoDays;
            options.password = prepared.demoPassword.text;
            options.passwordIterations = setup.passwordIterations;
            prepared.summary = qvdb::DemoData::seed(*connection, options);
            prepared.seeded = true;
        }
    } catch (const qvdb::DbError& e) {
        throw HostError(QStringLiteral("准备数据库失败: %1").arg(e.message()));
    }
    return prepared;
}

QStringList describePreparedDatabase(const PreparedDatabase& prepared)
{
    QStringList lines;
    lines << QStringLiteral("数据库: %1 (版本 %2)").arg(prepared.safeUrl).arg(prepared.version);
    if (prepared.versionBefore > 0 && prepared.versionBefore < prepared.version)
        lines << QStringLiteral("数据库已从版本 %1 升级到 %2").arg(prepared.versionBefore).arg(prepared.version);
    if (prepared.seeded) {
        lines << QStringLiteral("已生成演示数据: %1 名员工, %2 个登录用户, %3 笔结算")
                     .arg(prepared.summary.employees)
                     .arg(prepared.summary.users)
                     .arg(prepared.summary.settlements);
        lines << QStringLiteral("演示用户: admin (系统管理员), pjgl (票据管理) 及各收费员的工号");
        if (prepared.demoPassword.generated)
            lines << QStringLiteral("演示用户的密码 (只显示这一次，请记下): %1").arg(prepared.demoPassword.text);
        else
            lines << QStringLiteral("演示用户的密码取自设置或环境变量 QUORVIA_DEMO_PASSWORD");
    }
    return lines;
}

} // namespace qvhost
