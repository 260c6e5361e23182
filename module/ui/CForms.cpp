#include "CForms.h"

#include "../frame/uCaseCore.h"
#include "../frame/uIApplication.h"

#include <QShowEvent>

QEvent::Type TQvSysCommandEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

namespace {
void LogForm(const QWidget* form, const QString& title)
{
    if (QvApplication)
        QvApplication->Log(llInformation, QString::fromLatin1(form->metaObject()->className()), title,
                           form->windowTitle());
}
} // namespace

// ---------------------------------------------------------------------------
// TQvForm

TQvForm::TQvForm(QWidget* owner) : TQvBaseForm(owner) {}

TQvForm::~TQvForm()
{
    if (CasePackage)
        CasePackage->RemoveWindow(this);
}

void TQvForm::SetProgramID(int32_t Value)
{
    if (Value == m_programID)
        return;
    m_programID = Value;
    if (QvApplication)
        QvApplication->GetPrograms(Value, m_programKind, m_programIcon);
    ProgramIDChanged();
}

void TQvForm::SetParams(const QString&) {}

void TQvForm::GetResult(QString&) {}

int TQvForm::ShowModal()
{
    const int result = exec();
    return result == mrNone ? mrCancel : result;
}

void TQvForm::done(int result)
{
    TQvBaseForm::done(result);
    if (!m_closed) {
        m_closed = true;
        QvGuard([this] { LogForm(this, QStringLiteral("关闭窗体")); });
    }
}

void TQvForm::DoFirstShow()
{
    LogForm(this, QStringLiteral("显示窗体"));
}

bool TQvForm::event(QEvent* event)
{
    // Polish comes once every constructor has run, before the first show:
    // the class name and caption are final by then.
    if (event->type() == QEvent::Polish && !m_creationLogged) {
        m_creationLogged = true;
        QvGuard([this] {
            if (CasePackage)
                CasePackage->ApplyImeName(this);
            LogForm(this, QStringLiteral("创建窗体"));
        });
    }
    return TQvBaseForm::event(event);
}

void TQvForm::showEvent(QShowEvent* event)
{
    m_closed = false;
    // A window shown without a modal loop frees itself when it is closed.
    setAttribute(Qt::WA_DeleteOnClose, !isModal());
    TQvBaseForm::showEvent(event);
}

// ---------------------------------------------------------------------------
// TDForm

TDForm::TDForm(QWidget* owner) : TQvForm(owner)
{
    setModal(true);
}

// ---------------------------------------------------------------------------
// TCForm

TCForm::TCForm(QWidget* owner) : TQvForm(owner) {}

bool TCForm::event(QEvent* event)
{
    if (event->type() == TQvSysCommandEvent::EventType()) {
        if (static_cast<TQvSysCommandEvent*>(event)->Code() == SC_SHOWANDRAISE) {
            show();
            raise();
            activateWindow();
        }
        return true;
    }
    return TQvForm::event(event);
}
