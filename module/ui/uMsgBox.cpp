#include "uMsgBox.h"

#include <QEvent>

namespace {
QList<TQvBaseForm*>& Forms()
{
    static QList<TQvBaseForm*> forms;
    return forms;
}
} // namespace

TQvBaseForm::TQvBaseForm(QWidget* owner) : QDialog(owner), m_createTime(QDateTime::currentDateTime())
{
    Forms().append(this);
}

TQvBaseForm::~TQvBaseForm()
{
    Forms().removeAll(this);
}

QList<TQvBaseForm*> TQvBaseForm::LiveForms()
{
    return Forms();
}

void TQvBaseForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_firstShown) {
        m_firstShown = true;
        DoFirstShow();
    }
}

void TQvBaseForm::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_firstActivated) {
        m_firstActivated = true;
        DoFirstActivate();
    }
}
