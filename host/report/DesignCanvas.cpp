/*
 * Widget that draws the report layout's bands one under another, with a caption bar and a white
 * area each, and lets the user select, move and resize objects and set band heights. relayout
 * turns the model's bands into m_strips, sizing each area in pixels from the band height in
 * millimetres. Painting and every hit test read those strips. Mouse drags call beginLive on press,
 * liveEdit on each move, then endLive with an undo title on release. Keys and drops make single
 * edits through change. A layoutChanged signal from the model rebuilds the strips, and a
 * selectionChanged signal repaints.
 */
#include "report/DesignCanvas.h"

#include "report/LayoutXml.h"

#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace qvreport {

namespace {

// Pixel margin left of every strip; also counted on the right in m_width.
constexpr int Left = 10;
constexpr int Top = 10;
// Pixel height of each band's caption bar.
constexpr int CaptionHeight = 18;
// Pixels between one strip's area and the next caption; it is larger than EdgeGrip, so two strips'
// grip zones never overlap.
constexpr int Gap = 6;
// Side of a resize handle square, in pixels.
constexpr int HandleSize = 7;
// Pixel tolerance around a band area's bottom edge for grabbing it to change the band height.
constexpr int EdgeGrip = 4;
constexpr double Step = 0.5;       // mm, arrow keys and snapping
constexpr double BigStep = 5.0;    // mm, Ctrl + arrow keys
// Ids passed to change for key moves and key resizes, keeping the two kinds apart.
constexpr int MoveMerge = 1;
constexpr int ResizeMerge = 2;

} // namespace

DesignCanvas::DesignCanvas(DesignModel* model, QWidget* parent) : QWidget(parent), m_model(model)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("设计区"));
    connect(m_model, &DesignModel::layoutChanged, this, &DesignCanvas::relayout);
    connect(m_model, &DesignModel::selectionChanged, this, qOverload<>(&QWidget::update));
    relayout();
}

double DesignCanvas::pixelsPerMm() const
{
    // Screen pixels per millimetre at the current zoom; at zoom 1 and 96 dpi this is 96 / 25.4 ≈
    // 3.78.
    return m_zoom * logicalDpiX() / 25.4;
}

void DesignCanvas::setZoom(double zoom)
{
    // Zoom is kept within 0.25 to 6, so 10 becomes 6.
    m_zoom = std::clamp(zoom, 0.25, 6.0);
    relayout();
}

QSize DesignCanvas::sizeHint() const
{
    return QSize(m_width, m_height);
}

void DesignCanvas::relayout()
{
    const double k = pixelsPerMm();
    const PageSetup& page = m_model->layout().page;
    // Strips are as wide as the printable width, which is the page width minus the left and right
    // margins.
    const int width = qRound((page.pageWidth() - page.marginLeft - page.marginRight) * k);
    m_strips.clear();
    int y = Top;
    for (const DesignModel::BandSlot& slot : m_model->bands()) {
        const Band* band = m_model->band(slot.ref);
        Strip strip;
        strip.ref = slot.ref;
        strip.caption = slot.caption;
        strip.depth = slot.depth;
        strip.captionRect = QRect(Left, y, width, CaptionHeight);
        y += CaptionHeight;
        // Each area is at least 2 px high, so a band can still be hit. A 20 mm band at 3.78 px/mm
        // gives 76 px, and the strip takes 18 + 76 + 6 = 100 px.
        strip.area = QRect(Left, y, width, std::max(2, qRound(band->height * k)));
        y += strip.area.height() + Gap;
        m_strips.append(strip);
    }
    m_width = Left * 2 + width;
    // y already includes the gap after the last strip; Top adds the bottom margin.
    m_height = y + Top;
    setMinimumSize(m_width, m_height);
    resize(m_width, m_height);
    updateGeometry();
    update();
}

const DesignCanvas::Strip* DesignCanvas::stripAt(const QPoint& point) const
{
    // The hit area covers the caption and the band area, plus EdgeGrip pixels below it, so a press
    // on the bottom edge grip still counts for this strip.
    for (const Strip& strip : m_strips)
        if (strip.captionRect.united(strip.area).adjusted(0, 0, 0, EdgeGrip).contains(point))
            return &strip;
    return nullptr;
}

