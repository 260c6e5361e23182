/*
 * Implements the plug-in object the host talks to and the module's command registry. The host's
 * Execute calls enter TQVExtentionAdapter::Execute, which copies the text argument, runs Dispatch
 * and writes back only a changed text. Dispatch sends positive numbers to OpenCommand and zero or
 * negative ones to the list, settings and close handlers. TCasePackage maps command numbers to
 * window classes, raises or creates those windows and keeps the windows it opened, which Finalize
 * destroys at the last release. CreatePlugin hands the host to the bridge, constructs the package,
 * publishes it in CasePackage and then runs the caller's registration.
 */
#include "frame/uCaseCore.h"

#include "frame/uQvCommandWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QMetaProperty>
#include <QPointer>
#include <QWidget>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>

// Set by CreatePlugin; the destructor clears it only while it still points at the package being
// destroyed, so a later package is never cleared by an earlier one.
TCasePackage* CasePackage = nullptr;

namespace {
// Null until the core data module registers itself; every use checks it, so the steps it serves
// are skipped while it is absent.
TCoreDMLink* g_coreDMLink = nullptr;

const char* const MissingHostText = "加载核心接口失败。";
} // namespace

TCoreDMLink* CoreDMLink()
{
    return g_coreDMLink;
}

void SetCoreDMLink(TCoreDMLink* Link)
{
    g_coreDMLink = Link;
}

// ---------------------------------------------------------------------------
// TQVExtentionAdapter

TQVExtentionAdapter::TQVExtentionAdapter(const QString& Name, int32_t Tag)
    : TQvInterfacedObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}), m_name(Name), m_tag(Tag)
{
}

// Any Exception from the steps is kept as LastError and leaves m_initialized false, so
// GetInitialized answers false; other exception types propagate to the caller.
void TQVExtentionAdapter::Construct(const QString& RequiredHostName)
{
    try {
        ConstructionSteps(RequiredHostName);
        m_initialized = true;
    } catch (const Exception& e) {
        m_lastError = e.Message();
    }
}

void TQVExtentionAdapter::ConstructionSteps(const QString& RequiredHostName)
{
    // The checks run in this order and the first failure throws, so Attach and Initialize run only
    // once every check has passed.
    if (!QvApplication || !QvApplication->HostConnected())
        throw Exception(QStringLiteral("设置主应用程序接口失败."));
    // Windows, fonts and image lists are made from here on.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        throw Exception(QStringLiteral("主程序需要在创建插件之前创建 QApplication"));
    // An empty RequiredHostName accepts any host; otherwise the host's application name must match
    // it, ignoring case.
    if (!RequiredHostName.isEmpty()
        && QvApplication->GetAppName().compare(RequiredHostName, Qt::CaseInsensitive) != 0)
        throw Exception(QStringLiteral("该文件不是当前应用程序的子系统."));
    // The library named Qv.Library skips the version check, and so does any subclass whose
    // NeedsHostCheck returns false.
    if (NeedsHostCheck() && m_name.compare(QStringLiteral("Qv.Library"), Qt::CaseInsensitive) != 0) {
        IQvApplication* host = QvApplication->Host();
        double hostVersion = 0;
        OleCheck(host->GetVersion(&hostVersion), host);
        // Hosts below 1.59 are refused, e.g. 1.58 throws while 1.59 passes.
        if (hostVersion < 1.59)
            throw Exception(QStringLiteral("验证 ") + QvApplication->GetAppName()
                            + QStringLiteral(" 应用程序版本过低，请升级 Quorvia.exe 到 8.0.1.33 及以上版本。"));
    }
    QvApplication->Attach();
    m_windowMode = QvApplication->GetConfigInfo().WindowMode;
    Initialize();
}

// Runs when the last reference goes. Finalize runs only for an object that finished construction;
// then the bridge is marked terminated and detached. Each stage has its own try, so a
// std::exception in the first does not skip the second, and the object deletes itself last.
void TQVExtentionAdapter::LastReleased() noexcept
{
    try {
        if (m_initialized) {
            QvApplication->Log(llLifecycle, QStringLiteral("Dll 接口"), QStringLiteral("Terminated"),
                               QStringLiteral("准备终止DLL接口"));
            Finalize();
        }
    } catch (const std::exception& e) {
        qWarning("releasing the plug-in: %s", e.what());
    }
    try {
        if (QvApplication) {
            QvApplication->SetTerminated(true);
            QvApplication->Detach();
        }
    } catch (const std::exception& e) {
        qWarning("detaching from the host: %s", e.what());
    }
    // No member may be touched after this line.
    delete this;
}

