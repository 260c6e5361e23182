// Host message boxes as QMessageBox: Windows MB_ flags in, Windows result
// numbers out (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No).
#pragma once

#include "HostApplication.h"

#include <QMessageBox>

namespace qvhost {

void configureMessageBox(QMessageBox& box, int32_t flags);
int resultNumber(QMessageBox::StandardButton button);
// Shows the message modally over parent and answers its result number.
int execMessageBox(const HostMessage& message, QWidget* parent);

} // namespace qvhost