const DesignCanvas::Strip* DesignCanvas::stripOf(const BandRef& ref) const
{
    for (const Strip& strip : m_strips)
        if (strip.ref == ref)
            return &strip;
    return nullptr;
}

QRect DesignCanvas::bandArea(const BandRef& ref) const
{
    const Strip* strip = stripOf(ref);
    return strip ? strip->area : QRect();
}

QRectF DesignCanvas::objectRectF(const Strip& strip, const ReportObject& o) const
{
    const double k = pixelsPerMm();
    // Object coordinates are millimetres from the band area's top left.
    QRectF box(strip.area.left() + o.left * k, strip.area.top() + o.top * k, o.width * k, o.height * k);
    // Normalizing turns a line's negative width or height into a proper rectangle for hit tests.
    box = box.normalized();
    if (o.kind == ObjectKind::Line) {
        // A line is picked in a band a few pixels wide around it.
        if (box.width() < 6)
            box.adjust(-3, 0, 3, 0);
        if (box.height() < 6)
            box.adjust(0, -3, 0, 3);
    }
    return box;
}

QRect DesignCanvas::objectRect(const BandRef& ref, int index) const
{
    const Strip* strip = stripOf(ref);
    const Band* band = m_model->band(ref);
    if (!strip || !band || index < 0 || index >= band->objects.size())
        return QRect();
    return objectRectF(*strip, band->objects.at(index)).toRect();
}

QList<QRectF> DesignCanvas::handles(const QRectF& box) const
{
    // Corners and edge middles, clockwise from the top left; the index
    // tells which edges a handle moves.
    const double h = HandleSize;
    // Indexes 0–7 are: top-left, top middle, top-right, right middle, bottom-right, bottom middle,
    // bottom-left, left middle. mouseMoveEvent maps these indexes to edges.
    const QList<QPointF> centres = {box.topLeft(),     QPointF(box.center().x(), box.top()), box.topRight(),
                                    QPointF(box.right(), box.center().y()), box.bottomRight(),
                                    QPointF(box.center().x(), box.bottom()), box.bottomLeft(),
                                    QPointF(box.left(), box.center().y())};
    QList<QRectF> result;
    for (const QPointF& c : centres)
        result.append(QRectF(c.x() - h / 2, c.y() - h / 2, h, h));
    return result;
}

double DesignCanvas::snap(double mm, bool free) const
{
    // Alt-dragging rounds to 0.1 mm; otherwise the value snaps to 0.5 mm, so 12.26 gives 12.3 free
    // and 12.5 snapped.
    if (free)
        return std::round(mm * 10) / 10;
    return std::round(mm / Step) * Step;
}

void DesignCanvas::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xd8, 0xd8, 0xd8));
    const double k = pixelsPerMm();
    const DesignSelection& selection = m_model->selection();
    for (const Strip& strip : std::as_const(m_strips)) {
        // A band counts as selected only when no object in it is selected.
        const bool bandSelected = selection.band == strip.ref && selection.object < 0;
        p.fillRect(strip.captionRect, bandSelected ? QColor(0x9c, 0xc3, 0xf0) : QColor(0xcf, 0xe0, 0xf5));
        p.setPen(QColor(0x20, 0x30, 0x50));
        QFont captionFont = font();
        captionFont.setPointSizeF(9);
        p.setFont(captionFont);
        // Captions are indented 14 px per nesting depth.
        p.drawText(strip.captionRect.adjusted(6 + strip.depth * 14, 0, -4, 0), Qt::AlignLeft | Qt::AlignVCenter, strip.caption);
        p.fillRect(strip.area, Qt::white);
        // A dot every 5 mm.
        p.setPen(QColor(0xc8, 0xc8, 0xc8));
        // Grid dots are spaced in millimetres, so their pixel spacing follows the zoom.
        for (double x = 0; x * k < strip.area.width(); x += 5)
            for (double y = 0; y * k < strip.area.height(); y += 5)
                p.drawPoint(QPointF(strip.area.left() + x * k, strip.area.top() + y * k));
        p.setPen(QPen(QColor(0x90, 0x90, 0x90), 1, Qt::DashLine));
        // The dashed bottom line marks the edge that can be dragged to change the band height.
        p.drawLine(strip.area.bottomLeft(), strip.area.bottomRight());
        const Band* band = m_model->band(strip.ref);
        p.save();
        // Objects are clipped to their band, and the clip reaches one pixel past the area's right
        // and bottom edges.
        p.setClipRect(strip.area.adjusted(0, 0, 1, 1));
        for (int i = 0; i < band->objects.size(); ++i)
            paintObject(p, strip, band->objects.at(i), selection.band == strip.ref && selection.object == i);
        p.restore();
    }
    // The selection frame and its handles are drawn after all strips and outside any clip, so
    // handles beyond the band stay visible.
    if (const ReportObject* object = m_model->selectedObject()) {
        if (const Strip* strip = stripOf(selection.band)) {
            const QRectF box = objectRectF(*strip, *object);
            p.setPen(QPen(QColor(0x10, 0x60, 0xd0), 1, Qt::DashLine));
            p.setBrush(Qt::NoBrush);
            p.drawRect(box);
            p.setPen(QColor(0x10, 0x60, 0xd0));
            p.setBrush(Qt::white);
            for (const QRectF& handle : handles(box))
                p.drawRect(handle);
        }
    }
}

