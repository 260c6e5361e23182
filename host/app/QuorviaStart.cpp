/*
 * Start-up steps of quorvia: preparing and opening the database, logging in from the environment
 * or a dialog, loading the module, wiring the frame, and creating a new database. Most steps print
 * their failure on stderr and answer an exit code.
 */
#include "app/QuorviaStart.h"

#include "HostDatabase.h"
#include "app/LoginDialog.h"
#include "LoginService.h"
#include "app/MainFrame.h"

#include <QDir>
#include <QSettings>

#include <cstdio>
#include <iostream>
#include <string>

#include <termios.h>
#include <unistd.h>

namespace qvhost {

namespace {

int logIn(HostSession& session, const QString& code, bool unattended)
{
    // An environment login needs both a user code and QUORVIA_PASSWORD. When either is missing, an
    // unattended run stops with ExitUsage and an interactive run falls back to the dialog,
    // prefilled with the code.
    const QString password = qEnvironmentVariable("QUORVIA_PASSWORD");
    if (!code.isEmpty() && !password.isEmpty()) {
        try {
            session.logIn(code, password);
            return ExitOk;
        } catch (const HostError& e) {
            printError(e.text());
            // A refused environment login is not retried through the dialog.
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

// Reads one line from the terminal without showing it.
QString readHidden(const QString& prompt)
{
    std::fprintf(stderr, "%s", qUtf8Printable(prompt));
    std::fflush(stderr);
    termios saved{};
    // When stdin is not a terminal, tcgetattr fails and the line is read with the echo settings
    // unchanged.
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // TCSAFLUSH drops input typed before the prompt; the saved settings restore echo after the
        // line is read.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    std::getline(std::cin, line);
    if (terminal)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The user's newline was not echoed, so one is printed to end the prompt line.
    std::fprintf(stderr, "\n");
    return QString::fromStdString(line);
}

} // namespace

QString administratorPassword()
{
    const QString fromEnvironment = qEnvironmentVariable("QUORVIA_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    // Without the environment value or a terminal to ask, no password can be obtained, so creation
    // fails here.
    if (!isatty(STDIN_FILENO))
        throw HostError(QStringLiteral("新建数据库需要管理员 admin 的密码: 请设置环境变量 QUORVIA_PASSWORD，或在终端中运行"));
    const QString first = readHidden(QStringLiteral("管理员 admin 的新密码: "));
    const QString second = readHidden(QStringLiteral("再输入一次: "));
    if (first != second)
        throw HostError(QStringLiteral("两次输入的密码不一致"));
    return first;
}

void printError(const QString& text) { std::fprintf(stderr, "quorvia: %s\n", qUtf8Printable(text)); }

void printLines(const QStringList& lines)
{
    for (const QString& line : lines)
        std::printf("%s\n", qUtf8Printable(line));
    std::fflush(stdout);
}

QString demoPasswordSetting()
{
    // quorvia.ini is read afresh on each call; a missing key gives an empty string.
    const QSettings settings(QDir(defaultConfigFolder()).filePath(QStringLiteral("quorvia.ini")), QSettings::IniFormat);
    return settings.value(QStringLiteral("Demo/Password")).toString();
}

QString readDatabaseSetting()
{
    const QSettings settings(QDir(defaultConfigFolder()).filePath(QStringLiteral("quorvia.ini")), QSettings::IniFormat);
    return settings.value(QStringLiteral("Database/ReadUrl")).toString().trimmed();
}

namespace {

QStringList describeReadSide(const HostLibrary& library, const QString& standbyUrl)
{
    if (standbyUrl.isEmpty())
        return {};
    // With a standby given, exactly one line reports whether reads really go to it or have fallen
    // back to the main database.
    if (library.readsFromStandby())
        return {QStringLiteral("列表和报表从备用服务器读取: %1").arg(library.readDatabase()->safeUrl())};
    return {QStringLiteral("备用服务器 %1 不可用，列表和报表改从主库读取（原因见日志）").arg(urlWithoutPassword(standbyUrl))};
}

} // namespace

int openDatabaseAndLogIn(HostSession& session, const StartOptions& options)
{
    DatabaseSetup setup;
    // Without --db the default embedded database is used; a given URL is set up as an existing
    // database.
    setup.url = options.databaseUrl.isEmpty() ? defaultDatabaseUrl() : options.databaseUrl;
    setup.use = options.databaseUrl.isEmpty() ? DatabaseUse::DefaultEmbedded : DatabaseUse::Existing;
    setup.demoDays = options.demoDays;
    setup.demoPasswordSetting = demoPasswordSetting();
    try {
        // Preparing, opening and reporting share one catch, so any HostError among them ends with
        // ExitDatabaseFailed before a login is tried.
        printLines(describePreparedDatabase(prepareDatabase(setup)));
        session.openDatabase(setup.url, options.readDatabaseUrl);
        printLines(describeReadSide(session.library(), options.readDatabaseUrl));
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

void prepareFrame(MainFrame& frame, HostSession& session, bool unattended, int* errorsShown)
{
    try {
        // A failing command list is only printed, and preparation goes on.
        frame.setCommands(session.commands());
    } catch (const HostError& e) {
        printError(e.text());
    }
    if (!unattended)
        return;
    // Unattended runs replace the frame's handler: messages go to stderr, and each one with error
    // icon bits increments *errorsShown when a counter is given. The answer comes from
    // defaultMessageAnswer.
    session.host().setMessageHandler([errorsShown](const HostMessage& message) {
        printError(QStringLiteral("[%1] %2").arg(message.caption, message.text));
        constexpr int32_t IconMask = 0xF0, ErrorIcon = 0x10;
        if (errorsShown && (message.flags & IconMask) == ErrorIcon)
            ++*errorsShown;
        return defaultMessageAnswer(message.flags);
    });
}

int initDatabase(const QString& url, std::optional<int> demoDays)
{
    DatabaseSetup setup;
    setup.url = url;
    setup.use = DatabaseUse::Initialise;
    // A day count both turns demo data on and sets the days; without one, days are 0.
    setup.demoData = demoDays.has_value();
    setup.demoDays = demoDays.value_or(0);
    setup.demoPasswordSetting = demoPasswordSetting();
    // The password is requested through this callback, so prepareDatabase decides whether it is
    // needed.
    setup.administratorPassword = administratorPassword;
    try {
        printLines(describePreparedDatabase(prepareDatabase(setup)));
    } catch (const HostError& e) {
        printError(e.text());
        return ExitDatabaseFailed;
    }
    return ExitOk;
}

} // namespace qvhost
