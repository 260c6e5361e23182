// A tiny plug-in for the loader tests.  Built three times:
//   QV_TEST_PLUGIN_FAILS   construction fails (GetInitialized false)
//   QV_TEST_PLUGIN_THROWS  CreateInstance throws
// otherwise a working plug-in named "Test.Plugin" that asks the host's name.
#include "QvComObject.h"
#include "QvReserved.h"

#include <QPointer>
#include <QWidget>

#include <stdexcept>

namespace {

// A plug-in object whose methods write their answers into out-parameters and return HRESULTs. It
// is constructed with three interface IDs for ComObject.
class TestPlugin : public qvhost::ComObject<IQVExtention> {
public:
    // In the failing build the host is never stored and m_initialized stays false, so
    // GetInitialized answers false and the last error holds the message. Otherwise the plug-in is
    // initialized only when a host is given and its GetName succeeds, and that name is kept for
    // command 1.
    explicit TestPlugin(IQvApplication* host)
        : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention})
    {
#ifdef QV_TEST_PLUGIN_FAILS
        (void)host;
        setLastError(QStringLiteral("测试插件初始化失败"));
#else
        m_host = host;
        QvWide name;
        m_initialized = host && QvSucceeded(host->GetName(name.out()));
        m_hostName = name.toQString();
#endif
    }

    HRESULT QV_STDCALL GetVersion(double* Version) override
    {
        return guarded([&] { *qvhost::required(Version, "Version") = 1.0; });
    }
    HRESULT QV_STDCALL GetName(WideString* Name) override
    {
        return guarded([&] { QvSetOut(qvhost::required(Name, "Name"), QStringLiteral("Test.Plugin")); });
    }
    HRESULT QV_STDCALL GetLastError(WideString* Text) override { return lastErrorOut(Text); }
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override
    {
        // There is no module handle to report, so the answer is always 0.
        return guarded([&] { *qvhost::required(Handle, "Handle") = 0; });
    }
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override
    {
        return guarded([&] { *qvhost::required(Ok, "Ok") = m_initialized ? QvTrue : QvFalse; });
    }
    // 1: answers the host's name in Text; 3: Result 3 with an error text;
    // 4: the body throws; 5: toggles "busy", in which the close query (-7)
    // answers 3; -8: Result 1; 6: opens a document window the way the
    // finance module does (registered, then embedded unless window mode 2);
    // 7: opens that window and then reports an error in a message box.
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t, WideString* Text, int32_t* Result) override
    {
        return guarded([&] {
            int32_t& result = *qvhost::required(Result, "Result");
            // 2 is the answer for any command not handled below.
            result = 2;
            if (Command == 1) {
                // The caller's string is released before a new one is stored in its place.
                QvFreeWide(*Text);
                *Text = QvWide::alloc(m_hostName);
                result = 1;
            } else if (Command == 3) {
                setLastError(QStringLiteral("命令失败"));
                result = 3;
            } else if (Command == 4) {
                throw std::runtime_error("plug-in body threw");
            } else if (Command == 5) {
                m_busy = !m_busy;
                result = 1;
            } else if (Command == -7) {
                // The close query answers 3 only after an odd number of command-5 calls have left
                // m_busy true.
                result = m_busy ? 3 : 1;
            } else if (Command == -8) {
                result = 1;
            } else if (Command == 6) {
                openDocumentWindow();
                result = 1;
            } else if (Command == 7) {
                openDocumentWindow();
                showError(QStringLiteral("窗口数据加载失败"));
                result = 1;
            } else if (Command == -1) {
                // The form list IDs 1, 3, 6 and 7 are the commands this method handles.
                QvFreeWide(*Text);
                *Text = QvWide::alloc(QStringLiteral(
                    "<FormList Ver=\"1.0\"><Item ID=\"1\" FormClass=\"TFrmHostName\" Caption=\"主程序名\"/>"
                    "<Item ID=\"3\" FormClass=\"TFrmFailing\" Caption=\"失败\"/>"
                    "<Item ID=\"6\" FormClass=\"TFrmDocument\" Caption=\"测试窗口\"/>"
                    "<Item ID=\"7\" FormClass=\"TFrmDocument\" Caption=\"出错窗口\"/></FormList>"));
                result = 1;
            }
        });
    }
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t, const char16_t*, int32_t* Result) override
    {
        return guarded([&] {
            *qvhost::required(Intf, "Intf") = nullptr;
            *qvhost::required(Result, "Result") = 0;
        });
    }

