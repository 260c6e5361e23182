/*
 * Draws a fixed set of numbered icons and the frames of a busy cursor into transparent images.
 * Small helpers stroke or fill basic shapes (pages, discs, arrows, gears) on a 32-unit grid.
 * icons() pairs each icon number and meaning with a lambda that combines those helpers.
 * iconTable() and paintIcon() both rebuild that list on every call; paintIcon() scales the painter
 * so the 32-unit grid fills the requested size before running the matching lambda. The helpers
 * leave the pen and brush changed, so each drawing step sets the state it needs instead of relying
 * on what came before.
 */
#include "QvIconPainter.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include <functional>

namespace qvicons {

namespace {

using Draw = std::function<void(QPainter&)>;

// One table entry: the icon number, a UTF-16 meaning literal with static storage, and the lambda
// that paints it in 32-unit coordinates.
struct Icon {
    int number;
    const char16_t* meaning;
    Draw draw;
};

// Dark colour for keyholes, axes and list rules; Paper is the white fill for pages and for glyphs
// drawn on coloured discs.
const QColor Ink(0x33, 0x3a, 0x44);
const QColor Paper(0xff, 0xff, 0xff);

// Round caps and joins keep short strokes and path corners smooth after scaling; width is in grid
// units, so the default 2.5 becomes 1.25 pixels at size 16.
QPen pen(const QColor& color, qreal width = 2.5)
{
    return QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A page whose top-right corner is folded: fold is 30% of the width, e.g. 4.2 for a 14-wide page,
// and the two extra lines draw the crease. Leaves the pen set to edge and the brush set to Paper.
void page(QPainter& p, const QRectF& r, const QColor& edge)
{
    QPainterPath path;
    const qreal fold = r.width() * 0.3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(pen(edge, 2));
    p.setBrush(Paper);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

void textLines(QPainter& p, qreal left, qreal right, qreal top, int count, const QColor& color, qreal step = 4.5)
{
    p.setPen(pen(color, 1.8));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(left, top + i * step), QPointF(right, top + i * step));
}

// A filled circle with no outline; it leaves the pen off, so later fills that don't set a pen also
// have no outline.
void disc(QPainter& p, const QPointF& centre, qreal radius, const QColor& fill)
{
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

// half is the arm length from the centre, so the plus spans 2*half in each direction.
void plus(QPainter& p, const QPointF& c, qreal half, const QColor& color, qreal width)
{
    p.setPen(pen(color, width));
    p.drawLine(QPointF(c.x() - half, c.y()), QPointF(c.x() + half, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - half), QPointF(c.x(), c.y() + half));
}

// Diagonal cross whose arms reach half along both axes from c.
void cross(QPainter& p, const QPointF& c, qreal half, const QColor& color, qreal width)
{
    p.setPen(pen(color, width));
    p.drawLine(QPointF(c.x() - half, c.y() - half), QPointF(c.x() + half, c.y() + half));
    p.drawLine(QPointF(c.x() - half, c.y() + half), QPointF(c.x() + half, c.y() - half));
}

// Check mark through three points scaled from c; scale 11 at (16,16) gives (5,16), (12.3,23.7) and
// (27,8.3). The brush is cleared because otherwise the open path would be filled with whatever
// brush an earlier step left, such as the rounded box in the approval icon.
void tick(QPainter& p, const QPointF& c, qreal scale, const QColor& color, qreal width)
{
    p.setPen(pen(color, width));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(c + QPointF(-1.0, 0.0) * scale);
    path.lineTo(c + QPointF(-0.3, 0.7) * scale);
    path.lineTo(c + QPointF(1.0, -0.7) * scale);
    p.drawPath(path);
}

// An arrow from `from` to `to` with a filled head.
void arrow(QPainter& p, const QPointF& from, const QPointF& to, const QColor& color, qreal width = 3.0)
{
    // QLineF::angle() counts degrees counter-clockwise with y pointing down, so the y term of back
    // is added. From (4,10) to (28,10): angle 0, back (21.5,10), side (0,3.9), head (28,10),
    // (21.5,13.9), (21.5,6.1). The shaft stops at back so its round cap stays under the filled
    // head.
    const QLineF shaft(from, to);
    const qreal angle = qDegreesToRadians(shaft.angle());
    const qreal head = 6.5;
    const QPointF back(to.x() - head * qCos(angle), to.y() + head * qSin(angle));
    const QPointF side(head * 0.6 * qSin(angle), head * 0.6 * qCos(angle));
    p.setPen(pen(color, width));
    p.drawLine(from, back);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({to, back + side, back - side}));
}

// A head disc over a body: skirt selects a triangle hanging from the neck, otherwise two curves
// form rounded shoulders. The body keeps the pen that disc turned off, so it has no outline.
void person(QPainter& p, const QColor& color, bool skirt)
{
    disc(p, QPointF(16, 9.5), 5.5, color);
    QPainterPath body;
    if (skirt) {
        body.moveTo(16, 15.5);
        body.lineTo(26, 29);
        body.lineTo(6, 29);
    } else {
        body.moveTo(5, 29);
        body.cubicTo(5, 19, 10, 16.5, 16, 16.5);
        body.cubicTo(22, 16.5, 27, 19, 27, 29);
    }
    body.closeSubpath();
    p.setBrush(color);
    p.drawPath(body);
}

void padlock(QPainter& p, bool open)
{
    const QColor gold(0xc8, 0x8a, 0x12);
    p.setPen(pen(QColor(0x7a, 0x80, 0x88), 3));
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(10, 15);
    shackle.lineTo(10, 10);
    // A line joins (10,10) to the arc start at (10,9), then the arc sweeps the upper half of the
    // 12-wide circle, clockwise on screen, to (22,9).
    shackle.arcTo(QRectF(10, 3, 12, 12), 180, -180);
    // When open, the right leg ends at y 8 and no longer reaches the body.
    shackle.lineTo(22, open ? 8 : 15);
    // Only the shackle is moved: it shifts 5 units left and shifts back before the body is drawn.
    // Drawing the body afterwards covers the lower ends of the shackle.
    if (open)
        p.translate(-5, 0);
    p.drawPath(shackle);
    if (open)
        p.translate(5, 0);
    p.setPen(Qt::NoPen);
    p.setBrush(gold);
    p.drawRoundedRect(QRectF(6, 14, 20, 15), 2.5, 2.5);
    // Keyhole: a round top with a slot below it.
    disc(p, QPointF(16, 20.5), 2.2, Ink);
    p.fillRect(QRectF(15.2, 21, 1.6, 4.5), Ink);
}

// A trapezoid narrowing into a spout whose right edge ends at y 28 and left edge at y 25.
void funnel(QPainter& p, const QColor& color)
{
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(QPolygonF({QPointF(4, 6), QPointF(28, 6), QPointF(18.5, 17), QPointF(18.5, 28), QPointF(13.5, 25),
                             QPointF(13.5, 17)}));
}

// A pale-filled lens with a handle leading outward. Offsetting 0.72 radius along both axes puts
// the handle start about 1.02 radius from the centre, just past the rim; radius 8.5 at (13,13)
// runs the handle from about (19.1,19.1) to (25.5,25.5).
void magnifier(QPainter& p, const QPointF& c, qreal radius, const QColor& color)
{
    p.setPen(pen(color, 3));
    p.setBrush(QColor(0xe6, 0xf6, 0xfa));
    p.drawEllipse(c, radius, radius);
    p.setPen(pen(color, 4.5));
    const QPointF start = c + QPointF(radius * 0.72, radius * 0.72);
    p.drawLine(start, start + QPointF(radius * 0.75, radius * 0.75));
}

// Eight teeth built from 16 segments that alternate between outer radius 14 and inner radius 10.5.
void gear(QPainter& p, const QColor& color)
{
    QPainterPath teeth;
    const QPointF c(16, 16);
    const int count = 8;
    for (int i = 0; i < count * 2; ++i) {
        const qreal radius = (i % 2 == 0) ? 14.0 : 10.5;
        for (int edge = 0; edge < 2; ++edge) {
            // Each segment adds points at its start and end angles, 22.5 degrees apart and turned
            // back by 90/8/2 = 5.625 degrees. Neighbouring segments share an angle at different
            // radii, which forms the radial flanks: segment 0 ends at 16.875 degrees on radius 14
            // and segment 1 starts at 16.875 degrees on radius 10.5.
            const qreal a = qDegreesToRadians((i + edge) * 360.0 / (count * 2) - 90.0 / count / 2);
            const QPointF point = c + QPointF(radius * qCos(a), radius * qSin(a));
            // The first of the 32 points starts the path; the rest extend it.
            if (teeth.elementCount() == 0)
                teeth.moveTo(point);
            else
                teeth.lineTo(point);
        }
    }
    teeth.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 4.5, 4.5);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    // Subtracting the hole from the outline leaves the centre transparent instead of painting over
    // it.
    p.drawPath(teeth.subtracted(hole));
}

// The yuan sign drawn with strokes.
void yuan(QPainter& p, const QPointF& c, qreal s, const QColor& color, qreal width)
{
    // Two diagonals meet 0.05 s above c, a stem drops to 0.85 s below it, and two bars cross the
    // stem; s 5 at (16,21) puts the top at y 17 and the foot at y 25.25.
    p.setPen(pen(color, width));
    p.drawLine(c + QPointF(-0.55, -0.8) * s, c + QPointF(0, -0.05) * s);
    p.drawLine(c + QPointF(0.55, -0.8) * s, c + QPointF(0, -0.05) * s);
    p.drawLine(c + QPointF(0, -0.05) * s, c + QPointF(0, 0.85) * s);
    p.drawLine(c + QPointF(-0.45, 0.12) * s, c + QPointF(0.45, 0.12) * s);
    p.drawLine(c + QPointF(-0.45, 0.45) * s, c + QPointF(0.45, 0.45) * s);
}

// Arc angles are in sixteenths of a degree and positive spans run counter-clockwise. The clockwise
// ring starts at 100 degrees and spans 280, which leaves a gap from 20 to 100 degrees, and its
// head at the top points right. The other ring spans 200 degrees from 90, and its head points
// left.
void circularArrow(QPainter& p, const QColor& color, bool clockwise)
{
    p.setPen(pen(color, 3.2));
    p.setBrush(Qt::NoBrush);
    const QRectF ring(6, 6, 20, 20);
    if (clockwise) {
        p.drawArc(ring, 100 * 16, 280 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(12, 2.5), QPointF(19.5, 6.5), QPointF(12.5, 11)}));
    } else {
        p.drawArc(ring, 90 * 16, 200 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(20, 2.5), QPointF(12.5, 6.5), QPointF(19.5, 11)}));
    }
}

