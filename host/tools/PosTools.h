// "Plugin.POS.Tools": the card terminal's utility panel.
#pragma once

#include "tools/SimulatedCardTerminal.h"
#include "tools/ToolExtension.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace qvhost {

class PosToolWindow : public QWidget {
    Q_OBJECT
public:
    explicit PosToolWindow(QWidget* parent = nullptr);
    SimulatedCardTerminal& terminal() { return m_terminal; }

private:
    void show(const SimulatedCardTerminal::Answer& answer);
    void refreshState();

    SimulatedCardTerminal m_terminal;
    QLabel* m_state;
    QLineEdit* m_amount;
    QPlainTextEdit* m_results;
};

class PosToolsExtension : public ToolExtension {
public:
    static inline const QString Name = QStringLiteral("Plugin.POS.Tools");
    PosToolsExtension() : ToolExtension(Name) {}

protected:
    QWidget* createWindow() override { return new PosToolWindow; }
};

} // namespace qvhost
