// Sending a rendered report to a printer or a PDF file, with the platform's
// print dialog or file dialog unless a hook answers instead (tests, and
// unattended runs that print to a file).
#pragma once

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace qvreport {

class ReportDocument;

struct PrintHooks {
    // Replaces the print dialog (askPrinter) and the default printer: sets
    // the printer up (output file, page range, copies) and answers whether to
    // print.  `pages` is the document's page count.
    std::function<bool(QPrinter& printer, int pages)> choosePrinter;
    // Replaces the file dialog of "导出PDF"; an empty answer cancels.
    std::function<QString(QWidget* owner, const QString& suggested)> choosePdfFile;
};

// Prints the document: with askPrinter through the platform's print dialog
// (pages and copies as chosen there), else on the default printer.  Answers
// the sheets printed (pages × copies), 0 when the user cancelled.  Throws
// ReportError when no printer is available or printing fails.
int printDocument(ReportDocument& document, QWidget* owner, const PrintHooks& hooks, bool askPrinter);

// Asks for a file name (unless a hook answers) and writes the PDF; answers
// the file written, empty when cancelled.
QString exportPdf(ReportDocument& document, QWidget* owner, const PrintHooks& hooks, const QString& suggestedName);

} // namespace qvreport