void DesignCanvas::paintObject(QPainter& p, const Strip& strip, const ReportObject& o, bool selected) const
{
    const double k = pixelsPerMm();
    const QRectF box(strip.area.left() + o.left * k, strip.area.top() + o.top * k, o.width * k, o.height * k);
    // The pen is at least 1 px wide, so thin lines stay visible at low zoom.
    const QPen border(QColor::fromRgba(o.lineColor), std::max(1.0, o.lineWidth * k));
    switch (o.kind) {
    case ObjectKind::Line:
        p.setPen(border);
        // The box is not normalized here, so a line with a negative width or height is drawn along
        // the other diagonal.
        p.drawLine(box.topLeft(), box.bottomRight());
        return;
    case ObjectKind::Rect:
    case ObjectKind::Text:
        if (o.background)
            p.fillRect(box, QColor::fromRgba(*o.background));
        if (o.kind == ObjectKind::Text) {
            QFont font(o.font.family);
            // Point sizes scale with the zoom only, because they are already device-independent.
            font.setPointSizeF(std::max(1.0, o.font.size * m_zoom));
            font.setBold(o.font.bold);
            font.setItalic(o.font.italic);
            font.setUnderline(o.font.underline);
            p.setFont(font);
            p.setPen(QColor::fromRgba(o.textColor));
            int flags = o.hAlign == HAlign::Left ? Qt::AlignLeft : o.hAlign == HAlign::Center ? Qt::AlignHCenter : Qt::AlignRight;
            flags |= o.vAlign == VAlign::Top ? Qt::AlignTop : o.vAlign == VAlign::Middle ? Qt::AlignVCenter : Qt::AlignBottom;
            if (o.wordWrap)
                flags |= Qt::TextWordWrap;
            // Padding is in millimetres and is taken from every side of the text box.
            const double pad = o.padding * k;
            p.drawText(box.adjusted(pad, pad, -pad, -pad), flags, o.text);
        }
        break;
    case ObjectKind::Image: {
        QImage image;
        // Without image bytes that load, a placeholder is shown, naming the bound field if there
        // is one.
        if (!o.imageData.isEmpty() && image.loadFromData(o.imageData)) {
            p.drawImage(box, image);
        } else {
            p.fillRect(box, QColor(0xf0, 0xf0, 0xe0));
            p.setPen(Qt::darkGray);
            p.drawText(box, Qt::AlignCenter, o.imageField.isEmpty() ? QStringLiteral("图片") : QStringLiteral("图片[%1]").arg(o.imageField));
        }
        break;
    }
    }
    // borders is a bitmask, and each set side is drawn with the object's line pen.
    if (o.borders) {
        p.setPen(border);
        if (o.borders & BorderLeft)
            p.drawLine(box.topLeft(), box.bottomLeft());
        if (o.borders & BorderTop)
            p.drawLine(box.topLeft(), box.topRight());
        if (o.borders & BorderRight)
            p.drawLine(box.topRight(), box.bottomRight());
        if (o.borders & BorderBottom)
            p.drawLine(box.bottomLeft(), box.bottomRight());
    } else if (!selected && o.kind != ObjectKind::Image) {
        // Objects without borders get a dotted grey outline so they can be found; a selected one
        // relies on the selection frame instead.
        p.setPen(QPen(QColor(0xb0, 0xb0, 0xb0), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(box);
    }
}

void DesignCanvas::mousePressEvent(QMouseEvent* event)
{
    setFocus(Qt::MouseFocusReason);
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint point = event->position().toPoint();
    m_pressPoint = point;
    m_drag = Drag::None;
    const DesignSelection& selection = m_model->selection();
    // Handles of the selected object are tested first, so a handle lying over another object or
    // outside the band still starts a resize.
    if (const ReportObject* object = m_model->selectedObject()) {
        const QList<QRectF> grips = handles(objectRectF(*stripOf(selection.band), *object));
        for (int i = 0; i < grips.size(); ++i) {
            if (grips.at(i).adjusted(-1, -1, 1, 1).contains(point)) {
                m_drag = Drag::Resize;
                m_handle = i;
                // The object is copied at press, and each move recomputes from this copy and the
                // total offset, so snapping does not add up across moves.
                m_pressObject = *object;
                m_model->beginLive();
                return;
            }
        }
    }
    for (const Strip& strip : std::as_const(m_strips)) {
        const Band* band = m_model->band(strip.ref);
        if (strip.area.contains(point)) {
            // Objects are tested from last to first because later ones are painted on top.
            for (int i = static_cast<int>(band->objects.size()) - 1; i >= 0; --i) {
                if (objectRectF(strip, band->objects.at(i)).contains(point)) {
                    m_model->select({strip.ref, i});
                    m_drag = Drag::Move;
                    m_pressObject = band->objects.at(i);
                    m_model->beginLive();
                    return;
                }
            }
        }
        // Near a band's bottom edge, and not on an object, a press starts a band-height drag and
        // selects the band.
        if (std::abs(point.y() - strip.area.bottom()) <= EdgeGrip && point.x() >= strip.area.left() && point.x() <= strip.area.right()) {
            m_model->select({strip.ref, -1});
            m_drag = Drag::BandHeight;
            m_pressBandHeight = band->height;
            m_model->beginLive();
            return;
        }
    }
    const Strip* strip = stripAt(point);
    // A press on a caption or empty band area selects the band; a press outside every strip clears
    // the selection.
    m_model->select(strip ? DesignSelection{strip->ref, -1} : DesignSelection());
}

void DesignCanvas::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    // Without a drag, the cursor only shows whether the pointer is over a band's resizable bottom
    // edge.
    if (m_drag == Drag::None) {
        bool onEdge = false;
        for (const Strip& strip : std::as_const(m_strips))
            onEdge = onEdge || (std::abs(point.y() - strip.area.bottom()) <= EdgeGrip && point.x() >= strip.area.left() && point.x() <= strip.area.right());
        setCursor(onEdge ? Qt::SizeVerCursor : Qt::ArrowCursor);
        return;
    }
    const double k = pixelsPerMm();
    const bool free = event->modifiers() & Qt::AltModifier;
    // Offsets are in millimetres from the press point, not from the last move.
    const double dx = (point.x() - m_pressPoint.x()) / k;
    const double dy = (point.y() - m_pressPoint.y()) / k;
    const ReportObject start = m_pressObject;
    const int handle = m_handle;
    const double bandHeight = m_pressBandHeight;
    switch (m_drag) {
    case Drag::Move:
        m_model->liveEdit([&](ReportLayout& layout, DesignSelection& selection) {
            ReportObject& o = DesignModel::bandIn(layout, selection.band)->objects[selection.object];
            o.left = snap(start.left + dx, free);
            o.top = snap(start.top + dy, free);
        });
        break;
    case Drag::Resize:
        m_model->liveEdit([&](ReportLayout& layout, DesignSelection& selection) {
            ReportObject& o = DesignModel::bandIn(layout, selection.band)->objects[selection.object];
            // For example handle 0 (top-left) moves the left and top edges, and handle 5 moves
            // only the bottom.
            const bool left = handle == 0 || handle == 6 || handle == 7;
            const bool right = handle == 2 || handle == 3 || handle == 4;
            const bool top = handle == 0 || handle == 1 || handle == 2;
            const bool bottom = handle == 4 || handle == 5 || handle == 6;
            // Lines may take negative sizes so they can be flipped past their start; other objects
            // keep at least 1 mm.
            const double minimum = o.kind == ObjectKind::Line ? -LayoutLimits::MaxLength : 1.0;
            if (left) {
                const double newLeft = snap(start.left + dx, free);
                // The width comes from the fixed right edge, and left is then rederived from it.
                // Take left 10, width 20, dx +25: newLeft is 35, the width is max(1, 30 − 35) = 1,
                // and left becomes 29.
                o.width = std::max(minimum, start.left + start.width - newLeft);
                o.left = start.left + start.width - o.width;
            }
            if (right)
                o.width = std::max(minimum, snap(start.left + start.width + dx, free) - start.left);
            if (top) {
                const double newTop = snap(start.top + dy, free);
                o.height = std::max(minimum, start.top + start.height - newTop);
                o.top = start.top + start.height - o.height;
            }
            if (bottom)
                o.height = std::max(minimum, snap(start.top + start.height + dy, free) - start.top);
        });
        break;
    case Drag::BandHeight:
        m_model->liveEdit([&](ReportLayout& layout, DesignSelection& selection) {
            // Band height is at least 1 mm.
            DesignModel::bandIn(layout, selection.band)->height = std::max(1.0, snap(bandHeight + dy, free));
        });
        break;
    case Drag::None:
        break;
    }
}

void DesignCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_drag == Drag::None)
        return;
    const Drag drag = m_drag;
    // The drag state is cleared before the model calls, so signals they raise see no drag in
    // progress.
    m_drag = Drag::None;
    // Moving into another band happens before endLive, inside the same live edit.
    if (drag == Drag::Move)
        dropToBandUnder(event->position().toPoint());
    m_model->endLive(drag == Drag::Move ? QStringLiteral("移动对象") : drag == Drag::Resize ? QStringLiteral("调整大小")
                                                                                               : QStringLiteral("调整带区高度"));
}

