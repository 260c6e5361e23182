/*
 * Wraps the host's card-terminal client. The constructor gets the shared client, selects the
 * device and counts it ready only when it is open with status 1, logging rather than raising on
 * failure.
 */
#include "print/uCommonPOS.h"

#include "print/uHostInterfaces.h"

#include "frame/uIApplication.h"

TCommonPOS::TCommonPOS()
{
    try {
        m_client = HostInterfaces().POSClient();
        OleCheck(m_client->SelectDevice(QvWide(DeviceName).in()), m_client.get());
        WordBool open = QvFalse;
        int32_t status = 0;
        OleCheck(m_client->GetIsOpen(&open), m_client.get());
        OleCheck(m_client->GetStatus(&status), m_client.get());
        m_ready = open != 0 && status == 1;
    } catch (const std::exception& e) {
        m_ready = false;
        QvApplication->Log(llInformation, QStringLiteral("TCommonPOS"), QStringLiteral("Create"), ExceptionMessage(e));
    }
}

bool TCommonPOS::Transact(int32_t Command, QString& Text)
{
    if (!m_ready)
        throw Exception(QStringLiteral("设备不可以，打开或初始化失败。"));
    QvWide text(Text);
    int32_t result = 0;
    // The terminal may rewrite the text in place; it is copied back into Text before the result is
    // returned.
    OleCheck(m_client->Transact(Command, text.inout(), &result), m_client.get());
    Text = text.toQString();
    return result == 1;
}
