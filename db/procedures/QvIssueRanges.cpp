/*
 * Saves, modifies, deletes and recounts issue ranges of bill numbers in FAA1 from the bill
 * keeper's packet. save picks insert or modify by FAA01, and both check the numbers through Span,
 * which splits a prefix from digit strings of one width and turns them into integer bounds.
 * Inserts and end changes take the PostgreSQL writers' lock first and then look for an overlapping
 * range of the same kind, prefix and width, so the lock must come before the check. Counts move
 * between a range and its stock-in record (FAH1, FAH14) on insert, end change and delete.
 * reconcile recounts the remaining count and state from FAB1 draws and the free spans that
 * RangeUsage reports.
 */
#include "procedures/QvIssueRanges.h"

#include "connection/QvBoundQuery.h"
#include "limits/QvBillLimits.h"
#include "procedures/QvBillRuns.h"

#include <QDate>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <algorithm>
#include <optional>

namespace qvdb {

namespace {

// Every writer of issue ranges on PostgreSQL queues on this lock (the
// overlap trigger takes it too), so two overlapping ranges cannot both pass.
constexpr qint64 RangeWritersLock = 73101;
// Passed to Packet::read, so it names the packet in every refusal the packet reader raises.
const QString Subject = QStringLiteral("领用记录");
// The packet table whose single Ie row holds the range.
const QString RangeTable = QStringLiteral("FAA");
// Bill numbers are read with room beyond the limit, so that a number too long
// is refused with the editor's own words ("票据长度不能超过20位.").
constexpr int NumberTextLength = qvlimits::MaxBillNumberLength + qvlimits::MaxBillPrefixLength;

// Every refusal here throws a DbError carrying the message, and nothing in this file catches it,
// so the first failed check ends the operation.
[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

// FAA12 is required: a missing or unparseable value throws through PacketRow::dateTime, and any
// time part is dropped.
QDate registrationDate(const PacketRow& row)
{
    return row.date(QStringLiteral("FAA12"));
}

// FAA28 must be exactly five characters, each 0 or 1, for example "10110"; a missing field, or
// trimmed text longer than five, is refused by text() before the pattern is tried.
QString applyPlaces(const PacketRow& row)
{
    static const QRegularExpression states(QStringLiteral("^[01]{5}$"));
    const QString places = row.text(QStringLiteral("FAA28"), 5);
    if (!states.match(places).hasMatch())
        refuse(QStringLiteral("应用场合[%1]无效").arg(places));
    return places;
}

// An optional text no longer than its column; null when absent.
QVariant boundedText(const PacketRow& row, const QString& name, int maxLength)
{
    const std::optional<QString> text = row.optionalText(name, maxLength);
    return text ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// A typed null, so the bound parameter is written as SQL NULL into an integer column.
QVariant nullInt()
{
    return QVariant(QMetaType::fromType<int>());
}

// Signs, spaces and empty text are refused before toLongLong, so "+12" or "" never reach it;
// values above MaxBillNumberValue are refused, and the message shows the whole number with its
// prefix.
qint64 digitsValue(const QString& digits, const QString& number)
{
    const bool onlyDigits = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits.isEmpty() || !onlyDigits)
        refuse(QStringLiteral("票据号码[%1]在前缀之后必须是数字").arg(number));
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    if (!ok || value > qvlimits::MaxBillNumberValue)
        refuse(QStringLiteral("票据号码[%1]超出可管理的范围").arg(number));
    return value;
}

// The text written to FAA23 after an end change; for example first A0001, last A0100 and quantity
// 100 fill its three places.
QString summaryText(const QString& first, const QString& last, qint64 quantity)
{
    return QStringLiteral("开始号码：%1;结束号码：%2;票据总数：%3").arg(first, last).arg(quantity);
}

} // namespace

// Packet::read enforces the Root element and the size limits; onlyRow then demands exactly one FAA
// row, and a packet without OperInfo yields an empty OperInfo row.
IssueRangePacket readIssueRangePacket(const QString& xml)
{
    const Packet packet = Packet::read(xml, Subject);
    return {packet.onlyRow(RangeTable), packet.operInfo()};
}

// --- store -------------------------------------------------------------------

struct IssueRangeStore::Span {
    // The digit strings are kept as given, so leading zeros survive for display; first and last
    // are their numeric values, used for comparing and counting.
    QString prefix;
    QString firstDigits;
    QString lastDigits;
    qint64 first = 0;
    qint64 last = 0;

