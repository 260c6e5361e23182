/*
 * Builds the host the module's tests run against: a host library whose command answers a test can
 * fix in advance, wired to a host application whose configuration lives in a temporary folder. It
 * also provides the fixture that starts the module before each test and stops it after.
 * TAnsweringLibrary records every host command it receives and hands any command without a fixed
 * answer to the real library.
 */
#include "ModuleTestHost.h"

#include "entry/uModuleEntry.h"
#include "frame/uIApplication.h"

namespace qvtest {

QvPtr<TAnsweringLibrary> TAnsweringLibrary::create(const qvhost::LibraryOptions& options)
{
    return QvPtr<TAnsweringLibrary>::adopt(new TAnsweringLibrary(options));
}

void TAnsweringLibrary::answer(const QString& command, bool done, const QString& text)
{
    // A later answer for the same command text replaces the earlier one.
    m_answers[command] = {done, text};
}

int32_t TAnsweringLibrary::HostCommand(const char16_t* Command, WideString* Answer)
{
    const QString command = QvWide::toQString(Command);
    // Every command is recorded, whether or not it has a fixed answer, so a test can check what
    // was asked.
    m_commands.append(command);
    const auto it = m_answers.find(command);
    if (it == m_answers.end())
        return HostLibrary::HostCommand(Command, Answer);
    QvSetOut(Answer, it->second.second);
    // A fixed answer returns 1 when done and 0 otherwise.
    return it->second.first ? 1 : 0;
}

TTestHost::TTestHost(const qvhost::HostOptions& options)
{
    qvhost::LibraryOptions libraryOptions;
    // The log file "-" is what lets logged() read the records back from memory.
    libraryOptions.logFile = QStringLiteral("-");
    libraryOptions.configDir = m_config.path();
    library = TAnsweringLibrary::create(libraryOptions);
    app = qvhost::HostApplication::create(options);
    app->setLibrary(library.get());
}

QList<qvhost::LogRecord> TTestHost::logged(const QString& title) const
{
    QList<qvhost::LogRecord> found;
    for (const qvhost::LogRecord& record : library->log().records())
        if (record.title == title)
            found.append(record);
    return found;
}

void ModuleTest::SetUp()
{
    StartFiacctModule();
}

void ModuleTest::TearDown()
{
    StopFiacctModule();
}

} // namespace qvtest
