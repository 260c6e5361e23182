-- Failed logins in a row per user code as it was typed (known or not), kept
-- here so that every workstation sees them: the count since the last
-- successful login, the last failure and, after several in a row, until
-- when the next attempt is refused.  No password is ever kept.
CREATE TABLE SysLoginFailure (
    UserCode TEXT PRIMARY KEY,
    Failures INTEGER NOT NULL CHECK (Failures > 0),
    LastFailedAt TEXT NOT NULL,
    LastHostName TEXT NOT NULL,
    LockedUntil TEXT
) STRICT;
