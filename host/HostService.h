// The host's services that a module fetches by name through
// IQVHostApplication::GetExtention ("IQVPrivileges", "IQVDataPicker",
// "IQVGridConfig"): an
// extension answering its name, version 1.0, no window, always initialised
// and no commands (Execute answers 2); each hands out its own object through
// GetInterface.
#pragma once

#include "QvComObject.h"

#include <QString>

namespace qvhost {

class HostService : public ComObject<IQVExtention> {
public:
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override;
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override;
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;

protected:
    explicit HostService(QString name);
    ~HostService() override = default;

private:
    QString m_name;
};

} // namespace qvhost
