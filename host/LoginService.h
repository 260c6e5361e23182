// Checking a login against the users of the database, and what a login
// brings: the user record, the login values and the user's rights.
#pragma once

#include "HostApplication.h"
#include "QvComObject.h"

#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace qvdb {
class Connection;
} // namespace qvdb

namespace qvhost {

// The one answer to every refused login: it never tells whether the code
// or the password was wrong.
inline const QString LoginRefusedText = QStringLiteral("用户名或密码错误");

class LoginRefused : public HostError {
public:
    explicit LoginRefused(const QString& text = LoginRefusedText) : HostError(text) {}
};

// After several failures in a row for one user code, known or not, the next
// attempt waits: it is refused unchecked until the delay has passed.
class LoginDelayed : public LoginRefused {
public:
    explicit LoginDelayed(int seconds);
    int seconds() const { return m_seconds; }

private:
    int m_seconds;
};

// Failures in a row a user code may have before its next attempt waits.
constexpr int FreeLoginFailures = 5;
// The wait after `failuresInARow` failures: none up to FreeLoginFailures,
// then 1 s doubling with each further failure, at most 15 minutes.
int loginDelaySeconds(int failuresInARow);

// Longest user code a login looks up.
constexpr int MaxLoginCodeLength = 64;
// The code as it is looked up: the typed text trimmed.  Nothing when no user
// can have it: empty, longer than MaxLoginCodeLength, or holding a control
// character (a NUL would cut the text on SQLite and is refused by
// PostgreSQL).
std::optional<QString> loginCodeOf(const QString& typed);

// The commands and actions granted to one user.  Modules and actions are
// compared without letter case.
struct UserRights {
    QSet<QString> commands;        // "<module>;<command>"
    QSet<QString> definedActions;  // every action some module defines
    QSet<QString> grantedActions;

    bool canRun(const QString& module, int32_t command) const;
    bool isDefined(const QString& action) const;
    bool isGranted(const QString& action) const;
    static QString commandKey(const QString& module, int32_t command);
};

struct LoginRecord {
    HostUser user;
    QMap<QString, QString> values;  // "Empid", "EmpId", "EmpName", "EmpNo", "DeptId", … "HostId"
    UserRights rights;
};

// The workstation's id in SysHost, registering it by name when it is new.
int32_t registerWorkstation(qvdb::Connection& connection, const QString& name, const QString& address);

UserRights loadUserRights(qvdb::Connection& connection, int32_t userId);

// Checks code and password against SysUser (Argon2id, or an earlier PBKDF2
// hash, which is replaced by an Argon2id one on success); throws
// LoginRefused for an unknown or disabled user and a wrong password alike,
// LoginDelayed while the code waits after failures in a row, HostError when
// the database fails.  Every refused attempt with a usable code is counted
// in SysLoginFailure (code, workstation, time; never the password); a
// success clears the count.
LoginRecord logIn(qvdb::Connection& connection, const QString& code, const QString& password,
                  const QString& workstationName, const QString& workstationAddress);

} // namespace qvhost
