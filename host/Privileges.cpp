/*
 * Answers a plug-in's privilege questions from the UserRights read at login. PrivilegeService is
 * found by name and hands out its one PrivilegesObject, whose methods only look the rights up.
 * Each method runs inside guarded, so a null out-parameter returns E_POINTER with a text for
 * GetLastError.
 */
#include "Privileges.h"

namespace qvhost {

PrivilegesObject::PrivilegesObject(UserRights rights)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVPrivileges}), m_rights(std::move(rights))
{
}

HRESULT PrivilegesObject::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT PrivilegesObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), PrivilegeService::Name); });
}

HRESULT PrivilegesObject::GetLastError(WideString* Text) { return lastErrorOut(Text); }

HRESULT PrivilegesObject::CanRun(int32_t CommandNo, const char16_t* Module, int32_t, WordBool* Allowed)
{
    // Flag is not read. The module text and command number go to UserRights::canRun.
    return guarded([&] {
        *required(Allowed, "Allowed") = m_rights.canRun(QvWide::toQString(Module), CommandNo) ? QvTrue : QvFalse;
    });
}

HRESULT PrivilegesObject::Granted(const char16_t* ActionName, int32_t* Grant)
{
    // Granted answers 1 or 0 as an integer, where CanRun and Defined answer WordBool.
    return guarded([&] { *required(Grant, "Grant") = m_rights.isGranted(QvWide::toQString(ActionName)) ? 1 : 0; });
}

HRESULT PrivilegesObject::Defined(const char16_t* ActionName, WordBool* IsDefined)
{
    return guarded([&] {
        *required(IsDefined, "IsDefined") = m_rights.isDefined(QvWide::toQString(ActionName)) ? QvTrue : QvFalse;
    });
}

PrivilegeService::PrivilegeService(UserRights rights)
    : HostService(Name), m_privileges(makeObject<PrivilegesObject>(std::move(rights)))
{
}

HRESULT PrivilegeService::GetInterface(IUnknown** Intf, int32_t, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown** out = required(Intf, "Intf");
        int32_t* given = required(Result, "Result");
        *out = nullptr;
        *given = 0;
        // The name is matched without letter case. Any other name leaves a null interface and
        // Result 0, still with S_OK.
        if (QvWide::toQString(Name).compare(PrivilegeService::Name, Qt::CaseInsensitive) != 0)
            return;
        // The caller gets its own reference, and the service keeps its own.
        m_privileges->AddRef();
        *out = m_privileges.get();
        *given = 1;
    });
}

} // namespace qvhost
