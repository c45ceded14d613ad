/*
 * A custom-drawn button with three looks (flat colour, gradient, pictures), five situations (up,
 * down, focus, mouse over, disabled), an optional glyph that runs as an animation when it is a
 * GIF, two captions with a font per situation, sounds, a window mask for round or picture shapes,
 * and Enter and Escape handling for default and cancel buttons. Most setters only store the value
 * and set FMustRefreshImagesFX, which asks for the per-situation bitmaps in FImagesFX to be
 * rebuilt, or FMustCrop, which asks for the mask to be redone. PrepareLooks does that pending work
 * before each paint and on show. Paint then chooses the situation and draws the background,
 * border, glyph and captions. StoredProperties lists the settings that differ from their defaults.
 */
#include "services/MirkButton.h"

#include "foundation/MirkForms.h"
#include "foundation/MirkPaths.h"
#include "platform/FileIO.h"
#include "platform/Mci.h"

#include <QAction>
#include <QBitmap>
#include <QBuffer>
#include <QCursor>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMovie>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace {
// Indexes into FImagesFX, one prepared bitmap per situation.
constexpr int Up = 0, Down = 1, Focus = 2, MouseMove = 3, Disabled = 4;

// Moves and draws lines as the platform's canvas does (the end point left out).
struct TLinePen {
    // MoveTo and LineTo keep the end point as the next start, so a chain of LineTo calls draws a
    // connected outline the way a canvas pen does.
    QPainter& Painter;
    QPoint Pos;
    void Color(TColor color) { Painter.setPen(QPen(ColorToQColor(color), 1)); }
    void MoveTo(int x, int y) { Pos = QPoint(x, y); }
    void LineTo(int x, int y)
    {
        TdxCustomControl::DrawLine(Painter, Pos.x(), Pos.y(), x, y);
        Pos = QPoint(x, y);
    }
};

// The platform's FrameRect: a one-pixel frame inside the rectangle (right and bottom
// exclusive).
void FrameRect(QPainter& painter, int x1, int y1, int x2, int y2, TColor color)
{
    // Example: (0, 0, 75, 25) fills row 0, row 24, column 0 and column 74, so the frame stays
    // inside the rectangle.
    const QColor c = ColorToQColor(color);
    painter.fillRect(QRect(x1, y1, x2 - x1, 1), c);
    painter.fillRect(QRect(x1, y2 - 1, x2 - x1, 1), c);
    painter.fillRect(QRect(x1, y1, 1, y2 - y1), c);
    painter.fillRect(QRect(x2 - 1, y1, 1, y2 - y1), c);
}

// The platform's Rectangle outline with a pen of Width pixels centred on the edge.
void RectangleOutline(QPainter& painter, int x1, int y1, int x2, int y2, TColor color, int width)
{
    // Draws Width nested one-pixel frames, starting half the width outside the edge. Example with
    // width 2 from (1, 1) to (w, h): out is 1, so the frames are (0, 0, w, h) and (1, 1, w - 1, h
    // - 1), a two-pixel border just inside the widget. With width 1 it is a single FrameRect.
    const int out = width / 2;
    for (int i = 0; i < width; ++i)
        FrameRect(painter, x1 - out + i, y1 - out + i, x2 + (width - 1) / 2 - i, y2 + (width - 1) / 2 - i, color);
}

// The platform's RoundRect outline (right and bottom exclusive, corner ellipse E × E).
void RoundRectOutline(QPainter& painter, int x1, int y1, int x2, int y2, int e, TColor color)
{
    painter.save();
    // Without antialiasing the corner pixels stay hard, like the platform's outline.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(ColorToQColor(color), 1));
    // Width and height are one less, so the outline covers x1 to x2 - 1; the radii are half of the
    // corner ellipse size E.
    painter.drawRoundedRect(QRect(x1, y1, x2 - x1 - 1, y2 - y1 - 1), e / 2.0, e / 2.0);
    painter.restore();
}

// The dotted focus rectangle of the platform: every other pixel of the frame inverted.
void DrawFocusRect(QPainter& painter, const QRect& r)
{
    painter.save();
    // Difference with white inverts each pixel it covers. Top and bottom take every second pixel;
    // the sides start two rows down and stop before the bottom row, so no corner pixel is inverted
    // twice and changed back.
    painter.setCompositionMode(QPainter::CompositionMode_Difference);
    const QColor white(Qt::white);
    for (int x = r.left(); x <= r.right(); x += 2) {
        painter.fillRect(QRect(x, r.top(), 1, 1), white);
        painter.fillRect(QRect(x, r.bottom(), 1, 1), white);
    }
    for (int y = r.top() + 2; y < r.bottom(); y += 2) {
        painter.fillRect(QRect(r.left(), y, 1, 1), white);
        painter.fillRect(QRect(r.right(), y, 1, 1), white);
    }
    painter.restore();
}

// A picture without an alpha channel loses the colour of its bottom-left pixel, as the
// platform's transparent bitmaps do.
QImage TransparentGlyph(const QImage& image)
{
    // A picture that already has an alpha channel keeps its own transparency.
    if (image.isNull() || image.hasAlphaChannel())
        return image;
    QImage result = image.convertToFormat(QImage::Format_ARGB32);
    // The image has just been converted from one without alpha, so every pixel is opaque and
    // comparing the full ARGB value compares the colour.
    const QRgb key = result.pixel(0, result.height() - 1);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x)
            if (line[x] == key)
                line[x] = qRgba(0, 0, 0, 0);
    }
    return result;
}

// ColorizeBitmap works on 24-bit pixels; the glyph keeps its own transparency.
void ColorizeGlyph(QImage& image, TColor color, TColor color2)
{
    if (image.isNull())
        return;
    // For a picture with alpha, ColorizeBitmap gets clNone as the key and the alpha of each pixel
    // is copied back from the original afterwards; without alpha, the bottom-left colour is passed
    // as the key.
    const bool alpha = image.hasAlphaChannel();
    const QImage original = image.convertToFormat(QImage::Format_ARGB32);
    const TColor key = QColorToColor(QColor::fromRgb(original.pixel(0, original.height() - 1)));
    QImage work = original;
    ColorizeBitmap(work, color, color2, alpha ? clNone : key);
    // Keeps the device pixel ratio, so a high-DPI glyph still takes up the same size on screen
    // (Paint measures it with deviceIndependentSize).
    work.setDevicePixelRatio(original.devicePixelRatio());
    if (!alpha) {
        image = work;
        return;
    }
    QImage result = work.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        const auto* old = reinterpret_cast<const QRgb*>(original.constScanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = qRgba(qRed(line[x]), qGreen(line[x]), qBlue(line[x]), qAlpha(old[x]));
    }
    image = result;
}
}  // namespace

// ---- Pictures ---------------------------------------------------------------------------

TMirkPicture TMirkPicture::FromData(const QByteArray& data)
{
    // QImageReader finds the format from the bytes, not from a file name. Only for a GIF are the
    // raw bytes kept, so StartMovie can run the animation; other formats keep only the decoded
    // image. Data that cannot be decoded, including empty data, throws EInvalidGraphic.
    TMirkPicture picture;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (!reader.read(&picture.Image))
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild"));
    if (format == "gif")
        picture.GifData = data;
    return picture;
}

TMirkPicture TMirkPicture::FromFile(const QString& fileName)
{
    return FromData(ReadFileBytes(fileName));
}

TMirkPicture TMirkPicture::FromImage(const QImage& image)
{
    TMirkPicture picture;
    // Without GifData the picture is never animated.
    picture.Image = image;
    return picture;
}

// ---- Construction -----------------------------------------------------------------------

TMirkButton::TMirkButton(QWidget* parent) : TdxCustomControl(parent)
{
    // Design pixel values are scaled by DPI through S.
    FFocusWidth = S(2);
    FEdgeRound = S(6);
    setFocusPolicy(Qt::StrongFocus);
    resize(S(75), S(25));
    FGlyphSpacing = S(3);
    // Every situation font of both captions starts as the control's current font.
    for (auto& captionFonts : FFonts)
        for (TdxFont& f : captionFonts)
            f = Font();
    // 32 steps, the count that SetGradientQuality gives bqHigh, the default StoredProperties
    // assumes.
    FColSteps = 32;
    FHasImagesFX = HasPreparedImages();
    // Makes the first PrepareLooks build the bitmaps.
    FMustRefreshImagesFX = true;
    UpdateBorders();
}

