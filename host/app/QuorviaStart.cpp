#include "app/QuorviaStart.h"

#include "HostDatabase.h"
#include "app/LoginDialog.h"
#include "LoginService.h"
#include "app/MainFrame.h"

#include <QDir>
#include <QSettings>

#include <cstdio>

namespace qvhost {

namespace {

int logIn(HostSession& session, const QString& code, bool unattended)
{
    const QString password = qEnvironmentVariable("QUORVIA_PASSWORD");
    if (!code.isEmpty() && !password.isEmpty()) {
        try {
            session.logIn(code, password);
            return ExitOk;
        } catch (const HostError& e) {
            printError(e.text());
            return ExitNotLoggedIn;
        }
    }
    if (unattended) {
        printError(QStringLiteral("无人值守运行需要 --user 用户名 和环境变量 QUORVIA_PASSWORD"));
        return ExitUsage;
    }
    LoginDialog dialog([&](const QString& user, const QString& secret) { session.logIn(user, secret); }, code);
    return dialog.exec() == QDialog::Accepted ? ExitOk : ExitNotLoggedIn;
}

} // namespace

void printError(const QString& text) { std::fprintf(stderr, "quorvia: %s\n", qUtf8Printable(text)); }

void printLines(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

QString demoPasswordSetting()
{
    const QSettings settings(QDir(defaultConfigFolder()).filePath(QStringLiteral("quorvia.ini")), QSettings::IniFormat);
    return settings.value(QStringLiteral("Demo/Password")).toString();
}

int openDatabaseAndLogIn(HostSession& session, const StartOptions& options)
{
    const QString url = options.databaseUrl.isEmpty() ? defaultDatabaseUrl() : options.databaseUrl;
    try {
        printLines(describePreparedDatabase(prepareDatabase({url, options.demoDays, demoPasswordSetting()})));
        session.openDatabase(url);
    } catch (const HostError& e) {
        printError(e.text());
        return ExitDatabaseFailed;
    }
    return logIn(session, options.userCode, options.unattended);
}

int loadModule(HostSession& session)
{
    if (session.loadModule())
        return ExitOk;
    printError(session.moduleError());
    return ExitModuleNotLoaded;
}

void prepareFrame(MainFrame& frame, HostSession& session, bool unattended)
{
    try {
        frame.setCommands(session.commands());
    } catch (const HostError& e) {
        printError(e.text());
    }
    if (!unattended)
        return;
    session.host().setMessageHandler([](const HostMessage& message) {
        printError(QStringLiteral("[%1] %2").arg(message.caption, message.text));
        return defaultMessageAnswer(message.flags);
    });
}

} // namespace qvhost
