// quorvia --check-ledger [--db URL]: the bill ledger of a database, printed.
#pragma once

#include <QString>

namespace qvhost {

// Exit code of an unbalanced ledger (the list of differences is printed).
inline constexpr int ExitLedgerUnbalanced = 1;

// Checks the database at `url` (empty: the default one) without changing
// it.  Answers 0 when the ledger balances, ExitLedgerUnbalanced with one
// line per difference when not, ExitDatabaseFailed when the database cannot
// be read or is older than the program.
int checkLedger(const QString& url);

} // namespace qvhost
