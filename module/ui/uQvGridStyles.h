// The colours of the module's grids and property grids.  Colour numbers are
// kept in the blue-green-red order the stored settings use.
#pragma once

#include <QColor>
#include <QObject>

// A colour number in blue-green-red order as a QColor.
QColor ColorFromBGR(int bgr);

struct TQvCellStyle {
    QColor Color;      // background; invalid keeps the widget's own
    QColor TextColor;  // invalid keeps the widget's own
};

struct TQvGridStyles {
    TQvCellStyle Content;
    TQvCellStyle ContentEven;
    TQvCellStyle ContentOdd;
    TQvCellStyle Footer;
    TQvCellStyle Group;
    TQvCellStyle GroupByBox;
    TQvCellStyle Header;
    TQvCellStyle Inactive;
    TQvCellStyle Indicator;
    TQvCellStyle Preview;
    TQvCellStyle Selection;
    TQvCellStyle MustInput;
    TQvCellStyle MoneyBackground;

    // The module's shared style sheet (S_Content, S_ContentEven, ...) that
    // new grids take.  S_Group follows the look-and-feel (the core data
    // module recolours it); the other styles never change.
    static const TQvGridStyles& Standard();
    static void SetStandardGroup(const TQvCellStyle& Group);
};

// Tells the open grids that the shared style sheet changed; grids without
// styles of their own repaint from it.
class TQvGridStylesNotice : public QObject {
    Q_OBJECT
public:
    static TQvGridStylesNotice& Instance();

signals:
    void Changed();

private:
    TQvGridStylesNotice() = default;
};
