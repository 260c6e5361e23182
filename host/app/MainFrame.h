// quorvia's main frame: the module's command menu, document windows as
// tabs of the client area (or separate windows in window mode 2), the
// window list from the window notices, the wait text and the log viewer.
#pragma once

#include "app/HostSession.h"
#include "app/WindowList.h"

#include <QMainWindow>
#include <QPointer>

class QLabel;
class QMenu;
class QTabWidget;

namespace qvhost {

class LogViewer;

class MainFrame : public QMainWindow {
    Q_OBJECT
public:
    explicit MainFrame(HostSession& session, QWidget* parent = nullptr);
    ~MainFrame() override;

    // Builds the command menu from the module's command list.
    void setCommands(const CommandList& list);
    // Opens command N; a failure is shown in a message box.  True when opened.
    bool openCommand(int32_t command);

    QTabWidget* tabs() const { return m_tabs; }
    QMenu* commandMenu() const { return m_commandMenu; }
    QMenu* windowMenu() const { return m_windowMenu; }
    const WindowList& windowList() const { return m_windows; }
    QString waitText() const;
    LogViewer* showLogViewer();
    // The frame itself, or in window mode 2 the active document window.
    QPixmap snapshot();

signals:
    // The module agreed to close and was released.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void onFormNotice(const FormNotice& notice);
    void onStatusNotice(const StatusNotice& notice);
    void adoptDocumentWindow(QWidget* window);
    void bringToFront(QvHandle handle);
    void rebuildWindowMenu();
    void showError(const QString& text);
    static QWidget* liveWidget(QvHandle handle);

    HostSession& m_session;
    QTabWidget* m_tabs;
    QMenu* m_commandMenu;
    QMenu* m_windowMenu;
    QLabel* m_waitLabel;
    WindowList m_windows;
    QPointer<LogViewer> m_logViewer;
};

} // namespace qvhost