    QString firstNumber() const { return prefix + firstDigits; }
    QString lastNumber() const { return prefix + lastDigits; }
    // The full width of a number; after check() both digit strings share it, and insert stores it
    // as FAA10.
    int length() const { return static_cast<int>(prefix.size() + firstDigits.size()); }
    // Inclusive count: first 1 and last 100 give 100.
    qint64 quantity() const { return last - first + 1; }

    // Checks the numbers a range is issued with: prefix + digits of one width.
    static Span of(const QString& prefix, const QString& firstNumber, const QString& lastNumber)
    {
        // The prefix length is checked here too, because changeEnd passes a stored prefix that has
        // not been through billPrefix.
        if (prefix.size() > qvlimits::MaxBillPrefixLength)
            refuse(QStringLiteral("票据前缀不能超过%1个字符").arg(qvlimits::MaxBillPrefixLength));
        for (const QString& number : {firstNumber, lastNumber}) {
            if (!number.startsWith(prefix))
                refuse(QStringLiteral("票据号码[%1]与前缀[%2]不符").arg(number, prefix));
        }
        Span span;
        span.prefix = prefix;
        // mid keeps leading zeros: prefix "A" and number "A00120" give digits "00120" and value
        // 120.
        span.firstDigits = firstNumber.mid(prefix.size());
        span.lastDigits = lastNumber.mid(prefix.size());
        span.first = digitsValue(span.firstDigits, firstNumber);
        span.last = digitsValue(span.lastDigits, lastNumber);
        span.check();
        return span;
    }