TMirkButton::~TMirkButton()
{
    // FDestroying keeps DrawGlyphFrame from using the widget if the movie sends a frame during
    // teardown. The movie is destroyed here, while the buffer it reads from still exists.
    FDestroying = true;
    FMovie.reset();
    // The sound alias is closed only if PlaySoundFile ever opened it.
    if (FSoundPlayed)
        MciSendString(QStringLiteral("close ") + SoundAlias());
}

int TMirkButton::S(int n) const
{
    return ScaleByDPI(this, n);
}

// ---- Situations -------------------------------------------------------------------------

bool TMirkButton::HasHighlightLook() const
{
    // While pressed (dsSelected), the highlight shows only when the pointer is not over the
    // button; otherwise it shows for mouse over or focus. The default button of a window that is
    // not a sibling is always highlighted.
    bool result;
    if (DrawState & dsSelected)
        result = !(DrawState & dsHotLight);
    else
        result = (DrawState & dsHotLight) || (DrawState & dsFocused);
    return result || (FDefault && !IsSibling);
}

void TMirkButton::UpdateBorders()
{
    // With BorderHover the border shows only while highlighted or pressed. FBw is 0, S(1) for
    // single or S(2) for 3D. Example: 75 × 25 with a single border at scale 1 gives a client area
    // of 73 × 23.
    FShowBorder = !FBorderHover || HasHighlightLook() || IsDownLook();
    if (!FShowBorder || FBorderStyle == TMirkBorderStyle::bdsNone)
        FBw = 0;
    else
        FBw = FBorderStyle == TMirkBorderStyle::bdsSingle ? S(1) : S(2);
    FClWidth = width() - 2 * FBw;
    FClHeight = height() - 2 * FBw;
}

// ---- Prepared bitmaps -------------------------------------------------------------------

void TMirkButton::CreatePreparedImages()
{
    // Empties the bitmaps; RebuildImages fills them in at the next PrepareLooks.
    FHasImagesFX = true;
    for (QImage& image : FImagesFX)
        image = QImage();
}

void TMirkButton::FreePreparedImages()
{
    FHasImagesFX = false;
    for (QImage& image : FImagesFX)
        image = QImage();
}

void TMirkButton::PictureInto(const TMirkPicture& picture, QImage& target) const
{
    // A tiled picture is cut into nine parts with FImgBorder and stretched to the client size; an
    // untiled one keeps its own size.
    if (picture.IsEmpty()) {
        target = QImage();
        return;
    }
    if (FImageTile)
        NineSliceTile(picture.Image, target, 0, clWhite, FImgBorder[3], FImgBorder[1], FImgBorder[2], FImgBorder[0],
                      FClWidth, FClHeight, 0);
    else
        GraphicToBitmap(picture.Image, target);
}

void TMirkButton::DerivedInto(int amount, QImage& target) const
{
    // Derived from the up picture. A positive amount lightens and a negative one darkens by its
    // absolute value: 35 for focus, 50 for mouse over, -50 for disabled.
    if (FImageUp.IsEmpty()) {
        target = QImage();
        return;
    }
    QImage copy;
    GraphicToBitmap(FImageUp.Image, copy);
    if (amount > 0)
        LightenBitmap(copy, amount);
    else
        DarkenBitmap(copy, -amount);
    if (FImageTile)
        NineSliceTile(copy, target, 0, clWhite, FImgBorder[3], FImgBorder[1], FImgBorder[2], FImgBorder[0], FClWidth,
                      FClHeight, 0);
    else
        target = copy;
}

void TMirkButton::RebuildUp()
{
    // Does nothing when the style keeps no prepared bitmaps.
    if (!FHasImagesFX)
        return;
    if (FStyle == TMirkBtnStyle::btsImage) {
        PictureInto(FImageUp, FImagesFX[Up]);
    } else {
        // Gradient from a lighter mix of FColorUp towards white down to FColorUp itself.
        MakeGradientBitmap(FClWidth, FClHeight, BlendColors(FColorUp, clWhite, 30), FColorUp, FColSteps, 1,
                           FGradientQuality == TdxQuality::bqHigh, FImagesFX[Up]);
    }
    // Derived pictures follow the up picture, so each automatic one is rebuilt with it.
    if (FAutoFocus)
        RebuildFocus();
    if (FAutoDisable)
        RebuildDisabled();
    if (FAutoMouseMove)
        RebuildMouseMove();
}

void TMirkButton::RebuildDown()
{
    if (!FHasImagesFX)
        return;
    if (FStyle == TMirkBtnStyle::btsImage)
        PictureInto(FImageDown, FImagesFX[Down]);
    else
        MakeGradientBitmap(FClWidth, FClHeight, FColorDown, BlendColors(FColorDown, clWhite, 30), FColSteps, 1,
                           FGradientQuality == TdxQuality::bqHigh, FImagesFX[Down]);
}

void TMirkButton::RebuildFocus()
{
    if (!FHasImagesFX)
        return;
    if (FStyle == TMirkBtnStyle::btsImage) {
        if (FAutoFocus)
            DerivedInto(35, FImagesFX[Focus]);
        else
            PictureInto(FImageFocus, FImagesFX[Focus]);
    } else if (FShowFocusColorRect) {
        MakeGradientBitmap(FClWidth, FClHeight, BlendColors(FColorFocus, clWhite, 30), FColorFocus, FColSteps, 1,
                           FGradientQuality == TdxQuality::bqHigh, FImagesFX[Focus]);
    }
}

void TMirkButton::RebuildMouseMove()
{
    if (!FHasImagesFX)
        return;
    if (FStyle == TMirkBtnStyle::btsImage) {
        if (FAutoMouseMove)
            DerivedInto(50, FImagesFX[MouseMove]);
        else
            PictureInto(FImageMouseMove, FImagesFX[MouseMove]);
    } else {
        MakeGradientBitmap(FClWidth, FClHeight, BlendColors(FColorMouseMove, clWhite, 30), FColorMouseMove, FColSteps,
                           1, FGradientQuality == TdxQuality::bqHigh, FImagesFX[MouseMove]);
    }
}

void TMirkButton::RebuildDisabled()
{
    if (!FHasImagesFX)
        return;
    if (FStyle == TMirkBtnStyle::btsImage) {
        if (FAutoDisable)
            DerivedInto(-50, FImagesFX[Disabled]);
        else
            PictureInto(FImageDisabled, FImagesFX[Disabled]);
    } else {
        // Automatic disabling uses a greyed version of the up colour.
        const TColor c = FAutoDisable ? GrayedColor(SysColorToRGB(FColorUp)) : FColorDisabled;
        MakeGradientBitmap(FClWidth, FClHeight, BlendColors(c, clWhite, 30), c, FColSteps, 1,
                           FGradientQuality == TdxQuality::bqHigh, FImagesFX[Disabled]);
    }
}

void TMirkButton::RebuildImages()
{
    // Rebuilds all five bitmaps, for changes such as a new size or tiling that make every one of
    // them stale.
    RebuildUp();
    RebuildDown();
    RebuildFocus();
    RebuildMouseMove();
    RebuildDisabled();
}

// ---- Window mask ------------------------------------------------------------------------

void TMirkButton::RemoveRegion()
{
    if (!FCroped)
        return;
    // FCroped records that a mask is set, so ApplyRegion can build a new one.
    FCroped = false;
    clearMask();
}

