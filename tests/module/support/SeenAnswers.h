// A TModalAnswerer that also keeps what each answered dialog said: the
// message of a message box (the module's or the host's) or the title of any
// other dialog, in order, for the test to compare.
#pragma once

#include "ModalAnswerer.h"
#include "ui/uMsgBox.h"

#include <QDialog>
#include <QStringList>

#include <functional>

namespace qvtest {

class TAnswers {
public:
    explicit TAnswers(qvhost::HostApplication* host) : m_answers(host) {}
    TAnswers& Answer(int result)
    {
        m_answers.Then([this, result](QWidget* dialog) {
            Keep(dialog);
            if (dialog)
                static_cast<QDialog*>(dialog)->done(result);
        });
        return *this;
    }
    TAnswers& Then(const std::function<void(QWidget*)>& callback)
    {
        m_answers.Then([this, callback](QWidget* dialog) {
            Keep(dialog);
            callback(dialog);
        });
        return *this;
    }
    int Pending() const { return m_answers.Pending(); }
    const QStringList& Seen() const { return m_seen; }

private:
    void Keep(QWidget* dialog)
    {
        if (!dialog) {   // a host message box: "caption | text"
            m_seen << m_answers.Seen().last().section(QStringLiteral(" | "), 1);
            return;
        }
        const auto* box = qobject_cast<TMsgBoxEx*>(dialog);
        m_seen << (box ? box->Message() : dialog->windowTitle());
    }

    TModalAnswerer m_answers;
    QStringList m_seen;
};

} // namespace qvtest
