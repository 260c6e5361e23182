// The shared fixture of the module's window tests: a migrated finance
// database on each backend (qvdbtest::FinanceTest), the real host services
// over it (library with the numbered scripts, search window, privileges a
// test grants), and the module started and attached to that host with CoreDM
// on the same database.
//
//   class MyWindowTest : public qvtest::FinanceWindowTest {};
//   TEST_P(MyWindowTest, Something) { grantCommand(4, {"Action_Add"}); ... }
//   QVDB_INSTANTIATE_BACKENDS(MyWindowTest);
#pragma once

#include "FakePrivileges.h"
#include "FinanceFixture.h"
#include "ModuleTestHost.h"

#include <QStringList>
#include <QVariantList>

namespace qvtest {

class FinanceWindowTest : public qvdbtest::FinanceTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // The module may open Command, and every action named is defined and
    // granted.
    void grantCommand(int Command, const QStringList& Actions);
    // Logs in as the employee: login values of the host library and user.
    static constexpr int DefaultUserId = 7;
    void loginAs(int EmployeeId, const QString& EmployeeName, int UserId = DefaultUserId);

    // A statement with "?" placeholders on the test's own connection.
    void run(const QString& Text, const QVariantList& Values = {});
    // The first column of the first row, null when there is none.
    QVariant stored(const QString& Text, const QVariantList& Values = {});
    // A user parameter of product 100 as the module stores it, for the
    // user loginAs signs in by default (DefaultUserId).
    void storeUserParameter(int Program, int Number, const QString& Name, const QString& Value);

    TTestHost host;
    QvPtr<TFakePrivileges> privileges = TFakePrivileges::create();

private:
    QvPtr<TPrivilegeProvider> m_provider;
    QvPtr<IQVExtention> m_picker;
    bool m_started = false;
};

} // namespace qvtest
