/*
 * Brings a database's schema to a version by running numbered SQL scripts compiled into a Qt
 * resource folder for each backend. migrateTo makes sure the QvSchemaVersion table exists, refuses
 * versions beyond what the program ships, and then applies each known version up to the target
 * that is not recorded yet. applyVersion runs each version in its own write transaction: it locks,
 * checks again, runs the statements and records the version, so a script's statements and its
 * record commit together or not at all.
 */
#include "schema/QvSchema.h"

#include "connection/QvBoundQuery.h"
#include "schema/QvSqlStatements.h"

#include <QDateTime>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace qvdb {

namespace {

struct Migration {
    QString path;
    QString description;
};

QString backendFolder(Backend backend)
{
    return backend == Backend::SQLite ? QStringLiteral(":/qvdb/schema/sqlite")
                                      : QStringLiteral(":/qvdb/schema/postgresql");
}

// Version number → migration file, read from the compiled-in folder.  Both
// backends ship the same versions.
QMap<int, Migration> migrations(Backend backend)
{
    // "0003_add_users.sql" gives version 3 with the description "add_users"; names that do not
    // match are skipped.
    static const QRegularExpression namePattern(QStringLiteral("^(\\d{4})_(.+)\\.sql$"));
    QMap<int, Migration> found;
    const QDir dir(backendFolder(backend));
    for (const QString& name : dir.entryList({QStringLiteral("*.sql")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = namePattern.match(name);
        if (match.hasMatch())
            found.insert(match.captured(1).toInt(), {dir.filePath(name), match.captured(2)});
    }
    return found;
}

QString readMigration(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DbError(QStringLiteral("数据库结构脚本[%1]无法读取").arg(path));
    return QString::fromUtf8(file.readAll());
}

void runStatement(Connection& connection, const QString& statement)
{
    QSqlQuery query(connection.database());
    // The failing statement is added to the error text after the driver's message.
    if (!query.exec(statement))
        throw DbError(QStringLiteral("%1\n%2").arg(query.lastError().text(), statement));
}

QString versionTableSql(Backend backend)
{
    const QString timeType = backend == Backend::SQLite ? QStringLiteral("TEXT") : QStringLiteral("timestamp(3)");
    return QStringLiteral("CREATE TABLE IF NOT EXISTS QvSchemaVersion ("
                          " Version integer PRIMARY KEY,"
                          " Description varchar(200) NOT NULL,"
                          " AppliedAt %1 NOT NULL)").arg(timeType);
}

int readVersion(Connection& connection)
{
    // An empty table gives 0 through COALESCE.
    QSqlQuery query = runBound(connection, QStringLiteral("SELECT COALESCE(MAX(Version), 0) FROM QvSchemaVersion"), {});
    return query.next() ? query.value(0).toInt() : 0;
}

bool isApplied(Connection& connection, int version)
{
    return runBound(connection, QStringLiteral("SELECT 1 FROM QvSchemaVersion WHERE Version = ?"), {version}).next();
}

// Keeps a second program migrating the same database waiting until this
// transaction ends; SQLite's write transaction already does.
void lockVersionTable(Connection& connection)
{
    if (connection.backend() == Backend::PostgreSQL)
        runStatement(connection, QStringLiteral("LOCK TABLE QvSchemaVersion IN EXCLUSIVE MODE"));
}

bool hasVersionTable(Connection& connection)
{
    // Compared without case, because PostgreSQL folds unquoted names to lower case.
    const QStringList tables = connection.database().tables();
    return std::any_of(tables.begin(), tables.end(), [](const QString& name) {
        return name.compare(QLatin1String("QvSchemaVersion"), Qt::CaseInsensitive) == 0;
    });
}

} // namespace

int Schema::latestVersion()
{
    // The SQLite folder serves as the list of versions for both backends.
    const QMap<int, Migration> all = migrations(Backend::SQLite);
    return all.isEmpty() ? 0 : all.lastKey();
}

QList<int> Schema::knownVersions()
{
    return migrations(Backend::SQLite).keys();
}

int Schema::currentVersion(Connection& connection)
{
    return hasVersionTable(connection) ? readVersion(connection) : 0;
}

void Schema::migrate(Connection& connection)
{
    migrateTo(connection, latestVersion());
}

void Schema::migrateTo(Connection& connection, int version)
{
    const int latest = latestVersion();
    if (version > latest)
        throw DbError(QStringLiteral("程序不认识数据库结构版本[%1]，最高版本为[%2]").arg(version).arg(latest));
    ensureVersionTable(connection);
    const int current = readVersion(connection);
    // A database written by a newer program is refused before anything is applied to it.
    if (current > latest)
        throw DbError(QStringLiteral("数据库结构版本[%1]高于程序支持的版本[%2]，请升级程序后再使用。")
                          .arg(current).arg(latest));
    // Every known version not yet recorded, in order: numbers may be missing
    // from a line of development and arrive later, and are applied then.
    for (const int next : knownVersions()) {
        // Gaps are filled: with 1, 2 and 4 recorded and target 4, only 3 is applied, even though
        // it is below the current maximum.
        if (next <= version && !isApplied(connection, next))
            applyVersion(connection, next);
    }
}

void Schema::ensureVersionTable(Connection& connection)
{
    // Checked outside any transaction; the advisory lock and IF NOT EXISTS handle two first starts
    // that race.
    if (hasVersionTable(connection))
        return;
    connection.beginWrite();
    try {
        // Two servers' first starts must not create the table at once.
        if (connection.backend() == Backend::PostgreSQL)
            runStatement(connection, QStringLiteral("SELECT pg_advisory_xact_lock(73100)"));
        runStatement(connection, versionTableSql(connection.backend()));
        connection.commit();
    } catch (...) {
        connection.rollback();
        throw;
    }
}

void Schema::applyVersion(Connection& connection, int version)
{
    const QMap<int, Migration> all = migrations(connection.backend());
    const auto migration = all.constFind(version);
    if (migration == all.constEnd())
        throw DbError(QStringLiteral("缺少数据库结构版本[%1]的脚本").arg(version));
    // The script is read and split before the write transaction begins, so an unreadable script
    // fails without taking the lock.
    const QStringList statements = splitSqlStatements(readMigration(migration->path));

    connection.beginWrite();
    try {
        // The lock comes before the recheck, so a second program waits and then finds the version
        // already applied.
        lockVersionTable(connection);
        // Another program may have applied it while this one waited.
        if (isApplied(connection, version)) {
            connection.commit();
            return;
        }
        for (const QString& statement : statements)
            runStatement(connection, statement);
        // Recorded in the same transaction as the statements, so a rollback undoes both.
        runBound(connection,
                 QStringLiteral("INSERT INTO QvSchemaVersion (Version, Description, AppliedAt) VALUES (?, ?, ?)"),
                 {version, migration->description, QDateTime::currentDateTime()});
        connection.commit();
    } catch (const DbError& error) {
        connection.rollback();
        throw DbError(QStringLiteral("升级数据库结构到版本[%1]失败: %2").arg(version).arg(error.message()));
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace qvdb
