/*
 * Builds the card terminal's panel. Four buttons each call one terminal operation and log its
 * answer with the time of day, and a label shows whether the terminal is signed in and under which
 * batch. The panel works directly on the SimulatedCardTerminal it is given. Changes made through
 * IQVPOSClient on a shared terminal therefore show in the label only after the next button press
 * refreshes it.
 */
#include "tools/PosTools.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTime>
#include <QVBoxLayout>

namespace qvhost {

PosToolWindow::PosToolWindow(std::shared_ptr<SimulatedCardTerminal> terminal, QWidget* parent)
    : QWidget(parent), m_terminal(std::move(terminal)), m_state(new QLabel), m_amount(new QLineEdit), m_results(new QPlainTextEdit)
{
    setWindowTitle(QStringLiteral("银联交易实用工具包"));
    setObjectName(QStringLiteral("PosToolWindow"));
    m_amount->setObjectName(QStringLiteral("amount"));
    m_amount->setPlaceholderText(QStringLiteral("0.00"));
    m_results->setObjectName(QStringLiteral("results"));
    m_results->setReadOnly(true);

    auto* buttons = new QHBoxLayout;
    // Each entry pairs a caption with an action and yields one button, whose object name is its
    // caption so tests can find it.
    const struct {
        const char* caption;
        std::function<SimulatedCardTerminal::Answer()> action;
    } actions[] = {
        {"签到", [this] { return m_terminal->signIn(); }},
        {"消费", [this] {
             // Unlike the client's Sale command, the amount text is not trimmed before parsing.
             const auto amount = Currency::parse(m_amount->text().toStdString());
             return amount ? m_terminal->sale(*amount)
                           : SimulatedCardTerminal::Answer{false, QStringLiteral("金额格式不正确")};
         }},
        {"查询余额", [this] { return m_terminal->queryBalance(); }},
        {"结算", [this] { return m_terminal->settle(); }},
    };
    for (const auto& a : actions) {
        auto* button = new QPushButton(QString::fromUtf8(a.caption));
        button->setObjectName(QString::fromUtf8(a.caption));
        // Each slot captures its own copy of the action, because the table is a local that ends
        // with the constructor.
        connect(button, &QPushButton::clicked, this, [this, action = a.action] { show(action()); });
        buttons->addWidget(button);
    }

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("终端状态:"), m_state);
    form->addRow(QStringLiteral("交易金额:"), m_amount);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_results);
    // The label is filled once here; after that it only changes after a button press.
    refreshState();
    resize(480, 320);
}

void PosToolWindow::show(const SimulatedCardTerminal::Answer& answer)
{
    m_results->appendPlainText(QStringLiteral("%1 %2 %3")
                                   .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")),
                                        answer.ok ? QStringLiteral("成功") : QStringLiteral("失败"), answer.text));
    refreshState();
}

void PosToolWindow::refreshState()
{
    // The batch is shown zero-padded to six digits, the same way the terminal writes it.
    m_state->setText(m_terminal->isSignedIn()
                         ? QStringLiteral("已签到 (模拟终端)，批次 %1").arg(m_terminal->batchNumber(), 6, 10, QLatin1Char('0'))
                         : QStringLiteral("未签到 (模拟终端)"));
}

} // namespace qvhost
