/*
 * Shows a ReportDocument one page at a time in a dialog. showPage renders the chosen page into a
 * white QImage at the current zoom and hands it to PreviewPage, which draws it centred on grey
 * with a drop shadow. All toolbar actions, the page spin box and the zoom combo box lead to
 * showPage or setZoom. updateActions then brings the buttons and page box back in line with
 * signals blocked, so those updates do not call showPage again. Printing, PDF export and design go
 * through PreviewOptions, and design may replace the document, after which the current page is
 * drawn again.
 */
#include "report/PreviewWindow.h"

#include "report/ReportRenderer.h"
#include "report/ReportValue.h"

#include <QAction>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace qvreport {

// Draws the current page at the window's zoom, on grey with a shadow.
class PreviewPage : public QWidget {
public:
    explicit PreviewPage(QWidget* parent) : QWidget(parent) {}

    void setPage(const QImage& image)
    {
        m_image = image;
        // The widget is sized to the image plus Margin on every side, so the scroll area scrolls
        // exactly over the page and its grey border.
        setFixedSize(image.width() + 2 * Margin, image.height() + 2 * Margin);
        update();
    }
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(0x80, 0x80, 0x80));
        // The shadow is the image rectangle shifted 4 pixels right and down, painted first so the
        // page covers all of it but a strip on the right and bottom.
        p.fillRect(QRect(Margin + 4, Margin + 4, m_image.width(), m_image.height()), QColor(0x50, 0x50, 0x50));
        p.drawImage(Margin, Margin, m_image);
    }

private:
    static constexpr int Margin = 16;
    QImage m_image;
};

namespace {

// The negative factors are markers rather than zoom values: the activated handler turns -1 into
// fitWidth and -2 into fitPage.
const QList<std::pair<QString, double>> ZoomChoices = {
    {QStringLiteral("50%"), 0.5}, {QStringLiteral("75%"), 0.75}, {QStringLiteral("100%"), 1.0},
    {QStringLiteral("150%"), 1.5}, {QStringLiteral("200%"), 2.0}, {QStringLiteral("适合宽度"), -1}, {QStringLiteral("整页"), -2}};

} // namespace

