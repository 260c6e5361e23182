/*
 * Logs a user in against the database. logIn checks the typed code and refuses while a delay from
 * earlier failures runs. It then verifies the stored password hash and either counts a failure or
 * clears the count. On success it collects the login values, registers the workstation and loads
 * the user's rights. Failures per code live in SysLoginFailure, where each failure past the free
 * ones sets LockedUntil with a doubling wait. Database errors reach the caller as HostError.
 */
#include "LoginService.h"

#include "connection/QvBoundQuery.h"
#include "schema/QvPasswordHash.h"
#include "schema/QvUsers.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <algorithm>

namespace qvhost {

namespace {

// Trims and lower-cases, so names compare regardless of case or surrounding spaces.
QString lower(const QString& text) { return text.trimmed().toLower(); }

// An unknown code costs as much time as a known one, so timing does not
// tell which of the two was wrong: a hash of the standard cost is checked.
void spendHashTime(const QString& password)
{
    // Built once from a random text. Its verify result is ignored; only the time it takes matters.
    static const qvdb::PasswordHash unknown = qvdb::PasswordHash::create(QUuid::createUuid().toString());
    unknown.verify(password);
}

QString nowSql(qvdb::Backend backend) { return qvdb::currentTimestampSql(backend); }

// Seconds until `code` may try again; 0 when it need not wait.
int secondsToWait(const qvdb::Connection& connection, const QString& code)
{
    // Gives the remaining lock time in seconds. SQLite multiplies its julianday difference in days
    // by 86400, and PostgreSQL takes the epoch of the interval. The value is negative once the
    // lock has passed.
    const QString remaining = connection.backend() == qvdb::Backend::SQLite
        ? QStringLiteral("(julianday(LockedUntil) - julianday('now', 'localtime')) * 86400.0")
        : QStringLiteral("EXTRACT(EPOCH FROM (LockedUntil - LOCALTIMESTAMP(3)))");
    QSqlQuery query = qvdb::runBound(
        connection,
        QStringLiteral("SELECT %1 FROM SysLoginFailure WHERE UserCode = ? AND LockedUntil IS NOT NULL").arg(remaining),
        {code});
    // No row, or a null LockedUntil, means no wait.
    if (!query.next())
        return 0;
    // Whole milliseconds first: the times are kept to the millisecond, and
    // SQLite's day fractions would otherwise round 3600 s up to 3601.
    const qint64 milliseconds = qRound64(query.value(0).toDouble() * 1000.0);
    // Rounds up to whole seconds: 1200 ms gives 2, and a lock already past gives 0.
    return milliseconds > 0 ? static_cast<int>((milliseconds + 999) / 1000) : 0;
}

void recordFailure(const qvdb::Connection& connection, const QString& code, const QString& workstation)
{
    const qvdb::Backend backend = connection.backend();
    // An upsert counts this failure. The first failure inserts Failures 1, later ones add one, and
    // RETURNING hands back the new count. The workstation name is cut to 255 characters.
    QSqlQuery counted = qvdb::runBound(
        connection,
        QStringLiteral("INSERT INTO SysLoginFailure (UserCode, Failures, LastFailedAt, LastHostName) VALUES (?, 1, %1, ?)"
                       " ON CONFLICT (UserCode) DO UPDATE SET Failures = SysLoginFailure.Failures + 1,"
                       " LastFailedAt = excluded.LastFailedAt, LastHostName = excluded.LastHostName"
                       " RETURNING Failures")
            .arg(nowSql(backend)),
        {code, workstation.left(255)});
    // A missing result counts as 0, which gives no delay.
    const int failures = counted.next() ? counted.value(0).toInt() : 0;
    const int delay = loginDelaySeconds(failures);
    if (delay == 0)
        return;
    // Sets LockedUntil to now plus the delay. SQLite takes the delay as a modifier text such as
    // "+4 seconds", and PostgreSQL takes it as an integer times one second. The amount binds
    // before the code, matching the placeholder order.
    const QString until = backend == qvdb::Backend::SQLite
        ? QStringLiteral("strftime('%Y-%m-%d %H:%M:%f', 'now', 'localtime', ?)")
        : QStringLiteral("LOCALTIMESTAMP(3) + CAST(? AS integer) * INTERVAL '1 second'");
    const QVariant amount = backend == qvdb::Backend::SQLite ? QVariant(QStringLiteral("+%1 seconds").arg(delay))
                                                             : QVariant(delay);
    qvdb::runBound(connection, QStringLiteral("UPDATE SysLoginFailure SET LockedUntil = %1 WHERE UserCode = ?").arg(until),
                   {amount, code});
}

void clearFailures(const qvdb::Connection& connection, const QString& code)
{
    qvdb::runBound(connection, QStringLiteral("DELETE FROM SysLoginFailure WHERE UserCode = ?"), {code});
}

// Null ids, from a missing employee or department join, become "0" instead of an empty text.
QString numberText(const QVariant& value) { return value.isNull() ? QStringLiteral("0") : QString::number(value.toLongLong()); }

template <class Body>
auto onDatabase(Body&& body)
{
    // Passes the body's result through unchanged, and turns a DbError into HostError carrying its
    // message.
    try {
        return body();
    } catch (const qvdb::DbError& e) {
        throw HostError(QStringLiteral("登录时数据库出错: %1").arg(e.message()));
    }
}

} // namespace

LoginDelayed::LoginDelayed(int seconds)
    : LoginRefused(QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(seconds)), m_seconds(seconds)
{
}

// At FreeLoginFailures failures in a row the wait is 1 s, then 2, 4, 8 and so on. The shift is
// capped at 10 and the result at 900 s. From ten failures past the free count, 1024 is cut to 900.
int loginDelaySeconds(int failuresInARow)
{
    constexpr int LongestDelay = 15 * 60;
    if (failuresInARow < FreeLoginFailures)
        return 0;
    const int doublings = std::min(failuresInARow - FreeLoginFailures, 10);
    return std::min(1 << doublings, LongestDelay);
}

// Returns the trimmed code, or nothing when it is empty, longer than MaxLoginCodeLength, or holds
// a control, format, surrogate or unassigned character.
std::optional<QString> loginCodeOf(const QString& typed)
{
    const QString code = typed.trimmed();
    if (code.isEmpty() || code.size() > MaxLoginCodeLength)
        return std::nullopt;
    for (const QChar c : code)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format
            || c.category() == QChar::Other_Surrogate || c.category() == QChar::Other_NotAssigned)
            return std::nullopt;
    return code;
}

