/*
 * Wraps the host's COM-style interfaces behind the global TQvApplication and adds helper functions
 * used across the module. StartModule creates QvApplication and CommonUtil. SetHost stores the
 * host, Attach asks it for its library and runs the registered lifecycle procedures with
 * lsLibraryBound, and Detach runs them with lsLibraryUnbound before dropping the library.
 * Host-data getters throw when no host is set and copy the host's raw structures into Qt types,
 * freeing every host-allocated string; most library services return empty values instead when no
 * library is bound. TQVParamsAdapter keeps indexed QVariant parameters for the host, and
 * TQVStreamAdapter presents a QByteArray as a seekable stream.
 */
#include "frame/uIApplication.h"

#include "frame/uCommonUtils.h"

#include <QApplication>
#include <QFileInfo>
#include <QIODevice>
#include <QStringList>
#include <QTextCodec>
#include <QWidget>

#include <dlfcn.h>

#include <cmath>
#include <cstring>

#ifndef QVFIACCT_VERSION
#error "QVFIACCT_VERSION (the project version) must be defined by the build"
#endif

// Set by StartModule and cleared by StopModule; CommonUtil::AmountText and the exception routing
// read it and cope with it being null.
TQvApplication* QvApplication = nullptr;

namespace {

// Takes a WideString the host allocated for us.
QString TakeWide(WideString& text)
{
    // The text is converted before the host string is freed; nulling the field afterwards keeps a
    // second TakeWide on the same field from freeing it again.
    const QString value = QvWide::toQString(text);
    QvFreeWide(text);
    text = nullptr;
    return value;
}

QString& FileVersionStorage()
{
    // Function-local so it exists before any constructor runs; FileVersion returns this default
    // until a TQvApplication is constructed.
    static QString version = QStringLiteral("0000.0000.0000.0000");
    return version;
}

// The file that holds this code: the plug-in library, or the executable the
// module's objects were linked into.
QString ThisFileName()
{
    // dladdr on the address of this very function names the object file that contains it, so a
    // plug-in build reports the library, not the host executable.
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&ThisFileName), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteFilePath();
}

const char* const MissingHostText = "加载核心接口失败。";

} // namespace

// ---------------------------------------------------------------------------
// Lifecycle

TQvApplication::TQvApplication() : m_moduleFileName(ThisFileName())
{
    // Overwrites the shared version, e.g. a build version "8.1.2" becomes "0008.0001.0002.0000"
    // through FileVersionFromText.
    FileVersionStorage() = FileVersionFromText(QStringLiteral(QVFIACCT_VERSION));
}

TQvApplication::~TQvApplication()
{
    try {
        // Detach runs lifecycle procedures, which may throw; a destructor must not let that
        // escape.
        Detach();
    } catch (...) {
        // The library is going away; nobody is left to tell.
    }
    // Cleared before the host goes, so RouteToExceptionHandler stops sending errors here while the
    // object is being torn down.
    m_handlerInstalled = false;
    SetHost(nullptr);
}

void TQvApplication::SetHost(IQvApplication* Host)
{
    try {
        // Releasing the previous host happens in this assignment; any failure there is swallowed
        // so the destructor can call this.
        m_host = QvPtr<IQvApplication>(Host);
    } catch (...) {
    }
}

void TQvApplication::Attach()
{
    // Set even when no host is connected, so exceptions are routed to HandleException from now on.
    m_handlerInstalled = true;
    if (HostConnected() && !LibraryConnected()) {
        QvWide error;
        QvPtr<IQVExtention> library;
        // The library is bound only once per attach; a later Attach with a library already bound
        // skips straight to running the procedures.
        OleCheck(m_host->GetLibrary(library.out(), 0, error.out()), m_host.get());
        if (library)
            SetLibrary(library.query<IQVLibrary2>(IID_IQVLibrary2).get());
    }
    // Procedures run after the library is set, so they can already use GetScript, Log and the
    // other library services.
    RunLifecycle(lsLibraryBound);
}

void TQvApplication::Detach()
{
    // Run before the library is dropped so each procedure can still reach it; the list is cleared
    // last, so procedures must register again after the next Attach.
    RunLifecycle(lsLibraryUnbound);
    SetLibrary(nullptr);
    m_lifecycleProcs.clear();
}

void TQvApplication::SetLibrary(IQVLibrary2* Library)
{
    m_library = QvPtr<IQVLibrary2>(Library);
    // Both pointers are reset together; m_library3 is left empty whenever the library does not
    // offer IQVLibrary3 or no library is given.
    m_library3 = m_library ? m_library.query<IQVLibrary3>(IID_IQVLibrary3) : QvPtr<IQVLibrary3>();
}

void TQvApplication::RegisterLifecycleProc(TLifecycleProc Proc)
{
    // Null and already registered procedures are ignored, so each procedure is called at most once
    // per stage.
    if (Proc && !m_lifecycleProcs.contains(Proc))
        m_lifecycleProcs.append(Proc);
}

void TQvApplication::RunLifecycle(uint8_t Stage)
{
    // A copy: a procedure may register or clear procedures.
    const QList<TLifecycleProc> procs = m_lifecycleProcs;
    for (TLifecycleProc proc : procs)
        proc(Stage);
}

