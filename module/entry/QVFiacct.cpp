/*
 * Binds the module's start and stop to the library's load and unload, and exports the entry that
 * builds the plug-in without letting any exception cross the C boundary.
 */
#include "entry/QVFiacct.h"

#include "entry/uModuleEntry.h"

#include <QtGlobal>

#include <exception>

namespace {
// Library load and unload.
__attribute__((constructor)) void LoadLibrary()
{
    StartFiacctModule();
}

__attribute__((destructor)) void UnloadLibrary()
{
    StopFiacctModule();
}
} // namespace

extern "C" void CreateInstance(IQVExtention** Plugin, IQvApplication* Host)
{
    if (!Plugin)
        return;
    *Plugin = nullptr;
    // A failure is only logged and leaves *Plugin null.
    try {
        *Plugin = CreateFiacctPlugin(Host);
    } catch (const std::exception& e) {
        qWarning("CreateInstance: %s", e.what());
    } catch (...) {
        qWarning("CreateInstance failed");
    }
}

extern "C" int32_t ReleaseInstance()
{
    return 0;
}
