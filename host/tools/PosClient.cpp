/*
 * Connects plug-ins to the host's simulated card terminal. The service hands out PosClientObject
 * instances, either one per request or one shared, and all of them sit on the same
 * SimulatedCardTerminal and fault getter. A client must first select "UnionPayPOS". After that it
 * counts as open whenever the fault setting, read afresh on each call, is not offline. Transact
 * maps command numbers to terminal calls, replaces the caller's text with the terminal's answer,
 * and turns a successful settlement into a slip.
 */
#include "tools/PosClient.h"

namespace qvhost {

CardTerminalFault cardTerminalFaultFromText(const QString& text)
{
    // Surrounding spaces and letter case are dropped, so " Offline " counts as offline; empty or
    // unknown text gives None.
    const QString fault = text.trimmed().toLower();
    if (fault == QLatin1String("offline"))
        return CardTerminalFault::Offline;
    if (fault == QLatin1String("decline"))
        return CardTerminalFault::Decline;
    return CardTerminalFault::None;
}

QString settlementSlip(int batch, int count, Currency total, const QDateTime& when)
{
    // The batch is zero-padded to six digits (batch 7 reads 000007), and the total is shown with
    // two decimals.
    return QStringLiteral("银联POS结算单\r\n终端：%1\r\n批次号：%2\r\n笔数：%3\r\n金额：%4\r\n结算时间：%5\r\n结算成功")
        .arg(PosClientObject::DeviceName)
        .arg(batch, 6, 10, QLatin1Char('0'))
        .arg(count)
        .arg(QString::fromStdString(total.toString(2)), when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

PosClientObject::PosClientObject(std::shared_ptr<SimulatedCardTerminal> terminal, std::function<CardTerminalFault()> fault)
    : ComObject({IID_IUnknown, IID_IQVInterface, IID_IQVPOSClient}), m_terminal(std::move(terminal)), m_fault(std::move(fault))
{
}

HRESULT PosClientObject::GetVersion(double* Version)
{
    return guarded([&] { *required(Version, "Version") = 1.0; });
}

HRESULT PosClientObject::GetName(WideString* Name)
{
    return guarded([&] { QvSetOut(required(Name, "Name"), PosClientService::Name); });
}

HRESULT PosClientObject::GetLastError(WideString* Text)
{
    return lastErrorOut(Text);
}

bool PosClientObject::open() const
{
    // The fault is checked on every call. Switching the setting to offline closes a client that is
    // already selected, and switching it back reopens that client without a new selection.
    return m_selected && m_fault() != CardTerminalFault::Offline;
}

HRESULT PosClientObject::SelectDevice(const char16_t* Name)
{
    return guarded([&] {
        const QString name = QvWide::toQString(Name);
        // The device name is matched ignoring case. A wrong name throws before m_selected is
        // touched, so an earlier selection stays in force.
        if (name.compare(DeviceName, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("设备[%1]不存在，可用的设备：%2").arg(name, DeviceName), E_INVALIDARG);
        m_selected = true;
        // Selection signs the terminal in only when the device is open and not yet signed in.
        // Selecting again within a batch keeps that batch. While offline, the selection is
        // recorded but no sign-in happens.
        if (open() && !m_terminal->isSignedIn())
            m_terminal->signIn();
    });
}

HRESULT PosClientObject::GetIsOpen(WordBool* Open)
{
    return guarded([&] { *required(Open, "Open") = open() ? QvTrue : QvFalse; });
}

HRESULT PosClientObject::GetStatus(int32_t* Status)
{
    return guarded([&] { *required(Status, "Status") = open() ? 1 : 0; });
}

HRESULT PosClientObject::Transact(int32_t Command, WideString* Text, int32_t* Result)
{
    return guarded([&] {
        // Result is set to 0 before any check, so a refusal or a thrown error leaves the caller
        // with 0.
        int32_t& result = *required(Result, "Result");
        result = 0;
        if (!open())
            throw HostError(QStringLiteral("设备%1没有打开").arg(DeviceName));
        // Text may be null. The command still runs, but on empty input, and the answer text is
        // then not handed back.
        const QString given = Text ? QvWide::toQString(*Text) : QString();
        SimulatedCardTerminal::Answer answer;
        // Decline refuses every command, sign-in and settlement included, without touching the
        // terminal. This is a normal answer with Result 0, not a thrown error.
        if (m_fault() == CardTerminalFault::Decline) {
            answer = {false, QStringLiteral("交易失败：终端通讯故障（模拟）")};
        } else {
            switch (Command) {
            case SignIn: answer = m_terminal->signIn(); break;
            case Sale: {
                // The amount text is trimmed before parsing; text that does not parse is answered
                // with a refusal instead of an exception.
                const auto amount = Currency::parse(given.trimmed().toStdString());
                answer = amount ? m_terminal->sale(*amount) : SimulatedCardTerminal::Answer{false, QStringLiteral("金额格式不正确")};
                break;
            }
            case Balance: answer = m_terminal->queryBalance(); break;
            case Settle: {
                // Batch number, count and total are read before settle runs, so the slip describes
                // the batch being closed whatever settle changes.
                const int batch = m_terminal->batchNumber();
                const int count = m_terminal->batchCount();
                const Currency total = m_terminal->batchTotal();
                answer = m_terminal->settle();
                if (answer.ok)
                    answer.text = settlementSlip(batch, count, total, QDateTime::currentDateTime());
                break;
            }
            // Any other command number, such as 4 or 5, is answered with a refusal that names the
            // command.
            default: answer = {false, QStringLiteral("终端不支持交易命令[%1]").arg(Command)}; break;
            }
        }
        if (Text) {
            // The caller's incoming string is freed and replaced by a new allocation holding the
            // answer, which the caller then owns.
            QvFreeWide(*Text);
            *Text = QvWide::alloc(answer.text);
        }
        result = answer.ok ? 1 : 0;
    });
}

PosClientService::PosClientService(std::shared_ptr<SimulatedCardTerminal> terminal, std::function<CardTerminalFault()> fault)
    : HostService(Name), m_terminal(std::move(terminal)), m_fault(std::move(fault))
{
}

HRESULT PosClientService::GetInterface(IUnknown** Intf, int32_t Flag, const char16_t* Name, int32_t* Result)
{
    return guarded([&] {
        // Both outputs are cleared first, so a failed lookup hands back a null pointer and a
        // result of 0.
        IUnknown** out = required(Intf, "Intf");
        int32_t& given = *required(Result, "Result");
        *out = nullptr;
        given = 0;
        // The service name is compared ignoring case; any other name throws with E_NOINTERFACE.
        if (QvWide::toQString(Name).compare(PosClientService::Name, Qt::CaseInsensitive) != 0)
            throw HostError(QStringLiteral("接口[%1]不存在").arg(QvWide::toQString(Name)), E_NOINTERFACE);
        QvPtr<PosClientObject> client;
        // Flag 1 makes a fresh client with its own selection state. Any other flag value gets one
        // client that is created on first request and kept by the service, so a selection made
        // through it holds for every holder.
        if (Flag == 1) {
            client = makeObject<PosClientObject>(m_terminal, m_fault);
        } else {
            if (!m_shared)
                m_shared = makeObject<PosClientObject>(m_terminal, m_fault);
            client = m_shared;
        }
        *out = static_cast<IQVPOSClient*>(client.detach());
        given = 1;
    });
}

} // namespace qvhost