void TQvApplication::SetTerminated(bool Value)
{
    // Repeating the current value is ignored, so the lifecycle log entry is written only on a real
    // change.
    if (Value == m_terminated)
        return;
    m_terminated = Value;
    Log(llLifecycle, QStringLiteral("QvApplication"), QStringLiteral("Terminated"),
        QStringLiteral("Terminated 终止应用程序接口"));
}

void TQvApplication::TakeSystemInfo(const TQvSystemInfo& Info)
{
    // Only title and handles are kept; the main and client windows in Info are not stored.
    m_appTitle = Info.Title;
    m_appHandle = Info.AppHandle;
    m_appIcon = Info.AppIcon;
}

// ---------------------------------------------------------------------------
// Host data

namespace {
IQvApplication* Required(const QvPtr<IQvApplication>& host)
{
    // Every host-data getter starts here, so none of them can run without a host: they throw the
    // fixed text instead.
    if (!host)
        throw Exception(QString::fromUtf8(MissingHostText));
    return host.get();
}
} // namespace

QString TQvApplication::GetAppName() const
{
    IQvApplication* host = Required(m_host);
    QvWide name;
    OleCheck(host->GetName(name.out()), host);
    return name.toQString();
}

TQvSystemInfo TQvApplication::GetSystemInfo() const
{
    IQvApplication* host = Required(m_host);
    IQvSystemInfo raw{};
    // Here the result is checked before Title is taken; in the getters below, the strings are
    // taken first, so whatever the host filled in is freed whichever way the check goes.
    OleCheck(host->GetSystemInfo(&raw), host);
    TQvSystemInfo info;
    info.Title = TakeWide(raw.Title);
    info.AppHandle = raw.AppHandle;
    info.AppIcon = raw.AppIcon;
    info.MainWindow = raw.MainWindow;
    info.ClientWindow = raw.ClientWindow;
    return info;
}

TQvConfigInfo TQvApplication::GetConfigInfo() const
{
    IQvApplication* host = Required(m_host);
    IQvConfigInfo raw{};
    const HRESULT hr = host->GetConfigInfo(&raw);
    TQvConfigInfo info;
    info.ImeName = TakeWide(raw.ImeName);
    // The reserved strings are taken only to free them; their text is dropped.
    TakeWide(raw.Reserved18);
    TakeWide(raw.Reserved22);
    OleCheck(hr, host);
    info.WindowBorder = raw.WindowBorder != 0;
    info.WindowMode = raw.WindowMode;
    info.ButtonStyle = raw.ButtonStyle;
    info.ColorSchemeOn = raw.ColorSchemeOn != 0;
    info.ColorScheme = raw.ColorScheme;
    return info;
}

TQvUserInfo TQvApplication::GetUserInfo() const
{
    IQvApplication* host = Required(m_host);
    IQvUserInfo raw{};
    const HRESULT hr = host->GetUserInfo(&raw);
    TQvUserInfo info;
    info.UserCode = TakeWide(raw.UserCode);
    info.UserName = TakeWide(raw.UserName);
    TakeWide(raw.Reserved22);
    OleCheck(hr, host);
    info.UserId = raw.UserId;
    info.LoginTime = DateTimeFromOle(raw.LoginTime);
    return info;
}

TQvPathInfo TQvApplication::GetPathInfo() const
{
    IQvApplication* host = Required(m_host);
    IQvPathInfo raw{};
    const HRESULT hr = host->GetPathInfo(&raw);
    TQvPathInfo info;
    info.StartFolder = TakeWide(raw.StartFolder);
    info.AppFolder = TakeWide(raw.AppFolder);
    info.WorkFolder = TakeWide(raw.WorkFolder);
    info.LogFolder = TakeWide(raw.LogFolder);
    OleCheck(hr, host);
    return info;
}

TQvFontInfo TQvApplication::GetFontInfo() const
{
    IQvApplication* host = Required(m_host);
    IQVFontInfo raw{};
    const HRESULT hr = host->GetFontInfo(&raw);
    TQvFontInfo info;
    info.FontName = TakeWide(raw.FontName);
    OleCheck(hr, host);
    info.UseFont = raw.UseFont != 0;
    info.Size = raw.Size;
    info.Style = raw.Style;
    return info;
}

QvPtr<IQVExtention> TQvApplication::GetHostExtention(const QString& Name) const
{
    IQvApplication* host = Required(m_host);
    QvWide error;
    QvPtr<IQVExtention> extension;
    OleCheck(host->GetExtention(QvWide(Name).in(), error.out(), extension.out()), host);
    // A call that succeeds but yields no extension still throws, with the host's own error text.
    if (!extension)
        throw Exception(error.toQString());
    return extension;
}

namespace {
QvPtr<IUnknown> InterfaceOf(IQVExtention* provider, const QString& Name, int32_t Flag)
{
    QvPtr<IUnknown> result;
    int32_t given = 0;
    // Flag is passed through unchanged; the caller receives whatever interface the provider hands
    // back, possibly empty.
    OleCheck(provider->GetInterface(result.out(), Flag, QvWide(Name).in(), &given), provider);
    return result;
}
} // namespace

