/*
 * Runs SQL straight through libpq on the PGconn taken from Qt's driver handle, in three ways.
 * PostgresResult runs one statement to completion, optionally preparing each distinct text once
 * under a generated name. runPipelined sends several reads in pipeline mode, optionally inside a
 * read-only repeatable-read transaction so they share one snapshot. PostgresStream sends one
 * statement and reads its rows one result at a time in single-row mode. Each path first calls
 * bufferOpenCursors so rows still streaming on the connection are taken into memory; bound values
 * are sent as text of unknown type, and cells come back as QVariants typed like Qt's driver or as
 * raw text views.
 */
#include "calllayer/QvPostgresStatement.h"

#include "connection/QvBoundQuery.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <libpq-fe.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace qvdb {

namespace {

// Type OIDs read here.
constexpr Oid BoolOid = 16;
constexpr Oid ByteaOid = 17;
constexpr Oid Int8Oid = 20;
constexpr Oid Int2Oid = 21;
constexpr Oid Int4Oid = 23;
constexpr Oid OidOid = 26;
constexpr Oid Float4Oid = 700;
constexpr Oid Float8Oid = 701;
constexpr Oid NumericOid = 1700;
constexpr Oid DateOid = 1082;
constexpr Oid TimeOid = 1083;
constexpr Oid TimestampOid = 1114;
constexpr Oid TimestampTzOid = 1184;
constexpr Oid TimeTzOid = 1266;

// The text form of a bound value, as PostgreSQL parses a parameter of
// unknown type: the server takes the type from where the value is used.
QByteArray parameterText(const QVariant& bound)
{
    // Doubles use the shortest text that round-trips, bytes use bytea's hex input (0x01 0xff
    // becomes "\x01ff"), times keep milliseconds, and anything else goes through toString as
    // UTF-8. Nulls never reach here because ParameterTexts sends them as null pointers.
    switch (bound.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        return QByteArray::number(bound.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::QByteArray:
        // bytea's text input form.
        return QByteArrayLiteral("\\x") + bound.toByteArray().toHex();
    case QMetaType::QTime:
        return bound.toTime().toString(Qt::ISODateWithMs).toLatin1();
    default:
        return bound.toString().toUtf8();
    }
}

// The Qt type of a null in a column of `type`, as Qt's driver types it.
QMetaType metaTypeOf(Oid type)
{
    // Any OID not listed is typed QString.
    switch (type) {
    case BoolOid:
        return QMetaType::fromType<bool>();
    case Int8Oid:
        return QMetaType::fromType<qlonglong>();
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QMetaType::fromType<int>();
    case Float4Oid:
    case Float8Oid:
        return QMetaType::fromType<double>();
    case NumericOid:
        return QMetaType::fromType<double>();
    case DateOid:
        return QMetaType::fromType<QDate>();
    case TimeOid:
    case TimeTzOid:
        return QMetaType::fromType<QTime>();
    case TimestampOid:
    case TimestampTzOid:
        return QMetaType::fromType<QDateTime>();
    case ByteaOid:
        return QMetaType::fromType<QByteArray>();
    default:
        return QMetaType::fromType<QString>();
    }
}

QVariant floatValue(const char* text)
{
    bool ok = false;
    const double number = QByteArray::fromRawData(text, qstrlen(text)).toDouble(&ok);
    if (ok)
        return number;
    if (qstricmp(text, "NaN") == 0)
        return std::numeric_limits<double>::quiet_NaN();
    if (qstricmp(text, "Infinity") == 0)
        return std::numeric_limits<double>::infinity();
    if (qstricmp(text, "-Infinity") == 0)
        return -std::numeric_limits<double>::infinity();
    return QVariant(QMetaType::fromType<double>(), nullptr);
}

// A value as Qt's driver gives it (see PostgresResult::value).
QVariant valueOf(const PGresult* result, int row, int column)
{
    const Oid type = PQftype(result, column);
    // The null flag is checked before the text, so a null keeps its column's type instead of
    // becoming an empty value.
    if (PQgetisnull(result, row, column))
        return QVariant(metaTypeOf(type), nullptr);
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    switch (type) {
    case BoolOid:
        // Booleans arrive as the text "t" or "f".
        return text[0] == 't';
    case Int8Oid:
        return QByteArray::fromRawData(text, length).toLongLong();
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QByteArray::fromRawData(text, length).toInt();
    case Float4Oid:
    case Float8Oid:
        return floatValue(text);
    case NumericOid:
        // Exact decimal text: amounts are never doubles.
        return QString::fromLatin1(text, length);
    case DateOid:
        return QDate::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case TimeOid:
    case TimeTzOid:
        return QTime::fromString(QString::fromLatin1(text, length), Qt::ISODate);
    case TimestampOid:
    case TimestampTzOid:
        // Timestamps are parsed as ISO text and then converted to local time.
        return QDateTime::fromString(QString::fromLatin1(text, length), Qt::ISODate).toLocalTime();
    case ByteaOid: {
        size_t size = 0;
        // PQunescapeBytea allocates a buffer, which is copied into the QByteArray and freed at
        // once.
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        const QByteArray blob(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
        PQfreemem(bytes);
        return blob;
    }
    default:
        return QString::fromUtf8(text, length);
    }
}

// Returns false for bytea columns so the caller falls back to valueOf. The text view points into
// the PGresult and is only valid while that result lives.
bool rawValueOf(const PGresult* result, int row, int column, bool blob, RawValue& value)
{
    // bytea's text form is escaped: valueOf unescapes it.
    if (blob)
        return false;
    // Only an empty text may be a null: the common value costs two calls.
    const char* text = PQgetvalue(result, row, column);
    const int length = PQgetlength(result, row, column);
    // A null always has length zero, so PQgetisnull is asked only for empty texts.
    if (length == 0 && PQgetisnull(result, row, column)) {
        value.kind = RawValue::Kind::Null;
        return true;
    }
    value.kind = RawValue::Kind::Text;
    value.bytes = std::string_view(text, static_cast<size_t>(length));
    return true;
}

ColumnType columnTypeOf(const PGresult* result, int column)
{
    // A numeric's type modifier holds its precision and scale.
    const int modifier = PQfmod(result, column);
    // A modifier of -1 means none. Otherwise it holds ((precision << 16) | scale) + 4. For
    // numeric(12,2) that is 786438; minus 4 is 786434, whose low 16 bits give a scale of 2.
    const int scale = modifier < 0 ? -1 : ((modifier - 4) & 0xffff);
    return postgresColumnType(static_cast<int>(PQftype(result, column)), scale);
}

std::vector<char> blobColumnsOf(const PGresult* result)
{
    // One flag per column, stored as char rather than bool.
    std::vector<char> blobs(static_cast<size_t>(PQnfields(result)));
    for (int column = 0; column < PQnfields(result); ++column)
        blobs[static_cast<size_t>(column)] = PQftype(result, column) == ByteaOid;
    return blobs;
}

// The values of a statement as libpq takes them: texts, null pointers for NULL.
class ParameterTexts {
public:
    // Capacity is reserved for every value first, so push_back never reallocates and the stored
    // constData pointers keep pointing at their texts. A value that is null after toBindValue
    // becomes a null pointer, which libpq sends as SQL NULL.
    explicit ParameterTexts(const QVariantList& values)
    {
        m_texts.reserve(static_cast<size_t>(values.size()));
        m_pointers.reserve(static_cast<size_t>(values.size()));
        for (const QVariant& value : values) {
            const QVariant bound = toBindValue(value, Backend::PostgreSQL);
            if (bound.isNull()) {
                m_pointers.push_back(nullptr);
                continue;
            }
            m_texts.push_back(parameterText(bound));
            m_pointers.push_back(m_texts.back().constData());
        }
    }
    int count() const { return static_cast<int>(m_pointers.size()); }
    const char* const* pointers() const { return m_pointers.data(); }

private:
    std::vector<QByteArray> m_texts;
    std::vector<const char*> m_pointers;
};

[[noreturn]] void failWith(const PGresult* result, PGconn* handle, const QString& sql)
{
    // Prefers the result's own message and falls back to the connection's message when there is no
    // result.
    const QString message = QString::fromUtf8(result ? PQresultErrorMessage(result) : PQerrorMessage(handle)).trimmed();
    throw DbError(QStringLiteral("SQL语句执行失败: %1\n%2").arg(message, sql));
}

bool succeeded(ExecStatusType status)
{
    // An empty query counts as success. PGRES_SINGLE_TUPLE is one row in single-row mode.
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY
        || status == PGRES_SINGLE_TUPLE;
}

// Reads the results a statement still has to give, so the connection can
// run the next one.
void drainResults(PGconn* handle)
{
    // PQgetResult returns null once the statement has nothing more to give.
    while (PGresult* rest = PQgetResult(handle))
        PQclear(rest);
}

} // namespace

// The handle must be a PGconn* under either type name, and the connection's backend must be
// PostgreSQL; otherwise DbError is thrown.
pg_conn* postgresHandle(const Connection& connection)
{
    // The driver's type name is PGconn*, the struct's own name pg_conn*.
    const QVariant& handle = connection.driverHandle();
    const bool isConnection = handle.isValid()
        && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0);
    if (connection.backend() != Backend::PostgreSQL || !isConnection)
        throw DbError(QStringLiteral("无法取得PostgreSQL连接句柄"));
    return *static_cast<pg_conn* const*>(handle.constData());
}

bool preparePostgresStatement(const Connection& connection, const QByteArray& name, const QString& sql, int valueCount)
{
    const QByteArray text = sql.toUtf8();
    // Parameter types are left for the server to infer. A failed prepare returns false instead of
    // throwing.
    PGresult* result = PQprepare(postgresHandle(connection), name.constData(), text.constData(), valueCount, nullptr);
    const bool prepared = result && PQresultStatus(result) == PGRES_COMMAND_OK;
    PQclear(result);
    return prepared;
}

void deallocatePostgresStatement(const Connection& connection, const QByteArray& name)
{
    // The name is appended unquoted, and the result is discarded.
    PQclear(PQexec(postgresHandle(connection), ("DEALLOCATE " + name).constData()));
}

PostgresResult::PostgresResult(const Connection& connection, const QString& sql, const QVariantList& values,
                               QHash<QString, QByteArray>* prepared)
{
    PGconn* handle = postgresHandle(connection);
    connection.bufferOpenCursors();
    const QByteArray text = sql.toUtf8();
    const ParameterTexts parameters(values);
    const int count = parameters.count();
    // With the map, each distinct SQL text is prepared once and named "qv_direct_" plus the map's
    // size plus one, so the third text becomes qv_direct_3. If preparing fails, m_result keeps the
    // failed result and the check below throws it.
    if (prepared) {
        auto known = prepared->constFind(sql);
        if (known == prepared->cend()) {
            const QByteArray name = "qv_direct_" + QByteArray::number(prepared->size() + 1);
            m_result = PQprepare(handle, name.constData(), text.constData(), count, nullptr);
            if (m_result && PQresultStatus(m_result) == PGRES_COMMAND_OK) {
                // The successful prepare result is cleared so that m_result is set only by the
                // execution.
                PQclear(m_result);
                m_result = nullptr;
                known = prepared->insert(sql, name);
            }
        }
        if (known != prepared->cend())
            m_result = PQexecPrepared(handle, known->constData(), count, parameters.pointers(), nullptr, nullptr, 0);
    } else if (values.isEmpty()) {
        // Without values, PQexec runs the text as given. With values, PQexecParams binds them to
        // the $n placeholders.
        m_result = PQexec(handle, text.constData());
    } else {
        m_result = PQexecParams(handle, text.constData(), count, nullptr, parameters.pointers(), nullptr, nullptr, 0);
    }
    if (!m_result || !succeeded(PQresultStatus(m_result))) {
        // exchange nulls the member, and the unique_ptr frees the failed result when failWith
        // throws.
        const std::unique_ptr<PGresult, void (*)(PGresult*)> failed(std::exchange(m_result, nullptr), PQclear);
        failWith(failed.get(), handle, sql);
    }
    m_rowCount = PQntuples(m_result);
    m_blobColumns = blobColumnsOf(m_result);
}

// Takes ownership of a result already received, such as one from a pipeline; the destructor clears
// it.
PostgresResult::PostgresResult(pg_result* received)
    : m_result(received), m_rowCount(PQntuples(received)), m_blobColumns(blobColumnsOf(received))
{
}

namespace {

// The pipeline's side of runPipelined: what it sent and, once the results
// are in, the first failure among them.
class Pipeline {
public:
    explicit Pipeline(PGconn* handle) : m_handle(handle) {}