void TQVExtentionAdapter::Initialize()
{
    // Without a connected host there is nothing to read, so initialisation ends silently.
    if (!QvApplication || !QvApplication->HostConnected())
        return;
    QvApplication->SetModuleName(m_name);
    QvApplication->TakeSystemInfo(QvApplication->GetSystemInfo());
    int32_t result = erNotHandled;
    // Item 0 asks an override for its full set of items; the base version does nothing, and the
    // result is discarded.
    ApplySettings(result, 0);
}

void TQVExtentionAdapter::Finalize() {}

// True subjects the package to the host version check in ConstructionSteps and answers 1 to
// command -11.
bool TQVExtentionAdapter::NeedsHostCheck()
{
    return true;
}

void TQVExtentionAdapter::ApplySettings(int32_t&, int32_t) {}

void TQVExtentionAdapter::Dispatch(int32_t& Result, int32_t Command, int32_t Param, QString& Text)
{
    // Result starts as erNotHandled so a handler that leaves it untouched reports the command as
    // not handled.
    Result = erNotHandled;
    // A missing host fails every command before any handler runs.
    if (!QvApplication || !QvApplication->HostConnected()) {
        m_lastError = QString::fromUtf8(MissingHostText);
        Result = erFailed;
        return;
    }
    // Every positive number is a window command; zero and the negative numbers are control codes
    // handled below.
    if (Command > 0) {
        OpenCommand(Result, Command, Param, Text);
        return;
    }
    switch (Command) {
    case 0:
        ExecuteZero(Result, Param, Text);
        break;
    case -1:
        GetCommandList(Result, Text);
        break;
    case -2:
        ApplySettings(Result, Param);
        break;
    case -3:
        GetOpenWindowList(Result, Text);
        break;
    case -5:
        Result = erNothing;
        break;
    case -7:
        // Only an accepted close, erDone, runs the host's close-accepted lifecycle step.
        CanClose(Result);
        if (Result == erDone)
            QvApplication->RunLifecycle(lsCloseAccepted);
        break;
    case -8:
        // Result is set before BeforeTerminate so an override that leaves it alone still reports
        // done; m_terminating is already true when the override runs.
        Result = erDone;
        m_terminating = true;
        BeforeTerminate(Result);
        break;
    case -9:
        // Codes -9 and -12 leave Result as erNotHandled: -9 hands Param to the bridge, while -12
        // keeps it in the package.
        QvApplication->SetHostValue(Param);
        break;
    case -10:
        Result = erDone;
        // Answers the Tag given at construction as decimal text, e.g. tag 0 gives "0".
        Text = QString::number(m_tag);
        break;
    case -11:
        // Answers 1 or 0 directly rather than a TExecuteResult code.
        Result = NeedsHostCheck() ? 1 : 0;
        break;
    case -12:
        m_hostValue = Param;
        break;
    default:  // -4, -6 and below -12: not handled
        break;
    }
}

void TQVExtentionAdapter::GetInterface(int32_t& Result, QvPtr<IUnknown>& Intf, int32_t, const QString&)
{
    // The base hands out no interface: Result 0 with an empty pointer.
    Result = 0;
    Intf.reset();
}

void TQVExtentionAdapter::GetCommandList(int32_t&, QString&) {}

void TQVExtentionAdapter::GetOpenWindowList(int32_t&, QString&) {}

void TQVExtentionAdapter::ExecuteZero(int32_t& Result, int32_t, QString&)
{
    Result = erNothing;
}

void TQVExtentionAdapter::OpenCommand(int32_t&, int32_t, int32_t, QString&) {}

void TQVExtentionAdapter::QueryNothing(int32_t& Result)
{
    Result = erNothing;
}

