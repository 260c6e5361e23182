// The host application object handed to every plug-in (IQvApplication).
#pragma once

#include "QvComObject.h"
#include "QvReserved.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>

namespace qvhost {

struct HostUser {
    int32_t id = 0;
    QString code;
    QString name;
    QDateTime loginTime;
};

struct HostFont {
    QString name;
    bool use = false;
    int32_t size = 9;
    int32_t style = 0;  // 1 italic, 2 bold, 3 bold italic
};

struct HostPaths {
    QString startFolder;
    QString appFolder;
    QString workFolder;
    QString logFolder;
};

struct HostOptions {
    double version = 8.0;
    QString appName = QStringLiteral("Quorvia");
    QString systemTitle = QStringLiteral("Quorvia");
    int32_t windowMode = 1;
    bool windowBorder = false;
    QString imeName;
    int32_t buttonStyle = 1;
    bool colorSchemeOn = false;
    int32_t colorScheme = 0;
    HostFont font;
    HostUser user;
    HostPaths paths;  // empty entries take the XDG defaults
};

// A window notice of a plug-in (kind 0 shown embedded, 1 activated, 2 destroyed).
struct FormNotice {
    int32_t kind = 0;
    QvHandle window = 0;
    QvHandle icon = 0;
    QString caption;
};

// A status notice (kind 1 show the wait text, 2 hide it, 4 connection lost).
struct StatusNotice {
    int32_t kind = 0;
    QString text;
};

struct HostMessage {
    QvHandle owner = 0;
    int32_t flags = 0;  // Windows MB_ flags
    QString caption;
    QString text;
};

// Answers a message box with a Windows result number (1 OK, 2 Cancel, 6 Yes, 7 No).
using MessageHandler = std::function<int(const HostMessage&)>;

// The answer a message box gets without a handler: its default button.
int defaultMessageAnswer(int32_t flags);

class HostApplication : public QObject, public ComObject<IQvApplication> {
    Q_OBJECT
public:
    static QvPtr<HostApplication> create(const HostOptions& options = {});

    const HostOptions& options() const { return m_options; }
    void setVersion(double version) { m_options.version = version; }
    void setSystemTitle(const QString& title) { m_options.systemTitle = title; }
    void setWindowMode(int32_t mode) { m_options.windowMode = mode; }
    void setWindowBorder(bool on) { m_options.windowBorder = on; }
    void setImeName(const QString& name) { m_options.imeName = name; }
    void setButtonStyle(int32_t style) { m_options.buttonStyle = style; }
    void setColorScheme(bool on, int32_t scheme);
    void setFont(const HostFont& font) { m_options.font = font; }
    void setUser(const HostUser& user) { m_options.user = user; }
    void setPaths(const HostPaths& paths);
    void setMainWindow(QvHandle window) { m_mainWindow = window; }
    void setClientWindow(QvHandle window) { m_clientWindow = window; }

    // Services reached by name (slot 14), loaded modules (slot 13), the library (slot 17).
    void registerExtension(const QString& name, IQVExtention* provider);
    void unregisterExtension(const QString& name);
    void registerModule(const QString& name, IQVExtention* module);
    void unregisterModule(const QString& name);
    void setLibrary(IQVExtention* library);
    IQVExtention* library() const { return m_library.get(); }

    void setMessageHandler(MessageHandler handler) { m_messageHandler = std::move(handler); }
    // Records the message and answers it through the handler (or its
    // default button); the host's own messages take this way too.
    int showMessage(HostMessage message);

    const QList<FormNotice>& formNotices() const { return m_formNotices; }
    const QList<StatusNotice>& statusNotices() const { return m_statusNotices; }
    const QList<HostMessage>& messages() const { return m_messages; }
    void clearRecords();

    // IQVInterface
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // IQvApplication
    HRESULT QV_STDCALL GetSystemInfo(IQvSystemInfo* Info) override;
    HRESULT QV_STDCALL GetConfigInfo(IQvConfigInfo* Info) override;
    HRESULT QV_STDCALL GetUserInfo(IQvUserInfo* Info) override;
    HRESULT QV_STDCALL GetPathInfo(IQvPathInfo* Info) override;
    HRESULT QV_STDCALL GetFontInfo(IQVFontInfo* Info) override;
    QV_RESERVED(11)
    QV_RESERVED(12)
    HRESULT QV_STDCALL GetModule(const char16_t* ModuleName, WideString* ErrorText,
                                 IQVExtention** Module) override;
    HRESULT QV_STDCALL GetExtention(const char16_t* Name, WideString* ErrorText,
                                    IQVExtention** Provider) override;
    QV_RESERVED(15)
    QV_RESERVED(16)
    HRESULT QV_STDCALL GetLibrary(IQVExtention** Library, int32_t Flag, WideString* ErrorText) override;
    QV_RESERVED(18)
    QV_RESERVED(19)
    HRESULT QV_STDCALL NotifyForm(const IQVFormInfo* FormInfo) override;
    HRESULT QV_STDCALL NotifyStatus(int32_t Reserved, const char16_t* Text, int32_t Kind) override;
    HRESULT QV_STDCALL MessageBox(const IQVMsgInfo* MsgInfo, int32_t* Result) override;
    QV_RESERVED(23)

signals:
    void formNotified(const qvhost::FormNotice& notice);
    void statusNotified(const qvhost::StatusNotice& notice);

protected:
    explicit HostApplication(const HostOptions& options);
    ~HostApplication() override = default;

private:
    using Registry = QMap<QString, QvPtr<IQVExtention>>;
    static HRESULT lookUp(const Registry& registry, const char16_t* name, const QString& missingText,
                          WideString* errorText, IQVExtention** found);

    HostOptions m_options;
    QvHandle m_mainWindow = 0;
    QvHandle m_clientWindow = 0;
    Registry m_extensions;  // keys in lower case: names are case-insensitive
    Registry m_modules;
    QvPtr<IQVExtention> m_library;
    MessageHandler m_messageHandler;
    QList<FormNotice> m_formNotices;
    QList<StatusNotice> m_statusNotices;
    QList<HostMessage> m_messages;
};

// The XDG folders of the host ("…/quorvia").
QString defaultStateFolder();
QString defaultConfigFolder();

} // namespace qvhost
