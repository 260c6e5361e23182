/*
 * Checks and records one printed bill number. check finds the issue range holding the number and
 * refuses it when the kind or employee is unknown, when the number lies in a written-off or
 * recovered run, or when it was never drawn or already used; a same-number reprint instead
 * requires it to be used already. check returns the range id. record runs check with the range
 * locked, then writes a print record (FAC1) and a use (FAB1). For a new-number reprint it first
 * marks the earlier number of the same settlement as recovered. recordBillPrint runs record in its
 * own transaction and rolls back on any exception.
 */
#include "procedures/QvBillPrints.h"

#include "connection/QvBoundQuery.h"
#include "procedures/QvBillRuns.h"
#include "schema/QvMoney.h"

#include <QSqlQuery>
#include <QVariant>

namespace qvdb {

namespace {

[[noreturn]] void refuse(const QString& text)
{
    throw DbError(text);
}

// An empty text is stored as no value.
QVariant textOrNull(const QString& text)
{
    // Binds a typed null string rather than an empty text.
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The text key as compared with coalesce(FAC04S, ''): never a null value.
QString textKeyOf(const BillPrint& print)
{
    // Returns a non-null empty string, so the bound value compares equal to coalesce(FAC04S, '')
    // for prints without a text key.
    return print.textKey.isEmpty() ? QStringLiteral("") : print.textKey;
}

bool hasRecord(const BillPrint& print)
{
    // A print with key 0 and no text key belongs to no settlement or payment line, so there is no
    // earlier print to copy from or recover.
    return print.key != 0 || !print.textKey.isEmpty();
}

// The print records of the same settlement or payment line, latest first.
const QString SameRecord = QStringLiteral("c.AAK01 = ? AND c.FAC04 = ? AND coalesce(c.FAC04S, '') = ?");

} // namespace

int BillPrintRecorder::rangeOf(int kind, const QString& number)
{
    // The number's length must equal the range's FAA10 and its start must equal the range's
    // prefix. The comparison is textual, so MZ0050 falls inside MZ0001–MZ0100 only because the
    // lengths match. If ranges overlap, the lowest FAA01 wins.
    QSqlQuery range = runBound(m_db,
                               QStringLiteral("SELECT FAA01 FROM FAA1 WHERE AAK01 = ? AND FAA10 = ? AND substr(?, 1, length(FAA05)) = FAA05"
                                              " AND ? BETWEEN FAA06 AND FAA07 ORDER BY FAA01"),
                               {kind, static_cast<int>(number.size()), number, number});
    // 0 means no range holds the number.
    return range.next() ? range.value(0).toInt() : 0;
}

bool BillPrintRecorder::consumed(int rangeId, const QString& number)
{
    return runBound(m_db, QStringLiteral("SELECT 1 FROM FAB1 WHERE FAA01 = ? AND FAB03 = ? AND FAB04 IN (1, 4)"), {rangeId, number})
        .next();
}

int BillPrintRecorder::check(const BillPrint& print)
{
    return check(print, false);
}

int BillPrintRecorder::check(const BillPrint& print, bool lock)
{
    QSqlQuery kind = runBound(m_db, QStringLiteral("SELECT AAK02 FROM AAK1 WHERE AAK01 = ?"), {print.kind});
    if (!kind.next())
        refuse(QStringLiteral("票据种类[%1]不存在").arg(print.kind));
    const QString kindName = kind.value(0).toString();
    if (print.number.trimmed().isEmpty())
        refuse(QStringLiteral("票据号不能为空"));
    const int rangeId = rangeOf(print.kind, print.number);
    if (rangeId == 0)
        refuse(QStringLiteral("票据号[%1]不属于任何%2领用记录").arg(print.number, kindName));
    // record passes lock = true, so the usage checks below see every use committed before the lock
    // was taken.
    const RangeNumbers range = readRangeNumbers(m_db, rangeId, lock);
    const std::optional<qint64> value = range.valueOf(print.number);
    if (!value)
        refuse(QStringLiteral("票据号[%1]不属于任何%2领用记录").arg(print.number, kindName));
    // A run of one number, from value to value, tells whether this single number was taken out of
    // use.
    if (const auto run = RangeUsage(m_db, range).firstRun(*value, *value))
        refuse(QStringLiteral("票据号[%1]已%2，不能打印").arg(print.number,
                                                          run->kind == RunKind::WrittenOff ? QStringLiteral("报损")
                                                                                           : QStringLiteral("回收")));
    if (print.reprint == BillReprint::SameNumber) {
        if (!consumed(rangeId, print.number))
            refuse(QStringLiteral("票据号[%1]还没有打印过，不能重打").arg(print.number));
    } else {
        // A number beyond the range's current one was never handed out by the drawer.
        if (*value > range.current)
            refuse(QStringLiteral("票据号[%1]还没有取号，请先取下一个票据号").arg(print.number));
        if (consumed(rangeId, print.number))
            refuse(QStringLiteral("票据号[%1]已经使用过，请取新的票据号").arg(print.number));
    }
    if (!runBound(m_db, QStringLiteral("SELECT 1 FROM BCE1 WHERE BCE01 = ?"), {print.employeeId}).next())
        refuse(QStringLiteral("没有登录的职员[%1]，不能记录票据的使用").arg(print.employeeId));
    return rangeId;
}

RecordedPrint BillPrintRecorder::record(const BillPrint& print)
{
    RecordedPrint recorded;
    recorded.rangeId = check(print, true);
    // An invalid time means none was given; the print is then stamped now.
    const QDateTime when = print.when.isValid() ? print.when : QDateTime::currentDateTime();
    QString employeeName = print.employeeName;
    if (employeeName.isEmpty()) {
        QSqlQuery employee = runBound(m_db, QStringLiteral("SELECT BCE03 FROM BCE1 WHERE BCE01 = ?"), {print.employeeId});
        employee.next();
        employeeName = employee.value(0).toString();
    }
    // Without an earlier print of the same record, the amount is a zero Currency in the backend's
    // money form.
    QVariant amount = moneyToDb(Currency(), m_db.backend());
    if (hasRecord(print)) {
        // A reprint carries the amount of the latest earlier print of the same settlement.
        QSqlQuery earlier = runBound(m_db, QStringLiteral("SELECT c.FAC07 FROM FAC1 c WHERE ") + SameRecord
                                               + QStringLiteral(" ORDER BY c.FAC01 DESC LIMIT 1"),
                                     {print.kind, print.key, textKeyOf(print)});
        if (earlier.next())
            amount = earlier.value(0);
    }
    // A host id that is zero or negative is stored as null.
    const QVariant host = print.hostId > 0 ? QVariant(print.hostId) : QVariant(QMetaType::fromType<int>());
    QSqlQuery printRecord = runBound(
        m_db,
        QStringLiteral("INSERT INTO FAC1 (AAK01, FAC02, FAC03, FAC04, FAC04S, FAC05, FAC06, FAC07, FAC08, FAC09, VAA07, FAC10,"
                       " BCE01, HostId) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING FAC01"),
        {print.kind, print.number, textOrNull(print.invoiceNumber), print.key, textOrNull(print.textKey),
         textOrNull(print.title), textOrNull(print.taxpayerId), amount, textOrNull(print.fac08), textOrNull(print.fac09),
         print.visit, when, print.employeeId, host});
    printRecord.next();
    recorded.printId = printRecord.value(0).toInt();

    const QString use = QStringLiteral("INSERT INTO FAB1 (FAA01, AAK01, FAB03, FAB04, FAB08, FAB14, FAC01, BCE01, BCE03, HostId)"
                                       " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Example: a settlement printed on MZ0003 and reprinted on MZ0005 gets a use of type 5 for
    // MZ0003, in MZ0003's range and linked to its earlier print, then a use of type 4 for MZ0005.
    // Uses already recovered and the new number itself are skipped.
    if (print.reprint == BillReprint::NewNumber && hasRecord(print)) {
        QSqlQuery last = runBound(
            m_db,
            QStringLiteral("SELECT u.FAA01, u.FAB03, u.FAC01 FROM FAB1 u JOIN FAC1 c ON c.FAC01 = u.FAC01 WHERE ") + SameRecord
                + QStringLiteral(" AND u.FAB04 IN (1, 3, 4) AND u.FAB03 <> ? AND NOT EXISTS (SELECT 1 FROM FAB1 r"
                                 " WHERE r.FAA01 = u.FAA01 AND r.FAB03 = u.FAB03 AND r.FAB04 = 5)"
                                 " ORDER BY u.FAB08 DESC, u.FAB01 DESC LIMIT 1"),
            {print.kind, print.key, textKeyOf(print), print.number});
        if (last.next()) {
            recorded.recoveredNumber = last.value(1).toString();
            runBound(m_db, use,
                     {last.value(0), print.kind, recorded.recoveredNumber, 5, when, textOrNull(print.remark), last.value(2),
                      print.employeeId, employeeName, host});
        }
    }
    // The use type is 1 for a first print, 3 for a same-number reprint and 4 for a new-number
    // reprint.
    runBound(m_db, use,
             {recorded.rangeId, print.kind, print.number, static_cast<int>(print.reprint == BillReprint::None ? 1
                                                                          : print.reprint == BillReprint::SameNumber ? 3
                                                                                                                     : 4),
              when, textOrNull(print.remark), recorded.printId, print.employeeId, employeeName, host});
    return recorded;
}

RecordedPrint recordBillPrint(Connection& connection, const BillPrint& print)
{
    connection.beginWrite();
    try {
        const RecordedPrint recorded = BillPrintRecorder(connection).record(print);
        connection.commit();
        return recorded;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

} // namespace qvdb