// Builds the table anew on each call. The lambdas capture the colours by value, so they stay valid
// after this returns. Entries are not sorted by number.
QList<Icon> icons()
{
    const QColor green(0x2e, 0x9e, 0x4f), red(0xd6, 0x3a, 0x3a), blue(0x2f, 0x6f, 0xc6), orange(0xe0, 0x84, 0x1b),
        teal(0x1b, 0x8e, 0x9e), purple(0x7b, 0x4f, 0xc0), grey(0x6b, 0x72, 0x7c), pink(0xd9, 0x4f, 0x8a),
        gold(0xd9, 0xa4, 0x1a), navy(0x23, 0x3f, 0x7a);
    return {
        {1116, u"票据", [=](QPainter& p) {
             QPainterPath receipt;
             receipt.moveTo(6, 3);
             receipt.lineTo(26, 3);
             receipt.lineTo(26, 28);
             // Five zigzag teeth along the bottom edge, from x 26 down to 6: i 0 adds (24,30) and
             // (22,28), and i 4 ends at (6,28), where closeSubpath returns to the top.
             for (int i = 0; i < 5; ++i) {
                 receipt.lineTo(24 - i * 4, 30);
                 receipt.lineTo(22 - i * 4, 28);
             }
             receipt.closeSubpath();
             p.setPen(pen(orange, 2));
             p.setBrush(QColor(0xff, 0xf4, 0xe0));
             p.drawPath(receipt);
             textLines(p, 10, 22, 8, 2, orange);
             yuan(p, QPointF(16, 21), 5, orange, 2);
         }},
        {1100, u"新增", [=](QPainter& p) {
             disc(p, QPointF(16, 16), 13, green);
             plus(p, QPointF(16, 16), 7, Paper, 3.5);
         }},
        {1101, u"修改", [=](QPainter& p) {
             // Body, tip, then cap, in that order, so the cap lies over the end of the body.
             p.setPen(Qt::NoPen);
             p.setBrush(orange);
             p.drawPolygon(QPolygonF({QPointF(21, 4), QPointF(28, 11), QPointF(12, 27), QPointF(5, 20)}));
             p.setBrush(QColor(0xf2, 0xd0, 0xa0));
             p.drawPolygon(QPolygonF({QPointF(5, 20), QPointF(12, 27), QPointF(3, 29)}));
             p.setBrush(red);
             p.drawPolygon(QPolygonF({QPointF(21, 4), QPointF(28, 11), QPointF(25.5, 13.5), QPointF(18.5, 6.5)}));
         }},
        {1102, u"删除", [=](QPainter& p) {
             // Lid, handle, then a bin with three slats drawn in a thinner pen.
             p.setPen(pen(red, 2.5));
             p.drawLine(QPointF(5, 8), QPointF(27, 8));
             p.drawLine(QPointF(12, 8), QPointF(13, 4));
             p.drawLine(QPointF(13, 4), QPointF(19, 4));
             p.drawLine(QPointF(19, 4), QPointF(20, 8));
             p.setBrush(QColor(0xfb, 0xe3, 0xe3));
             p.drawPolygon(QPolygonF({QPointF(8, 11), QPointF(24, 11), QPointF(22.5, 29), QPointF(9.5, 29)}));
             p.setPen(pen(red, 2));
             for (qreal x : {13.0, 16.0, 19.0})
                 p.drawLine(QPointF(x, 14), QPointF(x, 26));
         }},
        {1105, u"男员工", [=](QPainter& p) { person(p, blue, false); }},
        {1106, u"女员工", [=](QPainter& p) { person(p, pink, true); }},
        {1115, u"保存", [=](QPainter& p) {
             // Filled shapes layered back to front: case, shutter, slot in the shutter, label.
             p.setPen(Qt::NoPen);
             p.setBrush(navy);
             p.drawRoundedRect(QRectF(4, 4, 24, 24), 2.5, 2.5);
             p.setBrush(Paper);
             p.drawRect(QRectF(9, 4, 14, 9));
             p.setBrush(navy);
             p.drawRect(QRectF(18, 5.5, 3, 6));
             p.setBrush(QColor(0xc9, 0xd6, 0xee));
             p.drawRect(QRectF(8, 17, 16, 11));
         }},
        {1113, u"打印", [=](QPainter& p) {
             // The page comes first so the printer body covers its lower edge; the output sheet
             // comes after the body so it sits in front.
             page(p, QRectF(9, 3, 14, 10), grey);
             p.setPen(Qt::NoPen);
             p.setBrush(grey);
             p.drawRoundedRect(QRectF(3, 12, 26, 12), 2.5, 2.5);
             disc(p, QPointF(24.5, 16), 1.5, QColor(0x6c, 0xd0, 0x6c));
             p.setPen(pen(grey, 2));
             p.setBrush(Paper);
             p.drawRect(QRectF(9, 20, 14, 9));
             textLines(p, 11.5, 20.5, 23, 2, grey, 3.5);
         }},
        {1107, u"预览", [=](QPainter& p) {
             // The page and its text, then the magnifier over the lower-right corner.
             page(p, QRectF(4, 3, 18, 24), blue);
             textLines(p, 7.5, 15, 10, 3, QColor(0x9c, 0xb6, 0xe0));
             magnifier(p, QPointF(19.5, 19.5), 5.5, blue);
         }},
        {1139, u"查询", [=](QPainter& p) { magnifier(p, QPointF(13, 13), 8.5, teal); }},
        {1109, u"刷新", [=](QPainter& p) { circularArrow(p, green, true); }},
        {1110, u"退出", [=](QPainter& p) {
             // A door with its knob, and an arrow that starts inside the door and leaves it to the
             // right.
             p.setPen(pen(QColor(0x9a, 0x2b, 0x2b), 2.5));
             p.setBrush(QColor(0xf3, 0xdd, 0xc8));
             p.drawRect(QRectF(5, 4, 13, 24));
             disc(p, QPointF(14.5, 16.5), 1.5, QColor(0x9a, 0x2b, 0x2b));
             arrow(p, QPointF(15, 16), QPointF(29, 16), red);
         }},
        {1112, u"确定", [=](QPainter& p) { tick(p, QPointF(16, 16), 11, green, 4.5); }},
        {1013, u"取消", [=](QPainter& p) {
             // A circle with a diagonal bar; with no brush, the inside stays transparent.
             p.setPen(pen(red, 3.2));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(16, 16), 11.5, 11.5);
             p.drawLine(QPointF(8, 24), QPointF(24, 8));
         }},
        {1118, u"设置", [=](QPainter& p) { gear(p, grey); }},
        {1117, u"导出", [=](QPainter& p) {
             p.setPen(pen(purple, 2.5));
             p.setBrush(Qt::NoBrush);
             // An open box with a gap at the top right, through which the arrow leaves toward the
             // corner.
             p.drawPolyline(QPolygonF({QPointF(13, 8), QPointF(5, 8), QPointF(5, 27), QPointF(24, 27), QPointF(24, 19)}));
             arrow(p, QPointF(12, 20), QPointF(28, 4), purple);
         }},
        {1128, u"导入", [=](QPainter& p) {
             p.setPen(pen(teal, 2.5));
             p.setBrush(Qt::NoBrush);
             // A tray open at the top, with an arrow pointing down into it.
             p.drawPolyline(QPolygonF({QPointF(4, 18), QPointF(4, 28), QPointF(28, 28), QPointF(28, 18)}));
             arrow(p, QPointF(16, 3), QPointF(16, 23), teal);
         }},
        {1129, u"审核", [=](QPainter& p) {
             p.setPen(pen(green, 2.5));
             p.setBrush(QColor(0xe4, 0xf5, 0xe8));
             p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
             tick(p, QPointF(16, 16.5), 7.5, green, 3.5);
         }},
        {1131, u"取消审核", [=](QPainter& p) {
             p.setPen(pen(red, 2.5));
             p.setBrush(QColor(0xfb, 0xe6, 0xe6));
             p.drawRoundedRect(QRectF(4, 4, 24, 24), 3, 3);
             cross(p, QPointF(16, 16), 6, red, 3.5);
         }},
        {1130, u"金额", [=](QPainter& p) {
             // A note with a pale centre disc carrying the yuan sign.
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0x3c, 0x9a, 0x5a));
             p.drawRoundedRect(QRectF(2, 7, 28, 18), 3, 3);
             disc(p, QPointF(16, 16), 7, QColor(0xe8, 0xf6, 0xe9));
             yuan(p, QPointF(16, 16), 5, QColor(0x3c, 0x9a, 0x5a), 2);
         }},
        {1119, u"锁定", [=](QPainter& p) { padlock(p, false); }},
        {1103, u"解锁", [=](QPainter& p) { padlock(p, true); }},
        {1122, u"过滤", [=](QPainter& p) { funnel(p, blue); }},
        {1123, u"日期", [=](QPainter& p) {
             // Frame, red header, two rings over its top edge, then a 2×3 grid of squares at x
             // 8.5, 14 and 19.5 and y 16 and 21.5.
             p.setPen(pen(grey, 2));
             p.setBrush(Paper);
             p.drawRoundedRect(QRectF(4, 6, 24, 22), 2.5, 2.5);
             p.setPen(Qt::NoPen);
             p.setBrush(red);
             p.drawRect(QRectF(5, 7, 22, 6));
             p.setPen(pen(grey, 2.5));
             p.drawLine(QPointF(10, 3.5), QPointF(10, 8.5));
             p.drawLine(QPointF(22, 3.5), QPointF(22, 8.5));
             p.setPen(Qt::NoPen);
             p.setBrush(grey);
             for (int row = 0; row < 2; ++row)
                 for (int col = 0; col < 3; ++col)
                     p.drawRect(QRectF(8.5 + col * 5.5, 16 + row * 5.5, 3.5, 3.5));
         }},
        {1125, u"上一条", [=](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(blue);
             p.drawPolygon(QPolygonF({QPointF(22, 5), QPointF(22, 27), QPointF(7, 16)}));
         }},
        {1126, u"下一条", [=](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(blue);
             p.drawPolygon(QPolygonF({QPointF(10, 5), QPointF(10, 27), QPointF(25, 16)}));
         }},
        {1132, u"帮助", [=](QPainter& p) {
             disc(p, QPointF(16, 16), 13, blue);
             p.setPen(pen(Paper, 3.2));
             p.setBrush(Qt::NoBrush);
             QPainterPath hook;
             hook.moveTo(11.5, 12);
             hook.cubicTo(11.5, 6.5, 20.5, 6.5, 20.5, 12);
             hook.cubicTo(20.5, 15.5, 16, 15.5, 16, 19.5);
             p.drawPath(hook);
             disc(p, QPointF(16, 24), 2, Paper);
         }},
        {1137, u"明细", [=](QPainter& p) {
             // Four rows 6 units apart, each a bullet and a rule; the pen is set again on every
             // row because disc turns it off.
             for (int i = 0; i < 4; ++i) {
                 disc(p, QPointF(6.5, 7 + i * 6), 2.2, teal);
                 p.setPen(pen(Ink, 2.4));
                 p.drawLine(QPointF(11, 7 + i * 6), QPointF(27, 7 + i * 6));
             }
         }},
        {1104, u"复制", [=](QPainter& p) {
             // The back sheet first, then the front sheet overlapping it, offset by (8,6).
             p.setPen(pen(blue, 2));
             p.setBrush(QColor(0xdd, 0xe8, 0xf7));
             p.drawRect(QRectF(4, 4, 15, 19));
             p.setBrush(Paper);
             p.drawRect(QRectF(12, 10, 15, 19));
             textLines(p, 15, 24, 15, 3, QColor(0x9c, 0xb6, 0xe0));
         }},
        {1127, u"撤销", [=](QPainter& p) {
             // A path that runs right and curves back left, with a filled head at its start
             // pointing left.
             p.setPen(pen(purple, 3.2));
             p.setBrush(Qt::NoBrush);
             QPainterPath back;
             back.moveTo(9, 12);
             back.lineTo(20, 12);
             back.cubicTo(30, 12, 30, 27, 20, 27);
             back.lineTo(12, 27);
             p.drawPath(back);
             p.setPen(Qt::NoPen);
             p.setBrush(purple);
             p.drawPolygon(QPolygonF({QPointF(3, 12), QPointF(11, 5.5), QPointF(11, 18.5)}));
         }},
        {1140, u"打开", [=](QPainter& p) {
             // Folder back with its tab, then a lighter front flap skewed to the right;
             // lighter(125) makes gold 25% brighter.
             p.setPen(Qt::NoPen);
             p.setBrush(QColor(0xd9, 0x9a, 0x1c));
             p.drawPolygon(QPolygonF({QPointF(3, 7), QPointF(12, 7), QPointF(14.5, 10), QPointF(27, 10), QPointF(27, 27),
                                      QPointF(3, 27)}));
             p.setBrush(gold.lighter(125));
             p.drawPolygon(QPolygonF({QPointF(7, 14), QPointF(30, 14), QPointF(27, 27), QPointF(3, 27)}));
         }},
        {1156, u"报表", [=](QPainter& p) {
             // Axes, then three bars standing on y 27: heights 10, 18 and 13 give tops at y 17, 9
             // and 14, at x 8, 15 and 22.
             p.setPen(pen(Ink, 2));
             p.drawLine(QPointF(4, 28), QPointF(28, 28));
             p.drawLine(QPointF(4, 4), QPointF(4, 28));
             p.setPen(Qt::NoPen);
             const QColor bars[] = {blue, green, orange};
             const qreal heights[] = {10, 18, 13};
             for (int i = 0; i < 3; ++i) {
                 p.setBrush(bars[i]);
                 p.drawRect(QRectF(8 + i * 7, 27 - heights[i], 5, heights[i]));
             }
         }},
        {1157, u"银行卡", [=](QPainter& p) {
             p.setPen(Qt::NoPen);
             p.setBrush(navy);
             p.drawRoundedRect(QRectF(2, 7, 28, 19), 3, 3);
             p.setBrush(Ink);
             p.drawRect(QRectF(2, 11, 28, 4));
             p.setBrush(gold);
             p.drawRoundedRect(QRectF(6, 18, 6, 4.5), 1, 1);
             p.setPen(pen(QColor(0xc9, 0xd6, 0xee), 1.5));
             p.drawLine(QPointF(15, 21), QPointF(26, 21));
         }},
        {1158, u"机打发票", [=](QPainter& p) {
             // A folded page with grey rules and a ring seal with a centre dot.
             page(p, QRectF(5, 3, 22, 26), red);
             textLines(p, 9, 20, 9, 3, QColor(0x99, 0x99, 0x99));
             p.setPen(pen(red, 1.8));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QPointF(19.5, 22.5), 4, 4);
             disc(p, QPointF(19.5, 22.5), 1.3, red);
         }},
        {1159, u"缴款交接", [=](QPainter& p) {
             // Two opposing arrows: the upper one points right and the lower one points left.
             arrow(p, QPointF(4, 10), QPointF(28, 10), orange);
             arrow(p, QPointF(28, 22), QPointF(4, 22), teal);
         }},
        {1160, u"作废", [=](QPainter& p) {
             p.setPen(pen(QColor(0xb8, 0x7a, 0x00), 2));
             p.setBrush(QColor(0xf5, 0xc2, 0x2b));
             p.drawPolygon(QPolygonF({QPointF(16, 3), QPointF(30, 28), QPointF(2, 28)}));
             p.setPen(pen(Ink, 3.2));
             p.drawLine(QPointF(16, 11), QPointF(16, 19.5));
             disc(p, QPointF(16, 24), 1.9, Ink);
         }},
    };
}

} // namespace