void TMirkButton::ApplyRegion()
{
    // Skipped when a mask is already set or no bitmaps are prepared.
    if (FCroped || !FHasImagesFX)
        return;
    const bool round = FShape == TShapeForm::sfmRound && FBorderStyle != TMirkBorderStyle::bdsNone;
    const bool picture = FStyle == TMirkBtnStyle::btsImage && FBorderStyle == TMirkBorderStyle::bdsNone;
    // Only a round shape with a border, or a picture look without a border, gets a mask; every
    // other button is a plain rectangle.
    if (!round && !picture)
        return;
    QRegion region;
    if (round) {
        // The rounded rectangle row by row: each corner row loses the pixels whose centres
        // lie outside the corner ellipse (right and bottom edges exclusive).
        const int w = width() + S(1), h = height() + S(1);
        // Example at scale 1 with FEdgeRound 6: r = 1.5. In row 0, fromEdge is 0.5 and dy is 1.0;
        // sqrt(2.25 - 1) is about 1.118, so the inset is ceil(0.382) = 1 pixel at each end. In row
        // 1, fromEdge is 1.5, which is not below r, so the inset is 0.
        const double r = (FEdgeRound - S(3)) / 2.0;
        for (int y = 0; y < h; ++y) {
            const double fromEdge = std::min(y, h - 1 - y) + 0.5;
            int inset = 0;
            if (r > 0 && fromEdge < r) {
                const double dy = r - fromEdge;
                // The small epsilon stops a result that is exactly a whole number from being
                // rounded up because of floating-point error.
                inset = int(std::ceil(r - std::sqrt(r * r - dy * dy) - 1e-9));
            }
            region += QRect(inset, y, w - 2 * inset, 1);
        }
    } else {
        const QImage& up = FImagesFX[Up];
        if (!up.isNull() && FTransparentMode != TTransparentModeEx::tmNone) {
            // RGB32 so alpha does not affect the colour comparison. The key comes from the
            // top-left pixel, the bottom-left pixel or FTransparentColor, depending on the mode.
            const QImage rgb = up.convertToFormat(QImage::Format_RGB32);
            QRgb key;
            if (FTransparentMode == TTransparentModeEx::tmPixelTopLeft)
                key = rgb.pixel(0, 0);
            else if (FTransparentMode == TTransparentModeEx::tmPixelBottomLeft)
                key = rgb.pixel(0, rgb.height() - 1);
            else
                key = ColorToQColor(FTransparentColor).rgb();
            region = QRegion(QBitmap::fromImage(rgb.createMaskFromColor(key, Qt::MaskInColor)));
        } else {
            // With tmNone or no up picture the mask is the whole rectangle.
            region = QRegion(0, 0, width(), height());
        }
    }
    setMask(region);
    FCroped = true;
}

// ---- Glyph cache ------------------------------------------------------------------------

void TMirkButton::ResetGlyphCache()
{
    // While the grey glyph is shown (AutoGray and disabled) the cache is kept, so the greyed
    // picture is not lost. Otherwise the next paint loads the glyph again and works out its
    // position again.
    if (FAutoGray && !isEnabled())
        return;
    // While this is false DrawGlyphFrame draws no frames, until Paint has placed the glyph.
    FGlyphXCalced = false;
    FImage = QImage();
    FMovie.reset();
    FMovieData.reset();
}

void TMirkButton::DropGrayGlyph()
{
    // Called when the enabled state changes. Clearing FDisplayDisabledGlyph lets the next
    // UpdateGlyphCache notice the change and load the right image again.
    if (!FDisplayDisabledGlyph)
        return;
    FImage = QImage();
    FMovie.reset();
    FMovieData.reset();
    FDisplayDisabledGlyph = false;
}

void TMirkButton::GlyphChanged()
{
    ResetGlyphCache();
    update();
}

bool TMirkButton::GlyphAnimated() const
{
    // True only for a running movie with more than one frame.
    return FMovie && FMovie->frameCount() > 1 && FMovie->state() == QMovie::Running;
}

void TMirkButton::StartMovie(const QByteArray& gif)
{
    // The old movie reads from the old buffer, so it has to be destroyed before the buffer is
    // replaced.
    FMovie.reset();
    FMovieData = std::make_unique<QBuffer>();
    FMovieData->setData(gif);
    FMovieData->open(QIODevice::ReadOnly);
    FMovie = std::make_unique<QMovie>(FMovieData.get());
    FMovie->setCacheMode(QMovie::CacheAll);
    // Frame 0 also gives a single-frame GIF its picture; such a movie is never started.
    FMovie->jumpToFrame(0);
    FImage = FMovie->currentImage();
    if (FMovie->frameCount() > 1) {
        connect(FMovie.get(), &QMovie::frameChanged, this, &TMirkButton::DrawGlyphFrame);
        // The GIF runs on and on, whatever loop count the file gives.
        QMovie* movie = FMovie.get();
        // Restarting on finished makes the GIF loop forever. The connection uses the movie as
        // context, so it ends with the movie.
        connect(movie, &QMovie::finished, movie, &QMovie::start);
        movie->start();
    }
}

void TMirkButton::DrawGlyphFrame()
{
    // No frames while hidden, without a parent, before the glyph is placed or while being
    // destroyed.
    if (!isVisible() || !parentWidget() || !FGlyphXCalced || FDestroying || !FMovie)
        return;
    FImage = FMovie->currentImage();
    // Only the glyph's rectangle is repainted for each frame.
    update(QRect(QPoint(FGlyphX, FGlyphY), FImage.deviceIndependentSize().toSize()));
}

void TMirkButton::UpdateGlyphCache()
{
    // Decides on each paint whether FImage has to be reloaded, restarted or greyed. The first
    // paint while disabled counts as a change to grey, so the greyed glyph is made even though the
    // old flag already matched.
    FDisplayDisabledGlyphOld = FDisplayDisabledGlyph;
    FDisplayDisabledGlyph = FAutoGray && !isEnabled();
    if (FFirstPaint && FDisplayDisabledGlyph)
        FDisplayDisabledGlyphOld = !FDisplayDisabledGlyph;
    // Paint has already stored the previous FButtonState and chosen the new one, so this detects a
    // change of situation since the last paint.
    const bool grayChanged = FDisplayDisabledGlyph && FDisplayDisabledGlyph != FDisplayDisabledGlyphOld;
    const bool situationChanged = FButtonState != FOldButtonState;

    const QIcon actionIcon = FAction ? FAction->icon() : QIcon();
    if (!actionIcon.isNull()) {
        // An action's icon comes first and is drawn fresh at 16 × 16 on every paint. Setting the
        // old flag to the opposite makes a disabled button grey this fresh copy each time, instead
        // of greying an image that is already grey.
        QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        actionIcon.paint(&painter, image.rect());
        painter.end();
        FImage = image;
        FMovie.reset();
        FDisplayDisabledGlyphOld = !FDisplayDisabledGlyph;
    } else if (FGlyph.IsGif()) {
        // When a GIF turns grey, the movie stops and its first frame is what gets greyed below.
        if (grayChanged) {
            FMovie.reset();
            FMovieData.reset();
            FImage = FGlyph.Image;
        } else if ((situationChanged || FImage.isNull()) && !FDisplayDisabledGlyph) {
            StartMovie(FGlyph.GifData);
        }
    } else if (grayChanged || ((situationChanged || FImage.isNull()) && !FDisplayDisabledGlyph)) {
        // A still glyph is reloaded when it turns grey, or when the situation changes or the cache
        // is empty while it is not grey.
        FImage = FGlyph.IsEmpty() ? QImage() : FGlyph.Image;
    }
    // Greys only on the paint where the grey state begins, so an image is never greyed twice.
    if (FDisplayDisabledGlyph && FDisplayDisabledGlyph != FDisplayDisabledGlyphOld)
        ColorizeGlyph(FImage, FColorDisabled, BlendColors(FColorDisabled, clWhite, 50));
}

// ---- Painting ---------------------------------------------------------------------------

void TMirkButton::PrepareLooks()
{
    // Borders come first, because the bitmaps and the mask depend on FClWidth and FClHeight.
    UpdateBorders();
    if (FMustRefreshImagesFX) {
        RebuildImages();
        FMustRefreshImagesFX = false;
    }
    if (FMustCrop) {
        // ApplyRegion does nothing while FCroped is set, so the old mask has to be removed first.
        RemoveRegion();
        ApplyRegion();
        FMustCrop = false;
    }
}

void TMirkButton::paintEvent(QPaintEvent*)
{
    // The mask is no part of the picture: it is set before the painter starts.
    PrepareLooks();
    QPainter painter(this);
    Paint(painter);
}

