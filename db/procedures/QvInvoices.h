// Free-standing invoices issued from the invoice dialog (QVFiacct_Make_Invoice):
// the packet's "/Root/BillInfo" row (BillType, BillNo, InvoiceTitle,
// InvoiceId, InvoiceMoney, Memo) and its "/Root/BillItem" rows (ABF01, ABF02,
// PayMoney), plus the pages printed.  An invoice is recorded as a print
// record of its bill kind (FAC1: amount FAC07, pages FAC11) with the use of
// its number (FAB1, reason 1) and the fee items it was spread over (FAE1).
//
// Checked in this order, each refusal one DbError and nothing written:
// the packet; the bill type (2 outpatient, 3 prepayment, 4 inpatient); a
// bill number; the amount (not negative, whole fen); every fee item (known,
// once, not negative, whole fen); the fee items' sum, when it is not zero,
// equal to the amount; the pages (not negative); then the bill print
// record's own checks: the number drawn, of the kind, not used, written off
// or recovered, and the employee of OperInfo known.
#pragma once

#include "connection/QvDbConnection.h"
#include "procedures/QvBillPrints.h"

#include "QvCurrency.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qvdb {

struct InvoiceFee {
    int feeItem = 0;      // ABF01
    QString name;         // ABF02
    Currency amount;
};

struct Invoice {
    int kind = 0;         // BillType: the bill kind
    QString number;       // BillNo
    QString title;        // InvoiceTitle
    QString taxpayerId;   // InvoiceId
    Currency amount;      // InvoiceMoney
    QString memo;
    QList<InvoiceFee> fees;   // fee items in packet order (ABF01 or ABF02 names one)
    int employeeId = 0;
    QString hostName;
    QDateTime when;           // now when not set
};

struct IssuedInvoice {
    int printId = 0;      // FAC01
    int rangeId = 0;
};

class InvoiceIssuer {
public:
    // The largest invoice amount taken.
    static inline const Currency MaxAmount = Currency::fromUnits(9999999999);

    explicit InvoiceIssuer(Connection& connection) : m_db(connection) {}

    // The invoice of a packet; throws DbError when it cannot be read.
    static Invoice read(const QString& xml);
    // Whether the invoice may be printed: every check, nothing written.
    void check(const QString& xml);
    // Records the invoice in the caller's transaction.
    IssuedInvoice issue(const QString& xml, qint64 printCount);
    IssuedInvoice issue(const Invoice& invoice, qint64 printCount);

private:
    // The invoice checked, its fee items named from ABF1 and those without
    // an amount left out.
    Invoice checked(const Invoice& invoice);
    void checkFee(InvoiceFee& fee, int row, QList<int>& seen);
    int hostIdOf(const QString& hostName);
    BillPrint billPrint(const Invoice& invoice);

    Connection& m_db;
};

} // namespace qvdb
