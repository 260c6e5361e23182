// The numbers of an issue range and the runs taken out of use (FAF1):
// written off (报损) or recovered (回收).  A run is one row however many bills
// it holds, so writing off or taking back any number of consecutive bills
// costs the same.
//
// A number of a range is
//   used          when it is at or below the current number FAA15 (drawn) or
//                 has a consumed use in FAB1 (reasons 1, 4);
//   written off   / recovered  when it lies in a run of that kind;
//   remaining     otherwise: the drawer hands it out next (FAA17 counts them).
#pragma once

#include "connection/QvDbConnection.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace qvdb {

enum class RunKind { WrittenOff = 1, Recovered = 2 };

// One issue range as the run operations see it, read with its row locked.
struct RangeNumbers {
    int id = 0;
    int kind = 0;
    QString prefix;
    int width = 0;            // digits after the prefix
    qint64 first = 0;
    qint64 last = 0;
    qint64 current = 0;       // value of FAA15; first - 1 while none was drawn
    QString currentNumber;    // FAA15 as stored, empty while none was drawn
    int remaining = 0;        // FAA17
    int state = 0;            // FAA16: 0 in use, 1 used up, 2 taken back
    int stockId = 0;          // FAH01, 0 when not taken from a stock-in record
    QDate issued;             // FAA12

    QString number(qint64 value) const;
    // The value of a full number of this range (prefix and width); none otherwise.
    std::optional<qint64> valueOf(const QString& number) const;
    QString firstNumber() const { return number(first); }
    QString lastNumber() const { return number(last); }
    qint64 quantity() const { return last - first + 1; }
};

// Reads a range; with `lock` its row stays locked until the transaction ends
// (PostgreSQL FOR UPDATE; SQLite's write transaction holds the database).
// Throws DbError when there is no such range.
RangeNumbers readRangeNumbers(Connection& connection, int rangeId, bool lock);

struct NumberSpan {
    qint64 first = 0;
    qint64 last = 0;
    qint64 size() const { return last - first + 1; }
};

// What stands in the way of numbers of one range: its runs and the consumed
// uses above its current number.
class RangeUsage {
public:
    RangeUsage(Connection& connection, const RangeNumbers& range) : m_db(connection), m_range(range) {}

    // The remaining numbers between `from` and `to`, as consecutive spans.
    // Reads only the runs and uses inside the span.
    QList<NumberSpan> freeSpans(qint64 from, qint64 to);
    // The first remaining number at or above `from`.
    std::optional<qint64> firstFree(qint64 from);
    // The first run overlapping the span, if any.
    struct Run {
        RunKind kind;
        NumberSpan span;
    };
    std::optional<Run> firstRun(qint64 from, qint64 to);
    // The first consumed use recorded in FAB1 inside the span.
    std::optional<qint64> firstConsumed(qint64 from, qint64 to);
    // The highest number used, written off or recovered; none for a fresh range.
    std::optional<qint64> highestTaken();

private:
    Connection& m_db;
    const RangeNumbers& m_range;
};

struct WriteOff {
    int rangeId = 0;
    int kind = 0;
    int employeeId = 0;
    QDateTime when;
    qint64 first = 0;
    qint64 last = 0;
};

class BillRunStore {
public:
    explicit BillRunStore(Connection& connection) : m_db(connection) {}

    // Writes off the numbers first..last (digit values) of a range: all of
    // them must lie in the range and be remaining.  One run, one row.
    void writeOff(const WriteOff& request);
    // Takes back the remaining numbers between two full bill numbers of the
    // range (used, written-off and recovered numbers inside are passed over);
    // they return to the stock-in record.  Returns how many were taken back.
    qint64 recover(int rangeId, const QString& firstNumber, const QString& lastNumber, const QString& remark,
                   const QString& employeeName);
    // The next number of the range the drawer would hand out, without taking it.
    QString nextFree(int rangeId);

private:
    void addRun(const RangeNumbers& range, RunKind kind, const NumberSpan& span, const QDateTime& when,
                const QVariant& employeeId, const QString& employeeName, const QString& remark);
    Connection& m_db;
};

} // namespace qvdb