QvPtr<IUnknown> TQvApplication::GetHostInterface(const QString& Name, int32_t Flag) const
{
    return InterfaceOf(GetHostExtention(Name).get(), Name, Flag);
}

QvPtr<IUnknown> TQvApplication::GetHostInterfaceFrom(const QString& Name, const QString& Provider,
                                                      int32_t Flag) const
{
    IQvApplication* host = Required(m_host);
    QvWide error;
    QvPtr<IQVExtention> extension;
    OleCheck(host->GetExtention(QvWide(Name).in(), error.out(), extension.out()), host);
    // The named extension is tried first; only when it is missing and a Provider name is given is
    // the provider module asked, and its error text is the one thrown then.
    if (!extension) {
        if (Provider.isEmpty())
            throw Exception(error.toQString());
        QvWide moduleError;
        OleCheck(host->GetModule(QvWide(Provider).in(), moduleError.out(), extension.out()), host);
        if (!extension)
            throw Exception(moduleError.toQString());
    }
    return InterfaceOf(extension.get(), Name, Flag);
}

QvPtr<IQVGridConfig> TQvApplication::GetGridConfig() const
{
    // Looks the extension up by the interface's own name, so each of these three getters throws,
    // as GetHostExtention does, when the host does not know it.
    return GetHostInterface(QStringLiteral("IQVGridConfig")).query<IQVGridConfig>(IID_IQVGridConfig);
}

QvPtr<IQVIDCard> TQvApplication::GetIDCard() const
{
    return GetHostInterface(QStringLiteral("IQVIDCard")).query<IQVIDCard>(IID_IQVIDCard);
}

QvPtr<IQVDataPicker> TQvApplication::GetDataPicker() const
{
    return GetHostInterface(QStringLiteral("IQVDataPicker")).query<IQVDataPicker>(IID_IQVDataPicker);
}

// ---------------------------------------------------------------------------
// Host library services

QString TQvApplication::GetScript(int32_t ScriptNo) const
{
    // With no library bound the script is empty rather than an error; GetScriptFmt then formats
    // that empty text.
    if (!m_library)
        return QString();
    QvWide text;
    OleCheck(m_library->GetScript(ScriptNo, text.out()), m_library.get());
    return text.toQString();
}

QString TQvApplication::GetScriptFmt(int32_t ScriptNo, const TVarRecs& Args) const
{
    const QString script = GetScript(ScriptNo);
    try {
        // On a formatting failure the script text is logged under the application name, when that
        // can be read, and the original exception is rethrown unchanged.
        return Format(script, Args);
    } catch (const Exception&) {
        QString source;
        try {
            source = GetAppName();
        } catch (const Exception&) {
            // The formatting error is what the caller must see.
        }
        Log(llError, source, QStringLiteral("提取脚本"), script);
        // A bare throw keeps the original exception object, not a copy of the caught Exception
        // part.
        throw;
    }
}

QString TQvApplication::GetParameter(int32_t ProductID, int32_t ProgramID, int32_t ParamNo, int32_t Kind) const
{
    if (!m_library)
        return QString();
    QvWide text;
    OleCheck(m_library->GetParameter(ProductID, ProgramID, ParamNo, Kind, text.out()), m_library.get());
    return text.toQString();
}

QString TQvApplication::GetResourceText(const QString& Name) const
{
    if (!m_library)
        return QString();
    QvWide text;
    OleCheck(m_library->GetResourceText(QvWide(Name).in(), 0, text.out()), m_library.get());
    return text.toQString();
}

QvPtr<TQVXMLDocument> TQvApplication::NewXMLDocument() const
{
    const QString failure = QStringLiteral("创建XML文档管理接口失败.");
    // Unlike the text services above, the two factories throw when no library is bound, and again
    // when the library hands back nothing.
    if (!m_library)
        throw Exception(failure);
    QvPtr<TQVXMLDocument> document;
    OleCheck(m_library->NewXMLDocument(document.out()), m_library.get());
    if (!document)
        throw Exception(failure);
    return document;
}

QvPtr<IQVLookupTable> TQvApplication::NewLookupTable() const
{
    const QString failure = QStringLiteral("创建可回收的查询表失败.");
    if (!m_library)
        throw Exception(failure);
    QvPtr<IQVLookupTable> table;
    OleCheck(m_library->NewLookupTable(table.out()), m_library.get());
    if (!table)
        throw Exception(failure);
    return table;
}

int32_t TQvApplication::LookupId(const QString& Code) const
{
    // The table comes from NewLookupTable, so this throws rather than returning 0 when no library
    // is bound.
    QvPtr<IQVLookupTable> table = NewLookupTable();
    IQVLookupTable* t = table.get();
    // The code is the caller's text: it is bound to ":Code", never written
    // into the statement.
    OleCheck(t->SetSQL(QvWide(GetScript(86)).in()), t);
    QvVariant code{};
    code.vt = VT_BSTR;
    // The BSTR is owned by the variant; it is cleared before the result is checked so it is freed
    // whether binding worked or not.
    code.bstrVal = QvWide::alloc(Code);
    const HRESULT bound = t->SetParameter(QvWide(QStringLiteral("Code")).in(), &code);
    QvVariantClear(&code);
    OleCheck(bound, t);
    OleCheck(t->Open(), t);
    // Closes the table on every exit after Open: both early returns of 0 and any throw from the
    // checks below.
    struct Closer {
        IQVLookupTable* table;
        ~Closer() { table->Close(); }
    } closer{t};
    WordBool empty = QvTrue;
    OleCheck(t->GetIsEmpty(&empty), t);
    // No matching row gives 0, as does a result without an ID field.
    if (empty)
        return 0;
    QvPtr<IQVLookupField> field;
    OleCheck(t->FieldByName(QvWide(QStringLiteral("ID")).in(), field.out()), t);
    if (!field)
        return 0;
    int32_t id = 0;
    OleCheck(field->GetAsInteger(&id), field.get());
    return id;
}

