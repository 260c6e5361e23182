/*
 * Backs the command-window contract with three pieces: an event type for posted system commands,
 * registered once, a dynamic_cast to the contract, and a creation-ordered list of the module's
 * live forms.
 */
#include "frame/uQvCommandWindow.h"

#include <QWidget>

QEvent::Type TQvSysCommandEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

IQvCommandWindow* CommandWindowOf(QWidget* Window)
{
    return dynamic_cast<IQvCommandWindow*>(Window);
}

namespace {
QList<QWidget*>& Forms()
{
    static QList<QWidget*> forms;
    return forms;
}
} // namespace

void QvLiveForms::Add(QWidget* Form)
{
    Forms().append(Form);
}

void QvLiveForms::Remove(QWidget* Form)
{
    Forms().removeAll(Form);
}

const QList<QWidget*>& QvLiveForms::All()
{
    return Forms();
}
