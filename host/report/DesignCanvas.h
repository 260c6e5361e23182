// The design surface: the bands as strips in print order, their objects
// drawn as laid out.  Objects are selected, moved and resized with the mouse
// (across bands too) and with the arrow keys (Shift resizes, Ctrl takes
// bigger steps); a band's bottom edge drags its height; fields dropped from
// the field list become text objects.  Positions snap to half millimetres
// (hold Alt for free placement).
#pragma once

#include "report/DesignModel.h"

#include <QWidget>

namespace qvreport {

class DesignCanvas : public QWidget {
    Q_OBJECT
public:
    explicit DesignCanvas(DesignModel* model, QWidget* parent = nullptr);

    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    double pixelsPerMm() const;

    // Geometry on the canvas, for the window and for tests.
    QRect bandArea(const BandRef& ref) const;
    QRect objectRect(const BandRef& ref, int index) const;
    QSize sizeHint() const override;

signals:
    void editTextRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    struct Strip {
        BandRef ref;
        QString caption;
        int depth = 0;
        QRect captionRect;
        QRect area;
    };
    enum class Drag { None, Move, Resize, BandHeight };

    void relayout();
    const Strip* stripAt(const QPoint& point) const;
    const Strip* stripOf(const BandRef& ref) const;
    QRectF objectRectF(const Strip& strip, const ReportObject& object) const;
    QList<QRectF> handles(const QRectF& box) const;
    double snap(double mm, bool free) const;
    void paintObject(QPainter& p, const Strip& strip, const ReportObject& object, bool selected) const;
    void moveSelection(double dx, double dy, bool resize);
    void dropToBandUnder(const QPoint& point);

    DesignModel* m_model;
    double m_zoom = 1.0;
    QList<Strip> m_strips;
    int m_width = 0;
    int m_height = 0;

    Drag m_drag = Drag::None;
    int m_handle = -1;
    QPoint m_pressPoint;
    ReportObject m_pressObject;
    double m_pressBandHeight = 0;
};

} // namespace qvreport