    void check() const
    {
        // Widths are compared on the digit strings, not on the values, so "0099" to "100" is
        // refused even though 99 < 100.
        if (firstDigits.size() != lastDigits.size())
            refuse(QStringLiteral("起始号码长度要与终止号码长度一致."));
        // The full width is bounded here rather than at reading, which is why the numbers were
        // read with room for the prefix beyond the limit.
        if (length() > qvlimits::MaxBillNumberLength)
            refuse(QStringLiteral("票据长度不能超过%1位.").arg(qvlimits::MaxBillNumberLength));
        if (first > last)
            refuse(QStringLiteral("开始号码不能大于终止号码！"));
        if (quantity() > qvlimits::MaxBillsPerRange)
            refuse(QStringLiteral("一次领用的票据不能超过%1张").arg(qvlimits::MaxBillsPerRange));
    }
};

int IssueRangeStore::save(const IssueRangePacket& packet)
{
    // A missing FAA01 defaults to -1 and so, like 0, issues a new range.
    const int rangeId = packet.row.int32Or(QStringLiteral("FAA01"), -1);
    return rangeId <= 0 ? insert(packet) : modify(rangeId, packet);
}

int IssueRangeStore::insert(const IssueRangePacket& packet)
{
    const PacketRow& row = packet.row;
    const int kind = row.int32(QStringLiteral("AAK01"));
    // The kind must exist in AAK1 before the numbers are checked.
    requireKind(kind);
    const Span span = Span::of(row.billPrefix(QStringLiteral("FAA05")),
                               row.text(QStringLiteral("FAA06"), NumberTextLength),
                               row.text(QStringLiteral("FAA07"), NumberTextLength));
    const int receiver = row.int32(QStringLiteral("BCE01"));
    const QString receiverName = employeeName(receiver);

    QVariant registrarId = nullInt();
    // The registrar id is set only when OperInfo's EmpId parses as a whole number and names a BCE1
    // employee; otherwise the column stays NULL and the packet is not refused.
    const std::optional<qint64> sender = packetInteger(packet.operInfo.attributes().value(QStringLiteral("EmpId")));
    if (sender && runBound(m_db, QStringLiteral("SELECT BCE01 FROM BCE1 WHERE BCE01 = ?"), {*sender}).next())
        registrarId = *sender;
    // An explicit BCE03B in the row wins; OperInfo's EmpName, cut to 40 characters, is used only
    // when BCE03B is absent.
    QVariant registrar = boundedText(row, QStringLiteral("BCE03B"), 40);
    if (registrar.isNull() && packet.operInfo.has(QStringLiteral("EmpName")))
        registrar = packet.operInfo.attributes().value(QStringLiteral("EmpName")).left(40);

    // The lock must come before the overlap check, so that the check and the insert run while no
    // other writer can add a range.
    lockRangeWriters();
    // 0 is passed as the range to leave out, since the new range has no id yet.
    refuseOverlap(kind, span, 0);
    // A stock-in record is optional; when one is given, its count and number span must cover the
    // whole range, and its count is reduced before the row is written.
    const int stockId = row.int32Or(QStringLiteral("FAH01"), 0);
    if (stockId > 0)
        takeFromStock(stockId, kind, span, span.quantity());

    // FAA16 starts at 0 and FAA17 at the full quantity, so a new range is open with every number
    // remaining.
    QSqlQuery inserted = runBound(
        m_db,
        QStringLiteral("INSERT INTO FAA1 (AAK01, FAA05, FAA06, FAA07, FAA08, FAA09, FAA10, FAA11, FAA12, FAA16, FAA17, FAA18,"
                       " FAA23, FAA25, FAA28, FAA29, BCE01, BCE03A, BCE01B, BCE03B, FAH01)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING FAA01"),
        {kind, span.prefix, span.firstNumber(), span.lastNumber(), span.first, span.last, span.length(),
         row.choice(QStringLiteral("FAA11"), {0, 1}, 0), registrationDate(row), span.quantity(),
         boundedText(row, QStringLiteral("FAA18"), 20), boundedText(row, QStringLiteral("FAA23"), 400),
         row.choice(QStringLiteral("FAA25"), {0, 1}, 0), applyPlaces(row), boundedText(row, QStringLiteral("FAA29"), 30),
         receiver, receiverName, registrarId, registrar, stockId > 0 ? QVariant(stockId) : nullInt()});
    // RETURNING yields the new FAA01; getting no row back becomes a refusal.
    if (!inserted.next())
        refuse(QStringLiteral("领用记录未能保存"));
    return inserted.value(0).toInt();
}

int IssueRangeStore::modify(int rangeId, const IssueRangePacket& packet)
{
    const PacketRow& row = packet.row;
    const RangeNumbers stored = readRangeNumbers(m_db, rangeId, true);
    // Each identity field is compared only when the packet carries it, so a packet may leave out
    // kind, prefix and start, or send them unchanged.
    const bool kindChanged = row.has(QStringLiteral("AAK01")) && row.int32(QStringLiteral("AAK01")) != stored.kind;
    const bool prefixChanged = row.has(QStringLiteral("FAA05")) && row.billPrefix(QStringLiteral("FAA05")) != stored.prefix;
    const bool startChanged = row.has(QStringLiteral("FAA06"))
                              && row.text(QStringLiteral("FAA06"), NumberTextLength) != stored.firstNumber();
    if (kindChanged || prefixChanged || startChanged)
        refuse(QStringLiteral("领用记录[%1～%2]的票据种类、前缀和开始号码不能修改").arg(stored.firstNumber(), stored.lastNumber()));

    // Receiver and the other editable fields are rewritten on every save, changed or not; BCE01
    // must be present and must name an employee.
    const int receiver = row.int32(QStringLiteral("BCE01"));
    const QString receiverName = employeeName(receiver);
    runBound(m_db,
             QStringLiteral("UPDATE FAA1 SET BCE01 = ?, BCE03A = ?, FAA11 = ?, FAA12 = ?, FAA18 = ?, FAA25 = ?, FAA28 = ?,"
                            " FAA29 = ? WHERE FAA01 = ?"),
             {receiver, receiverName, row.choice(QStringLiteral("FAA11"), {0, 1}, 0), registrationDate(row),
              boundedText(row, QStringLiteral("FAA18"), 20), row.choice(QStringLiteral("FAA25"), {0, 1}, 0),
              applyPlaces(row), boundedText(row, QStringLiteral("FAA29"), 30), rangeId});

    // The end changes only when FAA09A is sent and its digits differ from the stored ones;
    // billDigits bounds the width with the stored prefix, and Span::of then demands the same width
    // as the start.
    if (row.has(QStringLiteral("FAA09A"))) {
        const QString newEnd = row.billDigits(QStringLiteral("FAA09A"), stored.prefix.size());
        if (newEnd != stored.lastNumber().mid(stored.prefix.size()))
            changeEnd(stored, newEnd);
    }
    return rangeId;
}

// A changed end keeps every used, written-off and recovered number inside the
// range, never reaches into another range and moves the difference between
// the range and its stock.
void IssueRangeStore::changeEnd(const RangeNumbers& stored, const QString& lastDigits)
{
    // A range in state 2, the state reconcile keeps once set, cannot have its end changed.
    if (stored.state == 2)
        refuse(QStringLiteral("领用记录[%1～%2]已回收，不能修改终止号码").arg(stored.firstNumber(), stored.lastNumber()));
    Span span = Span::of(stored.prefix, stored.firstNumber(), stored.prefix + lastDigits);

    // The new end may not fall below the highest number RangeUsage reports as taken: with 150
    // taken, an end of 120 is refused and an end of 150 is accepted.
    if (const std::optional<qint64> highest = RangeUsage(m_db, stored).highestTaken(); highest && span.last < *highest)
        refuse(QStringLiteral("终止号码[%1]不能小于已经使用的号码[%2]").arg(span.lastNumber(), stored.number(*highest)));

    // Locked before the overlap check, for the same reason as in insert.
    lockRangeWriters();
    // The range's own id is left out, so it does not overlap itself.
    refuseOverlap(stored.kind, span, stored.id);
    // The signed change in count: moving 1–100 to 1–120 takes 20 more from stock, and moving it to
    // 1–80 returns 20.
    const qint64 added = span.quantity() - stored.quantity();
    if (stored.stockId > 0 && added > 0)
        takeFromStock(stored.stockId, stored.kind, span, added);
    else if (stored.stockId > 0 && added < 0)
        returnToStock(stored.stockId, -added);
    runBound(m_db, QStringLiteral("UPDATE FAA1 SET FAA07 = ?, FAA09 = ?, FAA23 = ? WHERE FAA01 = ?"),
             {span.lastNumber(), span.last, summaryText(span.firstNumber(), span.lastNumber(), span.quantity()), stored.id});
    // Recounted after the new end is stored, so FAA17 and the state take in the added or removed
    // numbers.
    reconcile(stored.id);
}

void IssueRangeStore::remove(int rangeId)
{
    const RangeNumbers stored = readRangeNumbers(m_db, rangeId, true);
    // A range counts as used when it has a current number or any FAB1 or FAF1 row; ||
    // short-circuits, so the later queries are skipped once one matches.
    const bool used = !stored.currentNumber.isEmpty()
                      || runBound(m_db, QStringLiteral("SELECT 1 FROM FAB1 WHERE FAA01 = ? LIMIT 1"), {rangeId}).next()
                      || runBound(m_db, QStringLiteral("SELECT 1 FROM FAF1 WHERE FAA01 = ? LIMIT 1"), {rangeId}).next();
    if (used)
        refuse(QStringLiteral("领用记录[%1～%2]已经使用，不能删除").arg(stored.firstNumber(), stored.lastNumber()));
    runBound(m_db, QStringLiteral("DELETE FROM FAA1 WHERE FAA01 = ?"), {rangeId});
    // The whole quantity goes back to the stock record, after the row is deleted.
    if (stored.stockId > 0)
        returnToStock(stored.stockId, stored.quantity());
}

// The range's numbers above its current number (moved up to the last
// recorded draw) that are neither consumed nor in a written-off or recovered
// run: exactly what the drawer can still hand out.
int IssueRangeStore::reconcile(int rangeId)
{
    RangeNumbers stored = readRangeNumbers(m_db, rangeId, true);
    // A state-2 range with nothing left is not touched and reports 0.
    if (stored.state == 2 && stored.remaining == 0)
        return 0;
    // The highest FAB03 with FAB04 1 or 4 within the range bounds; comparing the numbers as text
    // gives numeric order because every number in the range shares prefix and width.
    QSqlQuery lastDrawn = runBound(m_db,
                                   QStringLiteral("SELECT MAX(FAB03) FROM FAB1 WHERE FAA01 = ? AND FAB04 IN (1, 4)"
                                                  " AND FAB03 >= ? AND FAB03 <= ?"),
                                   {rangeId, stored.firstNumber(), stored.lastNumber()});
    if (lastDrawn.next() && !lastDrawn.value(0).isNull()) {
        const std::optional<qint64> value = stored.valueOf(lastDrawn.value(0).toString());
        // The current number only moves up, never down.
        if (value && *value > stored.current) {
            stored.current = *value;
            stored.currentNumber = stored.number(*value);
        }
    }
    qint64 remaining = 0;
    // Counts the free numbers after the current one up to the last; with current 40, last 100 and
    // 10 numbers above 40 taken or in runs, remaining is 50.
    for (const NumberSpan& span : RangeUsage(m_db, stored).freeSpans(stored.current + 1, stored.last))
        remaining += span.size();
    // State 0 while any number remains; with none left, a state-2 range keeps 2 and any other
    // becomes 1.
    const int state = remaining > 0 ? 0 : (stored.state == 2 ? 2 : 1);
    runBound(m_db, QStringLiteral("UPDATE FAA1 SET FAA17 = ?, FAA15 = ?, FAA16 = ? WHERE FAA01 = ?"),
             {remaining,
              stored.currentNumber.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(stored.currentNumber),
              state, rangeId});
    return static_cast<int>(remaining);
}

void IssueRangeStore::lockRangeWriters()
{
    // Only PostgreSQL takes the lock; pg_advisory_xact_lock holds it until the transaction ends,
    // and other backends take no lock here.
    if (m_db.backend() == Backend::PostgreSQL)
        runBound(m_db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {RangeWritersLock});
}

void IssueRangeStore::requireKind(int kind)
{
    if (!runBound(m_db, QStringLiteral("SELECT AAK01 FROM AAK1 WHERE AAK01 = ?"), {kind}).next())
        refuse(QStringLiteral("票据种类[%1]不存在").arg(kind));
}

QString IssueRangeStore::employeeName(int employeeId)
{
    // An unknown employee id refuses the save.
    QSqlQuery employee = runBound(m_db, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {employeeId});
    if (!employee.next())
        refuse(QStringLiteral("领用人[%1]不存在").arg(employeeId));
    return employee.value(0).toString();
}

void IssueRangeStore::refuseOverlap(int kind, const Span& span, int exceptRangeId)
{
    // Two ranges collide when they share kind, prefix and width and each starts no later than the
    // other ends; 50–150 against a stored 100–200 matches. Only the lowest-starting collision is
    // reported.
    QSqlQuery other = runBound(m_db,
                               QStringLiteral("SELECT FAA06, FAA07, BCE03A FROM FAA1 WHERE AAK01 = ? AND FAA05 = ? AND FAA10 = ?"
                                              " AND FAA08 <= ? AND FAA09 >= ? AND FAA01 <> ? ORDER BY FAA08 LIMIT 1"),
                               {kind, span.prefix, span.length(), span.last, span.first, exceptRangeId});
    if (other.next())
        refuse(QStringLiteral("票据号码范围[%1～%2]与%3已领用的范围[%4～%5]重叠")
                   .arg(span.firstNumber(), span.lastNumber(), other.value(2).toString(), other.value(0).toString(),
                        other.value(1).toString()));
}

// The bills come out of the stock-in record's count, and their numbers out
// of its number span: same kind, prefix and width, inside first and last.
void IssueRangeStore::takeFromStock(int stockId, int kind, const Span& span, qint64 quantity)
{
    // On PostgreSQL the stock row is locked FOR UPDATE, so concurrent takers cannot both pass the
    // count check.
    const QString lock = m_db.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
    QSqlQuery stock = runBound(m_db,
                               QStringLiteral("SELECT AAK01, FAH14, FAH06, FAH07, FAH22, FAH10, FAH11, FAH08, FAH09"
                                              " FROM FAH1 WHERE FAH01 = ?")
                                   + lock,
                               {stockId});
    if (!stock.next())
        refuse(QStringLiteral("入库批次[%1]不存在").arg(stockId));
    const QString name = stock.value(2).toString();
    if (stock.value(0).toInt() != kind)
        refuse(QStringLiteral("入库批次[%1]不是该票据种类的入库记录").arg(name));
    // FAH14 is read as text and parsed, and text that does not parse counts as 0, which refuses
    // any positive quantity.
    if (stock.value(1).toString().toLongLong() < quantity)
        refuse(QStringLiteral("入库批次[%1]库存不足：剩余%2张，需要%3张")
                   .arg(name)
                   .arg(stock.value(1).toString().toLongLong())
                   .arg(quantity));
    const QString prefix = stock.value(3).toString();
    // The range must sit inside the stock span: same prefix, same width (FAH22), and FAH10 <=
    // first and last <= FAH11 compared as numbers.
    const bool inside = prefix == span.prefix && stock.value(4).toInt() == span.length()
                        && stock.value(5).toString().toLongLong() <= span.first
                        && span.last <= stock.value(6).toString().toLongLong();
    if (!inside)
        refuse(QStringLiteral("票据号码范围[%1～%2]不在入库批次[%3]的号码[%4～%5]内")
                   .arg(span.firstNumber(), span.lastNumber(), name, prefix + stock.value(7).toString(),
                        prefix + stock.value(8).toString()));
    // The decrement is done in SQL, relative to the value stored at that moment.
    runBound(m_db, QStringLiteral("UPDATE FAH1 SET FAH14 = FAH14 - ? WHERE FAH01 = ?"), {quantity, stockId});
}

void IssueRangeStore::returnToStock(int stockId, qint64 quantity)
{
    // No checks are made: the count simply grows by the quantity.
    runBound(m_db, QStringLiteral("UPDATE FAH1 SET FAH14 = FAH14 + ? WHERE FAH01 = ?"), {quantity, stockId});
}

} // namespace qvdb
