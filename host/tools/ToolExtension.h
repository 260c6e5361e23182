// The host's own small tool plug-ins: an extension whose command 1 opens
// its tool window (or brings the open one to the front).
#pragma once

#include "QvComObject.h"

#include <QPointer>
#include <QWidget>

namespace qvhost {

class ToolExtension : public ComObject<IQVExtention> {
public:
    QString name() const { return m_name; }
    QWidget* window() const { return m_window.data(); }

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override;
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override;
    // Command 1 opens the tool window: Result 1; other commands Result 2.
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

protected:
    explicit ToolExtension(const QString& name);
    ~ToolExtension() override;
    virtual QWidget* createWindow() = 0;

private:
    QString m_name;
    QPointer<QWidget> m_window;
};

} // namespace qvhost