    // An empty prepared name sends the text with its parameters; otherwise the named statement is
    // executed. Only queued statements are counted, so receive reads exactly that many.
    bool send(const QByteArray& text, const QVariantList& values, const QByteArray& prepared)
    {
        const ParameterTexts parameters(values);
        const bool queued = prepared.isEmpty()
            ? PQsendQueryParams(m_handle, text.constData(), parameters.count(), nullptr, parameters.pointers(), nullptr,
                                nullptr, 0) != 0
            : PQsendQueryPrepared(m_handle, prepared.constData(), parameters.count(), parameters.pointers(), nullptr,
                                  nullptr, 0) != 0;
        m_sent += queued ? 1 : 0;
        return queued;
    }

    // The result of each statement sent, in order (null where it failed or
    // was skipped after a failure), up to and including the sync.
    std::vector<PGresult*> receive()
    {
        std::vector<PGresult*> results;
        // One entry is pushed per sent statement. The loop stops early only when the connection is
        // lost, which leaves fewer entries than were sent.
        for (int statement = 0; statement < m_sent; ++statement) {
            PGresult* result = PQgetResult(m_handle);
            // Each statement's results end with a null.
            while (PGresult* more = PQgetResult(m_handle))
                PQclear(more);
            const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
            if (!succeeded(status)) {
                keepFailure(result, statement);
                result = nullptr;
            }
            results.push_back(result);
            if (!result && PQstatus(m_handle) != CONNECTION_OK)
                break;
        }
        // The sync's own result.
        while (PGresult* rest = PQgetResult(m_handle)) {
            const bool synced = PQresultStatus(rest) == PGRES_PIPELINE_SYNC;
            PQclear(rest);
            if (synced)
                break;
        }
        return results;
    }

