/*
 * Keeps one batch at a time: sign-in opens a new numbered batch and resets its count and total,
 * sales move money from the card balance into the batch, and settlement only signs out.
 */
#include "tools/SimulatedCardTerminal.h"

namespace qvhost {

SimulatedCardTerminal::Answer SimulatedCardTerminal::signIn()
{
    // Signing in a second time succeeds but keeps the current batch, its count and its total.
    if (m_signedIn)
        return {true, QStringLiteral("已签到，批次号 %1").arg(m_batch, 6, 10, QLatin1Char('0'))};
    m_signedIn = true;
    // m_batch starts at 0, so the first sign-in opens batch 1.
    ++m_batch;
    m_count = 0;
    m_total = {};
    return {true, QStringLiteral("签到成功，批次号 %1").arg(m_batch, 6, 10, QLatin1Char('0'))};
}

SimulatedCardTerminal::Answer SimulatedCardTerminal::sale(Currency amount)
{
    if (!m_signedIn)
        return {false, QStringLiteral("终端未签到")};
    // Zero and negative amounts are refused before the balance is checked.
    if (amount <= Currency())
        return {false, QStringLiteral("金额必须大于零")};
    // A sale of exactly the balance passes and leaves a balance of 0.
    if (amount > m_balance)
        return {false, QStringLiteral("余额不足，余额 %1").arg(money(m_balance))};
    m_balance -= amount;
    m_total += amount;
    ++m_count;
    return {true, QStringLiteral("消费成功，金额 %1").arg(money(amount))};
}

SimulatedCardTerminal::Answer SimulatedCardTerminal::queryBalance() const
{
    if (!m_signedIn)
        return {false, QStringLiteral("终端未签到")};
    return {true, QStringLiteral("卡余额 %1").arg(money(m_balance))};
}

SimulatedCardTerminal::Answer SimulatedCardTerminal::settle()
{
    if (!m_signedIn)
        return {false, QStringLiteral("终端未签到")};
    // Settlement only signs out. The count and total stay readable until the next sign-in resets
    // them.
    m_signedIn = false;
    return {true, QStringLiteral("结算成功，批次号 %1，笔数 %2，金额 %3")
                      .arg(m_batch, 6, 10, QLatin1Char('0'))
                      .arg(m_count)
                      .arg(money(m_total))};
}

} // namespace qvhost
