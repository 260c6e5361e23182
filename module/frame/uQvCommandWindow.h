// What the command package knows of the module's windows.  The package opens
// a window for a command without knowing its class: the module's base forms
// implement IQvCommandWindow and register themselves as live forms; the
// package only sees QWidget and this contract.
#pragma once

#include "frame/uQvMessageFlags.h"

#include <QEvent>
#include <QList>
#include <QString>

#include <cstdint>

class QWidget;

// System commands posted to a document window.
constexpr int32_t SC_SHOWANDRAISE = 3023;         // show and bring to front
constexpr int32_t SC_FRAMESETTINGCHANGED = 3024;  // the host's frame setting changed
constexpr int32_t SC_MINIMIZE = 0xF020;
constexpr int32_t SC_DRAGMOVE = 0xF012;           // move by the caption

// A system command posted to a window.
class TQvSysCommandEvent : public QEvent {
public:
    static QEvent::Type EventType();
    explicit TQvSysCommandEvent(int32_t Code) : QEvent(EventType()), m_code(Code) {}
    int32_t Code() const { return m_code; }

private:
    int32_t m_code;
};

class IQvCommandWindow {
public:
    // The command number the window was opened for.
    virtual void SetProgramID(int32_t Value) = 0;
    // The text the host handed over with the command.
    virtual void SetParams(const QString& Params) = 0;
    // The answer of a modal window closed with OK.
    virtual void GetResult(QString& Text) = 0;
    // Shows the window modally; the system's modal result.
    virtual int ShowModal() = 0;
    // Dialogs are shown modally whatever the host asks.
    virtual bool AlwaysModal() const = 0;

protected:
    ~IQvCommandWindow() = default;
};

// The contract of Window, or null for a widget of another kind.
IQvCommandWindow* CommandWindowOf(QWidget* Window);

// The module's forms still alive, in creation order.
namespace QvLiveForms {
void Add(QWidget* Form);
void Remove(QWidget* Form);
const QList<QWidget*>& All();
} // namespace QvLiveForms