    PGresult* failure() const { return m_failure.get(); }
    int failedStatement() const { return m_failedStatement; }

private:
    // Takes ownership of the result. Only the first real error is kept with its index; later
    // failures and aborted statements are cleared.
    void keepFailure(PGresult* result, int statement)
    {
        // Statements skipped after the failure say only that.
        if (m_failure || (result && PQresultStatus(result) == PGRES_PIPELINE_ABORTED)) {
            PQclear(result);
            return;
        }
        m_failure.reset(result);
        m_failedStatement = statement;
    }

    PGconn* m_handle;
    int m_sent = 0;
    std::unique_ptr<PGresult, void (*)(PGresult*)> m_failure{nullptr, PQclear};
    int m_failedStatement = -1;
};

} // namespace

std::vector<std::unique_ptr<PostgresResult>> runPipelined(const Connection& connection,
                                                          const std::vector<PipelinedRead>& reads, bool snapshot)
{
    PGconn* handle = postgresHandle(connection);
    connection.bufferOpenCursors();
    if (!PQenterPipelineMode(handle))
        failWith(nullptr, handle, reads.empty() ? QString() : reads.front().sql);
    Pipeline pipeline(handle);
    // With a snapshot, BEGIN is statement 0 and COMMIT comes last, so every read sees the same
    // state of the database. The && chain stops sending after the first failed send.
    bool sent = !snapshot || pipeline.send("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY", {}, {});
    for (const PipelinedRead& read : reads)
        sent = sent && pipeline.send(read.sql.toUtf8(), read.values, read.prepared);
    sent = sent && (!snapshot || pipeline.send("COMMIT", {}, {}));
    // What was sent is taken in even after a failed send, so the connection
    // leaves pipeline mode.
    const bool synced = PQpipelineSync(handle) != 0;
    sent = sent && synced;
    // Results are received only when the sync was sent. Without a sync there is no marker to read
    // up to.
    std::vector<PGresult*> received = synced ? pipeline.receive() : std::vector<PGresult*>();
    PQexitPipelineMode(handle);
    // A failure inside the snapshot leaves its transaction spoilt.
    if (PQtransactionStatus(handle) == PQTRANS_INERROR && snapshot)
        PQclear(PQexec(handle, "ROLLBACK"));

    // Every received result is wrapped before anything can throw, so each one is freed on any
    // exit.
    std::vector<std::unique_ptr<PostgresResult>> results;
    for (PGresult* result : received)
        results.push_back(result ? std::make_unique<PostgresResult>(result) : nullptr);
    const int first = snapshot ? 1 : 0;
    if (!sent)
        failWith(nullptr, handle, reads.empty() ? QString() : reads.front().sql);
    if (pipeline.failure()) {
        // The BEGIN offset is taken away from the index. With a snapshot and a failure at
        // statement 2, the failed read is read 1. A failure in BEGIN or COMMIT gives no read, so
        // the error carries no SQL.
        const int read = pipeline.failedStatement() - first;
        const bool isRead = read >= 0 && read < static_cast<int>(reads.size());
        const char* state = PQresultErrorField(pipeline.failure(), PG_DIAG_SQLSTATE);
        // "cached plan must not change result type"
        if (isRead && !reads[static_cast<size_t>(read)].prepared.isEmpty() && qstrcmp(state, "0A000") == 0
            && PQtransactionStatus(handle) == PQTRANS_IDLE)
            throw PreparedStatementOutdated(QString::fromUtf8(PQresultErrorMessage(pipeline.failure())).trimmed());
        failWith(pipeline.failure(), handle, isRead ? reads[static_cast<size_t>(read)].sql : QString());
    }
    // A connection lost on the way leaves results missing.
    const bool complete = static_cast<int>(results.size()) >= first + static_cast<int>(reads.size())
        && std::all_of(results.begin() + first, results.begin() + first + static_cast<std::ptrdiff_t>(reads.size()),
                       [](const std::unique_ptr<PostgresResult>& result) { return result != nullptr; });
    if (!complete)
        failWith(nullptr, handle, reads.empty() ? QString() : reads.front().sql);
    // Only the reads' results are returned; the BEGIN and COMMIT results are dropped with the
    // vector.
    return {std::make_move_iterator(results.begin() + first),
            std::make_move_iterator(results.begin() + first + static_cast<std::ptrdiff_t>(reads.size()))};
}

PostgresResult::~PostgresResult()
{
    PQclear(m_result);
}

bool PostgresResult::hasRows() const
{
    // Only PGRES_TUPLES_OK counts as having rows, so a command result such as an UPDATE gives
    // false.
    return PQresultStatus(m_result) == PGRES_TUPLES_OK;
}

int PostgresResult::columnCount() const
{
    return PQnfields(m_result);
}

QString PostgresResult::columnName(int column) const
{
    return QString::fromUtf8(PQfname(m_result, column));
}

ColumnType PostgresResult::columnType(int column) const
{
    return columnTypeOf(m_result, column);
}

qint64 PostgresResult::rowsAffected() const
{
    // PQcmdTuples gives an empty string for commands without a count, which converts to 0.
    return QByteArray(PQcmdTuples(m_result)).toLongLong();
}

bool PostgresResult::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column) != 0;
}

