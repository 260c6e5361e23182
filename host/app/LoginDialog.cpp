/*
 * Builds the login form and runs the supplied check when the login button is pressed. The dialog
 * accepts only when the check returns without throwing, so the caller learns of success from
 * exec() alone.
 */
#include "app/LoginDialog.h"

#include "QvComObject.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qvhost {

LoginDialog::LoginDialog(Check check, const QString& code, QWidget* parent)
    : QDialog(parent), m_check(std::move(check)), m_code(new QLineEdit(code)), m_password(new QLineEdit),
      m_error(new QLabel), m_login(new QPushButton(QStringLiteral("登录"))), m_cancel(new QPushButton(QStringLiteral("取消")))
{
    setWindowTitle(QStringLiteral("登录"));
    m_code->setObjectName(QStringLiteral("userCode"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_error->hide();

    auto* fields = new QFormLayout;
    fields->addRow(QStringLiteral("用户名:"), m_code);
    fields->addRow(QStringLiteral("密码:"), m_password);

    auto* buttons = new QDialogButtonBox;
    m_login->setDefault(true);
    buttons->addButton(m_login, QDialogButtonBox::AcceptRole);
    buttons->addButton(m_cancel, QDialogButtonBox::RejectRole);
    // The button box's accepted signal is not connected, so the AcceptRole button closes the
    // dialog only through tryLogin.
    connect(m_login, &QPushButton::clicked, this, &LoginDialog::tryLogin);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(m_error);
    layout->addWidget(buttons);
    setMinimumWidth(320);
    (code.isEmpty() ? m_code : m_password)->setFocus();
}

// The code is trimmed both for the empty test and for the check; the password is passed exactly as
// typed.
QString LoginDialog::code() const { return m_code->text().trimmed(); }

// Empty until the first refusal. Nothing hides the label again, so the last refusal's text stays
// reported.
QString LoginDialog::errorText() const { return m_error->isHidden() ? QString() : m_error->text(); }

void LoginDialog::tryLogin()
{
    if (code().isEmpty()) {
        showError(QStringLiteral("请输入用户名"));
        m_code->setFocus();
        return;
    }
    // Only HostError is caught; any other exception from the check propagates out of tryLogin.
    try {
        m_check(code(), m_password->text());
    } catch (const HostError& e) {
        showError(e.text());
        m_password->clear();
        m_password->setFocus();
        return;
    }
    accept();
}

void LoginDialog::showError(const QString& text)
{
    m_error->setText(text);
    m_error->show();
}

} // namespace qvhost