QvPtr<IQVDbConnection> TQvApplication::GetConnectionObject() const
{
    QvPtr<IQVDbConnection> connection;
    // With no library the connection stays empty, the mode 0 and the string empty.
    if (m_library)
        OleCheck(m_library->GetConnectionObject(connection.out()), m_library.get());
    return connection;
}

int32_t TQvApplication::GetConnectionMode() const
{
    int32_t mode = 0;
    if (m_library)
        OleCheck(m_library->GetConnectionMode(&mode), m_library.get());
    return mode;
}

QString TQvApplication::GetConnectionString() const
{
    QvWide text;
    if (m_library)
        OleCheck(m_library->GetConnectionString(text.out()), m_library.get());
    return text.toQString();
}

bool TQvApplication::HostCommand(const QString& Text, QString& Answer) const
{
    if (!m_library)
        return false;
    QvWide answer;
    // Only a return value of exactly 1 counts as success; Answer is still filled with whatever the
    // host wrote, even on failure.
    const bool ok = m_library->HostCommand(QvWide(Text).in(), answer.out()) == 1;
    Answer = answer.toQString();
    return ok;
}

bool TQvApplication::GetReportConfigId(int32_t ReportNo, QString& Answer) const
{
    // ReportNo 5 sends ".GetReportConfigId 5"; the result and Answer are those of HostCommand.
    return HostCommand(QStringLiteral(".GetReportConfigId ") + QString::number(ReportNo), Answer);
}

void TQvApplication::GetPrograms(int32_t CommandNo, int32_t& ProgramKind, int32_t& ProgramIcon) const
{
    QString answer;
    // The command carries the module name and the number, e.g. ".Programs " plus the module name,
    // ";" and 7 for CommandNo 7.
    if (!HostCommand(QStringLiteral(".Programs ") + Format(QStringLiteral("%s;%d"), {m_moduleName, CommandNo}),
                     answer))
        return;
    const qsizetype split = answer.indexOf(QLatin1Char(';'));
    // A failed command or an answer without ';' leaves both outputs as the caller set them.
    if (split < 0)
        return;
    const auto number = [](const QString& part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        return ok ? value : 0;
    };
    // The answer "3;12" gives kind 3 and icon 12; a part that is not a number, as in "x;12", gives
    // 0 for that part.
    ProgramKind = number(answer.left(split));
    ProgramIcon = number(answer.mid(split + 1));
}

QString TQvApplication::MD5(const QString& Text) const
{
    QString answer;
    // A failed host command throws a fixed message; the answer text is not used then.
    if (!HostCommand(QStringLiteral(".MD5 ") + Text, answer))
        throw Exception(QStringLiteral("无效的函数。QVLibrary.dll 8.0.0.61 及以上版本支持。"));
    return answer;
}

void TQvApplication::Log(int32_t Level, const QString& Source, const QString& Title, const QString& Text) const
{
    // Without a library, log entries are silently dropped; each entry carries m_moduleName ahead
    // of the source.
    if (!m_library)
        return;
    OleCheck(m_library->Log(Level, QvWide(m_moduleName).in(), QvWide(Source).in(), QvWide(Title).in(),
                            QvWide(Text).in()),
             m_library.get());
}

QString TQvApplication::AmountToText(int32_t Style, double Value) const
{
    if (!m_library)
        return QString();
    QvWide text;
    OleCheck(m_library->AmountToText(Style, Value, text.out()), m_library.get());
    return text.toQString();
}

// ---------------------------------------------------------------------------
// Host notices

void TQvApplication::NotifyStatus(const QString& Text, int32_t Kind) const
{
    // Without a host, status notices are dropped silently; the three helpers below send kinds 1, 2
    // and 4 through here.
    if (!m_host)
        return;
    OleCheck(m_host->NotifyStatus(0, QvWide(Text).in(), Kind), m_host.get());
}

void TQvApplication::ShowWaitText(const QString& Text) const
{
    NotifyStatus(Text, 1);
}

void TQvApplication::HideWaitText() const
{
    NotifyStatus(QString(), 2);
}

void TQvApplication::ReportConnectionLost() const
{
    NotifyStatus(QString(), 4);
}

void TQvApplication::NotifyForm(int32_t Kind, QvHandle Handle) const
{
    NotifyFormEx(Kind, Handle, QString(), 0);
}

