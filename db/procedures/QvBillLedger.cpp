/*
 * Checks the bill ledger for consistency and returns each problem it finds as a difference in a
 * report, without writing anything. LedgerReader first loads stock-in records (FAH1), issue ranges
 * (FAA1), written-off and recovered runs (FAF1) and two views of consumed bill uses (FAB1). It
 * then balances each range, then each stock record and each kind-and-prefix total, and finally
 * looks for overlapping numbers. Range checks add each range's net issue to its stock record, so
 * the stock checks must come after all ranges. checkBillLedger runs the whole read inside one
 * transaction and always rolls it back.
 */
#include "procedures/QvBillLedger.h"

#include "calllayer/QvCallLayer.h"

#include "connection/QvBoundQuery.h"

#include <QHash>
#include <QMap>
#include <QSqlQuery>
#include <QVariant>
#include <algorithm>
#include <tuple>

namespace qvdb {

namespace {

qint64 valueOf(const QVariant& stored)
{
    // Reads a stored 64-bit value through its text, so a column stored as text or as a number
    // gives the same result; text that is not a whole number gives 0.
    return stored.toString().toLongLong();
}

// One FAF1 row: a span of one range's numbers taken out of use, held both as values and as printed
// numbers; count is the stored count, which checkRange compares with last - first + 1.
struct Run {
    int kind = 0;   // 1 written off, 2 recovered
    qint64 first = 0;
    qint64 last = 0;
    qint64 count = 0;
    QString firstNumber;
    QString lastNumber;
};

// One FAA1 issue range. currentNumber is the last number drawn and is empty when none has been
// drawn. remaining is the count still to draw. stockId names the stock-in record the range came
// from, or is 0 or less for none.
struct Range {
    int id = 0;
    int kind = 0;
    QString prefix;
    QString firstNumber;
    QString lastNumber;
    qint64 first = 0;
    qint64 last = 0;
    int length = 0;
    QString currentNumber;
    qint64 remaining = 0;
    int stockId = 0;

    QString subject() const { return QStringLiteral("领用记录[%1～%2](FAA01=%3)").arg(firstNumber, lastNumber).arg(id); }
};

// One FAH1 stock-in record; quantity is the count taken in and inStock the count still held.
struct Stock {
    int id = 0;
    int kind = 0;
    QString name;
    QString prefix;
    QString firstDigits;
    QString lastDigits;
    qint64 first = 0;
    qint64 last = 0;
    qint64 quantity = 0;
    qint64 inStock = 0;
    int length = 0;
    qint64 issuedNet = 0;   // issued from it less recovered

    QString subject() const
    {
        return QStringLiteral("入库批次[%1][%2%3～%2%4](FAH01=%5)").arg(name, prefix, firstDigits, lastDigits).arg(id);
    }
};

// Items of one kind, prefix and length sorted by their first number never
// share a number with the next one.
template <class Item, class Subject>
void findOverlaps(QList<Item> items, Subject subject, LedgerReport& report)
{
    // items is a copy, so sorting leaves the caller's list in its own order. After sorting, each
    // item is compared only with the one just before it. For example, with the same kind, prefix
    // and length, 1～100 followed by 50～150 gives 50 <= 100, and the overlap is reported against
    // the later item.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return std::tie(a.kind, a.prefix, a.length, a.first) < std::tie(b.kind, b.prefix, b.length, b.first);
    });
    for (qsizetype i = 1; i < items.size(); ++i) {
        const Item& before = items[i - 1];
        const Item& after = items[i];
        if (before.kind == after.kind && before.prefix == after.prefix && before.length == after.length
            && after.first <= before.last)
            report.differences.append({subject(after), QStringLiteral("号码与%1重叠").arg(subject(before))});
    }
}

class LedgerReader {
public:
    explicit LedgerReader(Connection& connection) : m_db(connection) {}

