// The module's plug-in object and command registry.
//
// TQVExtentionAdapter implements IQVExtention and its generic dispatch of the
// host's Execute commands; TCasePackage keeps the registry (command number ->
// window class) and the windows it opened; TCasePackageEx adds the two
// commands served by other plug-ins of the host.
//
// A window class is the QMetaObject of a QWidget subclass with a
// Q_INVOKABLE constructor taking its owner (QWidget*); its class name is
// metaObject()->className().
#pragma once

#include "frame/uIApplication.h"
#include "frame/uQvInterfaced.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QWidget;
struct QMetaObject;

// Results of Execute and of every operation that fills Result.
enum TExecuteResult : int32_t {
    erNothing = 0,
    erDone = 1,
    erNotHandled = 2,
    erFailed = 3,
};

// One registration.
struct TDllRegFormClass {
    uint16_t CommandNo = 0;
    const QMetaObject* FormClass = nullptr;  // null: the command is served elsewhere
    QString Caption;
    bool Listed = false;
    QString Hint;
    int32_t State = 0;
};

// What the package asks of the core data module CoreDM: the module registers
// itself here while it exists, and the package leaves these steps out while
// it does not.
class TCoreDMLink {
public:
    virtual ~TCoreDMLink() = default;
    // Connection mode 1: drop the module's execute handlers and use the
    // host's own connection object.
    virtual void ShareHostConnection(IQVDbConnection* Connection) = 0;
    // Otherwise: the host's connection string and command timeout (seconds).
    virtual void SetConnection(const QString& ConnectionString, int CommandTimeout) = 0;
    // Settings item 1: the editors' styles take the host font.
    virtual void ApplyEditFont(const TQvFontInfo& Font) = 0;
    // Settings item 2: the editors' button style.
    virtual void ApplyButtonStyle(int Style) = 0;
    // Settings item 10: close and reopen the connection.
    virtual void ReopenConnection() = 0;
    // Release: let go of the connection object without closing it.
    virtual void DetachConnection() = 0;
    // After initialisation: the environment dump to the log.
    virtual void LogEnvironment() = 0;
};

TCoreDMLink* CoreDMLink();
void SetCoreDMLink(TCoreDMLink* Link);

class TQVExtentionAdapter : public TQvInterfacedObject<IQVExtention> {
public:
    bool Initialized() const { return m_initialized; }
    const QString& Name() const { return m_name; }
    const QString& LastError() const { return m_lastError; }
    double Version() const { return m_version; }
    int32_t Tag() const { return m_tag; }
    int32_t WindowMode() const { return m_windowMode; }
    bool CloseAccepted() const { return m_closeAccepted; }
    bool Terminating() const { return m_terminating; }
    int32_t HostValue() const { return m_hostValue; }

    // IQVInterface
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // IQVExtention
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override;
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override;
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

protected:
    TQVExtentionAdapter(const QString& Name, int32_t Tag);
    // The construction steps after the fields are set; a failure that is an
    // ordinary exception leaves the object not initialised with LastError set.
    void Construct(const QString& RequiredHostName);
    void LastReleased() noexcept override;

    virtual void Initialize();
    virtual void Finalize();
    virtual bool NeedsHostCheck();
    virtual void ApplySettings(int32_t& Result, int32_t Item);
    virtual void Dispatch(int32_t& Result, int32_t Command, int32_t Param, QString& Text);
    virtual void GetInterface(int32_t& Result, QvPtr<IUnknown>& Intf, int32_t Flag, const QString& Name);
    virtual void GetCommandList(int32_t& Result, QString& Text);
    virtual void GetOpenWindowList(int32_t& Result, QString& Text);
    virtual void ExecuteZero(int32_t& Result, int32_t Param, QString& Text);
    virtual void OpenCommand(int32_t& Result, int32_t Command, int32_t Param, QString& Text);
    virtual void QueryNothing(int32_t& Result);
    virtual void CanClose(int32_t& Result);
    virtual void BeforeTerminate(int32_t& Result);