void TQvApplication::NotifyFormEx(int32_t Kind, QvHandle Handle, const QString& Caption, QvHandle IconHandle) const
{
    if (!m_host)
        return;
    // The caption is held in a local so the text that info.Caption points to stays valid for the
    // whole NotifyForm call.
    QvWide caption(Caption);
    IQVFormInfo info{};
    info.Kind = Kind;
    info.Window = Handle;
    info.Icon = IconHandle;
    info.Caption = const_cast<WideString>(caption.in());
    OleCheck(m_host->NotifyForm(&info), m_host.get());
}

int32_t TQvApplication::ShowHostMessage(const QString& Text, int32_t Flags) const
{
    IQvApplication* host = Required(m_host);
    // The box takes its caption from the host's system title, so this call asks the host twice and
    // throws when no host is set.
    QvWide caption(GetSystemInfo().Title);
    QvWide text(Text);
    IQVMsgInfo info{};
    // The active window may be null when none of the application's windows has focus.
    info.Owner = reinterpret_cast<QvHandle>(QApplication::activeWindow());
    info.Flags = Flags;
    info.Caption = const_cast<WideString>(caption.in());
    info.Text = const_cast<WideString>(text.in());
    int32_t result = 0;
    OleCheck(host->MessageBox(&info, &result), host);
    return result;
}

void TQvApplication::HandleException(const std::exception& E) const
{
    const QString message = ExceptionMessage(E);
    Log(llError, ExceptionClassName(E), QStringLiteral("未知异常"), message);
    // A message containing this fixed phrase is replaced by a fixed text; every other message is
    // shown as it is. The log always gets the original message.
    const QString shown = message.contains(QStringLiteral("灾难性故障"))
                              ? QStringLiteral("系统参数设置错误，请偿试重新启动系统。如果问题仍存在，请联系管理员解决或与软件开发商联系。")
                              : message;
    ShowHostMessage(shown, MB_ICONERROR);
}

void RouteToExceptionHandler(const std::exception& E) noexcept
{
    try {
        // Only once Attach has installed the handler do errors reach the host; before that, and
        // after destruction starts, they go to qWarning.
        if (QvApplication && QvApplication->ExceptionHandlerInstalled()) {
            QvApplication->HandleException(E);
            return;
        }
        qWarning("%s: %s", qUtf8Printable(ExceptionClassName(E)), qUtf8Printable(ExceptionMessage(E)));
    } catch (const std::exception& failure) {
        qWarning("exception handler failed: %s", failure.what());
    } catch (...) {
        qWarning("exception handler failed");
    }
}

void RouteUnknownToExceptionHandler() noexcept
{
    try {
        RouteToExceptionHandler(Exception(QStringLiteral("未知异常")));
    } catch (...) {
        qWarning("exception handler failed");
    }
}

// ---------------------------------------------------------------------------
// Library load and unload

void StartModule()
{
    // A second call keeps the existing objects, so StartModule can be called more than once.
    if (QvApplication)
        return;
    QvApplication = new TQvApplication;
    CreateCommonUtil();
}

void StopModule()
{
    // The reverse of StartModule: CommonUtil goes first, because its AmountText reads
    // QvApplication.
    FreeCommonUtil();
    delete std::exchange(QvApplication, nullptr);
}

// ---------------------------------------------------------------------------
// Unit helpers

QString DateText(const QDateTime& Value)
{
    // FormatDateTime format strings: NN stands for minutes, e.g. "2024-03-05 09:07:00" for the
    // date-time text.
    return FormatDateTime(QStringLiteral("YYYY-MM-DD"), Value);
}

QString DateTimeText(const QDateTime& Value)
{
    return FormatDateTime(QStringLiteral("YYYY-MM-DD HH:NN:SS"), Value);
}

QVariant IfVar(bool Condition, const QVariant& A, const QVariant& B)
{
    return Condition ? A : B;
}

namespace {
QTextCodec& Gbk()
{
    // Qt gives null when no GBK codec is present; that becomes an exception rather than a crash in
    // the callers.
    QTextCodec* codec = QTextCodec::codecForName("GBK");
    if (!codec)
        throw Exception(QStringLiteral("GBK codec is not available"));
    return *codec;
}

QString BytesToHex(const QByteArray& bytes)
{
    // Two uppercase digits per byte, e.g. bytes 0x0a 0xff give "0AFF".
    return QString::fromLatin1(bytes.toHex()).toUpper();
}
} // namespace

QString StrToHex(const QString& Text)
{
    // Encodes as GBK first, so "AB" gives "4142" and each Chinese character gives two bytes, four
    // hex digits.
    return BytesToHex(Gbk().fromUnicode(Text));
}

QString StreamToHex(QIODevice& Stream)
{
    // The whole stream is read from the start whatever the current position, and that position is
    // restored afterwards.
    const qint64 position = Stream.pos();
    Stream.seek(0);
    const QByteArray bytes = Stream.readAll();
    Stream.seek(position);
    return BytesToHex(bytes);
}

QString HexToStr(const QString& Hex)
{
    const auto digit = [](QChar c) {
        const char l = c.toLatin1();
        return l >= '0' && l <= '9' ? l - '0' : l >= 'A' && l <= 'F' ? l - 'A' + 10 : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
    };
    QByteArray bytes;
    // Works in pairs of digits: "4142" gives "AB"; a trailing unpaired digit, as in "414", is
    // ignored.
    for (qsizetype i = 0; i + 1 < Hex.size(); i += 2) {
        const int high = digit(Hex.at(i));
        const int low = digit(Hex.at(i + 1));
        // Reading stops at the first pair with a non-hex character; the bytes before it are still
        // decoded.
        if (high < 0 || low < 0)
            break;
        bytes.append(static_cast<char>(high * 16 + low));
    }
    return Gbk().toUnicode(bytes);
}

