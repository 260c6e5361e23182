// Name, IP address and MAC address of this workstation.
#pragma once

#include <QString>

namespace qvhost {

struct Workstation {
    QString name;
    QString ip;   // first IPv4 address of the first running non-loopback interface
    QString mac;  // "AA:BB:CC:DD:EE:FF" of that interface
};

Workstation currentWorkstation();

} // namespace qvhost
