-- Failed logins in a row per user code as it was typed (known or not), kept
-- here so that every workstation sees them: the count since the last
-- successful login, the last failure and, after several in a row, until
-- when the next attempt is refused.  No password is ever kept.
CREATE TABLE SysLoginFailure (
    UserCode varchar(64) PRIMARY KEY,
    Failures integer NOT NULL CHECK (Failures > 0),
    LastFailedAt timestamp(3) NOT NULL,
    LastHostName varchar(255) NOT NULL,
    LockedUntil timestamp(3)
);

-- Argon2id hashes keep their parameters and salt in the hash text.
ALTER TABLE SysUser ALTER COLUMN PwdHash TYPE varchar(255);
