// Checking a login against the users of the database, and what a login
// brings: the user record, the login values and the user's rights.
#pragma once

#include "HostApplication.h"
#include "QvComObject.h"

#include <QMap>
#include <QSet>
#include <QString>

namespace qvdb {
class Connection;
} // namespace qvdb

namespace qvhost {

// The one answer to every refused login: it never tells whether the code
// or the password was wrong.
inline const QString LoginRefusedText = QStringLiteral("用户名或密码错误");

class LoginRefused : public HostError {
public:
    LoginRefused() : HostError(LoginRefusedText) {}
};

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

// Checks code and password against SysUser (salted slow hash); throws
// LoginRefused for an unknown or disabled user and a wrong password alike,
// HostError when the database fails.
LoginRecord logIn(qvdb::Connection& connection, const QString& code, const QString& password,
                  const QString& workstationName, const QString& workstationAddress);

} // namespace qvhost
