/*
 * Supplies the module's window base classes. TQvForm logs creation, display and closing, loads
 * program icons, runs a close protocol and can run its own modal loop; TDForm adds dialogs in
 * which Enter moves the focus and OK is refused until every entry passes; TCForm adds document
 * windows that embed into a connected host and answer its system commands. A close event goes
 * through HandleClose and CloseQuery to the base handler, then FinishClose runs FormClosed once
 * per showing. CancelMouseMode sends a registered custom event to the capturing control's form,
 * which each class answers its own way.
 */
#include "ui/CForms.h"

#include "ui/uGridTableViewHelper.h"

#include "frame/uCaseCore.h"
#include "frame/uIApplication.h"
#include "frame/uQvRes.h"
#include "ui/uQvEditors.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QRegion>
#include <QShowEvent>
#include <QTextEdit>

QEvent::Type TQvCancelModeEvent::EventType()
{
    // The type is registered on the first call and kept in a static, so every caller compares
    // against the same id.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void CancelMouseMode()
{
    QDrag::cancel();
    QWidget* grabber = QWidget::mouseGrabber();
    if (!grabber)
        return;
    // The form a capturing control lives in is the window holding the mouse.
    QWidget* holder = grabber;
    // The walk stops at the nearest TQvForm ancestor; when there is none the grabber itself gets
    // the event.
    for (QWidget* owner = grabber; owner; owner = owner->parentWidget())
        if (qobject_cast<TQvForm*>(owner)) {
            holder = owner;
            break;
        }
    TQvCancelModeEvent notice;
    QCoreApplication::sendEvent(holder, &notice);
    // A form that keeps the capture, as a non-modal TCForm does, still loses it here.
    if (QWidget::mouseGrabber() == grabber)
        grabber->releaseMouse();
}

int ControlTag(const QObject* Control)
{
    // A null control, or one without a "tag" property, reads as 0.
    return Control ? Control->property("tag").toInt() : 0;
}

void SetControlTag(QObject* Control, int Tag)
{
    Control->setProperty("tag", Tag);
}

namespace {
void LogForm(const QWidget* form, const QString& title)
{
    if (QvApplication)
        QvApplication->Log(llInformation, QString::fromLatin1(form->metaObject()->className()), title,
                           form->windowTitle());
}

QvHandle HandleOf(const QWidget* widget)
{
    // Handles are widget addresses cast to QvHandle; WidgetOf casts them back.
    return reinterpret_cast<QvHandle>(widget);
}

QWidget* WidgetOf(QvHandle handle)
{
    return reinterpret_cast<QWidget*>(handle);
}

bool HostConnected()
{
    return QvApplication && QvApplication->HostConnected();
}

void ShowCheckError(const QString& Message)
{
    // Check errors go to the host's message box when a host is connected, else to a local one.
    if (HostConnected())
        QvApplication->ShowHostMessage(Message, MB_ICONERROR);
    else
        AppMsgBox(Message, MB_ICONERROR);
}
} // namespace

// ---------------------------------------------------------------------------
// TQvForm

TQvForm::TQvForm(QWidget* owner) : TQvBaseForm(owner) {}

TQvForm::~TQvForm()
{
    // The window is taken off the package's list when destroyed, if there is a package.
    if (CasePackage)
        CasePackage->RemoveWindow(this);
}

void TQvForm::SetProgramID(int32_t Value)
{
    // Setting the same id again does nothing, so ProgramIDChanged runs only on a change.
    if (Value == m_programID)
        return;
    m_programID = Value;
    if (QvApplication)
        QvApplication->GetPrograms(Value, m_programKind, m_programIcon);
    // The icon is loaded only when GetPrograms gave a positive icon number and resources are
    // present.
    if (m_programIcon > 0 && QvRes) {
        TGraphic icon(TGraphic::gkIcon);
        if (QvRes->LoadNumberedIcon(icon, m_programIcon, 16))
            setWindowIcon(QIcon(icon.Image()));
    }
    ProgramIDChanged();
}

void TQvForm::SetParams(const QString&) {}

void TQvForm::GetResult(QString&) {}

QString TQvForm::GetScriptText(int32_t ScriptNo) const
{
    return QvApplication ? QvApplication->GetScript(ScriptNo) : QString();
}

int TQvForm::ShowModal()
{
    const int result = exec();
    // A dialog closed without a result, as by its title bar, counts as cancelled.
    return result == mrNone ? mrCancel : result;
}

int TQvForm::ShowModalEx()
{
    // Runs its own event loop instead of exec: the window active before is disabled, the form is
    // shown application-modal, and events are processed until FinishClose sets m_closed or the
    // application terminates.
    CancelMouseMode();
    m_closed = false;
    // A QPointer, so a window deleted while the loop runs is not touched afterwards.
    QPointer<QWidget> previous = QApplication::activeWindow();
    if (previous)
        previous->setEnabled(false);
    const Qt::WindowModality modality = windowModality();
    setWindowModality(Qt::ApplicationModal);
    // The result is reset so that one left from an earlier showing is not taken.
    setResult(mrNone);
    int modalResult = mrNone;
    bool stillActive = false;
    try {
        show();
        activateWindow();
        while (modalResult == mrNone) {
            // WaitForMoreEvents blocks until an event arrives, so the loop does not spin.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (QvApplication && QvApplication->Terminated())
                modalResult = mrCancel;
            else if (m_closed)
                modalResult = result() == mrNone ? mrCancel : result();
        }
        // Read before hiding, so the previous window is activated again only if this form still
        // held activation at the end.
        stillActive = isActiveWindow();
        hide();
    } catch (...) {
        // On an exception the form is hidden, its modality restored and the previous window
        // enabled again before rethrowing, so no window is left disabled.
        hide();
        setWindowModality(modality);
        if (previous)
            previous->setEnabled(true);
        throw;
    }
    setWindowModality(modality);
    if (previous) {
        previous->setEnabled(true);
        if (stillActive)
            previous->activateWindow();
    }
    return modalResult;
}

void TQvForm::FormCloseQuery(bool&) {}

bool TQvForm::CloseQuery(int)
{
    bool canClose = true;
    FormCloseQuery(canClose);
    return canClose;
}

void TQvForm::done(int result)
{
    // A close that started with the close event was asked already.
    if (!m_closeQueried && !CloseQuery(result == mrNone ? mrCancel : result))
        return;
    TQvBaseForm::done(result);
    // FinishClose's own check keeps FormClosed to one call when a close reaches both this and
    // HandleClose.
    FinishClose();
}

void TQvForm::HandleClose(QCloseEvent* Event)
{
    // A refusal ignores the event, so the window stays open.
    if (!CloseQuery(result() == mrNone ? mrCancel : result())) {
        Event->ignore();
        return;
    }
    m_closeQueried = true;
    // The flag covers only the base handler, so a done it triggers skips a second CloseQuery.
    TQvBaseForm::event(Event);  // the window's own close event
    m_closeQueried = false;
    // A window without a modal loop always goes, whatever its close event chose.
    if (!isModal()) {
        setAttribute(Qt::WA_DeleteOnClose);
        Event->accept();
    }
    if (Event->isAccepted())
        FinishClose();
}

void TQvForm::FinishClose()
{
    // Runs once per showing: showEvent and ShowModalEx clear m_closed again.
    if (m_closed)
        return;
    m_closed = true;
    QvGuard([this] {
        LogForm(this, QStringLiteral("关闭窗体"));
        FormClosed();
    });
}

void TQvForm::DoFirstShow()
{
    LogForm(this, QStringLiteral("显示窗体"));
    InstallGridSettingsOfForm(this);
}

bool TQvForm::event(QEvent* event)
{
    // Polish comes once every constructor has run, before the first show:
    // the class name and caption are final by then.
    if (event->type() == QEvent::Polish && !m_creationLogged) {
        // The flag keeps the creation log and IME setting to one time, even if Polish comes again.
        m_creationLogged = true;
        QvGuard([this] {
            if (CasePackage)
                CasePackage->ApplyImeName(this);
            LogForm(this, QStringLiteral("创建窗体"));
        });
    }
    if (event->type() == QEvent::Close) {
        // The close event is always consumed here; HandleClose alone decides whether it is
        // accepted.
        HandleClose(static_cast<QCloseEvent*>(event));
        return true;
    }
    if (event->type() == TQvCancelModeEvent::EventType()) {
        CancelMode();
        return true;
    }
    return TQvBaseForm::event(event);
}

void TQvForm::CancelMode()
{
    // Only grabs held by this form or its children are released; grabs elsewhere are left alone.
    if (QWidget* grabber = QWidget::mouseGrabber(); grabber && (grabber == this || isAncestorOf(grabber)))
        grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber(); grabber && (grabber == this || isAncestorOf(grabber)))
        grabber->releaseKeyboard();
    // Popups are closed from the top down; one that refuses to close ends the loop instead of
    // being retried forever.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close())
            break;
    }
}

