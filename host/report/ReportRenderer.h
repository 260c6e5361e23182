// Renders a report layout with its data into pages: pagination and drawing.
//
// Pagination runs twice over the same band sequence: a first pass finds
// where every page starts (kept as a few integers per page) and how many
// pages there are; drawing a page lays it out again from its start.  So
// memory grows with the data, not with the pages, and any page can be drawn
// on its own (preview) or all in order (printer, PDF).
//
// Heights are measured on one reference device, so a report breaks its pages
// the same way on screen, on paper and in a PDF.
#pragma once

#include "report/DataSet.h"
#include "report/ReportValue.h"
#include "report/ReportLayout.h"

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

class QPainter;
class QPagedPaintDevice;

namespace qvreport {

// What one rendering needs besides the layout.
struct ReportInput {
    ReportLayout layout;
    // The data sets a layout can name: by name, or "#N" for the N-th
    // handed-over one (index), then the layout's query results by name.
    QMap<int, DataSetPtr> indexedDataSets;
    QList<DataSetPtr> namedDataSets;
    QMap<QString, QString> variables;
    std::function<QString(Currency)> amountInWords;
    QDateTime now = QDateTime::currentDateTime();
};

class ReportDocument {
public:
    // Compiles the layout's texts and expressions and binds its data
    // regions to their data sets; throws ReportError naming what is wrong.
    explicit ReportDocument(ReportInput input);
    ~ReportDocument();
    ReportDocument(const ReportDocument&) = delete;
    ReportDocument& operator=(const ReportDocument&) = delete;

    const ReportLayout& layout() const;
    // Page width and height in millimetres.
    QSizeF pageSize() const;
    // Runs the first pass once; throws ReportError (a value that is no
    // number, an unknown field met while laying out).
    int pageCount();
    // Draws page `page` (0-based) with the painter's device origin at the
    // page's top left corner, `dotsPerMm` device pixels per millimetre.
    void drawPage(QPainter& painter, int page, double dotsPerMm);
    // Draws pages from..to (0-based, inclusive) onto a paged device, one
    // device page each, `copies` times over; the device takes the report's
    // page size.
    void print(QPagedPaintDevice& device, int from = 0, int to = -1, int copies = 1);

private:
    class Impl;
    std::unique_ptr<Impl> d;
};

// Renders the whole document into a PDF file; throws ReportError when the
// file cannot be written.  Answers the page count.
int writePdf(ReportDocument& document, const QString& fileName, const QString& title = QString());

// Parses "name=value" lines (CR LF or LF) into variables; lines without '='
// are skipped, later names replace earlier ones.
QMap<QString, QString> parseVariableLines(const QString& text);

} // namespace qvreport
