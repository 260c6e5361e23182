// Demo data for a new database: a small hospital with departments, staff and
// cashiers, login users with rights, bill kinds and stock, issue ranges,
// patients and units, and a span of days of takings, remittances, loans,
// receivables and collections, with bills reprinted, reissued and returned
// and free-standing invoices issued.  The same seed and last day give the
// same rows (only the password salts differ; made on the last day itself,
// the moments depend on the time it is made, never later than that).
#pragma once

#include "connection/QvDbConnection.h"
#include "schema/QvPasswordHash.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace qvdb {

struct DemoOptions {
    quint64 seed = 20260101;
    int days = 30;                 // days of takings, ending on lastDay
    QDate lastDay;                 // now's date when not set
    QDateTime now;                 // nothing is recorded later; the current time when not set
    QString password;              // every demo user's password; required
    HashCost passwordCost = HashCost::Standard;
};

struct DemoSummary {
    int employees = 0;
    int cashiers = 0;
    int users = 0;
    int patients = 0;
    int units = 0;
    int ranges = 0;
    int settlements = 0;
    int prepayments = 0;
    int remittances = 0;
    int receivables = 0;
    int collections = 0;
    int reportFormats = 0;
    int reprints = 0;     // 重打: a bill printed again under its number
    int reissues = 0;     // 补打: printed again under a new number (the old one taken back)
    int returns = 0;      // 退单: a printed bill returned
    int invoices = 0;     // free-standing invoices issued
};

// The password for the demo users: `setting` when given, else the
// environment variable QUORVIA_DEMO_PASSWORD, else a new random one
// (`generated` tells the caller to show it to the user once).
struct DemoPassword {
    QString text;
    bool generated = false;
};
DemoPassword demoPassword(const QString& setting);

class DemoData {
public:
    // Fills a migrated, empty database in one transaction.  Throws DbError
    // when the database already holds staff or no password is given.
    static DemoSummary seed(Connection& connection, const DemoOptions& options);
};

} // namespace qvdb
