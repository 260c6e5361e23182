/*
 * Gives fixed answers for a named host service: version 1.0, handle 0, always initialised, and
 * Execute's Result set to 2. Each method writes through `required` and returns the HRESULT that
 * `guarded` produces.
 */
#include "HostService.h"

namespace qvhost {

// Lists the interface ids this object answers to.
HostService::HostService(QString name)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}), m_name(std::move(name))
{
}

HRESULT HostService::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT HostService::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), m_name); });
}

HRESULT HostService::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT HostService::GetModuleHandle(QvHandle* Handle)
{
    return guarded([&] { *required(Handle, "Handle") = 0; });
}

HRESULT HostService::GetInitialized(WordBool* Ok)
{
    return guarded([&] { *required(Ok, "Ok") = QvTrue; });
}

HRESULT HostService::Execute(int32_t, int32_t, WideString*, int32_t* Result)
{
    return guarded([&] { *required(Result, "Result") = 2; });
}

} // namespace qvhost
