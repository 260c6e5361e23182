#include "QvResultSet.h"

#include "QvDbConnection.h"

namespace qvdb {

ResultSet::ResultSet(QSqlQuery&& query, QStringList columns)
    : m_columns(std::move(columns)), m_query(std::make_unique<QSqlQuery>(std::move(query)))
{
}

ResultSet::ResultSet(QStringList columns, QList<QVariantList> rows)
    : m_columns(std::move(columns)), m_rows(std::move(rows))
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

bool ResultSet::next()
{
    if (m_query)
        return m_query->next();
    if (m_row + 1 >= m_rows.size()) {
        m_row = m_rows.size();
        return false;
    }
    ++m_row;
    return true;
}

QVariant ResultSet::value(const QString& name) const
{
    const int index = columnIndex(name);
    if (index < 0)
        throw DbError(QStringLiteral("字段名[%1]不存在.").arg(name));
    return value(index);
}

} // namespace qvdb