QString FileVersionFromText(const QString& VersionText)
{
    // At most four dot-separated parts are used, and missing or non-numeric ones become 0: "1.2"
    // gives "0001.0002.0000.0000", "a.5" gives "0000.0005.0000.0000".
    const QStringList parts = VersionText.trimmed().split(QLatin1Char('.'));
    TVarRecs numbers;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = i < parts.size() ? parts.at(i).toInt(&ok) : 0;
        numbers.append(ok ? value : 0);
    }
    return Format(QStringLiteral("%.4d.%.4d.%.4d.%.4d"), numbers);
}

QString FileVersion()
{
    return FileVersionStorage();
}

QString FileVersionText(bool Quoted)
{
    return Quoted ? QuotedStr(FileVersion()) : FileVersion();
}

bool IsPlugin()
{
    // /proc/self/exe resolves to the running executable, so the code is a plug-in only when the
    // file holding it is some other file.
    const QString executable = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const QString self = QFileInfo(ThisFileName()).canonicalFilePath();
    // When dladdr finds nothing the path is empty and the answer is false.
    return !self.isEmpty() && self != executable;
}

std::optional<QFont> SystemMessageFont()
{
    // Without a QApplication, a console or core-only process, there is no widget font to return.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    return QApplication::font("QMessageBox");
}

void ApplyHostFontStyle(QFont& Font, int32_t Style)
{
    // Style 1 gives italic, 2 bold, 3 both; any other value clears both.
    Font.setItalic(Style == 1 || Style == 3);
    Font.setBold(Style == 2 || Style == 3);
}

std::optional<QFont> HostOrSystemFont(const TQvFontInfo& Info)
{
    // When the host font is switched off, the system message font is used, or nothing at all
    // without a QApplication.
    if (!Info.UseFont)
        return SystemMessageFont();
    QFont font(Info.FontName);
    // A size of 0 or less keeps QFont's default point size.
    if (Info.Size > 0)
        font.setPointSize(Info.Size);
    ApplyHostFontStyle(font, Info.Style);
    return font;
}

// ---------------------------------------------------------------------------
// TQVParamsAdapter

QvPtr<TQVParamsAdapter> TQVParamsAdapter::Create()
{
    // adopt takes over the new object without adding a reference of its own.
    return QvPtr<TQVParamsAdapter>::adopt(new TQVParamsAdapter);
}

QVariant TQVParamsAdapter::ToVariant(const TVarRec& Arg)
{
    // Returned for argument kinds not handled below: a null QVariant that still carries the
    // nullptr type.
    const QVariant null(QMetaType::fromType<std::nullptr_t>());
    switch (Arg.kind()) {
    case TVarRec::vtInteger:
        return QVariant(static_cast<int>(Arg.integer()));
    case TVarRec::vtBoolean:
        return QVariant(Arg.integer() != 0);
    case TVarRec::vtChar:
    case TVarRec::vtString:
    case TVarRec::vtAnsiString:
    case TVarRec::vtPChar:
    case TVarRec::vtWideString:
        return QVariant(Arg.text());
    case TVarRec::vtExtended:
        return QVariant(Arg.extended());
    case TVarRec::vtCurrency:
        // Currency values travel as their CurrToStr text, not as numbers.
        return QVariant(CurrToStr(Arg.currency()));
    case TVarRec::vtVariant: {
        const QVariant& v = Arg.variant();
        switch (v.typeId()) {
        case QMetaType::QDate:
        case QMetaType::QDateTime:
        case QMetaType::QVariantList:
        case QMetaType::QByteArray:
            // Dates, lists and byte arrays are passed through unchanged; any other variant becomes
            // text, and a null one becomes an empty string.
            return v;
        default:
            return QVariant(v.isNull() ? QString(QLatin1String("")) : v.toString());
        }
    }
    case TVarRec::vtInt64:
        return QVariant(static_cast<qlonglong>(Arg.integer()));
    case TVarRec::vtObject: {
        // Objects are rejected; the message names the object's class, or gives an empty name for a
        // null object.
        const auto* object = static_cast<const QObject*>(Arg.pointer());
        const QString name = object ? QString::fromLatin1(object->metaObject()->className()) : QString();
        throw Exception(Format(QStringLiteral("不支持对象类型:%s！请将其转换为 varray of byte "), {name}));
    }
    case TVarRec::vtClass:
        throw Exception(Format(QStringLiteral("不支持Class类型:%s！ "), {QStringLiteral("vtClass")}));
    default:
        return null;
    }
}

const QVariant& TQVParamsAdapter::At(int32_t Index) const
{
    // The single bounds check for GetValue and SetValue: negative or too large indexes throw.
    if (Index < 0 || Index >= m_values.size())
        throw Exception(QStringLiteral("参数索引越界: %1").arg(Index));
    return m_values.at(Index);
}

