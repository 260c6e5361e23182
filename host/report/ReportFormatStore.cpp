/*
 * Reads and writes rows of Report_Formats with values bound through qvdb::runBound. Each public
 * method runs its body through onDatabase, so database failures reach callers as ReportError.
 * list() selects no layout column, while find() reads it. insert() runs in a write transaction
 * that checks the name is unique per code, optionally clears the code's other defaults, and adds
 * the row. update() replaces a layout and stamps the time and the user without a transaction.
 */
#include "report/ReportFormatStore.h"

#include "report/ReportValue.h"

#include "connection/QvBoundQuery.h"
#include "connection/QvDbConnection.h"

#include <QSqlQuery>
#include <QVariant>

namespace qvreport {

namespace {

// Only qvdb::DbError is translated. A ReportError thrown by the body passes through with its own
// text, and the return type follows the body's.
template <class Body>
auto onDatabase(Body&& body)
{
    try {
        return body();
    } catch (const qvdb::DbError& e) {
        throw ReportError(QStringLiteral("报表格式读写失败：%1").arg(e.message()));
    }
}

// A user id of 0 or below is stored as an integer-typed SQL NULL rather than as 0.
QVariant userValue(int userId)
{
    return userId > 0 ? QVariant(userId) : QVariant(QMetaType::fromType<int>());
}

// Relies on the column order id, ReportCode, Name, xDefault, Layout. Only xDefault exactly 1
// counts as default. withLayout must be false when column 4 was not selected.
ReportFormat formatOf(const QSqlQuery& query, bool withLayout)
{
    ReportFormat format;
    format.id = query.value(0).toInt();
    format.code = query.value(1).toString();
    format.name = query.value(2).toString();
    format.isDefault = query.value(3).toInt() == 1;
    if (withLayout)
        format.layout = query.value(4).toString();
    return format;
}

} // namespace

QList<ReportFormat> ReportFormatStore::list(const QString& code) const
{
    return onDatabase([&] {
        QSqlQuery query = qvdb::runBound(m_connection,
                                         QStringLiteral("SELECT id, ReportCode, Name, xDefault FROM Report_Formats"
                                                        " WHERE ReportCode = ? ORDER BY id"),
                                         {code});
        QList<ReportFormat> formats;
        while (query.next())
            formats.append(formatOf(query, false));
        return formats;
    });
}

std::optional<ReportFormat> ReportFormatStore::find(const QString& code, int id) const
{
    return onDatabase([&]() -> std::optional<ReportFormat> {
        const QString columns = QStringLiteral("SELECT id, ReportCode, Name, xDefault, Layout FROM Report_Formats ");
        // Looks up by id alone and then checks the code; an empty code accepts a format of any
        // code.
        if (id > 0) {
            QSqlQuery query = qvdb::runBound(m_connection, columns + QStringLiteral("WHERE id = ?"), {id});
            if (!query.next())
                throw ReportError(QStringLiteral("打印格式[%1]不存在").arg(id));
            ReportFormat format = formatOf(query, true);
            if (!code.isEmpty() && format.code != code)
                throw ReportError(QStringLiteral("打印格式[%1]属于报表[%2]，不属于报表[%3]").arg(id).arg(format.code, code));
            return format;
        }
        // Defaults sort first. Among defaults -id puts the newest first, and among the rest the
        // oldest comes first. For example, ids 3 (default), 5 (default) and 7 give 5; with no
        // default, ids 2 and 4 give 2.
        QSqlQuery query = qvdb::runBound(m_connection,
                                         columns + QStringLiteral("WHERE ReportCode = ? ORDER BY xDefault DESC,"
                                                                  " CASE WHEN xDefault = 1 THEN -id ELSE id END"),
                                         {code});
        if (!query.next())
            return std::nullopt;
        return formatOf(query, true);
    });
}

int ReportFormatStore::insert(const QString& code, const QString& name, const QString& layout, int userId, bool makeDefault)
{
    // The name is trimmed before both the empty check and the uniqueness check, so " A " collides
    // with "A". An empty name throws before any transaction opens.
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        throw ReportError(QStringLiteral("请输入格式名称"));
    return onDatabase([&] {
        m_connection.beginWrite();
        try {
            QSqlQuery taken = qvdb::runBound(m_connection,
                                             QStringLiteral("SELECT COUNT(*) FROM Report_Formats WHERE ReportCode = ? AND Name = ?"),
                                             {code, trimmed});
            if (taken.next() && taken.value(0).toInt() > 0)
                throw ReportError(QStringLiteral("报表[%1]已有名为“%2”的格式，请换一个名称").arg(code, trimmed));
            // Clearing the old defaults inside the same transaction means a failed insert leaves
            // the previous default in place.
            if (makeDefault)
                qvdb::runBound(m_connection, QStringLiteral("UPDATE Report_Formats SET xDefault = 0 WHERE ReportCode = ?"), {code});
            QSqlQuery added = qvdb::runBound(
                m_connection,
                QStringLiteral("INSERT INTO Report_Formats (ReportCode, Name, xDefault, Layout, ModifiedAt, UserID)"
                               " VALUES (?, ?, ?, ?, %1, ?) RETURNING id")
                    .arg(qvdb::currentTimestampSql(m_connection.backend())),
                {code, trimmed, makeDefault ? 1 : 0, layout, userValue(userId)});
            // Answers 0 if RETURNING yields no row. The result is finished before commit so the
            // statement is no longer active.
            const int id = added.next() ? added.value(0).toInt() : 0;
            added.finish();
            m_connection.commit();
            return id;
        } catch (...) {
            m_connection.rollback();
            throw;
        }
    });
}

void ReportFormatStore::update(int id, const QString& layout, int userId)
{
    onDatabase([&] {
        QSqlQuery query = qvdb::runBound(m_connection,
                                         QStringLiteral("UPDATE Report_Formats SET Layout = ?, ModifiedAt = %1, UserID = ? WHERE id = ?")
                                             .arg(qvdb::currentTimestampSql(m_connection.backend())),
                                         {layout, userValue(userId), id});
        // A missing id changes no row and is reported as a ReportError; the layout text itself is
        // not checked.
        if (query.numRowsAffected() == 0)
            throw ReportError(QStringLiteral("打印格式[%1]不存在，无法保存").arg(id));
    });
}

} // namespace qvreport
