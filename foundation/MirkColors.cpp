/*
 * Converts TColor values between system colours, RGB values, hex texts and HSL. Negative values
 * are resolved through the application palette. Bitmap routines recolour, lighten or darken 24-bit
 * images byte by byte, and build padded, tiled or resampled images. Resampling is a separable
 * Lanczos3 filter with fixed-point weights, run horizontally into a work image and then
 * vertically. Message and file-type icons come from the icon theme first, then from the toolkit's
 * style.
 */
#include "foundation/MirkColors.h"

#include "foundation/MirkStrings.h"
#include "platform/FileIO.h"
#include "platform/ImageList.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QImageReader>
#include <QMimeDatabase>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace {
// Round to the nearest integer, halves to the even neighbour (the default rounding mode).
int RoundEven(double x)
{
    // Under the default rounding mode, 2.5 becomes 2 and 3.5 becomes 4.
    return int(std::nearbyint(x));
}

QImage To24Bit(const QImage& image)
{
    // BGR888 stores each pixel as three bytes in blue, green, red order. ForEachPixel, PixelColor
    // and PutColorBGR rely on that layout. Alpha is lost in the conversion.
    return image.format() == QImage::Format_BGR888 ? image : image.convertToFormat(QImage::Format_BGR888);
}

QImage NewBitmap(int width, int height, TColor fill)
{
    // Negative sizes are clamped to 0, which yields a null image; callers test for that.
    QImage image(std::max(width, 0), std::max(height, 0), QImage::Format_ARGB32_Premultiplied);
    image.fill(fill == clNone ? QColor(Qt::transparent) : ColorToQColor(fill));
    return image;
}

