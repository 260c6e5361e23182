/*
 * Runs the read-only bill-ledger check. It resolves the URL, refuses a missing SQLite file or a
 * schema older than the program, then prints either a summary line or the differences, and maps
 * each outcome to an exit code.
 */
#include "app/LedgerCheck.h"

#include "HostDatabase.h"
#include "app/QuorviaStart.h"
#include "procedures/QvBillLedger.h"
#include "schema/QvSchema.h"

#include <QFileInfo>

namespace qvhost {

int checkLedger(const QString& url)
{
    const QString target = url.isEmpty() ? defaultDatabaseUrl() : url;
    // A check never creates the database it was asked about.
    const QString file = sqliteFileOf(target);
    // An empty file name means the URL is not a SQLite file, so the existence test applies only to
    // file-based databases.
    if (!file.isEmpty() && !QFileInfo::exists(file)) {
        printError(QStringLiteral("数据库[%1]不存在").arg(file));
        return ExitDatabaseFailed;
    }
    try {
        const auto connection = qvdb::Connection::open(target);
        const int version = qvdb::Schema::currentVersion(*connection);
        // Only an older schema stops the check; any version at or above latestVersion() goes on to
        // the ledger query.
        if (version < qvdb::Schema::latestVersion()) {
            printError(QStringLiteral("数据库[%1]的结构版本[%2]低于程序的版本[%3]，请先用quorvia打开它以升级")
                           .arg(connection->safeUrl())
                           .arg(version)
                           .arg(qvdb::Schema::latestVersion()));
            return ExitDatabaseFailed;
        }
        const qvdb::LedgerReport report = qvdb::checkBillLedger(*connection);
        if (report.balanced()) {
            printLines({QStringLiteral("票据账本平衡: %1个入库批次, %2个领用记录 (%3)")
                            .arg(report.stockRecords)
                            .arg(report.ranges)
                            .arg(connection->safeUrl())});
            return ExitOk;
        }
        printLines(QStringList{QStringLiteral("票据账本不平衡: %1处差异 (%2)")
                                   .arg(report.differences.size())
                                   .arg(connection->safeUrl())}
                   + report.lines());
        return ExitLedgerUnbalanced;
    } catch (const qvdb::DbError& e) {
        printError(QStringLiteral("检查票据账本失败: %1").arg(e.message()));
        return ExitDatabaseFailed;
    }
}

} // namespace qvhost
