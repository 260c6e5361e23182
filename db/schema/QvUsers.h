// Login users of the finance module: the actions it defines, its commands,
// and writing a user with its rights and password hash.  Used by the demo
// data, by a new production database (its one administrator) and by the
// login when it replaces an earlier kind of hash.
#pragma once

#include "connection/QvDbConnection.h"
#include "schema/QvPasswordHash.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

namespace qvdb {

// The module name under which rights are kept.
inline const QString FinanceModuleName = QStringLiteral("Qv.Fiacct");

// Action names of the finance module and their captions.
const QList<std::pair<QString, QString>>& financeActions();
// The commands of the finance module's menu.
QList<int> financeCommands();
// Every action an administrator holds: all but the one that forbids a
// cashier to change the remittance date.
QStringList administratorActions();

struct NewUser {
    QString code;
    QString name;
    int employeeId = 0;   // 0: no employee behind the user
    QList<int> commands;  // of FinanceModuleName
    QStringList actions;
};

// Adds the module's actions to SysAction, those not there yet.
void addActionCatalogue(Connection& connection);
// Inserts the user with its rights; answers its UserID.  The actions must be
// in the catalogue.
int addUser(Connection& connection, const NewUser& user, const PasswordHash& hash);
// The user "admin" (系统管理员) with every command and administrator action,
// in one transaction with the catalogue; answers its UserID.
int addAdministrator(Connection& connection, const QString& password, HashCost cost = HashCost::Standard);
// Replaces the stored hash of a user.
void storePasswordHash(Connection& connection, int userId, const PasswordHash& hash);

} // namespace qvdb
