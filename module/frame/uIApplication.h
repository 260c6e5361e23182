// The module's single gateway to the host: TQvApplication (global
// QvApplication) holds the host's application interface and the host
// library, turns their HRESULT calls into ordinary calls that raise on
// failure, and offers the module-wide services built on them.  The unit also
// holds the small helpers every window uses and the two adapters handed to
// the host.
#pragma once

#include "frame/uQvException.h"
#include "frame/uQvInterfaced.h"
#include "frame/uQvFormat.h"
#include "frame/uQvMessageFlags.h"

#include <QvQt.h>

#include <QDateTime>
#include <QFont>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <optional>

class QIODevice;

// The host's records as Qt values.
struct TQvSystemInfo {
    QString Title;
    QvHandle AppHandle = 0;
    QvHandle AppIcon = 0;
    QvHandle MainWindow = 0;
    QvHandle ClientWindow = 0;
};

struct TQvConfigInfo {
    bool WindowBorder = false;
    QString ImeName;
    int WindowMode = 0;
    int ButtonStyle = 0;
    bool ColorSchemeOn = false;
    int ColorScheme = 0;
};

struct TQvUserInfo {
    int UserId = 0;
    QDateTime LoginTime;
    QString UserCode;
    QString UserName;
};

struct TQvPathInfo {
    QString StartFolder;
    QString AppFolder;
    QString WorkFolder;
    QString LogFolder;
};

struct TQvFontInfo {
    QString FontName;
    bool UseFont = false;
    int Size = 0;
    int Style = 0;
};

// Log levels of the host log.
enum TQvLogLevel : int32_t {
    llInformation = 0,
    llLifecycle = 2,
    llSql = 4,
    llError = 5,
    llMessageBox = 7,
};

// Window notices (NotifyForm kinds).
enum TQvFormNotice : int32_t {
    fnShownEmbedded = 0,
    fnActivated = 1,
    fnDestroyed = 2,
};

// Stages of the lifecycle procedures.
enum TQvLifecycleStage : uint8_t {
    lsLibraryBound = 0,
    lsLibraryUnbound = 1,
    lsCloseAccepted = 2,
};
using TLifecycleProc = void (*)(uint8_t Stage);

class TQvApplication {
public:
    TQvApplication();
    ~TQvApplication();
    TQvApplication(const TQvApplication&) = delete;
    TQvApplication& operator=(const TQvApplication&) = delete;

    // --- lifecycle
    void SetHost(IQvApplication* Host);
    void Attach();
    void Detach();
    void RegisterLifecycleProc(TLifecycleProc Proc);
    void RunLifecycle(uint8_t Stage);
    void SetTerminated(bool Value);

    IQvApplication* Host() const { return m_host.get(); }
    bool HostConnected() const { return static_cast<bool>(m_host); }
    IQVLibrary2* Library() const { return m_library.get(); }
    IQVLibrary3* Library3() const { return m_library3.get(); }
    bool LibraryConnected() const { return static_cast<bool>(m_library); }
    const QString& ModuleName() const { return m_moduleName; }
    void SetModuleName(const QString& Name) { m_moduleName = Name; }
    const QString& ModuleFileName() const { return m_moduleFileName; }
    bool Terminated() const { return m_terminated; }
    int32_t HostValue() const { return m_hostValue; }
    void SetHostValue(int32_t Value) { m_hostValue = Value; }

    // What the package takes from the host's system record when it
    // initialises: one QApplication serves host and plug-ins, so these stay
    // here instead of changing the shared application object.
    const QString& AppTitle() const { return m_appTitle; }
    QvHandle AppHandle() const { return m_appHandle; }
    QvHandle AppIcon() const { return m_appIcon; }
    void TakeSystemInfo(const TQvSystemInfo& Info);

