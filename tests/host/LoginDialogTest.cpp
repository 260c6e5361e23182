// The login dialog driven like a user would: refusals keep it open with the
// one refusal text and a cleared password; the right password closes it.
#include "app/LoginDialog.h"
#include "LoginService.h"

#include "TestPrinters.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace qvhost;

namespace {

// The checker records every code/password pair it is handed and throws LoginRefused unless both
// are exactly "admin" and "good". The recorded list is what later proves the dialog called it only
// twice.
TEST(LoginDialog, RefusesUntilTheRightPasswordAndPassesWhatWasTyped)
{
    QStringList tried;
    LoginDialog dialog([&](const QString& code, const QString& password) {
        tried << code + QLatin1Char('/') + password;
        if (code != QLatin1String("admin") || password != QLatin1String("good"))
            throw LoginRefused();
    });
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("登录"));
    EXPECT_EQ(dialog.loginButton()->text(), QStringLiteral("登录"));
    EXPECT_EQ(dialog.cancelButton()->text(), QStringLiteral("取消"));
    EXPECT_EQ(dialog.passwordEdit()->echoMode(), QLineEdit::Password);
    dialog.show();

    // With the code field still empty, the click must show the enter-a-username text without
    // calling the checker at all. The empty check therefore runs in the dialog before any login
    // attempt.
    QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.errorText(), QStringLiteral("请输入用户名"));
    EXPECT_TRUE(tried.isEmpty());

    QTest::keyClicks(dialog.codeEdit(), QStringLiteral("admin"));
    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("bad"));
    QTest::mouseClick(dialog.loginButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.errorText(), QStringLiteral("用户名或密码错误"));
    // A refusal clears only the password field. The dialog stays shown and result() stays 0,
    // because neither accept nor reject has run yet.
    EXPECT_TRUE(dialog.passwordEdit()->text().isEmpty());
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);

    QTest::keyClicks(dialog.passwordEdit(), QStringLiteral("good"));
    // Return in the password field works like the login button. This time the checker does not
    // throw, so the dialog is accepted.
    QTest::keyClick(dialog.passwordEdit(), Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(tried, (QStringList{QStringLiteral("admin/bad"), QStringLiteral("admin/good")}));
}

TEST(LoginDialog, CodeGivenOnTheCommandLineIsFilledAndCancelRejects)
{
    bool checked = false;
    // The second constructor argument pre-fills the code field. Cancel must reject the dialog
    // without ever reaching the checker, so checked stays false.
    LoginDialog dialog([&](const QString&, const QString&) { checked = true; }, QStringLiteral("pjgl"));
    dialog.show();
    EXPECT_EQ(dialog.codeEdit()->text(), QStringLiteral("pjgl"));
    QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(checked);
}

} // namespace
