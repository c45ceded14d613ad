#pragma once
// Colours, bitmaps and icons: colour texts, mixing and greying, the HSL model,
// recolouring and lightening of bitmaps, the nine-part tiling of button images, message
// and file-type icons, image lists cut from picture strips and window captures.
//
// Colours are the platform's 32-bit values $00BBGGRR (red in the low byte); negative
// values are system colours whose low byte is the system colour index, resolved through
// the application's palette; clNone means that no colour is given.
// Bitmaps are QImages; a "24-bit bitmap" is QImage::Format_BGR888, whose pixels are the
// three bytes blue, green, red.

#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"

#include <QColor>
#include <QImage>
#include <QString>

class QAbstractButton;
class QIcon;
class QWidget;
class TImageList;

using TColor = qint32;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;

constexpr TColor clBlack = 0x000000;
constexpr TColor clMaroon = 0x000080;
constexpr TColor clGreen = 0x008000;
constexpr TColor clOlive = 0x008080;
constexpr TColor clNavy = 0x800000;
constexpr TColor clPurple = 0x800080;
constexpr TColor clTeal = 0x808000;
constexpr TColor clGray = 0x808080;
constexpr TColor clSilver = 0xC0C0C0;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clLime = 0x00FF00;
constexpr TColor clYellow = 0x00FFFF;
constexpr TColor clBlue = 0xFF0000;
constexpr TColor clFuchsia = 0xFF00FF;
constexpr TColor clAqua = 0xFFFF00;
constexpr TColor clWhite = 0xFFFFFF;

// System colours: the flag in the top byte and the system colour index.
constexpr TColor SystemColor(int index)
{
    return TColor(0xFF000000u | unsigned(index));
}
constexpr TColor clScrollBar = SystemColor(0);
constexpr TColor clBackground = SystemColor(1);
constexpr TColor clActiveCaption = SystemColor(2);
constexpr TColor clInactiveCaption = SystemColor(3);
constexpr TColor clMenu = SystemColor(4);
constexpr TColor clWindow = SystemColor(5);
constexpr TColor clWindowFrame = SystemColor(6);
constexpr TColor clMenuText = SystemColor(7);
constexpr TColor clWindowText = SystemColor(8);
constexpr TColor clCaptionText = SystemColor(9);
constexpr TColor clActiveBorder = SystemColor(10);
constexpr TColor clInactiveBorder = SystemColor(11);
constexpr TColor clAppWorkSpace = SystemColor(12);
constexpr TColor clHighlight = SystemColor(13);
constexpr TColor clHighlightText = SystemColor(14);
constexpr TColor clBtnFace = SystemColor(15);
constexpr TColor clBtnShadow = SystemColor(16);
constexpr TColor clGrayText = SystemColor(17);
constexpr TColor clBtnText = SystemColor(18);
constexpr TColor clInactiveCaptionText = SystemColor(19);
constexpr TColor clBtnHighlight = SystemColor(20);
constexpr TColor cl3DDkShadow = SystemColor(21);
constexpr TColor cl3DLight = SystemColor(22);
constexpr TColor clInfoText = SystemColor(23);
constexpr TColor clInfoBk = SystemColor(24);
constexpr TColor clHotLight = SystemColor(26);
constexpr TColor clGradientActiveCaption = SystemColor(27);
constexpr TColor clGradientInactiveCaption = SystemColor(28);
constexpr TColor clMenuHighlight = SystemColor(29);
constexpr TColor clMenuBar = SystemColor(30);

constexpr TColor RGBColor(int r, int g, int b)
{
    return TColor((unsigned(r) & 0xFF) | ((unsigned(g) & 0xFF) << 8) | ((unsigned(b) & 0xFF) << 16));
}
constexpr int GetRValue(TColor c)
{
    return c & 0xFF;
}
constexpr int GetGValue(TColor c)
{
    return (c >> 8) & 0xFF;
}
constexpr int GetBValue(TColor c)
{
    return (c >> 16) & 0xFF;
}

// The picture files the platform cannot read ("Ungültiges Bild", "Unbekannte
// Bilddateierweiterung (.%s)").
MIRK_EXCEPTION_CLASS(EInvalidGraphic, Exception)

// ---- Colours and their texts -------------------------------------------------------------

// The current RGB value of a system colour (through the application's palette); other
// colours unchanged.
TColor SysColorToRGB(TColor color);
// Qt's colour for a colour value (system colours resolved); clNone gives a transparent
// colour.
QColor ColorToQColor(TColor color);
TColor QColorToColor(const QColor& color);
// The colour setting of a form resource: the widget's background (its background role)
// becomes the colour and is filled.
void SetWidgetColor(QWidget* widget, TColor color);

