/*
 * Turns images from the Qt resource tree under ResourceRoot into icons, bitmaps, image-list
 * entries and cursors. Every load goes through LoadImage, which answers a null image while the
 * host's resource handle is 0, so callers get false or an empty result before the library binds.
 * QvResLifecycle creates the one global TQvRes and frees it on unbind.
 */
#include "frame/uQvRes.h"

#include "frame/uIApplication.h"

#include <QBitmap>
#include <QPainter>

#include <utility>

TQvRes* QvRes = nullptr;

namespace {
const QString BusyCursorName = QStringLiteral("busy");
} // namespace

// ---------------------------------------------------------------------------
// TImageList

QPixmap TImageList::Fit(const QPixmap& Image) const
{
    // Images of other sizes keep their aspect ratio, so a 32x16 image in a 16x16 list becomes
    // 16x8.
    if (Image.width() == m_width && Image.height() == m_height)
        return Image;
    return Image.scaled(m_width, m_height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

void TImageList::Add(const QPixmap& Image)
{
    m_images.append(Fit(Image));
}

void TImageList::AddMasked(const QPixmap& Image, const QColor& MaskColor)
{
    QPixmap masked = Fit(Image);
    // The mask is taken after Fit so that it matches the scaled pixels.
    masked.setMask(masked.createMaskFromColor(MaskColor, Qt::MaskInColor));
    m_images.append(masked);
}

// ---------------------------------------------------------------------------
// TQvRes

TQvRes::TQvRes()
{
    if (!QvApplication || !QvApplication->LibraryConnected())
        return;
    IQVLibrary2* library = QvApplication->Library();
    // A failing GetResModule raises out of the constructor, so QvRes stays null.
    OleCheck(library->GetResModule(&m_resModule), library);
    try {
        m_busyCursor = LoadResCursor(BusyCursorName, true);
    } catch (...) {
        // The standard cursor stays.
        m_busyCursor.reset();
    }
}

QCursor TQvRes::WaitCursor() const
{
    return m_busyCursor.value_or(QCursor(Qt::WaitCursor));
}

QPixmap TQvRes::LoadImage(const QString& ResourceName) const
{
    if (m_resModule == 0 || ResourceName.isEmpty())
        return QPixmap();
    // The name "I12" reads ":/qvres/I12.png"; a missing file gives a null pixmap.
    return QPixmap(ResourceRoot + ResourceName + QStringLiteral(".png"));
}

bool TQvRes::LoadGraphic(TGraphic& Graphic, const QString& ResourceName, int Size) const
{
    if (m_resModule == 0)
        return false;
    const QPixmap image = LoadImage(ResourceName);
    if (image.isNull())
        return false;
    switch (Graphic.Kind()) {
    case TGraphic::gkIcon:
        // Icons are forced to Size x Size, ignoring aspect ratio: a 48x32 image at Size 16 becomes
        // 16x16.
        Graphic.SetImage(image.size() == QSize(Size, Size)
                             ? image
                             : image.scaled(Size, Size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return true;
    case TGraphic::gkBitmap:
        Graphic.SetImage(image);
        return true;
    // Other kinds answer false and leave the graphic unchanged.
    case TGraphic::gkOther:
        break;
    }
    return false;
}

bool TQvRes::LoadNumberedIcon(TGraphic& Graphic, int Number, int Size) const
{
    return LoadGraphic(Graphic, QStringLiteral("I%1").arg(Number), Size);
}

void TQvRes::FillImageList(TImageList& ImageList, const QList<int>& Numbers, int Fallback) const
{
    // The blank matches the list size, so Fit adds it unscaled.
    QPixmap blank(ImageList.Width(), ImageList.Height());
    blank.fill(Qt::transparent);
    for (int number : Numbers) {
        TGraphic icon(TGraphic::gkIcon);
        if (LoadNumberedIcon(icon, number, ImageList.Width()) && !icon.Empty()) {
            ImageList.Add(icon.Image());
            continue;
        }
        TGraphic fallback(TGraphic::gkIcon);
        // A Fallback of 0 or less skips straight to the blank.
        if (Fallback > 0 && LoadNumberedIcon(fallback, Fallback, ImageList.Width()) && !fallback.Empty())
            ImageList.Add(fallback.Image());
        else
            ImageList.AddMasked(blank, Qt::black);
    }
}

// Qt cursors are still images, so the animated form loads like the other.
std::optional<QCursor> TQvRes::LoadResCursor(const QString& Name, [[maybe_unused]] bool Animated) const
{
    const QPixmap image = LoadImage(Name);
    if (image.isNull())
        return std::nullopt;
    return QCursor(image);
}

void QvResLifecycle(uint8_t Stage)
{
    // A second bind keeps the existing instance.
    if (Stage == lsLibraryBound && !QvRes)
        QvRes = new TQvRes;
    else if (Stage == lsLibraryUnbound)
        delete std::exchange(QvRes, nullptr);
}
