/*
 * Answers both kinds of box from one queue. An application-wide event filter catches each modal
 * dialog's Show and queues AnswerDialog; a host message handler answers host boxes on the spot.
 * Both take from the front of m_answers, so answers are used in the order boxes of either kind
 * appear. The destructor removes the filter and clears the handler, so the answerer acts only
 * while it exists.
 */
#include "ModalAnswerer.h"

#include "HostApplication.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>

#include <gtest/gtest.h>

namespace qvtest {

TModalAnswerer::TModalAnswerer(qvhost::HostApplication* host) : m_host(host)
{
    qApp->installEventFilter(this);
    // Without a host, only module dialogs are answered.
    if (!m_host)
        return;
    m_host->setMessageHandler([this](const qvhost::HostMessage& message) {
        m_seen << message.caption + QStringLiteral(" | ") + message.text;
        if (m_answers.empty()) {
            ADD_FAILURE() << "host message box without an answer: " << message.text.toStdString();
            return qvhost::defaultMessageAnswer(message.flags);
        }
        Entry entry = std::move(m_answers.front());
        m_answers.pop_front();
        // A number is returned as the box's result. A callback is called with nullptr, and the box
        // then takes its default answer.
        if (const int* result = std::get_if<int>(&entry))
            return *result;
        std::get<Callback>(entry)(nullptr);
        return qvhost::defaultMessageAnswer(message.flags);
    });
}

TModalAnswerer::~TModalAnswerer()
{
    qApp->removeEventFilter(this);
    if (m_host)
        m_host->setMessageHandler({});
}

TModalAnswerer& TModalAnswerer::Answer(int result)
{
    m_answers.emplace_back(result);
    return *this;
}

TModalAnswerer& TModalAnswerer::Then(Callback callback)
{
    m_answers.emplace_back(std::move(callback));
    return *this;
}

bool TModalAnswerer::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* dialog = qobject_cast<QDialog*>(watched);
        // m_answering prevents a second Show of a dialog that is still waiting from queueing
        // another answer.
        if (dialog && dialog->isWindow() && dialog->isModal() && !m_answering.contains(dialog)) {
            m_answering.append(dialog);
            // Answer inside the dialog's own modal loop, which starts right after the show.
            QPointer<QWidget> guard(dialog);
            QMetaObject::invokeMethod(
                this, [this, guard] { AnswerDialog(guard); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void TModalAnswerer::AnswerDialog(QWidget* widget)
{
    // Drops entries for dialogs that have since been destroyed.
    m_answering.removeAll(nullptr);
    auto* dialog = qobject_cast<QDialog*>(widget);
    if (!dialog)
        return;
    m_answering.removeAll(widget);
    m_seen << dialog->windowTitle();
    if (m_answers.empty()) {
        ADD_FAILURE() << "modal dialog without an answer: " << dialog->windowTitle().toStdString();
        // Rejecting the dialog ends its modal loop, so the test fails instead of hanging.
        dialog->reject();
        return;
    }
    Entry entry = std::move(m_answers.front());
    m_answers.pop_front();
    if (const int* result = std::get_if<int>(&entry))
        dialog->done(*result);
    else
        std::get<Callback>(entry)(dialog);
}

} // namespace qvtest
