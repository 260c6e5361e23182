/*
 * Opens a Qt SQL connection from a parsed URL under its own connection name, sets up SQLite files
 * (foreign keys, busy timeout, WAL) and runs nested write transactions as one BEGIN plus numbered
 * savepoints. Before the outermost BEGIN on a SQLite file, a writer first takes the process-wide
 * WriterTurn of that file and then its ticket in the file's WriterQueue. endTurn gives both back
 * on commit, on rollback or in the destructor. Every control statement first buffers the
 * connection's open cursors. m_depth counts open levels: 0 outside a transaction, 1 after BEGIN,
 * n+1 after n savepoints.
 */
#include "connection/QvDbConnection.h"

#include "connection/QvConnectionUrl.h"
#include "connection/QvWriterQueue.h"

#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

namespace qvdb {

namespace {

// Several workstations draw bill numbers at once: a writer waits this long
// for another's transaction before giving up.
constexpr int SqliteBusyTimeoutMs = 30000;

// The atomic counter only grows, so each connection gets a distinct name in Qt's process-wide
// registry; the first call gives "qvdb-1".
QString nextConnectionName()
{
    static std::atomic<quint64> counter{0};
    return QStringLiteral("qvdb-%1").arg(++counter);
}

void runPragma(QSqlDatabase& db, const QString& pragma)
{
    QSqlQuery query(db);
    if (!query.exec(pragma))
        throw DbError(QStringLiteral("设置SQLite数据库失败(%1): %2").arg(pragma, query.lastError().text()));
}

void configureSqlite(QSqlDatabase& db, const ConnectionUrl& url)
{
    runPragma(db, QStringLiteral("PRAGMA foreign_keys = ON"));
    runPragma(db, QStringLiteral("PRAGMA busy_timeout = %1").arg(SqliteBusyTimeoutMs));
    if (url.sqlitePath != QLatin1String(":memory:") && url.sqliteMode != SqliteMode::ReadOnly)
        runPragma(db, QStringLiteral("PRAGMA journal_mode = WAL"));
}

// Modes rw and ro never create the file (SQLite itself would).
void requireExistingFile(const ConnectionUrl& url)
{
    // Create mode and in-memory databases return at once; for rw and ro, a missing path or a
    // directory throws before any Qt connection is added.
    if (url.sqliteMode == SqliteMode::Create || url.sqlitePath == QLatin1String(":memory:"))
        return;
    if (!QFileInfo(url.sqlitePath).isFile())
        throw DbError(QStringLiteral("SQLite数据库文件[%1]不存在").arg(url.sqlitePath));
}

QString sqliteOptions(const ConnectionUrl& url)
{
    QString options = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(SqliteBusyTimeoutMs);
    if (url.sqliteMode == SqliteMode::ReadOnly)
        options += QStringLiteral(";QSQLITE_OPEN_READONLY");
    return options;
}

} // namespace

// Write transactions of this process on one SQLite file, one at a time.  A
// waiting writer wakes the moment the turn is given back; writers of other
// processes still meet at SQLite's own lock.
class WriterTurn {
public:
    // The turn of a database file, shared by every connection to it.
    static std::shared_ptr<WriterTurn> of(const QString& path)
    {
        static std::mutex registryLock;
        static std::map<QString, std::weak_ptr<WriterTurn>> registry;
        // The canonical path makes a relative path and a symlink to the same file share one turn.
        const QString key = QFileInfo(path).canonicalFilePath();
        const std::lock_guard guard(registryLock);
        // The registry keeps weak pointers, so a turn lives only while a connection holds it, and
        // an expired entry gets a fresh WriterTurn.
        std::shared_ptr<WriterTurn> turn = registry[key].lock();
        if (!turn) {
            turn = std::make_shared<WriterTurn>();
            registry[key] = turn;
        }
        return turn;
    }