void TQVExtentionAdapter::CanClose(int32_t& Result)
{
    // Closing is refused while any modal widget is active, e.g. an open dialog makes Result
    // erFailed; the answer is also kept for CloseAccepted.
    Result = QApplication::activeModalWidget() ? erFailed : erDone;
    m_closeAccepted = Result == erDone;
}

void TQVExtentionAdapter::BeforeTerminate(int32_t&) {}

HRESULT TQVExtentionAdapter::GetVersion(double* Version)
{
    return SafeCall(m_lastError, [&] {
        *RequiredOut(Version, "Version") = m_version;
    });
}

HRESULT TQVExtentionAdapter::GetName(WideString* Name)
{
    return SafeCall(m_lastError, [&] {
        QvSetOut(RequiredOut(Name, "Name"), m_name);
    });
}

HRESULT TQVExtentionAdapter::GetLastError(WideString* Text)
{
    // Unlike the other getters this does not go through SafeCall; a null out pointer answers
    // E_POINTER and nothing is written.
    if (!Text)
        return E_POINTER;
    QvSetOut(Text, m_lastError);
    return S_OK;
}

namespace {
// The handle dlopen gave for this library, which dlsym takes: the library
// is asked for again under its own file name without loading it twice
// (RTLD_NOLOAD); the reference that asking adds is given back at once, so
// the handle stays valid exactly while the host keeps the library loaded.
QvHandle OwnDlopenHandle()
{
    Dl_info info{};
    // dladdr on a function of this library finds the file the loader loaded it from; if that
    // fails, handle 0 is returned.
    if (dladdr(reinterpret_cast<const void*>(&OwnDlopenHandle), &info) == 0 || !info.dli_fname)
        return 0;
    void* handle = dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return 0;
    dlclose(handle);
    return reinterpret_cast<QvHandle>(handle);
}
} // namespace

HRESULT TQVExtentionAdapter::GetModuleHandle(QvHandle* Handle)
{
    // Recomputed on every call; 0 when the library cannot be found from its own address.
    return SafeCall(m_lastError, [&] { *RequiredOut(Handle, "Handle") = OwnDlopenHandle(); });
}

HRESULT TQVExtentionAdapter::GetInitialized(WordBool* Ok)
{
    return SafeCall(m_lastError, [&] {
        *RequiredOut(Ok, "Ok") = m_initialized ? QvTrue : QvFalse;
    });
}

HRESULT TQVExtentionAdapter::Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result)
{
    return SafeCall(m_lastError, [&] {
        *RequiredOut(Result, "Result") = erNotHandled;
        // A null Text is read as an empty string, and nothing is written back to it.
        const QString given = Text ? QvWide::toQString(*Text) : QString();
        QString text = given;
        int32_t result = erNotHandled;
        Dispatch(result, Command, Param, text);
        // The caller's string is freed and replaced only when Dispatch changed the text, so an
        // unchanged reply keeps the caller's allocation.
        if (Text && text != given) {
            QvFreeWide(*Text);
            *Text = QvWide::alloc(text);
        }
        *Result = result;
    });
}

HRESULT TQVExtentionAdapter::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    return SafeCall(m_lastError, [&] {
        *RequiredOut(Intf, "Intf") = nullptr;
        RequiredOut(Result, "Result");
        QvPtr<IUnknown> found;
        int32_t result = 0;
        GetInterface(result, found, Flag, QvWide::toQString(Name));
        *Result = result;
        *Intf = found.detach();
    });
}

// ---------------------------------------------------------------------------
// TCasePackage

TCasePackage::TCasePackage(const QString& Name, int32_t Tag)
    : TQVExtentionAdapter(Name, Tag), m_windowWatcher(std::make_unique<QObject>())
{
}

TCasePackage::~TCasePackage()
{
    // Clears the global only if it still refers to this object.
    if (CasePackage == this)
        CasePackage = nullptr;
}

void TCasePackage::Initialize()
{
    // Both lists are cleared before anything registers. The core connection is configured before
    // the base applies settings, and the environment is logged only after that.
    SetVersion(2.8);
    m_registrations.clear();
    m_openWindows.clear();
    TCoreDMLink* link = CoreDMLink();
    if (link && QvApplication->HostConnected())
        ConfigureCoreConnection(*link);
    TQVExtentionAdapter::Initialize();
    if (link && QvApplication->HostConnected())
        link->LogEnvironment();
}

