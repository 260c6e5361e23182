/*
 * Validates and writes stock-in records of bill paper in FAH1, and deletes them, on the connection
 * given to StockInStore. save reads the packet's single FAH1 row and paperOf turns it into a Paper
 * (kind, prefix, first and last value, length), checking each part. lockStockWriters then queues
 * PostgreSQL writers, refuseOverlap compares the range with other records of the same kind, prefix
 * and length, and only after that is a row inserted or updated. remove takes the same lock and
 * refuses a record that has rows in FAA1. Refusals are thrown as DbError, so the caller's
 * transaction decides what is rolled back.
 */
#include "procedures/QvStockIn.h"

#include "connection/QvBoundQuery.h"
#include "limits/QvBillLimits.h"

#include <QDate>
#include <QSqlQuery>
#include <QVariant>

namespace qvdb {

namespace {

// Every writer of stock-in records on PostgreSQL queues on this lock (the
// overlap trigger takes it too), so two overlapping records cannot both pass.
constexpr qint64 StockWritersLock = 73102;
// Passed to Packet::read with each packet that save reads.
const QString Subject = QStringLiteral("入库记录");

// Being [[noreturn]], a call inside an if needs no else: each failed check ends the whole
// operation at that point.
[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

// An absent or empty text becomes a typed null QString, so the column is bound as NULL rather than
// ''; "abc" is bound as "abc".
QVariant optionalText(const PacketRow& row, const QString& field, int maxLength)
{
    const std::optional<QString> text = row.optionalText(field, maxLength);
    return text && !text->isEmpty() ? QVariant(*text) : QVariant(QMetaType::fromType<QString>());
}

// On PostgreSQL the selected row stays locked until the transaction ends, so no other writer can
// change it between the read and the update; other backends get no clause.
QString lockClause(const Connection& connection)
{
    return connection.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

} // namespace

// The paper as entered: kind, prefix, start and end values and the length
// of a bill number; the digits are the values padded to that length.
struct StockInStore::Paper {
    int kind = 0;
    QString prefix;
    int length = 0;
    qint64 first = 0;
    qint64 last = 0;

    // The number of digit places left after the prefix, e.g. length 10 with prefix "AB" gives 8.
    int width() const { return length - static_cast<int>(prefix.size()); }
    // Pads with leading zeros, e.g. 42 at width 8 gives "00000042"; paperOf makes sure the width
    // can hold the last value, so no digits are cut.
    QString digits(qint64 value) const { return QString::number(value).rightJustified(width(), u'0'); }
    // Inclusive at both ends: first 1 and last 100 give 100 bills.
    qint64 quantity() const { return last - first + 1; }
    // The prefix is repeated before both ends, e.g. "[AB00000001～AB00000100]", for refusal
    // messages.
    QString span() const { return QStringLiteral("[%1%2～%1%3]").arg(prefix, digits(first), digits(last)); }
};

// Builds a Paper from the row and refuses, in order, a missing or unknown kind, an empty prefix, a
// missing start or end value, start after end, too many bills, and a length that cannot hold the
// prefix plus the end value.
StockInStore::Paper StockInStore::paperOf(const PacketRow& row)
{
    Paper paper;
    if (!row.has(QStringLiteral("AAK01")))
        refuse(QStringLiteral("票据种类不能为空."));
    paper.kind = row.int32(QStringLiteral("AAK01"));
    // The kind must already exist in AAK1.
    if (!runBound(m_db, QStringLiteral("SELECT AAK01 FROM AAK1 WHERE AAK01 = ?"), {paper.kind}).next())
        refuse(QStringLiteral("票据种类[%1]不存在").arg(paper.kind));
    if (!row.has(QStringLiteral("FAH07")) || row.billPrefix(QStringLiteral("FAH07")).isEmpty())
        refuse(QStringLiteral("前缀不能为空."));
    paper.prefix = row.billPrefix(QStringLiteral("FAH07"));
    if (!row.has(QStringLiteral("FAH10")))
        refuse(QStringLiteral("起始值不能为空."));
    if (!row.has(QStringLiteral("FAH11")))
        refuse(QStringLiteral("结束值不能为空."));
    // Both ends are read within 0 and qvlimits::MaxBillNumberValue.
    paper.first = row.integer(QStringLiteral("FAH10"), 0, qvlimits::MaxBillNumberValue);
    paper.last = row.integer(QStringLiteral("FAH11"), 0, qvlimits::MaxBillNumberValue);
    if (paper.first > paper.last)
        refuse(QStringLiteral("起始值[%1]不能大于结束值[%2]").arg(paper.first).arg(paper.last));
    if (paper.quantity() > qvlimits::MaxBillsPerRange)
        refuse(QStringLiteral("一次入库的票据不能超过%1张").arg(qvlimits::MaxBillsPerRange));

    // The end value has the most digits, because first <= last, so it decides the smallest usable
    // length.
    const int endDigits = static_cast<int>(QString::number(paper.last).size());
    const int prefixLength = static_cast<int>(paper.prefix.size());
    // With no FAH22 the length is exactly what the prefix and end value need: prefix "AB" and last
    // 12345 give 2 + 5 = 7.
    paper.length = row.int32Or(QStringLiteral("FAH22"), prefixLength + endDigits, 1, qvlimits::MaxBillNumberLength);
    // An explicit length that is too short is refused here; e.g. length 6 for "AB" and 12345.
    if (paper.length < prefixLength + endDigits)
        refuse(QStringLiteral("长度[%1]放不下前缀[%2]和结束值[%3]").arg(paper.length).arg(paper.prefix).arg(paper.last));
    // This holds for whatever int32Or returned, the derived default included.
    if (paper.length > qvlimits::MaxBillNumberLength)
        refuse(QStringLiteral("票据长度不能超过%1位.").arg(qvlimits::MaxBillNumberLength));
    return paper;
}

int StockInStore::save(const QString& xml, int recordId)
{
    const Packet packet = Packet::read(xml, Subject);
    // The packet must carry one FAH1 row, which holds every field read below.
    const PacketRow row = packet.onlyRow(QStringLiteral("FAH1"));
    const Paper paper = paperOf(row);
    const std::optional<QString> name = row.optionalText(QStringLiteral("FAH06"), 60);
    if (!name || name->isEmpty())
        refuse(QStringLiteral("名称不能为空."));

    // With no receiver, or one <= 0, the operator's EmpId from the packet is used; employeeName
    // then refuses an id that is not in BCE1, 0 included.
    int receiver = row.int32Or(QStringLiteral("BCE01A"), 0);
    if (receiver <= 0)
        receiver = packet.operInfo().int32Or(QStringLiteral("EmpId"), 0);
    const QString receiverName = employeeName(receiver, QStringLiteral("入库人"));
    const int keeper = row.int32Or(QStringLiteral("BCE01B"), 0);
    // The keeper is optional: when it is not positive, both the id and the name are bound as typed
    // NULLs, and no lookup is made.
    const QVariant keeperId = keeper > 0 ? QVariant(keeper) : QVariant(QMetaType::fromType<int>());
    const QVariant keeperName = keeper > 0 ? QVariant(employeeName(keeper, QStringLiteral("保管人")))
                                           : QVariant(QMetaType::fromType<QString>());
    const QVariant remarks = optionalText(row, QStringLiteral("FAH21"), 200);

    // The lock comes before the overlap check, so on PostgreSQL no other writer can insert a
    // clashing range between the check and this write.
    lockStockWriters();
    // An edit excludes its own row so that unchanged numbers do not clash with themselves; a new
    // record passes 0.
    refuseOverlap(paper, recordId > 0 ? recordId : 0);
    if (recordId <= 0) {
        // A document number that is given must not already exist; an empty one is generated under
        // the lock taken above.
        QString document = row.optionalText(QStringLiteral("FAH02"), 30).value_or(QString());
        if (document.isEmpty())
            document = newDocumentNumber();
        else if (runBound(m_db, QStringLiteral("SELECT 1 FROM FAH1 WHERE FAH02 = ?"), {document}).next())
            refuse(QStringLiteral("入库单号[%1]已存在").arg(document));
        // The digit strings and the numeric ends are both stored, the quantity is bound for both
        // FAH12 and FAH14, FAH15 takes the database's current time, and RETURNING yields the new
        // FAH01.
        QSqlQuery inserted = runBound(
            m_db,
            QStringLiteral("INSERT INTO FAH1 (FAH02, AAK01, FAH06, FAH07, FAH08, FAH09, FAH10, FAH11, FAH12, FAH14, FAH15,"
                           " FAH21, FAH22, BCE01A, BCE03A, BCE01B, BCE03B) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ")
                + currentTimestampSql(m_db.backend())
                + QStringLiteral(", ?, ?, ?, ?, ?, ?) RETURNING FAH01"),
            {document, paper.kind, *name, paper.prefix, paper.digits(paper.first), paper.digits(paper.last), paper.first,
             paper.last, paper.quantity(), paper.quantity(), remarks, paper.length, receiver, receiverName, keeperId,
             keeperName});
        if (!inserted.next())
            refuse(QStringLiteral("入库记录未能保存"));
        return inserted.value(0).toInt();
    }

    // Reads the stored numbering fields and the name, locking the row on PostgreSQL until the
    // transaction ends.
    QSqlQuery stored = runBound(m_db,
                                QStringLiteral("SELECT AAK01, FAH07, FAH22, FAH10, FAH11, FAH06 FROM FAH1 WHERE FAH01 = ?")
                                    + lockClause(m_db),
                                {recordId});
    if (!stored.next())
        refuse(QStringLiteral("入库记录[%1]不存在").arg(recordId));
    // The ends are read as text and then converted, so the comparison with the packet is made on
    // 64-bit integers on either backend.
    const bool numbersChanged = stored.value(0).toInt() != paper.kind || stored.value(1).toString() != paper.prefix
                                || stored.value(2).toInt() != paper.length
                                || stored.value(3).toString().toLongLong() != paper.first
                                || stored.value(4).toString().toLongLong() != paper.last;
    // Once any FAA1 row refers to this record, the numbering is frozen; other fields can still be
    // edited.
    if (numbersChanged && runBound(m_db, QStringLiteral("SELECT 1 FROM FAA1 WHERE FAH01 = ? LIMIT 1"), {recordId}).next())
        refuse(QStringLiteral("入库批次[%1]已有领用记录，票种、前缀、长度和号码不能修改").arg(stored.value(5).toString()));
    // FAH14 is reset to the new quantity only when the numbering changed (the flag is bound as 1);
    // otherwise the stored value is kept.
    runBound(m_db,
             QStringLiteral("UPDATE FAH1 SET AAK01 = ?, FAH06 = ?, FAH07 = ?, FAH08 = ?, FAH09 = ?, FAH10 = ?, FAH11 = ?,"
                            " FAH12 = ?, FAH14 = CASE WHEN ? = 1 THEN ? ELSE FAH14 END, FAH21 = ?, FAH22 = ?, BCE01A = ?,"
                            " BCE03A = ?, BCE01B = ?, BCE03B = ? WHERE FAH01 = ?"),
             {paper.kind, *name, paper.prefix, paper.digits(paper.first), paper.digits(paper.last), paper.first, paper.last,
              paper.quantity(), numbersChanged ? 1 : 0, paper.quantity(), remarks, paper.length, receiver, receiverName,
              keeperId, keeperName, recordId});
    return recordId;
}

// Takes the writers' lock, locks the row, refuses a record that anything was issued from, then
// deletes it.
void StockInStore::remove(int recordId)
{
    lockStockWriters();
    QSqlQuery stored = runBound(m_db, QStringLiteral("SELECT FAH06 FROM FAH1 WHERE FAH01 = ?") + lockClause(m_db), {recordId});
    if (!stored.next())
        refuse(QStringLiteral("入库记录[%1]不存在").arg(recordId));
    // The lowest FAA01 is named in the refusal, so the message shows the first range issued from
    // this record.
    QSqlQuery issued = runBound(m_db, QStringLiteral("SELECT FAA06, FAA07 FROM FAA1 WHERE FAH01 = ? ORDER BY FAA01 LIMIT 1"),
                                {recordId});
    if (issued.next())
        refuse(QStringLiteral("入库批次[%1]已领用出票据[%2～%3]，不能删除")
                   .arg(stored.value(0).toString(), issued.value(0).toString(), issued.value(1).toString()));
    runBound(m_db, QStringLiteral("DELETE FROM FAH1 WHERE FAH01 = ?"), {recordId});
}

// pg_advisory_xact_lock is released by PostgreSQL at the end of the transaction; on other backends
// this does nothing.
void StockInStore::lockStockWriters()
{
    if (m_db.backend() == Backend::PostgreSQL)
        runBound(m_db, QStringLiteral("SELECT pg_advisory_xact_lock(?)"), {StockWritersLock});
}

// Two ranges overlap when each starts no later than the other ends: new 50–150 against a stored
// 100–200 matches, because 100 <= 150 and 200 >= 50.
void StockInStore::refuseOverlap(const Paper& paper, int exceptId)
{
    // Only records with the same kind, prefix and length are compared; the clash that starts
    // lowest is reported.
    QSqlQuery other = runBound(m_db,
                               QStringLiteral("SELECT FAH06, FAH08, FAH09 FROM FAH1 WHERE AAK01 = ? AND FAH07 = ? AND FAH22 = ?"
                                              " AND FAH10 <= ? AND FAH11 >= ? AND FAH01 <> ? ORDER BY FAH10 LIMIT 1"),
                               {paper.kind, paper.prefix, paper.length, paper.last, paper.first, exceptId});
    if (other.next())
        refuse(QStringLiteral("入库号码%1与入库批次[%2]的号码[%3%4～%3%5]重叠")
                   .arg(paper.span(), other.value(0).toString(), paper.prefix, other.value(1).toString(),
                        other.value(2).toString()));
}

// Returns the BCE03 of the employee, and refuses with the role's label when there is no such
// employee.
QString StockInStore::employeeName(int employeeId, const QString& role)
{
    QSqlQuery employee = runBound(m_db, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {employeeId});
    if (!employee.next())
        refuse(QStringLiteral("%1[%2]不存在").arg(role).arg(employeeId));
    return employee.value(0).toString();
}

// "RK" + today + a four-digit sequence of the day, unique under the lock.
QString StockInStore::newDocumentNumber()
{
    // The date comes from the database's clock, not the local one.
    QSqlQuery today = runBound(m_db, QStringLiteral("SELECT ") + currentTimestampSql(m_db.backend()), {});
    today.next();
    const QString day = QStringLiteral("RK") + today.value(0).toDateTime().toString(QStringLiteral("yyyyMMdd")) + u'-';
    // MAX works on the text because the sequence is always four zero-padded digits, so "-0009"
    // sorts before "-0010".
    QSqlQuery last = runBound(m_db, QStringLiteral("SELECT MAX(FAH02) FROM FAH1 WHERE FAH02 LIKE ?"), {day + u'%'});
    int sequence = 1;
    if (last.next() && !last.value(0).isNull())
        sequence = last.value(0).toString().mid(day.size()).toInt() + 1;
    return day + QString::number(sequence).rightJustified(4, u'0');
}

} // namespace qvdb