    // --- host data (each raises when the host's call fails)
    QString GetAppName() const;
    TQvSystemInfo GetSystemInfo() const;
    TQvConfigInfo GetConfigInfo() const;
    TQvUserInfo GetUserInfo() const;
    TQvPathInfo GetPathInfo() const;
    TQvFontInfo GetFontInfo() const;
    QvPtr<IUnknown> GetHostInterface(const QString& Name, int32_t Flag = 0) const;
    QvPtr<IUnknown> GetHostInterfaceFrom(const QString& Name, const QString& Provider, int32_t Flag = 0) const;
    // The host's extension serving a plug-in or interface name (host slot 14).
    QvPtr<IQVExtention> GetHostExtention(const QString& Name) const;
    QvPtr<IQVGridConfig> GetGridConfig() const;
    QvPtr<IQVIDCard> GetIDCard() const;
    QvPtr<IQVDataPicker> GetDataPicker() const;

    // --- host library services
    QString GetScript(int32_t ScriptNo) const;
    QString GetScriptFmt(int32_t ScriptNo, const TVarRecs& Args) const;
    QString GetParameter(int32_t ProductID, int32_t ProgramID, int32_t ParamNo, int32_t Kind = 1) const;
    QString GetResourceText(const QString& Name) const;
    QvPtr<TQVXMLDocument> NewXMLDocument() const;
    QvPtr<IQVLookupTable> NewLookupTable() const;
    int32_t LookupId(const QString& Code) const;
    QvPtr<IQVDbConnection> GetConnectionObject() const;
    int32_t GetConnectionMode() const;
    QString GetConnectionString() const;
    bool HostCommand(const QString& Text, QString& Answer) const;
    bool GetReportConfigId(int32_t ReportNo, QString& Answer) const;
    void GetPrograms(int32_t CommandNo, int32_t& ProgramKind, int32_t& ProgramIcon) const;
    QString MD5(const QString& Text) const;
    void Log(int32_t Level, const QString& Source, const QString& Title, const QString& Text) const;
    QString AmountToText(int32_t Style, double Value) const;

    // --- host notices
    void ShowWaitText(const QString& Text) const;
    void HideWaitText() const;
    void ReportConnectionLost() const;
    void NotifyForm(int32_t Kind, QvHandle Handle) const;
    void NotifyFormEx(int32_t Kind, QvHandle Handle, const QString& Caption, QvHandle IconHandle) const;
    int32_t ShowHostMessage(const QString& Text, int32_t Flags) const;

    // --- exceptions that reach the application
    void HandleException(const std::exception& E) const;
    bool ExceptionHandlerInstalled() const { return m_handlerInstalled; }

private:
    void SetLibrary(IQVLibrary2* Library);
    void NotifyStatus(const QString& Text, int32_t Kind) const;

    QList<TLifecycleProc> m_lifecycleProcs;
    QvPtr<IQvApplication> m_host;
    QString m_moduleName = QStringLiteral("Quorvia");
    QvPtr<IQVLibrary2> m_library;
    QvPtr<IQVLibrary3> m_library3;
    QString m_moduleFileName;
    bool m_terminated = false;
    int32_t m_hostValue = 0;
    bool m_handlerInstalled = false;
    QString m_appTitle;
    QvHandle m_appHandle = 0;
    QvHandle m_appIcon = 0;
};

// A null pointer for an out or in/out parameter of one of the module's
// interface methods: SafeCall answers E_POINTER, the text naming it.
template <class T>
T* RequiredOut(T* Pointer, const char* Name)
{
    if (!Pointer)
        throw EOleException(QStringLiteral("参数 %1 为空").arg(QLatin1String(Name)), E_POINTER);
    return Pointer;
}

// The bridge; exists while the library is loaded.
extern TQvApplication* QvApplication;

// Library load and unload: create the bridge (which reads the file version)
// and CommonUtil; free them again.  The module's entry registers the
// lifecycle procedures of every layer, in their fixed order.
void StartModule();
void StopModule();

void RouteToExceptionHandler(const std::exception& E) noexcept;
void RouteUnknownToExceptionHandler() noexcept;

