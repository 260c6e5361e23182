/*
 * Builds the host around each window test, tears it down afterwards, and offers helpers over the
 * test's own connection. SetUp works in this order: it opens the database and scripts in the host
 * library, then registers the privilege provider and the data picker as extensions. The module is
 * then started and attached to the host, and CoreDM connects to the same url last. TearDown stops
 * the module only if SetUp got as far as starting it, then unregisters both extensions.
 */
#include "FinanceWindowTest.h"

#include "DataPicker.h"
#include "connection/QvBoundQuery.h"
#include "data/CoreDataModule.h"
#include "entry/uModuleEntry.h"
#include "frame/uIApplication.h"

#include <QDateTime>
#include <QSqlQuery>

namespace qvtest {

void FinanceWindowTest::SetUp()
{
    FinanceTest::SetUp();
    // On a skipped backend nothing is registered and m_started stays false, so TearDown does not
    // stop a module that never started.
    if (IsSkipped())
        return;
    host.library->openDatabase(url());
    host.library->setScriptsDir(QStringLiteral(QV_SCRIPTS_DIR));
    m_provider = TPrivilegeProvider::create(privileges.get());
    host.app->registerExtension(QStringLiteral("IQVPrivileges"), m_provider.get());
    m_picker = QvPtr<IQVExtention>::adopt(new qvhost::DataPickerService(
        qvhost::libraryPickQuery(*host.library.get()),
        qvhost::libraryPickScripts(*host.library.get(), QStringLiteral(QV_SCRIPTS_DIR))));
    host.app->registerExtension(qvhost::DataPickerService::Name, m_picker.get());
    StartFiacctModule();
    // Set right after the start, so a failure in the steps that follow still lets TearDown stop
    // the module.
    m_started = true;
    QvApplication->SetHost(host.app.get());
    QvApplication->Attach();
    ASSERT_TRUE(CoreDM);
    CoreDM->SetConnection(url(), 30);
}

void FinanceWindowTest::TearDown()
{
    if (m_started)
        StopFiacctModule();
    host.app->unregisterExtension(qvhost::DataPickerService::Name);
    host.app->unregisterExtension(QStringLiteral("IQVPrivileges"));
    FinanceTest::TearDown();
}

void FinanceWindowTest::grantCommand(int Command, const QStringList& Actions)
{
    privileges->allowCommand(Command, QStringLiteral("Qv.Fiacct"));
    for (const QString& action : Actions) {
        privileges->define(action);
        // Each action is both defined and granted, since the service answers the two questions
        // separately.
        privileges->grant(action);
    }
}

void FinanceWindowTest::loginAs(int EmployeeId, const QString& EmployeeName, int UserId)
{
    host.library->setLoginValue(QStringLiteral("Empid"), QString::number(EmployeeId));
    host.library->setLoginValue(QStringLiteral("EmpName"), EmployeeName);
    host.app->setUser({UserId, QStringLiteral("u%1").arg(UserId), EmployeeName, QDateTime::currentDateTime()});
}

void FinanceWindowTest::run(const QString& Text, const QVariantList& Values)
{
    qvdb::runBound(db(), Text, Values);
}

void FinanceWindowTest::storeUserParameter(int Program, int Number, const QString& Name, const QString& Value)
{
    // The parameter is stored under DefaultUserId, not under any other user id that was passed to
    // loginAs.
    run(QStringLiteral("INSERT INTO UserParameters (ProductID, ProgramID, ParamNo, UserID, PName, PValue, PDescrip, Privilege,"
                       " PDefaultValue, ModifiedAt) VALUES (100, ?, ?, ?, ?, ?, '', 0, '', '2026-12-01 00:00:00.000')"),
        {Program, Number, DefaultUserId, Name, Value});
}

QVariant FinanceWindowTest::stored(const QString& Text, const QVariantList& Values)
{
    QSqlQuery query = qvdb::runBound(db(), Text, Values);
    // Only column 0 of the first row is read; with no rows the result is an invalid QVariant.
    return query.next() ? query.value(0) : QVariant();
}

} // namespace qvtest
