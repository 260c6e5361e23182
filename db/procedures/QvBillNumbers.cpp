#include "procedures/QvBillNumbers.h"

#include "connection/QvBoundQuery.h"
#include "procedures/QvBillRuns.h"

#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

namespace qvdb {

namespace {

const QStringList& applyPlaces()
{
    static const QStringList places = {QStringLiteral("挂号"), QStringLiteral("门诊"), QStringLiteral("预交款"),
                                       QStringLiteral("住院"), QStringLiteral("会员卡")};
    return places;
}

QString lockClause(const Connection& connection)
{
    return connection.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

} // namespace

QString applyPlaceName(int index)
{
    return index >= 0 && index < applyPlaces().size() ? applyPlaces().at(index) : QString();
}

DrawnBill BillNumberDrawer::draw(int billKind, int employeeId, int hostId)
{
    QSqlQuery kind = runBound(m_connection, QStringLiteral("SELECT AAK02, AAK03 FROM AAK1 WHERE AAK01 = ?"), {billKind});
    if (!kind.next())
        throw DbError(QStringLiteral("票据种类[%1]不存在").arg(billKind));
    const QString kindName = kind.value(0).toString();
    const QString place = kind.value(1).toString();
    const int placeIndex = static_cast<int>(applyPlaces().indexOf(place));
    if (placeIndex < 0)
        throw DbError(QStringLiteral("票据种类[%1]的应用场合[%2]无效").arg(kindName, place));

    QSqlQuery candidates = runBound(
        m_connection,
        QStringLiteral("SELECT FAA01 FROM FAA1"
                       " WHERE AAK01 = ? AND FAA16 = 0 AND FAA17 > 0 AND substr(FAA28, ?, 1) = '1'"
                       " AND ((FAA11 = 0 AND BCE01 = ?)"
                       "   OR (FAA11 = 1 AND (BCE01 = ? OR FAA30 IS NULL OR FAA30 = ?)))"
                       " ORDER BY FAA11, CASE WHEN FAA15 IS NULL THEN 1 ELSE 0 END, FAA12, FAA01")
            + lockClause(m_connection),
        {billKind, placeIndex + 1, employeeId, employeeId, hostId});
    QList<int> rangeIds;
    while (candidates.next())
        rangeIds << candidates.value(0).toInt();
    for (const int rangeId : std::as_const(rangeIds)) {
        const RangeNumbers range = readRangeNumbers(m_connection, rangeId, false);
        if (const std::optional<qint64> next = RangeUsage(m_connection, range).firstFree(range.current + 1)) {
            const QString number = range.number(*next);
            consume(rangeId, number);
            return {rangeId, number, place};
        }
        close(rangeId);
    }
    failNoRange(billKind, kindName, place, employeeId);
}

void BillNumberDrawer::consume(int rangeId, const QString& number)
{
    runBound(m_connection,
             QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = FAA17 - 1,"
                            " FAA16 = CASE WHEN FAA17 = 1 THEN 1 ELSE 0 END WHERE FAA01 = ?"),
             {number, rangeId});
}

void BillNumberDrawer::close(int rangeId)
{
    runBound(m_connection, QStringLiteral("UPDATE FAA1 SET FAA16 = 1, FAA17 = 0 WHERE FAA01 = ?"), {rangeId});
}

void BillNumberDrawer::failNoRange(int billKind, const QString& kindName, const QString& place, int employeeId)
{
    QSqlQuery employee = runBound(m_connection, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {employeeId});
    const QString name = employee.next() ? employee.value(0).toString() : QString::number(employeeId);
    throw DbError(QStringLiteral("收费员[%1]没有可用于[%2]场合的[%3]票据(种类%4)，请先领用票据。")
                      .arg(name, place, kindName)
                      .arg(billKind));
}

DrawnBill drawNextBill(Connection& connection, int billKind, int employeeId, int hostId)
{
    connection.beginWrite();
    try {
        const DrawnBill bill = BillNumberDrawer(connection).draw(billKind, employeeId, hostId);
        connection.commit();
        return bill;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace qvdb