std::string_view PostgresResult::text(int row, int column) const
{
    return {PQgetvalue(m_result, row, column), static_cast<size_t>(PQgetlength(m_result, row, column))};
}

QVariant PostgresResult::value(int row, int column) const
{
    return valueOf(m_result, row, column);
}

bool PostgresResult::rawValue(int row, int column, RawValue& value) const
{
    return rawValueOf(m_result, row, column, m_blobColumns[static_cast<size_t>(column)] != 0, value);
}

bool PostgresRows::next()
{
    // Moving past the last row pins m_row at rowCount, so value then returns an invalid QVariant
    // and rawValue returns false.
    if (m_row + 1 >= m_result->rowCount()) {
        m_row = m_result->rowCount();
        return false;
    }
    ++m_row;
    return true;
}

QVariant PostgresRows::value(int column) const
{
    return m_row >= 0 && m_row < m_result->rowCount() ? m_result->value(m_row, column) : QVariant();
}

bool PostgresRows::rawValue(int column, RawValue& value) const
{
    return m_row >= 0 && m_row < m_result->rowCount() && m_result->rawValue(m_row, column, value);
}

qint64 PostgresRows::rowsAhead() const
{
    // The rows after the current one: with 10 rows and m_row at 3 this is 6. It never drops below
    // 0.
    return std::max(0, m_result->rowCount() - m_row - 1);
}


