/*
 * Implements the host application object that plug-ins talk to. Its state comes from the
 * HostOptions given at creation, with paths and login time filled in when missing, and from
 * registries of extensions and modules keyed by trimmed, lower-case name. The Get*Info methods
 * zero the caller's struct and fill it from that state. NotifyForm, NotifyStatus and MessageBox
 * record each call in a list that clearRecords empties, and notices are also emitted as signals.
 * Messages go to the installed handler, or get a default answer from their flags without anything
 * being shown.
 */
#include "HostApplication.h"

#include "QvDateTime.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace qvhost {

namespace {

QString xdgFolder(const char* variable, const QString& fallbackBelowHome)
{
    // An unset or empty variable falls back below the home folder. Either way the result gets a
    // quorvia subfolder, for example ~/.local/state/quorvia.
    QString base = qEnvironmentVariable(variable);
    if (base.isEmpty())
        base = QDir::homePath() + fallbackBelowHome;
    return QDir(base).filePath(QStringLiteral("quorvia"));
}

// Keys are trimmed and lower-cased, so " Sales" and "sales" name the same entry.
QString key(const QString& name) { return name.trimmed().toLower(); }

// Windows MB_ flags: low nibble the buttons, 0x300 the default button.
constexpr int32_t ButtonsMask = 0x0F;
constexpr int32_t DefaultButtonMask = 0x300;

} // namespace

QString defaultStateFolder() { return xdgFolder("XDG_STATE_HOME", QStringLiteral("/.local/state")); }
QString defaultConfigFolder() { return xdgFolder("XDG_CONFIG_HOME", QStringLiteral("/.config")); }

int defaultMessageAnswer(int32_t flags)
{
    // Answers are the Windows dialog result codes: 1 OK, 2 Cancel, 6 Yes, 7 No. The default-button
    // bits give a zero-based index, so flags 0x103 (Yes/No/Cancel, second button default) give
    // answers[1] = 7, No.
    const int defaultButton = (flags & DefaultButtonMask) >> 8;
    switch (flags & ButtonsMask) {
    case 1:  // OK, Cancel
        // The answer is Cancel (2) only when the second button is the default; otherwise it is OK
        // (1).
        return defaultButton == 1 ? 2 : 1;
    case 3: {  // Yes, No, Cancel
        static const int answers[] = {6, 7, 2};
        // A default index of 3 or more falls back to the first button, Yes.
        return answers[defaultButton < 3 ? defaultButton : 0];
    }
    case 4:  // Yes, No
        return defaultButton == 1 ? 7 : 6;
    default:
        // Any other button set, OK alone included, answers 1.
        return 1;
    }
}

QvPtr<HostApplication> HostApplication::create(const HostOptions& options)
{
    return QvPtr<HostApplication>::adopt(new HostApplication(options));
}

HostApplication::HostApplication(const HostOptions& options)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQvApplication}), m_options(options)
{
    setPaths(options.paths);
    // A login time supplied by the caller is kept; an invalid one becomes the creation time.
    if (!m_options.user.loginTime.isValid())
        m_options.user.loginTime = QDateTime::currentDateTime();
}

void HostApplication::setColorScheme(bool on, int32_t scheme)
{
    m_options.colorSchemeOn = on;
    m_options.colorScheme = scheme;
}

void HostApplication::setPaths(const HostPaths& paths)
{
    HostPaths& p = m_options.paths;
    p = paths;
    // The application folder can only be derived once a QCoreApplication exists; otherwise it
    // stays empty.
    if (p.appFolder.isEmpty() && QCoreApplication::instance())
        p.appFolder = QCoreApplication::applicationDirPath();
    if (p.workFolder.isEmpty())
        p.workFolder = QDir(defaultStateFolder()).filePath(QStringLiteral("work"));
    if (p.logFolder.isEmpty())
        p.logFolder = QDir(defaultStateFolder()).filePath(QStringLiteral("log"));
    if (p.startFolder.isEmpty())
        p.startFolder = QDir::homePath();
}

void HostApplication::registerExtension(const QString& name, IQVExtention* provider)
{
    m_extensions.insert(key(name), QvPtr<IQVExtention>(provider));
}

void HostApplication::unregisterExtension(const QString& name) { m_extensions.remove(key(name)); }

void HostApplication::registerModule(const QString& name, IQVExtention* module)
{
    m_modules.insert(key(name), QvPtr<IQVExtention>(module));
}

void HostApplication::unregisterModule(const QString& name) { m_modules.remove(key(name)); }

void HostApplication::setLibrary(IQVExtention* library) { m_library = QvPtr<IQVExtention>(library); }

void HostApplication::clearRecords()
{
    m_formNotices.clear();
    m_statusNotices.clear();
    m_messages.clear();
}

HRESULT HostApplication::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = m_options.version; });
}

HRESULT HostApplication::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_options.appName); });
}

HRESULT HostApplication::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT HostApplication::GetSystemInfo(IQvSystemInfo* Info)
{
    return guarded([&] {
        IQvSystemInfo& info = *required(Info, "Info");
        info = {};
        info.Title = QvWide::alloc(m_options.systemTitle);
        // AppHandle and MainWindow both carry the main window handle.
        info.AppHandle = m_mainWindow;
        info.MainWindow = m_mainWindow;
        info.ClientWindow = m_clientWindow;
    });
}