void TCasePackage::ConfigureCoreConnection(TCoreDMLink& Link) const
{
    // Mode 1 shares the host's connection object; any other mode gives the core module a
    // connection of its own built from the host's connection string.
    if (QvApplication->GetConnectionMode() == 1) {
        Link.ShareHostConnection(QvApplication->GetConnectionObject().get());
        return;
    }
    QString answer;
    bool isNumber = false;
    int timeout = 0;
    // The timeout comes from the host's .TimeOut command. A missing answer, or one that is not a
    // number, falls back to 30 seconds, e.g. "abc" gives 30 while "60" gives 60.
    if (QvApplication->HostCommand(QStringLiteral(".TimeOut"), answer))
        timeout = answer.toInt(&isNumber);
    Link.SetConnection(QvApplication->GetConnectionString(), isNumber ? timeout : 30);
}

void TCasePackage::Finalize()
{
    // Registrations go first and then the windows; the connection is detached last, after the log
    // of unreleased forms.
    m_registrations.clear();
    try {
        ReleaseWindows();
    } catch (...) {
        // A window that fails to go must not keep the others alive.
    }
    // Cleared again in case ReleaseWindows threw part way through and left entries behind.
    m_openWindows.clear();
    LogUnreleasedForms();
    if (TCoreDMLink* link = CoreDMLink())
        link->DetachConnection();
}

void TCasePackage::ReleaseWindows()
{
    // Windows go newest first. Each leaves the list before it is deleted, so the destroyed handler
    // installed by AddWindow finds nothing more to remove.
    while (!m_openWindows.isEmpty()) {
        QWidget* window = m_openWindows.takeLast();
        try {
            // The host hears of the window before it is deleted; a failing notification does not
            // stop the deletion.
            QvApplication->NotifyForm(fnDestroyed, reinterpret_cast<QvHandle>(window));
        } catch (...) {
        }
        delete window;
    }
}

void TCasePackage::LogUnreleasedForms() const
{
    QString text = QStringLiteral("未释放的窗口：");
    // Names the class of each form QvLiveForms::All still reports after the package's own windows
    // were deleted.
    for (const QWidget* form : QvLiveForms::All())
        text += QString::fromLatin1(form->metaObject()->className()) + QStringLiteral("\r\n");
    QvApplication->Log(llInformation, QStringLiteral("CaseCore核心接口"), QStringLiteral("释放接口"), text);
}

void TCasePackage::RegisterCommand(uint16_t Command, const QMetaObject* FormClass, const QString& Caption,
                                   bool Listed, const QString& Hint)
{
    // Registrations made before construction succeeded are dropped silently, e.g. after a failed
    // host check the command list stays empty.
    if (!Initialized())
        return;
    auto registration = std::make_unique<TDllRegFormClass>();
    registration->CommandNo = Command;
    registration->FormClass = FormClass;
    registration->Caption = Caption;
    registration->Listed = Listed;
    registration->Hint = Hint;
    m_registrations.push_back(std::move(registration));
}

TDllRegFormClass* TCasePackage::FindRegistration(int32_t Command) const
{
    // Searches from the newest registration, so when a number is registered twice the later one
    // wins for lookup and state.
    for (auto it = m_registrations.rbegin(); it != m_registrations.rend(); ++it)
        if ((*it)->CommandNo == Command)
            return it->get();
    return nullptr;
}

TDllRegFormClass* TCasePackage::SetCommandState(int32_t Command, int32_t State)
{
    TDllRegFormClass* registration = FindRegistration(Command);
    // An unknown command changes nothing and answers null.
    if (registration)
        registration->State = State;
    return registration;
}

const QMetaObject* TCasePackage::GetFormClass(int32_t Command) const
{
    const TDllRegFormClass* registration = FindRegistration(Command);
    return registration ? registration->FormClass : nullptr;
}

QWidget* TCasePackage::FindOpenWindow(const QString& ClassName) const
{
    // The class name must match exactly; the first open window of that class is returned.
    for (QWidget* window : m_openWindows)
        if (QLatin1String(window->metaObject()->className()) == ClassName)
            return window;
    return nullptr;
}