HRESULT TQVParamsAdapter::GetLastError(WideString* Text)
{
    if (!Text)
        return E_POINTER;
    // Returns the text kept in m_lastError, which each SafeCall in this adapter is given.
    QvSetOut(Text, m_lastError);
    return S_OK;
}

HRESULT TQVParamsAdapter::GetCount(int32_t* Count)
{
    return SafeCall(m_lastError, [&] {
        *RequiredOut(Count, "Count") = static_cast<int32_t>(m_values.size());
    });
}

HRESULT TQVParamsAdapter::SetCount(int32_t Count)
{
    return SafeCall(m_lastError, [&] {
        // A negative count is rejected; growing appends invalid QVariants and shrinking drops
        // values from the end.
        if (Count < 0)
            throw Exception(QStringLiteral("参数个数无效: %1").arg(Count));
        m_values.resize(Count);
    });
}

HRESULT TQVParamsAdapter::GetValue(int32_t Index, QvVariant* Value)
{
    return SafeCall(m_lastError, [&] {
        RequiredOut(Value, "Value");
        const QVariant& v = At(Index);
        // Any earlier contents of Value are cleared before it is overwritten; the value is always
        // handed over as text, whatever its type.
        QvVariantClear(Value);
        Value->vt = VT_BSTR;
        Value->bstrVal = QvWide::alloc(v.toString());
    });
}

namespace {
QVariant FromQvVariant(const QvVariant& v)
{
    switch (v.vt) {
    case VT_EMPTY:
        return QVariant();
    case VT_NULL:
        // VT_NULL and VT_EMPTY stay distinct: a null QVariant with the nullptr type against an
        // invalid QVariant.
        return QVariant(QMetaType::fromType<std::nullptr_t>());
    case VT_I2:
        return QVariant(static_cast<int>(v.iVal));
    case VT_I4:
        return QVariant(static_cast<int>(v.lVal));
    case VT_UI1:
        return QVariant(static_cast<int>(v.bVal));
    case VT_I8:
        return QVariant(static_cast<qlonglong>(v.llVal));
    case VT_R8:
        return QVariant(v.dblVal);
    case VT_CY:
        return QVariant(CurrToStr(Currency::fromRaw(v.cyVal)));
    case VT_DATE:
        return QVariant(DateTimeFromOle(v.date));
    case VT_BSTR:
        return QVariant(QvWide::toQString(v.bstrVal));
    case VT_BOOL:
        return QVariant(v.boolVal != 0);
    case VT_ARRAY | VT_UI1:
        // Copies cElements bytes from pvData; a null array gives an empty byte array.
        return v.parray ? QVariant(QByteArray(static_cast<const char*>(v.parray->pvData),
                                              static_cast<qsizetype>(v.parray->cElements)))
                        : QVariant(QByteArray());
    default:
        // Any other variant type, including arrays of types other than bytes, is refused with an
        // exception.
        throw Exception(QStringLiteral("不支持的参数类型: %1").arg(v.vt));
    }
}

// Where a quoted text, a quoted name or a comment starting at i ends (the
// index after it); i itself when none starts there.
qsizetype SkipQuotedOrComment(const QString& sql, qsizetype i)
{
    const QChar c = sql.at(i);
    if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('[')) {
        const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
        for (qsizetype j = i + 1; j < sql.size(); ++j) {
            if (sql.at(j) != close)
                continue;
            // A doubled closer is an escaped one: for 'a''b' starting at 0 the scan passes index 3
            // and returns 6, the index after the last quote.
            if (j + 1 < sql.size() && sql.at(j + 1) == close) {
                ++j;
                continue;
            }
            return j + 1;
        }
        // An unclosed quote or bracket runs to the end of the text.
        return sql.size();
    }
    if (QStringView(sql).mid(i, 2) == QLatin1String("--")) {
        const qsizetype end = sql.indexOf(QLatin1Char('\n'), i);
        // A line comment ends at its newline, which is not skipped, so scanning resumes on it.
        return end < 0 ? sql.size() : end;
    }
    if (QStringView(sql).mid(i, 2) == QLatin1String("/*")) {
        const qsizetype end = sql.indexOf(QLatin1String("*/"), i + 2);
        return end < 0 ? sql.size() : end + 2;
    }
    return i;
}
} // namespace

HRESULT TQVParamsAdapter::SetValue(int32_t Index, const QvVariant* Value)
{
    return SafeCall(m_lastError, [&] {
        RequiredOut(Value, "Value");
        // Called only for its bounds check, so an out-of-range index throws before m_values is
        // indexed.
        At(Index);
        m_values[Index] = FromQvVariant(*Value);
    });
}

