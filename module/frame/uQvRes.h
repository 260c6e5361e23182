// TQvRes (global QvRes): icons, bitmaps and the busy cursor from the host's
// resource module.  The host registers the module as a Qt resource tree: a
// resource Name is the image ":/qvres/<Name>.png" (icons "I<number>", the
// busy cursor "busy"), reachable while the library's resource handle (slot
// 20) is not 0.
#pragma once

#include <QvQt.h>

#include <QColor>
#include <QCursor>
#include <QList>
#include <QPixmap>
#include <QString>

#include <cstdint>
#include <optional>

// A graphic to load into: an icon (scaled to the size asked for), a bitmap
// (as stored) or something the resource module cannot fill.
class TGraphic {
public:
    enum TKind { gkIcon, gkBitmap, gkOther };

    explicit TGraphic(TKind Kind) : m_kind(Kind) {}
    TKind Kind() const { return m_kind; }
    const QPixmap& Image() const { return m_image; }
    void SetImage(const QPixmap& Image) { m_image = Image; }
    bool Empty() const { return m_image.isNull(); }

private:
    TKind m_kind;
    QPixmap m_image;
};

// A list of equally sized images addressed by position.
class TImageList {
public:
    TImageList(int Width, int Height) : m_width(Width), m_height(Height) {}

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Count() const { return static_cast<int>(m_images.size()); }
    const QPixmap& Image(int Index) const { return m_images.at(Index); }
    // Adds an image, scaled to the list's size.
    void Add(const QPixmap& Image);
    // Adds an image whose pixels of MaskColor are transparent.
    void AddMasked(const QPixmap& Image, const QColor& MaskColor);
    void Clear() { m_images.clear(); }

private:
    QPixmap Fit(const QPixmap& Image) const;

    int m_width;
    int m_height;
    QList<QPixmap> m_images;
};

class TQvRes {
public:
    static inline const QString ResourceRoot = QStringLiteral(":/qvres/");

    // Stage 0 with the host library bound: takes the resource handle and
    // installs the busy cursor when the module has one.
    TQvRes();

    QvHandle ResModule() const { return m_resModule; }
    bool BusyCursor() const { return m_busyCursor.has_value(); }
    // The cursor to show while the module works: the resource module's busy
    // cursor when it was installed, else the standard one.
    QCursor WaitCursor() const;

    bool LoadGraphic(TGraphic& Graphic, const QString& ResourceName, int Size) const;
    bool LoadNumberedIcon(TGraphic& Graphic, int Number, int Size) const;
    // Appends one image per number, in order: the icon, else the Fallback
    // icon (when Fallback > 0), else a blank image, so every number keeps its
    // position.
    void FillImageList(TImageList& ImageList, const QList<int>& Numbers, int Fallback) const;
    // A cursor resource; Animated picks the animated form (the busy cursor).
    std::optional<QCursor> LoadResCursor(const QString& Name, bool Animated) const;

private:
    QPixmap LoadImage(const QString& ResourceName) const;

    QvHandle m_resModule = 0;
    std::optional<QCursor> m_busyCursor;
};

extern TQvRes* QvRes;

// Lifecycle procedure: stage 0 creates QvRes, stage 1 frees it.
void QvResLifecycle(uint8_t Stage);