std::unique_ptr<PostgresStream> PostgresStream::start(const Connection& connection, const QString& sql,
                                                      const QVariantList& values, const QByteArray& prepared)
{
    // Rows still streaming on the connection go into memory before this
    // stream registers itself.
    connection.bufferOpenCursors();
    return std::unique_ptr<PostgresStream>(new PostgresStream(connection, sql, values, prepared));
}

PostgresStream::PostgresStream(const Connection& connection, const QString& sql, const QVariantList& values,
                               const QByteArray& prepared)
    : StreamingRows(connection), m_handle(postgresHandle(connection)), m_sql(sql)
{
    // The query is sent without waiting for an answer. On a failed send the stream is marked
    // finished so that finish does not try to drain anything.
    const ParameterTexts parameters(values);
    int sent = 0;
    if (!prepared.isEmpty()) {
        sent = PQsendQueryPrepared(m_handle, prepared.constData(), parameters.count(), parameters.pointers(), nullptr,
                                   nullptr, 0);
    } else {
        const QByteArray text = sql.toUtf8();
        sent = values.isEmpty() ? PQsendQuery(m_handle, text.constData())
                                : PQsendQueryParams(m_handle, text.constData(), parameters.count(), nullptr,
                                                    parameters.pointers(), nullptr, nullptr, 0);
    }
    if (!sent) {
        m_finished = true;
        failWith(nullptr, m_handle, sql);
    }
    // Without single-row mode the rows would come in one result at the end.
    PQsetSingleRowMode(m_handle);
    // The first result holds either the first row, or the whole outcome when there are no rows or
    // the statement is a command.
    m_rows = PQgetResult(m_handle);
    const ExecStatusType status = m_rows ? PQresultStatus(m_rows) : PGRES_FATAL_ERROR;
    if (!succeeded(status)) {
        const std::unique_ptr<PGresult, void (*)(PGresult*)> failed(std::exchange(m_rows, nullptr), PQclear);
        // Before throwing, the remaining results are drained so the connection can run the next
        // statement.
        finish();
        const char* state = failed ? PQresultErrorField(failed.get(), PG_DIAG_SQLSTATE) : nullptr;
        // "cached plan must not change result type"; inside a transaction the
        // failure has spoilt it, so nothing may run again there.
        if (!prepared.isEmpty() && qstrcmp(state, "0A000") == 0 && PQtransactionStatus(m_handle) == PQTRANS_IDLE)
            throw PreparedStatementOutdated(QString::fromUtf8(PQresultErrorMessage(failed.get())).trimmed());
        failWith(failed.get(), m_handle, sql);
    }
    // A PGRES_TUPLES_OK first result means a query that returned no rows. Column names and types
    // are still read from it.
    m_hasRows = status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK;
    if (!m_hasRows)
        m_rowsAffected = QByteArray(PQcmdTuples(m_rows)).toLongLong();
    for (int column = 0; column < PQnfields(m_rows); ++column) {
        m_columnNames.append(QString::fromUtf8(PQfname(m_rows, column)));
        m_columnTypes.append(columnTypeOf(m_rows, column));
    }
    m_blobColumns = blobColumnsOf(m_rows);
    // A query with no rows, or a command, ends here and frees the connection at once.
    if (status != PGRES_SINGLE_TUPLE && PQntuples(m_rows) == 0)
        finish();
}