HRESULT TQVParamsAdapter::FormatText(WideString* Text, WordBool* Ok)
{
    return SafeCall(m_lastError, [&] {
        if (!Text || !Ok)
            throw EOleException(QStringLiteral("参数 %1 为空").arg(QLatin1String(!Text ? "Text" : "Ok")), E_POINTER);
        *Ok = QvFalse;
        const QString sql = QvWide::toQString(*Text);
        qsizetype i = 0;
        while (i < sql.size()) {
            // Placeholders inside quotes, bracketed names and comments are not checked: in "A=:1
            // AND B=':2'" only :1 is examined.
            const qsizetype skipped = SkipQuotedOrComment(sql, i);
            if (skipped != i) {
                i = skipped;
                continue;
            }
            qsizetype end = i + 1;
            // Gathers the digits after a colon; for any other character end stays at i + 1 and the
            // scan moves one character on.
            while (sql.at(i) == QLatin1Char(':') && end < sql.size() && sql.at(end).isDigit())
                ++end;
            if (end > i + 1) {
                const int number = QStringView(sql).mid(i + 1, end - i - 1).toInt();
                // With two values, :1 and :2 pass while :0 and :3 throw; a number too long for int
                // reads as 0 and also throws.
                if (number < 1 || number > m_values.size())
                    throw Exception(QStringLiteral("语句的参数[:%1]没有值").arg(number));
            }
            i = end;
        }
        *Ok = QvTrue;
    });
}

// ---------------------------------------------------------------------------
// TQVStreamAdapter

namespace {
constexpr HRESULT STG_E_INVALIDFUNCTION = static_cast<HRESULT>(0x80030001u);
constexpr HRESULT STG_E_REVERTED = static_cast<HRESULT>(0x80030102u);
} // namespace

QvPtr<TQVStreamAdapter> TQVStreamAdapter::Create(const QByteArray& Data)
{
    return QvPtr<TQVStreamAdapter>::adopt(new TQVStreamAdapter(Data));
}

HRESULT TQVStreamAdapter::Read(void* Buffer, uint32_t Count, uint32_t* Done)
{
    if (!Buffer && Count)
        return E_POINTER;
    const uint64_t size = static_cast<uint64_t>(m_data.size());
    const uint64_t available = m_position < size ? size - m_position : 0;
    // Reads up to what is left: with 10 bytes, position 8 and Count 5, two bytes are copied; a
    // position past the end reads nothing and still succeeds.
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(Count, available));
    if (n)
        std::memcpy(Buffer, m_data.constData() + m_position, n);
    m_position += n;
    if (Done)
        *Done = n;
    return S_OK;
}

HRESULT TQVStreamAdapter::Write(const void* Buffer, uint32_t Count, uint32_t* Done)
{
    if (!Buffer && Count)
        return E_POINTER;
    const uint64_t end = m_position + Count;
    // Writing past the end grows the data, and any gap is filled with zeros: with 4 bytes,
    // position 6 and Count 2, the size becomes 8 and bytes 4 and 5 are zero.
    if (end > static_cast<uint64_t>(m_data.size()))
        m_data.resize(static_cast<qsizetype>(end), '\0');
    if (Count)
        std::memcpy(m_data.data() + m_position, Buffer, Count);
    m_position = end;
    if (Done)
        *Done = Count;
    return S_OK;
}

HRESULT TQVStreamAdapter::Seek(int64_t Offset, uint32_t Origin, uint64_t* NewPosition)
{
    int64_t base = 0;
    switch (Origin) {
    // Origin 0 counts from the start, 1 from the current position, 2 from the end; any other
    // origin is refused.
    case 0:
        base = 0;
        break;
    case 1:
        base = static_cast<int64_t>(m_position);
        break;
    case 2:
        base = static_cast<int64_t>(m_data.size());
        break;
    default:
        return STG_E_INVALIDFUNCTION;
    }
    const int64_t target = base + Offset;
    // Only a negative target is refused; a position past the end is allowed, and a later Write
    // fills the gap.
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_position = static_cast<uint64_t>(target);
    if (NewPosition)
        *NewPosition = m_position;
    return S_OK;
}

HRESULT TQVStreamAdapter::SetSize(uint64_t Size)
{
    // The position is not moved, so it may now lie past the end.
    m_data.resize(static_cast<qsizetype>(Size), '\0');
    return S_OK;
}

HRESULT TQVStreamAdapter::CopyTo(IQVStream* Target, uint64_t Count, uint64_t* Read, uint64_t* Written)
{
    if (!Target)
        return E_POINTER;
    const uint64_t size = static_cast<uint64_t>(m_data.size());
    const uint64_t available = m_position < size ? size - m_position : 0;
    // At most UINT32_MAX bytes in one call, since Target->Write takes a 32-bit count.
    const uint64_t n = std::min<uint64_t>({Count, available, UINT32_MAX});
    uint32_t done = 0;
    const HRESULT hr = Target->Write(m_data.constData() + m_position, static_cast<uint32_t>(n), &done);
    m_position += n;
    if (Read)
        *Read = n;
    if (Written)
        *Written = done;
    return hr;
}

HRESULT TQVStreamAdapter::Commit(uint32_t)
{
    // The data lives only in memory, so there is nothing to commit.
    return S_OK;
}

HRESULT TQVStreamAdapter::Revert()
{
    return STG_E_REVERTED;
}

HRESULT TQVStreamAdapter::LockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TQVStreamAdapter::UnlockRegion(uint64_t, uint64_t, uint32_t)
{
    return STG_E_INVALIDFUNCTION;
}

HRESULT TQVStreamAdapter::Stat(void*, uint32_t)
{
    return E_NOTIMPL;
}

HRESULT TQVStreamAdapter::Clone(IQVStream** Copy)
{
    if (Copy)
        *Copy = nullptr;
    return E_NOTIMPL;
}
