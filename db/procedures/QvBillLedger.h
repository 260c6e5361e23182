// The bill ledger: a read-only check that no bill number was lost or counted
// twice.  For every issue range
//     issued = used + written off + recovered + remaining (FAA17),
// for every stock-in record, and summed for every bill kind and prefix,
//     taken in (FAH12) = issued from it less recovered + still in stock (FAH14),
// and, number by number: runs inside their range and apart from each other,
// no consumed use inside a run, a range from a stock-in record inside its
// numbers, no two stock-in records or ranges of one kind, prefix and length
// sharing a number.
#pragma once

#include "connection/QvDbConnection.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace qvdb {

struct LedgerDifference {
    QString subject;   // what is out of balance: "领用记录[MZ0001～MZ0100](FAA01=7)"
    QString detail;    // the numbers concerned
    QString text() const { return subject + QStringLiteral(": ") + detail; }
};

struct LedgerReport {
    qint64 ranges = 0;
    qint64 stockRecords = 0;
    QList<LedgerDifference> differences;
    bool balanced() const { return differences.isEmpty(); }
    QStringList lines() const;
};

// Reads one consistent picture of the database and changes nothing.  Also
// the procedure "Exec QVFiacct_Bill_Ledger": one row per difference
// (Subject, Detail), none when the ledger balances.
LedgerReport checkBillLedger(Connection& connection);

} // namespace qvdb
