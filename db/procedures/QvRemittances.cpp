/*
 * Turns the XML packets of the remittance editor, the batch audit and the loan dialog into typed
 * requests, then carries them out against FAD1, VBL1, VAK1 and FAK1 through bound queries. remit
 * locks the cashier's employee row and sums the open lines under the same condition it later uses
 * to stamp them. It compares that sum with the editor's total, inserts the remittance and stamps
 * the lines and their settlements, checking each count. Last it settles loans and replaces the
 * kept balance. Any mismatch throws DbError, leaving the caller's transaction to discard what was
 * already written.
 */
#include "procedures/QvRemittances.h"

#include "connection/QvBoundQuery.h"
#include "procedures/QvPacketReader.h"
#include "schema/QvMoney.h"

#include <QSqlQuery>
#include <QVariant>

namespace qvdb {

namespace {

// A settlement or collection line with this kind name counts towards the total only when its kind
// code is PrepaymentClass.
const QString PrepaymentUse = QStringLiteral("[冲预交款]");
const QString PrepaymentClass = QStringLiteral("99");
// Larger than any amount a cashier hands in; numeric(18,4) holds it.
const Currency MaxAmount = Currency::fromUnits(100'000'000'000LL);
// Character limit for the FAD09 and FAK19 remarks, passed to optionalText.
constexpr int MaxRemarkLength = 200;

// For refusals not tied to a packet field; PacketRow::refuse instead names the packet, the row and
// the field.
[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

// PostgreSQL locks the selected rows until the transaction ends; SQLite gets no clause, since its
// write transaction already lets only one writer through.
QString lockClause(const Connection& connection)
{
    return connection.backend() == Backend::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

// Formats an amount with two decimals for the refusal messages.
QString amountText(Currency amount)
{
    return QString::fromStdString(amount.toString(2));
}

// An empty string is bound as a null QString, so the column stores NULL instead of ''.
QVariant nullableText(const QString& text)
{
    return text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text);
}

// The unremitted lines of a cashier in a span and range; the same condition
// selects and stamps them.
const QString OpenLines = QStringLiteral(
    " WHERE BCE01 = ? AND VBL18 BETWEEN ? AND ? AND (VBL17 IS NULL OR VBL17 = 0)"
    " AND (ACF01 & CAST(? AS integer)) <> 0");

// A stored date-time: a timestamp from PostgreSQL, its text from SQLite.
QDateTime storedDateTime(const QVariant& value)
{
    // The format "yyyy-MM-dd HH:mm:ss.zzz" is exactly 23 characters, so left(23) keeps the date,
    // time and milliseconds and drops anything stored after them.
    if (value.metaType().id() == QMetaType::QDateTime)
        return value.toDateTime();
    return QDateTime::fromString(value.toString().left(23), QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

} // namespace

// Example: a settlement line (type 1) named "[冲预交款]" counts with code "99" but not with any other
// code. A type 2 line counts whatever its name.
bool lineCountsTowardsTotal(int lineType, const QString& kindName, const QString& kindCode)
{
    return lineType == 2 || kindName != PrepaymentUse || kindCode == PrepaymentClass;
}

// The range argument is checked before the XML is parsed, so a bad range is refused without
// reading the packet.
RemittanceRequest readRemittancePacket(const QString& xml, int range)
{
    if (range < 1 || range > 3)
        refuse(QStringLiteral("缴款范围[%1]无效，应为1门诊、2住院或3门诊住院").arg(range));
    const Packet packet = Packet::read(xml, QStringLiteral("缴款"));
    const PacketRow row = packet.onlyRow(QStringLiteral("FAD1"));
    RemittanceRequest request;
    request.range = range;
    // EmpId on the row wins, then OperInfo's EmpId, then 0. The minimum of 0 refuses negatives,
    // and employee() refuses 0 with its "no employee" message.
    request.operatorId = row.int32Or(QStringLiteral("EmpId"), packet.operInfo().int32Or(QStringLiteral("EmpId"), 0), 0);
    // The explicit check gives a missing cashier its own message; int32 with a minimum of 1 then
    // refuses 0 and negative ids.
    if (!row.has(QStringLiteral("CEmpId")))
        row.refuse(QStringLiteral("CEmpId"), QStringLiteral("缴款人不能为空"));
    request.cashierId = row.int32(QStringLiteral("CEmpId"), 1);
    request.departmentId = row.int32Or(QStringLiteral("CDeptId"), 0, 0);
    // The total may be negative, while the loan hand-in and the balance kept below must be zero or
    // more.
    request.total = row.amount(QStringLiteral("FAD08"), -MaxAmount, MaxAmount);
    request.remark = row.optionalText(QStringLiteral("FAD09"), MaxRemarkLength).value_or(QString());
    // Both ends are required here; that from is not after to is checked only in remit.
    request.from = row.dateTime(QStringLiteral("BDate"));
    request.to = row.dateTime(QStringLiteral("EDate"));
    request.loanHandIn = row.optionalAmount(QStringLiteral("BackMoney"), Currency(), MaxAmount).value_or(Currency());
    request.balanceKept = row.optionalAmount(QStringLiteral("RemainMoney"), Currency(), MaxAmount).value_or(Currency());
    return request;
}

// A packet with no FAD rows yields no lines, which audit then refuses as nothing to audit.
AuditRequest readAuditPacket(const QString& xml)
{
    const Packet packet = Packet::read(xml, QStringLiteral("缴款审核"));
    AuditRequest request;
    request.auditorId = packet.operInfo().int32Or(QStringLiteral("EmpId"), 0, 0);
    for (const PacketRow& row : packet.rows(QStringLiteral("FAD"))) {
        AuditLine line;
        line.remittanceId = row.int32(QStringLiteral("FAD01"), 1);
        // Only 0 or 1 are accepted; an absent flag means not ticked.
        line.selected = row.choice(QStringLiteral("selected"), {0, 1}, 0) == 1;
        const std::optional<QString> summary = row.optionalText(QStringLiteral("FAD09"), MaxRemarkLength);
        // hasSummary stays false when FAD09 is absent, and audit then keeps the stored summary.
        line.hasSummary = summary.has_value();
        line.summary = summary.value_or(QString());
        request.lines.append(line);
    }
    return request;
}

LoanRequest readLoanPacket(const QString& xml)
{
    const Packet packet = Packet::read(xml, QStringLiteral("借款"));
    const PacketRow row = packet.onlyRow(QStringLiteral("FAK1"));
    LoanRequest request;
    // An absent or non-positive FAK01 makes saveLoan insert a new loan.
    request.loanId = row.int32Or(QStringLiteral("FAK01"), 0);
    // Only loans (FAK04 1) are saved here; an absent FAK04 counts as 1.
    if (row.choice(QStringLiteral("FAK04"), {1}, 1) != 1)
        row.refuse(QStringLiteral("FAK04"), QStringLiteral("只能登记借款"));
    if (!row.has(QStringLiteral("BCE01A")))
        refuse(QStringLiteral("借款人不能为空."));
    request.borrowerId = row.int32(QStringLiteral("BCE01A"), 1);
    request.departmentId = row.int32Or(QStringLiteral("BCK01A"), 0, 0);
    if (!row.has(QStringLiteral("FAK06")))
        refuse(QStringLiteral("借款金额不能为空."));
    // The packet accepts any sign here; saveLoan refuses an amount of zero or less.
    request.amount = row.amount(QStringLiteral("FAK06"), -MaxAmount, MaxAmount);
    request.remark = row.optionalText(QStringLiteral("FAK19"), MaxRemarkLength).value_or(QString());
    request.recorderId = packet.operInfo().int32Or(QStringLiteral("EmpId"), 0, 0);
    return request;
}

QDateTime RemittanceStore::now()
{
    // The backend's current-timestamp expression is evaluated on the server, and its single column
    // is read as a QDateTime.
    QSqlQuery query = runBound(m_db, QStringLiteral("SELECT ") + currentTimestampSql(m_db.backend()), {});
    query.next();
    return query.value(0).toDateTime();
}

RemittanceStore::Employee RemittanceStore::employee(int id, const QString& role, bool lock)
{
    // With lock set, the employee row is locked. remit does this for the cashier, so two
    // remittances for one cashier run one after the other, and newNumber counts without a race.
    QSqlQuery row = runBound(m_db, QStringLiteral("SELECT BCE02, BCE03, BCK01 FROM BCE1 WHERE BCE01 = ?")
                                       + (lock ? lockClause(m_db) : QString()),
                             {id});
    // An id above 0 that is not found is named with its role. An id of 0 or less means the sender
    // had no employee id, so the message says the current user has none.
    if (!row.next())
        refuse(id > 0 ? QStringLiteral("%1[%2]不存在").arg(role).arg(id)
                      : QStringLiteral("当前用户没有对应的职工，不能登记%1").arg(role));
    return {id, row.value(0).toString(), row.value(1).toString(), row.value(2).toInt()};
}

// "JK" + day + "-" + the cashier's number + "-" + the cashier's remittances
// of the day so far; unique while the cashier's row is locked.
QString RemittanceStore::newNumber(const Employee& cashier, const QDateTime& now)
{
    // The number's tail is the count of FAD02 values already sharing this prefix, plus one.
    // Example: a cashier with two remittances so far that day gets a tail of 3.
    const QString prefix = QStringLiteral("JK%1-%2-").arg(now.toString(QStringLiteral("yyyyMMdd")), cashier.code.left(14));
    QSqlQuery count = runBound(m_db, QStringLiteral("SELECT COUNT(*) FROM FAD1 WHERE FAD02 LIKE ?"), {prefix + u'%'});
    count.next();
    return prefix + QString::number(count.value(0).toInt() + 1);
}

int RemittanceStore::remit(const RemittanceRequest& request, const QDateTime& now)
{
    // These checks come before any lock or query. remit takes any RemittanceRequest, not only one
    // read from a packet, so the signs are checked again here.
    if (request.from > request.to)
        refuse(QStringLiteral("缴款开始时间[%1]晚于截止时间[%2]")
                   .arg(request.from.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")),
                        request.to.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"))));
    if (request.balanceKept < Currency() || request.loanHandIn < Currency())
        refuse(QStringLiteral("借款上缴和本期余额不能为负数"));
    // Remittances of one cashier queue here (SQLite: the write transaction).
    const Employee cashier = employee(request.cashierId, QStringLiteral("缴款人"), true);
    const Employee recorder = employee(request.operatorId, QStringLiteral("缴款"), false);
    // These bind OpenLines' placeholders in order: cashier, from, to, range. The range is ANDed
    // bitwise with ACF01, so range 3 matches lines with ACF01 1, 2 or 3, while range 1 matches
    // only those with bit 1 set.
    const QVariantList span = {request.cashierId, request.from, request.to, request.range};

    // Columns: 0 line id, 1 line type, 2 amount, 3 kind name, 4 kind code, 5 time taken. On
    // PostgreSQL the lines are locked until the stamp below.
    QSqlQuery lines = runBound(m_db,
                               QStringLiteral("SELECT VBL01, VBL02, VBL13, VBL14, VBL15, VBL18 FROM VBL1") + OpenLines
                                   + QStringLiteral(" ORDER BY VBL01") + lockClause(m_db),
                               span);
    Currency total;
    int lineCount = 0;
    QDateTime first;
    while (lines.next()) {
        const QString kindName = lines.value(3).toString();
        // A line that would not count refuses the whole remittance rather than being left out of
        // it.
        if (!lineCountsTowardsTotal(lines.value(1).toInt(), kindName, lines.value(4).toString()))
            refuse(QStringLiteral("收款[%1]的结算方式为%2，类别却不是预交款(%3)，不能缴款")
                       .arg(lines.value(0).toInt())
                       .arg(kindName, lines.value(4).toString()));
        total += moneyFromDb(lines.value(2), m_db.backend());
        const QDateTime taken = storedDateTime(lines.value(5));
        // The earliest line time becomes FAD16; with no lines, request.from is stored instead.
        if (!first.isValid() || taken < first)
            first = taken;
        ++lineCount;
    }
    // With no lines, a zero request is refused here and a non-zero one by the next check, since
    // the sum is then zero.
    if (lineCount == 0 && request.total.isZero())
        refuse(QStringLiteral("没有要缴款的金额."));
    // A difference means the editor summed a different set of lines than is open now.
    if (total != request.total)
        refuse(QStringLiteral("缴款合计[%1]与收费员[%2]未缴收款合计[%3]不符：收款已经变化或已由他人缴款，请刷新后重新缴款。")
                   .arg(amountText(request.total), cashier.name, amountText(total)));
    // The first test lets a zero balance pass even when the total is negative, for example a total
    // of -20 with nothing kept.
    if (request.balanceKept > Currency() && request.balanceKept > total)
        refuse(QStringLiteral("本期余额不能大于本次缴款合计"));

    // Numbered only after the cashier's row is locked, so the count that newNumber makes cannot
    // change underneath it.
    const QString number = newNumber(cashier, now);
    // A department id of 0 or less falls back to the cashier's own.
    const int department = request.departmentId > 0 ? request.departmentId : cashier.department;
    QSqlQuery inserted = runBound(
        m_db,
        QStringLiteral("INSERT INTO FAD1 (FAD02, FAD04, ACF01, FAD08, FAD09, FAD10, FAD12, FAD16, FAD17, FAD18, BCK01,"
                       " BCE01A, BCE03A, CreateDate) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?) RETURNING FAD01"),
        {number, cashier.id, request.range, moneyToDb(total, m_db.backend()), nullableText(request.remark.trimmed()),
         request.to, now.date(), first.isValid() ? first : request.from, moneyToDb(request.loanHandIn, m_db.backend()),
         moneyToDb(request.balanceKept, m_db.backend()), department, recorder.id, recorder.name, now});
    if (!inserted.next())
        refuse(QStringLiteral("缴款记录未能保存"));
    const int remittance = inserted.value(0).toInt();

    // The remittance id fills VBL17, then the span fills OpenLines in the same order as in the
    // select.
    QVariantList stamp = {remittance};
    stamp.append(span);
    const int stamped = runBound(m_db, QStringLiteral("UPDATE VBL1 SET VBL17 = ?") + OpenLines, stamp).numRowsAffected();
    // The update re-evaluates OpenLines, so a line added or taken since the select makes the
    // counts differ.
    if (stamped != lineCount)
        refuse(QStringLiteral("收费员[%1]的收款在缴款时发生了变化，请刷新后重新缴款。").arg(cashier.name));

    // The settlements those lines paid: each taken in here, whole, once.
    QSqlQuery settlements = runBound(
        m_db, QStringLiteral("SELECT COUNT(DISTINCT VAK01) FROM VBL1 WHERE VBL17 = ? AND VBL02 = 1"), {remittance});
    settlements.next();
    const int covered = settlements.value(0).toInt();
    // Only settlements with no FAD01 yet are marked. Fewer marked than covered means at least one
    // was already taken by another remittance.
    const int marked = runBound(m_db,
                                QStringLiteral("UPDATE VAK1 SET FAD01 = ? WHERE FAD01 IS NULL AND VAK01 IN"
                                               " (SELECT VAK01 FROM VBL1 WHERE VBL17 = ? AND VBL02 = 1)"),
                                {remittance, remittance})
                           .numRowsAffected();
    if (marked != covered) {
        QSqlQuery taken = runBound(m_db,
                                   QStringLiteral("SELECT k.VAK02 FROM VAK1 k WHERE k.FAD01 <> ? AND k.VAK01 IN"
                                                  " (SELECT VAK01 FROM VBL1 WHERE VBL17 = ? AND VBL02 = 1) ORDER BY k.VAK01"),
                                   {remittance, remittance});
        // Names the first settlement by VAK02; the brackets stay empty if none is found.
        refuse(QStringLiteral("结算单[%1]已经缴款，不能再次缴款").arg(taken.next() ? taken.value(0).toString() : QString()));
    }
    // Finds a settlement now stamped with this remittance that has a line outside it, because that
    // line is unremitted or in another remittance.
    QSqlQuery partly = runBound(m_db,
                                QStringLiteral("SELECT k.VAK02 FROM VBL1 l JOIN VAK1 k ON k.VAK01 = l.VAK01"
                                               " WHERE k.FAD01 = ? AND (l.VBL17 IS NULL OR l.VBL17 <> ?) ORDER BY k.VAK01"),
                                {remittance, remittance});
    if (partly.next())
        refuse(QStringLiteral("结算单[%1]的支付不全在本次缴款的时间和范围内，不能只缴其中一部分").arg(partly.value(0).toString()));
    // The stamped settlements' income items (VAJ13) must add up to their type 1 payment lines
    // (VBL13).
    QSqlQuery income = runBound(m_db,
                                QStringLiteral("SELECT (SELECT COALESCE(SUM(j.VAJ13), 0) FROM VAJ1 j JOIN VAK1 k ON k.VAK01 = j.VAK01"
                                               " WHERE k.FAD01 = ?), (SELECT COALESCE(SUM(VBL13), 0) FROM VBL1"
                                               " WHERE VBL17 = ? AND VBL02 = 1)"),
                                {remittance, remittance});
    income.next();
    const Currency items = moneyFromDb(income.value(0), m_db.backend());
    const Currency paid = moneyFromDb(income.value(1), m_db.backend());
    if (items != paid)
        refuse(QStringLiteral("本次缴款结算单的收入项目合计[%1]与其支付合计[%2]不符").arg(amountText(items), amountText(paid)));

    // Both helpers stamp FAD01A with the new remittance id, so they run only after the insert has
    // returned it.
    settleLoans(cashier, request.loanHandIn, remittance, recorder, now);
    keepBalance(cashier, department, request.balanceKept, remittance, number, recorder, now);
    return remittance;
}

// The hand-in settles the open loans oldest first; a loan it covers only in
// part is closed and what is left of it lent anew.
void RemittanceStore::settleLoans(const Employee& cashier, Currency handIn, int remittanceId, const Employee& recorder,
                                  const QDateTime& now)
{
    // The department is kept as the raw QVariant, so a NULL is copied into the re-lent loan
    // unchanged.
    struct Loan {
        int id;
        Currency amount;
        QVariant department;
    };
    QList<Loan> loans;
    Currency open;
    // Open loans are FAK04 1 with FAD01A 0, oldest by FAK10 and then by FAK01, and they are locked
    // on PostgreSQL.
    QSqlQuery rows = runBound(m_db,
                              QStringLiteral("SELECT FAK01, FAK06, BCK01A FROM FAK1 WHERE BCE01A = ? AND FAK04 = 1 AND FAD01A = 0"
                                             " ORDER BY FAK10, FAK01")
                                  + lockClause(m_db),
                              {cashier.id});
    while (rows.next()) {
        loans.append({rows.value(0).toInt(), moneyFromDb(rows.value(1), m_db.backend()), rows.value(2)});
        open += loans.last().amount;
    }
    // A hand-in of zero passes this check and closes no loan, because the loop breaks at once.
    if (handIn > open)
        refuse(QStringLiteral("借款上缴[%1]超过收费员[%2]未还的借款[%3]").arg(amountText(handIn), cashier.name, amountText(open)));
    Currency left = handIn;
    // Example: loans of 100 and 50 with a hand-in of 120. Both are closed, and the second leaves
    // 20 < 50, so a new loan of 30 is inserted. left then goes to -30 and the loop stops.
    for (const Loan& loan : std::as_const(loans)) {
        if (left <= Currency())
            break;
        runBound(m_db, QStringLiteral("UPDATE FAK1 SET FAD01A = ? WHERE FAK01 = ?"), {remittanceId, loan.id});
        if (left < loan.amount)
            runBound(m_db,
                     QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, BCK01A, FAK04, FAK06, FAK10, FAK19, BCE01, BCE03)"
                                    " VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                     {cashier.id, cashier.name, loan.department, moneyToDb(loan.amount - left, m_db.backend()), now,
                      QStringLiteral("借款[%1]未上缴的部分").arg(loan.id), recorder.id, recorder.name});
        left -= loan.amount;
    }
}

// The balance kept replaces the one carried from the last remittance.
void RemittanceStore::keepBalance(const Employee& cashier, int department, Currency balance, int remittanceId,
                                  const QString& number, const Employee& recorder, const QDateTime& now)
{
    // Every open balance row (FAK04 2) is closed with this remittance, even when nothing new is
    // kept.
    runBound(m_db, QStringLiteral("UPDATE FAK1 SET FAD01A = ? WHERE BCE01A = ? AND FAK04 = 2 AND FAD01A = 0"),
             {remittanceId, cashier.id});
    // A balance of zero or less leaves the cashier with no carried balance.
    if (balance <= Currency())
        return;
    runBound(m_db,
             QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, BCK01A, FAK04, FAK06, FAK10, FAK19, BCE01, BCE03)"
                            " VALUES (?, ?, ?, 2, ?, ?, ?, ?, ?)"),
             {cashier.id, cashier.name, department, moneyToDb(balance, m_db.backend()), now,
              QStringLiteral("缴款单[%1]留存").arg(number), recorder.id, recorder.name});
}

int RemittanceStore::audit(const AuditRequest& request, const QDateTime& now)
{
    // Refused before any lookup when no line is ticked.
    if (std::none_of(request.lines.cbegin(), request.lines.cend(), [](const AuditLine& line) { return line.selected; }))
        refuse(QStringLiteral("没有需要审核的缴款数据..."));
    const Employee auditor = employee(request.auditorId, QStringLiteral("审核"), false);
    int audited = 0;
    for (const AuditLine& line : request.lines) {
        // Each listed remittance is read and locked in packet order. A refusal part-way leaves the
        // earlier updates to the caller's transaction.
        QSqlQuery stored = runBound(m_db, QStringLiteral("SELECT FAD02, BCE03B, FAD09 FROM FAD1 WHERE FAD01 = ?") + lockClause(m_db),
                                    {line.remittanceId});
        if (!stored.next())
            refuse(QStringLiteral("缴款记录[%1]不存在").arg(line.remittanceId));
        const QString number = stored.value(0).toString();
        // A stored auditor name (BCE03B) marks the remittance as audited.
        const bool alreadyAudited = !stored.value(1).isNull();
        // The summary sent replaces the stored one; with none sent, the stored one is kept.
        const QString summary = line.hasSummary ? line.summary.trimmed() : stored.value(2).toString();
        if (line.selected) {
            if (alreadyAudited)
                refuse(QStringLiteral("缴款单[%1]已由%2审核，不能再次审核").arg(number, stored.value(1).toString()));
            runBound(m_db, QStringLiteral("UPDATE FAD1 SET BCE01B = ?, BCE03B = ?, FAD15 = ?, FAD09 = ? WHERE FAD01 = ?"),
                     {auditor.id, auditor.name, now, nullableText(summary), line.remittanceId});
            ++audited;
        } else if (summary != stored.value(2).toString()) {
            if (alreadyAudited)
                refuse(QStringLiteral("缴款单[%1]已经审核，摘要不能修改").arg(number));
            runBound(m_db, QStringLiteral("UPDATE FAD1 SET FAD09 = ? WHERE FAD01 = ?"), {nullableText(summary), line.remittanceId});
        }
    }
    return audited;
}

int RemittanceStore::saveLoan(const LoanRequest& request, const QDateTime& now)
{
    // Checked before either employee is looked up.
    if (request.amount <= Currency())
        refuse(QStringLiteral("借款金额必须大于0."));
    const Employee borrower = employee(request.borrowerId, QStringLiteral("借款人"), false);
    const Employee recorder = employee(request.recorderId, QStringLiteral("借款"), false);
    const int department = request.departmentId > 0 ? request.departmentId : borrower.department;
    if (request.loanId <= 0) {
        // A new loan starts open (FAD01A 0), with FAK07 and FAK15 set to 0 and FAK10 set to now.
        QSqlQuery inserted = runBound(
            m_db,
            QStringLiteral("INSERT INTO FAK1 (BCE01A, BCE03O, BCK01A, FAK04, FAK06, FAK07, FAK10, FAK15, FAK19, FAD01A, BCE01,"
                           " BCE03) VALUES (?, ?, ?, 1, ?, 0, ?, 0, ?, 0, ?, ?) RETURNING FAK01"),
            {borrower.id, borrower.name, department, moneyToDb(request.amount, m_db.backend()), now,
             nullableText(request.remark.trimmed()), recorder.id, recorder.name});
        if (!inserted.next())
            refuse(QStringLiteral("借款记录未能保存"));
        return inserted.value(0).toInt();
    }
    QSqlQuery stored = runBound(m_db, QStringLiteral("SELECT FAK04, FAD01A FROM FAK1 WHERE FAK01 = ?") + lockClause(m_db),
                                {request.loanId});
    if (!stored.next())
        refuse(QStringLiteral("借款记录[%1]不存在").arg(request.loanId));
    // FAK04 other than 1 is a balance row from keepBalance, not a loan.
    if (stored.value(0).toInt() != 1)
        refuse(QStringLiteral("记录[%1]不是借款").arg(request.loanId));
    // A non-zero FAD01A means settleLoans has already closed this loan with a remittance.
    if (stored.value(1).toInt() != 0)
        refuse(QStringLiteral("借款[%1]已经上缴，不能修改").arg(request.loanId));
    // FAK10 is not updated, so an edited loan keeps its place in settleLoans' oldest-first order.
    runBound(m_db,
             QStringLiteral("UPDATE FAK1 SET BCE01A = ?, BCE03O = ?, BCK01A = ?, FAK06 = ?, FAK19 = ?, BCE01 = ?, BCE03 = ?"
                            " WHERE FAK01 = ?"),
             {borrower.id, borrower.name, department, moneyToDb(request.amount, m_db.backend()),
              nullableText(request.remark.trimmed()), recorder.id, recorder.name, request.loanId});
    return request.loanId;
}

} // namespace qvdb
