#include "procedures/QvBillNumbers.h"

#include "calllayer/QvCallLayer.h"
#include "procedures/QvBillRuns.h"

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
    // Only the ranges are locked, not the kind read with them.
    return connection.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE OF a") : QString();
}

} // namespace

struct BillNumberDrawer::Range {
    int id = 0;
    QString prefix;
    QString firstDigits;
    QString lastDigits;
    QString currentDigits;   // empty while no number was drawn
};

QString applyPlaceName(int index)
{
    return index >= 0 && index < applyPlaces().size() ? applyPlaces().at(index) : QString();
}

std::optional<QString> nextDigits(const QString& digits)
{
    QString next = digits;
    for (qsizetype i = next.size() - 1; i >= 0; --i) {
        if (next[i] != u'9') {
            next[i] = QChar(next[i].unicode() + 1);
            return next;
        }
        next[i] = u'0';
    }
    return std::nullopt;
}

DrawnBill BillNumberDrawer::draw(int billKind, int employeeId, int hostId)
{
    // The kind's apply place picks the place's flag in FAA28; reading the
    // kind with the ranges saves a statement per draw.  Without a candidate
    // the kind is read again for the message (unknown kind, bad place).
    const QStringList& places = applyPlaces();
    ResultSet candidates = runDirect(
        m_connection,
        QStringLiteral("SELECT a.FAA01, a.FAA05, a.FAA06, a.FAA07, a.FAA15, k.AAK03 FROM FAA1 a"
                       " JOIN AAK1 k ON k.AAK01 = a.AAK01"
                       " WHERE a.AAK01 = ? AND a.FAA16 = 0 AND a.FAA17 > 0"
                       " AND substr(a.FAA28, CASE k.AAK03 WHEN ? THEN 1 WHEN ? THEN 2 WHEN ? THEN 3 WHEN ? THEN 4"
                       " WHEN ? THEN 5 END, 1) = '1'"
                       " AND ((a.FAA11 = 0 AND a.BCE01 = ?)"
                       "   OR (a.FAA11 = 1 AND (a.BCE01 = ? OR a.FAA30 IS NULL OR a.FAA30 = ?)))"
                       " ORDER BY a.FAA11, CASE WHEN a.FAA15 IS NULL THEN 1 ELSE 0 END, a.FAA12, a.FAA01")
            + lockClause(m_connection),
        {billKind, places.at(0), places.at(1), places.at(2), places.at(3), places.at(4), employeeId, employeeId,
         hostId});
    QList<Range> ranges;
    QString place;
    while (candidates.next()) {
        Range range;
        range.id = candidates.value(0).toInt();
        range.prefix = candidates.value(1).toString();
        range.firstDigits = candidates.value(2).toString().mid(range.prefix.size());
        range.lastDigits = candidates.value(3).toString().mid(range.prefix.size());
        range.currentDigits = candidates.value(4).toString().mid(range.prefix.size());
        place = candidates.value(5).toString();
        ranges << range;
    }
    for (const Range& range : std::as_const(ranges)) {
        const std::optional<QString> candidate = range.currentDigits.isEmpty() ? std::optional(range.firstDigits)
                                                                                 : nextDigits(range.currentDigits);
        if (candidate && *candidate <= range.lastDigits) {
            if (consumeIfFree(range, *candidate))
                return {range.id, range.prefix + *candidate, place};
            if (const std::optional<QString> digits = firstFreeNumber(range)) {
                consume(range, *digits);
                return {range.id, range.prefix + *digits, place};
            }
        }
        close(range.id);
    }
    failNoRange(billKind, employeeId);
}

// Usually the number after the current one is free: checking it and taking
// it in one statement keeps the range locked for one round trip less.  The
// statement runs after the range was locked, so it sees every number used,
// written off or recovered before.
bool BillNumberDrawer::consumeIfFree(const Range& range, const QString& digits)
{
    const QString number = range.prefix + digits;
    const qint64 value = digits.toLongLong();
    return runDirect(m_connection,
                     QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = FAA17 - 1,"
                                    " FAA16 = CASE WHEN FAA17 = 1 THEN 1 ELSE 0 END WHERE FAA01 = ?"
                                    " AND NOT EXISTS (SELECT 1 FROM FAB1 WHERE FAB1.FAA01 = ?"
                                    " AND FAB04 IN (1, 4) AND FAB03 = ?)"
                                    " AND NOT EXISTS (SELECT 1 FROM FAF1 WHERE FAF1.FAA01 = ?"
                                    " AND FAF1.FAF05 <= ? AND FAF1.FAF06 >= ?)"),
                     {number, range.id, range.id, number, range.id, value, value})
               .rowsAffected()
        == 1;
}

// Past the first candidate: the range's uses and runs decide (runs are
// skipped whole, however many bills they hold).
std::optional<QString> BillNumberDrawer::firstFreeNumber(const Range& range)
{
    const RangeNumbers numbers = readRangeNumbers(m_connection, range.id, false);
    const std::optional<qint64> next = RangeUsage(m_connection, numbers).firstFree(numbers.current + 1);
    if (!next)
        return std::nullopt;
    return numbers.number(*next).mid(range.prefix.size());
}

void BillNumberDrawer::consume(const Range& range, const QString& digits)
{
    runDirect(m_connection,
              QStringLiteral("UPDATE FAA1 SET FAA15 = ?, FAA17 = FAA17 - 1,"
                             " FAA16 = CASE WHEN FAA17 = 1 THEN 1 ELSE 0 END WHERE FAA01 = ?"),
              {range.prefix + digits, range.id});
}

void BillNumberDrawer::close(int rangeId)
{
    runDirect(m_connection, QStringLiteral("UPDATE FAA1 SET FAA16 = 1, FAA17 = 0 WHERE FAA01 = ?"), {rangeId});
}

void BillNumberDrawer::failNoRange(int billKind, int employeeId)
{
    ResultSet kind = runDirect(m_connection, QStringLiteral("SELECT AAK02, AAK03 FROM AAK1 WHERE AAK01 = ?"), {billKind});
    if (!kind.next())
        throw DbError(QStringLiteral("票据种类[%1]不存在").arg(billKind));
    const QString kindName = kind.value(0).toString();
    const QString place = kind.value(1).toString();
    if (!applyPlaces().contains(place))
        throw DbError(QStringLiteral("票据种类[%1]的应用场合[%2]无效").arg(kindName, place));
    ResultSet employee = runDirect(m_connection, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {employeeId});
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
