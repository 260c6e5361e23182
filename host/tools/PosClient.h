// The card terminal as plug-ins reach it: the service "IQVPOSClient" and its
// client object over the host's simulated terminal (the one the POS tool
// plug-in works on).  The device is "UnionPayPOS"; opening it signs the
// terminal in (a new batch), command 6 settles the batch and answers the
// settlement slip.  A fault setting shows the failure paths: an offline
// device never opens, a declining one refuses every transaction.
#pragma once

#include "HostService.h"
#include "QvComObject.h"
#include "QvReserved.h"
#include "tools/SimulatedCardTerminal.h"

#include <QDateTime>

#include <functional>
#include <memory>

namespace qvhost {

enum class CardTerminalFault { None, Offline, Decline };

// "none", "offline", "decline" (letter case ignored); anything else is none.
CardTerminalFault cardTerminalFaultFromText(const QString& text);

// The settlement slip of a batch.
QString settlementSlip(int batch, int count, Currency total, const QDateTime& when);

class PosClientObject : public ComObject<IQVPOSClient> {
public:
    static inline const QString DeviceName = QStringLiteral("UnionPayPOS");
    // Transaction commands.
    enum : int32_t { SignIn = 1, Sale = 2, Balance = 3, Settle = 6 };

    PosClientObject(std::shared_ptr<SimulatedCardTerminal> terminal, std::function<CardTerminalFault()> fault);

    // IQVInterface
    HRESULT QV_STDCALL GetVersion(double* Version) override;
    HRESULT QV_STDCALL GetName(WideString* Name) override;
    HRESULT QV_STDCALL GetLastError(WideString* Text) override;
    // IQVPOSClient
    HRESULT QV_STDCALL SelectDevice(const char16_t* Name) override;
    HRESULT QV_STDCALL GetIsOpen(WordBool* Open) override;
    // 1 ready; 0 no device open.
    HRESULT QV_STDCALL GetStatus(int32_t* Status) override;
    // Text in: the amount of a sale; out: the terminal's answer (the slip of
    // a settlement).  Result 1 done, 0 refused.
    HRESULT QV_STDCALL Transact(int32_t Command, WideString* Text, int32_t* Result) override;

private:
    ~PosClientObject() override = default;
    bool open() const;

    std::shared_ptr<SimulatedCardTerminal> m_terminal;
    std::function<CardTerminalFault()> m_fault;
    bool m_selected = false;
};

class PosClientService : public HostService {
public:
    static inline const QString Name = QStringLiteral("IQVPOSClient");

    PosClientService(std::shared_ptr<SimulatedCardTerminal> terminal, std::function<CardTerminalFault()> fault);

    // Flag 1: a client of its own; 0: the shared client.
    HRESULT QV_STDCALL GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result) override;

private:
    ~PosClientService() override = default;
    std::shared_ptr<SimulatedCardTerminal> m_terminal;
    std::function<CardTerminalFault()> m_fault;
    QvPtr<PosClientObject> m_shared;
};

} // namespace qvhost
