// A privilege service whose answers a test sets, offered the way the host
// offers its own: an extension handing out "IQVPrivileges".
#pragma once

#include "QvComObject.h"

#include <QHash>
#include <QSet>
#include <QString>

namespace qvtest {

// Answers from three sets a test fills: command@module keys, defined action names and granted
// action names. Nothing is allowed until a test adds it.
class TFakePrivileges : public qvhost::ComObject<IQVPrivileges> {
public:
    static QvPtr<TFakePrivileges> create();

    void allowCommand(int32_t command, const QString& module) { m_commands.insert(key(command, module)); }
    // Removes the same key that allowCommand inserts; denying a command that was never allowed
    // changes nothing.
    void denyCommand(int32_t command, const QString& module) { m_commands.remove(key(command, module)); }
    void define(const QString& action) { m_defined.insert(action); }
    // Granting does not define the action; callers that need both call define and grant, as
    // grantCommand does.
    void grant(const QString& action) { m_granted.insert(action); }
    void revoke(const QString& action) { m_granted.remove(action); }
    // Counts every CanRun call, including those rejected for their flag.
    int canRunCalls() const { return m_canRunCalls; }

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // The reserved slots answer E_NOTIMPL.
    HRESULT QV_STDCALL Reserved6() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL Reserved7() override { return E_NOTIMPL; }
    HRESULT QV_STDCALL CanRun(int32_t CommandNo, const char16_t* Module, int32_t Flag, WordBool* Allowed) override;
    HRESULT QV_STDCALL Granted(const char16_t* ActionName, int32_t* Grant) override;
    HRESULT QV_STDCALL Defined(const char16_t* ActionName, WordBool* IsDefined) override;

private:
    TFakePrivileges();
    static QString key(int32_t command, const QString& module) { return QStringLiteral("%1@%2").arg(command).arg(module); }

    QSet<QString> m_commands;
    QSet<QString> m_defined;
    QSet<QString> m_granted;
    int m_canRunCalls = 0;
};

// The extension the host finds under "IQVPrivileges".
class TPrivilegeProvider : public qvhost::ComObject<IQVExtention> {
public:
    static QvPtr<TPrivilegeProvider> create(TFakePrivileges* service);

    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    HRESULT QV_STDCALL GetModuleHandle(QvHandle* Handle) override;
    HRESULT QV_STDCALL GetInitialized(WordBool* Ok) override;
    HRESULT QV_STDCALL Execute(int32_t Command, int32_t Param, WideString* Text, int32_t* Result) override;
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    explicit TPrivilegeProvider(TFakePrivileges* service);
    // The provider hands out this same service object from GetInterface.
    QvPtr<TFakePrivileges> m_service;
};

} // namespace qvtest
