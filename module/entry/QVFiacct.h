// The exports of the plug-in library QVFiacct.so: the only visible symbols.
#pragma once

#include <QvInterfaces.h>

#define QVFIACCT_EXPORT __attribute__((visibility("default")))

extern "C" {
// Hands the host's application interface to the module and answers the
// module's plug-in interface (null when the module could not be built).
QVFIACCT_EXPORT void CreateInstance(IQVExtention** Plugin, IQvApplication* Host);
// Does nothing: the plug-in goes when the host releases its interface.
QVFIACCT_EXPORT int32_t ReleaseInstance();
}