int TCasePackage::AddWindow(QWidget* Form)
{
    // A widget added twice appears twice; removeAll clears every copy.
    m_openWindows.append(Form);
    // Windows of the form base leave the list themselves, first thing in
    // their destruction; this catches any other widget class.
    QObject::connect(Form, &QObject::destroyed, m_windowWatcher.get(),
                     [this, Form] { m_openWindows.removeAll(Form); });
    // Answers the index the window took, which is its ID in the open-window list until an earlier
    // entry leaves.
    return static_cast<int>(m_openWindows.size() - 1);
}

void TCasePackage::RemoveWindow(QWidget* Form)
{
    m_openWindows.removeAll(Form);
}

namespace {
void HandOver(QWidget* window, int32_t command, const QString& text)
{
    // Only windows that implement the command-window interface receive the command number and
    // text; others are shown without them.
    if (IQvCommandWindow* form = CommandWindowOf(window)) {
        form->SetProgramID(command);
        form->SetParams(text);
    }
}

QWidget* CreateWindowOf(const QMetaObject* formClass)
{
    // The window is made through its invokable constructor with a null owner; an object that is
    // not a QWidget is deleted and reported by class name.
    QObject* object = formClass->newInstance(Q_ARG(QWidget*, nullptr));
    auto* window = qobject_cast<QWidget*>(object);
    if (!window) {
        delete object;
        throw Exception(QStringLiteral("窗体类 %1 无法创建").arg(QLatin1String(formClass->className())));
    }
    return window;
}

// A modal loop for a window that is no dialog: it ends when the window hides.
class THideWatcher : public QObject {
public:
    explicit THideWatcher(QEventLoop& loop) : m_loop(loop) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Returns false so the Hide event still reaches the window.
        if (event->type() == QEvent::Hide)
            m_loop.quit();
        return false;
    }

private:
    QEventLoop& m_loop;
};

int ShowModal(QWidget* window)
{
    // First match wins: command windows run their own modal loop, dialogs use exec with Rejected
    // mapped to mrCancel, and any other widget runs an application-modal loop until it hides or is
    // destroyed.
    if (IQvCommandWindow* form = CommandWindowOf(window))
        return form->ShowModal();
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        const int result = dialog->exec();
        // Other dialog codes pass through unchanged, e.g. Accepted (1) is returned as 1.
        return result == QDialog::Rejected ? mrCancel : result;
    }
    QEventLoop loop;
    THideWatcher watcher(loop);
    // The window may be destroyed inside the loop, so the filter is removed only while the guard
    // still holds it.
    QPointer<QWidget> guard(window);
    window->installEventFilter(&watcher);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    loop.exec(QEventLoop::DialogExec);
    if (guard)
        guard->removeEventFilter(&watcher);
    // A plain widget has no result code, so it always answers mrCancel.
    return mrCancel;
}

bool AlwaysModal(QWidget* window)
{
    constexpr int AlphaBlendModal = 99;
    const IQvCommandWindow* form = CommandWindowOf(window);
    // A window whose opacity rounds to 99 of 255 counts as always modal, e.g. opacity 0.388 gives
    // lround(98.94) = 99.
    return (form && form->AlwaysModal()) || std::lround(window->windowOpacity() * 255) == AlphaBlendModal;
}
} // namespace

void TCasePackage::OpenCommand(int32_t& Result, int32_t Command, int32_t Param, QString& Text)
{
    // A nonzero answer from HandleSpecialCommand ends the command before the registry is
    // consulted.
    Result = HandleSpecialCommand(Command, Param, Text);
    if (Result != 0)
        return;
    const QMetaObject* formClass = GetFormClass(Command);
    // A command with no registration, or one registered without a window class, fails here with
    // the number in LastError.
    if (!formClass) {
        SetLastError(QStringLiteral("命令(") + QString::number(Command) + QStringLiteral(")不存在或没有注册窗口"));
        Result = erFailed;
        return;
    }
    // A window of that class that is already open is raised and given the new command and text
    // instead of opening a second one.
    if (QWidget* open = FindOpenWindow(QLatin1String(formClass->className()))) {
        Result = erDone;
        // Posted rather than sent, so the raise happens after this call returns.
        QCoreApplication::postEvent(open, new TQvSysCommandEvent(SC_SHOWANDRAISE));
        HandOver(open, Command, Text);
        return;
    }
    // QPointer so the cleanup below deletes nothing when the window already destroyed itself or
    // ShowWindow deleted it.
    QPointer<QWidget> window;
    try {
        window = CreateWindowOf(formClass);
        HandOver(window, Command, Text);
        AddWindow(window);
        Result = ShowWindow(window, Param, Text);
    } catch (const Exception& e) {
        SetLastError(e.Message());
        delete window.data();
        Result = erFailed;
    } catch (...) {
        delete window.data();
        // Any other exception still deletes the half-made window and then propagates.
        throw;
    }
}

