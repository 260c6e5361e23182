/*
 * Opens each tour dialog by firing a named action of a command window, saves a picture of the
 * modal dialog from inside that dialog's own event loop, then cancels every modal window so
 * nothing the dialog would do is kept. tourDialogs is a fixed table that the tour filters by
 * command id.
 */
#include "app/TourDialogs.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace qvhost {

const QList<TourDialog>& tourDialogs()
{
    // Each row pairs a command id with the object name of an action in that command's window. The
    // tour walks the table once per command, so one command's dialogs are captured in this order.
    static const QList<TourDialog> dialogs = {{4, QStringLiteral("Action_CanUse")},
                                              {4, QStringLiteral("Act_RecoverBill")},
                                              {21, QStringLiteral("Act_All")},
                                              {21, QStringLiteral("Act_BatCheck")},
                                              {21, QStringLiteral("Act_BackMoney")},
                                              {21, QStringLiteral("Act_Filter")},
                                              {21, QStringLiteral("Act_Param")},
                                              {33, QStringLiteral("Act_All")},
                                              {33, QStringLiteral("Act_Filter")},
                                              {36, QStringLiteral("Act_Add")},
                                              {36, QStringLiteral("Act_Check")},
                                              {36, QStringLiteral("Action_Filter")},
                                              {36, QStringLiteral("Act_Param")},
                                              {37, QStringLiteral("Act_Add")},
                                              {37, QStringLiteral("Action_Filter")},
                                              {23, QStringLiteral("Act_MakeInvoice")}};
    return dialogs;
}

namespace {

// Cancels the modal dialogs from the top down; one that refuses to go (a
// close question of its own) is hidden so the tour never waits on it.
void cancelModals()
{
    QWidget* last = nullptr;
    while (QWidget* modal = QApplication::activeModalWidget()) {
        // If the same widget is still on top after reject or close, it refused to go. Hiding it
        // takes it off the modal stack, so the loop moves on to the widget beneath instead of
        // spinning.
        if (modal == last) {
            modal->hide();
            continue;
        }
        last = modal;
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

} // namespace

bool captureDialog(QWidget* window, const QString& action, const QString& file, QString& problem)
{
    // The action is looked up by object name among all descendants of the window; a null window
    // counts as a missing action.
    QAction* trigger = window ? window->findChild<QAction*>(action) : nullptr;
    if (!trigger || !trigger->isEnabled() || !trigger->isVisible()) {
        problem = QStringLiteral("%1 不可用").arg(action);
        return false;
    }
    bool opened = false;
    bool written = false;
    // Runs inside the dialog's modal loop, once the dialog has loaded.
    QTimer::singleShot(0, window, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            opened = true;
            // Its layout settles first (splitters, elided captions).
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
            written = dialog->grab().save(file, "PNG");
        }
        cancelModals();
    });
    trigger->trigger();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    if (!opened)
        problem = QStringLiteral("%1 没有打开对话框").arg(action);
    else if (!written)
        problem = QStringLiteral("无法写入图片 %1").arg(file);
    return opened && written;
}

} // namespace qvhost
