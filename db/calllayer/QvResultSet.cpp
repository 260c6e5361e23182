#include "QvResultSet.h"

#include "QvDbConnection.h"

namespace qvdb {

namespace {

class QueryRows : public RowSource {
public:
    explicit QueryRows(QSqlQuery&& query) : m_query(std::move(query)) {}
    bool next() override { return m_query.next(); }
    QVariant value(int column) const override { return m_query.value(column); }

private:
    QSqlQuery m_query;
};

class MemoryRows : public RowSource {
public:
    explicit MemoryRows(QList<QVariantList> rows) : m_rows(std::move(rows)) {}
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

private:
    QList<QVariantList> m_rows;
    qsizetype m_row = -1;
};

} // namespace

ResultSet::ResultSet(std::unique_ptr<RowSource> rows, QStringList columns)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
{
}

ResultSet::ResultSet(QSqlQuery&& query, QStringList columns)
    : m_columns(std::move(columns)), m_rows(std::make_unique<QueryRows>(std::move(query)))
{
}

ResultSet::ResultSet(QStringList columns, QList<QVariantList> rows)
    : m_columns(std::move(columns)), m_rows(std::make_unique<MemoryRows>(std::move(rows)))
{
}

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
