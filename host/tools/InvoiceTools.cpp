/*
 * Implements the bill printer's utility panel. queryNextBillNo goes from the host to module
 * "QV.Rate", asks that module for "IQVInvoice_PJ" and reads the next bill number of a bill kind.
 * writeTestPage draws an A5 PDF page with a frame and a time stamp. Both return a ToolAnswer. The
 * window turns each button click into one of these calls and appends the answer, marked as success
 * or failure, to its read-only log.
 */
#include "tools/InvoiceTools.h"

#include <QDateTime>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qvhost {

ToolAnswer queryNextBillNo(IQvApplication* host, int32_t billKind)
{
    try {
        QvPtr<IQVExtention> module;
        QvWide error;
        // GetModule can succeed and still give no module; in that case the host's error text
        // becomes the answer. Failures raised through check land in the HostError handler at the
        // end.
        check(host->GetModule(QvWide(QStringLiteral("QV.Rate")).in(), error.out(), module.out()), host);
        if (!module)
            return {false, error.toQString()};
        QvPtr<IUnknown> intf;
        int32_t given = 0;
        check(module->GetInterface(intf.out(), 0, QvWide(QStringLiteral("IQVInvoice_PJ")).in(), &given), module.get());
        // The interface only counts as provided when the result is exactly 1; a pointer that comes
        // back with any other result is treated as missing.
        if (!intf || given != 1)
            return {false, QStringLiteral("模块[QV.Rate]没有提供[IQVInvoice_PJ]")};
        // The cast relies on the module handing out an IQVInvoice for the name "IQVInvoice_PJ"; no
        // interface query is made.
        auto* invoice = static_cast<IQVInvoice*>(intf.get());
        QvWide billNo;
        check(invoice->GetNextBillNo(billKind, billNo.out()), invoice);
        return {true, QStringLiteral("票据种类 %1 的下一号码: %2").arg(billKind).arg(billNo.toQString())};
    } catch (const HostError& e) {
        return {false, e.text()};
    }
}

ToolAnswer writeTestPage(const QString& folder)
{
    // mkpath also creates missing parent folders. Its result is not checked, so a folder that
    // cannot be made only shows up when the painter fails to begin.
    QDir().mkpath(folder);
    // The name carries the current time to the second, so each click normally writes a new file
    // instead of reusing one.
    const QString file = QDir(folder).filePath(
        QStringLiteral("printer-test-%1.pdf").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    QPdfWriter writer(file);
    writer.setPageSize(QPageSize(QPageSize::A5));
    writer.setTitle(QStringLiteral("打印测试页"));
    QPainter painter;
    if (!painter.begin(&writer))
        return {false, QStringLiteral("无法写入测试页[%1]").arg(file)};
    // The viewport is the whole page in the writer's device units; the frame is inset 50 of those
    // units on every side.
    const QRect page = painter.viewport();
    painter.drawRect(page.adjusted(50, 50, -50, -50));
    painter.setFont(QFont(painter.font().family(), 14));
    painter.drawText(page, Qt::AlignCenter,
                     QStringLiteral("打印测试页\n%1").arg(QDateTime::currentDateTime().toString(Qt::ISODate)));
    painter.end();
    return {true, QStringLiteral("测试页已写入 %1").arg(file)};
}

InvoiceToolWindow::InvoiceToolWindow(IQvApplication* host, QWidget* parent)
    : QWidget(parent), m_host(host), m_billKind(new QSpinBox), m_results(new QPlainTextEdit)
{
    setWindowTitle(QStringLiteral("机打发票实用工具包"));
    setObjectName(QStringLiteral("InvoiceToolWindow"));
    m_billKind->setObjectName(QStringLiteral("billKind"));
    // Bill kinds run from 1 to 99, and the spin box clamps entered values to that range.
    m_billKind->setRange(1, 99);
    m_results->setObjectName(QStringLiteral("results"));
    m_results->setReadOnly(true);

    auto* nextNumber = new QPushButton(QStringLiteral("查询下一号码"));
    nextNumber->setObjectName(QStringLiteral("查询下一号码"));
    connect(nextNumber, &QPushButton::clicked, this, [this] { show(queryNextBillNo(m_host, m_billKind->value())); });
    auto* testPage = new QPushButton(QStringLiteral("打印测试页"));
    testPage->setObjectName(QStringLiteral("打印测试页"));
    connect(testPage, &QPushButton::clicked, this, [this] {
        // GetPathInfo fills four wide strings that the caller must free. Only WorkFolder is copied
        // into a QString, and that copy is made before all four are released.
        IQvPathInfo paths{};
        m_host->GetPathInfo(&paths);
        const QString folder = QvWide::toQString(paths.WorkFolder);
        for (WideString s : {paths.StartFolder, paths.AppFolder, paths.WorkFolder, paths.LogFolder})
            QvFreeWide(s);
        show(writeTestPage(folder));
    });

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("票据种类:"), m_billKind);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(nextNumber);
    buttons->addWidget(testPage);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->addWidget(m_results);
    resize(480, 300);
}

void InvoiceToolWindow::show(const ToolAnswer& answer)
{
    // Each answer becomes one log line, prefixed with success or failure.
    m_results->appendPlainText((answer.ok ? QStringLiteral("成功: ") : QStringLiteral("失败: ")) + answer.text);
}

} // namespace qvhost
