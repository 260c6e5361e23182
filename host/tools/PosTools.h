// "Plugin.POS.Tools": the card terminal's utility panel.  It works on the
// host's one terminal, the same the module reaches as "IQVPOSClient".
#pragma once

#include "tools/SimulatedCardTerminal.h"
#include "tools/ToolExtension.h"

#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qvhost {

class PosToolWindow : public QWidget {
    Q_OBJECT
public:
    // The default argument gives the window a terminal of its own. Passing the host's shared
    // terminal is what ties the panel to IQVPOSClient.
    explicit PosToolWindow(std::shared_ptr<SimulatedCardTerminal> terminal = std::make_shared<SimulatedCardTerminal>(),
                           QWidget* parent = nullptr);
    // Returns the terminal itself, so callers can set the card balance or inspect the batch.
    SimulatedCardTerminal& terminal() { return *m_terminal; }

private:
    void show(const SimulatedCardTerminal::Answer& answer);
    void refreshState();

    std::shared_ptr<SimulatedCardTerminal> m_terminal;
    QLabel* m_state;
    QLineEdit* m_amount;
    QPlainTextEdit* m_results;
};

class PosToolsExtension : public ToolExtension {
public:
    static inline const QString Name = QStringLiteral("Plugin.POS.Tools");
    explicit PosToolsExtension(std::shared_ptr<SimulatedCardTerminal> terminal = std::make_shared<SimulatedCardTerminal>())
        : ToolExtension(Name), m_terminal(std::move(terminal))
    {
    }

protected:
    // Every new window gets the extension's terminal, so reopening the panel after closing it
    // keeps the batch and the balance.
    QWidget* createWindow() override { return new PosToolWindow(m_terminal); }

private:
    std::shared_ptr<SimulatedCardTerminal> m_terminal;
};

} // namespace qvhost