    LedgerReport read()
    {
        // The order matters: readRanges fills m_rangeIndex, which readUsesInsideRuns looks up;
        // runs and uses beyond current must be loaded before checkRange; and checkStock needs the
        // issuedNet that checkRange adds to each stock record.
        readStock();
        readRanges();
        readRuns();
        readUsesBeyondCurrent();
        readUsesInsideRuns();
        for (const Range& range : std::as_const(m_ranges))
            checkRange(range);
        checkStock();
        findOverlaps(m_ranges, [](const Range& r) { return r.subject(); }, m_report);
        // m_stock is a QMap, so values() come in FAH01 order.
        findOverlaps(m_stock.values(), [](const Stock& s) { return s.subject(); }, m_report);
        m_report.ranges = m_ranges.size();
        m_report.stockRecords = m_stock.size();
        return m_report;
    }

private:
    void readStock()
    {
        QSqlQuery rows = runBound(m_db,
                                  QStringLiteral("SELECT FAH01, AAK01, FAH06, FAH07, FAH08, FAH09, FAH10, FAH11, FAH12, FAH14,"
                                                 " FAH22 FROM FAH1"),
                                  {});
        while (rows.next()) {
            Stock stock;
            stock.id = rows.value(0).toInt();
            stock.kind = rows.value(1).toInt();
            stock.name = rows.value(2).toString();
            stock.prefix = rows.value(3).toString();
            stock.firstDigits = rows.value(4).toString();
            stock.lastDigits = rows.value(5).toString();
            stock.first = valueOf(rows.value(6));
            stock.last = valueOf(rows.value(7));
            stock.quantity = valueOf(rows.value(8));
            stock.inStock = valueOf(rows.value(9));
            stock.length = rows.value(10).toInt();
            // Keyed by FAH01, so if two rows share an id, the last one read is kept.
            m_stock.insert(stock.id, stock);
        }
    }

    void readRanges()
    {
        ResultSet rows = runDirect(m_db,
                                   QStringLiteral("SELECT FAA01, AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA15, FAA17,"
                                                  " FAH01 FROM FAA1 ORDER BY FAA01"),
                                   {});
        while (rows.next()) {
            Range range;
            range.id = rows.value(0).toInt();
            range.kind = rows.value(1).toInt();
            range.prefix = rows.value(2).toString();
            range.firstNumber = rows.value(3).toString();
            range.lastNumber = rows.value(4).toString();
            range.first = valueOf(rows.value(5));
            range.last = valueOf(rows.value(6));
            range.length = rows.value(7).toInt();
            range.currentNumber = rows.value(8).toString();
            range.remaining = rows.value(9).toLongLong();
            range.stockId = rows.value(10).toInt();
            // Maps FAA01 to the range's position in m_ranges, so readUsesInsideRuns can name the
            // range.
            m_rangeIndex.insert(range.id, static_cast<int>(m_ranges.size()));
            m_ranges.append(range);
        }
    }

    void readRuns()
    {
        // Ordered by range and then by FAF05, the first value, so checkRange's overlap test only
        // needs to look at the previous run.
        ResultSet rows = runDirect(m_db,
                                   QStringLiteral("SELECT FAA01, FAF02, FAF05, FAF06, FAF07, FAF03, FAF04 FROM FAF1"
                                                  " ORDER BY FAA01, FAF05"),
                                   {});
        while (rows.next()) {
            Run run;
            run.kind = rows.value(1).toInt();
            run.first = valueOf(rows.value(2));
            run.last = valueOf(rows.value(3));
            run.count = valueOf(rows.value(4));
            run.firstNumber = rows.value(5).toString();
            run.lastNumber = rows.value(6).toString();
            // Runs are grouped by FAA01; a range without any runs gets NoRuns in checkRange.
            m_runs[rows.value(0).toInt()].append(run);
        }
    }

    // Consumed uses recorded above a range's current number: used without
    // having been drawn.
    void readUsesBeyondCurrent()
    {
        // Uses with FAB04 of 1 or 4 are the consumed ones. When a range has no current number,
        // COALESCE gives empty text, so every use within the range is counted. The text
        // comparisons follow number order because the numbers of one prefix share one width.
        QSqlQuery rows = runBound(m_db,
                                  QStringLiteral("SELECT b.FAA01, COUNT(*) FROM FAB1 b JOIN FAA1 a ON a.FAA01 = b.FAA01"
                                                 " WHERE b.FAB04 IN (1, 4) AND b.FAB03 > COALESCE(a.FAA15, '')"
                                                 " AND b.FAB03 >= a.FAA06 AND b.FAB03 <= a.FAA07 GROUP BY b.FAA01"),
                                  {});
        while (rows.next())
            m_usesBeyondCurrent.insert(rows.value(0).toInt(), rows.value(1).toLongLong());
    }