// RRGGBB and BBGGRR: six upper-case hexadecimal digits.
QString ColorToRGBText(TColor color);
QString ColorToBGRText(TColor color);
// The colour of the first six characters read as BBGGRR; EConvertError for a pair that
// is not hexadecimal (or a text of fewer than six characters).
TColor BGRTextToColor(const QString& text);
// BGRTextToColor, or Default when the text is shorter than 6 characters or does not convert.
TColor BGRTextToColorDef(const QString& text, TColor def);

// Each channel Round(p × c1 + (1 − p) × c2), p = Color1Percent / 100, halves to even;
// EConvertError "Color1Percent %d muss zwischen 0 und 100 liegen!" outside 0..100.
TColor BlendColors(TColor color1, TColor color2, int color1Percent);
// The light grey RGB(v, v, v), v = ((R + G + B) div 3) div 2 + 96.
TColor GrayedColor(TColor color);
// Writes the colour into a 24-bit pixel: the bytes blue, green, red.
void PutColorBGR(TColor color, uchar* pixel);

// ---- HSL ----------------------------------------------------------------------------------
// Doubles from 0 to 1; the hue 0..1 stands for 0..360 degrees.

void RGBToHSL(TColor color, double& h, double& s, double& l);
void RGBBytesToHSL(int r, int g, int b, double& l, double& s, double& h);
TColor HSLToRGB(double h, double s, double l);
// One channel from the intermediate values P and Q and a hue, scaled to 0..255.
int HueToRGB(double p, double q, double hue);

// ---- Bitmaps ------------------------------------------------------------------------------

// Makes the bitmap 24-bit and gives every pixel that differs from TransparentColor
// Color's hue and saturation with the pixel's own lightness, mixed half and half with
// Color2; clNone for Color2 or TransparentColor leaves that step out.
void ColorizeBitmap(QImage& bitmap, TColor color, TColor color2, TColor transparentColor);
// Make the bitmap 24-bit; a positive Amount is added to (subtracted from) every colour
// byte, capped at 255 (floored at 0).
void LightenBitmap(QImage& bitmap, int amount);
void DarkenBitmap(QImage& bitmap, int amount);

// A button with an icon is the platform's bit button: its disabled look is the icon's
// pixmap for the disabled mode. Unless Force, only an icon that has no disabled pixmap of
// its own gets one: the normal pixmap recoloured with the button-face colour and white.
void AddDisabledGlyph(QAbstractButton* button, bool force);

// Target becomes the picture (a null picture gives a null bitmap). An icon is taken at
// its largest size and drawn onto Target after Target has taken that size, so what
// Target held shows through the icon's transparent parts.
void GraphicToBitmap(const QImage& graphic, QImage& target);
void GraphicToBitmap(const QIcon& graphic, QImage& target);
// Loads a picture of any format Qt reads. EFOpenError for a file that cannot be opened,
// EInvalidGraphic for one that is not a readable picture.
void LoadBitmapFromFile(const QString& fileName, QImage& bitmap);

// Bitmap (Width × Height) from Graphic, whose border strips keep their size while the
// inner parts are repeated; the rectangle from (FillLeft, FillTop) on is first filled
// with BackColor (clNone: left transparent).
void NineSliceTile(const QImage& graphic, QImage& bitmap, int fillLeft, TColor backColor, int borderBottom,
                   int borderTop, int borderRight, int borderLeft, int width, int height, int fillTop);

// The bitmap takes the list's size, is filled with BackColor and receives image Index.
void ImageListGlyph(const TImageList& imageList, int index, TColor backColor, QImage& bitmap);
// Icon in Width × Height. An icon of that size is drawn onto Bitmap as it stands
// (GraphicToBitmap); otherwise it is drawn with a margin of |Width − icon width| / 11
// (rounded half away from zero) onto BackColor (clNone: transparent) and resampled with
// the Lanczos-3 filter.
void IconToBitmap(const QImage& icon, QImage& bitmap, int width, TColor backColor, int height);
// A Size × Size bitmap filled with BackColor holding the message icon of Kind.
void DrawMsgIcon(QImage& bitmap, TColor backColor, TMsgDlgType kind, int size);
// The message icon of Kind: the desktop theme's icon (16 pixels for a Size up to 16,
// else 32); when the theme has none, Qt's own message-box icon at Size × Size.
QImage GetMsgIconHandle(TMsgDlgType kind, int size);
// The desktop's small icon for the file's type, judged by the name only (the file need
// not exist); Icon stays unchanged when there is none.
void GetFileTypeIcon(const QString& fileName, QImage& icon);
// Fills the list from two strips of cells of the list's size: cell 0's top-left pixel
// (as a colour value) is the number N of images, cells 1 to N are the images and masks.
void ImageListFromStrips(TImageList& imageList, const QImage& imageStrip, const QImage& maskStrip);
// The window's client area as a picture; always true.
bool CaptureWindow(QImage& bitmap, QWidget* window);

// The image resampled to Width × Height with the Lanczos-3 filter (radius 3), two passes
// over premultiplied colours.
QImage ResampleLanczos3(const QImage& source, int width, int height);
