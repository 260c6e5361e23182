/*
 * Caches host interfaces in one lazily created holder. The POS client and the condition service
 * are each fetched on first request and reused until the lifecycle frees the holder on unbind or
 * accepted close; the next HostInterfaces call then builds a fresh one.
 */
#include "print/uHostInterfaces.h"

#include "frame/uIApplication.h"

namespace {
THostInterfaceHolder* Holder = nullptr;
} // namespace

THostInterfaceHolder& HostInterfaces()
{
    if (!Holder)
        Holder = new THostInterfaceHolder;
    return *Holder;
}

QvPtr<IQVPOSClient> THostInterfaceHolder::POSClient()
{
    if (!m_posClient) {
        QvPtr<IQVPOSClient> client = QvApplication->GetHostInterface(POSClientName, 0).query<IQVPOSClient>(IID_IQVPOSClient);
        // Nothing is cached on failure, so the next call asks again.
        if (!client)
            throw Exception(Format(QStringLiteral("主程序没有提供接口[%s]"), {POSClientName}));
        m_posClient = client;
    }
    return m_posClient;
}

QvPtr<IQVExtention> THostInterfaceHolder::ConditionService()
{
    if (!m_conditionService) {
        IQvApplication* host = QvApplication->Host();
        if (!host)
            throw Exception(QStringLiteral("加载核心接口失败。"));
        QvWide error;
        QvPtr<IQVExtention> service;
        OleCheck(host->GetExtention(QvWide(ConditionServiceName).in(), error.out(), service.out()), host);
        // When no extension exists, the same name is tried as a module, and that module's error
        // text becomes the exception.
        if (!service) {
            QvWide moduleError;
            OleCheck(host->GetModule(QvWide(ConditionServiceName).in(), moduleError.out(), service.out()), host);
            if (!service)
                throw Exception(moduleError.toQString());
        }
        m_conditionService = service;
    }
    return m_conditionService;
}

void HostInterfaceHolderLifecycle(uint8_t Stage)
{
    if (Stage == lsLibraryUnbound || Stage == lsCloseAccepted)
        delete std::exchange(Holder, nullptr);
}
