#include "HostSession.h"

#include "InvoiceTools.h"
#include "PosTools.h"

#include <QDir>

namespace qvhost {

HostUser HostSession::localLogin()
{
    return {0, QStringLiteral("system"), QStringLiteral("system"), QDateTime::currentDateTime()};
}

HostSession::HostSession(const SessionOptions& options) : m_module(options.modulePath)
{
    HostOptions hostOptions;
    hostOptions.windowMode = options.windowMode;
    hostOptions.user = localLogin();
    hostOptions.paths = options.paths;
    m_host = HostApplication::create(hostOptions);

    LibraryOptions libraryOptions = options.library;
    libraryOptions.scriptsDir = options.scriptsDir;
    if (libraryOptions.logFile.isEmpty())
        libraryOptions.logFile = QDir(m_host->options().paths.logFolder).filePath(QStringLiteral("quorvia.jsonl"));
    m_library = HostLibrary::create(libraryOptions);
    m_library->setLoginValue(QStringLiteral("EmpNo"), hostOptions.user.code);
    m_library->setLoginValue(QStringLiteral("EmpName"), hostOptions.user.name);
    m_host->setLibrary(m_library.get());

    m_posTools = QvPtr<IQVExtention>::adopt(new PosToolsExtension);
    m_invoiceTools = QvPtr<IQVExtention>::adopt(new InvoiceToolsExtension(m_host.get()));
    m_host->registerExtension(PosToolsExtension::Name, m_posTools.get());
    m_host->registerExtension(InvoiceToolsExtension::Name, m_invoiceTools.get());
}

HostSession::~HostSession()
{
    unloadModule();
    m_host->unregisterExtension(PosToolsExtension::Name);
    m_host->unregisterExtension(InvoiceToolsExtension::Name);
    m_host->setLibrary(nullptr);
}

bool HostSession::loadModule()
{
    if (!m_module.load(m_host.get()))
        return false;
    m_moduleName = m_module.name();
    m_host->registerModule(m_moduleName, m_module.extension());
    return true;
}

QString HostSession::commandListText()
{
    QString text;
    m_module.execute(-1, 0, &text);
    return text;
}

int32_t HostSession::openCommand(int32_t command, const QString& text)
{
    QString inOut = text;
    return m_module.execute(command, 0, &inOut);
}

bool HostSession::askModuleToClose()
{
    if (!m_module.isLoaded())
        return true;
    if (m_module.run(-7, 0, nullptr) == 3)
        return false;
    m_module.run(-8, 0, nullptr);
    return true;
}

void HostSession::unloadModule()
{
    if (!m_moduleName.isEmpty())
        m_host->unregisterModule(m_moduleName);
    m_moduleName.clear();
    m_module.unload();
}

} // namespace qvhost