int32_t TCasePackage::ShowWindow(QWidget* Window, int32_t Mode, QString& Text)
{
    // Mode 1 or an always-modal window runs modal and is deleted afterwards. Its result text is
    // collected only on mrOk from a window that still exists and implements the command-window
    // interface, giving erDone; otherwise the answer is erNotHandled.
    if (AlwaysModal(Window) || Mode == 1) {
        QPointer<QWidget> guard(Window);
        int32_t result = erNotHandled;
        try {
            if (ShowModal(Window) == mrOk && guard)
                if (IQvCommandWindow* form = CommandWindowOf(guard.data())) {
                    form->GetResult(Text);
                    result = erDone;
                }
        } catch (...) {
            delete guard.data();
            throw;
        }
        delete guard.data();
        return result;
    }
    // Non-modal windows open maximised and stay in the open list; they are frameless only when the
    // window mode is 1 and the host's configuration turns borders off.
    const bool borderless = WindowMode() == 1 && !QvApplication->GetConfigInfo().WindowBorder;
    Window->setWindowFlag(Qt::FramelessWindowHint, borderless);
    Window->showMaximized();
    return erDone;
}

int32_t TCasePackage::HandleSpecialCommand(int32_t, int32_t, QString&)
{
    // The base treats no command as special; 0 means continue with the registry.
    return 0;
}

void TCasePackage::ExtendCommandList(TQVXMLDocument*, TQVXMLNode*) {}

namespace {
void SetAttribute(TQVXMLNode* node, const QString& name, const QString& value)
{
    OleCheck(node->SetAttribute(QvWide(name).in(), QvWide(value).in()), node);
}

QvPtr<TQVXMLNode> NewListDocument(TQVXMLDocument* doc)
{
    OleCheck(doc->NewDocument(QvWide(QStringLiteral("FormList")).in()), doc);
    QvPtr<TQVXMLNode> root;
    OleCheck(doc->GetDocumentElement(root.out()), doc);
    // A missing root throws like a failing call, so no half-built list is returned.
    if (!root)
        throw Exception(QStringLiteral("FormList"));
    return root;
}

QvPtr<TQVXMLNode> AddItem(TQVXMLDocument* doc, TQVXMLNode* root)
{
    QvPtr<TQVXMLNode> item;
    OleCheck(doc->AddChild(root, QvWide(QStringLiteral("Item")).in(), item.out()), doc);
    if (!item)
        throw Exception(QStringLiteral("Item"));
    return item;
}

QString XmlOf(TQVXMLDocument* doc)
{
    QvWide xml;
    OleCheck(doc->GetXML(xml.out()), doc);
    return xml.toQString();
}
} // namespace

std::vector<const TDllRegFormClass*> TCasePackage::RegistrationsInListOrder() const
{
    std::vector<const TDllRegFormClass*> listed;
    for (const auto& registration : m_registrations)
        listed.push_back(registration.get());
    // Ranks each registration by its position in m_commandOrder, and numbers not listed rank after
    // every listed one. stable_sort keeps registration order within a rank, e.g. order {4, 21}
    // with registrations 21, 99, 4, 50 gives 4, 21, 99, 50.
    const auto rank = [this](const TDllRegFormClass* registration) {
        const qsizetype at = m_commandOrder.indexOf(registration->CommandNo);
        return at < 0 ? m_commandOrder.size() : at;
    };
    std::stable_sort(listed.begin(), listed.end(),
                     [&rank](const TDllRegFormClass* a, const TDllRegFormClass* b) { return rank(a) < rank(b); });
    return listed;
}