PreviewWindow::PreviewWindow(std::shared_ptr<ReportDocument> document, PreviewOptions options, QWidget* parent)
    : QDialog(parent), m_document(std::move(document)), m_options(std::move(options))
{
    setWindowTitle(m_options.title.isEmpty() ? QStringLiteral("报表预览") : QStringLiteral("报表预览 - %1").arg(m_options.title));
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    setSizeGripEnabled(true);
    // The page count is cached here and only changed again by design.
    m_pages = m_document->pageCount();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_view = new PreviewPage(m_scroll);
    m_scroll->setWidget(m_view);
    layout->addWidget(m_scroll, 1);
    resize(900, 760);
    // Called after m_view exists because showPage hands it the image; this draws the first page
    // and syncs the toolbar.
    showPage(0);
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::buildToolBar()
{
    auto* bar = new QToolBar(this);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    layout()->addWidget(bar);
    m_print = bar->addAction(QStringLiteral("打印(&P)"), this, &PreviewWindow::print);
    m_print->setShortcut(QKeySequence::Print);
    m_export = bar->addAction(QStringLiteral("导出PDF(&E)"), this, &PreviewWindow::exportToPdf);
    m_print->setVisible(m_options.printEnabled);
    m_export->setVisible(m_options.printEnabled);
    bar->addSeparator();
    m_first = bar->addAction(QStringLiteral("首页"), this, [this] { showPage(0); });
    m_first->setShortcut(Qt::Key_Home);
    m_previous = bar->addAction(QStringLiteral("上一页"), this, [this] { showPage(m_page - 1); });
    m_previous->setShortcut(Qt::Key_PageUp);
    m_pageBox = new QSpinBox(bar);
    // The lower bound of 1 keeps the range valid when the document has no pages.
    m_pageBox->setRange(1, std::max(1, m_pages));
    m_pageBox->setAccessibleName(QStringLiteral("页码"));
    bar->addWidget(m_pageBox);
    m_pageTotal = new QLabel(QStringLiteral(" / %1 ").arg(m_pages), bar);
    bar->addWidget(m_pageTotal);
    connect(m_pageBox, &QSpinBox::valueChanged, this, [this](int value) {
        if (value - 1 != m_page)
            showPage(value - 1);
    });
    m_next = bar->addAction(QStringLiteral("下一页"), this, [this] { showPage(m_page + 1); });
    m_next->setShortcut(Qt::Key_PageDown);
    m_last = bar->addAction(QStringLiteral("末页"), this, [this] { showPage(m_pages - 1); });
    m_last->setShortcut(Qt::Key_End);
    bar->addSeparator();
    QAction* zoomOut = bar->addAction(QStringLiteral("缩小"), this, [this] { setZoom(m_zoom / 1.25); });
    zoomOut->setShortcut(QKeySequence::ZoomOut);
    m_zoomBox = new QComboBox(bar);
    for (const auto& [caption, factor] : ZoomChoices)
        m_zoomBox->addItem(caption, factor);
    // Index 2 is the 100% entry.
    m_zoomBox->setCurrentIndex(2);
    connect(m_zoomBox, &QComboBox::activated, this, [this](int index) {
        const double factor = m_zoomBox->itemData(index).toDouble();
        if (factor == -1)
            fitWidth();
        else if (factor == -2)
            fitPage();
        else
            setZoom(factor);
    });
    bar->addWidget(m_zoomBox);
    QAction* zoomIn = bar->addAction(QStringLiteral("放大"), this, [this] { setZoom(m_zoom * 1.25); });
    zoomIn->setShortcut(QKeySequence::ZoomIn);
    bar->addSeparator();
    m_design = bar->addAction(QStringLiteral("设计(&D)"), this, &PreviewWindow::design);
    m_design->setVisible(static_cast<bool>(m_options.design));
    bar->addAction(QStringLiteral("关闭"), this, &QDialog::reject);
}

void PreviewWindow::updateActions()
{
    m_first->setEnabled(m_page > 0);
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(m_page + 1 < m_pages);
    m_last->setEnabled(m_page + 1 < m_pages);
    // Without the blocker, setValue would emit valueChanged and call showPage again from inside
    // showPage.
    const QSignalBlocker blocker(m_pageBox);
    m_pageBox->setRange(1, std::max(1, m_pages));
    m_pageBox->setValue(m_page + 1);
    m_pageTotal->setText(QStringLiteral(" / %1 ").arg(m_pages));
}

void PreviewWindow::showPage(int page)
{
    // Requests past either end stay on the first or last page, so Previous on page 0 simply
    // redraws page 0.
    m_page = std::clamp(page, 0, std::max(0, m_pages - 1));
    // Example: zoom 1.0 at 96 logical dpi gives 96 / 25.4 ≈ 3.78 dots per mm, so a 210 mm wide
    // page becomes about 794 pixels.
    const double dotsPerMm = m_zoom * logicalDpiX() / 25.4;
    const QSizeF size = m_document->pageSize() * dotsPerMm;
    QImage image(std::max(1, qRound(size.width())), std::max(1, qRound(size.height())), QImage::Format_RGB32);
    // The image records the same resolution as metres: 3.78 dots per mm is stored as 3780 dots per
    // metre.
    const int dotsPerMeter = qRound(dotsPerMm * 1000);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
    image.fill(Qt::white);
    // If drawing fails, the message is shown but the partly drawn image is still displayed and the
    // toolbar still updated.
    try {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        m_document->drawPage(painter, m_page, dotsPerMm);
    } catch (const ReportError& e) {
        showError(e.text());
    }
    m_view->setPage(image);
    updateActions();
}

void PreviewWindow::setZoom(double zoom)
{
    // Repeated ×1.25 steps leave the list, for example 100% becomes 125%, and the clamp stops at
    // 10% and 800%.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    const int percent = qRound(m_zoom * 100);
    // findText gives -1 for percentages not in ZoomChoices; setCurrentIndex(-1) then clears the
    // selection so the placeholder shows the actual percentage.
    const int known = m_zoomBox->findText(QStringLiteral("%1%").arg(percent));
    const QSignalBlocker blocker(m_zoomBox);
    m_zoomBox->setPlaceholderText(QStringLiteral("%1%").arg(percent));
    m_zoomBox->setCurrentIndex(known);
    showPage(m_page);
}

void PreviewWindow::fitWidth()
{
    // The 40 pixels leave room for PreviewPage's 16-pixel margin on both sides.
    const double available = m_scroll->viewport()->width() - 40;
    // The divisor is the page width in pixels at zoom 1, so the ratio is the zoom that fills the
    // viewport width.
    setZoom(available / (m_document->pageSize().width() * logicalDpiX() / 25.4));
}

void PreviewWindow::fitPage()
{
    const double byWidth = (m_scroll->viewport()->width() - 40) / (m_document->pageSize().width() * logicalDpiX() / 25.4);
    const double byHeight = (m_scroll->viewport()->height() - 40) / (m_document->pageSize().height() * logicalDpiY() / 25.4);
    // The smaller ratio is taken so that both dimensions fit in the viewport.
    setZoom(std::min(byWidth, byHeight));
}

QImage PreviewWindow::pageImage() const
{
    return m_view->image();
}

void PreviewWindow::print()
{
    if (!m_options.printEnabled)
        return;
    try {
        const int sheets = printDocument(*m_document, this, m_options.hooks, true);
        // Only a positive sheet count is added to m_printed and reported through printed.
        if (sheets > 0) {
            m_printed += sheets;
            emit printed(sheets);
        }
    } catch (const ReportError& e) {
        showError(e.text());
    }
}

void PreviewWindow::exportToPdf()
{
    if (!m_options.printEnabled)
        return;
    try {
        exportPdf(*m_document, this, m_options.hooks, m_options.title);
    } catch (const ReportError& e) {
        showError(e.text());
    }
}

void PreviewWindow::design()
{
    if (!m_options.design)
        return;
    // A layout saved with a fault leaves the pages shown as they were.
    try {
        // A null result means the designer produced no new document, so the preview is left
        // untouched.
        std::shared_ptr<ReportDocument> changed = m_options.design(this);
        if (!changed)
            return;
        // The page count is read before the pointer is moved from.
        const int pages = changed->pageCount();
        m_document = std::move(changed);
        m_pages = pages;
    } catch (const ReportError& e) {
        showError(e.text());
    }
    // This also runs after a caught error, and clamps m_page when the new document has fewer
    // pages.
    showPage(m_page);
}

void PreviewWindow::showError(const QString& text)
{
    QMessageBox::warning(this, QStringLiteral("报表"), text);
}

} // namespace qvreport
