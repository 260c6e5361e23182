// The dialogs quorvia's tour shows besides the windows: each is opened by an
// action of a command's window (found by its name), captured and cancelled,
// so nothing is saved.
#pragma once

#include <QList>
#include <QString>

class QWidget;

namespace qvhost {

struct TourDialog {
    int command;
    QString action;
};

// Write-off and recovery from the bill window, the record editor and the
// filter from the stock-in window.
const QList<TourDialog>& tourDialogs();

// Triggers the action named `action` of `window`, writes a PNG of the modal
// dialog it opens to `file`, then cancels that dialog and any it opened.
// False, with the reason in `problem`, when the window has no such action
// or it is disabled or hidden, when no dialog opens, or when the picture
// cannot be written.
bool captureDialog(QWidget* window, const QString& action, const QString& file, QString& problem);

} // namespace qvhost