// Runs a user action of a window; an exception escaping it goes to
// QvApplication->HandleException (the application's exception handler).
template <class Action>
void QvGuard(Action&& action) noexcept
{
    try {
        action();
    } catch (const std::exception& e) {
        RouteToExceptionHandler(e);
    } catch (...) {
        RouteUnknownToExceptionHandler();
    }
}

// --- unit helpers
QString DateText(const QDateTime& Value);
QString DateTimeText(const QDateTime& Value);
QVariant IfVar(bool Condition, const QVariant& A, const QVariant& B);
QString StrToHex(const QString& Text);
QString StreamToHex(QIODevice& Stream);
QString HexToStr(const QString& Hex);
QString FileVersion();
QString FileVersionText(bool Quoted);
bool IsPlugin();
std::optional<QFont> SystemMessageFont();
// Host font style codes: 1 italic, 2 bold, 3 bold italic, other regular.
void ApplyHostFontStyle(QFont& Font, int32_t Style);
// The font the host asks windows to use, or the system message font.
std::optional<QFont> HostOrSystemFont(const TQvFontInfo& Info);

// Reads the file version from a version text by the unit's rules: split at
// ".", the first four parts as integers (0 for missing or non-numeric),
// written "%.4d.%.4d.%.4d.%.4d".
QString FileVersionFromText(const QString& VersionText);

// ---------------------------------------------------------------------------
// The parameter list the host's search window uses (IQVParams).
class TQVParamsAdapter : public TQvInterfacedObject<IQVParams> {
public:
    static QvPtr<TQVParamsAdapter> Create();

    // One open-array argument as a variant.
    static QVariant ToVariant(const TVarRec& Arg);

    QList<QVariant>& Values() { return m_values; }

    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetCount(int32_t* Count) override;
    HRESULT QV_STDCALL SetCount(int32_t Count) override;
    HRESULT QV_STDCALL GetValue(int32_t Index, QvVariant* Value) override;
    HRESULT QV_STDCALL SetValue(int32_t Index, const QvVariant* Value) override;
    HRESULT QV_STDCALL FormatText(WideString* Text, WordBool* Ok) override;

private:
    TQVParamsAdapter() : TQvInterfacedObject({IID_IUnknown, IID_IQVParams}) {}
    const QVariant& At(int32_t Index) const;

    QList<QVariant> m_values;
    QString m_lastError;
};

// The standard stream adapter over an owned memory stream.
class TQVStreamAdapter : public TQvInterfacedObject<IQVStream> {
public:
    static QvPtr<TQVStreamAdapter> Create(const QByteArray& Data = {});

    QByteArray Data() const { return m_data; }

    HRESULT QV_STDCALL Read(void* Buffer, uint32_t Count, uint32_t* Done) override;
    HRESULT QV_STDCALL Write(const void* Buffer, uint32_t Count, uint32_t* Done) override;
    HRESULT QV_STDCALL Seek(int64_t Offset, uint32_t Origin, uint64_t* NewPosition) override;
    HRESULT QV_STDCALL SetSize(uint64_t Size) override;
    HRESULT QV_STDCALL CopyTo(IQVStream* Target, uint64_t Count, uint64_t* Read, uint64_t* Written) override;
    HRESULT QV_STDCALL Commit(uint32_t Flags) override;
    HRESULT QV_STDCALL Revert() override;
    HRESULT QV_STDCALL LockRegion(uint64_t Offset, uint64_t Count, uint32_t Type) override;
    HRESULT QV_STDCALL UnlockRegion(uint64_t Offset, uint64_t Count, uint32_t Type) override;
    HRESULT QV_STDCALL Stat(void* StatStg, uint32_t Flag) override;
    HRESULT QV_STDCALL Clone(IQVStream** Copy) override;

private:
    explicit TQVStreamAdapter(const QByteArray& Data)
        : TQvInterfacedObject({IID_IUnknown, IID_IQVStream}), m_data(Data)
    {
    }

    QByteArray m_data;
    uint64_t m_position = 0;
};
