/*
 * Parses a CSV byte stream into a DataSet and keeps that set's columns, rows and lookups.
 * CsvReader::read walks the bytes with a pointer, cuts each record into cells, and decodes each
 * cell as UTF-8 on its own. The first record becomes the column list. Each later record is added
 * through appendRow, which pads short rows with null cells. The DataSet stores its cells row-major
 * in one vector. It also keeps a case-insensitive column-name index, and a per-column key index
 * that it builds lazily and that lasts as long as the set.
 */
#include "report/DataSet.h"

#include "report/ReportValue.h"

#include <QStringDecoder>

namespace qvreport {

DataSet::DataSet(QString name, QStringList columns) : m_name(std::move(name)), m_columns(std::move(columns))
{
    // Names differing only in case share one key, and the first column with that key wins; for
    // columns "Id","ID", columnIndex("id") gives 0.
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString key = m_columns.at(i).toLower();
        if (!m_columnIndex.contains(key))
            m_columnIndex.insert(key, i);
    }
}

int DataSet::columnIndex(const QString& name) const
{
    return m_columnIndex.value(name.toLower(), -1);
}

void DataSet::appendRow(QStringList cells)
{
    // The check comes before any cell is moved in, so a rejected row leaves the set unchanged.
    if (cells.size() > m_columns.size())
        throw ReportError(QStringLiteral("数据集[%1]第%2行有%3个值，多于%4列")
                              .arg(m_name).arg(rowCount() + 1).arg(cells.size()).arg(m_columns.size()));
    for (QString& cell : cells)
        m_cells.push_back(std::move(cell));
    // Short rows are padded with null cells; with 3 columns and 2 cells, one null QString is
    // appended, keeping the row count at size / columns.
    for (qsizetype i = cells.size(); i < m_columns.size(); ++i)
        m_cells.emplace_back();
}

const std::vector<int>& DataSet::rowsWithKey(int column, const QString& key) const
{
    // Shared empty result, so a key that no row holds still returns a reference that stays valid.
    static const std::vector<int> none;
    // The first query on a column scans every row once and keeps the map; later queries reuse it,
    // so rows appended afterwards are not in it.
    std::shared_ptr<QHash<QString, std::vector<int>>>& index = m_keyIndex[column];
    if (!index) {
        index = std::make_shared<QHash<QString, std::vector<int>>>();
        for (int row = 0; row < rowCount(); ++row)
            (*index)[cell(row, column)].push_back(row);
    }
    const auto found = index->constFind(key);
    return found == index->constEnd() ? none : *found;
}

qint64 DataSet::cellBytes() const
{
    // Estimate: the vector's slots plus 2 bytes per UTF-16 code unit of each cell's capacity.
    qint64 bytes = static_cast<qint64>(m_cells.capacity() * sizeof(QString));
    for (const QString& cell : m_cells)
        bytes += cell.capacity() * 2;
    return bytes;
}

namespace {

// UTF-8 of one cell; a U+FEFF at its start is the cell's own character, not
// a byte-order mark to drop.
QString decodeCell(const char* bytes, qsizetype size)
{
    // ConvertInitialBom keeps a leading U+FEFF as a character; Stateless decodes each cell on its
    // own.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom | QStringDecoder::Flag::Stateless);
    return decoder.decode(QByteArrayView(bytes, size));
}

} // namespace

DataSet CsvReader::read(const QByteArray& bytes, const QString& name)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    // Only the stream's own leading UTF-8 byte-order mark is skipped here.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        p += 3;
    // A quoted empty field gives this empty but non-null text, kept apart from the null of an
    // unquoted empty field.
    static const QString emptyText = QStringLiteral("");

    // Physical line number for error messages; newlines inside quoted fields also advance it.
    qsizetype line = 1;
    // Reads one record; false at the end of the stream.
    const auto readRecord = [&](QStringList& fields) {
        fields.clear();
        if (p >= end)
            return false;
        while (true) {
            // Checked before each field is read, so a record stops at MaxColumns fields.
            if (fields.size() >= MaxColumns)
                throw ReportError(QStringLiteral("数据集[%1]第%2行的列数超过%3").arg(name).arg(line).arg(MaxColumns));
            if (p < end && *p == '"') {
                ++p;
                QByteArray field;
                while (true) {
                    if (p >= end)
                        throw ReportError(QStringLiteral("数据集[%1]第%2行的引号没有结束").arg(name).arg(line));
                    if (*p == '"') {
                        // A doubled quote inside a quoted field is one literal quote.
                        if (p + 1 < end && p[1] == '"') {
                            field += '"';
                            p += 2;
                            continue;
                        }
                        ++p;
                        break;
                    }
                    if (*p == '\n')
                        ++line;
                    field += *p++;
                }
                fields.append(field.isEmpty() ? emptyText : decodeCell(field.constData(), field.size()));
                // After the closing quote only a comma or the end of the record may follow.
                if (p < end && *p != ',' && *p != '\r' && *p != '\n')
                    throw ReportError(QStringLiteral("数据集[%1]第%2行：引号后应为逗号或换行").arg(name).arg(line));
            } else {
                const char* start = p;
                while (p < end && *p != ',' && *p != '\r' && *p != '\n')
                    ++p;
                // An empty unquoted field is a null cell.
                fields.append(p == start ? QString() : decodeCell(start, p - start));
            }
            if (p < end && *p == ',') {
                ++p;
                continue;
            }
            if (p < end && *p == '\r')
                ++p;
            if (p < end && *p == '\n')
                ++p;
            ++line;
            return true;
        }
    };

    QStringList fields;
    // An empty stream gives a set with no columns and no rows.
    if (!readRecord(fields))
        return DataSet(name, {});
    for (const QString& column : fields)
        if (column.isEmpty())
            throw ReportError(QStringLiteral("数据集[%1]的表头有空的列名").arg(name));
    DataSet data(name, fields);
    while (readRecord(fields)) {
        // A blank line reads as one null field; it is skipped only when there is more than one
        // column, so a one-column set keeps it as a null row.
        if (fields.size() == 1 && fields.first().isNull() && data.columnCount() > 1)
            continue;   // a blank line
        data.appendRow(fields);
    }
    return data;
}

} // namespace qvreport