void TCasePackage::GetCommandList(int32_t& Result, QString& Text)
{
    // With no registrations the answer is erNothing with empty text rather than an empty FormList.
    if (m_registrations.empty()) {
        Result = erNothing;
        Text.clear();
        return;
    }
    QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    QvPtr<TQVXMLNode> root = NewListDocument(doc.get());
    SetAttribute(root.get(), QStringLiteral("Ver"), Format(QStringLiteral("%g"), {Version()}));
    SetAttribute(root.get(), QStringLiteral("Cmd"), QvApplication->ModuleFileName());
    constexpr uint16_t AlwaysListed = 65535;
    for (const TDllRegFormClass* registration : RegistrationsInListOrder()) {
        // Command 65535 appears even when registered as not listed; every other command needs
        // Listed.
        if (!registration->Listed && registration->CommandNo != AlwaysListed)
            continue;
        QvPtr<TQVXMLNode> item = AddItem(doc.get(), root.get());
        SetAttribute(item.get(), QStringLiteral("ID"), QString::number(registration->CommandNo));
        // A registration without a window class is written as Separator, so the tool commands 38
        // and 39 appear that way.
        SetAttribute(item.get(), QStringLiteral("FormClass"),
                     registration->FormClass ? QString::fromLatin1(registration->FormClass->className())
                                             : QStringLiteral("Separator"));
        SetAttribute(item.get(), QStringLiteral("Caption"), registration->Caption);
        OleCheck(item->SetText(QvWide(registration->Hint).in()), item.get());
    }
    // The override sees the finished items and may add more before the XML is read out.
    ExtendCommandList(doc.get(), root.get());
    Text = XmlOf(doc.get());
    Result = erDone;
}

void TCasePackage::GetOpenWindowList(int32_t& Result, QString& Text)
{
    // Unlike the command list, Text is left as the caller gave it when no window is open.
    if (m_openWindows.isEmpty()) {
        Result = erNothing;
        return;
    }
    QvPtr<TQVXMLDocument> doc = QvApplication->NewXMLDocument();
    QvPtr<TQVXMLNode> root = NewListDocument(doc.get());
    for (int i = 0; i < m_openWindows.size(); ++i) {
        const QWidget* window = m_openWindows.at(i);
        QvPtr<TQVXMLNode> item = AddItem(doc.get(), root.get());
        // ID is the window's current index in m_openWindows.
        SetAttribute(item.get(), QStringLiteral("ID"), QString::number(i));
        SetAttribute(item.get(), QStringLiteral("FormClass"), QString::fromLatin1(window->metaObject()->className()));
        SetAttribute(item.get(), QStringLiteral("Caption"), window->windowTitle());
        SetAttribute(item.get(), QStringLiteral("Visible"),
                     window->isVisible() ? QStringLiteral("True") : QStringLiteral("False"));
        // Handle is the widget's address in decimal.
        SetAttribute(item.get(), QStringLiteral("Handle"), QString::number(reinterpret_cast<qintptr>(window)));
    }
    Text = XmlOf(doc.get());
    Result = erDone;
}

void TCasePackage::ApplySettings(int32_t& Result, int32_t Item)
{
    if (!QvApplication->HostConnected()) {
        Result = erNothing;
        return;
    }
    // Item 0 or below applies items 1, 2 and 3; a positive item applies only itself, e.g. 9
    // reapplies the input-method names.
    const QList<int32_t> items = Item <= 0 ? QList<int32_t>{1, 2, 3} : QList<int32_t>{Item};
    TCoreDMLink* link = CoreDMLink();
    for (int32_t item : items) {
        switch (item) {
        case 1:
            if (link)
                link->ApplyEditFont(QvApplication->GetFontInfo());
            // Fonts reach the package's windows even without the core link.
            ApplyFonts();
            break;
        case 2:
            if (link)
                link->ApplyButtonStyle(QvApplication->GetConfigInfo().ButtonStyle);
            break;
        case 9:
            ApplyImeNames();
            break;
        case 10:
            if (link) {
                try {
                    link->ReopenConnection();
                } catch (const std::exception&) {
                    // A failed reopen is left to the next statement to report.
                }
            }
            break;
        default:  // 3 and any other item: nothing
            break;
        }
    }
    // Done for every item, including unknown ones.
    Result = erDone;
}

