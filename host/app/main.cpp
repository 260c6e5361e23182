// quorvia: the host application.  The command line is kept stable because
// tests and tools use it; see --help.
#include "HostSession.h"
#include "MainFrame.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>

#include <cstdio>

using namespace qvhost;

namespace {

enum ExitCode { Ok = 0, Usage = 1, ModuleNotLoaded = 2, CommandFailed = 3 };

// Without a display quorvia runs on the offscreen platform; --list-commands
// never shows a window.
void chooseOffscreenPlatform(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    bool listOnly = false;
    for (int i = 1; i < argc; ++i)
        listOnly = listOnly || QByteArray(argv[i]) == "--list-commands";
    if (listOnly || (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

void printError(const QString& text) { std::fprintf(stderr, "quorvia: %s\n", qUtf8Printable(text)); }

// Unattended runs answer message boxes with their default button and say so.
void answerMessagesUnattended(HostApplication& host)
{
    host.setMessageHandler([](const HostMessage& message) {
        printError(QStringLiteral("[%1] %2").arg(message.caption, message.text));
        return defaultMessageAnswer(message.flags);
    });
}

bool savePng(MainFrame& frame, const QString& file)
{
    if (frame.snapshot().save(file, "PNG"))
        return true;
    printError(QStringLiteral("无法写入图片 %1").arg(file));
    return false;
}

// Opens every command that has a window, one PNG per command.
int tour(MainFrame& frame, HostSession& session, const QString& dir)
{
    if (!QDir().mkpath(dir)) {
        printError(QStringLiteral("无法创建目录 %1").arg(dir));
        return Usage;
    }
    for (const CommandEntry& entry : session.commands().commands) {
        if (!entry.opensWindow())
            continue;
        frame.openCommand(entry.id);
        if (!savePng(frame, QDir(dir).filePath(QStringLiteral("command-%1.png").arg(entry.id))))
            return CommandFailed;
    }
    return Ok;
}

} // namespace

int main(int argc, char** argv)
{
    chooseOffscreenPlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvia"));
    QApplication::setApplicationVersion(HostLibrary::DefaultFileVersion);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvia, the host of the finance module"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Plug-in library to load."),
                                    QStringLiteral("PATH"), QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("QVFiacct.so")));
    const QCommandLineOption listCommands(QStringLiteral("list-commands"),
                                          QStringLiteral("Print the module's command list and exit."));
    const QCommandLineOption command(QStringLiteral("command"), QStringLiteral("Open command N after start."),
                                     QStringLiteral("N"));
    const QCommandLineOption screenshot(QStringLiteral("screenshot"),
                                        QStringLiteral("Write a PNG of the frame once shown, then exit."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption tourDir(QStringLiteral("tour"),
                                     QStringLiteral("Open every window command, one PNG each into DIR, exit."),
                                     QStringLiteral("DIR"));
    const QCommandLineOption windowMode(QStringLiteral("window-mode"),
                                        QStringLiteral("1 document windows as tabs, 2 separate windows."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption scripts(QStringLiteral("scripts"), QStringLiteral("Folder of the numbered scripts."),
                                     QStringLiteral("DIR"),
                                     QDir(QApplication::applicationDirPath()).filePath(QStringLiteral("scripts")));
    parser.addOptions({module, listCommands, command, screenshot, tourDir, windowMode, scripts});
    parser.process(app);

    bool numeric = false;
    const int mode = parser.value(windowMode).toInt(&numeric);
    const int commandNo = parser.isSet(command) ? parser.value(command).toInt(&numeric) : 0;
    if (!numeric || (parser.isSet(command) && commandNo <= 0)) {
        printError(QStringLiteral("--command 和 --window-mode 需要整数"));
        return Usage;
    }

    SessionOptions options;
    options.modulePath = parser.value(module);
    options.scriptsDir = parser.value(scripts);
    options.windowMode = mode;
    HostSession session(options);
    if (!session.loadModule()) {
        printError(session.moduleError());
        return ModuleNotLoaded;
    }

    if (parser.isSet(listCommands)) {
        try {
            std::printf("%s\n", qUtf8Printable(session.commandListText()));
        } catch (const HostError& e) {
            printError(e.text());
            return CommandFailed;
        }
        return Ok;
    }

    QApplication::setQuitOnLastWindowClosed(false);
    MainFrame frame(session);
    QObject::connect(&frame, &MainFrame::closed, &app, &QApplication::quit);
    try {
        frame.setCommands(session.commands());
    } catch (const HostError& e) {
        printError(e.text());
    }
    const bool unattended = parser.isSet(tourDir) || parser.isSet(screenshot);
    if (unattended)
        answerMessagesUnattended(session.host());
    frame.show();

    if (parser.isSet(tourDir)) {
        const int code = tour(frame, session, parser.value(tourDir));
        frame.close();
        return code;
    }
    int exitCode = Ok;
    QTimer::singleShot(0, &frame, [&] {
        if (commandNo > 0 && !frame.openCommand(commandNo))
            exitCode = CommandFailed;
        if (!parser.isSet(screenshot))
            return;
        // The module's window is adopted as a tab by a queued call: snap after it.
        QTimer::singleShot(0, &frame, [&] {
            if (!savePng(frame, parser.value(screenshot)))
                exitCode = CommandFailed;
            frame.close();
        });
    });
    const int loopCode = app.exec();
    return exitCode != Ok ? exitCode : loopCode;
}
