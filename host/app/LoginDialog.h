// The login dialog: user code and password, "登录" / "取消".  The check
// runs while the dialog is open; a refusal shows its text and keeps the
// dialog open with the password cleared.
#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace qvhost {

class LoginDialog : public QDialog {
    Q_OBJECT
public:
    // Throws HostError (e.g. LoginRefused) when the login is refused.
    using Check = std::function<void(const QString& code, const QString& password)>;

    explicit LoginDialog(Check check, const QString& code = QString(), QWidget* parent = nullptr);

    QString code() const;
    QString errorText() const;
    QLineEdit* codeEdit() const { return m_code; }
    QLineEdit* passwordEdit() const { return m_password; }
    QPushButton* loginButton() const { return m_login; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void tryLogin();
    void showError(const QString& text);

    Check m_check;
    QLineEdit* m_code;
    QLineEdit* m_password;
    QLabel* m_error;
    QPushButton* m_login;
    QPushButton* m_cancel;
};

} // namespace qvhost