void TQvForm::showEvent(QShowEvent* event)
{
    m_closed = false;
    // A window shown without a modal loop frees itself when it is closed.
    setAttribute(Qt::WA_DeleteOnClose, !isModal());
    TQvBaseForm::showEvent(event);
}

// ---------------------------------------------------------------------------
// TAnimateControl

TAnimateControl::TAnimateControl(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette red = palette();
    red.setColor(QPalette::Window, Qt::red);
    setPalette(red);
    hide();
    m_timer.setInterval(500);
    // Each 500 ms tick flips visibility, so the frame is shown for half a second and hidden for
    // half a second.
    connect(&m_timer, &QTimer::timeout, this, [this] { setVisible(!isVisible()); });
}

void TAnimateControl::SetBlinking(bool Value)
{
    // Stopping leaves the control in whichever visibility it had at that moment.
    if (Value)
        m_timer.start();
    else
        m_timer.stop();
}

void TAnimateControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A control without a parent keeps its plain rectangular shape.
    if (!parentWidget())
        return;
    QPainterPath outer;
    outer.addRoundedRect(QRectF(rect()), 4, 4);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect().adjusted(2, 2, -2, -2)), 4, 4);
    // The mask is the ring between the rounded rectangle and one inset by 2 pixels, so only a
    // 2-pixel frame is drawn and the inside shows what lies beneath.
    setMask(QRegion(outer.subtracted(inner).toFillPolygon().toPolygon()));
}

