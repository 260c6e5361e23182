/*
 * Base of the host's tool plug-ins. On the first command 1, Execute builds the window through
 * createWindow; later calls show, raise and activate the same window while it exists. The window
 * deletes itself when closed, which clears the QPointer, so the next command 1 builds a fresh
 * window.
 */
#include "tools/ToolExtension.h"

#include <QApplication>

namespace qvhost {

ToolExtension::ToolExtension(const QString& name)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}), m_name(name)
{
}

// If the window was already closed, the QPointer is null here; a window that is still open is
// destroyed along with the extension.
ToolExtension::~ToolExtension() { delete m_window.data(); }

HRESULT ToolExtension::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT ToolExtension::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_name); });
}

HRESULT ToolExtension::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT ToolExtension::GetModuleHandle(QvHandle* Handle)
{
    // These extensions report no module handle, only 0.
    return guarded([&] { *required(Handle, "Handle") = 0; });
}

HRESULT ToolExtension::GetInitialized(WordBool* Ok)
{
    return guarded([&] { *required(Ok, "Ok") = QvTrue; });
}

HRESULT ToolExtension::Execute(int32_t Command, int32_t, WideString*, int32_t* Result)
{
    return guarded([&] {
        int32_t& result = *required(Result, "Result");
        // 2 is the answer for every command other than 1.
        result = 2;
        if (Command != 1)
            return;
        // Without a QApplication, for example under a core-only application, no widget is created;
        // the result is 3 and a last-error text is set.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            setLastError(QStringLiteral("[%1]的工具窗口需要图形界面").arg(m_name));
            result = 3;
            return;
        }
        if (!m_window) {
            m_window = createWindow();
            // Closing deletes the window, and m_window then reads as null.
            m_window->setAttribute(Qt::WA_DeleteOnClose);
        }
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
        result = 1;
    });
}

HRESULT ToolExtension::GetInterface(IUnknown** Intf, int32_t, const char16_t*, int32_t* Result)
{
    // No interfaces are offered: the pointer is always null and the result is 0, whatever the flag
    // or name.
    return guarded([&] {
        *required(Intf, "Intf") = nullptr;
        *required(Result, "Result") = 0;
    });
}

} // namespace qvhost