private:
    // The window goes with the plug-in. The QPointer is null if the window already closed itself
    // through WA_DeleteOnClose, and deleting null does nothing.
    ~TestPlugin() override { delete m_window.data(); }

    // Reports a window to the host. This file uses kind 0 when a window opens, 1 when an existing
    // window is asked for again, and 2 when a window is destroyed.
    void notify(int32_t kind, QvHandle window, const QString& caption = {})
    {
        QvWide text(caption);
        const IQVFormInfo info{kind, window, 0, const_cast<WideString>(text.in())};
        qvhost::check(m_host->NotifyForm(&info), m_host);
    }

    // Shows an error through the host's message box. The answer is read but not used.
    void showError(const QString& text)
    {
        constexpr int32_t ErrorIcon = 0x10;
        QvWide caption(QStringLiteral("提示"));
        QvWide message(text);
        IQVMsgInfo info{};
        info.Flags = ErrorIcon;
        info.Caption = const_cast<WideString>(caption.in());
        info.Text = const_cast<WideString>(message.in());
        int32_t answer = 0;
        qvhost::check(m_host->MessageBox(&info, &answer), m_host);
    }

    void openDocumentWindow()
    {
        // A second open only notifies the host about the existing window (kind 1) and builds
        // nothing new.
        if (m_window) {
            notify(1, reinterpret_cast<QvHandle>(m_window.data()));
            return;
        }
        IQvSystemInfo system{};
        qvhost::check(m_host->GetSystemInfo(&system), m_host);
        // Only WindowMode and ClientWindow are used, so the strings the host allocated in both
        // structures are freed as soon as they arrive.
        QvFreeWide(system.Title);
        IQvConfigInfo config{};
        qvhost::check(m_host->GetConfigInfo(&config), m_host);
        QvFreeWide(config.ImeName);
        m_window = new QWidget;
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        m_window->setWindowTitle(QStringLiteral("测试窗口"));
        m_window->setStyleSheet(QStringLiteral("background: #2a6"));
        const auto handle = reinterpret_cast<QvHandle>(m_window.data());
        // WA_DeleteOnClose makes closing emit destroyed. The handle is captured while the window
        // is alive, so kind 2 can still name it.
        QObject::connect(m_window, &QObject::destroyed, [this, handle] { notify(2, handle); });
        notify(0, handle, m_window->windowTitle());
        // Window mode 2 keeps the window top-level; any other mode embeds it in the host's client
        // window.
        if (config.WindowMode != 2)
            m_window->setParent(reinterpret_cast<QWidget*>(system.ClientWindow));
        m_window->show();
    }

    IQvApplication* m_host = nullptr;  // the host outlives its plug-ins
    QPointer<QWidget> m_window;
    bool m_initialized = false;
    bool m_busy = false;
    QString m_hostName;
};

} // namespace

// The loader's entry point. In the throwing build it never writes Plugin.
extern "C" __attribute__((visibility("default"))) void CreateInstance(IQVExtention** Plugin, IQvApplication* Host)
{
#ifdef QV_TEST_PLUGIN_THROWS
    (void)Plugin;
    (void)Host;
    throw std::runtime_error("CreateInstance threw");
#else
    *Plugin = new TestPlugin(Host);
#endif
}

// Always reports 0.
extern "C" __attribute__((visibility("default"))) int32_t ReleaseInstance() { return 0; }
