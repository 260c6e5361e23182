/*
 * Runs one SQLite statement straight through the C API and can reuse prepared statements through a
 * per-owner cache. The constructor prepares the statement or takes it from the cache, binds the
 * values and may step once ahead. next() and value() or rawValue() then read rows, and release()
 * either hands a cached statement back (reset, bindings cleared) or finalizes it. Column names and
 * declared types are read once per compilation of the statement, and the list is kept with the
 * cache entry when there is one.
 */
#include "calllayer/QvSqliteStatement.h"

#include "connection/QvBoundQuery.h"

#include <QRegularExpression>
#include <QSqlDriver>
#include <sqlite3.h>

namespace qvdb {

sqlite3* sqliteHandle(const Connection& connection)
{
    const QVariant& handle = connection.driverHandle();
    // Accepts only a SQLite connection whose driver handle variant names the type "sqlite3*"; the
    // pointer is then read directly from the variant's storage.
    if (connection.backend() != Backend::SQLite || !handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        throw DbError(QStringLiteral("无法取得SQLite连接句柄"));
    return *static_cast<sqlite3* const*>(handle.constData());
}

namespace {

int bindOne(sqlite3_stmt* statement, int index, const QVariant& raw)
{
    const QVariant value = toBindValue(raw, Backend::SQLite);
    if (value.isNull())
        return sqlite3_bind_null(statement, index);
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        // A value above the int64 maximum cannot go into an SQLite integer, so it is bound as its
        // decimal text instead.
        if (value.toULongLong() > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return sqlite3_bind_text(statement, index, value.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return sqlite3_bind_double(statement, index, value.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = value.toByteArray();
        return sqlite3_bind_blob64(statement, index, bytes.constData(), static_cast<sqlite3_uint64>(bytes.size()),
                                   SQLITE_TRANSIENT);
    }
    default: {
        const QByteArray text = value.toString().toUtf8();
        return sqlite3_bind_text64(statement, index, text.constData(), static_cast<sqlite3_uint64>(text.size()),
                                   SQLITE_TRANSIENT, SQLITE_UTF8);
    }
    }
}

} // namespace

SqliteStatementCache::~SqliteStatementCache()
{
    // Finalizes every entry, including any still marked in use.
    for (const auto& [sql, kept] : m_kept)
        sqlite3_finalize(kept.statement);
}

SqliteStatementCache::Kept* SqliteStatementCache::take(const HashedSql& sql)
{
    const auto it = m_kept.find(sql);
    // An entry already in use returns null, so two open uses of the same text never share one
    // sqlite3_stmt. The second use prepares its own statement, and keep() refuses to store it.
    if (it == m_kept.end() || it->second.inUse)
        return nullptr;
    it->second.inUse = true;
    return &it->second;
}

SqliteStatementCache::Kept* SqliteStatementCache::keep(const HashedSql& sql, sqlite3_stmt* statement)
{
    const auto [it, added] = m_kept.try_emplace(sql);
    // The text is already cached, so the caller keeps sole ownership of this statement, and
    // release() finalizes it.
    if (!added)
        return nullptr;
    it->second.statement = statement;
    it->second.inUse = true;
    it->second.lastUse = ++m_uses;
    // The new entry is marked in use, so dropLeastRecent never picks it. If every entry is in use,
    // nothing is dropped and the cache stays above capacity.
    if (m_capacity > 0 && static_cast<qsizetype>(m_kept.size()) > m_capacity)
        dropLeastRecent();
    return &it->second;
}

void SqliteStatementCache::giveBack(Kept& kept)
{
    // Resetting and clearing the bindings lets the next take() start from unbound parameters, with
    // no row pending.
    sqlite3_reset(kept.statement);
    sqlite3_clear_bindings(kept.statement);
    kept.inUse = false;
    kept.lastUse = ++m_uses;
}

void SqliteStatementCache::dropLeastRecent()
{
    auto oldest = m_kept.end();
    for (auto it = m_kept.begin(); it != m_kept.end(); ++it) {
        if (!it->second.inUse && (oldest == m_kept.end() || it->second.lastUse < oldest->second.lastUse))
            oldest = it;
    }
    if (oldest == m_kept.end())
        return;
    sqlite3_finalize(oldest->second.statement);
    m_kept.erase(oldest);
}

SqliteStatement::SqliteStatement(const Connection& connection, const QString& sql, const QVariantList& values,
                                 SqliteStatementCache* cache, bool alongsideOpen)
    // Only a kept statement is looked up by its hash.
    : SqliteStatement(connection, cache ? HashedSql(sql) : HashedSql(sql, 0), values, cache, alongsideOpen)
{
}

SqliteStatement::SqliteStatement(const Connection& connection, const HashedSql& sql, const QVariantList& values,
                                 SqliteStatementCache* cache, bool alongsideOpen)
    : m_db(sqliteHandle(connection)), m_cache(cache), m_sql(sql)
{
    // Without alongsideOpen, other open cursors of the connection read their remaining rows into
    // memory before this statement runs.
    if (!alongsideOpen)
        connection.bufferOpenCursors();
    try {
        prepare(values);
        // Stepping here means execution errors are thrown inside the constructor, where the catch
        // releases the statement. next() later returns this first step's result instead of
        // stepping again.
        if (alongsideOpen && !m_steppedAhead) {
            step();
            m_steppedAhead = true;
        }
    } catch (...) {
        release();
        throw;
    }
}

void SqliteStatement::prepare(const QVariantList& values)
{
    const QString& sql = m_sql.text;
    m_kept = m_cache ? m_cache->take(m_sql) : nullptr;
    const bool kept = m_kept != nullptr;
    if (kept) {
        m_statement = m_kept->statement;
    } else {
        const QByteArray text = sql.toUtf8();
        const char* tail = nullptr;
        if (sqlite3_prepare_v2(m_db, text.constData(), static_cast<int>(text.size()), &m_statement, &tail) != SQLITE_OK)
            fail(QStringLiteral("SQL语句准备失败"));
        // SQLite would quietly leave out everything after the first statement.
        if (tail && !QByteArray(tail).replace(';', ' ').trimmed().isEmpty())
            throw DbError(QStringLiteral("一段语句中只能有一条SQL语句，请用分号分开: %1").arg(sql));
        m_kept = m_cache ? m_cache->keep(m_sql, m_statement) : nullptr;
    }
    // SQLite's parameter count is the highest index used, so "?1 = ?1" needs exactly one value.
    if (sqlite3_bind_parameter_count(m_statement) != values.size())
        throw DbError(QStringLiteral("SQL语句需要%1个参数值，提供了%2个\n%3")
                          .arg(sqlite3_bind_parameter_count(m_statement))
                          .arg(values.size())
                          .arg(sql));
    for (int i = 0; i < values.size(); ++i) {
        if (bindOne(m_statement, i + 1, values.at(i)) != SQLITE_OK)
            fail(QStringLiteral("SQL语句参数绑定失败"));
    }
    // A statement taken from the cache is always stepped ahead; one that was just prepared is not.
    if (kept) {
        step();
        m_steppedAhead = true;
    }
}

SqliteStatement::~SqliteStatement()
{
    release();
}

void SqliteStatement::release()
{
    // A cached statement goes back to the cache rather than being finalized. Nulling the pointers
    // makes a second release() harmless, because sqlite3_finalize ignores a null statement.
    if (m_kept)
        m_cache->giveBack(*m_kept);
    else
        sqlite3_finalize(m_statement);
    m_kept = nullptr;
    m_statement = nullptr;
}

void SqliteStatement::fail(const QString& what) const
{
    throw DbError(QStringLiteral("%1: %2\n%3").arg(what, QString::fromUtf8(sqlite3_errmsg(m_db)), m_sql.text));
}

int SqliteStatement::columnCount() const
{
    return sqlite3_column_count(m_statement);
}

const QStringList& SqliteStatement::columnNames()
{
    return columnsRead().columns;
}

const QList<ColumnType>& SqliteStatement::columnTypes()
{
    return columnsRead().types;
}

SqliteStatementCache::Kept& SqliteStatement::columnsRead()
{
    SqliteStatementCache::Kept& read = m_kept ? *m_kept : m_ownColumns;
    // A statement SQLite compiled again (the schema changed) may have other columns.
    const int compiled = sqlite3_stmt_status(m_statement, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (read.compiled == compiled)
        return read;
    const int count = columnCount();
    read.columns.clear();
    read.types.clear();
    for (int column = 0; column < count; ++column) {
        read.columns.append(QString::fromUtf8(sqlite3_column_name(m_statement, column)));
        read.types.append(declaredType(sqlite3_column_decltype(m_statement, column)));
    }
    read.compiled = compiled;
    return read;
}

ColumnType SqliteStatement::declaredType(const char* declaration)
{
    // The tests run in order on the upper-cased declaration. "BIGINT" gives LargeInt,
    // "VARCHAR(20)" gives Unknown, and "DATETIME" matches the DATETIME test before DATE or TIME. A
    // missing declaration, as for an expression, also gives Unknown.
    const QByteArray declared = QByteArray(declaration).toUpper();
    if (declared.isEmpty())
        return ColumnType::Unknown;
    if (declared.contains("INT"))
        return ColumnType::LargeInt;
    // Date-times are kept as text: the values tell them from other texts.
    if (declared.contains("CHAR") || declared.contains("CLOB") || declared.contains("TEXT"))
        return ColumnType::Unknown;
    if (declared.contains("BLOB"))
        return ColumnType::Blob;
    if (declared.contains("REAL") || declared.contains("FLOA") || declared.contains("DOUB"))
        return ColumnType::Float;
    if (declared.contains("BOOL") || declared == "BIT")
        return ColumnType::Boolean;
    if (declared.contains("DATETIME") || declared.contains("TIMESTAMP"))
        return ColumnType::DateTime;
    if (declared.contains("DATE"))
        return ColumnType::Date;
    if (declared.contains("TIME"))
        return ColumnType::Time;
    if (declared.contains("NUMERIC") || declared.contains("DECIMAL") || declared.contains("MONEY"))
        return ColumnType::Numeric;
    return ColumnType::Unknown;
}

bool SqliteStatement::next()
{
    if (m_steppedAhead) {
        m_steppedAhead = false;
        return m_onRow;
    }
    return step();
}

bool SqliteStatement::step()
{
    // Once SQLITE_DONE or an error is seen, no further step is made and every later call returns
    // false.
    if (m_done)
        return false;
    const int rc = sqlite3_step(m_statement);
    if (rc == SQLITE_ROW) {
        m_onRow = true;
        return true;
    }
    m_onRow = false;
    m_done = true;
    // m_done is already set, so a later call after this throw simply returns false.
    if (rc != SQLITE_DONE)
        fail(QStringLiteral("SQL语句执行失败"));
    return false;
}

QVariant SqliteStatement::value(int column) const
{
    if (!m_onRow)
        return QVariant();
    switch (sqlite3_column_type(m_statement, column)) {
    case SQLITE_INTEGER:
        return QVariant(static_cast<qlonglong>(sqlite3_column_int64(m_statement, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_statement, column));
    case SQLITE_NULL:
        return QVariant();
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char*>(sqlite3_column_blob(m_statement, column)),
                          sqlite3_column_bytes(m_statement, column));
    // SQLITE_TEXT lands here; the byte count is taken after the text, so it gives the UTF-8
    // length.
    default:
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column)),
                                 sqlite3_column_bytes(m_statement, column));
    }
}

bool SqliteStatement::changesRows() const
{
    // A read-only statement never counts. Otherwise the leading letters decide: "  update t ..."
    // yields "update" and counts, while "CREATE TABLE ..." does not.
    if (sqlite3_stmt_readonly(m_statement))
        return false;
    static const QStringList writes = {QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE"),
                                       QStringLiteral("REPLACE"), QStringLiteral("WITH")};
    static const QRegularExpression nonLetter(QStringLiteral("[^A-Za-z]"));
    const QString first = m_sql.text.trimmed().section(nonLetter, 0, 0);
    return writes.contains(first, Qt::CaseInsensitive);
}

bool SqliteStatement::rawValue(int column, RawValue& value) const
{
    if (!m_onRow)
        return false;
    // One call under the connection's mutex; the value's accessors take none.
    // A qvdb connection serves one thread, so nothing else touches the value.
    sqlite3_value* cell = sqlite3_column_value(m_statement, column);
    switch (sqlite3_value_type(cell)) {
    case SQLITE_INTEGER:
        value.kind = RawValue::Kind::Integer;
        value.integer = sqlite3_value_int64(cell);
        return true;
    case SQLITE_FLOAT:
        value.kind = RawValue::Kind::Float;
        value.real = sqlite3_value_double(cell);
        return true;
    case SQLITE_NULL:
        value.kind = RawValue::Kind::Null;
        return true;
    case SQLITE_BLOB: {
        value.kind = RawValue::Kind::Blob;
        const auto* bytes = static_cast<const char*>(sqlite3_value_blob(cell));
        value.bytes = std::string_view(bytes, static_cast<size_t>(sqlite3_value_bytes(cell)));
        return true;
    }
    default: {
        value.kind = RawValue::Kind::Text;
        const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(cell));
        // sqlite3_value_bytes is called after sqlite3_value_text, so it gives the length of the
        // UTF-8 form just produced.
        value.bytes = std::string_view(text, static_cast<size_t>(sqlite3_value_bytes(cell)));
        return true;
    }
    }
}

qint64 SqliteStatement::execute()
{
    // Steps through every remaining row. sqlite3_changes64 reports the rows changed by the
    // connection's most recently completed INSERT, UPDATE or DELETE.
    while (next()) {
    }
    return sqlite3_changes64(m_db);
}

} // namespace qvdb
