/*
 * Brings the database a run uses into a usable state and describes the result. prepareDatabase
 * first runs the check that `setup.use` calls for. It then opens the database for writing,
 * migrates its schema and, only when no users exist yet, seeds demo data or adds one
 * administrator. checkExisting and firstStartOfDefault look at SQLite files through a read-only
 * connection before any writable open, so a refused file is never touched. Database-layer errors
 * become HostError texts. describePreparedDatabase turns a PreparedDatabase into the lines shown
 * to the user.
 */
#include "HostDatabase.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvConnectionUrl.h"
#include "QvComObject.h"
#include "schema/QvSchema.h"
#include "schema/QvUsers.h"

#include <QDir>
#include <QFileInfo>

namespace qvhost {

namespace {

// Counts the rows of SysUser and BCE1 in one statement and is true only when the sum is 0. A query
// that returns no row counts as not empty, so nothing is then created.
bool holdsNobody(const qvdb::Connection& connection)
{
    QSqlQuery count = qvdb::runBound(
        connection, QStringLiteral("SELECT (SELECT COUNT(*) FROM SysUser) + (SELECT COUNT(*) FROM BCE1)"), {});
    return count.next() && count.value(0).toLongLong() == 0;
}

// A version above 0 means at least one schema version is already applied.
bool holdsSchema(qvdb::Connection& connection)
{
    return qvdb::Schema::currentVersion(connection) > 0;
}

QString notFinanceText(const QString& safeUrl)
{
    return QStringLiteral("数据库[%1]中没有财务模块的数据库结构，没有做任何改动。新建数据库请用: quorvia --init-db URL").arg(safeUrl);
}

// --db: the file must be there and hold the schema.  A SQLite file is
// looked at read-only first: opening it for writing would already change
// an unrelated file (its journal mode).
void checkExisting(const QString& url)
{
    const qvdb::ConnectionUrl parsed = qvdb::ConnectionUrl::parse(url);
    if (parsed.backend == qvdb::Backend::SQLite) {
        if (parsed.sqlitePath != QLatin1String(":memory:") && !QFileInfo(parsed.sqlitePath).isFile())
            throw HostError(QStringLiteral("数据库文件[%1]不存在，没有创建。新建数据库请用: quorvia --init-db URL")
                                .arg(parsed.sqlitePath));
        if (parsed.sqlitePath == QLatin1String(":memory:"))
            throw HostError(notFinanceText(parsed.safeText));
        // Opened with mode=ro, so a file without the schema is refused unchanged.
        const QString lookOnly = QStringLiteral("sqlite:%1?mode=ro").arg(parsed.sqlitePath);
        const auto look = qvdb::Connection::open(lookOnly);
        if (!holdsSchema(*look))
            throw HostError(notFinanceText(parsed.safeText));
        return;
    }
    // Any non-SQLite backend is opened with the URL as given; the message uses the connection's
    // safeUrl so no password reaches the user.
    const auto look = qvdb::Connection::open(url);
    if (!holdsSchema(*look))
        throw HostError(notFinanceText(look->safeUrl()));
}

// The embedded default: demo data only on its first start, when the file
// is new or empty; a file of other tables is refused like --db.
bool firstStartOfDefault(const QString& file)
{
    // A missing file, or one with no tables at all, is a first start. A file of other tables
    // throws, and one with the schema returns false, so it is only migrated.
    if (!QFileInfo(file).isFile())
        return true;
    const auto look = qvdb::Connection::open(QStringLiteral("sqlite:%1?mode=ro").arg(file));
    if (look->database().tables().isEmpty())
        return true;
    if (!holdsSchema(*look))
        throw HostError(notFinanceText(QStringLiteral("sqlite:") + file));
    return false;
}

// An empty path, as sqliteFileOf gives for ":memory:" or a non-SQLite URL, creates no folder.
// mkpath also succeeds when the folder already exists.
void makeFolderOf(const QString& file)
{
    if (!file.isEmpty() && !QDir().mkpath(QFileInfo(file).absolutePath()))
        throw HostError(QStringLiteral("无法创建数据库目录[%1]").arg(QFileInfo(file).absolutePath()));
}

void seedDemo(qvdb::Connection& connection, const DatabaseSetup& setup, PreparedDatabase& prepared)
{
    // The password is resolved first and kept in `prepared`, because describePreparedDatabase may
    // have to print a generated one.
    prepared.demoPassword = qvdb::demoPassword(setup.demoPasswordSetting);
    qvdb::DemoOptions options;
    options.days = setup.demoDays;
    options.password = prepared.demoPassword.text;
    options.passwordCost = setup.passwordCost;
    prepared.summary = qvdb::DemoData::seed(connection, options);
    prepared.seeded = true;
}

void checkAdministratorPassword(const QString& password)
{
    // The length is counted in QString characters; anything shorter than
    // MinimumAdministratorPassword (8) is refused before any user is written.
    if (password.size() < MinimumAdministratorPassword)
        throw HostError(QStringLiteral("管理员密码至少需要 %1 个字符").arg(MinimumAdministratorPassword));
}

} // namespace

QString defaultDataFolder()
{
    // With XDG_DATA_HOME unset and home /home/a, the result is /home/a/.local/share/quorvia.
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
    const QString path = url.mid(prefix.size()).section(QLatin1Char('?'), 0, 0);
    return path == QLatin1String(":memory:") ? QString() : path;
}

PreparedDatabase prepareDatabase(const DatabaseSetup& setup)
{
    PreparedDatabase prepared;
    try {
        bool seedDemoData = false;
        bool addAdministrator = false;
        switch (setup.use) {
        case DatabaseUse::Existing:
            checkExisting(setup.url);
            break;
        case DatabaseUse::DefaultEmbedded: {
            const QString file = sqliteFileOf(setup.url);
            if (file.isEmpty())
                throw HostError(QStringLiteral("内置数据库必须是SQLite文件"));
            // The first-start test has to run before makeFolderOf, and both before the open that
            // creates the file.
            seedDemoData = firstStartOfDefault(file);
            makeFolderOf(file);
            break;
        }
        // Initialise does not inspect existing content; whether anything is created is decided by
        // holdsNobody below.
        case DatabaseUse::Initialise:
            seedDemoData = setup.demoData;
            addAdministrator = !setup.demoData;
            makeFolderOf(sqliteFileOf(setup.url));
            break;
        }
        const auto connection = qvdb::Connection::open(setup.url);
        prepared.safeUrl = connection->safeUrl();
        // Read before migrate, so describePreparedDatabase can report an upgrade such as 3 to 5.
        prepared.versionBefore = qvdb::Schema::currentVersion(*connection);
        qvdb::Schema::migrate(*connection);
        prepared.version = qvdb::Schema::currentVersion(*connection);
        // Nothing is created in a database that already has users, so rerunning --init-db adds no
        // second administrator. The administratorPassword callback is only called here.
        if ((seedDemoData || addAdministrator) && holdsNobody(*connection)) {
            if (seedDemoData) {
                seedDemo(*connection, setup, prepared);
            } else {
                // Without a callback the password is empty, so the length check throws.
                const QString password = setup.administratorPassword ? setup.administratorPassword() : QString();
                checkAdministratorPassword(password);
                qvdb::addAdministrator(*connection, password, setup.passwordCost);
                prepared.administratorCreated = true;
            }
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
    // A new database goes from 0 to N and gets only the version line; an upgrade line needs a
    // version above 0 before migration.
    if (prepared.versionBefore > 0 && prepared.versionBefore < prepared.version)
        lines << QStringLiteral("数据库已从版本 %1 升级到 %2").arg(prepared.versionBefore).arg(prepared.version);
    if (prepared.administratorCreated)
        lines << QStringLiteral("已创建管理员 admin (系统管理员)，请用设定的密码登录");
    if (prepared.seeded) {
        lines << QStringLiteral("已生成演示数据: %1 名员工, %2 个登录用户, %3 笔结算")
                     .arg(prepared.summary.employees)
                     .arg(prepared.summary.users)
                     .arg(prepared.summary.settlements);
        lines << QStringLiteral("演示用户: admin (系统管理员), pjgl (票据管理) 及各收费员的工号");
        // The generated password is printed only on the run that seeded it; it is stored nowhere
        // else here.
        if (prepared.demoPassword.generated)
            lines << QStringLiteral("演示用户的密码 (只显示这一次，请记下): %1").arg(prepared.demoPassword.text);
        else
            lines << QStringLiteral("演示用户的密码取自设置或环境变量 QUORVIA_DEMO_PASSWORD");
    }
    return lines;
}

} // namespace qvhost
