// "Plugin.Invoice.Tools": the bill printer's utility panel.
#pragma once

#include "tools/ToolExtension.h"

#include <QWidget>

class QPlainTextEdit;
class QSpinBox;

namespace qvhost {

struct ToolAnswer {
    bool ok = false;
    QString text;
};

// Asks the bill interface "IQVInvoice_PJ" of the host module "QV.Rate" for
// the next bill number of a bill kind.
ToolAnswer queryNextBillNo(IQvApplication* host, int32_t billKind);

// Writes a printer test page (PDF) into folder.
ToolAnswer writeTestPage(const QString& folder);

class InvoiceToolWindow : public QWidget {
    Q_OBJECT
public:
    // host is not owned; it outlives its tool windows.
    explicit InvoiceToolWindow(IQvApplication* host, QWidget* parent = nullptr);

private:
    void show(const ToolAnswer& answer);

    IQvApplication* m_host;
    QSpinBox* m_billKind;
    QPlainTextEdit* m_results;
};

class InvoiceToolsExtension : public ToolExtension {
public:
    static inline const QString Name = QStringLiteral("Plugin.Invoice.Tools");
    explicit InvoiceToolsExtension(IQvApplication* host) : ToolExtension(Name), m_host(host) {}

protected:
    QWidget* createWindow() override { return new InvoiceToolWindow(m_host); }

private:
    IQvApplication* m_host;  // the host owns this extension
};

} // namespace qvhost
