// A data set of a report: named columns and rows of text cells (a null
// QString is a null value).  Handed over as CSV streams by the module or
// read from the layout's queries.  Column names are matched without regard
// to letter case.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace qvreport {

class DataSet {
public:
    DataSet() = default;
    DataSet(QString name, QStringList columns);

    const QString& name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }
    const QStringList& columns() const { return m_columns; }
    int columnCount() const { return static_cast<int>(m_columns.size()); }
    int rowCount() const { return m_columns.isEmpty() ? 0 : static_cast<int>(m_cells.size() / m_columns.size()); }
    // -1 when there is no such column.
    int columnIndex(const QString& name) const;

    // Appends a row; missing cells are null, extra cells are an error.
    void appendRow(QStringList cells);
    const QString& cell(int row, int column) const { return m_cells[static_cast<size_t>(row) * m_columns.size() + column]; }

    // Rows whose cell in `column` holds each key text, in row order; built
    // once per column (the rows of a detail under each master row).
    const std::vector<int>& rowsWithKey(int column, const QString& key) const;

    // Bytes held by the cells (for the memory figures of the benchmark).
    qint64 cellBytes() const;

private:
    QString m_name;
    QStringList m_columns;
    QHash<QString, int> m_columnIndex;   // lower-case name → column
    std::vector<QString> m_cells;         // row-major
    mutable QHash<int, std::shared_ptr<QHash<QString, std::vector<int>>>> m_keyIndex;
};

using DataSetPtr = std::shared_ptr<const DataSet>;

// Reads the CSV stream the module hands over: UTF-8 (a byte-order mark is
// skipped), fields separated by ',', records by CR LF or LF, RFC 4180
// quoting; the first record names the columns.  An empty unquoted field is
// null, a quoted empty field an empty text.  Throws ReportError for a
// malformed stream (unclosed quote, a record longer than the header, more
// than MaxColumns columns).
class CsvReader {
public:
    static constexpr int MaxColumns = 1024;
    static DataSet read(const QByteArray& bytes, const QString& name);
};

} // namespace qvreport