QString UserRights::commandKey(const QString& module, int32_t command)
{
    // For example, "Qv.Fiacct" with command 4 gives the key "qv.fiacct;4".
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
        // A known name returns its id without inserting.
        const QString select = QStringLiteral("SELECT HostId FROM SysHost WHERE HostName = ?");
        QSqlQuery known = qvdb::runBound(connection, select, {name});
        if (known.next())
            return known.value(0).toInt();
        // If the insert fails or gives no row, the name is read again. It is an error only when
        // that lookup also finds nothing.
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
    // Defined actions come from SysAction and are the same for every user. Commands and granted
    // actions are only this user's, and all names are lower-cased for the lookups.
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

LoginRecord logIn(qvdb::Connection& connection, const QString& typedCode, const QString& password,
                  const QString& workstationName, const QString& workstationAddress)
{
    // An unusable code spends the same hash time and raises the same LoginRefused as a wrong
    // password. It records no failure, because it never reaches the database.
    const std::optional<QString> usable = loginCodeOf(typedCode);
    if (!usable) {
        spendHashTime(password);
        throw LoginRefused();
    }
    const QString code = *usable;
    // Checked before the password, so during a delay even the right password gets LoginDelayed
    // with the seconds left.
    if (const int wait = onDatabase([&] { return secondsToWait(connection, code); }); wait > 0)
        throw LoginDelayed(wait);
    QSqlQuery user = onDatabase([&] {
        QSqlQuery query = qvdb::runBound(
            connection,
            QStringLiteral("SELECT u.UserID, u.UserCode, u.UserName, u.PwdSalt, u.PwdHash, u.PwdIterations, u.Disabled,"
                           " e.BCE01, e.BCE02, e.BCE03, d.BCK01, d.BCK02, d.BCK03"
                           " FROM SysUser u LEFT JOIN BCE1 e ON e.BCE01 = u.BCE01 LEFT JOIN BCK1 d ON d.BCK01 = e.BCK01"
                           " WHERE u.UserCode = ?"),
            {code});
        return query;
    });
    const bool known = user.next();
    // Copied: further statements run before the row is read to the end.
    const QSqlRecord row = known ? user.record() : QSqlRecord();
    const qvdb::PasswordHash hash = known ? qvdb::PasswordHash{row.value(3).toString().toLatin1(),
                                                               row.value(4).toString().toLatin1(), row.value(5).toInt()}
                                          : qvdb::PasswordHash{};
    // For an unknown code, the next condition short-circuits before verify, so this call spends
    // its time instead.
    if (!known)
        spendHashTime(password);
    // An unknown code, a wrong password and a disabled user (column 6 not 0) each count a failure
    // and raise the same LoginRefused.
    if (!known || !hash.verify(password) || row.value(6).toInt() != 0) {
        onDatabase([&] { recordFailure(connection, code, workstationName); });
        throw LoginRefused();
    }
    // Success clears the failure count. When needsUpgrade is true, the stored hash is replaced by
    // one created from the password just verified.
    onDatabase([&] {
        clearFailures(connection, code);
        if (hash.needsUpgrade())
            qvdb::storePasswordHash(connection, row.value(0).toInt(), qvdb::PasswordHash::create(password));
    });

    LoginRecord record;
    record.user = {row.value(0).toInt(), row.value(1).toString(), row.value(2).toString(),
                   QDateTime::currentDateTime()};
    // Column 7 is the joined employee id. When it is null, EmpName falls back to the user's name
    // and Empid and EmpId become "0".
    const bool hasEmployee = !row.value(7).isNull();
    const QString empId = numberText(row.value(7));
    // Empid and EmpId carry the same value under both spellings. The proxy values are fixed for a
    // direct login.
    record.values = {
        {QStringLiteral("Empid"), empId},
        {QStringLiteral("EmpId"), empId},
        {QStringLiteral("EmpNo"), row.value(8).toString()},
        {QStringLiteral("EmpName"), hasEmployee ? row.value(9).toString() : record.user.name},
        {QStringLiteral("DeptId"), numberText(row.value(10))},
        {QStringLiteral("DeptNo"), row.value(11).toString()},
        {QStringLiteral("DeptName"), row.value(12).toString()},
        {QStringLiteral("ProxyLogin"), QStringLiteral("0")},
        {QStringLiteral("ProxyEmpNo"), QString()},
        {QStringLiteral("ProxyEmpName"), QString()},
    };
    // These two steps run their own onDatabase, after the failure count has already been cleared.
    // An error here still fails the login as HostError.
    record.values.insert(QStringLiteral("HostId"),
                         QString::number(registerWorkstation(connection, workstationName, workstationAddress)));
    record.rights = loadUserRights(connection, record.user.id);
    return record;
}

} // namespace qvhost
