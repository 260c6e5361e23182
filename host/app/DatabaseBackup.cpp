/*
 * Runs the backup command line. It resolves the database URL, checks that it names an SQLite file,
 * that the target file is new and that the source file exists. Only then does it open the database
 * and copy it with qvdb::backupSqlite, printing the page and byte counts. Each way out returns one
 * of the Exit codes.
 */
#include "app/DatabaseBackup.h"

#include "HostDatabase.h"
#include "app/QuorviaStart.h"
#include "schema/QvBackup.h"

#include <QFileInfo>

namespace qvhost {

int backupDatabase(const QString& url, const QString& file)
{
    const QString source = url.isEmpty() ? defaultDatabaseUrl() : url;
    const QString sourceFile = sqliteFileOf(source);
    // An empty file name from sqliteFileOf is a usage error. The hint depends on whether the URL
    // starts with "sqlite:" (any case), so an SQLite URL without a file and a server URL are told
    // apart.
    if (sourceFile.isEmpty()) {
        printError(source.startsWith(QStringLiteral("sqlite:"), Qt::CaseInsensitive)
                       ? QStringLiteral("--backup 需要一个SQLite数据库文件")
                       : QStringLiteral("--backup 只备份嵌入式SQLite数据库；PostgreSQL数据库请用 pg_dump 备份（见 README）"));
        return ExitUsage;
    }
    // The target is checked before the source is touched, so an existing file is never
    // overwritten.
    if (QFileInfo::exists(file)) {
        printError(QStringLiteral("备份文件[%1]已存在，请换一个文件名").arg(file));
        return ExitUsage;
    }
    // A backup never creates the database it was asked about.
    if (!QFileInfo::exists(sourceFile)) {
        printError(QStringLiteral("数据库[%1]不存在").arg(sourceFile));
        return ExitDatabaseFailed;
    }
    // Only qvdb::DbError is turned into an exit code; any other exception leaves this function.
    try {
        const auto connection = qvdb::Connection::open(source);
        const qvdb::BackupOutcome outcome = qvdb::backupSqlite(*connection, file);
        // The report uses the connection's safeUrl rather than the URL as given, and the target's
        // absolute path.
        printLines({QStringLiteral("数据库[%1]已备份到 %2（%3 页，%4 字节）")
                        .arg(connection->safeUrl(), QFileInfo(file).absoluteFilePath())
                        .arg(outcome.pages)
                        .arg(outcome.bytes)});
        return ExitOk;
    } catch (const qvdb::DbError& e) {
        printError(QStringLiteral("备份数据库失败: %1").arg(e.message()));
        return ExitDatabaseFailed;
    }
}

} // namespace qvhost