void TMirkButton::Paint(QPainter& painter)
{
    const bool pressed = IsDownLook();
    // Stores the last situation before a new one is chosen, so UpdateGlyphCache later in this
    // paint can compare the two.
    FOldButtonState = FButtonState;
    const int b = FBw;
    const int w = width(), h = height();
    const bool enabled = isEnabled();
    const bool highlight = HasHighlightLook();
    const bool hot = DrawState & dsHotLight;

    painter.fillRect(rect(), ColorToQColor(Color()));

    TColor situation;
    if (!enabled) {
        situation = FAutoDisable ? GrayedColor(SysColorToRGB(FColorUp)) : FColorDisabled;
        // With automatic disabling the situation is counted as up, so the glyph is not reloaded
        // just because the button was disabled.
        FButtonState = FAutoDisable ? TButtonState::bsUp : TButtonState::bsDisabled;
    } else if (highlight) {
        if (hot) {
            situation = FColorMouseMove;
            FButtonState = TButtonState::bsMouseMove;
        } else if (FShowFocusColorRect && !FShowFocusColorRectLineOnly) {
            situation = FColorFocus;
            FButtonState = TButtonState::bsFocus;
        } else {
            situation = FColorUp;
            FButtonState = TButtonState::bsUp;
        }
    } else {
        situation = pressed ? FColorDown : FColorUp;
        FButtonState = TButtonState::bsUp;
    }
    // System colours are turned into RGB so that the blends below work on real colours.
    situation = SysColorToRGB(situation);

    // The look of the situation.
    if (FStyle == TMirkBtnStyle::btsColor) {
        painter.fillRect(QRect(b, b, FClWidth, FClHeight), ColorToQColor(situation));
    } else if (FStyle == TMirkBtnStyle::btsImage) {
        int index = Up;
        if (!enabled)
            index = Disabled;
        else if (highlight)
            index = hot ? MouseMove : Focus;
        else if (pressed)
            index = Down;
        // The picture look falls back to the up picture when the situation's own picture is empty.
        const QImage& image = FImagesFX[index].isNull() ? FImagesFX[Up] : FImagesFX[index];
        if (!image.isNull())
            painter.drawImage(b, b, image);
    } else {
        if (!enabled) {
            // The disabled bitmap is drawn only within the client size.
            painter.drawImage(QPoint(b, b), FImagesFX[Disabled], QRect(0, 0, FClWidth, FClHeight));
        } else {
            if (highlight) {
                if (hot && !FImagesFX[MouseMove].isNull())
                    painter.drawImage(b, b, FImagesFX[MouseMove]);
                else if (!hot && FShowFocusColorRect && !FImagesFX[Focus].isNull())
                    painter.drawImage(b, b, FImagesFX[Focus]);
            }
            if (pressed) {
                painter.drawImage(b, b, FImagesFX[Down]);
            } else {
                // Highlighted with the focus colour or under the mouse, the up gradient is drawn
                // FFocusWidth smaller on each side, so a frame of the focus or mouse-over bitmap
                // beneath it stays visible. Example: FFocusWidth 2 and a 73 × 23 client area give
                // a 69 × 19 up bitmap at b + 2.
                const int i = (FShowFocusColorRect || hot) && highlight ? FFocusWidth : 0;
                painter.drawImage(QPoint(b + i, b + i), FImagesFX[Up],
                                  QRect(0, 0, FClWidth - 2 * i, FClHeight - 2 * i));
            }
        }
    }

    // The content rectangle with the focus rectangle; inside it the text area.
    QRect content(b + FFocusWidth - S(1), b + FFocusWidth - S(1), FClWidth - 2 * FFocusWidth + S(2),
                  FClHeight - 2 * FFocusWidth + S(2));
    // ContentBorder, when used, replaces the picture's ImgBorder as the inset of the content.
    if (FContentBorderUse)
        content.adjust(FContentBorder[0], FContentBorder[1], -FContentBorder[2], -FContentBorder[3]);
    else if (FStyle == TMirkBtnStyle::btsImage)
        content.adjust(FImgBorder[0], FImgBorder[1], -FImgBorder[2], -FImgBorder[3]);
    if ((DrawState & dsFocused) && FShowFocusRect)
        DrawFocusRect(painter, content);
    // Text area 2 pixels inside the content; m is the margin for a glyph aligned to an edge.
    QRect area = content.adjusted(S(2), S(2), -S(2), -S(2));
    const int m = S(1) + FFocusWidth;

    // The border.
    if (FShowBorder) {
        TLinePen pen{painter, QPoint()};
        // In the gradient look the light border edge mixes with a lighter version of the situation
        // colour, matching the top of the gradient.
        const TColor light = FStyle == TMirkBtnStyle::btsGradient
                                 ? BlendColors(FBorderColorLight, BlendColors(situation, clWhite, 30), 50)
                                 : BlendColors(FBorderColorLight, situation, 50);
        const TColor darkBlend = BlendColors(FBorderColorDarkShadow, situation, 50);
        if (FShape == TShapeForm::sfmRect) {
            if (FBorderStyle == TMirkBorderStyle::bdsSingle) {
                // With focus shown as a line only, the border becomes a two-pixel frame in the
                // focus colour: frames (0, 0, w, h) and (1, 1, w - 1, h - 1) at scale 1.
                if (hasFocus() && FShowFocusColorRectLineOnly)
                    RectangleOutline(painter, S(1), S(1), w, h, FColorFocus, S(2));
                else
                    RectangleOutline(painter, 0, 0, w, h, FBorderColor, S(1));
            } else if (FBorderStyle == TMirkBorderStyle::bds3D) {
                // Pressed: two dark frames. Raised: light top and left edges, dark bottom and
                // right edges, each with a blended inner line.
                if (pressed) {
                    FrameRect(painter, 0, 0, w, h, FBorderColorDarkShadow);
                    FrameRect(painter, S(1), S(1), w - S(1), h - S(1), darkBlend);
                } else {
                    pen.Color(FBorderColorLight);
                    pen.MoveTo(0, h - S(1));
                    pen.LineTo(0, 0);
                    pen.LineTo(w - S(1), 0);
                    pen.Color(FBorderColorDarkShadow);
                    pen.LineTo(w - S(1), h - S(1));
                    // LineTo leaves out its end point, so going to -1 lets the bottom line reach
                    // column 0.
                    pen.LineTo(-S(1), h - S(1));
                    pen.Color(light);
                    pen.MoveTo(S(1), h - S(3));
                    pen.LineTo(S(1), S(1));
                    pen.LineTo(w - S(2), S(1));
                    pen.Color(darkBlend);
                    pen.LineTo(w - S(2), h - S(2));
                    pen.LineTo(0, h - S(2));
                }
            }
        } else if (FBorderStyle != TMirkBorderStyle::bdsNone) {
            // Round shape: the outline, then short diagonals in a mix of the background and the
            // border colour to soften the four corners. pen.Color here only changes the painter's
            // pen for the DrawLine calls that follow.
            RoundRectOutline(painter, 0, 0, w, h, FEdgeRound, FBorderColor);
            pen.Color(BlendColors(SysColorToRGB(Color()), FBorderColor, 50));
            DrawLine(painter, 0, S(1), S(2), -S(1));
            DrawLine(painter, w - S(2), 0, w, S(2));
            DrawLine(painter, 0, h - S(2), S(2), h);
            DrawLine(painter, w - S(3), h, w, h - S(3));
            if (FBorderStyle == TMirkBorderStyle::bds3D) {
                if (pressed) {
                    RoundRectOutline(painter, S(1), S(1), w - S(1), h - S(1), FEdgeRound, situation);
                } else {
                    pen.Color(darkBlend);
                    DrawLine(painter, S(2), h - S(2), w - S(2), h - S(2));
                    DrawLine(painter, w - S(2), S(2), w - S(2), h - S(2));
                    pen.Color(BlendColors(darkBlend, situation, 50));
                    DrawLine(painter, w - S(3), h - S(3), w - S(2), h - S(2));
                    pen.Color(light);
                    DrawLine(painter, S(1), h - S(3), S(1), S(1));
                    DrawLine(painter, S(2), S(1), w - S(2), S(1));
                }
            }
        }
    }

    // Glyph and captions.
    painter.setBrush(Qt::NoBrush);
    // The same flags are used first with DT_CALCRECT to measure the captions, then to draw them.
    int format = DT_VCENTER | DT_WORDBREAK | DT_END_ELLIPSIS;
    UpdateGlyphCache();
    const QString caption1 = Caption(), caption2 = FCaption2;
    // Without a caption there is no gap beside the glyph.
    const int g = caption1.isEmpty() && caption2.isEmpty() ? 0 : FGlyphSpacing;
    const bool glyph = !FImage.isNull();
    // A glyph drawn for more dots per inch counts by its size on the screen.
    const QSizeF glyphSize = glyph ? FImage.deviceIndependentSize() : QSizeF();
    const int gw = qRound(glyphSize.width()), gh = qRound(glyphSize.height());
    // Without a glyph, horizontal alignment goes into the text flags. With a glyph, the text area
    // gives up gw + g on the glyph's side: a 16-pixel glyph with spacing 3 on the left moves the
    // area's left edge by 19.
    if (!glyph) {
        if (FAlignmentH == THAlignment::taRightJustify)
            format |= DT_RIGHT;
        else if (FAlignmentH == THAlignment::taCenter)
            format |= DT_CENTER;
    } else {
        switch (FGlyphLayout) {
        case TdxLayout::blGlyphLeft: area.setLeft(area.left() + gw + g); break;
        case TdxLayout::blGlyphRight:
            area.setRight(area.right() - (gw + g));
            format |= DT_RIGHT;
            break;
        case TdxLayout::blGlyphTop: area.setTop(area.top() + gh + g); break;
        case TdxLayout::blGlyphBottom: area.setBottom(area.bottom() - (gh + g)); break;
        }
    }

    TFontSituation fs = fsUp;
    if (!enabled)
        fs = fsDisabled;
    else if (highlight)
        fs = hot ? fsMouseMove : fsFocus;
    else if (pressed)
        fs = fsDown;
    // A situation font is used only when its Use flag is set. For up, caption 1 takes the
    // control's font and caption 2 its own up font.
    const TdxFont font1 = FFontUse[0][fs] && fs != fsUp ? FFonts[0][fs] : Font();
    const TdxFont font2 = FFontUse[1][fs] && fs != fsUp ? FFonts[1][fs] : FFonts[1][fsUp];
    // A caption is drawn in its disabled style only when its AutoDisableFont flag is set.
    const bool enabled1 = enabled || !FAutoDisableFont[0];
    const bool enabled2 = enabled || !FAutoDisableFont[1];

    const int aw = area.width(), ah = area.height();
    QRect r1, r2;
    // Each caption is measured from the text area into r1 or r2 before anything is placed.
    if (!caption1.isEmpty()) {
        r1 = area;
        DrawCaptionText(painter, caption1, format | DT_CALCRECT, r1, FShowAccelChar, enabled1, font1);
    }
    if (!caption2.isEmpty()) {
        r2 = area;
        DrawCaptionText(painter, caption2, format | DT_CALCRECT, r2, FShowAccelChar, enabled2, font2);
    }
    // d is the gap between two captions and is only used when both are present.
    const int d = !caption1.isEmpty() && !caption2.isEmpty() ? S(2) : 0;
    const int widest = std::max(r1.width(), r2.width());
    int xOffset = 0;
    // Example: text area 100 wide and the wider caption 60, centred, gives xOffset 20; a 40-wide
    // caption beside it moves (60 - 40) / 2 = 10 further, so both are centred on each other.
    if (FAlignmentH == THAlignment::taRightJustify)
        xOffset = aw - widest;
    else if (FAlignmentH == THAlignment::taCenter)
        xOffset = (aw - widest) / 2;
    const int total = r1.height() + r2.height() + d;
    int yOffset = 0;
    if (FAlignmentV == TVAlignment::taBottom)
        yOffset = ah - total;
    else if (FAlignmentV == TVAlignment::taMiddle)
        yOffset = (ah - total) / 2;
    auto shift = [this](int own, int other) {
        if (own >= other)
            return 0;
        if (FAlignmentH == THAlignment::taRightJustify)
            return other - own;
        if (FAlignmentH == THAlignment::taCenter)
            return (other - own) / 2;
        return 0;
    };
    if (!caption1.isEmpty())
        r1.translate(xOffset + shift(r1.width(), r2.width()), yOffset);
    if (!caption1.isEmpty() && !caption2.isEmpty())
        yOffset += r1.height() + d;
    if (!caption2.isEmpty())
        r2.translate(xOffset + shift(r2.width(), r1.width()), yOffset);
    // When pressed, the captions move one scaled pixel to the right and down.
    if (pressed) {
        if (!caption1.isEmpty())
            r1.translate(S(1), S(1));
        if (!caption2.isEmpty())
            r2.translate(S(1), S(1));
    }

    if (glyph) {
        // The glyph's own position in the client area, following the alignment; it is used when
        // there is no caption, and on the axis the captions do not decide.
        int x = (FClWidth - gw) / 2;
        if (FAlignmentH == THAlignment::taLeftJustify)
            x = m;
        else if (FAlignmentH == THAlignment::taRightJustify)
            x = FClWidth - m - gw;
        int y = (FClHeight - gh) / 2;
        if (FAlignmentV == TVAlignment::taTop)
            y = m;
        else if (FAlignmentV == TVAlignment::taBottom)
            y = FClHeight - m - gh;
        // When pressed the glyph moves 1 pixel to the right and down; this pixel is not scaled.
        const int p = pressed ? 1 : 0;
        QRect box;
        if (!caption1.isEmpty())
            box = r1;
        if (!caption2.isEmpty())
            box = box.isNull() ? r2 : box.united(r2);
        // With captions the glyph sits beside the block of captions. Example, glyph left: box.left
        // 40, gw 16, g 3 gives FGlyphX 21.
        if (!box.isNull()) {
            const int boxRight = box.left() + box.width(), boxBottom = box.top() + box.height();
            switch (FGlyphLayout) {
            case TdxLayout::blGlyphLeft:
                FGlyphX = box.left() - (gw + g);
                FGlyphY = y + p + b;
                break;
            case TdxLayout::blGlyphRight:
                FGlyphX = boxRight + g;
                FGlyphY = y + p + b;
                break;
            case TdxLayout::blGlyphTop:
                FGlyphX = x + p + b;
                FGlyphY = box.top() - (gh + g);
                break;
            case TdxLayout::blGlyphBottom:
                FGlyphX = x + p + b;
                FGlyphY = boxBottom + g;
                break;
            }
        } else {
            FGlyphX = x + b + p;
            FGlyphY = y + b + p;
        }
        // From now on DrawGlyphFrame may repaint the glyph's rectangle.
        FGlyphXCalced = true;
        // GIFs and transparent glyphs lose their bottom-left colour; TransparentGlyph leaves a
        // picture with alpha unchanged.
        const bool transparent = FGlyph.IsGif() || FGlyphTransparent;
        painter.drawImage(FGlyphX, FGlyphY, transparent ? TransparentGlyph(FImage) : FImage);
    }

    if (!caption1.isEmpty())
        DrawCaptionText(painter, caption1, format, r1, FShowAccelChar, enabled1, font1);
    if (!caption2.isEmpty())
        DrawCaptionText(painter, caption2, format, r2, FShowAccelChar, enabled2, font2);
    // Cleared after the first paint; UpdateGlyphCache treats that first paint differently.
    FFirstPaint = false;
}

