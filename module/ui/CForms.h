// The host-integrated forms: TQvForm (command number, parameters and
// result, the window's log records, close handling), TDForm (dialogs, always
// modal) and TCForm (document windows).
#pragma once

#include "uMsgBox.h"

#include <QEvent>
#include <QString>

#include <cstdint>

// Modal results: the system's integers.
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
};

// A system command posted to a window (3023: show and bring to front).
class TQvSysCommandEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit TQvSysCommandEvent(int32_t Code) : QEvent(EventType()), m_code(Code) {}
    int32_t Code() const { return m_code; }

private:
    int32_t m_code;
};

class TQvForm : public TQvBaseForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TQvForm(QWidget* owner = nullptr);
    ~TQvForm() override;

    int32_t ProgramKind() const { return m_programKind; }
    int32_t ProgramID() const { return m_programID; }
    int32_t ProgramIcon() const { return m_programIcon; }
    bool Closed() const { return m_closed; }

    // The command number the window was opened for; asks the host for the
    // window's program kind and icon.
    void SetProgramID(int32_t Value);
    virtual void SetParams(const QString& Params);
    virtual void GetResult(QString& Text);

    // Shows the window modally; answers the system's modal result (a window
    // closed without one answers Cancel).
    int ShowModal();

    void done(int result) override;

protected:
    virtual void ProgramIDChanged() {}
    void DoFirstShow() override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    int32_t m_programKind = 0;
    int32_t m_programID = 0;
    int32_t m_programIcon = 0;
    bool m_closed = false;
    bool m_creationLogged = false;
};

// Dialogs: always shown modally.
class TDForm : public TQvForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TDForm(QWidget* owner = nullptr);
};

// Document windows.
class TCForm : public TQvForm {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TCForm(QWidget* owner = nullptr);

protected:
    bool event(QEvent* event) override;
};
