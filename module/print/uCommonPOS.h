// TCommonPOS: a thin client of the card-payment terminal the host offers
// ("IQVPOSClient", device "UnionPayPOS").  A window creates one, runs a
// transaction (the settlement, command 6) and frees it.
#pragma once

#include <QvQt.h>

#include <QString>

#include <cstdint>

class TCommonPOS {
public:
    static inline const QString DeviceName = QStringLiteral("UnionPayPOS");
    // The terminal's settlement ("银联POS结帐").
    static constexpr int32_t SettlementCommand = 6;

    // Selects the device; ready when it reports itself open with status 1.
    // Whatever fails here leaves the client not ready.
    TCommonPOS();

    bool Ready() const { return m_ready; }
    // Passes Command and Text to the terminal and takes back the text it
    // returns; true when the terminal answers 1.  Raises
    // "设备不可以，打开或初始化失败。" when not ready.
    bool Transact(int32_t Command, QString& Text);

private:
    QvPtr<IQVPOSClient> m_client;
    bool m_ready = false;
};