HRESULT HostApplication::GetConfigInfo(IQvConfigInfo* Info)
{
    return guarded([&] {
        IQvConfigInfo& info = *required(Info, "Info");
        info = {};
        info.WindowBorder = m_options.windowBorder ? QvTrue : QvFalse;
        info.ImeName = QvWide::alloc(m_options.imeName);
        info.WindowMode = m_options.windowMode;
        info.ButtonStyle = m_options.buttonStyle;
        info.ColorSchemeOn = m_options.colorSchemeOn ? QvTrue : QvFalse;
        info.ColorScheme = m_options.colorScheme;
    });
}

HRESULT HostApplication::GetUserInfo(IQvUserInfo* Info)
{
    return guarded([&] {
        IQvUserInfo& info = *required(Info, "Info");
        info = {};
        info.UserId = m_options.user.id;
        info.LoginTime = toTDateTime(m_options.user.loginTime);
        info.UserCode = QvWide::alloc(m_options.user.code);
        info.UserName = QvWide::alloc(m_options.user.name);
    });
}

HRESULT HostApplication::GetPathInfo(IQvPathInfo* Info)
{
    return guarded([&] {
        IQvPathInfo& info = *required(Info, "Info");
        const HostPaths& p = m_options.paths;
        // The work folder is created if missing on each call, so the path handed out exists.
        QDir().mkpath(p.workFolder);
        info = {};
        info.StartFolder = QvWide::alloc(p.startFolder);
        info.AppFolder = QvWide::alloc(p.appFolder);
        info.WorkFolder = QvWide::alloc(p.workFolder);
        info.LogFolder = QvWide::alloc(p.logFolder);
    });
}

HRESULT HostApplication::GetFontInfo(IQVFontInfo* Info)
{
    return guarded([&] {
        IQVFontInfo& info = *required(Info, "Info");
        info = {};
        info.FontName = QvWide::alloc(m_options.font.name);
        info.UseFont = m_options.font.use ? QvTrue : QvFalse;
        info.Size = m_options.font.size;
        info.Style = m_options.font.style;
    });
}

HRESULT HostApplication::lookUp(const Registry& registry, const char16_t* name, const QString& missingText,
                                WideString* errorText, IQVExtention** found)
{
    *required(found, "Provider") = nullptr;
    const auto it = registry.constFind(key(QvWide::toQString(name)));
    if (it == registry.constEnd()) {
        // A missing name is not a failure. The call still returns S_OK, and only the error text
        // and the null pointer tell the caller.
        QvSetOut(errorText, missingText);
        return S_OK;
    }
    *found = it.value().get();
    (*found)->AddRef();
    return S_OK;
}

HRESULT HostApplication::GetModule(const char16_t* ModuleName, WideString* ErrorText, IQVExtention** Module)
{
    return guarded([&] {
        const QString name = QvWide::toQString(ModuleName);
        lookUp(m_modules, ModuleName, QStringLiteral("模块[%1]没有加载").arg(name), ErrorText, Module);
    });
}

HRESULT HostApplication::GetExtention(const char16_t* Name, WideString* ErrorText, IQVExtention** Provider)
{
    return guarded([&] {
        const QString name = QvWide::toQString(Name);
        lookUp(m_extensions, Name, QStringLiteral("没有找到提供[%1]的扩展").arg(name), ErrorText, Provider);
    });
}

HRESULT HostApplication::GetLibrary(IQVExtention** Library, int32_t, WideString* ErrorText)
{
    return guarded([&] {
        *required(Library, "Library") = m_library.get();
        if (m_library)
            m_library->AddRef();
        else
            QvSetOut(ErrorText, QStringLiteral("主程序库没有加载"));
    });
}

HRESULT HostApplication::NotifyForm(const IQVFormInfo* FormInfo)
{
    return guarded([&] {
        const IQVFormInfo& info = *required(FormInfo, "FormInfo");
        const FormNotice notice{info.Kind, info.Window, info.Icon, QvWide::toQString(info.Caption)};
        // Recorded before the signal, so a connected slot already sees the notice in the list.
        m_formNotices.append(notice);
        emit formNotified(notice);
    });
}

HRESULT HostApplication::NotifyStatus(int32_t, const char16_t* Text, int32_t Kind)
{
    return guarded([&] {
        const StatusNotice notice{Kind, QvWide::toQString(Text)};
        m_statusNotices.append(notice);
        emit statusNotified(notice);
    });
}

HRESULT HostApplication::MessageBox(const IQVMsgInfo* MsgInfo, int32_t* Result)
{
    return guarded([&] {
        const IQVMsgInfo& info = *required(MsgInfo, "MsgInfo");
        int32_t& result = *required(Result, "Result");
        result = showMessage({info.Owner, info.Flags, QvWide::toQString(info.Caption), QvWide::toQString(info.Text)});
    });
}

int HostApplication::showMessage(HostMessage message)
{
    // An empty caption is replaced by the system title before the message is recorded and handed
    // on.
    if (message.caption.isEmpty())
        message.caption = m_options.systemTitle;
    m_messages.append(message);
    // Without a handler no window is shown; the answer is the default button's code for the flags.
    return m_messageHandler ? m_messageHandler(message) : defaultMessageAnswer(message.flags);
}

} // namespace qvhost
