// Cashier remittances (FAD1), their audit and the cashiers' loans (FAK1).
//
// A remittance takes in every money line of a cashier not yet remitted
// within a span of time and a remittance range (1 outpatient, 2 inpatient,
// 3 both): settlement and collection payments and prepayments.  Each line
// carries the remittance in VBL17 and each settlement paid by them in
// VAK1.FAD01, once only (the schema refuses a second stamp).  The
// remittance's total is the sum of its lines, which is the sum of its payment
// kinds; its settlements' income items add up to their payments.  Whoever
// remits second for the same cashier and span finds the lines taken and is
// refused, nothing written.
//
// A loan hand-in settles the cashier's open loans, oldest first, never more
// than is on loan; the balance kept replaces the balance carried so far.  An
// audited remittance never changes again.
#pragma once

#include "connection/QvDbConnection.h"

#include "QvCurrency.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace qvdb {

// What the remittance editor sends: "/Root/FAD1/Ie" and the range argument.
struct RemittanceRequest {
    int operatorId = 0;       // EmpId: who records the remittance
    int cashierId = 0;        // CEmpId: whose takings
    int departmentId = 0;     // CDeptId; 0: the cashier's own
    int range = 3;            // ACF01
    QDateTime from;           // BDate
    QDateTime to;             // EDate
    Currency total;           // FAD08 as the editor added it up
    Currency loanHandIn;      // BackMoney
    Currency balanceKept;     // RemainMoney
    QString remark;           // FAD09
};

// The batch audit's rows ("/Root/FAD/Ie"): every listed remittance, ticked
// or not, with its summary.
struct AuditLine {
    int remittanceId = 0;
    bool selected = false;
    bool hasSummary = false;
    QString summary;
};

struct AuditRequest {
    int auditorId = 0;        // OperInfo EmpId
    QList<AuditLine> lines;
};

// The loan dialog's record ("/Root/FAK1/Ie").
struct LoanRequest {
    int loanId = 0;           // FAK01; 0 or less: a new loan
    int borrowerId = 0;       // BCE01A
    int departmentId = 0;     // BCK01A; 0: the borrower's own
    Currency amount;          // FAK06
    QString remark;           // FAK19
    int recorderId = 0;       // OperInfo EmpId
};

// The packets as the windows write them; malformed ones are refused with a
// DbError naming the row and the field.
RemittanceRequest readRemittancePacket(const QString& xml, int range);
AuditRequest readAuditPacket(const QString& xml);
LoanRequest readLoanPacket(const QString& xml);

// Whether a line of the remittance editor's lists adds to the total: every
// prepayment; a settlement or collection payment unless it is a "[冲预交款]"
// line of another class than prepayment ("99").
bool lineCountsTowardsTotal(int lineType, const QString& kindName, const QString& kindCode);

// Every operation runs inside the caller's transaction and throws DbError
// with the user's message on refusal.
class RemittanceStore {
public:
    explicit RemittanceStore(Connection& connection) : m_db(connection) {}

    // Records the remittance at `now` (its CreateDate and day); the new FAD01.
    int remit(const RemittanceRequest& request, const QDateTime& now);
    // Audits the ticked remittances at `now` and keeps the others' summaries;
    // the number audited.
    int audit(const AuditRequest& request, const QDateTime& now);
    // Records a new loan, or changes one not yet handed in; its FAK01.
    int saveLoan(const LoanRequest& request, const QDateTime& now);

    // The server's local time.
    QDateTime now();

private:
    struct Employee {
        int id = 0;
        QString code;
        QString name;
        int department = 0;
    };
    Employee employee(int id, const QString& role, bool lock);
    QString newNumber(const Employee& cashier, const QDateTime& now);
    void settleLoans(const Employee& cashier, Currency handIn, int remittanceId, const Employee& recorder,
                     const QDateTime& now);
    void keepBalance(const Employee& cashier, int department, Currency balance, int remittanceId,
                     const QString& number, const Employee& recorder, const QDateTime& now);

    Connection& m_db;
};

} // namespace qvdb
