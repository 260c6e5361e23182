// The privilege service "IQVPrivileges": what the logged-in user may open
// and do, from the rights tables read at login.
#pragma once

#include "LoginService.h"
#include "HostService.h"
#include "QvComObject.h"
#include "QvReserved.h"

namespace qvhost {

class PrivilegesObject : public ComObject<IQVPrivileges> {
public:
    explicit PrivilegesObject(UserRights rights);

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    QV_RESERVED(6)
    QV_RESERVED(7)
    // Flag -1: any way of opening; the rights tables do not tell ways apart.
    HRESULT QV_STDCALL CanRun(int32_t CommandNo, const char16_t* Module, int32_t Flag, WordBool* Allowed) override;
    HRESULT QV_STDCALL Granted(const char16_t* ActionName, int32_t* Grant) override;
    HRESULT QV_STDCALL Defined(const char16_t* ActionName, WordBool* IsDefined) override;

private:
    ~PrivilegesObject() override = default;
    UserRights m_rights;
};

// The extension registered under "IQVPrivileges": its GetInterface hands
// out the privilege object.
class PrivilegeService : public HostService {
public:
    static inline const QString Name = QStringLiteral("IQVPrivileges");

    explicit PrivilegeService(UserRights rights);

    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~PrivilegeService() override = default;
    QvPtr<PrivilegesObject> m_privileges;
};

} // namespace qvhost
