// Storing one user parameter.
#pragma once

#include "connection/QvDbConnection.h"

#include <QString>

namespace qvdb {

struct UserParameter {
    int productId = 0;
    int programId = 0;
    int paramNo = 0;
    int userId = 0;          // the workstation id when privilege is 2
    QString name;
    QString value;
    QString description;     // the name when blank
    int privilege = 0;
    QString defaultValue;
};

// Inserts the parameter or replaces the stored row with the same product,
// program, number, privilege and user.  Runs inside the caller's transaction.
void saveUserParameter(Connection& connection, const UserParameter& parameter);

} // namespace qvdb
