// What screen readers and automation see of the module's windows: forms
// named by their caption and reporting a modal dialog as modal, the message
// box's text and kind, and grids as tables of the columns they show, in the
// order shown, headed by their captions and band captions.
#pragma once

#include <cstdint>

class QAccessibleInterface;
class QObject;
class QString;

// The module's accessibility factory (for Qt's factory list).
QAccessibleInterface* QvAccessibleFactory(const QString& ClassName, QObject* Object);

// Installs the factory when the host library is bound and removes it when it
// is unbound, so no interface of the module is made after it is gone.
void AccessibilityLifecycle(uint8_t Stage);
