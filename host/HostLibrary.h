// The host library object handed to plug-ins (IQVLibrary3): scripts by
// number, parameters, log, XML documents, lookup tables, host commands,
// login values, amounts in words, workstation data and resource texts.
#pragma once

#include "DbObjects.h"
#include "HostLog.h"
#include "ParameterStore.h"
#include "QvComObject.h"
#include "QvReserved.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <memory>

namespace qvdb {
class CallLayer;
class Connection;
} // namespace qvdb

namespace qvhost {

struct LibraryOptions {
    QString scriptsDir;   // numbered scripts "<n>.sql", "sqlite/<n>.sql", "postgresql/<n>.sql"
    QString configDir;    // parameters.ini; empty: the XDG config folder
    QString logFile;      // JSON lines; empty: "<XDG state>/log/quorvia.jsonl"; "-": memory only
};

class HostLibrary : public ComObject<IQVLibrary3> {
public:
    static constexpr double DefaultVersion = 8.0;
    static inline const QString DefaultFileVersion = QStringLiteral("8.0.0.64");

    static QvPtr<HostLibrary> create(const LibraryOptions& options = {});

    // GetVersion answers a double (major.minor: 8.0); what a feature
    // needs is decided on the four-part file version ("8.0.0.64").
    void setVersion(double version) { m_version = version; }
    void setFileVersion(const QString& version) { m_fileVersion = version; }
    QString fileVersion() const { return m_fileVersion; }

    // Scripts by number: an override set here, else "<backend>/<n>.sql",
    // else "<n>.sql" of the scripts folder; a missing one answers a text
    // saying so ("脚本[n]不存在"), as the module expects.
    void setScriptsDir(const QString& dir) { m_scriptsDir = dir; }
    void setScript(int32_t number, const QString& text) { m_scripts.insert(number, text); }
    QString script(int32_t number) const;
    // "sqlite" or "postgresql", from the database URL; "sqlite" without one.
    QString scriptBackend() const;

    void setParameterStore(std::unique_ptr<ParameterStore> store) { m_parameters = std::move(store); }
    void setParameter(int32_t product, int32_t program, int32_t number, int32_t kind, const QString& value);
    QString parameter(int32_t product, int32_t program, int32_t number, int32_t kind) const;
    // Whose saved values GetParameter answers first (set at login).
    void setParameterOwner(const ParameterOwner& owner) { m_parameterOwner = owner; }

    HostLog& log() { return *m_log; }

    // Opens the main and the read-only read-side connection to a database
    // URL ("sqlite:/path/file.db", "postgresql://user@host/db"); from then on
    // parameters come from the database's system parameters.  With
    // `standbyUrl` (PostgreSQL only) the read side (lookups, report data, the
    // module's read connection) goes to that hot standby; when the standby
    // cannot serve, it goes to the primary and a log record says why.
    // Throws HostError when the database cannot be opened.
    void openDatabase(const QString& url, const QString& standbyUrl = QString());
    void closeDatabase();
    QString connectionName() const;
    // The main connection; null without a database.
    qvdb::Connection* database() const { return m_main.get(); }
    // The read-only read-side connection; null without a database.
    qvdb::Connection* readDatabase() const { return m_read.get(); }
    // The URL of the read side that GetSecondaryConnection hands out.
    QString readDatabaseUrl() const { return m_readUrl; }
    // True when a standby was asked for and the read side is on it.
    bool readsFromStandby() const { return m_readsFromStandby; }
    void setConnectionMode(int32_t mode) { m_connectionMode = mode; }
    void setLookupQuery(LookupQuery query) { m_lookupQuery = std::move(query); }

    void setDebug(bool on) { m_debug = on; }
    void setTimeOut(int seconds) { m_timeOut = seconds; }
    void setProgram(const QString& module, int32_t command, int32_t kind, int32_t icon);
    // Slot 20: not 0 once the host registered its resource tree (":/qvres").
    void setResModule(QvHandle module) { m_resModule = module; }
    void setReportConfigId(int32_t report, int32_t configId) { m_reportConfigs.insert(report, configId); }
    void setLoginValue(const QString& key, const QString& value) { m_loginValues.insert(key, value); }
    QString loginValue(const QString& key) const { return m_loginValues.value(key); }

    // Runs a host command; false with the error text in answer when it is not done.
    bool runCommand(const QString& command, QString* answer) const;

