/*
 * Reads an issue range's row from FAA1 and converts between full bill numbers and their digit
 * values. RangeUsage finds which numbers are still free by combining three sources: the range's
 * current number, the runs in FAF1 and the consumed uses in FAB1. BillRunStore builds on it.
 * writeOff and recover first read the range with its row locked and check the request against the
 * range's bounds, current number and usage. They then insert FAF1 rows and lower the remaining
 * count FAA17, and may switch the state FAA16. A RangeUsage keeps a reference to the RangeNumbers
 * it is given, so that range must outlive it. Every rejection is thrown as a DbError carrying a
 * message for the user.
 */
#include "procedures/QvBillRuns.h"

#include "connection/QvBoundQuery.h"

#include <QSqlQuery>
#include <QVariant>
#include <algorithm>

namespace qvdb {

namespace {

// Throws instead of returning, so no later write of the calling operation runs after a failed
// check.
[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

// Appended only to SELECTs whose row must stay held until the transaction ends; SQLite has no FOR
// UPDATE, so it gets an empty clause.
QString lockClause(const Connection& connection)
{
    return connection.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

// Going through text gives the same value from either backend, e.g. "1000023" or 1000023 both
// become 1000023; a NULL becomes 0.
qint64 storedValue(const QVariant& value)
{
    // numeric(20,0) arrives as exact text on PostgreSQL, INTEGER on SQLite.
    return value.toString().toLongLong();
}

// Shows the range as its first and last full numbers in messages: prefix "A", width 4, first 1,
// last 500 gives [A0001～A0500].
QString rangeText(const RangeNumbers& range)
{
    return QStringLiteral("[%1～%2]").arg(range.firstNumber(), range.lastNumber());
}

} // namespace

// The column order of this SELECT fixes the value indexes read below; adding a column means
// renumbering them.
RangeNumbers readRangeNumbers(Connection& connection, int rangeId, bool lock)
{
    QSqlQuery row = runBound(connection,
                             QStringLiteral("SELECT AAK01, FAA05, FAA08, FAA09, FAA10, FAA15, FAA16, FAA17, FAH01, FAA12"
                                            " FROM FAA1 WHERE FAA01 = ?")
                                 + (lock ? lockClause(connection) : QString()),
                             {rangeId});
    // A missing range is refused rather than answered with a default RangeNumbers.
    if (!row.next())
        refuse(QStringLiteral("领用记录[%1]不存在").arg(rangeId));
    RangeNumbers range;
    range.id = rangeId;
    range.kind = row.value(0).toInt();
    range.prefix = row.value(1).toString();
    range.first = storedValue(row.value(2));
    range.last = storedValue(row.value(3));
    // FAA10 holds the length of a whole number, so the digit width is that length less the prefix:
    // a length of 10 with prefix "AB" leaves 8 digits.
    range.width = row.value(4).toInt() - static_cast<int>(range.prefix.size());
    range.currentNumber = row.value(5).toString();
    // With nothing drawn, current is first - 1, so every "above current" test starts at first
    // (first 1 gives current 0); otherwise the digits after the prefix give the value.
    range.current = range.currentNumber.isEmpty() ? range.first - 1
                                                  : range.currentNumber.mid(range.prefix.size()).toLongLong();
    range.state = row.value(6).toInt();
    range.remaining = row.value(7).toInt();
    range.stockId = row.value(8).toInt();
    range.issued = row.value(9).toDate();
    return range;
}

QString RangeNumbers::number(qint64 value) const
{
    // Pads the value with zeros to the digit width after the prefix: prefix "A", width 6, value 42
    // gives A000042; a value with more digits than the width is not cut.
    return prefix + QString::number(value).rightJustified(width, u'0');
}

std::optional<qint64> RangeNumbers::valueOf(const QString& number) const
{
    // The length test rejects numbers of another width, so A0042 and A000042 never both map to 42
    // in one range.
    if (!number.startsWith(prefix) || number.size() != prefix.size() + width)
        return std::nullopt;
    const QString digits = number.mid(prefix.size());
    // Each character is tested by hand because toLongLong would also accept a sign or surrounding
    // spaces, which are not bill digits.
    if (!std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // With only digits left, ok fails only when the value overflows 64 bits.
    return ok ? std::optional(value) : std::nullopt;
}

// --- usage -------------------------------------------------------------------

std::optional<RangeUsage::Run> RangeUsage::firstRun(qint64 from, qint64 to)
{
    // Runs of a range never overlap, so the first run ending at or above
    // `from` is the only candidate: one index probe however many runs there are.
    QSqlQuery run = runBound(m_db,
                             QStringLiteral("SELECT FAF02, FAF05, FAF06 FROM FAF1 WHERE FAA01 = ? AND FAF06 >= ?"
                                            " ORDER BY FAF06 LIMIT 1"),
                             {m_range.id, from});
    if (!run.next())
        return std::nullopt;
    // The probe found the first run ending at or above from; it overlaps only if it also starts at
    // or below to. Runs 10–20 and 30–40 asked for 21–25: the probe finds 30–40, whose start 30 is
    // above 25, so the answer is none.
    const NumberSpan span{storedValue(run.value(1)), storedValue(run.value(2))};
    if (span.first > to)
        return std::nullopt;
    // FAF02 holds the RunKind value; anything other than 1 is read as recovered.
    return Run{run.value(0).toInt() == 1 ? RunKind::WrittenOff : RunKind::Recovered, span};
}

std::optional<qint64> RangeUsage::firstConsumed(qint64 from, qint64 to)
{
    // Only reasons 1 and 4 count as consuming a number here. The bounds are passed as full numbers
    // built by number(), because FAB03 stores the number text rather than its value.
    QSqlQuery use = runBound(m_db,
                             QStringLiteral("SELECT MIN(FAB03) FROM FAB1 WHERE FAA01 = ? AND FAB04 IN (1, 4)"
                                            " AND FAB03 >= ? AND FAB03 <= ?"),
                             {m_range.id, m_range.number(from), m_range.number(to)});
    // MIN over no matching rows still yields one row holding NULL, hence the null test.
    if (!use.next() || use.value(0).isNull())
        return std::nullopt;
    // A stored number that does not have this range's prefix and width yields none.
    return m_range.valueOf(use.value(0).toString());
}

QList<NumberSpan> RangeUsage::freeSpans(qint64 from, qint64 to)
{
    // Clamps the request to numbers still undrawn and inside the range: asking for 1–100 when
    // current is 40 and last is 80 searches 41–80.
    from = std::max({from, m_range.current + 1, m_range.first});
    to = std::min(to, m_range.last);
    if (from > to)
        return {};
    // Runs and single consumed numbers both become obstacle spans, so one sweep handles them
    // together.
    QList<NumberSpan> obstacles;
    // The overlap test (ends at or after from, starts at or before to) also fetches runs that
    // reach only partly into the span.
    QSqlQuery runs = runBound(m_db,
                              QStringLiteral("SELECT FAF05, FAF06 FROM FAF1 WHERE FAA01 = ? AND FAF06 >= ? AND FAF05 <= ?"
                                             " ORDER BY FAF06"),
                              {m_range.id, from, to});
    while (runs.next())
        obstacles.append({storedValue(runs.value(0)), storedValue(runs.value(1))});
    QSqlQuery uses = runBound(m_db,
                              QStringLiteral("SELECT FAB03 FROM FAB1 WHERE FAA01 = ? AND FAB04 IN (1, 4)"
                                             " AND FAB03 >= ? AND FAB03 <= ?"),
                              {m_range.id, m_range.number(from), m_range.number(to)});
    while (uses.next()) {
        if (const std::optional<qint64> value = m_range.valueOf(uses.value(0).toString()))
            obstacles.append({*value, *value});
    }
    // Sorting by start merges the two sources; an obstacle may start before the previous one ends,
    // which the max on next absorbs.
    std::sort(obstacles.begin(), obstacles.end(), [](const NumberSpan& a, const NumberSpan& b) { return a.first < b.first; });

    QList<NumberSpan> free;
    // next is the lowest number not yet known to be blocked, and each gap before an obstacle
    // becomes a free span. For 1–10 with obstacles 3–4 and 7, the loop yields 1–2 and 5–6, and
    // 8–10 is added after it.
    qint64 next = from;
    for (const NumberSpan& obstacle : std::as_const(obstacles)) {
        if (obstacle.first > next)
            free.append({next, std::min(obstacle.first - 1, to)});
        next = std::max(next, obstacle.last + 1);
        // Stops once the obstacles cover the rest of the span, since later obstacles start beyond
        // it.
        if (next > to)
            break;
    }
    if (next <= to)
        free.append({next, to});
    return free;
}

std::optional<qint64> RangeUsage::firstFree(qint64 from)
{
    // Usually the number itself: one probe for a run and one for a use.
    from = std::max({from, m_range.current + 1, m_range.first});
    // A run jumps straight past its end, while a consumed number moves on by one. From 5, with a
    // run 5–9 and a use at 10, the run jumps to 10 and the use to 11, which is returned if nothing
    // holds it.
    while (from <= m_range.last) {
        const std::optional<Run> run = firstRun(from, from);
        if (run) {
            from = run->span.last + 1;
            continue;
        }
        const std::optional<qint64> used = firstConsumed(from, from);
        if (!used)
            return from;
        ++from;
    }
    // Every number up to last is drawn, consumed, written off or recovered.
    return std::nullopt;
}

std::optional<qint64> RangeUsage::highestTaken()
{
    std::optional<qint64> highest;
    // The current number counts only once something was drawn; otherwise first - 1 is no number of
    // the range.
    if (!m_range.currentNumber.isEmpty())
        highest = m_range.current;
    QSqlQuery use = runBound(m_db, QStringLiteral("SELECT MAX(FAB03) FROM FAB1 WHERE FAA01 = ? AND FAB04 IN (1, 4)"),
                             {m_range.id});
    if (use.next() && !use.value(0).isNull()) {
        if (const std::optional<qint64> value = m_range.valueOf(use.value(0).toString()))
            highest = std::max(highest.value_or(*value), *value);
    }
    QSqlQuery run = runBound(m_db, QStringLiteral("SELECT MAX(FAF06) FROM FAF1 WHERE FAA01 = ?"), {m_range.id});
    if (run.next() && !run.value(0).isNull()) {
        const qint64 value = storedValue(run.value(0));
        highest = std::max(highest.value_or(value), value);
    }
    // None only when nothing was drawn, consumed or put in a run.
    return highest;
}

// --- runs --------------------------------------------------------------------

void BillRunStore::writeOff(const WriteOff& request)
{
    // Locks the range row before any check, so the checks and the FAA17 update below work on the
    // same counts.
    const RangeNumbers range = readRangeNumbers(m_db, request.rangeId, true);
    if (request.kind != range.kind)
        refuse(QStringLiteral("票据种类[%1]与领用记录%2的票据种类[%3]不符").arg(request.kind).arg(rangeText(range)).arg(range.kind));
    QSqlQuery employee = runBound(m_db, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {request.employeeId});
    if (!employee.next())
        refuse(QStringLiteral("报损人[%1]不存在").arg(request.employeeId));
    if (!request.when.isValid())
        refuse(QStringLiteral("报损时间不能为空."));
    // Only the date part is compared, and the test is skipped when the range has no issue date.
    if (range.issued.isValid() && request.when.date() < range.issued)
        refuse(QStringLiteral("报损日期不能小于票据领用日期."));
    if (request.first > request.last)
        refuse(QStringLiteral("作废的开始号码不能大于结束号码."));
    if (request.first < range.first)
        refuse(QStringLiteral("作废的开始号码必须大于领用的开始号码."));
    if (request.last > range.last)
        refuse(QStringLiteral("作废的结束号码必须小于领用的结束号码."));

    const NumberSpan span{request.first, request.last};
    const QString spanText = QStringLiteral("[%1～%2]").arg(range.number(span.first), range.number(span.last));
    // Drawn numbers reach up to current, so the message names the highest drawn number inside the
    // span: span 5–20 with current 12 names number 12.
    if (span.first <= range.current)
        refuse(QStringLiteral("作废的号码中包含了已经使用的.(票据%1中的[%2]已经领取使用)")
                   .arg(spanText, range.number(std::min(span.last, range.current))));
    RangeUsage usage(m_db, range);
    // Consumed numbers above current, recorded in FAB1, are found with one MIN query over the
    // span.
    if (const std::optional<qint64> used = usage.firstConsumed(span.first, span.last))
        refuse(QStringLiteral("作废的号码中包含了已经使用的.(票据[%1]已经使用)").arg(range.number(*used)));
    if (const std::optional<RangeUsage::Run> run = usage.firstRun(span.first, span.last))
        refuse(QStringLiteral("票据%1与已经%2的票据[%3～%4]重叠")
                   .arg(spanText, run->kind == RunKind::WrittenOff ? QStringLiteral("报损") : QStringLiteral("回收"),
                        range.number(run->span.first), range.number(run->span.last)));
    // FAA17 must cover the whole span, otherwise the subtraction below would take it below zero.
    if (span.size() > range.remaining)
        refuse(QStringLiteral("领用记录%1的剩余数量[%2]少于报损数量[%3]，请先校对剩余数量")
                   .arg(rangeText(range))
                   .arg(range.remaining)
                   .arg(span.size()));

    addRun(range, RunKind::WrittenOff, span, request.when, request.employeeId, employee.value(0).toString(), QString());
    // The CASE reads FAA17 as it was before this SET, so FAA16 becomes 1 exactly when the
    // write-off takes the last remaining numbers: remaining 5 with a span of 5 leaves 0 and state
    // 1.
    runBound(m_db,
             QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 - ?, FAA16 = CASE WHEN FAA17 = ? THEN 1 ELSE FAA16 END"
                            " WHERE FAA01 = ?"),
             {span.size(), span.size(), range.id});
}

qint64 BillRunStore::recover(int rangeId, const QString& firstNumber, const QString& lastNumber, const QString& remark,
                             const QString& employeeName)
{
    const RangeNumbers range = readRangeNumbers(m_db, rangeId, true);
    // Each bound must be a full number of this range and lie within first..last; the which
    // argument tells the user which bound failed.
    const auto valueOf = [&](const QString& number, const QString& which) {
        const QString trimmed = number.trimmed();
        if (trimmed.isEmpty())
            refuse(QStringLiteral("回收%1号码不能为空").arg(which));
        const std::optional<qint64> value = range.valueOf(trimmed);
        if (!value)
            refuse(QStringLiteral("回收%1号码[%2]不是领用记录%3的票据号码").arg(which, trimmed.left(40), rangeText(range)));
        if (*value < range.first || *value > range.last)
            refuse(QStringLiteral("回收%1号码[%2]不在领用记录%3内").arg(which, trimmed, rangeText(range)));
        return *value;
    };
    const qint64 first = valueOf(firstNumber, QStringLiteral("起始"));
    const qint64 last = valueOf(lastNumber, QStringLiteral("结束"));
    if (first > last)
        refuse(QStringLiteral("回收起始号码[%1]不能大于结束号码[%2]").arg(firstNumber.trimmed(), lastNumber.trimmed()));
    if (remark.size() > 200)
        refuse(QStringLiteral("回收备注不能超过200个字符"));
    if (employeeName.trimmed().isEmpty() || employeeName.size() > 40)
        refuse(QStringLiteral("回收人姓名[%1]无效").arg(employeeName.left(40)));

    // Drawn, consumed, written-off and already recovered numbers inside the bounds are skipped,
    // and each free gap becomes its own run.
    const QList<NumberSpan> spans = RangeUsage(m_db, range).freeSpans(first, last);
    qint64 total = 0;
    for (const NumberSpan& span : spans)
        total += span.size();
    // A request with no free number is refused rather than recorded as an empty recovery.
    if (total == 0)
        refuse(QStringLiteral("票据[%1～%2]中没有可回收的票据").arg(range.number(first), range.number(last)));
    if (total > range.remaining)
        refuse(QStringLiteral("领用记录%1的剩余数量[%2]少于回收数量[%3]，请先校对剩余数量")
                   .arg(rangeText(range))
                   .arg(range.remaining)
                   .arg(total));

    // The recovery time comes from the database clock, the same one addRun uses for its own
    // timestamp column.
    QSqlQuery now = runBound(m_db, QStringLiteral("SELECT ") + currentTimestampSql(m_db.backend()), {});
    now.next();
    const QDateTime when = now.value(0).toDateTime();
    // A recovery carries only a name, so BCE01 is bound as a null int.
    for (const NumberSpan& span : spans)
        addRun(range, RunKind::Recovered, span, when, QVariant(QMetaType::fromType<int>()), employeeName.trimmed(), remark);
    // State 2 marks the range as taken back when this recovery empties it, tested against the old
    // FAA17 as in writeOff.
    runBound(m_db,
             QStringLiteral("UPDATE FAA1 SET FAA17 = FAA17 - ?, FAA16 = CASE WHEN FAA17 = ? THEN 2 ELSE FAA16 END"
                            " WHERE FAA01 = ?"),
             {total, total, range.id});
    // Only ranges drawn from a stock-in batch return their numbers to it.
    if (range.stockId > 0) {
        QSqlQuery stock = runBound(m_db, QStringLiteral("SELECT FAH12 - FAH14, FAH06 FROM FAH1 WHERE FAH01 = ?") + lockClause(m_db),
                                   {range.stockId});
        // The batch row is locked, then checked: FAH12 less what FAH14 already counts must cover
        // the numbers coming back.
        if (!stock.next() || storedValue(stock.value(0)) < total)
            refuse(QStringLiteral("入库批次[%1]的库存数量将超过入库数量").arg(stock.value(1).toString()));
        runBound(m_db, QStringLiteral("UPDATE FAH1 SET FAH14 = FAH14 + ? WHERE FAH01 = ?"), {total, range.stockId});
    }
    return total;
}

QString BillRunStore::nextFree(int rangeId)
{
    const RangeNumbers range = readRangeNumbers(m_db, rangeId, false);
    // Only a range in use (state 0) hands out numbers; the search starts just above the current
    // number, and nothing is locked or written.
    const std::optional<qint64> next = range.state == 0 ? RangeUsage(m_db, range).firstFree(range.current + 1) : std::nullopt;
    if (!next)
        refuse(QStringLiteral("领用记录%1没有剩余的票据").arg(rangeText(range)));
    return range.number(*next);
}

void BillRunStore::addRun(const RangeNumbers& range, RunKind kind, const NumberSpan& span, const QDateTime& when,
                          const QVariant& employeeId, const QString& employeeName, const QString& remark)
{
    // FAF03 and FAF04 keep the full numbers, while FAF05 and FAF06 keep the values that the usage
    // queries compare. FAF07 is the count, FAF08 the given time, FAF10 the database clock, and an
    // empty remark is stored as NULL.
    runBound(m_db,
             QStringLiteral("INSERT INTO FAF1 (FAA01, AAK01, FAF02, FAF03, FAF04, FAF05, FAF06, FAF07, FAF08, FAF09, FAF10,"
                            " BCE01, BCE03) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ")
                 + currentTimestampSql(m_db.backend()) + QStringLiteral(", ?, ?)"),
             {range.id, range.kind, static_cast<int>(kind), range.number(span.first), range.number(span.last), span.first,
              span.last, span.size(), when, remark.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(remark),
              employeeId, employeeName});
}

} // namespace qvdb
