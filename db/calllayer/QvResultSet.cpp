/*
 * Maps Qt values and PostgreSQL type OIDs to ColumnType and provides the row sources behind
 * ResultSet. MemoryRows walks a list of rows already in memory. StreamingRows registers itself as
 * an open cursor on its connection and pulls rows through fetchNext. bufferRemainingRows can
 * switch it to an in-memory buffer partway through, and the reader does not notice the switch.
 * ResultSet pairs a row source with column names and types and infers the types from the rows when
 * none are given.
 */
#include "calllayer/QvResultSet.h"

#include "QvCurrency.h"

namespace qvdb {

ColumnType columnTypeOfValue(const QVariant& value)
{
    if (value.isNull())
        return ColumnType::Unknown;
    // Checked before the switch: Currency has its own type id, so the switch would send it to the
    // default case.
    if (value.metaType() == QMetaType::fromType<Currency>())
        return ColumnType::Numeric;
    switch (value.typeId()) {
    case QMetaType::Bool:
        return ColumnType::Boolean;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
        return ColumnType::Integer;
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return ColumnType::LargeInt;
    case QMetaType::Float:
    case QMetaType::Double:
        return ColumnType::Float;
    case QMetaType::QDate:
        return ColumnType::Date;
    case QMetaType::QTime:
        return ColumnType::Time;
    case QMetaType::QDateTime:
        return ColumnType::DateTime;
    case QMetaType::QByteArray:
        return ColumnType::Blob;
    case QMetaType::QString:
        return ColumnType::Text;
    default:
        return ColumnType::Unknown;
    }
}

// For each column, the first row whose value maps to a known type decides the column's type; a
// column that is null in every row stays Unknown. Example: rows [[null, 1], ["a", 2]] give Text,
// Integer. A row too short for a column reads as null through QList::value and so gives Unknown.
QList<ColumnType> columnTypesOfRows(qsizetype columnCount, const QList<QVariantList>& rows)
{
    QList<ColumnType> types(columnCount, ColumnType::Unknown);
    for (qsizetype c = 0; c < columnCount; ++c) {
        for (const QVariantList& row : rows) {
            types[c] = columnTypeOfValue(row.value(c));
            if (types[c] != ColumnType::Unknown)
                break;
        }
    }
    return types;
}

ColumnType postgresColumnType(int typeOid, int scale)
{
    switch (typeOid) {
    case 16:  // bool
        return ColumnType::Boolean;
    case 17:  // bytea
        return ColumnType::Blob;
    case 20:  // int8
        return ColumnType::LargeInt;
    case 21:  // int2
    case 23:  // int4
    case 26:  // oid
        return ColumnType::Integer;
    case 700:  // float4
    case 701:  // float8
        return ColumnType::Float;
    case 1700:  // numeric; without decimals a number (numeric(20,0)), not an amount
        return scale == 0 ? ColumnType::LargeInt : ColumnType::Numeric;
    case 18:    // char
    case 19:    // name
    case 25:    // text
    case 1042:  // bpchar
    case 1043:  // varchar
        return ColumnType::Text;
    case 1082:  // date
        return ColumnType::Date;
    case 1083:  // time
    case 1266:  // timetz
        return ColumnType::Time;
    case 1114:  // timestamp
    case 1184:  // timestamptz
        return ColumnType::DateTime;
    default:
        return ColumnType::Unknown;
    }
}

namespace {

class MemoryRows : public RowSource {
public:
    explicit MemoryRows(QList<QVariantList> rows) : m_rows(std::move(rows)) {}
    // Past the end, m_row stays at size, so value() gives a null QVariant and rowsAhead() gives 0.
    // With 2 rows, next() returns true, true, then false.
    bool next() override
    {
        if (m_row + 1 >= m_rows.size()) {
            m_row = m_rows.size();
            return false;
        }
        ++m_row;
        return true;
    }
    QVariant value(int column) const override
    {
        return m_row >= 0 && m_row < m_rows.size() ? m_rows.at(m_row).value(column) : QVariant();
    }
    // Counts the rows after the current one: with 2 rows and none read yet, that is 2 - (-1) - 1 =
    // 2.
    qint64 rowsAhead() const override { return std::max<qint64>(0, m_rows.size() - m_row - 1); }

private:
    QList<QVariantList> m_rows;
    qsizetype m_row = -1;
};

} // namespace

StreamingRows::StreamingRows(const Connection& connection) : m_connection(&connection)
{
    // Registering lets the connection find this stream while its statement still holds the
    // connection; the connection must outlive the stream.
    connection.addOpenCursor(this);
}

StreamingRows::~StreamingRows()
{
    if (!m_buffered)
        m_connection->removeOpenCursor(this);
}

bool StreamingRows::next()
{
    if (!m_buffered) {
        // m_finished keeps fetchNext from being called again after it once returned false.
        if (m_finished)
            return false;
        // m_onRow records whether a fetched row is current, so that buffering can keep that row.
        m_onRow = fetchNext();
        m_finished = !m_onRow;
        return m_onRow;
    }
    if (m_index + 1 >= m_buffer.size()) {
        m_index = m_buffer.size();
        return false;
    }
    ++m_index;
    return true;
}

void StreamingRows::bufferRemainingRows()
{
    // Buffering copies the current row first and then every row still to come. m_index is set to 0
    // so the reader stays on the same row, and the next call to next() moves on to the following
    // row. Without a current row (before the first next() or after the end), m_index becomes -1.
    // The statement is released only after all its rows have been read.
    const int columns = fetchedColumnCount();
    auto currentRow = [&] {
        QVariantList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(fetchedValue(c));
        return row;
    };
    if (m_onRow)
        m_buffer.append(currentRow());
    while (!m_finished && fetchNext())
        m_buffer.append(currentRow());
    m_index = m_onRow ? 0 : -1;
    releaseStatement();
    m_buffered = true;
}

ResultSet::ResultSet(std::unique_ptr<RowSource> rows, QStringList columns, QList<ColumnType> types)
    : m_columns(std::move(columns)), m_types(std::move(types)), m_rows(std::move(rows))
{
}

// An empty `types` list means each column's type is inferred from the rows (see
// columnTypesOfRows); a list that is given is used as it stands.
ResultSet::ResultSet(QStringList columns, QList<QVariantList> rows, QList<ColumnType> types)
    : m_columns(std::move(columns)),
      m_types(types.isEmpty() ? columnTypesOfRows(m_columns.size(), rows) : std::move(types)),
      m_rows(std::make_unique<MemoryRows>(std::move(rows)))
{
}

// Matches names without regard to case and returns the first match, or -1 when no column has the
// name.
int ResultSet::columnIndex(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ResultSet::value(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("字段名[%1]不存在.").arg(name));
    return value(index);
}

} // namespace qvdb
