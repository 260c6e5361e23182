/*
 * Implements the settable privilege service and the extension that hands it out. CanRun answers
 * from the command@module keys stored by allowCommand; Granted and Defined answer from the two
 * action-name sets. The provider's GetInterface gives the service, with one added reference, only
 * for the exact name IQVPrivileges. That lookup is how the host reaches the service once
 * FinanceWindowTest registers the provider.
 */
#include "FakePrivileges.h"

namespace qvtest {

QvPtr<TFakePrivileges> TFakePrivileges::create()
{
    return QvPtr<TFakePrivileges>::adopt(new TFakePrivileges);
}

TFakePrivileges::TFakePrivileges() : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVPrivileges}) {}

HRESULT TFakePrivileges::GetVersion(double* Version)
{
    return guarded([&] { *qvhost::required(Version, "Version") = 1.0; });
}

HRESULT TFakePrivileges::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(qvhost::required(Name, "Name"), QStringLiteral("IQVPrivileges")); });
}

HRESULT TFakePrivileges::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

HRESULT TFakePrivileges::CanRun(int32_t CommandNo, const char16_t* Module, int32_t Flag, WordBool* Allowed)
{
    return guarded([&] {
        // Counted before the flag check, so rejected calls are counted as well.
        ++m_canRunCalls;
        // Only a flag of -1 is accepted; any other flag fails with E_INVALIDARG and leaves Allowed
        // unset.
        if (Flag != -1)
            throw qvhost::HostError(QStringLiteral("unexpected flag %1").arg(Flag), E_INVALIDARG);
        *qvhost::required(Allowed, "Allowed") =
            m_commands.contains(key(CommandNo, QvWide::toQString(Module))) ? QvTrue : QvFalse;
    });
}

HRESULT TFakePrivileges::Granted(const char16_t* ActionName, int32_t* Grant)
{
    // Granted answers 1 or 0 independently of Defined, so an action that is granted but not
    // defined still reads 1.
    return guarded([&] { *qvhost::required(Grant, "Grant") = m_granted.contains(QvWide::toQString(ActionName)) ? 1 : 0; });
}

HRESULT TFakePrivileges::Defined(const char16_t* ActionName, WordBool* IsDefined)
{
    return guarded([&] {
        *qvhost::required(IsDefined, "IsDefined") = m_defined.contains(QvWide::toQString(ActionName)) ? QvTrue : QvFalse;
    });
}

QvPtr<TPrivilegeProvider> TPrivilegeProvider::create(TFakePrivileges* service)
{
    return QvPtr<TPrivilegeProvider>::adopt(new TPrivilegeProvider(service));
}

TPrivilegeProvider::TPrivilegeProvider(TFakePrivileges* service)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}), m_service(service)
{
}

HRESULT TPrivilegeProvider::GetVersion(double* Version)
{
    return guarded([&] { *qvhost::required(Version, "Version") = 1.0; });
}

HRESULT TPrivilegeProvider::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(qvhost::required(Name, "Name"), QStringLiteral("Privileges")); });
}

HRESULT TPrivilegeProvider::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

HRESULT TPrivilegeProvider::GetModuleHandle(QvHandle* Handle)
{
    return guarded([&] { *qvhost::required(Handle, "Handle") = 0; });
}

HRESULT TPrivilegeProvider::GetInitialized(WordBool* Ok)
{
    return guarded([&] { *qvhost::required(Ok, "Ok") = QvTrue; });
}

HRESULT TPrivilegeProvider::Execute(int32_t, int32_t, WideString*, int32_t* Result)
{
    // The provider's Execute answers 2 for any command and does nothing else.
    return guarded([&] { *qvhost::required(Result, "Result") = 2; });
}

HRESULT TPrivilegeProvider::GetInterface(IUnknown** Intf, int32_t, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown*& intf = *qvhost::required(Intf, "Intf");
        int32_t& result = *qvhost::required(Result, "Result");
        intf = nullptr;
        result = 0;
        // The comparison is exact and case-sensitive; any other name gives null and 0.
        if (QvWide::toQString(Name) == QLatin1String("IQVPrivileges")) {
            intf = m_service.get();
            intf->AddRef();
            result = 1;
        }
    });
}

} // namespace qvtest
