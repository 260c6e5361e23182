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

namespace {

// The candidate ranges of a kind for an employee at a workstation, in the
// order they are drawn from (bound: the kind, the five apply places, the
// employee twice and the workstation).
const QString CandidateRanges = QStringLiteral(
    " FROM FAA1 a JOIN AAK1 k ON k.AAK01 = a.AAK01"
    " WHERE a.AAK01 = ? AND a.FAA16 = 0 AND a.FAA17 > 0"
    " AND substr(a.FAA28, CASE k.AAK03 WHEN ? THEN 1 WHEN ? THEN 2 WHEN ? THEN 3 WHEN ? THEN 4"
    " WHEN ? THEN 5 END, 1) = '1'"
    " AND ((a.FAA11 = 0 AND a.BCE01 = ?)"
    "   OR (a.FAA11 = 1 AND (a.BCE01 = ? OR a.FAA30 IS NULL OR a.FAA30 = ?)))"
    " ORDER BY a.FAA11, CASE WHEN a.FAA15 IS NULL THEN 1 ELSE 0 END, a.FAA12, a.FAA01");

QVariantList candidateValues(int billKind, int employeeId, int hostId)
{
    const QStringList& places = applyPlaces();
    return {billKind, places.at(0), places.at(1), places.at(2), places.at(3), places.at(4), employeeId, employeeId,
            hostId};
}

} // namespace

DrawnBill BillNumberDrawer::draw(int billKind, int employeeId, int hostId)
{
    if (m_connection.backend() == Backend::PostgreSQL) {
        if (std::optional<DrawnBill> bill = drawInOneStatement(billKind, employeeId, hostId))
            return *bill;
    }
    // The kind's apply place picks the place's flag in FAA28; reading the
    // kind with the ranges saves a statement per draw.  Without a candidate
    // the kind is read again for the message (unknown kind, bad place).
    ResultSet candidates = runDirect(m_connection,
                                     QStringLiteral("SELECT a.FAA01, a.FAA05, a.FAA06, a.FAA07, a.FAA15, k.AAK03")
                                         + CandidateRanges + lockClause(m_connection),
                                     candidateValues(billKind, employeeId, hostId));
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

// On PostgreSQL the usual draw is one statement: the first candidate range is
// locked, the number after its current one (or its first) is checked and
// taken, all while the server holds the lock, so a range is locked for one
// round trip as a plain counter update is.  Nothing comes back when that
// number is not free, is past the range's end, or the range holds digits
// that are no plain number; the full draw then decides.
std::optional<DrawnBill> BillNumberDrawer::drawInOneStatement(int billKind, int employeeId, int hostId)
{
    ResultSet taken = runDirect(
        m_connection,
        QStringLiteral(
            "WITH pick AS (SELECT p.FAA01, p.FAA05, p.FAA07, p.AAK03, p.candidate,"
            " CASE WHEN substr(p.candidate, length(p.FAA05) + 1) ~ '^[0-9]{1,18}$'"
            " THEN CAST(substr(p.candidate, length(p.FAA05) + 1) AS numeric(20,0)) END AS digits"
            " FROM (SELECT a.FAA01, a.FAA05, a.FAA07, k.AAK03,"
            "  CASE WHEN a.FAA15 IS NULL THEN a.FAA06"
            "   WHEN substr(a.FAA15, length(a.FAA05) + 1) ~ '^[0-9]{1,18}$'"
            "   THEN a.FAA05 || lpad(CAST(CAST(substr(a.FAA15, length(a.FAA05) + 1) AS numeric(20,0)) + 1 AS text),"
            "    length(a.FAA15) - length(a.FAA05), '0') END AS candidate")
            + CandidateRanges
            + QStringLiteral(
                " LIMIT 1 FOR UPDATE OF a) p)"
                " UPDATE FAA1 SET FAA15 = pick.candidate, FAA17 = FAA1.FAA17 - 1,"
                " FAA16 = CASE WHEN FAA1.FAA17 = 1 THEN 1 ELSE 0 END"
                " FROM pick WHERE FAA1.FAA01 = pick.FAA01 AND pick.digits IS NOT NULL"
                " AND length(pick.candidate) = length(pick.FAA07) AND pick.candidate <= pick.FAA07"
                " AND NOT EXISTS (SELECT 1 FROM FAB1 WHERE FAB1.FAA01 = pick.FAA01"
                " AND FAB1.FAB04 IN (1, 4) AND FAB1.FAB03 = pick.candidate)"
                " AND NOT EXISTS (SELECT 1 FROM FAF1 WHERE FAF1.FAA01 = pick.FAA01"
                " AND FAF1.FAF05 <= pick.digits AND FAF1.FAF06 >= pick.digits)"
                " RETURNING FAA1.FAA01, FAA1.FAA15, pick.AAK03"),
        candidateValues(billKind, employeeId, hostId));
    if (!taken.next())
        return std::nullopt;
    return DrawnBill{taken.value(0).toInt(), taken.value(1).toString(), taken.value(2).toString()};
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
