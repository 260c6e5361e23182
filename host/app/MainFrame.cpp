/*
 * Hosts the module's windows in a Qt main window. The constructor gives the host the frame and
 * tab-widget handles and a message handler. An event filter turns windows that the module
 * reparents into the tab widget into tabs. Form and status notices drive the window list, the
 * window menu and the wait label. Closing unloads the module only after the session agrees, and
 * the destructor withdraws the handles and the handler.
 */
#include "app/MainFrame.h"

#include "app/LogViewer.h"
#include "app/QtMessageBox.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

namespace qvhost {

namespace {
// A handle is the widget's address, so liveWidget can map a handle back to a widget only by
// scanning the live widgets.
QvHandle handleOf(const QWidget* widget) { return reinterpret_cast<QvHandle>(widget); }
// Matches the icon bits 0x10 that configureMessageBox maps to QMessageBox::Critical.
constexpr int32_t ErrorIcon = 16;

// Who is logged in and which database the frame works on.
QString loginText(HostSession& session)
{
    const HostUser& user = session.host().options().user;
    const QString who = session.loggedIn() ? QStringLiteral("用户: %1 (%2)").arg(user.name, user.code)
                                           : QStringLiteral("未登录");
    const QString where = session.databaseUrl().isEmpty() ? QStringLiteral("没有数据库")
                                                          : QStringLiteral("数据库: %1").arg(session.databaseUrl());
    return who + QStringLiteral("    ") + where;
}
} // namespace

MainFrame::MainFrame(HostSession& session, QWidget* parent)
    : QMainWindow(parent), m_session(session), m_tabs(new QTabWidget), m_waitLabel(new QLabel)
{
    HostApplication& host = session.host();
    setWindowTitle(host.options().systemTitle);
    resize(1200, 800);

    m_tabs->setObjectName(QStringLiteral("clientArea"));
    m_tabs->setTabsClosable(true);
    m_tabs->setDocumentMode(true);
    // The page is asked to close instead of having its tab removed, so the module's window can
    // refuse.
    connect(m_tabs, &QTabWidget::tabCloseRequested, this, [this](int index) {
        if (QWidget* page = m_tabs->widget(index))
            page->close();
    });
    setCentralWidget(m_tabs);
    // This filter sees ChildAdded on the tab widget; each adopted page later gets the same filter
    // for title changes.
    m_tabs->installEventFilter(this);

    m_commandMenu = menuBar()->addMenu(QStringLiteral("功能(&F)"));
    m_windowMenu = menuBar()->addMenu(QStringLiteral("窗口(&W)"));
    QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    system->addAction(QStringLiteral("日志"), this, &MainFrame::showLogViewer);
    system->addSeparator();
    system->addAction(QStringLiteral("退出"), this, &QWidget::close);
    rebuildWindowMenu();

    statusBar()->addWidget(m_waitLabel, 1);
    statusBar()->addPermanentWidget(new QLabel(loginText(session)));

    host.setMainWindow(handleOf(this));
    host.setClientWindow(handleOf(m_tabs));
    // A message whose owner no longer exists falls back to the frame as parent.
    host.setMessageHandler([this](const HostMessage& message) {
        QWidget* owner = liveWidget(message.owner);
        return execMessageBox(message, owner ? owner : this);
    });
    connect(&host, &HostApplication::formNotified, this, &MainFrame::onFormNotice);
    connect(&host, &HostApplication::statusNotified, this, &MainFrame::onStatusNotice);
}

MainFrame::~MainFrame()
{
    HostApplication& host = m_session.host();
    host.setMessageHandler({});
    host.setMainWindow(0);
    host.setClientWindow(0);
    // The viewer is created without a parent, so it is deleted by hand; the QPointer makes this a
    // no-op once it is gone.
    delete m_logViewer.data();
}

void MainFrame::setCommands(const CommandList& list)
{
    m_commandMenu->clear();
    for (const CommandEntry& entry : list.commands) {
        QAction* action = m_commandMenu->addAction(entry.caption);
        action->setData(entry.id);
        // What the user may not run is shown greyed out.
        action->setEnabled(m_session.mayRun(entry.id));
        connect(action, &QAction::triggered, this, [this, id = entry.id] { openCommand(id); });
    }
}

bool MainFrame::openCommand(int32_t command)
{
    try {
        m_session.openCommand(command);
        return true;
    } catch (const HostError& e) {
        showError(e.text());
        return false;
    }
}

QString MainFrame::waitText() const { return m_waitLabel->text(); }

LogViewer* MainFrame::showLogViewer()
{
    // The viewer is created on first use. The QPointer resets if it is deleted, so the next call
    // builds a new one.
    if (!m_logViewer)
        m_logViewer = new LogViewer(m_session.library().log());
    m_logViewer->show();
    m_logViewer->raise();
    return m_logViewer;
}

bool MainFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_tabs && event->type() == QEvent::ChildAdded) {
        QObject* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType()) {
            // The module reparents first and finishes setting the window up
            // afterwards; adopt it once that is done.
            QPointer<QWidget> window = static_cast<QWidget*>(child);
            // The deferred call runs from the event loop, and the QPointer makes it skip a window
            // deleted before the timer fires.
            QTimer::singleShot(0, this, [this, window] {
                if (window)
                    adoptDocumentWindow(window);
            });
        }
    } else if (event->type() == QEvent::WindowTitleChange && watched->isWidgetType()) {
        auto* page = static_cast<QWidget*>(watched);
        const int index = m_tabs->indexOf(page);
        if (index >= 0) {
            m_tabs->setTabText(index, page->windowTitle());
            m_windows.setCaption(handleOf(page), page->windowTitle());
            rebuildWindowMenu();
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainFrame::adoptDocumentWindow(QWidget* window)
{
    // Skips a child that has moved elsewhere meanwhile, the tab bar, and a page already added, so
    // each widget becomes a tab at most once.
    if (window->parent() != m_tabs || window == m_tabs->tabBar() || m_tabs->indexOf(window) >= 0)
        return;
    // The tab widget's own page stack is also a child of m_tabs and must not become a tab.
    if (window->metaObject()->className() == QByteArrayLiteral("QStackedWidget"))
        return;
    const int index = m_tabs->addTab(window, window->windowIcon(), window->windowTitle());
    window->installEventFilter(this);
    m_tabs->setCurrentIndex(index);
}

void MainFrame::onFormNotice(const FormNotice& notice)
{
    // A notice the window list rejects changes nothing, not even the menu.
    if (!m_windows.apply(notice))
        return;
    // A window registers (kind 0) before it is reparented into the client
    // area; showing it then would flash a separate window.
    if (notice.kind == 1)
        bringToFront(notice.window);
    rebuildWindowMenu();
}

void MainFrame::onStatusNotice(const StatusNotice& notice)
{
    switch (notice.kind) {
    case 1:
        m_waitLabel->setText(notice.text);
        break;
    case 2:
        m_waitLabel->clear();
        break;
    case 4:
        m_waitLabel->setText(QStringLiteral("数据库连接已断开"));
        break;
    default:
        break;
    }
}

QWidget* MainFrame::liveWidget(QvHandle handle)
{
    if (!handle)
        return nullptr;
    // A linear scan over all widgets of the application, so a stale handle yields null rather than
    // a dangling pointer.
    for (QWidget* widget : QApplication::allWidgets())
        if (handleOf(widget) == handle)
            return widget;
    return nullptr;
}

void MainFrame::bringToFront(QvHandle handle)
{
    QWidget* window = liveWidget(handle);
    if (!window)
        return;
    const int index = m_tabs->indexOf(window);
    if (index >= 0) {
        m_tabs->setCurrentIndex(index);
    } else if (window->isWindow()) {
        window->show();
        window->raise();
        window->activateWindow();
    }
}

void MainFrame::rebuildWindowMenu()
{
    m_windowMenu->clear();
    // An empty list still gets one disabled entry, so the menu never opens blank.
    if (m_windows.entries().isEmpty()) {
        m_windowMenu->addAction(QStringLiteral("(没有打开的窗口)"))->setEnabled(false);
        return;
    }
    for (const WindowList::Entry& entry : m_windows.entries()) {
        QAction* action = m_windowMenu->addAction(entry.caption);
        action->setCheckable(true);
        action->setChecked(entry.window == m_windows.active());
        connect(action, &QAction::triggered, this, [this, handle = entry.window] { bringToFront(handle); });
    }
}

void MainFrame::showError(const QString& text)
{
    m_session.host().showMessage({handleOf(this), ErrorIcon, QString(), text});
}

void MainFrame::closeEvent(QCloseEvent* event)
{
    try {
        // Both a refusal and a failing call keep the frame open with the module loaded.
        if (!m_session.askModuleToClose()) {
            showError(QStringLiteral("模块还有对话框没有关闭，不能退出。"));
            event->ignore();
            return;
        }
    } catch (const HostError& e) {
        showError(e.text());
        event->ignore();
        return;
    }
    delete m_logViewer.data();
    m_session.unloadModule();
    event->accept();
    emit closed();
}

QPixmap MainFrame::snapshot()
{
    // Flushing the posted and pending events first lets deferred tab adoptions reach the widgets
    // before they are grabbed.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // In window mode 2 the active document, if it is top-level, is grabbed. Otherwise, or when it
    // is gone, the frame is grabbed.
    if (m_session.host().options().windowMode == 2) {
        QWidget* active = liveWidget(m_windows.active());
        if (active && active->isWindow())
            return active->grab();
    }
    return grab();
}

} // namespace qvhost