// ---- Input ------------------------------------------------------------------------------

void TMirkButton::DoLeftDown()
{
    TdxCustomControl::DoLeftDown();
    // The click sound plays after the base has handled the press.
    PlaySoundFile(FSoundFileClick);
}

void TMirkButton::DoMouseEnter()
{
    TdxCustomControl::DoMouseEnter();
    PlaySoundFile(FSoundFileEnter);
}

void TMirkButton::DoEnabledChanged()
{
    // The grey picture is dropped so the next paint loads the glyph for the new state.
    DropGrayGlyph();
    TdxCustomControl::DoEnabledChanged();
    // Only a button that hides while disabled changes its visibility here; one hidden on
    // purpose stays hidden when it is enabled.
    if (FHideDisabled && parentWidget())
        setVisible(isEnabled());
}

void TMirkButton::DoResize()
{
    // The mask is removed right away so the old shape does not cut off the new size; it is rebuilt
    // together with the bitmaps at the next PrepareLooks.
    UpdateBorders();
    RemoveRegion();
    FMustRefreshImagesFX = true;
    FMustCrop = true;
}

void TMirkButton::keyPressEvent(QKeyEvent* event)
{
    // Space without modifiers: the first press gives the pressed look and the click sound, and
    // repeats are ignored. The click follows when the key is released, in keyReleaseEvent, if
    // dsSelected is set then.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        if (!event->isAutoRepeat()) {
            DrawState |= dsHotLight;
            DoLeftDown();
        }
        return;
    }
    // Enter clicks at once when the button can take focus.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && CanFocus()) {
        Click();
        return;
    }
    TdxCustomControl::keyPressEvent(event);
}

void TMirkButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!event->isAutoRepeat() && (DrawState & dsSelected)) {
        // The mouse-over look is dropped when the pointer is outside, so a button released by key
        // does not stay lit.
        if (!rect().contains(mapFromGlobal(QCursor::pos())))
            DrawState &= ~TdxDrawStates(dsHotLight);
        DrawState &= ~TdxDrawStates(dsSelected);
        Repaint();
        Click();
        return;
    }
    TdxCustomControl::keyReleaseEvent(event);
}

// Enter and Escape that no control of the window took: the default and the cancel button.
bool TMirkButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FWatchedWindow && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        const bool escape = key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier;
        // The key is used up only when this button clicks; otherwise it goes on to the base.
        if (CanFocus() && ((enter && FDefault && !IsSibling) || (escape && FCancel))) {
            Click();
            return true;
        }
    }
    return TdxCustomControl::eventFilter(watched, event);
}

void TMirkButton::WatchWindow()
{
    // A button that is its own window watches nothing. The filter moves when the button's window
    // changes; this runs on show and when Default or Cancel is set.
    QWidget* own = window();
    if (own == this)
        own = nullptr;
    if (own == FWatchedWindow)
        return;
    if (FWatchedWindow)
        FWatchedWindow->removeEventFilter(this);
    FWatchedWindow = own;
    if (own)
        own->installEventFilter(this);
}

void TMirkButton::showEvent(QShowEvent* event)
{
    WatchWindow();
    // The window's shape must be in place before the first picture of it is taken.
    PrepareLooks();
    TdxCustomControl::showEvent(event);
}

void TMirkButton::Click()
{
    if (FAction && !OnClick) {
        // The base click may close or destroy the button, so the action is triggered only if the
        // button and the action still exist.
        QPointer<TMirkButton> self(this);
        TdxCustomControl::Click();
        if (self && FAction)
            FAction->trigger();
        return;
    }
    TdxCustomControl::Click();
}

// ---- Sound ------------------------------------------------------------------------------

QString TMirkButton::SoundAlias() const
{
    // One alias per button, named after its objectName; buttons with the same objectName share the
    // alias.
    return QStringLiteral("MirkSBtnAlias") + objectName();
}

void TMirkButton::PlaySoundFile(const QString& fileName)
{
    if (!FSoundEnabled || fileName.isEmpty())
        return;
    QString file = fileName;
    // A name that is not found as given is looked up in the program's folder; if it is not there
    // either, there is no sound.
    if (!QFileInfo(file).isFile()) {
        file = ExeDirFile(fileName);
        if (!QFileInfo(file).isFile())
            return;
    }
    const QString alias = SoundAlias();
    // Closes the previous sound so the alias can be opened again; FSoundPlayed makes the
    // destructor close it.
    if (FSoundPlayed)
        MciSendString(QStringLiteral("close ") + alias);
    FSoundPlayed = true;
    MciSendString(QStringLiteral("open \"") + file + QStringLiteral("\" Alias ") + alias);
    // "from 0" always plays the sound from its start.
    MciSendString(QStringLiteral("play ") + alias + QStringLiteral(" from 0"));
}

// ---- Size -------------------------------------------------------------------------------

void TMirkButton::AutoSizeToImage()
{
    // When HasPictureSize says no, any held size is released.
    if (!HasPictureSize()) {
        ReleaseSize();
        return;
    }
    UpdateBorders();
    // Example: a 100 × 40 picture with a single border at scale 1 is held at 102 × 42.
    HoldSize(QSize(FImageUp.Image.width() + 2 * FBw, FImageUp.Image.height() + 2 * FBw));
}

// Qt's resize, setGeometry and every layout keep within the minimum and maximum size, so
// holding both at the picture's size makes any requested size the picture's size.
void TMirkButton::HoldSize(const QSize& held)
{
    FSizeHeld = true;
    setMinimumSize(held);
    setMaximumSize(held);
}