// Icon drawn at (0, 0) onto Target after Target has taken the icon's size; what Target
// held stays beneath the icon's transparent parts.
void DrawIconOnto(const QImage& icon, QImage& target)
{
    // The result takes the icon's size. The old target is copied in Source mode so its alpha
    // carries over exactly. The icon then goes on top with normal blending. An empty icon leaves
    // the target null.
    QImage result = NewBitmap(icon.width(), icon.height(), clNone);
    if (!result.isNull()) {
        QPainter painter(&result);
        if (!target.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(0, 0, target);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        painter.drawImage(0, 0, icon);
    }
    target = result;
}

// Plain rectangle copies: the source pixels replace the target's, alpha included.
void CopyRect(QPainter& painter, int x, int y, const QImage& source, int sx, int sy, int w, int h)
{
    // A zero-width border, for example, copies nothing.
    if (w > 0 && h > 0)
        painter.drawImage(QPoint(x, y), source, QRect(sx, sy, w, h));
}

// The system colours as the palette of this desktop knows them.
QColor PaletteColor(int index)
{
    // The index is the low byte of a system colour. Indices with no case here, such as 25 or
    // anything above 30, give black.
    const QPalette palette = QApplication::palette();
    switch (index) {
    case 0: return palette.color(QPalette::Button);     // scroll bar
    case 1: return palette.color(QPalette::Window);     // desktop
    case 2: return palette.color(QPalette::Highlight);  // active caption
    case 3: return palette.color(QPalette::Inactive, QPalette::Highlight);
    case 4: return palette.color(QPalette::Window);           // menu
    case 5: return palette.color(QPalette::Base);             // window
    case 6: return palette.color(QPalette::Shadow);           // window frame
    case 7: return palette.color(QPalette::WindowText);       // menu text
    case 8: return palette.color(QPalette::Text);             // window text
    case 9: return palette.color(QPalette::HighlightedText);  // caption text
    case 10: return palette.color(QPalette::Window);          // active border
    case 11: return palette.color(QPalette::Window);          // inactive border
    case 12: return palette.color(QPalette::Dark);            // application work space
    case 13: return palette.color(QPalette::Highlight);
    case 14: return palette.color(QPalette::HighlightedText);
    case 15: return palette.color(QPalette::Button);  // button face
    case 16: return palette.color(QPalette::Dark);    // button shadow
    case 17: return palette.color(QPalette::Disabled, QPalette::Text);
    case 18: return palette.color(QPalette::ButtonText);
    case 19: return palette.color(QPalette::Inactive, QPalette::HighlightedText);
    case 20: return palette.color(QPalette::Light);     // button highlight
    case 21: return palette.color(QPalette::Shadow);    // 3D dark shadow
    case 22: return palette.color(QPalette::Midlight);  // 3D light
    case 23: return palette.color(QPalette::ToolTipText);
    case 24: return palette.color(QPalette::ToolTipBase);
    case 26: return palette.color(QPalette::Link);  // hot-tracked item
    case 27: return palette.color(QPalette::Highlight);
    case 28: return palette.color(QPalette::Inactive, QPalette::Highlight);
    case 29: return palette.color(QPalette::Highlight);  // menu highlight
    case 30: return palette.color(QPalette::Window);     // menu bar
    default: return QColor(Qt::black);                   // no such system colour
    }
}

QString HexChannels(int a, int b, int c)
{
    // Two upper-case hex digits per channel: 255, 8, 0 gives "FF0800".
    return QStringLiteral("%1%2%3")
        .arg(a, 2, 16, QLatin1Char('0'))
        .arg(b, 2, 16, QLatin1Char('0'))
        .arg(c, 2, 16, QLatin1Char('0'))
        .toUpper();
}

// Walks every pixel of a 24-bit bitmap as blue, green, red bytes.
template <class F>
void ForEachPixel(QImage& bitmap, F&& visit)
{
    for (int y = 0; y < bitmap.height(); ++y) {
        // The scan line is fetched anew for each row, so padding at the end of a row is never
        // walked.
        uchar* pixel = bitmap.scanLine(y);
        for (int x = 0; x < bitmap.width(); ++x, pixel += 3)
            visit(pixel);
    }
}

// Makes the bitmap 24-bit and adds Delta to every colour byte, kept within 0..255.
void AddToColorBytes(QImage& bitmap, int delta)
{
    bitmap = To24Bit(bitmap);
    if (delta == 0)
        return;
    ForEachPixel(bitmap, [delta](uchar* pixel) {
        for (int k = 0; k < 3; ++k)
            pixel[k] = uchar(std::clamp(pixel[k] + delta, 0, 255));
    });
}

TColor PixelColor(const uchar* pixel)
{
    // Bytes arrive as blue, green, red, so the red value is at index 2.
    return RGBColor(pixel[2], pixel[1], pixel[0]);
}

// ---- the resampler -------------------------------------------------------------------

double Lanczos3(double x)
{
    // sinc(0) is defined as 1 to avoid dividing by zero.
    const auto sinc = [](double v) {
        if (v == 0)
            return 1.0;
        v *= std::numbers::pi;
        return std::sin(v) / v;
    };
    x = std::abs(x);
    // The kernel is sinc(x) * sinc(x / 3) inside |x| < 3 and zero outside.
    return x < 3 ? sinc(x) * sinc(x / 3) : 0.0;
}

struct TContributor {
    int Pixel;
    int Weight;  // fixed point, 256 = 1
};

// For each target position the source positions and weights: the filter is centred on
// i / scale with scale = (target − 1) / (source − 1) and widened when shrinking; source
// positions outside the picture are mirrored back into it.
std::vector<std::vector<TContributor>> Contributions(int sourceSize, int targetSize)
{
    constexpr double radius = 3.0;
    // Mapping size - 1 onto size - 1 aligns the first and last pixels of source and target. With
    // source 5 and target 9, scale is 2, so target pixel 4 is centred on source pixel 2. A size of
    // 1 would divide by zero, so the plain ratio is used then.
    const double scale = sourceSize == 1 || targetSize == 1 ? double(targetSize) / sourceSize
                                                            : double(targetSize - 1) / (sourceSize - 1);
    std::vector<std::vector<TContributor>> list(static_cast<size_t>(targetSize));
    const bool shrink = scale < 1;
    // When shrinking, the kernel is stretched by 1 / scale and its values multiplied by scale.
    // Each target pixel then averages more source pixels while the weights still sum to about 256.
    // From 9 to 5 pixels, scale is 0.5 and the reach is 6 source pixels.
    const double width = shrink ? radius / scale : radius;
    for (int i = 0; i < targetSize; ++i) {
        const double center = i / scale;
        const int left = int(std::floor(center - width));
        const int right = int(std::ceil(center + width));
        for (int j = left; j <= right; ++j) {
            const double f = shrink ? Lanczos3((center - j) * scale) * scale : Lanczos3(center - j);
            // Weights are rounded to 1/256 steps. Contributions that round to zero are dropped,
            // which keeps the lists short at the kernel's tails.
            const int weight = RoundEven(f * 256);
            if (weight == 0)
                continue;
            // Reflection about the edges: j = -1 reads pixel 1, and with sourceSize 5, j = 6 reads
            // pixel 3.
            int n = j < 0 ? -j : j >= sourceSize ? 2 * sourceSize - j - 1 : j;
            // Very small pictures would mirror past the other edge.
            n = std::clamp(n, 0, sourceSize - 1);
            list[size_t(i)].push_back({n, weight});
        }
    }
    return list;
}

// One pass: Lines lines of Count pixels each, read with the given steps (in pixels).
void ResamplePass(const QRgb* source, int sourceCount, int sourceStep, int sourceLineStep, QRgb* target, int targetStep,
                  int targetLineStep, int lines, const std::vector<std::vector<TContributor>>& contributions)
{
    for (int line = 0; line < lines; ++line) {
        // The pixel step and line step let one routine walk rows (pixel step 1) or columns (pixel
        // step one line width).
        const QRgb* in = source + qsizetype(line) * sourceLineStep;
        QRgb* out = target + qsizetype(line) * targetLineStep;
        for (size_t i = 0; i < contributions.size(); ++i) {
            int sum[4] = {0, 0, 0, 0};
            for (const TContributor& c : contributions[i]) {
                Q_ASSERT(c.Pixel < sourceCount);
                const QRgb p = in[qsizetype(c.Pixel) * sourceStep];
                // Sums hold byte × weight products in int, still in 256ths.
                sum[0] += qAlpha(p) * c.Weight;
                sum[1] += qRed(p) * c.Weight;
                sum[2] += qGreen(p) * c.Weight;
                sum[3] += qBlue(p) * c.Weight;
            }
            int v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = std::clamp(sum[k] / 256, 0, 255);
            // Premultiplied colours may not exceed their alpha.
            for (int k = 1; k < 4; ++k)
                v[k] = std::min(v[k], v[0]);
            // qRgba takes red, green, blue, then alpha, so v[0] goes last.
            out[qsizetype(i) * targetStep] = qRgba(v[1], v[2], v[3], v[0]);
        }
    }
}
}  // namespace