PostgresStream::~PostgresStream()
{
    finish();
}

// Can be called repeatedly: only the first call drains the server's remaining results. Every call
// drops the row in hand.
void PostgresStream::finish()
{
    PQclear(m_rows);
    m_rows = nullptr;
    m_index = -1;
    if (!m_finished) {
        m_finished = true;
        drainResults(m_handle);
    }
}

// A null from PQgetResult is treated as PGRES_TUPLES_OK, meaning the end of the results. The final
// zero-row PGRES_TUPLES_OK that follows the single rows also ends the stream through finish.
bool PostgresStream::fetchNext()
{
    // The rows of the result in hand first (one in single-row mode), then
    // the next result the server sends.
    if (m_rows && m_index + 1 < PQntuples(m_rows)) {
        ++m_index;
        return true;
    }
    if (m_finished)
        return false;
    PQclear(m_rows);
    m_index = -1;
    m_rows = PQgetResult(m_handle);
    const ExecStatusType status = m_rows ? PQresultStatus(m_rows) : PGRES_TUPLES_OK;
    if (!succeeded(status)) {
        const std::unique_ptr<PGresult, void (*)(PGresult*)> failed(std::exchange(m_rows, nullptr), PQclear);
        finish();
        // An error in the middle of the stream drains the connection first and then throws with
        // the statement's SQL.
        failWith(failed.get(), m_handle, m_sql);
    }
    if (m_rows && PQntuples(m_rows) > 0) {
        m_index = 0;
        return true;
    }
    finish();
    return false;
}

QVariant PostgresStream::fetchedValue(int column) const
{
    // After finish, m_index is -1, so reads give an invalid QVariant.
    return m_index >= 0 ? valueOf(m_rows, m_index, column) : QVariant();
}

bool PostgresStream::fetchedRawValue(int column, RawValue& value) const
{
    return m_index >= 0 && rawValueOf(m_rows, m_index, column, m_blobColumns[static_cast<size_t>(column)] != 0, value);
}

void PostgresStream::releaseStatement()
{
    // Stopping early still drains the rows that were not read, so the connection stays usable.
    finish();
}

} // namespace qvdb