// An object dragged onto another band moves into it, keeping its place on
// the screen.
void DesignCanvas::dropToBandUnder(const QPoint& point)
{
    const Strip* target = nullptr;
    for (const Strip& strip : std::as_const(m_strips))
        if (strip.area.contains(point))
            target = &strip;
    const DesignSelection selection = m_model->selection();
    const Strip* source = stripOf(selection.band);
    if (!target || !source || target->ref == selection.band)
        return;
    const double k = pixelsPerMm();
    // Shift in millimetres between the two bands' tops. If the source area is at 100 px, the
    // target at 300 px and k is 4, the shift is −50 mm, so a top of 60 mm becomes 10 mm.
    const double shift = (source->area.top() - target->area.top()) / k;
    const BandRef to = target->ref;
    m_model->liveEdit([&](ReportLayout& layout, DesignSelection& current) {
        Band* from = DesignModel::bandIn(layout, current.band);
        Band* into = DesignModel::bandIn(layout, to);
        ReportObject object = from->objects.takeAt(current.object);
        // The shifted top is snapped to 0.5 mm and kept inside the band's top.
        object.top = std::max(0.0, snap(object.top + shift, false));
        into->objects.append(object);
        // The object is appended as the target's topmost object, and the selection follows it.
        current = {to, static_cast<int>(into->objects.size()) - 1};
    });
}