    void SetVersion(double Version) { m_version = Version; }
    void SetLastError(const QString& Text) { m_lastError = Text; }

private:
    void ConstructionSteps(const QString& RequiredHostName);

    bool m_initialized = false;
    QString m_name;
    QString m_lastError;
    double m_version = 1.0;
    int32_t m_tag = 0;
    int32_t m_windowMode = 0;
    bool m_closeAccepted = false;
    bool m_terminating = false;
    int32_t m_hostValue = 0;
};

class TCasePackage : public TQVExtentionAdapter {
public:
    void RegisterCommand(uint16_t Command, const QMetaObject* FormClass, const QString& Caption, bool Listed = true,
                         const QString& Hint = QString());
    // The order of the command list: listed numbers first, in this order,
    // then any other in the order of registration.
    void SetCommandOrder(const QList<int32_t>& Commands) { m_commandOrder = Commands; }
    TDllRegFormClass* SetCommandState(int32_t Command, int32_t State);
    void RemoveWindow(QWidget* Form);
    int AddWindow(QWidget* Form);
    QWidget* FindOpenWindow(const QString& ClassName) const;
    const QMetaObject* GetFormClass(int32_t Command) const;
    // Writes the host's input-method name into every ImeName property of the
    // window's components (or of their Properties objects).
    void ApplyImeName(QWidget* Form) const;

    const QList<QWidget*>& OpenWindows() const { return m_openWindows; }
    int RegistrationCount() const { return static_cast<int>(m_registrations.size()); }

protected:
    TCasePackage(const QString& Name, int32_t Tag);
    ~TCasePackage() override;

    void Initialize() override;
    void Finalize() override;
    void ApplySettings(int32_t& Result, int32_t Item) override;
    void GetCommandList(int32_t& Result, QString& Text) override;
    void GetOpenWindowList(int32_t& Result, QString& Text) override;
    void OpenCommand(int32_t& Result, int32_t Command, int32_t Param, QString& Text) override;

    virtual int32_t HandleSpecialCommand(int32_t Command, int32_t Param, QString& Text);
    virtual void ExtendCommandList(TQVXMLDocument* Doc, TQVXMLNode* Root);

    int32_t ShowWindow(QWidget* Window, int32_t Mode, QString& Text);

private:
    TDllRegFormClass* FindRegistration(int32_t Command) const;
    void ConfigureCoreConnection(TCoreDMLink& Link) const;
    void ApplyFonts() const;
    void ApplyImeNames() const;
    void ReleaseWindows();
    void LogUnreleasedForms() const;

    std::vector<const TDllRegFormClass*> RegistrationsInListOrder() const;

    std::vector<std::unique_ptr<TDllRegFormClass>> m_registrations;
    QList<int32_t> m_commandOrder;
    QList<QWidget*> m_openWindows;
    std::unique_ptr<QObject> m_windowWatcher;
};

class TCasePackageEx : public TCasePackage {
public:
    // Creates and constructs the package; it carries its first reference.
    static QvPtr<TCasePackageEx> Create(const QString& Name, int32_t Tag, const QString& RequiredHostName);

protected:
    TCasePackageEx(const QString& Name, int32_t Tag) : TCasePackage(Name, Tag) {}
    int32_t HandleSpecialCommand(int32_t Command, int32_t Param, QString& Text) override;

private:
    void RunHostPlugin(const QString& PluginName);
};

// The package the host holds, while it exists.
extern TCasePackage* CasePackage;

// Commands 38 and 39: the host's tool plug-ins, served by the package itself.
void RegisterToolCommands(TCasePackage& Package);

using TCommandRegistration = void (*)(TCasePackage& Package);

// The work of the export CreateInstance: hands Host to the bridge, builds the
// package, registers the commands through RegisterCommands and answers the
// package's interface (with one reference for the caller).
IQVExtention* CreatePlugin(IQvApplication* Host, TCommandRegistration RegisterCommands);
