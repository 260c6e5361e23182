// quorvia: the host application.  The command line is kept stable because
// tests and tools use it; see --help.
#include "HostDatabase.h"
#include "app/DatabaseBackup.h"
#include "app/InstallLayout.h"
#include "app/LedgerCheck.h"
#include "app/MainFrame.h"
#include "app/QuorviaStart.h"
#include "app/TourDialogs.h"
#include "report/ReportCommandLine.h"
#include "report/ReportValue.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

using namespace qvhost;

namespace {

// Without a display quorvia runs on the offscreen platform; --list-commands,
// --init-db, --check-ledger and --backup never show a window.
void chooseOffscreenPlatform(int argc, char** argv)
{
    // A platform already named in the environment is left alone.
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return;
    bool listOnly = false;
    // Prefix matches also catch the "--init-db=URL", "--report=CODE" and "--backup=FILE"
    // spellings; --report runs without a window too, so it forces offscreen like the others.
    for (int i = 1; i < argc; ++i)
        listOnly = listOnly || QByteArray(argv[i]) == "--list-commands" || QByteArray(argv[i]).startsWith("--init-db")
                   || QByteArray(argv[i]).startsWith("--report") || QByteArray(argv[i]) == "--check-ledger"
                   || QByteArray(argv[i]).startsWith("--backup");
    // Otherwise offscreen is chosen only when neither an X11 nor a Wayland display is named.
    if (listOnly || (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

bool savePng(MainFrame& frame, const QString& file)
{
    // The frame's snapshot is saved as PNG; callers turn false into ExitCommandFailed.
    if (frame.snapshot().save(file, "PNG"))
        return true;
    printError(QStringLiteral("无法写入图片 %1").arg(file));
    return false;
}

// Opens every command that has a window, one PNG per command, and the
// tour's dialogs of that window, one PNG each ("command-N-Action.png"); a
// dialog that cannot be shown is reported and passed over, and so are the
// dialogs of a command the signed-in user may not run (its window said so).
int tour(MainFrame& frame, HostSession& session, const QString& dir)
{
    // mkpath also succeeds when the folder already exists, so a rerun writes over the earlier
    // pictures.
    if (!QDir().mkpath(dir)) {
        printError(QStringLiteral("无法创建目录 %1").arg(dir));
        return ExitUsage;
    }
    for (const CommandEntry& entry : session.commands().commands) {
        if (!entry.opensWindow())
            continue;
        frame.openCommand(entry.id);
        if (!savePng(frame, QDir(dir).filePath(QStringLiteral("command-%1.png").arg(entry.id))))
            return ExitCommandFailed;
        // A command the user may not run still gets the picture of its window, but its dialogs are
        // skipped.
        if (!session.mayRun(entry.id))
            continue;
        // Without a current tab, the active top-level window is searched for the dialogs' actions
        // instead.
        QWidget* window = frame.tabs()->currentWidget() ? frame.tabs()->currentWidget() : QApplication::activeWindow();
        for (const TourDialog& dialog : tourDialogs()) {
            if (dialog.command != entry.id)
                continue;
            QString problem;
            const QString file = QStringLiteral("command-%1-%2.png").arg(entry.id).arg(dialog.action);
            // A dialog that fails only prints its reason; the tour still ends with ExitOk.
            if (!captureDialog(window, dialog.action, QDir(dir).filePath(file), problem))
                printError(problem);
        }
    }
    return ExitOk;
}

// --report CODE [--format ID] --pdf FILE: the report as a PDF, no window.
int reportToPdf(HostSession& session, const QString& code, int formatId, const QString& pdf)
{
    try {
        // The report is rendered through the logged-in session's host and library with today's
        // date. Only ReportError is caught here, so other exceptions leave main.
        const qvreport::ReportOutcome outcome =
            qvreport::renderReportToPdf(session.host(), session.library(), {code, formatId, pdf, QDate::currentDate()});
        printLines({QStringLiteral("报表 %1（%2）共 %3 页已写入 %4").arg(code, outcome.source).arg(outcome.pages).arg(pdf)});
        return ExitOk;
    } catch (const qvreport::ReportError& e) {
        printError(e.text());
        return ExitCommandFailed;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // This has to run before QApplication is built, because the platform is chosen when
    // QApplication is constructed.
    chooseOffscreenPlatform(argc, argv);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvia"));
    QApplication::setApplicationVersion(HostLibrary::DefaultFileVersion);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quorvia, the host of the finance module"));
    parser.addHelpOption();
    parser.addVersionOption();
    // The install layout, found from the executable's folder, supplies the defaults of --module
    // and --scripts.
    const InstallLayout layout = installLayoutOf(QApplication::applicationDirPath());
    const QCommandLineOption module(QStringLiteral("module"), QStringLiteral("Plug-in library to load."),
                                    QStringLiteral("PATH"), layout.modulePath);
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
                                     QStringLiteral("DIR"), layout.scriptFolder);
    const QCommandLineOption database(QStringLiteral("db"),
                                      QStringLiteral("Database URL (sqlite:/path/file.db or postgresql://user@host/db); it must "
                                                     "hold the schema already (see --init-db)."),
                                      QStringLiteral("URL"));
    const QCommandLineOption initDb(QStringLiteral("init-db"),
                                    QStringLiteral("Create and migrate the database at URL with its administrator "
                                                   "(password from QUORVIA_PASSWORD or asked), or with demo data "
                                                   "when --demo-days is given, then exit."),
                                    QStringLiteral("URL"));
    const QCommandLineOption demoDays(QStringLiteral("demo-days"),
                                      QStringLiteral("Days of demo takings: with --init-db, or on the first start of "
                                                     "the embedded database."),
                                      QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("Log in as CODE; the password comes from QUORVIA_PASSWORD."),
                                  QStringLiteral("CODE"));
    const QCommandLineOption report(QStringLiteral("report"),
                                    QStringLiteral("Render report CODE to the PDF file of --pdf, no window."),
                                    QStringLiteral("CODE"));
    const QCommandLineOption reportFormat(QStringLiteral("format"),
                                          QStringLiteral("With --report: the print format id (default: the code's default)."),
                                          QStringLiteral("ID"), QStringLiteral("0"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("With --report: the PDF file to write."),
                                 QStringLiteral("FILE"));
    const QCommandLineOption checkLedgerOption(
        QStringLiteral("check-ledger"),
        QStringLiteral("Check the bill ledger of the database (--db or the default), print it, exit: 0 balanced, 1 not."));
    const QCommandLineOption readDatabase(
        QStringLiteral("read-db"),
        QStringLiteral("A PostgreSQL hot standby of the --db database for lists and reports (default: the setting "
                       "Database/ReadUrl of quorvia.ini); reads go to the primary when it cannot be reached."),
        QStringLiteral("URL"));
    const QCommandLineOption backupOption(
        QStringLiteral("backup"),
        QStringLiteral("Copy the embedded database (--db sqlite:… or the default) into the new FILE while others keep "
                       "working, then exit."),
        QStringLiteral("FILE"));
    parser.addOptions({module, listCommands, command, screenshot, tourDir, windowMode, scripts, database, initDb,
                       demoDays, user, report, reportFormat, pdf, checkLedgerOption, backupOption, readDatabase});
    // process() itself prints help, the version or an unknown-option error, and then exits the
    // program.
    parser.process(app);

    bool numeric = false;
    const int mode = parser.value(windowMode).toInt(&numeric);
    // Zero means no --command was given. A given one must parse as a positive integer; for example
    // "--command 0" or "--command x" ends with ExitUsage.
    const int commandNo = parser.isSet(command) ? parser.value(command).toInt(&numeric) : 0;
    if (!numeric || (parser.isSet(command) && commandNo <= 0)) {
        printError(QStringLiteral("--command 和 --window-mode 需要整数"));
        return ExitUsage;
    }
    // The default "30" always parses, so only an explicit bad value such as 0 is refused, even
    // when no database will be created.
    const int days = parser.value(demoDays).toInt(&numeric);
    if (!numeric || days < 1) {
        printError(QStringLiteral("--demo-days 需要正整数"));
        return ExitUsage;
    }
    // --init-db takes precedence over every later mode. Demo days are handed over only when given
    // explicitly, which chooses demo data instead of the administrator.
    if (parser.isSet(initDb))
        return initDatabase(parser.value(initDb), parser.isSet(demoDays) ? std::optional<int>(days) : std::nullopt);
    const int formatId = parser.value(reportFormat).toInt(&numeric);
    // The format is checked only with --report. Its default 0 passes; a negative or non-numeric
    // id, a blank code or a missing --pdf fails.
    if (parser.isSet(report) && (!parser.isSet(pdf) || parser.value(report).trimmed().isEmpty() || !numeric || formatId < 0)) {
        printError(QStringLiteral("--report 需要报表编码和 --pdf 文件，--format 需要非负整数"));
        return ExitUsage;
    }
    // The ledger check and the backup run before any session exists; an empty --db value stands
    // for the default database.
    if (parser.isSet(checkLedgerOption))
        return checkLedger(parser.value(database));
    if (parser.isSet(backupOption))
        return backupDatabase(parser.value(database), parser.value(backupOption));

    SessionOptions options;
    options.modulePath = parser.value(module);
    options.scriptsDir = parser.value(scripts);
    options.windowMode = mode;
    // The session takes only the module, script and window settings here; the database and the
    // login follow in openDatabaseAndLogIn.
    HostSession session(options);
    StartOptions start;
    start.databaseUrl = parser.value(database);
    // An explicit --read-db takes precedence over the read URL from quorvia.ini.
    start.readDatabaseUrl = parser.isSet(readDatabase) ? parser.value(readDatabase) : readDatabaseSetting();
    start.demoDays = days;
    start.userCode = parser.value(user);
    // Runs that must finish without a person never ask for a login, and they answer message boxes
    // themselves.
    start.unattended = parser.isSet(tourDir) || parser.isSet(screenshot) || parser.isSet(report);
    // Listing commands needs only the module, so it skips the database and the login.
    if (!parser.isSet(listCommands)) {
        if (const int opened = openDatabaseAndLogIn(session, start); opened != ExitOk)
            return opened;
    }
    // A report needs the logged-in database but not the module, so it exits before the module
    // loads.
    if (parser.isSet(report))
        return reportToPdf(session, parser.value(report).trimmed(), formatId, parser.value(pdf));
    if (const int loaded = loadModule(session); loaded != ExitOk)
        return loaded;

    if (parser.isSet(listCommands)) {
        try {
            std::printf("%s\n", qUtf8Printable(session.commandListText()));
        } catch (const HostError& e) {
            printError(e.text());
            return ExitCommandFailed;
        }
        return ExitOk;
    }

    // Closing document windows in separate-window mode must not end the program; the loop ends
    // only through the frame's closed signal connected below.
    QApplication::setQuitOnLastWindowClosed(false);
    MainFrame frame(session);
    QObject::connect(&frame, &MainFrame::closed, &app, &QApplication::quit);
    int errorsShown = 0;
    // prepareFrame counts error message boxes into errorsShown during unattended runs; the
    // screenshot step turns a nonzero count into failure.
    prepareFrame(frame, session, start.unattended, &errorsShown);
    frame.show();

    if (parser.isSet(tourDir)) {
        // The tour runs before app.exec(). Each capture pumps events itself, and the tour's code
        // is returned without the main loop ever running.
        const int code = tour(frame, session, parser.value(tourDir));
        frame.close();
        return code;
    }
    int exitCode = ExitOk;
    // This is deferred until the event loop runs, so the frame is already shown when the command
    // opens. A failed command only sets the exit code; the program keeps running unless a
    // screenshot was asked for.
    QTimer::singleShot(0, &frame, [&] {
        if (commandNo > 0 && !frame.openCommand(commandNo))
            exitCode = ExitCommandFailed;
        if (!parser.isSet(screenshot))
            return;
        // The module's window is adopted as a tab by a queued call: snap after it.
        QTimer::singleShot(0, &frame, [&] {
            // A window that showed an error is no good picture of it.
            if (!savePng(frame, parser.value(screenshot)) || errorsShown > 0)
                exitCode = ExitCommandFailed;
            frame.close();
        });
    });
    const int loopCode = app.exec();
    // A failure recorded by the deferred steps takes precedence over the loop's own result.
    return exitCode != ExitOk ? exitCode : loopCode;
}
