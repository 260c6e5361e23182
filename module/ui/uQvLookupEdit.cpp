/*
 * Attaches to a line edit as its child object, filters its key presses, and runs an action
 * callback on a button click or on Enter (button index -1). The text recorded when an edit starts
 * tells whether the value has changed; it is reset whenever the action accepts, and the store
 * callback then receives the new text.
 */
#include "ui/uQvLookupEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

TQvLookupBehavior::TQvLookupBehavior(QLineEdit* Editor, const TQvButtonClickOptions& Options)
    : QObject(Editor), m_editor(Editor), m_options(Options)
{
    m_editor->installEventFilter(this);
    BeginEdit();
}

void TQvLookupBehavior::BeginEdit()
{
    m_editStartValue = m_editor->text();
}

bool TQvLookupBehavior::RunAction(int ButtonIndex)
{
    // The action must set m_accepted itself; otherwise nothing is stored and the start value
    // stays.
    m_accepted = false;
    m_action(*this, ButtonIndex);
    if (!m_accepted)
        return false;
    BeginEdit();
    if (m_store)
        m_store(m_editor->text());
    return true;
}

bool TQvLookupBehavior::ValueStorable() const
{
    return !Active() || m_editor->text() == m_editStartValue;
}

void TQvLookupBehavior::ButtonClick(int ButtonIndex)
{
    if (Active())
        RunAction(ButtonIndex);
}

bool TQvLookupBehavior::HandleEnter()
{
    const QString value = m_editor->text();
    // An unchanged, non-empty value lets Enter pass without running the action.
    if (!value.isEmpty() && value == m_editStartValue)
        return false;
    if (value.isEmpty()) {
        // With null allowed, an accepted action lets Enter through. Otherwise Enter is swallowed
        // when input is required or null is allowed, so with NullDisabled set and MustInput clear
        // it passes.
        if (!m_options.NullDisabled && RunAction(-1))
            return false;
        return m_options.MustInput || !m_options.NullDisabled;
    }
    // A changed value swallows Enter only when the action rejects it.
    return !RunAction(-1);
}

bool TQvLookupBehavior::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_editor && event->type() == QEvent::KeyPress && Active()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && HandleEnter()) {
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
