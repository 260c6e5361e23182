// A report layout: page, data, bands and the objects on them.  Lengths are
// millimetres; positions of objects are relative to their band.  Stored as
// XML (LayoutXml.h, README.md); the designer edits it and the renderer draws
// it.
#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>
#include <QString>

#include <optional>
#include <vector>

namespace qvreport {

// A colour as 0xAARRGGBB.
using Rgba = quint32;

enum class ObjectKind { Text, Line, Rect, Image };
enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

enum BorderSide { BorderLeft = 1, BorderTop = 2, BorderRight = 4, BorderBottom = 8, BorderAll = 15 };

struct FontSpec {
    QString family = QStringLiteral("WenQuanYi Micro Hei");
    double size = 10;   // points
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const FontSpec&) const = default;
};

struct ReportObject {
    ObjectKind kind = ObjectKind::Text;
    QString name;
    // Text, Rect, Image: the box.  Line: from (left, top) to
    // (left + width, top + height); width or height may be negative.
    double left = 0;
    double top = 0;
    double width = 30;
    double height = 6;

    // Text
    QString text;
    FontSpec font;
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Middle;
    bool wordWrap = true;
    bool canGrow = false;     // taller when its text needs it
    bool stretch = false;     // as tall as its band (for grid cells)
    QString format;
    double padding = 0.5;
    Rgba textColor = 0xff000000;

    // Text and Rect: borders; Line: the line's width and colour.
    int borders = 0;
    double lineWidth = 0.2;
    Rgba lineColor = 0xff000000;
    std::optional<Rgba> background;

    // Image: embedded bytes (PNG, JPEG) or a field holding hexadecimal bytes.
    QByteArray imageData;
    QString imageField;
    bool keepAspect = true;

    // Printed only when this expression is true (empty: always).
    QString visibleIf;

    bool operator==(const ReportObject&) const = default;
};

enum class BandKind { Title, PageHeader, PageFooter, Summary, DataHeader, DataRow, DataFooter, GroupHeader, GroupFooter };

struct Band {
    BandKind kind = BandKind::DataRow;
    double height = 8;
    QList<ReportObject> objects;
    bool pageBreakBefore = false;
    bool pageBreakAfter = false;
    bool repeatOnNewPage = false;   // data and group headers
    bool onFirstPage = true;        // page header and footer
    bool onLastPage = true;         // page header and footer
    QString visibleIf;

    bool operator==(const Band&) const = default;
};

struct Group {
    QString by;                     // expression; a new group starts where its value changes
    std::optional<Band> header;
    std::optional<Band> footer;

    bool operator==(const Group&) const = default;
};

struct DataRegion {
    QString dataSet;                // a handed-over data set ("#0" by index) or a query's name
    QString masterField;            // detail regions: the master's field …
    QString detailField;            // … matched by this field of the detail rows
    std::optional<Band> header;
    QList<Group> groups;            // outermost first
    Band row;
    std::vector<DataRegion> details;
    std::optional<Band> footer;

    bool operator==(const DataRegion&) const = default;
};

struct Query {
    QString name;
    QString sql;                    // ":Name" placeholders take report variables

    bool operator==(const Query&) const = default;
};

struct VariableDefault {
    QString name;
    QString value;

    bool operator==(const VariableDefault&) const = default;
};

struct PageSetup {
    QString paper = QStringLiteral("A4");   // A3 A4 A5 B5 Letter Custom
    double width = 210;
    double height = 297;
    bool landscape = false;
    double marginLeft = 15;
    double marginTop = 15;
    double marginRight = 15;
    double marginBottom = 15;

    // Width and height as printed (landscape swaps them).
    double pageWidth() const { return landscape ? height : width; }
    double pageHeight() const { return landscape ? width : height; }
    bool operator==(const PageSetup&) const = default;
};

struct ReportLayout {
    static constexpr int CurrentVersion = 1;

    QString name;
    PageSetup page;
    QList<VariableDefault> variables;
    QList<Query> queries;
    std::optional<Band> title;
    std::optional<Band> pageHeader;
    std::vector<DataRegion> data;
    std::optional<Band> summary;
    std::optional<Band> pageFooter;

    bool operator==(const ReportLayout&) const = default;
};

// The paper sizes known by name, portrait width and height in millimetres;
// false for an unknown name.
bool paperSize(const QString& paper, double* width, double* height);

// A new band of that kind with its usual height.
Band makeBand(BandKind kind);
QString bandKindCaption(BandKind kind);

} // namespace qvreport
