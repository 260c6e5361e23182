// One running host: the application object, its library, the tool
// plug-ins and the loaded module.  Used by quorvia with and without a frame.
#pragma once

#include "app/CommandList.h"
#include "GridConfig.h"
#include "HostApplication.h"
#include "HostLibrary.h"
#include "PluginLibrary.h"
#include "Privileges.h"

#include <memory>

namespace qvhost {

struct SessionOptions {
    QString modulePath;
    QString scriptsDir;
    int32_t windowMode = 1;
    LibraryOptions library;  // scriptsDir is taken from above
    HostPaths paths;
    // The simulated devices' settings ([CardTerminal] Fault = none, offline or
    // decline; [IDCard] CardNumber), read at each use; empty: quorvia.ini of
    // the XDG config folder.
    QString settingsFile;
};

class HostSession {
public:
    explicit HostSession(const SessionOptions& options);
    ~HostSession();

    HostApplication& host() { return *m_host.get(); }
    HostLibrary& library() { return *m_library.get(); }
    PluginLibrary& module() { return m_module; }

    // Loads the module and registers it under its name; false with
    // moduleError() when it cannot be loaded.
    bool loadModule();
    QString moduleError() const { return m_module.errorString(); }
    // Host command -1: the module's command list text.
    QString commandListText();
    CommandList commands() { return parseCommandList(commandListText()); }
    // Opens command N; throws HostError with the module's text on failure.
    int32_t openCommand(int32_t command, const QString& text = QString());
    // Host commands -7 and -8; false when the module refuses to close.
    // A failing call throws HostError.
    bool askModuleToClose();
    void unloadModule();

    // Opens the database the library and the login work on; throws HostError.
    // `standbyUrl`: a PostgreSQL hot standby for the read side (see
    // HostLibrary::openDatabase); empty: reads go to `url` as well.
    void openDatabase(const QString& url, const QString& standbyUrl = QString());
    QString databaseUrl() const { return m_databaseUrl; }
    // Checks the login against the database's users; on success sets the
    // user record, the login values, the privilege service and the user's
    // grid-layout service.  Throws LoginRefused ("用户名或密码错误") or
    // HostError; a refusal changes nothing.
    void logIn(const QString& code, const QString& password);
    bool loggedIn() const { return static_cast<bool>(m_privileges); }
    // Whether the privilege service lets the logged-in user run the module's
    // command N (without a login nothing is refused here: the module asks).
    bool mayRun(int32_t command);

private:
    QvPtr<HostApplication> m_host;
    QvPtr<HostLibrary> m_library;
    QvPtr<IQVExtention> m_posTools;
    QvPtr<IQVExtention> m_invoiceTools;
    QvPtr<IQVExtention> m_dataPicker;
    QvPtr<IQVExtention> m_reports;   // the report engine "Qv.Print"
    QvPtr<IQVExtention> m_posClient;  // the card terminal "IQVPOSClient"
    QvPtr<IQVExtention> m_idCard;     // the card reader "IQVIDCard"
    QvPtr<IQVExtention> m_bills;      // the bill printing module "QV.Rate"
    QvPtr<IQVExtention> m_conditions; // the condition dialog module "QV.System"
    QvPtr<PrivilegeService> m_privileges;
    QvPtr<GridConfigService> m_gridConfig;
    PluginLibrary m_module;
    QString m_moduleName;
    QString m_databaseUrl;
};

} // namespace qvhost