// ---------------------------------------------------------------------------
// TDForm

TDForm::TDForm(QWidget* owner) : TQvForm(owner), m_highlightFrame(new TAnimateControl(this))
{
    // Dialogs are modal by default, so TQvForm::showEvent does not mark them delete-on-close.
    setModal(true);
    SetBottomBarHeight(42);
    SetSplitBottomBar(true);
}

TDForm::~TDForm()
{
    // The application filter is removed on destruction so qApp does not keep a pointer to a
    // destroyed dialog.
    SetEnterAsTab(false);
}

void TDForm::SetEnterAsTab(bool Value)
{
    // An unchanged value returns early, so the filter is installed or removed only once per
    // change.
    if (Value == m_enterAsTab)
        return;
    m_enterAsTab = Value;
    // Enter is judged before the focused control sees it.
    if (Value)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TDForm::AllowEnterAsTab(bool& Allow, QWidget* Control)
{
    // A control tagged -1 keeps Enter for itself.
    if (ControlTag(Control) == -1)
        Allow = false;
}

void TDForm::CheckBeforeOK(bool& CanClose)
{
    CanClose = true;
}

bool TDForm::CloseQuery(int ModalResult)
{
    bool canClose = TQvForm::CloseQuery(ModalResult);
    // The entry checks run only for OK; any other result closes after FormCloseQuery alone.
    if (!canClose || ModalResult != mrOk)
        return canClose;
    // An editor whose entry has a problem refuses the close before CheckBeforeOK runs.
    if (!CheckEntries())
        return false;
    // A module Exception shows its message as an error and a std::exception goes to the exception
    // handler; either refuses the close.
    try {
        CheckBeforeOK(canClose);
    } catch (const Exception& e) {
        canClose = false;
        ShowCheckError(e.Message());
    } catch (const std::exception& e) {
        canClose = false;
        RouteToExceptionHandler(e);
    }
    return canClose;
}

namespace {
bool IsEnterKey(const QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The module's editor container a control belongs to, if any.
TQvEditor* EditorOf(QWidget* control, const QWidget* form)
{
    for (QWidget* w = control; w && w != form; w = w->parentWidget())
        if (auto* editor = qobject_cast<TQvEditor*>(w))
            return editor;
    return nullptr;
}

// The control Enter is judged on: a grid rather than its cell editor or
// inner window, an editor container (button, date, text editor ...) or a
// spin box or combo rather than its inner line.
QWidget* JudgedControl(QWidget* focus, const QWidget* form)
{
    // Item views are tried first, so the focus in a grid's cell editor is judged as the grid.
    for (QWidget* w = focus; w && w != form; w = w->parentWidget())
        if (auto* view = qobject_cast<QAbstractItemView*>(w))
            return view;
    if (TQvEditor* editor = EditorOf(focus, form))
        return editor;
    QWidget* parent = focus->parentWidget();
    if (qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QComboBox*>(parent))
        return parent;
    return focus;
}

// A box that only shows: read-only text the focus has nothing to do in.  A
// button editor whose buttons work still takes the focus (Enter clicks them).
bool IsReadOnlyBox(QWidget* control)
{
    if (const auto* line = qobject_cast<QLineEdit*>(control)) {
        if (!line->isReadOnly())
            return false;
        const auto* picker = qobject_cast<TQvButtonEdit*>(control->parentWidget());
        // A read-only line inside a button editor counts as a box only when it has no buttons or
        // its first button is disabled.
        return !picker || picker->ButtonCount() == 0 || !picker->Button(0)->isEnabled();
    }
    if (const auto* spin = qobject_cast<QAbstractSpinBox*>(control))
        return spin->isReadOnly();
    if (const auto* plain = qobject_cast<QPlainTextEdit*>(control))
        return plain->isReadOnly();
    if (const auto* rich = qobject_cast<QTextEdit*>(control))
        return rich->isReadOnly();
    return false;
}

// Shows why an editor cannot take its entry and puts the focus back into it.
void RefuseEntry(TQvEditor* editor, const QString& problem)
{
    MsgBox(problem, QStringLiteral("提示"), MB_ICONERROR);
    QWidget* inner = editor->FocusWidget();
    inner->setFocus();
    if (auto* line = qobject_cast<QLineEdit*>(inner))
        line->selectAll();
}

// Multi-line editors take Enter themselves.
bool WantsEnter(const QWidget* control)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(control))
        return !rich->isReadOnly();
    return false;
}
} // namespace