void TCasePackage::ApplyFonts() const
{
    const std::optional<QFont> font = HostOrSystemFont(QvApplication->GetFontInfo());
    // With no font from the host or the system, every window keeps its font.
    if (!font)
        return;
    for (QWidget* window : m_openWindows)
        window->setFont(*font);
}

void TCasePackage::ApplyImeNames() const
{
    for (QWidget* window : m_openWindows)
        ApplyImeName(window);
}

void TCasePackage::ApplyImeName(QWidget* Form) const
{
    // A null form or a missing or disconnected host leaves the form unchanged.
    if (!Form || !QvApplication || !QvApplication->HostConnected())
        return;
    const QString imeName = QvApplication->GetConfigInfo().ImeName;
    const char* const property = "ImeName";
    const auto declares = [property](const QObject* object) {
        return object && object->metaObject()->indexOfProperty(property) >= 0;
    };
    // findChildren searches recursively. A child that declares ImeName is set directly; otherwise
    // its Properties object is set if it declares one. Children with neither are left alone.
    for (QObject* component : Form->findChildren<QObject*>()) {
        if (declares(component)) {
            component->setProperty(property, imeName);
            continue;
        }
        auto* properties = component->property("Properties").value<QObject*>();
        if (declares(properties))
            properties->setProperty(property, imeName);
    }
}

// ---------------------------------------------------------------------------
// TCasePackageEx

QvPtr<TCasePackageEx> TCasePackageEx::Create(const QString& Name, int32_t Tag, const QString& RequiredHostName)
{
    // adopt takes the first reference, so if Construct throws, the pointer's destruction releases
    // the package.
    auto package = QvPtr<TCasePackageEx>::adopt(new TCasePackageEx(Name, Tag));
    package->Construct(RequiredHostName);
    return package;
}

int32_t TCasePackageEx::HandleSpecialCommand(int32_t Command, int32_t, QString&)
{
    QString plugin;
    // Only 38 and 39 are special; any other command answers 0 and goes on to the registry.
    if (Command == 38)
        plugin = QStringLiteral("Plugin.POS.Tools");
    else if (Command == 39)
        plugin = QStringLiteral("Plugin.Invoice.Tools");
    else
        return 0;
    try {
        RunHostPlugin(plugin);
    } catch (const Exception& e) {
        QvApplication->ShowHostMessage(e.Message(), MB_ICONERROR);
    }
    // The command counts as done even when the plug-in failed, once its error has been shown to
    // the user.
    return erDone;
}

void TCasePackageEx::RunHostPlugin(const QString& PluginName)
{
    QvPtr<IQVExtention> plugin = QvApplication->GetHostExtention(PluginName);
    QvWide text;
    int32_t result = 0;
    // Only erFailed counts as failure; the plug-in's own last error then becomes the message.
    OleCheck(plugin->Execute(1, 0, text.inout(), &result), plugin.get());
    if (result == erFailed) {
        QvWide error;
        OleCheck(plugin->GetLastError(error.out()), plugin.get());
        throw Exception(error.toQString());
    }
}

// ---------------------------------------------------------------------------
// The module's commands and the plug-in's creation

void RegisterToolCommands(TCasePackage& Package)
{
    // Registered without a window class; TCasePackageEx serves both numbers before the registry
    // lookup.
    Package.RegisterCommand(38, nullptr, QStringLiteral("银联交易实用工具包"), true, QString());
    Package.RegisterCommand(39, nullptr, QStringLiteral("机打发票实用工具包"), true, QString());
}

IQVExtention* CreatePlugin(IQvApplication* Host, TCommandRegistration RegisterCommands)
{
    // Without the bridge no package can be built, and the caller receives null.
    if (!QvApplication)
        return nullptr;
    QvApplication->SetHost(Host);
    QvPtr<TCasePackageEx> package = TCasePackageEx::Create(QStringLiteral("Qv.Fiacct"), 0, QString());
    // Published before the registration callback runs.
    CasePackage = package.get();
    if (RegisterCommands)
        RegisterCommands(*package.get());
    // detach hands the reference Create made to the caller, so the package lives until the host
    // releases it.
    return package.detach();
}