void DesignCanvas::mouseDoubleClickEvent(QMouseEvent* event)
{
    const ReportObject* object = m_model->selectedObject();
    // Only a double-click on the selected text object's own rectangle asks for text editing.
    if (object && object->kind == ObjectKind::Text && objectRect(m_model->selection().band, m_model->selection().object).contains(event->position().toPoint()))
        emit editTextRequested();
}

void DesignCanvas::moveSelection(double dx, double dy, bool resize)
{
    m_model->change(resize ? QStringLiteral("调整大小") : QStringLiteral("移动对象"),
                    [&](ReportLayout& layout, DesignSelection& selection) {
                        ReportObject& o = DesignModel::bandIn(layout, selection.band)->objects[selection.object];
                        if (resize) {
                            const double minimum = o.kind == ObjectKind::Line ? -LayoutLimits::MaxLength : 1.0;
                            // Key resizing changes the size only, with no snapping, and has the
                            // same minimums as mouse resizing.
                            o.width = std::max(minimum, o.width + dx);
                            o.height = std::max(minimum, o.height + dy);
                        } else {
                            // Key moves stop at the band's left and top edges.
                            o.left = std::max(0.0, o.left + dx);
                            o.top = std::max(0.0, o.top + dy);
                        }
                    },
                    resize ? ResizeMerge : MoveMerge);
}