// Keeps the order of icons() and converts each UTF-16 literal to a QString.
QList<IconMeaning> iconTable()
{
    QList<IconMeaning> table;
    for (const Icon& icon : icons())
        table.append({icon.number, QString::fromUtf16(icon.meaning)});
    return table;
}

// Searches the table linearly by number. The image is filled with transparency first because a new
// QImage holds uninitialised pixels. The scale maps the 32-unit grid onto size, e.g. 0.5 for 16
// pixels. An unknown number falls through to a null QImage.
QImage paintIcon(int number, int size)
{
    for (const Icon& icon : icons()) {
        if (icon.number != number)
            continue;
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 32.0, size / 32.0);
        icon.draw(painter);
        return image;
    }
    return QImage();
}

// Dots around a ring; the brightest walks one step per frame.
QImage paintBusyFrame(int index)
{
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int dots = BusyFrameCount;
    // Dot i sits i*45 degrees clockwise from the top. age counts how many steps dot i trails the
    // head: with index 2, dot 2 has age 0, dot 1 age 1 and dot 3 age 7. Adding dots keeps the sum
    // non-negative for an index in 0 … 7.
    for (int i = 0; i < dots; ++i) {
        const int age = (index - i + dots) % dots;  // 0: the head of the trail
        const qreal angle = qDegreesToRadians(i * 360.0 / dots - 90);
        QColor color(0x2f, 0x6f, 0xc6);
        // Older dots fade and shrink: age 7 gives alpha 0.23 and radius 1.85, against 1.0 and 3.6
        // for the head.
        color.setAlphaF(1.0 - age * 0.11);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(16 + 11 * qCos(angle), 16 + 11 * qSin(angle)), 3.6 - age * 0.25, 3.6 - age * 0.25);
    }
    // Outline in white so the cursor reads on dark and light backgrounds.
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 255, 255, 200), 1));
    // Dot centres lie 11 from the centre, and the largest dot reaches 14.6, inside this 15-radius
    // ring; the ring's 1-unit pen stays within the 32-pixel image.
    painter.drawEllipse(QPointF(16, 16), 15, 15);
    return image;
}

} // namespace qvicons
