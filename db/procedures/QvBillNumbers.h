// Drawing the next bill number of a cashier from the cashier's issue ranges.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>
#include <optional>

namespace qvdb {

struct DrawnBill {
    int rangeId = 0;        // FAA01 of the range the number came from
    QString number;         // prefix + digits
    QString applyPlace;     // "挂号", "门诊", "预交款", "住院" or "会员卡"
};

// The apply places in the order of the FAA28 states string.
QString applyPlaceName(int index);

// The number after `digits`, same width; none when it would need more digits.
std::optional<QString> nextDigits(const QString& digits);

class BillNumberDrawer {
public:
    explicit BillNumberDrawer(Connection& connection) : m_connection(connection) {}

    // The next free number of bill kind `billKind` for employee `employeeId`
    // at workstation `hostId`, consumed at once: the range's current number
    // moves to it and its remaining quantity drops by one.  Candidates are the
    // ranges of the kind in use whose apply places include the kind's place:
    // the employee's personal ranges first, then shared ranges of that
    // workstation (or of no workstation); within each, a range already begun
    // before a fresh one, older before newer.  Numbers already used, written
    // off or recovered are skipped; a range found exhausted is closed.  The ranges
    // read are locked until the caller's transaction ends, so concurrent
    // drawers never receive the same number.  Runs inside the caller's
    // transaction; throws DbError when the employee has no usable range.
    DrawnBill draw(int billKind, int employeeId, int hostId);

private:
    struct Range;
    std::optional<DrawnBill> drawInOneStatement(int billKind, int employeeId, int hostId);
    bool consumeIfFree(const Range& range, const QString& digits);
    // The first number of the range that was neither used nor taken out of
    // use by a run (written off, recovered).
    std::optional<QString> firstFreeNumber(const Range& range);
    void consume(const Range& range, const QString& digits);
    void close(int rangeId);
    // Raises why no number came: an unknown kind, a kind's bad apply place,
    // or no usable range of the employee.
    [[noreturn]] void failNoRange(int billKind, int employeeId);

    Connection& m_connection;
};

// Draws one number in a transaction of its own.
DrawnBill drawNextBill(Connection& connection, int billKind, int employeeId, int hostId);

} // namespace qvdb
