// The host interfaces the printing objects keep once they have them: the
// card terminal (the host's shared "IQVPOSClient") and the condition-dialog
// service "QV.System".  Windows create and free their card-terminal clients
// and run their queries often; the host is asked for each interface once in
// the module's life, and the interfaces are let go before the host goes.
#pragma once

#include <QvQt.h>

#include <QString>

#include <cstdint>

class THostInterfaceHolder {
public:
    static inline const QString POSClientName = QStringLiteral("IQVPOSClient");
    static inline const QString ConditionServiceName = QStringLiteral("QV.System");

    // The host's card terminal; raises the host's text when it has none.
    QvPtr<IQVPOSClient> POSClient();
    // The condition-dialog service: a host extension or module of that
    // name; raises the host's text when there is neither.
    QvPtr<IQVExtention> ConditionService();

private:
    QvPtr<IQVPOSClient> m_posClient;
    QvPtr<IQVExtention> m_conditionService;
};

// The module's holder, created on first use.
THostInterfaceHolder& HostInterfaces();

// Lifecycle procedure of place 5: stages 1 and 2 free the holder and the
// interfaces it keeps.
void HostInterfaceHolderLifecycle(uint8_t Stage);