void TMirkButton::ReleaseSize()
{
    // Undoes only a size this class set, so minimum and maximum sizes set elsewhere are left alone
    // while nothing is held.
    if (!FSizeHeld)
        return;
    FSizeHeld = false;
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TMirkButton::SetBounds(int left, int top, int w, int h)
{
    const QSize old = size();
    // A button sized by its picture ignores the requested width and height.
    if (HasPictureSize()) {
        w = FImageUp.Image.width() + 2 * FBw;
        h = FImageUp.Image.height() + 2 * FBw;
        HoldSize(QSize(w, h));
    }
    setGeometry(left, top, w, h);
    // The mask depends on the size and is redone at the next paint; the glyph cache is reset only
    // when the size really changed.
    FMustCrop = true;
    if (size() != old)
        ResetGlyphCache();
    Repaint();
}

// ---- Setters ----------------------------------------------------------------------------

void TMirkButton::SetDefault(bool value)
{
    FDefault = value;
    // Installs the window filter now, so Enter reaches a new default button.
    WatchWindow();
}

void TMirkButton::SetCancel(bool value)
{
    FCancel = value;
    WatchWindow();
}

void TMirkButton::SetAction(QAction* action)
{
    if (action == FAction)
        return;
    // Cuts every connection from the old action to this button.
    if (FAction)
        disconnect(FAction, nullptr, this, nullptr);
    FAction = action;
    if (action) {
        connect(action, &QAction::changed, this, &TMirkButton::ActionChanged);
        connect(action, &QAction::visibleChanged, this, &TMirkButton::ActionVisibleChanged);
        connect(action, &QObject::destroyed, this, [this] { Repaint(); });
        // Caption, enabled state, tooltip and visibility come from the action at once.
        ActionChanged();
        ActionVisibleChanged();
    }
    Repaint();
}

void TMirkButton::ActionChanged()
{
    if (!FAction)
        return;
    SetCaption(FAction->text());
    setEnabled(FAction->isEnabled());
    setToolTip(FAction->toolTip());
    // Clearing FImage makes the next paint draw the action's icon again.
    FImage = QImage();
    Repaint();
}

// Only a change of the action's visibility shows or hides the button, so another change of
// the action leaves a button that hides while disabled as it is.
void TMirkButton::ActionVisibleChanged()
{
    if (FAction && parentWidget())
        setVisible(FAction->isVisible());
}

void TMirkButton::SetStyle(TMirkBtnStyle value)
{
    if (value == FStyle)
        return;
    FStyle = value;
    // The bitmaps are freed and made again only if the new style uses them; size and mask follow
    // the new style.
    FreePreparedImages();
    AutoSizeToImage();
    if (HasPreparedImages()) {
        CreatePreparedImages();
        FMustRefreshImagesFX = true;
    }
    FMustCrop = true;
    Repaint();
}

void TMirkButton::SetShape(TShapeForm value)
{
    if (value == FShape)
        return;
    FShape = value;
    UpdateBorders();
    FMustCrop = true;
    Repaint();
}

void TMirkButton::SetBorderStyle(TMirkBorderStyle value)
{
    if (value == FBorderStyle)
        return;
    FBorderStyle = value;
    UpdateBorders();
    AutoSizeToImage();
    FMustRefreshImagesFX = true;
    FMustCrop = true;
    Repaint();
}

void TMirkButton::SetBorderColor(TColor value)
{
    if (value == FBorderColor)
        return;
    FBorderColor = value;
    if (FStyle != TMirkBtnStyle::btsImage && FShape == TShapeForm::sfmRound)
        Repaint();
}

void TMirkButton::SetBorderColorLight(TColor value)
{
    if (value == FBorderColorLight)
        return;
    FBorderColorLight = value;
    if (FStyle != TMirkBtnStyle::btsImage && FShape == TShapeForm::sfmRect)
        Repaint();
}

void TMirkButton::SetBorderColorDarkShadow(TColor value)
{
    if (value == FBorderColorDarkShadow)
        return;
    FBorderColorDarkShadow = value;
    if (FStyle != TMirkBtnStyle::btsImage && FShape == TShapeForm::sfmRect)
        Repaint();
}

void TMirkButton::SetBorderHover(bool value)
{
    if (value == FBorderHover)
        return;
    FBorderHover = value;
    DoResize();
    Repaint();
}

void TMirkButton::SetGradientQuality(TdxQuality value)
{
    if (value == FGradientQuality)
        return;
    FGradientQuality = value;
    // 8, 16 or 32 gradient steps; only the gradient look needs a rebuild.
    FColSteps = value == TdxQuality::bqLow ? 8 : value == TdxQuality::bqMiddle ? 16 : 32;
    if (FStyle == TMirkBtnStyle::btsGradient) {
        DoResize();
        Repaint();
    }
}

void TMirkButton::SetShowFocusRect(bool value)
{
    if (value == FShowFocusRect)
        return;
    FShowFocusRect = value;
    Repaint();
}

void TMirkButton::SetShowFocusColorRectLineOnly(bool value)
{
    FShowFocusColorRectLineOnly = value;
    Repaint();
}

void TMirkButton::SetHideDisabled(bool value)
{
    if (value == FHideDisabled)
        return;
    FHideDisabled = value;
    // Visibility changes here only while the button is disabled.
    if (!isEnabled() && parentWidget())
        setVisible(!value);
}

void TMirkButton::SetColorUp(TColor value)
{
    if (value == FColorUp)
        return;
    FColorUp = value;
    // The picture look does not use the colour. The repaint happens when the current look shows
    // the up colour directly or through an automatic focus, mouse-over or disabled version.
    if (FStyle != TMirkBtnStyle::btsImage)
        RebuildUp();
    if (IsUpLook() || (FAutoFocus && IsFocusLook()) || (FAutoMouseMove && IsMouseMoveLook()) ||
        (FAutoDisable && !isEnabled()))
        Repaint();
}

void TMirkButton::SetColorDown(TColor value)
{
    if (value == FColorDown)
        return;
    FColorDown = value;
    if (FStyle != TMirkBtnStyle::btsImage)
        RebuildDown();
    if (IsDownLook())
        Repaint();
}

void TMirkButton::SetColorFocus(TColor value)
{
    if (value == FColorFocus)
        return;
    FColorFocus = value;
    if (FStyle != TMirkBtnStyle::btsImage)
        RebuildFocus();
    if (IsFocusLook())
        Repaint();
}

void TMirkButton::SetColorDisabled(TColor value)
{
    if (value == FColorDisabled)
        return;
    FColorDisabled = value;
    // The disabled colour only shows while disabled; the grey glyph is dropped so it is greyed
    // again in the new colour.
    if (FStyle != TMirkBtnStyle::btsImage && !isEnabled()) {
        RebuildDisabled();
        DropGrayGlyph();
        Repaint();
    }
}

void TMirkButton::SetColorMouseMove(TColor value)
{
    if (value == FColorMouseMove)
        return;
    FColorMouseMove = value;
    // The prepared picture follows with the next rebuild; the flat look at once.
    if (IsMouseMoveLook())
        Repaint();
}

void TMirkButton::SetAutoDisable(bool value)
{
    if (value == FAutoDisable)
        return;
    FAutoDisable = value;
    // Rebuilt whatever the style; the result only shows while disabled.
    RebuildDisabled();
    if (!isEnabled())
        Repaint();
}

void TMirkButton::SetAutoFocus(bool value)
{
    if (value == FAutoFocus)
        return;
    FAutoFocus = value;
    RebuildFocus();
    if (IsFocusLook())
        Repaint();
}

void TMirkButton::SetAutoMouseMove(bool value)
{
    if (value == FAutoMouseMove)
        return;
    FAutoMouseMove = value;
    RebuildMouseMove();
    if (IsMouseMoveLook())
        Repaint();
}

void TMirkButton::SetImageUp(const TMirkPicture& value)
{
    if (value == FImageUp)
        return;
    FImageUp = value;
    // In the picture look the size follows and the rebuild waits for the next paint. Otherwise the
    // up bitmap and the mask are redone at once.
    if (FStyle == TMirkBtnStyle::btsImage) {
        AutoSizeToImage();
        FMustRefreshImagesFX = true;
        FMustCrop = true;
        Repaint();
    } else {
        RebuildUp();
        RemoveRegion();
        ApplyRegion();
    }
}

void TMirkButton::SetImageDown(const TMirkPicture& value)
{
    FImageDown = value;
    if (FStyle == TMirkBtnStyle::btsImage) {
        RebuildDown();
        if (IsDownLook())
            Repaint();
    }
}

void TMirkButton::SetImageFocus(const TMirkPicture& value)
{
    FImageFocus = value;
    if (FStyle == TMirkBtnStyle::btsImage) {
        RebuildFocus();
        if (IsFocusLook())
            Repaint();
    }
}

void TMirkButton::SetImageMouseMove(const TMirkPicture& value)
{
    FImageMouseMove = value;
    if (FStyle == TMirkBtnStyle::btsImage) {
        RebuildMouseMove();
        if (IsMouseMoveLook())
            Repaint();
    }
}

void TMirkButton::SetImageDisabled(const TMirkPicture& value)
{
    FImageDisabled = value;
    if (FStyle == TMirkBtnStyle::btsImage && !isEnabled()) {
        RebuildDisabled();
        Repaint();
    }
}

void TMirkButton::SetImageTile(bool value)
{
    if (value == FImageTile)
        return;
    FImageTile = value;
    if (FStyle == TMirkBtnStyle::btsImage) {
        // Size, borders, then bitmaps, because the bitmaps use the client size that UpdateBorders
        // sets.
        AutoSizeToImage();
        UpdateBorders();
        RebuildImages();
        Repaint();
    }
}

void TMirkButton::SetImgBorder(int index, int value)
{
    if (value == FImgBorder[index])
        return;
    FImgBorder[index] = value;
    if (FStyle == TMirkBtnStyle::btsImage) {
        // Only tiled pictures are cut by the borders; for untiled ones the borders only move the
        // content, so a repaint is enough.
        if (FImageTile)
            RebuildImages();
        Repaint();
    }
}

void TMirkButton::SetTransparentMode(TTransparentModeEx value)
{
    if (value == FTransparentMode)
        return;
    FTransparentMode = value;
    FMustCrop = true;
    Repaint();
}

void TMirkButton::SetTransparentColor(TColor value)
{
    if (value == FTransparentColor)
        return;
    FTransparentColor = value;
    // The colour matters only in tmColor mode.
    if (FTransparentMode == TTransparentModeEx::tmColor) {
        FMustCrop = true;
        Repaint();
    }
}

void TMirkButton::SetCaption2(const QString& value)
{
    if (value == FCaption2)
        return;
    FCaption2 = value;
    Repaint();
}

TdxFont TMirkButton::SituationFont(int caption, TFontSituation situation) const
{
    // Caption 1's up font is the control's own font; all other fonts are kept in FFonts at caption
    // - 1, so caption must be 1 or 2.
    if (caption == 1 && situation == fsUp)
        return Font();
    return FFonts[caption - 1][situation];
}

void TMirkButton::SetSituationFont(int caption, TFontSituation situation, const TdxFont& value)
{
    if (caption == 1 && situation == fsUp) {
        SetFont(value);
        return;
    }
    FFonts[caption - 1][situation] = value;
    // The second caption's pressed, focus and mouse-over fonts show at the next repaint.
    if (caption == 2 && situation != fsUp && situation != fsDisabled)
        return;
    // Repaints only when the font changed is the one showing now.
    if (situation == fsUp || (situation == fsDown && IsDownLook()) || (situation == fsFocus && IsFocusLook()) ||
        (situation == fsMouseMove && IsMouseMoveLook()) || (situation == fsDisabled && !isEnabled()))
        Repaint();
}

bool TMirkButton::SituationFontUse(int caption, TFontSituation situation) const
{
    return FFontUse[caption - 1][situation];
}

void TMirkButton::SetSituationFontUse(int caption, TFontSituation situation, bool value)
{
    // Up has no Use flag; the up font is always used.
    if (situation == fsUp || value == FFontUse[caption - 1][situation])
        return;
    FFontUse[caption - 1][situation] = value;
    if ((situation == fsDown && IsDownLook()) || (situation == fsFocus && IsFocusLook()) ||
        (situation == fsMouseMove && IsMouseMoveLook()) || (situation == fsDisabled && !isEnabled()))
        Repaint();
}

void TMirkButton::SetAutoDisableFont1(bool value)
{
    if (value == FAutoDisableFont[0])
        return;
    FAutoDisableFont[0] = value;
    Repaint();
}

void TMirkButton::SetAutoDisableFont2(bool value)
{
    if (value == FAutoDisableFont[1])
        return;
    FAutoDisableFont[1] = value;
    Repaint();
}

void TMirkButton::SetShowAccelChar(bool value)
{
    if (value == FShowAccelChar)
        return;
    FShowAccelChar = value;
    Repaint();
}

void TMirkButton::SetAlignmentH(THAlignment value)
{
    if (value == FAlignmentH)
        return;
    FAlignmentH = value;
    ResetGlyphCache();
    Repaint();
}

void TMirkButton::SetAlignmentV(TVAlignment value)
{
    if (value == FAlignmentV)
        return;
    FAlignmentV = value;
    ResetGlyphCache();
    Repaint();
}

void TMirkButton::SetContentBorder(int index, int value)
{
    if (value == FContentBorder[index])
        return;
    FContentBorder[index] = value;
    if (FContentBorderUse) {
        ResetGlyphCache();
        Repaint();
    }
}

void TMirkButton::SetContentBorderUse(bool value)
{
    if (value == FContentBorderUse)
        return;
    FContentBorderUse = value;
    Repaint();
}

void TMirkButton::SetGlyph(const TMirkPicture& value)
{
    FGlyph = value;
    GlyphChanged();
}

void TMirkButton::SetGlyphLayout(TdxLayout value)
{
    if (value == FGlyphLayout)
        return;
    FGlyphLayout = value;
    ResetGlyphCache();
    Repaint();
}

void TMirkButton::SetGlyphSpacing(int value)
{
    // Example: 300 becomes 255 and -5 becomes 0.
    value = std::clamp(value, 0, 255);
    if (value == FGlyphSpacing)
        return;
    FGlyphSpacing = value;
    ResetGlyphCache();
    Repaint();
}

void TMirkButton::SetGlyphTransparent(bool value)
{
    if (value == FGlyphTransparent)
        return;
    FGlyphTransparent = value;
    Repaint();
}

void TMirkButton::SetAutoGray(bool value)
{
    if (value == FAutoGray)
        return;
    FAutoGray = value;
    if (!isEnabled())
        Repaint();
}

// ---- Stored settings --------------------------------------------------------------------

QStringList TMirkButton::StoredProperties() const
{
    QStringList stored;
    // A name is added only when its value differs from the default.
    auto add = [&stored](const char* name, bool differs) {
        if (differs)
            stored.append(QString::fromLatin1(name));
    };
    // Indexed by font situation. The empty first name gives "Font" and "Font2" for up; caption 1's
    // up font is the control's Font and is not listed here.
    static const char* const situationNames[] = {"", "Down", "Focus", "Disabled", "MouseMove"};
    add("Width", width() != 75);
    add("Height", height() != 25);
    // Visible is stored only when the button was hidden on purpose.
    add("Visible", isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide));
    add("TabStop", focusPolicy() != Qt::StrongFocus);
    add("TabOrder", true);  // no declared default
    add("Action", FAction != nullptr);
    add("Caption", !Caption().isEmpty());
    add("ModalResult", ModalResult() != mrNone);
    add("Default", FDefault);
    add("Cancel", FCancel);
    add("Style", FStyle != TMirkBtnStyle::btsGradient);
    add("Shape", FShape != TShapeForm::sfmRound);
    add("BorderStyle", FBorderStyle != TMirkBorderStyle::bdsSingle);
    add("BorderColor", FBorderColor != clBlack);
    add("BorderColorLight", FBorderColorLight != clBtnHighlight);
    add("BorderColorDarkShadow", FBorderColorDarkShadow != cl3DDkShadow);
    add("BorderHover", FBorderHover);
    add("GradientQuality", FGradientQuality != TdxQuality::bqHigh);
    add("ShowFocusRect", !FShowFocusRect);
    add("ShowFocusColorRect", !FShowFocusColorRect);
    add("ShowFocusColorRectLineOnly", FShowFocusColorRectLineOnly);
    add("HideDisabled", FHideDisabled);
    add("ColorUp", FColorUp != 0xE7EBEF);
    add("ColorDown", FColorDown != 0xC6CFD6);
    add("ColorFocus", FColorFocus != 0xEF846D);
    add("ColorDisabled", FColorDisabled != clBtnFace);
    add("ColorMouseMove", FColorMouseMove != 0x0096E7);
    add("AutoDisable", FAutoDisable);
    add("AutoFocus", FAutoFocus);
    add("AutoMouseMove", FAutoMouseMove);
    add("ImageUp", !FImageUp.IsEmpty());
    add("ImageDown", !FImageDown.IsEmpty());
    add("ImageFocus", !FImageFocus.IsEmpty());
    add("ImageDisabled", !FImageDisabled.IsEmpty());
    add("ImageMouseMove", !FImageMouseMove.IsEmpty());
    add("ImageTile", FImageTile);
    add("ImgBorderLeft", FImgBorder[0] != 0);
    add("ImgBorderTop", FImgBorder[1] != 0);
    add("ImgBorderRight", FImgBorder[2] != 0);
    add("ImgBorderBottom", FImgBorder[3] != 0);
    add("TransparentMode", FTransparentMode != TTransparentModeEx::tmPixelBottomLeft);
    add("TransparentColor", FTransparentColor != 0xFF00FF);
    add("Caption2", !FCaption2.isEmpty());
    // Fonts have no declared default and are always stored.
    for (int s = fsDown; s <= fsMouseMove; ++s)
        stored.append(QStringLiteral("Font") + QLatin1String(situationNames[s]));
    for (int s = fsUp; s <= fsMouseMove; ++s)
        stored.append(QStringLiteral("Font2") + QLatin1String(situationNames[s]));
    for (int c = 0; c < 2; ++c)
        for (int s = fsDown; s <= fsMouseMove; ++s)
            if (FFontUse[c][s])
                stored.append(QStringLiteral("Font") + (c ? QStringLiteral("2") : QString()) +
                              QLatin1String(situationNames[s]) + QStringLiteral("Use"));
    add("AutoDisableFont1", !FAutoDisableFont[0]);
    add("AutoDisableFont2", !FAutoDisableFont[1]);
    add("ShowAccelChar", !FShowAccelChar);
    add("AlignmentH", FAlignmentH != THAlignment::taCenter);
    add("AlignmentV", FAlignmentV != TVAlignment::taMiddle);
    add("ContentBorderLeft", FContentBorder[0] != 0);
    add("ContentBorderTop", FContentBorder[1] != 0);
    add("ContentBorderRight", FContentBorder[2] != 0);
    add("ContentBorderBottom", FContentBorder[3] != 0);
    add("ContentBorderUse", FContentBorderUse);
    add("Glyph", !FGlyph.IsEmpty());
    add("GlyphLayout", FGlyphLayout != TdxLayout::blGlyphLeft);
    add("GlyphSpacing", FGlyphSpacing != 3);
    add("GlyphTransparent", !FGlyphTransparent);
    add("AutoGray", !FAutoGray);
    add("SoundEnabled", FSoundEnabled);
    add("SoundFileClick", !FSoundFileClick.isEmpty());
    add("SoundFileEnter", !FSoundFileEnter.isEmpty());
    return stored;
}
