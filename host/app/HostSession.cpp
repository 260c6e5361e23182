/*
 * HostSession ties one host application, its library and one module together. The constructor
 * builds the host and library, attaches the library and registers the built-in extensions and
 * modules. The destructor unloads the module, unregisters all of them and detaches the library
 * last. openDatabase comes before logIn, which adds the per-user privilege and grid-layout
 * services that mayRun and the module then use. The module is driven by command numbers through
 * execute and run.
 */
#include "app/HostSession.h"

#include "ConditionDialog.h"
#include "DataPicker.h"
#include "invoice/BillPrinting.h"
#include "tools/IdCardReader.h"
#include "tools/PosClient.h"
#include "HostResources.h"
#include "tools/InvoiceTools.h"
#include "LoginService.h"
#include "tools/PosTools.h"
#include "connection/QvDbConnection.h"
#include "Workstation.h"
#include "report/ReportService.h"

#include <QDir>
#include <QSettings>

namespace qvhost {

HostSession::HostSession(const SessionOptions& options) : m_module(options.modulePath)
{
    HostOptions hostOptions;
    hostOptions.windowMode = options.windowMode;
    hostOptions.paths = options.paths;
    m_host = HostApplication::create(hostOptions);

    LibraryOptions libraryOptions = options.library;
    libraryOptions.scriptsDir = options.scriptsDir;
    // The default log goes into the log folder the created host reports, not the raw
    // options.paths.
    if (libraryOptions.logFile.isEmpty())
        libraryOptions.logFile = QDir(m_host->options().paths.logFolder).filePath(QStringLiteral("quorvia.jsonl"));
    m_library = HostLibrary::create(libraryOptions);
    m_library->setResModule(registerHostResources());
    registerPrograms(*m_library.get());
    m_host->setLibrary(m_library.get());

    const QString settingsFile = options.settingsFile.isEmpty()
                                     ? QDir(defaultConfigFolder()).filePath(QStringLiteral("quorvia.ini"))
                                     : options.settingsFile;
    // Each call opens the INI file again, so a changed key is seen at the next read. settingsFile
    // is captured by value, so the lambdas stay usable after the constructor returns.
    const auto setting = [settingsFile](const QString& key) {
        return QSettings(settingsFile, QSettings::IniFormat).value(key).toString();
    };
    // One card terminal: the POS tool's panel and the module's client share it.
    auto terminal = std::make_shared<SimulatedCardTerminal>();
    m_posTools = QvPtr<IQVExtention>::adopt(new PosToolsExtension(terminal));
    m_posClient = QvPtr<IQVExtention>::adopt(new PosClientService(
        terminal, [setting] { return cardTerminalFaultFromText(setting(QStringLiteral("CardTerminal/Fault"))); }));
    m_host->registerExtension(PosClientService::Name, m_posClient.get());
    m_idCard = QvPtr<IQVExtention>::adopt(
        new IdCardService([setting] { return setting(QStringLiteral("IDCard/CardNumber")); }, libraryCardLookup(*m_library.get())));
    m_host->registerExtension(IdCardService::Name, m_idCard.get());
    m_invoiceTools = QvPtr<IQVExtention>::adopt(new InvoiceToolsExtension(m_host.get()));
    m_host->registerExtension(PosToolsExtension::Name, m_posTools.get());
    m_host->registerExtension(InvoiceToolsExtension::Name, m_invoiceTools.get());
    m_dataPicker = QvPtr<IQVExtention>::adopt(new DataPickerService(libraryPickQuery(*m_library.get()),
                                                                      libraryPickScripts(*m_library.get(), options.scriptsDir)));
    m_host->registerExtension(DataPickerService::Name, m_dataPicker.get());
    m_reports = QvPtr<IQVExtention>::adopt(
        new qvreport::ReportService(qvreport::hostReportServices(m_host.get(), m_library.get())));
    m_host->registerExtension(qvreport::ReportService::Name, m_reports.get());
    m_bills = QvPtr<IQVExtention>::adopt(new BillPrintModule(hostBillPrintServices(m_host.get(), m_library.get())));
    // BillPrintModule and ConditionService are registered as modules, not extensions; the
    // destructor matches this with unregisterModule.
    m_host->registerModule(BillPrintModule::Name, m_bills.get());
    m_conditions = QvPtr<IQVExtention>::adopt(new ConditionService(libraryConditionServices(*m_host.get(), *m_library.get())));
    m_host->registerModule(ConditionService::Name, m_conditions.get());
}

HostSession::~HostSession()
{
    unloadModule();
    m_host->unregisterExtension(PosToolsExtension::Name);
    m_host->unregisterExtension(InvoiceToolsExtension::Name);
    m_host->unregisterExtension(DataPickerService::Name);
    m_host->unregisterExtension(qvreport::ReportService::Name);
    m_host->unregisterExtension(PosClientService::Name);
    m_host->unregisterExtension(IdCardService::Name);
    m_host->unregisterModule(BillPrintModule::Name);
    m_host->unregisterModule(ConditionService::Name);
    // m_privileges and m_gridConfig are set only by a successful logIn, so they are unregistered
    // only then.
    if (m_privileges)
        m_host->unregisterExtension(PrivilegeService::Name);
    if (m_gridConfig)
        m_host->unregisterExtension(GridConfigService::Name);
    m_host->setLibrary(nullptr);
}

void HostSession::openDatabase(const QString& url, const QString& standbyUrl)
{
    m_library->openDatabase(url, standbyUrl);
    m_databaseUrl = m_library->database()->safeUrl();
}

void HostSession::logIn(const QString& code, const QString& password)
{
    qvdb::Connection* database = m_library->database();
    // The database must already be open through openDatabase.
    if (!database)
        throw HostError(QStringLiteral("数据库没有连接，不能登录"));
    const Workstation station = currentWorkstation();
    LoginRecord record;
    try {
        record = qvhost::logIn(*database, code, password, station.name, station.ip);
    } catch (const LoginRefused& refused) {
        // Who tried where and when (the record's time), never the password.
        const std::optional<QString> usable = loginCodeOf(code);
        m_library->log().write({QDateTime(), 5, QStringLiteral("Quorvia"), QStringLiteral("登录"), QStringLiteral("登录失败"),
                                QStringLiteral("用户[%1]在工作站[%2]登录失败: %3")
                                    .arg(usable ? *usable : QStringLiteral("(无效的用户名)"), station.name, refused.text())});
        throw;
    }
    m_host->setUser(record.user);
    for (auto it = record.values.cbegin(); it != record.values.cend(); ++it)
        m_library->setLoginValue(it.key(), it.value());
    // The parameter owner is the user id paired with the HostId login value as an integer; a
    // missing value gives 0.
    m_library->setParameterOwner({record.user.id, record.values.value(QStringLiteral("HostId")).toInt()});
    m_privileges = makeObject<PrivilegeService>(record.rights);
    m_host->registerExtension(PrivilegeService::Name, m_privileges.get());
    HostLibrary& library = *m_library.get();
    // The store asks the library for its database at each use instead of keeping one connection,
    // and it captures the library by reference.
    m_gridConfig = makeObject<GridConfigService>(
        std::make_shared<GridLayoutStore>([&library] { return library.database(); }, record.user.id));
    m_host->registerExtension(GridConfigService::Name, m_gridConfig.get());
    m_library->log().write({QDateTime(), 0, QStringLiteral("Quorvia"), QStringLiteral("登录"), QStringLiteral("登录"),
                            QStringLiteral("%1 (%2) 登录").arg(record.user.name, record.user.code)});
}

bool HostSession::mayRun(int32_t command)
{
    // Before a login no privilege service exists, and every command is allowed.
    if (!m_privileges)
        return true;
    QvPtr<IUnknown> intf;
    int32_t given = 0;
    check(m_privileges->GetInterface(intf.out(), 0, QvWide(PrivilegeService::Name).in(), &given), m_privileges.get());
    const QvPtr<IQVPrivileges> privileges = intf.query<IQVPrivileges>(IID_IQVPrivileges);
    // A privilege object without the IQVPrivileges interface refuses every command.
    if (!privileges)
        return false;
    WordBool allowed = QvFalse;
    check(privileges->CanRun(command, QvWide(m_moduleName).in(), -1, &allowed), privileges.get());
    return allowed != 0;
}

bool HostSession::loadModule()
{
    // When loading fails, m_moduleName stays empty, so unloadModule unregisters nothing.
    if (!m_module.load(m_host.get()))
        return false;
    m_moduleName = m_module.name();
    m_host->registerModule(m_moduleName, m_module.extension());
    return true;
}

QString HostSession::commandListText()
{
    QString text;
    // Command -1 makes the module write its command list into text; the module's return value is
    // not used.
    m_module.execute(-1, 0, &text);
    return text;
}

int32_t HostSession::openCommand(int32_t command, const QString& text)
{
    // execute takes the text in and out, so a copy is passed and the caller's string is left
    // unchanged.
    QString inOut = text;
    return m_module.execute(command, 0, &inOut);
}

bool HostSession::askModuleToClose()
{
    if (!m_module.isLoaded())
        return true;
    // Command -7 asks the module whether it may close, and an answer of 3 keeps it open. Otherwise
    // -8 prepares it for termination.
    if (m_module.run(-7, 0, nullptr) == 3)
        return false;
    m_module.run(-8, 0, nullptr);
    return true;
}

void HostSession::unloadModule()
{
    // The name is cleared afterwards, so a later call, such as the one in the destructor, does not
    // unregister again.
    if (!m_moduleName.isEmpty())
        m_host->unregisterModule(m_moduleName);
    m_moduleName.clear();
    m_module.unload();
}

} // namespace qvhost