// ---- Colours and their texts -------------------------------------------------------------

TColor SysColorToRGB(TColor color)
{
    // A negative TColor names a system colour, whose low byte selects the palette entry.
    // Non-negative values are returned unchanged.
    if (color < 0)
        return QColorToColor(PaletteColor(color & 0xFF));
    return color;
}

QColor ColorToQColor(TColor color)
{
    if (color == clNone)
        return QColor(Qt::transparent);
    const TColor rgb = SysColorToRGB(color);
    return QColor(GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

TColor QColorToColor(const QColor& color)
{
    return RGBColor(color.red(), color.green(), color.blue());
}

void SetWidgetColor(QWidget* widget, TColor color)
{
    QPalette palette = widget->palette();
    palette.setColor(widget->backgroundRole(), ColorToQColor(color));
    widget->setPalette(palette);
    widget->setAutoFillBackground(true);
}

QString ColorToRGBText(TColor color)
{
    const TColor c = SysColorToRGB(color);
    // Red, green, blue order; ColorToBGRText below reverses it. Red FF, green 80, blue 00 gives
    // "FF8000" here and "0080FF" there.
    return HexChannels(GetRValue(c), GetGValue(c), GetBValue(c));
}

QString ColorToBGRText(TColor color)
{
    const TColor c = SysColorToRGB(color);
    return HexChannels(GetBValue(c), GetGValue(c), GetRValue(c));
}

TColor BGRTextToColor(const QString& text)
{
    // The text is read as blue, green, red pairs. Only the first six characters are used, and
    // shorter text raises EConvertError.
    if (text.size() < 6)
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Farbwert").arg(text));
    const int b = HexStrToInt(text.mid(0, 2));
    const int g = HexStrToInt(text.mid(2, 2));
    const int r = HexStrToInt(text.mid(4, 2));
    return RGBColor(r, g, b);
}

TColor BGRTextToColorDef(const QString& text, TColor def)
{
    // Short text returns the default without raising. An EConvertError from the conversion also
    // gives the default; other exceptions pass through.
    if (text.size() < 6)
        return def;
    try {
        return BGRTextToColor(text);
    } catch (const EConvertError&) {
        return def;
    }
}

TColor BlendColors(TColor color1, TColor color2, int color1Percent)
{
    if (color1Percent < 0 || color1Percent > 100)
        throw EConvertError(QStringLiteral("Color1Percent %1 muss zwischen 0 und 100 liegen!").arg(color1Percent));
    const TColor c1 = SysColorToRGB(color1);
    const TColor c2 = SysColorToRGB(color2);
    const double p = color1Percent / 100.0;
    // With p = 0.08, a = 0 and b = 200, the result is round(184.0) = 184.
    const auto mix = [p](int a, int b) { return RoundEven(p * a + (1 - p) * b); };
    return RGBColor(mix(GetRValue(c1), GetRValue(c2)), mix(GetGValue(c1), GetGValue(c2)),
                    mix(GetBValue(c1), GetBValue(c2)));
}

TColor GrayedColor(TColor color)
{
    const TColor c = SysColorToRGB(color);
    // Half the channel average plus 96 keeps every result within 96..223: black gives 96, white
    // gives 127 + 96 = 223.
    const int v = ((GetRValue(c) + GetGValue(c) + GetBValue(c)) / 3) / 2 + 96;
    return RGBColor(v, v, v);
}

void PutColorBGR(TColor color, uchar* pixel)
{
    const TColor c = SysColorToRGB(color);
    pixel[0] = uchar(GetBValue(c));
    pixel[1] = uchar(GetGValue(c));
    pixel[2] = uchar(GetRValue(c));
}

// ---- HSL ----------------------------------------------------------------------------------

void RGBToHSL(TColor color, double& h, double& s, double& l)
{
    const TColor c = SysColorToRGB(color);
    // RGBBytesToHSL takes its outputs in l, s, h order, the reverse of this function's parameters.
    RGBBytesToHSL(GetRValue(c), GetGValue(c), GetBValue(c), l, s, h);
}

void RGBBytesToHSL(int r, int g, int b, double& l, double& s, double& h)
{
    const double rf = r / 255.0;
    const double gf = g / 255.0;
    const double bf = b / 255.0;
    const double max = std::max({rf, gf, bf});
    const double min = std::min({rf, gf, bf});
    l = (max + min) / 2;
    // Greys have no hue or saturation; both are set to 0, and only the lightness counts.
    if (max == min) {
        h = 0;
        s = 0;
        return;
    }
    const double d = max - min;
    s = l < 0.5 ? d / (max + min) : d / (2 - max - min);
    // The hue is measured as a sector offset from whichever channel is largest; a tie between
    // channels takes red first, then green.
    if (max == rf)
        h = (gf - bf) / d;
    else if (max == gf)
        h = (bf - rf) / d + 2;
    else
        h = (rf - gf) / d + 4;
    // Dividing by 6 turns sectors into a fraction of a full turn; negatives wrap into 0..1.
    // Magenta (255, 0, 255) gives -1 / 6, which becomes 5 / 6.
    h /= 6;
    if (h < 0)
        h += 1;
}

int HueToRGB(double p, double q, double hue)
{
    // Callers shift the hue by at most one third, so a single wrap brings it into 0..1.
    if (hue < 0)
        hue += 1;
    else if (hue > 1)
        hue -= 1;
    double v;
    if (6 * hue < 1)
        v = p + (q - p) * 6 * hue;
    else if (2 * hue < 1)
        v = q;
    else if (3 * hue < 2)
        v = p + (q - p) * (2.0 / 3 - hue) * 6;
    else
        v = p;
    return RoundEven(v * 255);
}

TColor HSLToRGB(double h, double s, double l)
{
    l = std::clamp(l, 0.0, 1.0);
    if (s == 0) {
        const int v = RoundEven(l * 255);
        return RGBColor(v, v, v);
    }
    // q and p are the upper and lower channel bounds for this lightness and saturation. HueToRGB
    // interpolates between them by hue.
    const double q = l <= 0.5 ? l * (1 + s) : l + s - l * s;
    const double p = 2 * l - q;
    // Red is sampled one third of a turn ahead of the hue and blue one third behind it.
    return RGBColor(HueToRGB(p, q, h + 1.0 / 3), HueToRGB(p, q, h), HueToRGB(p, q, h - 1.0 / 3));
}

// ---- Bitmaps ------------------------------------------------------------------------------

void ColorizeBitmap(QImage& bitmap, TColor color, TColor color2, TColor transparentColor)
{
    const TColor base = SysColorToRGB(color);
    const bool mix = color2 != clNone;
    const TColor second = mix ? SysColorToRGB(color2) : clNone;
    const bool skip = transparentColor != clNone;
    const TColor transparent = skip ? SysColorToRGB(transparentColor) : clNone;

    bitmap = To24Bit(bitmap);
    double h, s, l;
    // Every pixel takes the base colour's hue and saturation but keeps its own lightness, so grey
    // shades become shades of the base colour. An optional second colour is then mixed in half and
    // half. Pixels equal to the transparent colour are left untouched.
    RGBToHSL(base, h, s, l);
    ForEachPixel(bitmap, [&](uchar* pixel) {
        const TColor old = PixelColor(pixel);
        if (skip && old == transparent)
            return;
        double ph, ps, pl;
        RGBBytesToHSL(pixel[2], pixel[1], pixel[0], pl, ps, ph);
        TColor result = HSLToRGB(h, s, pl);
        if (mix)
            result = BlendColors(result, second, 50);
        PutColorBGR(result, pixel);
    });
}

void LightenBitmap(QImage& bitmap, int amount)
{
    // Negative amounts count as 0, so this never darkens; DarkenBitmap never lightens.
    AddToColorBytes(bitmap, std::max(amount, 0));
}

void DarkenBitmap(QImage& bitmap, int amount)
{
    AddToColorBytes(bitmap, -std::max(amount, 0));
}

void AddDisabledGlyph(QAbstractButton* button, bool force)
{
    if (!button)
        return;
    const QIcon icon = button->icon();
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // A button with no icon, or no normal-state sizes, is left as it is.
    if (icon.isNull() || sizes.isEmpty())
        return;
    // An icon that already has disabled pixmaps is kept unless force is set.
    if (!force && !icon.availableSizes(QIcon::Disabled, QIcon::Off).isEmpty())
        return;
    QIcon result;
    for (const QSize& size : sizes) {
        const QPixmap normal = icon.pixmap(size, QIcon::Normal, QIcon::Off);
        if (normal.width() < 1)
            continue;
        // Glyphs here carry their transparency in an alpha channel, which the 24-bit
        // recolouring drops; it is put back afterwards.
        const QImage original = normal.toImage().convertToFormat(QImage::Format_ARGB32);
        QImage disabled = original;
        // The button-face hue at each pixel's lightness, then mixed half with white.
        ColorizeBitmap(disabled, clBtnFace, clWhite, clNone);
        disabled = disabled.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < disabled.height(); ++y) {
            const auto* from = reinterpret_cast<const QRgb*>(original.constScanLine(y));
            auto* to = reinterpret_cast<QRgb*>(disabled.scanLine(y));
            for (int x = 0; x < disabled.width(); ++x)
                to[x] = (to[x] & 0x00FFFFFF) | (from[x] & 0xFF000000);
        }
        result.addPixmap(normal, QIcon::Normal, QIcon::Off);
        result.addPixmap(QPixmap::fromImage(disabled), QIcon::Disabled, QIcon::Off);
    }
    // When every pixmap was skipped, the button keeps its icon.
    if (!result.isNull())
        button->setIcon(result);
}

void GraphicToBitmap(const QImage& graphic, QImage& target)
{
    target = graphic;
}

void GraphicToBitmap(const QIcon& graphic, QImage& target)
{
    QSize largest;
    // The size with the largest area is used. An icon without sizes leaves the target null.
    for (const QSize& size : graphic.availableSizes())
        if (size.width() * size.height() > largest.width() * largest.height())
            largest = size;
    if (graphic.isNull() || largest.isEmpty())
        target = QImage();
    else
        DrawIconOnto(graphic.pixmap(largest).toImage(), target);
}

void LoadBitmapFromFile(const QString& fileName, QImage& bitmap)
{
    const QByteArray bytes = ReadFileBytes(fileName);
    QImage image;
    // The format is detected from the contents. A failure raises one of two messages: one for an
    // extension no reader supports, one for a supported extension with unreadable data.
    if (!image.loadFromData(bytes)) {
        const QString ext = QFileInfo(fileName).suffix();
        if (!QImageReader::supportedImageFormats().contains(ext.toLower().toLatin1()))
            throw EInvalidGraphic(QStringLiteral("Unbekannte Bilddateierweiterung (.%1)").arg(ext));
        throw EInvalidGraphic(QStringLiteral("Ungültiges Bild"));
    }
    GraphicToBitmap(image, bitmap);
}

void NineSliceTile(const QImage& graphic, QImage& bitmap, int fillLeft, TColor backColor, int borderBottom,
                   int borderTop, int borderRight, int borderLeft, int width, int height, int fillTop)
{
    QImage source;
    GraphicToBitmap(graphic, source);
    bitmap = NewBitmap(width, height, clNone);
    if (bitmap.isNull())
        return;
    QPainter painter(&bitmap);
    // The rectangle runs from (fillLeft, fillTop) to the bottom-right pixel, both corners
    // included.
    if (backColor != clNone)
        painter.fillRect(QRect(QPoint(fillLeft, fillTop), QPoint(width - 1, height - 1)), ColorToQColor(backColor));
    if (source.isNull())
        return;
    // In Source mode the copies replace pixels, alpha included, so transparent parts of the
    // graphic also clear the back colour beneath them.
    painter.setCompositionMode(QPainter::CompositionMode_Source);

    const int innerWidth = width - borderLeft - borderRight;
    const int innerHeight = height - borderTop - borderBottom;
    const int srcInnerWidth = source.width() - borderLeft - borderRight;
    const int srcInnerHeight = source.height() - borderTop - borderBottom;
    // One extra tile lets the last partial tile reach the edge. An inner width of 100 with
    // 30-pixel tiles draws 4 tiles, covering 120 pixels.
    const int across = srcInnerWidth > 0 ? innerWidth / srcInnerWidth + 1 : 0;
    const int down = srcInnerHeight > 0 ? innerHeight / srcInnerHeight + 1 : 0;
    const int srcRight = source.width() - borderRight;
    const int srcBottom = source.height() - borderBottom;

    // The centre, overflowing to the right and below; the borders drawn later cover that.
    if (srcInnerWidth > 0 && srcInnerHeight > 0)
        for (int row = 0; row < down; ++row)
            for (int col = 0; col < across; ++col)
                CopyRect(painter, borderLeft + col * srcInnerWidth, borderTop + row * srcInnerHeight, source,
                         borderLeft, borderTop, srcInnerWidth, srcInnerHeight);
    if (srcInnerHeight > 0)
        for (int row = 0; row < down; ++row) {
            const int y = borderTop + row * srcInnerHeight;
            CopyRect(painter, 0, y, source, 0, borderTop, borderLeft, srcInnerHeight);
            CopyRect(painter, width - borderRight, y, source, srcRight, borderTop, borderRight, srcInnerHeight);
        }
    if (srcInnerWidth > 0)
        for (int col = 0; col < across; ++col) {
            const int x = borderLeft + col * srcInnerWidth;
            CopyRect(painter, x, 0, source, borderLeft, 0, srcInnerWidth, borderTop);
            CopyRect(painter, x, height - borderBottom, source, borderLeft, srcBottom, srcInnerWidth, borderBottom);
        }
    // Corners come last, so they cover the edge strips' overflow.
    CopyRect(painter, 0, 0, source, 0, 0, borderLeft, borderTop);
    CopyRect(painter, width - borderRight, 0, source, srcRight, 0, borderRight, borderTop);
    CopyRect(painter, 0, height - borderBottom, source, 0, srcBottom, borderLeft, borderBottom);
    CopyRect(painter, width - borderRight, height - borderBottom, source, srcRight, srcBottom, borderRight,
             borderBottom);
}

void ImageListGlyph(const TImageList& imageList, int index, TColor backColor, QImage& bitmap)
{
    // The bitmap takes the image list's size and the back colour, and the glyph is drawn over it.
    bitmap = NewBitmap(imageList.Width(), imageList.Height(), backColor);
    if (bitmap.isNull())
        return;
    QPainter painter(&bitmap);
    imageList.Draw(painter, 0, 0, index);
}

QImage ResampleLanczos3(const QImage& source, int width, int height)
{
    if (source.isNull() || width <= 0 || height <= 0)
        return QImage();
    // Premultiplied pixels keep transparent areas from bleeding their colour into neighbours
    // during filtering.
    const QImage src = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Horizontal pass into a work image of the target's width and the source's height,
    // then the vertical pass into the target.
    QImage work(width, src.height(), QImage::Format_ARGB32_Premultiplied);
    QImage target(width, height, QImage::Format_ARGB32_Premultiplied);
    const auto* srcBits = reinterpret_cast<const QRgb*>(src.constBits());
    auto* workBits = reinterpret_cast<QRgb*>(work.bits());
    auto* targetBits = reinterpret_cast<QRgb*>(target.bits());
    const int srcLine = int(src.bytesPerLine() / 4);
    const int workLine = int(work.bytesPerLine() / 4);
    const int targetLine = int(target.bytesPerLine() / 4);
    // The horizontal pass treats each of the source's rows as a line with pixel step 1.
    ResamplePass(srcBits, src.width(), 1, srcLine, workBits, 1, workLine, src.height(),
                 Contributions(src.width(), width));
    // The vertical pass treats each of the work image's columns as a line whose pixel step is a
    // whole work line.
    ResamplePass(workBits, src.height(), workLine, 1, targetBits, targetLine, 1, width,
                 Contributions(src.height(), height));
    return target;
}

void IconToBitmap(const QImage& icon, QImage& bitmap, int width, TColor backColor, int height)
{
    // Equal sizes skip resampling, and the icon is composed over the existing bitmap.
    if (icon.width() == width && icon.height() == height) {
        DrawIconOnto(icon, bitmap);
        return;
    }
    // Half away from zero; the value is never negative.
    const int margin = int(std::abs(width - icon.width()) / 11.0 + 0.5);
    QImage work = NewBitmap(icon.width() + 2 * margin, icon.height() + 2 * margin, backColor);
    {
        QPainter painter(&work);
        painter.drawImage(margin, margin, icon);
    }
    bitmap = ResampleLanczos3(work, width, height);
}

QImage GetMsgIconHandle(TMsgDlgType kind, int size)
{
    const char* themeName;
    QStyle::StandardPixmap standard;
    switch (kind) {
    case TMsgDlgType::mtWarning:
        themeName = "dialog-warning";
        standard = QStyle::SP_MessageBoxWarning;
        break;
    case TMsgDlgType::mtError:
        themeName = "dialog-error";
        standard = QStyle::SP_MessageBoxCritical;
        break;
    case TMsgDlgType::mtConfirmation:
        themeName = "dialog-question";
        standard = QStyle::SP_MessageBoxQuestion;
        break;
    default:
        themeName = "dialog-information";
        standard = QStyle::SP_MessageBoxInformation;
        break;
    }
    // The theme is asked only for 16 or 32 pixels, and its result is not scaled. A size of 24
    // fetches 32, which DrawMsgIcon later resamples.
    const int stockSize = size <= 16 ? 16 : 32;
    const QIcon stock = QIcon::fromTheme(QString::fromLatin1(themeName));
    if (!stock.isNull()) {
        const QPixmap pixmap = stock.pixmap(stockSize, stockSize);
        if (!pixmap.isNull())
            return pixmap.toImage();
    }
    // The toolkit's own icon, scaled when it has no picture of that size.
    if (size <= 0)
        return QImage();
    QImage own = QApplication::style()->standardIcon(standard).pixmap(size, size).toImage();
    if (!own.isNull() && own.size() != QSize(size, size))
        own = own.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return own;
}

void DrawMsgIcon(QImage& bitmap, TColor backColor, TMsgDlgType kind, int size)
{
    bitmap = NewBitmap(size, size, backColor);
    IconToBitmap(GetMsgIconHandle(kind, size), bitmap, size, backColor, size);
}

void GetFileTypeIcon(const QString& fileName, QImage& icon)
{
    // The type is chosen from the file name's extension only; the file is not read. The lookup
    // falls back from the specific icon to the generic one, then to the style's file icon.
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QIcon found = QIcon::fromTheme(type.iconName());
    if (found.isNull())
        found = QIcon::fromTheme(type.genericIconName());
    if (found.isNull())
        found = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    const QPixmap pixmap = found.pixmap(small, small);
    // When no pixmap can be made, the icon keeps its previous content.
    if (!pixmap.isNull())
        icon = pixmap.toImage();
}

void ImageListFromStrips(TImageList& imageList, const QImage& imageStrip, const QImage& maskStrip)
{
    imageList.Clear();
    if (imageStrip.isNull())
        return;
    // The number of cells is the top-left pixel's colour read as a TColor integer. Cells are
    // numbered from 1, so cell 0, which holds that pixel, is never added.
    const int count = QColorToColor(imageStrip.pixelColor(0, 0));
    if (count <= 0)
        return;
    const int oldAllocBy = imageList.AllocBy();
    // The list's growth step is raised to at least count + 1 (minimum 4) while adding, then
    // restored.
    imageList.SetAllocBy(std::max(count + 1, 4));
    const int w = imageList.Width();
    const int h = imageList.Height();
    const auto cell = [w, h](const QImage& strip, int index) {
        QImage result(w, h, QImage::Format_ARGB32);
        result.fill(Qt::white);
        // Cells run row by row across the strip. A 64-pixel-wide strip of 16-pixel cells has 4
        // columns, so cell 5 sits at column 1, row 1. A strip narrower than one cell yields plain
        // white cells.
        const int columns = w > 0 ? strip.width() / w : 0;
        if (columns > 0) {
            QPainter painter(&result);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            CopyRect(painter, 0, 0, strip, (index % columns) * w, (index / columns) * h, w, h);
        }
        return result;
    };
    for (int i = 0; i < count; ++i)
        imageList.Add(cell(imageStrip, i + 1), maskStrip.isNull() ? QImage() : cell(maskStrip, i + 1));
    imageList.SetAllocBy(oldAllocBy);
}

bool CaptureWindow(QImage& bitmap, QWidget* window)
{
    // A null window gives a null image; the result is true in both cases.
    bitmap = window ? window->grab().toImage() : QImage();
    return true;
}