bool TDForm::EnterMovesOn(QWidget* Focus)
{
    // With no focused control, allow stays true and the focus still moves on.
    bool allow = true;
    if (Focus)
        AllowEnterAsTab(allow, JudgedControl(Focus, this));
    if (allow)
        focusNextPrevChild(true);
    // The result tells the filter whether to eat the Enter; when it is refused, the control gets
    // the key.
    return allow;
}

bool TDForm::CheckEntries()
{
    // Hidden or disabled editors are skipped; the first with a problem stops the check and has its
    // problem shown.
    for (TQvEditor* editor : findChildren<TQvEditor*>()) {
        if (!editor->isVisibleTo(this) || !editor->isEnabled())
            continue;
        if (const QString problem = editor->EntryProblem(); !problem.isEmpty()) {
            RefuseEntry(editor, problem);
            return false;
        }
    }
    return true;
}

bool TDForm::focusNextPrevChild(bool next)
{
    QWidget* start = focusWidget();
    // Leaving an editor with a bad entry is refused; returning true tells Qt the focus was
    // handled.
    if (TQvEditor* editor = start ? EditorOf(start, this) : nullptr) {
        if (const QString problem = editor->EntryProblem(); !problem.isEmpty()) {
            RefuseEntry(editor, problem);
            return true;
        }
    }
    QWidget* firstPassed = nullptr;
    // Read-only boxes are stepped over: from an editable control, Tab past a read-only box lands
    // on the control after it.
    while (TQvForm::focusNextPrevChild(next)) {
        QWidget* now = focusWidget();
        // Round the whole chain without a box to stop at: stay there.
        if (!now || !IsReadOnlyBox(now) || now == start || now == firstPassed)
            return true;
        if (!firstPassed)
            firstPassed = now;
    }
    return false;
}

bool TDForm::eventFilter(QObject* watched, QEvent* event)
{
    // Only Enter on the focused control of this dialog is taken, not on the dialog itself and not
    // in multi-line editors.
    if (m_enterAsTab && IsEnterKey(event) && watched->isWidgetType()) {
        auto* control = static_cast<QWidget*>(watched);
        if (control != this && control->window() == this && control == QApplication::focusWidget()
            && !WantsEnter(control))
            return EnterMovesOn(control);
    }
    return TQvForm::eventFilter(watched, event);
}

void TDForm::keyPressEvent(QKeyEvent* event)
{
    // Enter reaching the dialog itself: no control holds the focus.
    if (m_enterAsTab && IsEnterKey(event) && !QApplication::focusWidget() && EnterMovesOn(nullptr))
        return;
    TQvForm::keyPressEvent(event);
}

// ---------------------------------------------------------------------------
// TCForm

TCForm::TCForm(QWidget* owner) : TQvForm(owner)
{
    // Document windows have no size grip.
    SetShowSizeGrip(false);
}

