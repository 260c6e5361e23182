/*
 * Writes the finance module's login users and their rights. addActionCatalogue puts each action
 * name into SysAction once. addUser inserts a SysUser row and then its command and action rights
 * under the returned UserID. addAdministrator runs both in one write transaction, so a failure
 * undoes the catalogue and the user together. storePasswordHash only overwrites the three hash
 * columns of an existing row.
 */
#include "schema/QvUsers.h"

#include "connection/QvBoundQuery.h"

#include <QDateTime>
#include <QSqlQuery>

namespace qvdb {

const QList<std::pair<QString, QString>>& financeActions()
{
    // Built once on first use and returned by reference. Its order is the order of the catalogue
    // inserts and of administratorActions.
    static const QList<std::pair<QString, QString>> actions = {
        {QStringLiteral("Action_Add"), QStringLiteral("领用")},         {QStringLiteral("Action_Edit"), QStringLiteral("编辑")},
        {QStringLiteral("Action_Delete"), QStringLiteral("删除")},      {QStringLiteral("Action_CanUse"), QStringLiteral("报损")},
        {QStringLiteral("Action_Tzxz"), QStringLiteral("调整性质")},    {QStringLiteral("Act_AsynQua"), QStringLiteral("校对剩余数量")},
        {QStringLiteral("Act_RecoverBill"), QStringLiteral("回收")},    {QStringLiteral("Act_Paramters"), QStringLiteral("参数设置")},
        {QStringLiteral("Act_Add"), QStringLiteral("新增")},            {QStringLiteral("Act_All"), QStringLiteral("缴款")},
        {QStringLiteral("Act_Date"), QStringLiteral("按日期缴款")},     {QStringLiteral("Act_Check"), QStringLiteral("审核")},
        {QStringLiteral("Act_BatCheck"), QStringLiteral("批量审核")},   {QStringLiteral("Act_BackMoney"), QStringLiteral("备用金领取")},
        {QStringLiteral("Act_Filter"), QStringLiteral("过滤")},         {QStringLiteral("Act_Param"), QStringLiteral("参数设置")},
        {QStringLiteral("Act_Preview"), QStringLiteral("预览")},        {QStringLiteral("Act_Print"), QStringLiteral("打印")},
        {QStringLiteral("Act_MakeInvoice"), QStringLiteral("开票")},    {QStringLiteral("Act_Reprint"), QStringLiteral("重打")},
        {QStringLiteral("Act_Invoicing"), QStringLiteral("补打")},      {QStringLiteral("Act_Cancel"), QStringLiteral("取消")},
        {QStringLiteral("Act_ForbitDate"), QStringLiteral("禁止修改缴款日期")},
        {QStringLiteral("act_EditQuery"), QStringLiteral("修改查询条件")}};
    return actions;
}

QList<int> financeCommands()
{
    return {4, 21, 23, 33, 36, 37, 38, 39};
}

QStringList administratorActions()
{
    QStringList actions;
    // The comparison is exact and case-sensitive, so only the entry spelled "Act_ForbitDate" is
    // dropped.
    for (const auto& action : financeActions())
        if (action.first != QLatin1String("Act_ForbitDate"))
            actions << action.first;
    return actions;
}

void addActionCatalogue(Connection& connection)
{
    for (const auto& [name, caption] : financeActions()) {
        // The count before each insert makes the call repeatable: a name already stored under the
        // module is skipped, so running it on a filled catalogue inserts nothing.
        QSqlQuery known = runBound(connection,
                                   QStringLiteral("SELECT COUNT(*) FROM SysAction WHERE ModuleName = ? AND ActionName = ?"),
                                   {FinanceModuleName, name});
        if (known.next() && known.value(0).toInt() > 0)
            continue;
        runBound(connection, QStringLiteral("INSERT INTO SysAction (ModuleName, ActionName, Caption) VALUES (?, ?, ?)"),
                 {FinanceModuleName, name, caption});
    }
}

int addUser(Connection& connection, const NewUser& user, const PasswordHash& hash)
{
    QSqlQuery added = runBound(
        connection,
        QStringLiteral("INSERT INTO SysUser (UserCode, UserName, BCE01, PwdSalt, PwdHash, PwdIterations, CreatedAt)"
                       " VALUES (?, ?, ?, ?, ?, ?, ?) RETURNING UserID"),
        {user.code, user.name, user.employeeId > 0 ? QVariant(user.employeeId) : QVariant(QMetaType::fromType<int>()),
         hash.saltColumn(), hash.hashColumn(), hash.iterations, QDateTime::currentDateTime()});
    // RETURNING UserID must yield a row; without it there is no id for the rights rows that
    // follow.
    if (!added.next())
        throw DbError(QStringLiteral("无法添加用户[%1]").arg(user.code));
    const int userId = added.value(0).toInt();
    // Each list entry becomes its own insert, in list order, duplicates included.
    for (int command : user.commands)
        runBound(connection, QStringLiteral("INSERT INTO SysCommandRight (UserID, ModuleName, CommandNo) VALUES (?, ?, ?)"),
                 {userId, FinanceModuleName, command});
    for (const QString& action : user.actions)
        runBound(connection, QStringLiteral("INSERT INTO SysActionRight (UserID, ModuleName, ActionName) VALUES (?, ?, ?)"),
                 {userId, FinanceModuleName, action});
    return userId;
}

int addAdministrator(Connection& connection, const QString& password, HashCost cost)
{
    // This check comes before hashing and before the transaction opens, so an empty password
    // leaves the database untouched.
    if (password.isEmpty())
        throw DbError(QStringLiteral("管理员需要密码"));
    const PasswordHash hash = PasswordHash::create(password, cost);
    connection.beginWrite();
    try {
        addActionCatalogue(connection);
        const int userId = addUser(connection,
                                   {QStringLiteral("admin"), QStringLiteral("系统管理员"), 0, financeCommands(),
                                    administratorActions()},
                                   hash);
        connection.commit();
        return userId;
    } catch (...) {
        connection.rollback();
        throw;
    }
}

void storePasswordHash(Connection& connection, int userId, const PasswordHash& hash)
{
    // Rights, names and CreatedAt stay as they are; only the salt, hash and iteration columns
    // change.
    runBound(connection, QStringLiteral("UPDATE SysUser SET PwdSalt = ?, PwdHash = ?, PwdIterations = ? WHERE UserID = ?"),
             {hash.saltColumn(), hash.hashColumn(), hash.iterations, userId});
}

} // namespace qvdb