    // IQVInterface
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // IQVExtention
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override;
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override;
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;
    // IQVLibrary2
    QV_RESERVED(10)
    QV_RESERVED(11)
    HRESULT QV_STDCALL GetConnectionObject(IQVDbConnection** Connection) override;
    HRESULT QV_STDCALL GetConnectionMode(int32_t* Mode) override;
    HRESULT QV_STDCALL GetConnectionString(WideString* Text) override;
    HRESULT QV_STDCALL GetDebug(WordBool* Flag) override;
    QV_RESERVED(16)
    QV_RESERVED(17)
    QV_RESERVED(18)
    QV_RESERVED(19)
    HRESULT QV_STDCALL GetResModule(QvHandle* Module) override;
    HRESULT QV_STDCALL NewLookupTable(IQVLookupTable** Table) override;
    HRESULT QV_STDCALL NewXMLDocument(TQVXMLDocument** Document) override;
    QV_RESERVED(23)
    QV_RESERVED(24)
    QV_RESERVED(25)
    HRESULT QV_STDCALL GetScript(int32_t ScriptNo, WideString* Text) override;
    QV_RESERVED(27)
    QV_RESERVED(28)
    QV_RESERVED(29)
    QV_RESERVED(30)
    QV_RESERVED(31)
    HRESULT QV_STDCALL GetParameter(int32_t ProductID, int32_t ProgramID, int32_t ParamNo, int32_t Kind,
                                    WideString* Text) override;
    QV_RESERVED(33)
    QV_RESERVED(34)
    HRESULT QV_STDCALL GetResourceText(const char16_t* Name, int32_t Flag, WideString* Text) override;
    HRESULT QV_STDCALL GetLoginValue(const char16_t* Key, WideString* Text) override;
    HRESULT QV_STDCALL Log(int32_t Level, const char16_t* Module, const char16_t* Source, const char16_t* Title,
                           const char16_t* Text) override;
    QV_RESERVED(38)
    QV_RESERVED(39)
    QV_RESERVED(40)
    QV_RESERVED(41)
    QV_RESERVED(42)
    QV_RESERVED(43)
    QV_RESERVED(44)
    QV_RESERVED(45)
    HRESULT QV_STDCALL AmountToText(int32_t Style, double Value, WideString* Text) override;
    QV_RESERVED(47)
    QV_RESERVED(48)
    QV_RESERVED(49)
    QV_RESERVED(50)
    QV_RESERVED(51)
    QV_RESERVED(52)
    QV_RESERVED(53)
    QV_RESERVED(54)
    QV_RESERVED(55)
    QV_RESERVED(56)
    QV_RESERVED(57)
    QV_RESERVED(58)
    QV_RESERVED(59)
    QV_RESERVED(60)
    QV_RESERVED(61)
    QV_RESERVED(62)
    int32_t QV_STDCALL HostCommand(const char16_t* Command, WideString* Answer) override;
    QV_RESERVED(64)
    QV_RESERVED(65)
    QV_RESERVED(66)
    QV_RESERVED(67)
    QV_RESERVED(68)
    QV_RESERVED(69)
    QV_RESERVED(70)
    QV_RESERVED(71)
    QV_RESERVED(72)
    QV_RESERVED(73)
    QV_RESERVED(74)
    HRESULT QV_STDCALL GetHostName(WideString* Text) override;
    HRESULT QV_STDCALL GetHostIp(WideString* Text) override;
    HRESULT QV_STDCALL GetHostMac(WideString* Text) override;
    QV_RESERVED(78)
    // IQVLibrary3
    QV_RESERVED(79)
    QV_RESERVED(80)
    HRESULT QV_STDCALL GetSecondaryConnection(IQVDbConnection** Connection) override;

protected:
    explicit HostLibrary(const LibraryOptions& options);
    ~HostLibrary() override;

private:
    QString commandPrograms(const QString& argument) const;
    QString commandMd5(const QString& argument) const;
    QString commandReportConfigId(const QString& argument) const;
    QString commandQuerySystemInfo() const;
    bool fileVersionAtLeast(const QString& minimum) const;

    double m_version = DefaultVersion;
    QString m_fileVersion = DefaultFileVersion;
    QString m_scriptsDir;
    QHash<int32_t, QString> m_scripts;
    std::unique_ptr<ParameterStore> m_parameters;
    ParameterOwner m_parameterOwner;
    std::unique_ptr<HostLog> m_log;
    std::unique_ptr<ParameterStore> m_fileParameters;  // used while no database is open
    QString m_databaseUrl;
    QString m_readUrl;
    bool m_readsFromStandby = false;
    std::unique_ptr<qvdb::Connection> m_main;
    std::unique_ptr<qvdb::Connection> m_read;
    std::unique_ptr<qvdb::CallLayer> m_readCalls;
    int32_t m_connectionMode = 0;
    LookupQuery m_lookupQuery;
    QvHandle m_resModule = 0;
    bool m_debug = false;
    int m_timeOut = 30;
    QHash<QString, QPair<int32_t, int32_t>> m_programs;
    QHash<int32_t, int32_t> m_reportConfigs;
    QMap<QString, QString> m_loginValues;
};

// A URL without its password, the form the host shows and logs.
QString urlWithoutPassword(const QString& url);

} // namespace qvhost
