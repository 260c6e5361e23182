#include "calllayer/QvPostgresStatement.h"

#include "connection/QvBoundQuery.h"

#include <QDateTime>
#include <QSqlDriver>
#include <QTime>
#include <libpq-fe.h>

#include <cmath>
#include <limits>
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

} // namespace

pg_conn* postgresHandle(const Connection& connection)
{
    // The driver's type name is PGconn*, the struct's own name pg_conn*.
    const QVariant handle = connection.database().driver()->handle();
    const bool isConnection = handle.isValid()
        && (qstrcmp(handle.typeName(), "PGconn*") == 0 || qstrcmp(handle.typeName(), "pg_conn*") == 0);
    if (connection.backend() != Backend::PostgreSQL || !isConnection)
        throw DbError(QStringLiteral("无法取得PostgreSQL连接句柄"));
    return *static_cast<pg_conn* const*>(handle.constData());
}

PostgresResult::PostgresResult(const Connection& connection, const QString& sql, const QVariantList& values,
                               QHash<QString, QByteArray>* prepared)
{
    PGconn* handle = postgresHandle(connection);
    connection.bufferOpenCursors();
    const QByteArray text = sql.toUtf8();
    std::vector<QByteArray> texts;
    std::vector<const char*> pointers;
    texts.reserve(static_cast<size_t>(values.size()));
    pointers.reserve(static_cast<size_t>(values.size()));
    for (const QVariant& value : values) {
        const QVariant bound = toBindValue(value, Backend::PostgreSQL);
        if (bound.isNull()) {
            pointers.push_back(nullptr);
            continue;
        }
        texts.push_back(parameterText(bound));
        pointers.push_back(texts.back().constData());
    }
    const int count = static_cast<int>(pointers.size());
    if (prepared) {
        auto known = prepared->constFind(sql);
        if (known == prepared->cend()) {
            const QByteArray name = "qv_direct_" + QByteArray::number(prepared->size() + 1);
            m_result = PQprepare(handle, name.constData(), text.constData(), count, nullptr);
            if (m_result && PQresultStatus(m_result) == PGRES_COMMAND_OK) {
                PQclear(m_result);
                m_result = nullptr;
                known = prepared->insert(sql, name);
            }
        }
        if (known != prepared->cend())
            m_result = PQexecPrepared(handle, known->constData(), count, pointers.data(), nullptr, nullptr, 0);
    } else if (values.isEmpty()) {
        m_result = PQexec(handle, text.constData());
    } else {
        m_result = PQexecParams(handle, text.constData(), count, nullptr, pointers.data(), nullptr, nullptr, 0);
    }
    const ExecStatusType status = m_result ? PQresultStatus(m_result) : PGRES_FATAL_ERROR;
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && status != PGRES_EMPTY_QUERY) {
        const QString message = QString::fromUtf8(m_result ? PQresultErrorMessage(m_result) : PQerrorMessage(handle)).trimmed();
        PQclear(m_result);
        m_result = nullptr;
        throw DbError(QStringLiteral("SQL语句执行失败: %1\n%2").arg(message, sql));
    }
    m_rowCount = PQntuples(m_result);
    m_blobColumns.resize(static_cast<size_t>(PQnfields(m_result)));
    for (int column = 0; column < PQnfields(m_result); ++column)
        m_blobColumns[static_cast<size_t>(column)] = PQftype(m_result, column) == ByteaOid;
}

PostgresResult::~PostgresResult()
{
    PQclear(m_result);
}

bool PostgresResult::hasRows() const
{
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
    // A numeric's type modifier holds its precision and scale.
    const int modifier = PQfmod(m_result, column);
    const int scale = modifier < 0 ? -1 : ((modifier - 4) & 0xffff);
    return postgresColumnType(static_cast<int>(PQftype(m_result, column)), scale);
}

qint64 PostgresResult::rowsAffected() const
{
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
    const Oid type = PQftype(m_result, column);
    if (isNull(row, column))
        return QVariant(metaTypeOf(type), nullptr);
    const char* text = PQgetvalue(m_result, row, column);
    const int length = PQgetlength(m_result, row, column);
    switch (type) {
    case BoolOid:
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
        return QDateTime::fromString(QString::fromLatin1(text, length), Qt::ISODate).toLocalTime();
    case ByteaOid: {
        size_t size = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &size);
        const QByteArray blob(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
        PQfreemem(bytes);
        return blob;
    }
    default:
        return QString::fromUtf8(text, length);
    }
}

bool PostgresResult::rawValue(int row, int column, RawValue& value) const
{
    // bytea's text form is escaped: value() unescapes it.
    if (m_blobColumns[static_cast<size_t>(column)])
        return false;
    if (PQgetisnull(m_result, row, column)) {
        value.kind = RawValue::Kind::Null;
        return true;
    }
    value.kind = RawValue::Kind::Text;
    value.bytes = text(row, column);
    return true;
}

bool PostgresRows::next()
{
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
    return std::max(0, m_result->rowCount() - m_row - 1);
}

} // namespace qvdb
