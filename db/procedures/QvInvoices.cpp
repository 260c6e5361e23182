/*
 * Turns an invoice document into a checked Invoice and records it as a printed bill. read pulls
 * the BillInfo row, the BillItem fee rows and the operator's details out of the packet. checked
 * validates kind, number and amounts and resolves each fee against ABF1, and billPrint maps the
 * result onto a BillPrint. check runs that path into BillPrintRecorder's check without writing.
 * issue records the print, then stores the amount and page count on its FAC1 row and one FAE1 row
 * per non-zero fee.
 */
#include "procedures/QvInvoices.h"

#include "connection/QvBoundQuery.h"
#include "procedures/QvPacketReader.h"
#include "schema/QvMoney.h"

#include <QRegularExpression>
#include <QSqlQuery>
#include <QVariant>

namespace qvdb {

namespace {

const QString Subject = QStringLiteral("开票");
constexpr int MaxFeeRows = 1000;
// Amounts are whole fen: what the invoice prints is what is stored.
constexpr int64_t Fen = Currency::Scale / 100;

[[noreturn]] void refuse(const QString& message)
{
    throw DbError(message);
}

QString moneyText(Currency amount)
{
    // Cuts trailing zeros, and the point once nothing follows it, from the four-place text:
    // 12.5000 shows as 12.5 and 3.0000 as 3.
    return QString::fromStdString(amount.toString(4)).remove(QRegularExpression(QStringLiteral("\\.?0+$")));
}

// Not negative, at most MaxAmount and whole fen; `what` names the amount.
void checkAmount(Currency amount, const QString& what)
{
    // The checks run in this order, so a negative amount is reported as negative even if it also
    // has more than two decimals.
    if (amount < Currency())
        refuse(QStringLiteral("%1[%2]不能为负数").arg(what, moneyText(amount)));
    if (amount > InvoiceIssuer::MaxAmount)
        refuse(QStringLiteral("%1[%2]超过了%3").arg(what, moneyText(amount), moneyText(InvoiceIssuer::MaxAmount)));
    if (amount.raw() % Fen != 0)
        refuse(QStringLiteral("%1[%2]不能超过两位小数").arg(what, moneyText(amount)));
}

} // namespace

Invoice InvoiceIssuer::read(const QString& xml)
{
    const Packet packet = Packet::read(xml, Subject);
    const PacketRow row = packet.onlyRow(QStringLiteral("BillInfo"));
    // Beyond any amount taken, so the refusal of a large one names the limit.
    const Currency readLimit = Currency::fromRaw(INT64_MAX / 4);
    Invoice invoice;
    // BillType is the only field that must be present; the others fall back to an empty string or
    // zero.
    if (!row.has(QStringLiteral("BillType")))
        refuse(QStringLiteral("票据类型不能为空"));
    invoice.kind = row.int32(QStringLiteral("BillType"));
    invoice.number = row.optionalText(QStringLiteral("BillNo"), 30).value_or(QString());
    invoice.title = row.optionalText(QStringLiteral("InvoiceTitle"), 50).value_or(QString());
    invoice.taxpayerId = row.optionalText(QStringLiteral("InvoiceId"), 50).value_or(QString());
    invoice.memo = row.optionalText(QStringLiteral("Memo"), 256).value_or(QString());
    invoice.amount = row.optionalAmount(QStringLiteral("InvoiceMoney"), -readLimit, readLimit).value_or(Currency());
    const QList<PacketRow> feeRows = packet.rows(QStringLiteral("BillItem"));
    // The row count is checked before any fee row is read.
    if (feeRows.size() > MaxFeeRows)
        refuse(QStringLiteral("票据费目不能超过%1行").arg(MaxFeeRows));
    for (const PacketRow& feeRow : feeRows) {
        InvoiceFee fee;
        fee.name = feeRow.optionalText(QStringLiteral("ABF02"), 40).value_or(QString());
        fee.feeItem = feeRow.int32Or(QStringLiteral("ABF01"), 0, 0);
        fee.amount = feeRow.optionalAmount(QStringLiteral("PayMoney"), -readLimit, readLimit).value_or(Currency());
        invoice.fees.append(fee);
    }
    invoice.employeeId = packet.operInfo().int32Or(QStringLiteral("EmpId"), 0);
    invoice.hostName = packet.operInfo().optionalText(QStringLiteral("HostName"), 100).value_or(QString());
    return invoice;
}

Invoice InvoiceIssuer::checked(const Invoice& invoice)
{
    if (invoice.kind != 2 && invoice.kind != 3 && invoice.kind != 4)
        refuse(QStringLiteral("票据类型[%1]无效，只能是 2 门诊、3 预交款、4 住院").arg(invoice.kind));
    if (invoice.number.trimmed().isEmpty())
        refuse(QStringLiteral("票据号不能为空"));
    checkAmount(invoice.amount, QStringLiteral("发票金额"));
    // The result keeps the header but rebuilds the fee list. Every fee is checked, zero ones
    // included, yet only non-zero fees are summed and kept.
    Invoice result = invoice;
    result.fees.clear();
    QList<int> seen;
    Currency feeSum;
    for (qsizetype i = 0; i < invoice.fees.size(); ++i) {
        InvoiceFee fee = invoice.fees[i];
        // Row numbers in refusals are 1-based positions of the fee in the document.
        checkFee(fee, static_cast<int>(i) + 1, seen);
        if (fee.amount.isZero())
            continue;
        feeSum += fee.amount;
        result.fees.append(fee);
    }
    // A zero fee total skips the comparison, so an invoice with no fees, or only zero fees, passes
    // with any valid amount. Fees of 30 and 70 pass with an amount of 100 and are refused with 90.
    if (!feeSum.isZero() && feeSum != invoice.amount)
        refuse(QStringLiteral("票据费目合计[%1]与发票金额[%2]不等").arg(moneyText(feeSum), moneyText(invoice.amount)));
    return result;
}

void InvoiceIssuer::checkFee(InvoiceFee& fee, int row, QList<int>& seen)
{
    if (fee.name.isEmpty() && fee.feeItem <= 0)
        refuse(QStringLiteral("票据费目第%1行没有费目").arg(row));
    // A positive fee item id decides the lookup; only without one is the name looked up.
    QSqlQuery item = fee.feeItem > 0 ? runBound(m_db, QStringLiteral("SELECT ABF01, ABF02 FROM ABF1 WHERE ABF01 = ?"), {fee.feeItem})
                                     : runBound(m_db, QStringLiteral("SELECT ABF01, ABF02 FROM ABF1 WHERE ABF02 = ?"), {fee.name});
    // When both an id and a name are given, the row found by id must carry that same name.
    if (!item.next() || (!fee.name.isEmpty() && item.value(1).toString() != fee.name))
        refuse(QStringLiteral("费目[%1]不存在").arg(fee.name.isEmpty() ? QString::number(fee.feeItem) : fee.name));
    // Both fields are overwritten from ABF1, so later checks, messages and the FAE1 rows use the
    // stored id and name.
    fee.feeItem = item.value(0).toInt();
    fee.name = item.value(1).toString();
    // Duplicates are judged by resolved id, so the same item named once by id and once by name is
    // refused.
    if (seen.contains(fee.feeItem))
        refuse(QStringLiteral("费目[%1]重复").arg(fee.name));
    seen.append(fee.feeItem);
    checkAmount(fee.amount, QStringLiteral("费目[%1]的金额").arg(fee.name));
}

int InvoiceIssuer::hostIdOf(const QString& hostName)
{
    // An empty host name and an unknown one both give host id 0.
    if (hostName.isEmpty())
        return 0;
    QSqlQuery host = runBound(m_db, QStringLiteral("SELECT HostId FROM SysHost WHERE HostName = ?"), {hostName});
    return host.next() ? host.value(0).toInt() : 0;
}

BillPrint InvoiceIssuer::billPrint(const Invoice& invoice)
{
    BillPrint print;
    print.kind = invoice.kind;
    // checked only required the number to be non-blank after trimming; the trimmed form is what is
    // printed and recorded.
    print.number = invoice.number.trimmed();
    print.invoiceNumber = print.number;
    print.title = invoice.title;
    print.taxpayerId = invoice.taxpayerId;
    print.remark = invoice.memo;
    print.employeeId = invoice.employeeId;
    print.hostId = hostIdOf(invoice.hostName);
    print.when = invoice.when;
    return print;
}

void InvoiceIssuer::check(const QString& xml)
{
    BillPrintRecorder(m_db).check(billPrint(checked(read(xml))));
}

IssuedInvoice InvoiceIssuer::issue(const QString& xml, qint64 printCount)
{
    return issue(read(xml), printCount);
}

IssuedInvoice InvoiceIssuer::issue(const Invoice& given, qint64 printCount)
{
    // The print count is checked after the invoice, so an invalid invoice is reported first.
    // Nothing is written until record succeeds.
    const Invoice invoice = checked(given);
    if (printCount < 0 || printCount > 100000)
        refuse(QStringLiteral("打印页数[%1]无效").arg(printCount));
    const RecordedPrint recorded = BillPrintRecorder(m_db).record(billPrint(invoice));
    // record supplies the print id, so the FAC1 update and the FAE1 inserts must follow it.
    // moneyToDb converts each amount for the connection's backend.
    runBound(m_db, QStringLiteral("UPDATE FAC1 SET FAC07 = ?, FAC11 = ? WHERE FAC01 = ?"),
             {moneyToDb(invoice.amount, m_db.backend()), printCount, recorded.printId});
    for (const InvoiceFee& fee : invoice.fees)
        runBound(m_db, QStringLiteral("INSERT INTO FAE1 (FAC01, ABF01, ABF02, FAE04) VALUES (?, ?, ?, ?)"),
                 {recorded.printId, fee.feeItem, fee.name, moneyToDb(fee.amount, m_db.backend())});
    // Returns the new print id together with the range id the recorder reported.
    return {recorded.printId, recorded.rangeId};
}

} // namespace qvdb