    void readUsesInsideRuns()
    {
        // Reports one difference for each consumed use whose number lies inside a written-off or
        // recovered run of the same range.
        QSqlQuery rows = runBound(m_db,
                                  QStringLiteral("SELECT f.FAA01, b.FAB03, f.FAF02 FROM FAF1 f JOIN FAB1 b ON b.FAA01 = f.FAA01"
                                                 " AND b.FAB03 >= f.FAF03 AND b.FAB03 <= f.FAF04 WHERE b.FAB04 IN (1, 4)"),
                                  {});
        while (rows.next()) {
            const auto at = m_rangeIndex.constFind(rows.value(0).toInt());
            // A run whose FAA01 was not among the ranges read is named by its id alone.
            const QString subject = at == m_rangeIndex.constEnd() ? QStringLiteral("FAA01=%1").arg(rows.value(0).toInt())
                                                                  : m_ranges[*at].subject();
            m_report.differences.append({subject, QStringLiteral("已%1的票据[%2]又被使用")
                                                      .arg(rows.value(2).toInt() == 1 ? QStringLiteral("报损")
                                                                                      : QStringLiteral("回收"),
                                                           rows.value(1).toString())});
        }
    }

    void checkRange(const Range& range)
    {
        const qint64 issued = range.last - range.first + 1;
        // first - 1 stands for nothing drawn yet, so the drawn span (current - first + 1) starts
        // at zero.
        qint64 current = range.first - 1;
        if (!range.currentNumber.isEmpty()) {
            // The digits after the prefix give the current value, and text that is not a number
            // gives 0. A bad value is reported and then clamped to first - 1..last so the balance
            // can still be worked out; for example, range 1～100 with current 150 is counted as
            // 100.
            current = range.currentNumber.mid(range.prefix.size()).toLongLong();
            if (!range.currentNumber.startsWith(range.prefix) || range.currentNumber.size() != range.length
                || current < range.first || current > range.last) {
                m_report.differences.append({range.subject(), QStringLiteral("当前号码[%1]不在范围内").arg(range.currentNumber)});
                current = std::clamp(current, range.first - 1, range.last);
            }
        }
        qint64 writtenOff = 0;
        qint64 recovered = 0;
        qint64 takenBelowCurrent = 0;
        const Run* previous = nullptr;
        const auto runs = m_runs.constFind(range.id);
        // NoRuns gives the loop an empty list to bind to when the range has no runs.
        for (const Run& run : runs == m_runs.constEnd() ? NoRuns : *runs) {
            const auto runText = [&] {
                return QStringLiteral("%1[%2～%3]").arg(run.kind == 1 ? QStringLiteral("报损") : QStringLiteral("回收"),
                                                                    run.firstNumber, run.lastNumber);
            };
            if (run.first < range.first || run.last > range.last)
                m_report.differences.append({range.subject(), runText() + QStringLiteral("超出领用范围")});
            if (run.count != run.last - run.first + 1)
                m_report.differences.append({range.subject(), runText() + QStringLiteral("记为%1张").arg(run.count)});
            // Runs arrive sorted by first value, so comparing each run with the previous one finds
            // any overlap within this range.
            if (previous && run.first <= previous->last)
                m_report.differences.append({range.subject(), runText() + QStringLiteral("与[%1～%2]重叠").arg(previous->firstNumber,
                                                                                                   previous->lastNumber)});
            previous = &run;
            (run.kind == 1 ? writtenOff : recovered) += run.last - run.first + 1;
            // Only the part of a run at or below current lies inside the drawn span, so only that
            // part is taken out of the used count.
            takenBelowCurrent += std::max<qint64>(0, std::min(run.last, current) - run.first + 1);
        }
        // Worked example: range 1～100, current 60, one written-off run 51～70, 30 remaining and no
        // uses beyond current. Then takenBelowCurrent = 60 - 51 + 1 = 10 and used = 60 - 10 = 50.
        // accounted = 50 + 20 + 0 + 30 = 100, which equals issued.
        const qint64 used = (current - range.first + 1) - takenBelowCurrent + m_usesBeyondCurrent.value(range.id);
        const qint64 accounted = used + writtenOff + recovered + range.remaining;
        if (accounted != issued)
            m_report.differences.append(
                {range.subject(), QStringLiteral("领用%1张 ≠ 已使用%2 + 报损%3 + 回收%4 + 剩余%5 = %6张 (%7%8张)")
                              .arg(issued)
                              .arg(used)
                              .arg(writtenOff)
                              .arg(recovered)
                              .arg(range.remaining)
                              .arg(accounted)
                              .arg(accounted > issued ? QStringLiteral("多") : QStringLiteral("少"))
                              .arg(std::abs(accounted - issued))});

        // A range with no stock record is charged to no stock.
        if (range.stockId <= 0)
            return;
        const auto stock = m_stock.find(range.stockId);
        if (stock == m_stock.end()) {
            m_report.differences.append({range.subject(), QStringLiteral("入库批次[%1]不存在").arg(range.stockId)});
            return;
        }
        // The stock record is charged with this range's issue less what was recovered, which is
        // the figure checkStock balances against quantity and inStock. A stock record that is
        // missing gets nothing.
        stock->issuedNet += issued - recovered;
        if (stock->kind != range.kind || stock->prefix != range.prefix || stock->length != range.length
            || range.first < stock->first || range.last > stock->last)
            m_report.differences.append({range.subject(), QStringLiteral("号码不在%1内").arg(stock->subject())});
    }

