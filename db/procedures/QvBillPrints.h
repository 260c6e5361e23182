// The record of a printed bill: the print record (FAC1, what the bill was
// for) and the use of its number (FAB1), so that the bill window's usage
// statistics and the usage list show every print.
//
//   first print    reason 1  a number drawn for it (at or below the range's
//                            current number), not used before
//   重打 (reprint) reason 3  the same number again: it must have been printed
//   补打 (reissue) reason 4  a new drawn number; the number the same record was
//                            printed on last is recorded as taken back by the
//                            reprint (reason 5)
#pragma once

#include "connection/QvDbConnection.h"

#include <QDateTime>
#include <QString>

namespace qvdb {

enum class BillReprint { None = 0, SameNumber = 3, NewNumber = 4 };

struct BillPrint {
    int kind = 0;               // bill kind AAK01 (1 registration … 4 inpatient)
    BillReprint reprint = BillReprint::None;
    QString number;             // the bill number printed
    int key = 0;                // FAC04: the settlement or payment line
    QString textKey;            // FAC04S
    QString invoiceNumber;      // FAC03
    QString title;              // FAC05
    QString taxpayerId;         // FAC06
    QString fac08;
    QString fac09;
    int visit = 0;              // VAA07
    QString remark;             // FAB14
    int employeeId = 0;
    QString employeeName;
    int hostId = 0;
    QDateTime when;
};

struct RecordedPrint {
    int printId = 0;            // FAC01 of the new print record
    int rangeId = 0;
    QString recoveredNumber;    // the number a reissue took back, if any
};

class BillPrintRecorder {
public:
    explicit BillPrintRecorder(Connection& connection) : m_db(connection) {}

    // Whether the print may go out: the number belongs to an issue range of
    // the kind and its state allows the print.  Answers the range; throws
    // DbError with the reason otherwise.  Writes nothing.
    int check(const BillPrint& print);
    // Records the print in the caller's transaction (the range row locked),
    // checking again.
    RecordedPrint record(const BillPrint& print);

private:
    int rangeOf(int kind, const QString& number);
    bool consumed(int rangeId, const QString& number);
    int check(const BillPrint& print, bool lock);

    Connection& m_db;
};

// Records a print in a transaction of its own.
RecordedPrint recordBillPrint(Connection& connection, const BillPrint& print);

} // namespace qvdb
