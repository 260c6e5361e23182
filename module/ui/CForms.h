// The host-integrated forms: TQvForm (command number, parameters and
// result, the window's log records, close handling), TDForm (dialogs:
// modal, bottom button strip, Enter as Tab, the OK check) and TCForm
// (document windows embedded into the host's frame).
#pragma once

#include "frame/uQvCommandWindow.h"
#include "ui/uMsgBox.h"

#include <QEvent>
#include <QString>
#include <QTimer>

#include <cstdint>

// The system's cancel-mode notice (WM_CANCELMODE): a window holding the
// mouse gives it up (drags and popups end) before a modal loop starts.
class TQvCancelModeEvent : public QEvent {
public:
    static QEvent::Type EventType();
    TQvCancelModeEvent() : QEvent(EventType()) {}
};

// Cancels any drag, sends the cancel-mode notice to the form (or widget)
// holding the mouse and releases the mouse.
void CancelMouseMode();

// A control's tag: the dynamic property "tag" (0 when unset).  Tag -1 keeps
// Enter from acting as Tab on the control.
int ControlTag(const QObject* Control);
void SetControlTag(QObject* Control, int Tag);

class TQvForm : public TQvBaseForm, public IQvCommandWindow {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQvForm(QWidget* owner = nullptr);
    ~TQvForm() override;

    int32_t ProgramKind() const { return m_programKind; }
    int32_t ProgramID() const { return m_programID; }
    int32_t ProgramIcon() const { return m_programIcon; }
    bool Closed() const { return m_closed; }
    // Document windows are embedded into the host's frame only while this is on.
    bool EmbedInHost() const { return m_embedInHost; }
    void SetEmbedInHost(bool Value) { m_embedInHost = Value; }

    // The command number the window was opened for; asks the host for the
    // window's program kind and icon.
    void SetProgramID(int32_t Value) override;
    void SetParams(const QString& Params) override;
    void GetResult(QString& Text) override;
    // A numbered script of the host library.
    QString GetScriptText(int32_t ScriptNo) const;

    // Shows the window modally; answers the system's modal result (a window
    // closed without one answers Cancel).
    int ShowModal() override;
    bool AlwaysModal() const override { return false; }
    // A modal loop of the module's own: it also ends with Cancel when the
    // module is terminated or the window closes without a modal result.
    virtual int ShowModalEx();

    void done(int result) override;

protected:
    virtual void ProgramIDChanged() {}
    // The window's own close query: set CanClose false to keep it open.
    virtual void FormCloseQuery(bool& CanClose);
    // The form's close query for a modal result (Cancel when there is none).
    virtual bool CloseQuery(int ModalResult);
    // After the window closed (logged, Closed set).
    virtual void FormClosed() {}
    // The framework's answer to the cancel-mode notice: the mouse and the
    // keyboard held inside the window are released and open popups closed.
    virtual void CancelMode();

    void DoFirstShow() override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void HandleClose(QCloseEvent* Event);
    void FinishClose();

    int32_t m_programKind = 0;
    int32_t m_programID = 0;
    int32_t m_programIcon = 0;
    bool m_closed = false;
    bool m_creationLogged = false;
    bool m_embedInHost = true;
    bool m_closeQueried = false;
};

// A red 2-pixel ring around a control; blinks when switched on.
class TAnimateControl : public QWidget {
    Q_OBJECT
public:
    explicit TAnimateControl(QWidget* parent);
    bool Blinking() const { return m_timer.isActive(); }
    void SetBlinking(bool Value);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QTimer m_timer;
};

// Dialogs: modal, with a 42-pixel button strip painted as a band of its own.
class TDForm : public TQvForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDForm(QWidget* owner = nullptr);
    ~TDForm() override;

    bool EnterAsTab() const { return m_enterAsTab; }
    void SetEnterAsTab(bool Value);
    // Shows the first entry an editor of the dialog cannot take (a date
    // editor holding text that is no date), focuses it and answers false.
    bool CheckEntries();
    TAnimateControl* HighlightFrame() const { return m_highlightFrame; }
    bool AlwaysModal() const override { return true; }

protected:
    // Decides whether Enter on Control moves on; default: not on tag -1.
    virtual void AllowEnterAsTab(bool& Allow, QWidget* Control);
    // Runs before the dialog closes with OK; an Exception keeps it open and
    // its message is shown.
    virtual void CheckBeforeOK(bool& CanClose);

    bool CloseQuery(int ModalResult) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Tab, Shift+Tab and Enter as Tab pass over read-only boxes, and stay
    // on an editor holding an entry it cannot take.
    bool focusNextPrevChild(bool next) override;

private:
    bool EnterMovesOn(QWidget* Focus);

    bool m_enterAsTab = false;
    TAnimateControl* m_highlightFrame;
};

// Document windows: embedded into the host's client area unless the host
// keeps separate windows (window mode 2).
class TCForm : public TQvForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCForm(QWidget* owner = nullptr);

    // The parent the window had before it was embedded.
    QWidget* OldParent() const { return m_oldParent; }
    bool Embedded() const { return m_embedded; }
    void setVisible(bool visible) override;

protected:
    void FormActivated() override;
    void FormClosed() override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void EmbedIntoHost();
    void BringHostForward();
    void SystemCommand(int32_t Code);
    void ShowAndRaise();
    void ApplyFrameSetting();

    QWidget* m_oldParent = nullptr;
    bool m_registered = false;
    bool m_embedded = false;
};