void TCForm::setVisible(bool visible)
{
    // A non-modal window is embedded at its first show when EmbedInHost holds and a host is
    // connected; m_registered keeps it to once.
    if (visible && !m_registered && !isModal() && EmbedInHost() && HostConnected()) {
        m_registered = true;
        EmbedIntoHost();
    }
    TQvForm::setVisible(visible);
}

void TCForm::EmbedIntoHost()
{
    QvApplication->NotifyFormEx(fnShownEmbedded, HandleOf(this), windowTitle(), 0);
    // In window mode 2 the host is told of the window but it is not reparented.
    if (QvApplication->GetConfigInfo().WindowMode == 2)
        return;
    QWidget* client = WidgetOf(QvApplication->GetSystemInfo().ClientWindow);
    if (!client)
        return;
    m_oldParent = parentWidget();
    // The old parent is kept in m_oldParent and the form becomes a child of the host's client
    // window.
    setParent(client);
    m_embedded = true;
}

void TCForm::FormActivated()
{
    if (!isModal() && HostConnected())
        QvGuard([this] { QvApplication->NotifyForm(fnActivated, HandleOf(this)); });
}

void TCForm::FormClosed()
{
    // Modal dialogs and windows without a host tell the host nothing.
    if (isModal() || !HostConnected())
        return;
    QvApplication->NotifyForm(fnDestroyed, HandleOf(this));
    if (m_embedded) {
        QWidget* main = WidgetOf(QvApplication->GetSystemInfo().MainWindow);
        if (main && QApplication::activeWindow() != main)
            main->activateWindow();
    }
}

bool TCForm::event(QEvent* event)
{
    if (event->type() == TQvSysCommandEvent::EventType()) {
        // System commands are always consumed; a modal dialog ignores them.
        if (!isModal())
            SystemCommand(static_cast<TQvSysCommandEvent*>(event)->Code());
        return true;
    }
    // A document window leaves the mouse alone; embedded, it brings the
    // host's frame forward.
    if (event->type() == TQvCancelModeEvent::EventType() && !isModal()) {
        // A modal dialog falls through to TQvForm, which releases the capture.
        if (m_embedded)
            BringHostForward();
        return true;
    }
    return TQvForm::event(event);
}

void TCForm::BringHostForward()
{
    if (!HostConnected())
        return;
    QvGuard([] {
        if (QWidget* main = WidgetOf(QvApplication->GetSystemInfo().MainWindow)) {
            main->raise();
            main->activateWindow();
        }
    });
}

void TCForm::SystemCommand(int32_t Code)
{
    switch (Code) {
    case SC_MINIMIZE:
        // Minimising a document window hides it.
        hide();
        break;
    case SC_SHOWANDRAISE:
        ShowAndRaise();
        break;
    case SC_FRAMESETTINGCHANGED:
        QvGuard([this] { ApplyFrameSetting(); });
        break;
    case SC_DRAGMOVE:
        if (isMaximized())
            setEnabled(true);
        break;
    default:
        break;
    }
}

void TCForm::ShowAndRaise()
{
    if (m_embedded && HostConnected())
        QvGuard([this] { QvApplication->NotifyForm(fnActivated, HandleOf(this)); });
    show();
    raise();
    activateWindow();
    // Once embedded the form is a child widget, so it takes the focus itself as well.
    if (m_embedded)
        setFocus();
}

void TCForm::ApplyFrameSetting()
{
    if (!isWindow() || !HostConnected())
        return;
    const bool border = QvApplication->GetConfigInfo().WindowBorder;
    // Changing a window flag hides a shown window in Qt, so it is shown again in either branch.
    setWindowFlag(Qt::FramelessWindowHint, !border);
    if (border && !isMaximized())
        showMaximized();
    else
        show();
}

void TCForm::changeEvent(QEvent* event)
{
    TQvForm::changeEvent(event);
    // A document window is never minimised: it hides instead.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && !isModal()) {
        // The minimised state is cleared and the hide is queued, so it runs after this
        // state-change event has been handled.
        setWindowState(windowState() & ~Qt::WindowMinimized);
        QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
    }
}

void TCForm::keyPressEvent(QKeyEvent* event)
{
    // Esc closes dialogs, not document windows.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Ignoring the key lets it pass on to the parent widget instead of the base handling.
        event->ignore();
        return;
    }
    TQvForm::keyPressEvent(event);
}
