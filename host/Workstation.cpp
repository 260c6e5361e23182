/*
 * Finds this machine's host name, plus the first IPv4 address and hardware address of an interface
 * that is up, running and not loopback. Interfaces are taken in the order Qt lists them.
 */
#include "Workstation.h"

#include <QHostInfo>
#include <QNetworkInterface>

namespace qvhost {

Workstation currentWorkstation()
{
    Workstation station;
    station.name = QHostInfo::localHostName();
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        const auto flags = nic.flags();
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp)
            || !flags.testFlag(QNetworkInterface::IsRunning))
            continue;
        for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) {
                station.ip = entry.ip().toString();
                station.mac = nic.hardwareAddress();
                return station;
            }
        }
    }
    station.ip = QStringLiteral("127.0.0.1");
    return station;
}

} // namespace qvhost
