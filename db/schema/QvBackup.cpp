/*
 * Takes a backup of an SQLite database into a new file. backupSqlite checks the source and target,
 * copies every page with SQLite's online backup into a ".part" file owned by PartFile, runs
 * quick_check on the copy, then renames it and flushes the folder. If anything throws before
 * keepAs succeeds, PartFile's destructor closes the copy and deletes the part file and its -wal,
 * -shm and -journal side files.
 */
#include "schema/QvBackup.h"

#include "calllayer/QvSqliteStatement.h"

#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

namespace qvdb {

namespace {

// The copy being written: closed, and removed unless it was finished.
class PartFile {
public:
    explicit PartFile(QString path) : m_path(std::move(path)) {}
    // Runs on every exit, including a throw, so a failed backup leaves no part file behind.
    ~PartFile()
    {
        close();
        if (m_kept)
            return;
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")})
            QFile::remove(m_path + suffix);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    sqlite3* open()
    {
        // A stale part file from an earlier run is removed first, so the copy starts empty.
        QFile::remove(m_path);
        if (sqlite3_open_v2(QFile::encodeName(m_path).constData(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                            nullptr)
            != SQLITE_OK)
            fail(QStringLiteral("无法创建备份文件"));
        return m_db;
    }

    // Adds SQLite's message for the copy when a handle is open.
    [[noreturn]] void fail(const QString& what) const
    {
        throw DbError(QStringLiteral("%1[%2]: %3").arg(what, m_path, m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString()));
    }

    void close()
    {
        if (m_db)
            sqlite3_close(m_db);
        m_db = nullptr;
    }

    void keepAs(const QString& target)
    {
        // The handle is closed before the rename, so no connection remains open on the file.
        close();
        if (!QFile::rename(m_path, target))
            throw DbError(QStringLiteral("备份文件无法改名为[%1]").arg(target));
        // Set only after a successful rename; if the rename fails, the destructor still removes
        // the part file.
        m_kept = true;
    }

private:
    QString m_path;
    sqlite3* m_db = nullptr;
    bool m_kept = false;
};

QString quickCheck(sqlite3* db)
{
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    QStringList lines;
    while (sqlite3_step(statement) == SQLITE_ROW)
        lines << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    return lines.join(u'\n');
}

// The rename survives a power cut only once the folder is written out.
void syncFolderOf(const QString& file)
{
    const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

BackupOutcome backupSqlite(const Connection& source, const QString& targetFile)
{
    if (source.backend() != Backend::SQLite)
        throw DbError(QStringLiteral("这里只备份嵌入式SQLite数据库；PostgreSQL数据库请用 pg_dump 备份"));
    if (QFileInfo::exists(targetFile))
        throw DbError(QStringLiteral("备份文件[%1]已存在，请换一个文件名").arg(targetFile));
    if (!QFileInfo(QFileInfo(targetFile).absolutePath()).isDir())
        throw DbError(QStringLiteral("备份文件的目录[%1]不存在").arg(QFileInfo(targetFile).absolutePath()));
    source.bufferOpenCursors();
    PartFile part(targetFile + QStringLiteral(".part"));
    sqlite3* copy = part.open();
    // A null return leaves the error on the destination handle, which fail reports.
    sqlite3_backup* backup = sqlite3_backup_init(copy, "main", sqliteHandle(source), "main");
    if (!backup)
        part.fail(QStringLiteral("无法开始备份"));
    // -1: every page in one step, one read transaction, one moment.
    const int stepped = sqlite3_backup_step(backup, -1);
    BackupOutcome outcome;
    // The page count is read before sqlite3_backup_finish frees the backup object.
    outcome.pages = sqlite3_backup_pagecount(backup);
    sqlite3_backup_finish(backup);
    // The backup object is finished before this check, so it is released on both success and
    // failure.
    if (stepped != SQLITE_DONE)
        throw DbError(QStringLiteral("备份数据库失败: %1").arg(QString::fromUtf8(sqlite3_errstr(stepped))));
    const QString checked = quickCheck(copy);
    if (checked != QLatin1String("ok"))
        throw DbError(QStringLiteral("备份的副本检查不通过: %1").arg(checked));
    part.keepAs(targetFile);
    syncFolderOf(targetFile);
    // Measured after the rename, at the final path.
    outcome.bytes = QFileInfo(targetFile).size();
    return outcome;
}

} // namespace qvdb
