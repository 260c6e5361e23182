/*
 * Exports the host's entry points. Library load and unload start and stop the module, and
 * CreateInstance builds the plug-in without letting any exception cross the C boundary.
 */
#include "frame/QVFiacct.h"

#include "frame/uCaseCore.h"
#include "frame/uIApplication.h"

#include <exception>

namespace {
// Library load and unload.
__attribute__((constructor)) void LoadLibrary()
{
    StartModule();
}

__attribute__((destructor)) void UnloadLibrary()
{
    StopModule();
}
} // namespace

extern "C" void CreateInstance(IQVExtention** Plugin, IQvApplication* Host)
{
    // Without an out pointer there is nowhere to put the plug-in, so nothing is built.
    if (!Plugin)
        return;
    *Plugin = nullptr;
    try {
        *Plugin = CreatePlugin(Host);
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