    // False when the turn did not come within the wait SQLite would allow.
    bool take()
    {
        std::unique_lock lock(m_lock);
        // The predicate form rechecks m_taken after spurious wakeups; the wait fails only if the
        // turn is still taken after 30000 ms.
        if (!m_given.wait_for(lock, std::chrono::milliseconds(SqliteBusyTimeoutMs), [this] { return !m_taken; }))
            return false;
        m_taken = true;
        return true;
    }

    void giveBack()
    {
        {
            const std::lock_guard guard(m_lock);
            m_taken = false;
        }
        // The flag is cleared under the lock and the notify comes after it is released; one waiter
        // is woken because only one can take the turn.
        m_given.notify_one();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_given;
    bool m_taken = false;
};

DbError::DbError(const QString& message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

Connection::Connection(Backend backend, QString name, QString safeUrl)
    : m_backend(backend), m_name(std::move(name)), m_safeUrl(std::move(safeUrl))
{
}

std::unique_ptr<Connection> Connection::open(const QString& urlText)
{
    const ConnectionUrl url = ConnectionUrl::parse(urlText);
    const QString name = nextConnectionName();
    // The Connection owns the name before addDatabase, so if a later step throws, its destructor
    // closes and removes the Qt connection.
    std::unique_ptr<Connection> connection(new Connection(url.backend, name, url.safeText));
    {
        // The block scope ends this QSqlDatabase copy before the connection is returned.
        QSqlDatabase db;
        if (url.backend == Backend::SQLite) {
            requireExistingFile(url);
            db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(url.sqlitePath);
            db.setConnectOptions(sqliteOptions(url));
        } else {
            db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            db.setHostName(url.host);
            db.setPort(url.port);
            db.setUserName(url.user);
            db.setDatabaseName(url.databaseName);
            db.setConnectOptions(url.connectOptions);
            // numeric columns (amounts) come back as exact text, not double.
            db.setNumericalPrecisionPolicy(QSql::HighPrecision);
        }
        // isValid is false when the driver plugin is missing; driverName still reports the driver
        // that was asked for.
        if (!db.isValid())
            throw DbError(QStringLiteral("缺少Qt数据库驱动[%1]").arg(db.driverName()));
        if (!db.open())
            throw DbError(QStringLiteral("连接数据库[%1]失败: %2").arg(url.safeText, db.lastError().text()));
        if (url.backend == Backend::SQLite)
            configureSqlite(db, url);
    }
    // Only file databases get a turn; read-only files get a WriterTurn but no queued file, so they
    // never open the "-writers" file.
    if (url.backend == Backend::SQLite && url.sqlitePath != QLatin1String(":memory:")) {
        connection->m_writerTurn = WriterTurn::of(url.sqlitePath);
        if (url.sqliteMode != SqliteMode::ReadOnly)
            connection->m_queuedFile = url.sqlitePath;
    }
    return connection;
}

Connection::~Connection()
{
    // Order: cursors are buffered, the cache is dropped, any open transaction is rolled back, the
    // connection is closed and removed, and only then is the turn given back.
    bufferOpenCursors();
    // Prepared statements would keep SQLite from closing the file.
    m_cache.reset();
    {
        QSqlDatabase db = QSqlDatabase::database(m_name, false);
        // The result of this ROLLBACK is not checked, so the destructor does not throw.
        if (db.isOpen() && m_depth > 0) {
            QSqlQuery query(db);
            query.exec(QStringLiteral("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(m_name);
    endTurn();
}

// This process's turn first (its writers wake at once), then the ticket in
// the file's queue that orders the writers of all processes.
void Connection::takeTurn()
{
    // PostgreSQL and in-memory connections have no turn, so beginWrite goes straight to BEGIN.
    if (!m_writerTurn)
        return;
    if (!m_writerTurn->take())
        throw DbError(QStringLiteral("数据库正忙: 等待其他写入结束超时"));
    m_hasTurn = true;
    if (m_queuedFile.isEmpty())
        return;
    // If the queue file cannot be opened or the wait times out, the process's turn is given back
    // before the rethrow, so other connections are not held up.
    try {
        if (!m_writerQueue)
            m_writerQueue = std::make_unique<WriterQueue>(m_queuedFile);
        m_writerQueue->enter(SqliteBusyTimeoutMs);
    } catch (...) {
        endTurn();
        throw;
    }
}

void Connection::endTurn()
{
    // leave does nothing without a ticket, so endTurn can run again (for example in the destructor
    // after a commit).
    if (m_writerQueue)
        m_writerQueue->leave();
    // m_hasTurn keeps a second endTurn from clearing a turn that another connection has taken
    // since.
    if (m_hasTurn) {
        m_hasTurn = false;
        m_writerTurn->giveBack();
    }
}

QSqlDatabase Connection::database() const
{
    return QSqlDatabase::database(m_name, false);
}

const QVariant& Connection::driverHandle() const
{
    // The handle is cached on first use in a mutable member, so the returned reference stays valid
    // while the connection lives.
    if (!m_driverHandle.isValid())
        m_driverHandle = database().driver()->handle();
    return m_driverHandle;
}

void Connection::bufferOpenCursors() const
{
    // The list is emptied before buffering, so a cursor that calls removeOpenCursor inside
    // bufferRemainingRows does not change the list being iterated.
    const QList<OpenCursor*> cursors = std::exchange(m_openCursors, {});
    for (OpenCursor* cursor : cursors)
        cursor->bufferRemainingRows();
}

void Connection::runControl(const QString& statement)
{
    bufferOpenCursors();
    QSqlQuery query(database());
    if (!query.exec(statement))
        throw DbError(QStringLiteral("事务语句[%1]执行失败: %2").arg(statement, query.lastError().text()));
}

void Connection::beginWrite()
{
    if (m_depth > 0) {
        // The first beginWrite takes the turn, runs BEGIN and sets depth 1; the second runs
        // SAVEPOINT qv_level1 and sets depth 2; the third runs qv_level2 and sets depth 3.
        runControl(QStringLiteral("SAVEPOINT qv_level%1").arg(m_depth));
        ++m_depth;
        return;
    }
    takeTurn();
    try {
        // If BEGIN fails, the turn and ticket go back and m_depth stays 0.
        runControl(m_backend == Backend::SQLite ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
    } catch (...) {
        endTurn();
        throw;
    }
    ++m_depth;
}

void Connection::commit()
{
    if (m_depth == 0)
        throw DbError(QStringLiteral("提交失败: 没有打开的事务"));
    // m_depth drops only after success, so a failed COMMIT leaves depth 1 and the turn held until
    // a rollback ends it; at depth 3 the RELEASE targets qv_level2.
    if (m_depth == 1) {
        runControl(QStringLiteral("COMMIT"));
        endTurn();
    } else {
        runControl(QStringLiteral("RELEASE SAVEPOINT qv_level%1").arg(m_depth - 1));
    }
    --m_depth;
}

void Connection::rollback()
{
    if (m_depth == 0)
        return;
    // Depth drops before the statements run; from depth 2 it becomes 1, and qv_level1 is rolled
    // back to while the outer transaction stays open.
    --m_depth;
    if (m_depth == 0) {
        rollbackAndEndTurn();
    } else {
        runControl(QStringLiteral("ROLLBACK TO SAVEPOINT qv_level%1").arg(m_depth));
        // ROLLBACK TO keeps the savepoint defined, and RELEASE drops it, so the savepoint stack
        // again matches m_depth.
        runControl(QStringLiteral("RELEASE SAVEPOINT qv_level%1").arg(m_depth));
    }
}

void Connection::rollbackAll()
{
    if (m_depth == 0)
        return;
    // Depth is reset first, so even if ROLLBACK throws, the destructor does not try it again.
    m_depth = 0;
    rollbackAndEndTurn();
}

void Connection::rollbackAndEndTurn()
{
    // The turn goes back even when the rollback fails.
    try {
        runControl(QStringLiteral("ROLLBACK"));
    } catch (...) {
        endTurn();
        throw;
    }
    endTurn();
}

} // namespace qvdb
