#include "LoginService.h"

#include "connection/QvBoundQuery.h"
#include "schema/QvPasswordHash.h"

#include <QDateTime>
#include <QSqlQuery>

namespace qvhost {

namespace {

QString lower(const QString& text) { return text.trimmed().toLower(); }

// An unknown code costs as much time as a known one, so timing does not
// tell which of the two was wrong.
void spendHashTime(const QString& password)
{
    const qvdb::PasswordHash unknown{QByteArray(32, '0'), QByteArray(64, '0'), qvdb::PasswordHash::DefaultIterations};
    unknown.verify(password);
}

QString numberText(const QVariant& value) { return value.isNull() ? QStringLiteral("0") : QString::number(value.toLongLong()); }

template <class Body>
auto onDatabase(Body&& body)
{
    try {
        return body();
    } catch (const qvdb::DbError& e) {
        throw HostError(QStringLiteral("登录时数据库出错: %1").arg(e.message()));
    }
}

} // namespace

QString UserRights::commandKey(const QString& module, int32_t command)
{
    return lower(module) + QLatin1Char(';') + QString::number(command);
}

bool UserRights::canRun(const QString& module, int32_t command) const
{
    return commands.contains(commandKey(module, command));
}

bool UserRights::isDefined(const QString& action) const { return definedActions.contains(lower(action)); }

bool UserRights::isGranted(const QString& action) const { return grantedActions.contains(lower(action)); }

int32_t registerWorkstation(qvdb::Connection& connection, const QString& name, const QString& address)
{
    return onDatabase([&] {
        const QString select = QStringLiteral("SELECT HostId FROM SysHost WHERE HostName = ?");
        QSqlQuery known = qvdb::runBound(connection, select, {name});
        if (known.next())
            return known.value(0).toInt();
        try {
            QSqlQuery added = qvdb::runBound(
                connection, QStringLiteral("INSERT INTO SysHost (HostName, Address) VALUES (?, ?) RETURNING HostId"),
                {name, address});
            if (added.next())
                return added.value(0).toInt();
        } catch (const qvdb::DbError&) {
            // Another workstation of the same name registered it meanwhile.
        }
        QSqlQuery again = qvdb::runBound(connection, select, {name});
        if (!again.next())
            throw HostError(QStringLiteral("无法登记工作站[%1]").arg(name));
        return again.value(0).toInt();
    });
}

UserRights loadUserRights(qvdb::Connection& connection, int32_t userId)
{
    return onDatabase([&] {
        UserRights rights;
        QSqlQuery commands = qvdb::runBound(
            connection, QStringLiteral("SELECT ModuleName, CommandNo FROM SysCommandRight WHERE UserID = ?"), {userId});
        while (commands.next())
            rights.commands.insert(UserRights::commandKey(commands.value(0).toString(), commands.value(1).toInt()));
        QSqlQuery defined = qvdb::runBound(connection, QStringLiteral("SELECT ActionName FROM SysAction"), {});
        while (defined.next())
            rights.definedActions.insert(lower(defined.value(0).toString()));
        QSqlQuery granted = qvdb::runBound(
            connection, QStringLiteral("SELECT ActionName FROM SysActionRight WHERE UserID = ?"), {userId});
        while (granted.next())
            rights.grantedActions.insert(lower(granted.value(0).toString()));
        return rights;
    });
}

LoginRecord logIn(qvdb::Connection& connection, const QString& code, const QString& password,
                  const QString& workstationName, const QString& workstationAddress)
{
    QSqlQuery user = onDatabase([&] {
        QSqlQuery query = qvdb::runBound(
            connection,
            QStringLiteral("SELECT u.UserID, u.UserCode, u.UserName, u.PwdSalt, u.PwdHash, u.PwdIterations, u.Disabled,"
                           " e.BCE01, e.BCE02, e.BCE03, d.BCK01, d.BCK02, d.BCK03"
                           " FROM SysUser u LEFT JOIN BCE1 e ON e.BCE01 = u.BCE01 LEFT JOIN BCK1 d ON d.BCK01 = e.BCK01"
                           " WHERE u.UserCode = ?"),
            {code.trimmed()});
        return query;
    });
    if (code.trimmed().isEmpty() || !user.next()) {
        spendHashTime(password);
        throw LoginRefused();
    }
    const qvdb::PasswordHash hash{user.value(3).toString().toLatin1(), user.value(4).toString().toLatin1(),
                                  user.value(5).toInt()};
    if (!hash.verify(password) || user.value(6).toInt() != 0)
        throw LoginRefused();

    LoginRecord record;
    record.user = {user.value(0).toInt(), user.value(1).toString(), user.value(2).toString(),
                   QDateTime::currentDateTime()};
    const bool hasEmployee = !user.value(7).isNull();
    const QString empId = numberText(user.value(7));
    record.values = {
        {QStringLiteral("Empid"), empId},
        {QStringLiteral("EmpId"), empId},
        {QStringLiteral("EmpNo"), user.value(8).toString()},
        {QStringLiteral("EmpName"), hasEmployee ? user.value(9).toString() : record.user.name},
        {QStringLiteral("DeptId"), numberText(user.value(10))},
        {QStringLiteral("DeptNo"), user.value(11).toString()},
        {QStringLiteral("DeptName"), user.value(12).toString()},
        {QStringLiteral("ProxyLogin"), QStringLiteral("0")},
        {QStringLiteral("ProxyEmpNo"), QString()},
        {QStringLiteral("ProxyEmpName"), QString()},
    };
    record.values.insert(QStringLiteral("HostId"),
                         QString::number(registerWorkstation(connection, workstationName, workstationAddress)));
    record.rights = loadUserRights(connection, record.user.id);
    return record;
}

} // namespace qvhost