void DesignCanvas::keyPressEvent(QKeyEvent* event)
{
    const DesignSelection selection = m_model->selection();
    const bool object = m_model->selectedObject() != nullptr;
    // Arrow keys step 0.5 mm, or 5 mm with Ctrl; Shift resizes instead of moving.
    const double step = event->modifiers() & Qt::ControlModifier ? BigStep : Step;
    const bool resize = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (!object)
            break;
        moveSelection(event->key() == Qt::Key_Left ? -step : event->key() == Qt::Key_Right ? step : 0,
                      event->key() == Qt::Key_Up ? -step : event->key() == Qt::Key_Down ? step : 0, resize);
        return;
    case Qt::Key_Delete:
        if (object) {
            m_model->change(QStringLiteral("删除对象"), [](ReportLayout& layout, DesignSelection& current) {
                DesignModel::bandIn(layout, current.band)->objects.removeAt(current.object);
                // After a delete the band stays selected.
                current.object = -1;
            });
            return;
        }
        break;
    case Qt::Key_Tab: {
        const Band* band = m_model->band(selection.band);
        if (band && !band->objects.isEmpty()) {
            // Tab cycles through the band's objects; from the band itself (object −1) it goes to
            // 0, and with 3 objects it goes from 2 back to 0.
            m_model->select({selection.band, (selection.object + 1) % static_cast<int>(band->objects.size())});
            return;
        }
        break;
    }
    case Qt::Key_Escape:
        if (object) {
            m_model->select({selection.band, -1});
            return;
        }
        break;
    default:
        break;
    }
    // Keys not handled above go to QWidget.
    QWidget::keyPressEvent(event);
}

bool DesignCanvas::focusNextPrevChild(bool)
{
    // Returning false keeps Tab from moving focus away, so keyPressEvent receives it for cycling
    // objects.
    return false;
}

void DesignCanvas::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasText())
        event->acceptProposedAction();
}

void DesignCanvas::dragMoveEvent(QDragMoveEvent* event)
{
    const Strip* strip = stripAt(event->position().toPoint());
    // Drops are accepted only over a band area, not over its caption.
    if (strip && strip->area.contains(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void DesignCanvas::dropEvent(QDropEvent* event)
{
    const QPoint point = event->position().toPoint();
    const Strip* strip = stripAt(point);
    if (!strip || !strip->area.contains(point) || !event->mimeData()->hasText())
        return;
    const double k = pixelsPerMm();
    const BandRef ref = strip->ref;
    const QString text = event->mimeData()->text();
    // The new field is placed at the drop point, snapped to 0.5 mm.
    const double left = snap((point.x() - strip->area.left()) / k, false);
    const double top = snap((point.y() - strip->area.top()) / k, false);
    m_model->change(QStringLiteral("添加字段"), [&](ReportLayout& layout, DesignSelection& selection) {
        Band* band = DesignModel::bandIn(layout, ref);
        ReportObject object;
        object.text = text;
        object.left = left;
        object.top = top;
        // Height is 6 mm, limited to the room left below the drop point but never below 1 mm; a
        // band 8 mm high with a drop at 4 mm gives 4 mm.
        object.height = std::min(6.0, std::max(1.0, band->height - top));
        band->objects.append(object);
        selection = {ref, static_cast<int>(band->objects.size()) - 1};
    });
    event->acceptProposedAction();
}

} // namespace qvreport
