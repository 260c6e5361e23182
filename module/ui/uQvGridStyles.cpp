/*
 * Builds the module's shared grid style sheet once, on first use, from blue-green-red colour
 * numbers, and hands it out read-only through Standard. Only the group style can change after
 * that: SetStandardGroup writes into the same static object and raises the notice singleton's
 * Changed signal so that open grids repaint.
 */
#include "ui/uQvGridStyles.h"

QColor ColorFromBGR(int bgr)
{
    // The low byte becomes red, the next byte green and the third blue, and the top byte is
    // dropped; for example 0x010203 gives red 3, green 2, blue 1.
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

namespace {

TQvGridStyles& SharedStyles()
{
    // A function-local static that the lambda fills on the first call; Standard and
    // SetStandardGroup both reach this same object.
    static TQvGridStyles styles = [] {
        const QColor black(Qt::black);
        const QColor navy = ColorFromBGR(0x800000);
        TQvGridStyles s;
        s.Content = {QColor(Qt::white), black};
        s.ContentEven = {ColorFromBGR(16775416), black};
        s.ContentOdd = {ColorFromBGR(15458771), black};
        s.Footer = {ColorFromBGR(7301888), black};
        s.Group = {ColorFromBGR(14599344), black};
        s.GroupByBox = {ColorFromBGR(9134085), ColorFromBGR(14481663)};
        s.Header = {ColorFromBGR(13749760), black};
        s.Inactive = {navy, QColor(Qt::white)};
        s.Indicator = {ColorFromBGR(13749760), black};
        s.Preview = {QColor(Qt::white), QColor(Qt::blue)};
        s.Selection = {navy, QColor(Qt::white)};
        s.MustInput = {QColor(), QColor(Qt::red)};
        s.MoneyBackground = {ColorFromBGR(0xC0DCC0), QColor()};
        return s;
    }();
    return styles;
}

} // namespace

const TQvGridStyles& TQvGridStyles::Standard()
{
    return SharedStyles();
}

void TQvGridStyles::SetStandardGroup(const TQvCellStyle& Group)
{
    TQvCellStyle& shared = SharedStyles().Group;
    // Equal colours mean no write and no signal, so setting the same group again does not repaint
    // every grid.
    if (shared.Color == Group.Color && shared.TextColor == Group.TextColor)
        return;
    shared = Group;
    emit TQvGridStylesNotice::Instance().Changed();
}

TQvGridStylesNotice& TQvGridStylesNotice::Instance()
{
    static TQvGridStylesNotice notice;
    return notice;
}