    void checkStock()
    {
        struct Totals {
            qint64 takenIn = 0;
            qint64 issuedNet = 0;
            qint64 inStock = 0;
        };
        // Keyed by kind and prefix in a QMap, so totals are reported in key order, and records of
        // different lengths under one prefix are summed together.
        QMap<std::pair<int, QString>, Totals> byKindAndPrefix;
        for (const Stock& stock : std::as_const(m_stock)) {
            if (stock.quantity != stock.last - stock.first + 1)
                m_report.differences.append({stock.subject(), QStringLiteral("数量%1 ≠ 结束值 - 起始值 + 1 = %2")
                                                                  .arg(stock.quantity)
                                                                  .arg(stock.last - stock.first + 1)});
            // For example, with 500 taken in and one range of 100 issued with 20 recovered,
            // issuedNet is 80, so inStock must be 420.
            if (stock.quantity != stock.issuedNet + stock.inStock)
                m_report.differences.append({stock.subject(), QStringLiteral("入库%1张 ≠ 领用(扣除回收)%2 + 库存%3 = %4张")
                                                                  .arg(stock.quantity)
                                                                  .arg(stock.issuedNet)
                                                                  .arg(stock.inStock)
                                                                  .arg(stock.issuedNet + stock.inStock)});
            Totals& totals = byKindAndPrefix[{stock.kind, stock.prefix}];
            totals.takenIn += stock.quantity;
            totals.issuedNet += stock.issuedNet;
            totals.inStock += stock.inStock;
        }
        // A total is checked even when its records were already reported, so each kind and prefix
        // also gets its net difference.
        for (auto it = byKindAndPrefix.cbegin(); it != byKindAndPrefix.cend(); ++it) {
            const Totals& t = it.value();
            if (t.takenIn != t.issuedNet + t.inStock)
                m_report.differences.append({QStringLiteral("票据种类[%1]前缀[%2]").arg(it.key().first).arg(it.key().second),
                                             QStringLiteral("入库%1张 ≠ 领用(扣除回收)%2 + 库存%3 = %4张")
                                                 .arg(t.takenIn)
                                                 .arg(t.issuedNet)
                                                 .arg(t.inStock)
                                                 .arg(t.issuedNet + t.inStock)});
        }
    }

    static inline const QList<Run> NoRuns;
    Connection& m_db;
    LedgerReport m_report;
    // Stock records by FAH01; checkRange changes issuedNet in place.
    QMap<int, Stock> m_stock;
    QList<Range> m_ranges;
    QHash<int, int> m_rangeIndex;
    // Runs by FAA01, in the order readRuns reads them.
    QHash<int, QList<Run>> m_runs;
    // Count of consumed uses above the current number, by FAA01; a missing range gives 0.
    QHash<int, qint64> m_usesBeyondCurrent;
};

} // namespace

// Returns the texts of the differences in the order they were found.
QStringList LedgerReport::lines() const
{
    QStringList lines;
    for (const LedgerDifference& difference : differences)
        lines << difference.text();
    return lines;
}

LedgerReport checkBillLedger(Connection& connection)
{
    // One snapshot for every read: SQLite's transaction keeps writers out
    // until it ends; PostgreSQL reads as of its first statement.  Inside a
    // caller's transaction the caller's picture is read.
    const bool ownTransaction = !connection.inTransaction();
    connection.beginWrite();
    try {
        // The isolation level is set only when this call opened the transaction, before any other
        // statement in it; inside a caller's transaction it is left alone.
        if (ownTransaction && connection.backend() == Backend::PostgreSQL)
            runBound(connection, QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY"), {});
        LedgerReport report = LedgerReader(connection).read();
        // Rolled back even on success, since the check writes nothing.
        connection.rollback();
        return report;
    } catch (...) {
        // On failure, the transaction is ended before the error is passed on.
        connection.rollback();
        throw;
    }
}

} // namespace qvdb
