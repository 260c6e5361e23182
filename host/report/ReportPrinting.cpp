/*
 * Sends a ReportDocument to a printer or a PDF file. printDocument sets up a high-resolution
 * full-page QPrinter and lets a hook, the platform print dialog or the default printer choose
 * where it goes. It then turns the chosen 1-based page range into 0-based pages and has the
 * document repeat its pages for copies the printer cannot make itself. exportPdf cleans up a file
 * name, gets the target from a hook or the save dialog, and leaves the writing to writePdf.
 */
#include "report/ReportPrinting.h"

#include "report/ReportRenderer.h"
#include "report/ReportValue.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QStandardPaths>

namespace qvreport {

int printDocument(ReportDocument& document, QWidget* owner, const PrintHooks& hooks, bool askPrinter)
{
    const int pages = document.pageCount();
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    printer.setDocName(document.layout().name);
    // Clearing the range keeps fromPage() at 0 unless the dialog or the hook picks pages, so the
    // range test below falls back to every page.
    printer.setFromTo(0, 0);
    if (hooks.choosePrinter) {
        if (!hooks.choosePrinter(printer, pages))
            return 0;
    } else if (askPrinter) {
        QPrintDialog dialog(&printer, owner);
        dialog.setWindowTitle(QStringLiteral("打印"));
        dialog.setMinMax(1, pages);
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
        if (dialog.exec() != QDialog::Accepted)
            return 0;
    } else {
        const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
        if (defaultPrinter.isNull())
            throw ReportError(QStringLiteral("没有可用的打印机，请先安装打印机或改为预览后导出PDF"));
        printer.setPrinterName(defaultPrinter.printerName());
    }
    int from = 0;
    int to = pages - 1;
    // Example with 10 pages and a chosen range of 3 to 20: from = 2 and to = clamp(19, 2, 9) = 9.
    // A toPage() of 0 means up to the last page.
    if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
        from = std::clamp(printer.fromPage() - 1, 0, pages - 1);
        to = std::clamp(printer.toPage() > 0 ? printer.toPage() - 1 : pages - 1, from, pages - 1);
    }
    // A printer that cannot make copies itself gets the pages again.
    const int copies = std::max(1, printer.copyCount());
    // With 3 copies and 8 pages, a printer without copy support gets 3 passes, and a printer with
    // it gets one pass that the driver repeats. Either way the function returns 24.
    const int passes = printer.supportsMultipleCopies() ? 1 : copies;
    document.print(printer, from, to, passes);
    return (to - from + 1) * copies;
}

QString exportPdf(ReportDocument& document, QWidget* owner, const PrintHooks& hooks, const QString& suggestedName)
{
    QString name = suggestedName.isEmpty() ? QStringLiteral("报表") : suggestedName;
    // Characters that file dialogs and file systems reject become underscores, so "A/B" becomes
    // "A_B".
    name.replace(QRegularExpression(QStringLiteral("[\\\\/:*?\"<>|]")), QStringLiteral("_"));
    const QString suggested = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(name + QStringLiteral(".pdf"));
    const QString file = hooks.choosePdfFile
                             ? hooks.choosePdfFile(owner, suggested)
                             : QFileDialog::getSaveFileName(owner, QStringLiteral("导出PDF"), suggested, QStringLiteral("PDF 文件 (*.pdf)"));
    // An empty answer from the hook or the dialog means cancelled, and no file is written.
    if (file.isEmpty())
        return QString();
    writePdf(document, file);
    return file;
}

} // namespace qvreport
