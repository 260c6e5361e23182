// The read side of a site whose PostgreSQL server streams to a hot standby:
// lists and reports read from the standby, writes stay on the primary.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

#include <memory>

namespace qvdb {

struct ReadSide {
    // Open on the standby, or on the primary when the standby cannot serve.
    std::unique_ptr<Connection> connection;
    // The URL further read connections of this session open (the module's):
    // on the standby, the standby first and the primary after it (libpq's
    // "prefer-standby"), so a standby that goes away later is replaced by
    // the primary at the next connection; otherwise the primary's.
    QString url;
    bool onStandby = false;
    // Why reads go to the primary (the standby's error, or that it is no
    // standby); empty on the standby.
    QString fallbackReason;
};

// Seconds a read-side connection waits for a server that does not answer,
// unless its URL sets connect_timeout.
inline constexpr int StandbyConnectTimeoutSeconds = 5;

// Opens the read side for `primaryUrl` on the standby of `standbyUrl`.  Both
// must be PostgreSQL URLs of the same database name (a physical standby
// holds the primary's databases); otherwise DbError.  When the standby
// cannot be reached or is not in recovery, the read side opens on the
// primary and says why; DbError only when the primary cannot be reached
// either.
ReadSide openReadSide(const QString& primaryUrl, const QString& standbyUrl);

} // namespace qvdb
