// The preview of a rendered report: one page at a time at a chosen zoom,
// page navigation, printing with the platform's print dialog and export to
// PDF (both only when printing is enabled), and the designer when the user
// may design.
#pragma once

#include "report/ReportPrinting.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QScrollArea;
class QSpinBox;

namespace qvreport {

class ReportDocument;

struct PreviewOptions {
    QString title;
    bool printEnabled = true;
    PrintHooks hooks;
    // Opens the designer; the preview shows the document it answers (null:
    // unchanged; a ReportError is shown, the pages stay).  Empty: no design
    // button.
    std::function<std::shared_ptr<ReportDocument>(QWidget* owner)> design;
};

class PreviewPage;

class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(std::shared_ptr<ReportDocument> document, PreviewOptions options, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    int currentPage() const { return m_page; }
    int pageCount() const { return m_pages; }
    double zoom() const { return m_zoom; }
    void showPage(int page);
    void setZoom(double zoom);
    // Sheets printed from this window (pages × copies), over all prints.
    int printedSheets() const { return m_printed; }
    // The page as shown (for tests and screenshots).
    QImage pageImage() const;

    QAction* printAction() const { return m_print; }
    QAction* exportAction() const { return m_export; }
    QAction* designAction() const { return m_design; }

signals:
    void printed(int sheets);

private:
    void buildToolBar();
    void updateActions();
    void fitWidth();
    void fitPage();
    void print();
    void exportToPdf();
    void design();
    void showError(const QString& text);

    std::shared_ptr<ReportDocument> m_document;
    PreviewOptions m_options;
    int m_page = 0;
    int m_pages = 0;
    double m_zoom = 1.0;
    int m_printed = 0;
    PreviewPage* m_view = nullptr;
    QScrollArea* m_scroll = nullptr;
    QSpinBox* m_pageBox = nullptr;
    QLabel* m_pageTotal = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QAction* m_first = nullptr;
    QAction* m_previous = nullptr;
    QAction* m_next = nullptr;
    QAction* m_last = nullptr;
    QAction* m_print = nullptr;
    QAction* m_export = nullptr;
    QAction* m_design = nullptr;
};

} // namespace qvreport
