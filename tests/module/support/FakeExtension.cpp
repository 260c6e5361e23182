/*
 * Implements the test-controlled extension. answer and failWith set what later Execute calls do,
 * and every Execute call is logged in calls() before it answers. Each method runs its body through
 * guarded, which returns the HRESULT the caller gets; Execute throws HostError with the chosen
 * failure inside that body.
 */
#include "FakeExtension.h"

namespace qvtest {

QvPtr<TFakeExtension> TFakeExtension::create(const QString& name)
{
    return QvPtr<TFakeExtension>::adopt(new TFakeExtension(name));
}

TFakeExtension::TFakeExtension(const QString& name)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVExtention}), m_name(name)
{
}

void TFakeExtension::answer(int32_t result, const QString& errorText)
{
    m_result = result;
    m_errorText = errorText;
    // Clears any earlier failWith, so answer after a failure restores normal answers.
    m_failure = S_OK;
}

void TFakeExtension::failWith(HRESULT hr, const QString& errorText)
{
    m_failure = hr;
    m_errorText = errorText;
}

HRESULT TFakeExtension::GetVersion(double* Version)
{
    return guarded([&] { *qvhost::required(Version, "Version") = 1.0; });
}

HRESULT TFakeExtension::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(qvhost::required(Name, "Name"), m_name); });
}

HRESULT TFakeExtension::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

HRESULT TFakeExtension::GetModuleHandle(QvHandle* Handle)
{
    return guarded([&] { *qvhost::required(Handle, "Handle") = 0; });
}

HRESULT TFakeExtension::GetInitialized(WordBool* Ok)
{
    return guarded([&] { *qvhost::required(Ok, "Ok") = QvTrue; });
}

HRESULT TFakeExtension::Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result)
{
    return guarded([&] {
        // The call is logged before the failure check, so failed calls also appear in calls(). A
        // null Text is logged as empty.
        m_calls.append({Command, Param, Text ? QvWide::toQString(*Text) : QString()});
        if (m_failure != S_OK)
            throw qvhost::HostError(m_errorText, m_failure);
        // A result of 3 also sets the last error, which GetLastError then reports.
        if (m_result == 3)
            setLastError(m_errorText);
        *qvhost::required(Result, "Result") = m_result;
    });
}

HRESULT TFakeExtension::GetInterface(IUnknown** Intf, int32_t, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        IUnknown*& intf = *qvhost::required(Intf, "Intf");
        int32_t& result = *qvhost::required(Result, "Result");
        intf = nullptr;
        result = 0;
        // An empty offered name matches nothing. A match hands out this object with one added
        // reference and result 1; otherwise the call gives null and 0.
        if (!m_offered.isEmpty() && QvWide::toQString(Name) == m_offered) {
            intf = this;
            AddRef();
            result = 1;
        }
    });
}

} // namespace qvtest
