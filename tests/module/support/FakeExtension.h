// A host extension (another plug-in or a named service) whose answers a test
// chooses, for the cases the host's own tools never produce.
#pragma once

#include "QvComObject.h"

#include <QList>
#include <QString>

namespace qvtest {

struct TExecuteCall {
    int32_t command = 0;
    int32_t param = 0;
    QString text;
};

class TFakeExtension : public qvhost::ComObject<IQVExtention> {
public:
    static QvPtr<TFakeExtension> create(const QString& name);

    // Execute answers this Result (with this error text when it is 3), or
    // the failure HRESULT when failWith is set.
    void answer(int32_t result, const QString& errorText = QString());
    void failWith(HRESULT hr, const QString& errorText);
    // GetInterface hands out this object for the given interface name.
    void offer(const QString& interfaceName) { m_offered = interfaceName; }
    const QList<TExecuteCall>& calls() const { return m_calls; }

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override;
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override;
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    explicit TFakeExtension(const QString& name);
    QString m_name;
    int32_t m_result = 1;
    HRESULT m_failure = S_OK;
    QString m_errorText;
    QString m_offered;
    QList<TExecuteCall> m_calls;
};

} // namespace qvtest
