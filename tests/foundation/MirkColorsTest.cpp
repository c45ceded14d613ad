/*
 * Tests the colour helpers: text forms, resolving system colours, blending, greying, HSL
 * conversion, and bitmap work such as colorizing, lightening, nine-slice tiling, image lists from
 * strips, resampling, icons, file loading and window capture. Most tests build small solid images
 * with Solid and read pixels back as TColor through At, so expectations can be written with TColor
 * constants. Alpha checks transparency on its own.
 */
#include "foundation/MirkColors.h"

#include "platform/ImageList.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <gtest/gtest.h>

namespace {
// ARGB32 so that test images can carry transparency.
QImage Solid(int w, int h, QColor color)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TColor At(const QImage& image, int x, int y)
{
    return QColorToColor(image.pixelColor(x, y));
}

int Alpha(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y).alpha();
}
}  // namespace

// ---- colour texts and mixing --------------------------------------------------------------

TEST(MirkColors, TextForms)
{
    struct Case {
        TColor color;
        const char* rgb;
        const char* bgr;
    };
    // ColorToRGBText writes red first and ColorToBGRText blue first, both as six upper-case hex
    // digits; BGRTextToColor reads the blue-first form, so "AB3412" gives blue AB, green 34, red
    // 12.
    const Case cases[] = {
        {clRed, "FF0000", "0000FF"},
        {RGBColor(0x12, 0x34, 0xAB), "1234AB", "AB3412"},
        {clBlack, "000000", "000000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ColorToRGBText(c.color), QString::fromLatin1(c.rgb));
        EXPECT_EQ(ColorToBGRText(c.color), QString::fromLatin1(c.bgr));
        EXPECT_EQ(BGRTextToColor(QString::fromLatin1(c.bgr)), c.color);
    }
    // Only the first six characters count; lower-case digits read as well.
    EXPECT_EQ(BGRTextToColor(QStringLiteral("ab3412XYZ")), RGBColor(0x12, 0x34, 0xAB));
    // A non-hex digit among the first six characters, or fewer than six characters, throws
    // EConvertError.
    EXPECT_THROW(BGRTextToColor(QStringLiteral("00GG00")), EConvertError);
    EXPECT_THROW(BGRTextToColor(QStringLiteral("00FF")), EConvertError);
}

// BGRTextToColorDef returns the default where BGRTextToColor would throw; "0000FF" read blue first
// is pure red.
TEST(MirkColors, BGRTextWithDefault)
{
    const TColor def = clTeal;
    EXPECT_EQ(BGRTextToColorDef(QStringLiteral("0000F"), def), def);   // five characters
    EXPECT_EQ(BGRTextToColorDef(QStringLiteral("ZZZZZZ"), def), def);  // not hexadecimal
    EXPECT_EQ(BGRTextToColorDef(QString(), def), def);
    EXPECT_EQ(BGRTextToColorDef(QStringLiteral("0000FF"), def), clRed);
}

// System colour constants resolve through the application palette (clBtnFace to Button, clWindow
// to Base, clHighlight to Highlight), while plain colours such as clOlive pass through unchanged.
TEST(MirkColors, SystemColoursResolveThroughThePalette)
{
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(SysColorToRGB(clBtnFace), QColorToColor(palette.color(QPalette::Button)));
    EXPECT_EQ(SysColorToRGB(clWindow), QColorToColor(palette.color(QPalette::Base)));
    EXPECT_EQ(SysColorToRGB(clHighlight), QColorToColor(palette.color(QPalette::Highlight)));
    EXPECT_EQ(SysColorToRGB(clOlive), clOlive);
    // QColor::name gives "#rrggbb" in lower case, so the "#" is dropped and the rest is
    // upper-cased to match ColorToRGBText.
    EXPECT_EQ(ColorToRGBText(clWindowText), palette.color(QPalette::Text).name().mid(1).toUpper());
    // Mixing works on the resolved value.
    EXPECT_EQ(BlendColors(clBtnFace, clBlack, 100), SysColorToRGB(clBtnFace));
}

// SetWidgetColor switches on autoFillBackground and stores the resolved colour on the background
// role; grabbing the widget shows that the colour is really painted.
TEST(MirkColors, WidgetColourFillsTheBackground)
{
    QWidget widget;
    widget.resize(4, 4);
    SetWidgetColor(&widget, clWindow);
    EXPECT_TRUE(widget.autoFillBackground());
    EXPECT_EQ(QColorToColor(widget.palette().color(widget.backgroundRole())), SysColorToRGB(clWindow));
    SetWidgetColor(&widget, clTeal);
    EXPECT_EQ(At(widget.grab().toImage(), 3, 3), clTeal);
}

// BlendColors gives the first colour the given percentage per channel and rounds halves to the
// even neighbour: 127.5 becomes 128, 2.5 becomes 2 and 3.5 becomes 4. In the last case 0.3 × 200 =
// 60, 0.3 × 100 + 0.7 × 200 = 170 and 0.3 × 50 + 0.7 × 250 = 190.
TEST(MirkColors, BlendColors)
{
    struct Case {
        TColor c1, c2;
        int percent;
        TColor expected;
    };
    const Case cases[] = {
        {clBlack, clWhite, 50, RGBColor(128, 128, 128)},  // 127.5: the even neighbour
        {clRed, clBlue, 100, clRed},
        {clRed, clBlue, 0, clBlue},
        {RGBColor(10, 0, 0), clBlack, 25, RGBColor(2, 0, 0)},  // 2.5 goes to 2
        {RGBColor(14, 0, 0), clBlack, 25, RGBColor(4, 0, 0)},  // 3.5 goes to 4
        {RGBColor(200, 100, 50), RGBColor(0, 200, 250), 30, RGBColor(60, 170, 190)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BlendColors(c.c1, c.c2, c.percent), c.expected) << c.percent;

    // Percentages outside 0..100 throw EConvertError with the bad value in the message;
    // ADD_FAILURE records the case where nothing is thrown.
    for (const int bad : {101, -1}) {
        try {
            BlendColors(clBlack, clWhite, bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Color1Percent %1 muss zwischen 0 und 100 liegen!").arg(bad));
        }
    }
}

TEST(MirkColors, GrayedColorAndPutColorBGR)
{
    // All three cases fit 96 plus half of the integer channel average: 0 gives 96, 255 gives 96 +
    // 127 = 223, and 60 gives 96 + 30 = 126.
    EXPECT_EQ(GrayedColor(clBlack), RGBColor(96, 96, 96));
    EXPECT_EQ(GrayedColor(clWhite), RGBColor(223, 223, 223));
    EXPECT_EQ(GrayedColor(RGBColor(30, 60, 91)), RGBColor(126, 126, 126));  // 181 div 3 = 60

    // PutColorBGR writes the three bytes in blue, green, red order.
    uchar pixel[3] = {0, 0, 0};
    PutColorBGR(RGBColor(1, 2, 3), pixel);
    EXPECT_EQ(pixel[0], 3);
    EXPECT_EQ(pixel[1], 2);
    EXPECT_EQ(pixel[2], 1);
}

// Hue, saturation and lightness all run from 0 to 1, so blue's hue is 2/3. For (255, 0, 128) the
// hue computed from red comes out as −(128/255)/6 and is wrapped into range by adding 1.
TEST(MirkColors, HSL)
{
    double h, s, l;
    RGBToHSL(clRed, h, s, l);
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(s, 1);
    EXPECT_DOUBLE_EQ(l, 0.5);
    RGBToHSL(clBlue, h, s, l);
    EXPECT_DOUBLE_EQ(h, 2.0 / 3);
    RGBToHSL(RGBColor(255, 0, 128), h, s, l);  // red is largest and blue > green: negative, wrapped
    EXPECT_NEAR(h, 1 - 128.0 / 255 / 6, 1e-12);
    RGBBytesToHSL(64, 64, 64, l, s, h);  // note the order of the results
    // A grey has saturation 0, and its lightness is its channel value over 255.
    EXPECT_DOUBLE_EQ(s, 0);
    EXPECT_DOUBLE_EQ(l, 64 / 255.0);

    EXPECT_EQ(HSLToRGB(0, 0, 0.5), RGBColor(128, 128, 128));  // 127.5 goes to 128
    EXPECT_EQ(HSLToRGB(1.0 / 3, 1, 0.5), clLime);
    EXPECT_EQ(HSLToRGB(0, 1, 1.7), clWhite);  // lightness clamped
    // Converting to HSL and back must give each sample colour exactly, with no rounding drift.
    for (const TColor c : {clRed, clTeal, RGBColor(12, 200, 99), RGBColor(250, 251, 3), RGBColor(77, 33, 150)}) {
        RGBToHSL(c, h, s, l);
        EXPECT_EQ(HSLToRGB(h, s, l), c) << ColorToRGBText(c).toStdString();
    }
}

// ---- bitmaps ------------------------------------------------------------------------------

TEST(MirkColors, ColorizeBitmap)
{
    // Pixel 2 holds the colour that the first call treats as transparent.
    QImage bitmap = Solid(3, 1, Qt::red);
    bitmap.setPixelColor(1, 0, QColor(0, 255, 0));
    bitmap.setPixelColor(2, 0, QColor(10, 20, 30));  // the transparent colour

    QImage grey = bitmap;
    // ColorizeBitmap converts the image to BGR888. With a grey target of saturation 0, each pixel
    // becomes a grey of its own lightness; red and lime both have lightness 0.5, so both become
    // 128. Pixels of the transparent colour are skipped.
    ColorizeBitmap(grey, clGray, clNone, RGBColor(10, 20, 30));
    EXPECT_EQ(grey.format(), QImage::Format_BGR888);
    EXPECT_EQ(At(grey, 0, 0), RGBColor(128, 128, 128));  // saturation 0: grey of its own lightness
    EXPECT_EQ(At(grey, 1, 0), RGBColor(128, 128, 128));
    EXPECT_EQ(At(grey, 2, 0), RGBColor(10, 20, 30));  // untouched

    QImage mixed = bitmap;
    // With clWhite as the second colour the grey 128 ends up halfway to 255, at 191.5; with clNone
    // as the transparent colour every pixel is recoloured, including (10, 20, 30).
    ColorizeBitmap(mixed, clGray, clWhite, clNone);
    EXPECT_EQ(At(mixed, 0, 0), RGBColor(192, 192, 192));  // 191.5 goes to 192
    EXPECT_NE(At(mixed, 2, 0), RGBColor(10, 20, 30));

    QImage blue = Solid(1, 1, QColor(0, 0, 255));
    // Saturation and lightness are kept and the hue is replaced, so pure blue becomes pure red.
    ColorizeBitmap(blue, clRed, clNone, clNone);
    EXPECT_EQ(At(blue, 0, 0), clRed);
}

TEST(MirkColors, LightenAndDarken)
{
    const QImage source = Solid(2, 1, QColor(10, 128, 250));
    // An amount of 0 or less leaves the pixels unchanged, though the image is still converted to
    // BGR888.
    for (const int amount : {0, -5}) {
        QImage a = source;
        LightenBitmap(a, amount);
        EXPECT_EQ(a.format(), QImage::Format_BGR888);
        EXPECT_EQ(At(a, 0, 0), RGBColor(10, 128, 250));
        QImage b = source;
        DarkenBitmap(b, amount);
        EXPECT_EQ(At(b, 1, 0), RGBColor(10, 128, 250));
    }
    QImage light = source;
    LightenBitmap(light, 20);
    // Each channel moves by the amount and is clamped: lightening 250 by 20 gives 255, and
    // darkening 10 by 20 gives 0.
    EXPECT_EQ(At(light, 0, 0), RGBColor(30, 148, 255));
    QImage dark = source;
    DarkenBitmap(dark, 20);
    EXPECT_EQ(At(dark, 0, 0), RGBColor(0, 108, 230));
}

// AddDisabledGlyph creates the Disabled mode of the button's icon by colorizing it with clBtnFace
// and clWhite. The expected pixel is made with the same ColorizeBitmap call, so it follows the
// palette, and the Normal mode stays red.
TEST(MirkColors, DisabledGlyph)
{
    QPixmap pixmap(4, 4);
    pixmap.fill(Qt::red);
    QPushButton button;
    button.setIcon(QIcon(pixmap));
    AddDisabledGlyph(&button, false);

    const QImage disabled = button.icon().pixmap(QSize(4, 4), QIcon::Disabled).toImage();
    QImage expected = Solid(1, 1, Qt::red);
    ColorizeBitmap(expected, clBtnFace, clWhite, clNone);
    EXPECT_EQ(At(disabled, 2, 2), At(expected, 0, 0));
    EXPECT_EQ(At(button.icon().pixmap(QSize(4, 4), QIcon::Normal).toImage(), 2, 2), clRed);

    // A button that has its disabled look already keeps it unless forced.
    QPixmap own(4, 4);
    own.fill(Qt::green);
    QIcon two(pixmap);
    two.addPixmap(own, QIcon::Disabled);
    button.setIcon(two);
    AddDisabledGlyph(&button, false);
    // Without force the existing green disabled pixmap stays (Qt::green is clLime); with force it
    // is replaced by the colorized glyph.
    EXPECT_EQ(At(button.icon().pixmap(QSize(4, 4), QIcon::Disabled).toImage(), 0, 0), clLime);
    AddDisabledGlyph(&button, true);
    EXPECT_EQ(At(button.icon().pixmap(QSize(4, 4), QIcon::Disabled).toImage(), 0, 0), At(expected, 0, 0));

    // Transparent parts of the glyph stay transparent.
    QPixmap holed(4, 4);
    holed.fill(Qt::transparent);
    button.setIcon(QIcon(holed));
    AddDisabledGlyph(&button, false);
    // A fully transparent glyph keeps alpha 0 in its disabled form.
    EXPECT_EQ(Alpha(button.icon().pixmap(QSize(4, 4), QIcon::Disabled).toImage(), 1, 1), 0);
}

TEST(MirkColors, NineSliceTile)
{
    // A 7×6 source: borders left 2, right 1, top 1, bottom 2; the inner part is 4×3 with
    // a distinct colour per pixel column.
    QImage source = Solid(7, 6, Qt::black);
    const auto paint = [&source](int x, int y, int w, int h, QColor c) {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                source.setPixelColor(xx, yy, c);
    };
    paint(0, 0, 2, 1, QColor(1, 0, 0));  // top-left corner
    paint(6, 0, 1, 1, QColor(2, 0, 0));  // top-right
    paint(0, 4, 2, 2, QColor(3, 0, 0));  // bottom-left
    paint(6, 4, 1, 2, QColor(4, 0, 0));  // bottom-right
    paint(2, 0, 4, 1, QColor(5, 0, 0));  // top edge
    paint(2, 4, 4, 2, QColor(6, 0, 0));  // bottom edge
    paint(0, 1, 2, 3, QColor(7, 0, 0));  // left edge
    paint(6, 1, 1, 3, QColor(8, 0, 0));  // right edge
    // Each inner column gets its own green value (10 to 13), so the tiling period can be read from
    // the result.
    for (int x = 0; x < 4; ++x)
        paint(2 + x, 1, 1, 3, QColor(0, 10 + x, 0));

    QImage result;
    // Corners are copied once, edges are repeated rather than stretched, and the centre is tiled.
    // In a 15 × 10 result the right border is column 14 and the bottom border is rows 8 and 9.
    NineSliceTile(source, result, 0, clWhite, 2, 1, 1, 2, 15, 10, 0);
    ASSERT_EQ(result.size(), QSize(15, 10));
    EXPECT_EQ(At(result, 0, 0), RGBColor(1, 0, 0));
    EXPECT_EQ(At(result, 14, 0), RGBColor(2, 0, 0));
    EXPECT_EQ(At(result, 1, 9), RGBColor(3, 0, 0));
    EXPECT_EQ(At(result, 14, 8), RGBColor(4, 0, 0));
    EXPECT_EQ(At(result, 9, 0), RGBColor(5, 0, 0));
    EXPECT_EQ(At(result, 13, 0), RGBColor(5, 0, 0));  // top edge repeated up to the corner
    EXPECT_EQ(At(result, 9, 8), RGBColor(6, 0, 0));
    EXPECT_EQ(At(result, 0, 6), RGBColor(7, 0, 0));  // left edge repeated downwards
    EXPECT_EQ(At(result, 14, 7), RGBColor(8, 0, 0));
    // The centre repeats every 4 columns and every 3 rows from (2, 1).
    for (int x = 2; x < 14; ++x)
        for (const int y : {1, 4, 7})
            EXPECT_EQ(At(result, x, y), RGBColor(0, 10 + (x - 2) % 4, 0)) << x << "," << y;

    // A source without inner part: only the fill and the corners.
    QImage corners;
    // Top and bottom borders add up to 3 rows, more than the source's 2, so there is no inner
    // part. The result holds the corners and the fill colour, and is transparent wherever neither
    // is drawn.
    NineSliceTile(Solid(3, 2, Qt::blue), corners, 4, clRed, 1, 1, 1, 2, 10, 6, 2);
    EXPECT_EQ(At(corners, 0, 0), clBlue);
    EXPECT_EQ(At(corners, 9, 5), clBlue);
    EXPECT_EQ(At(corners, 5, 3), clRed);  // filled from (4, 2) on
    EXPECT_EQ(Alpha(corners, 3, 3), 0);   // left of the fill: nothing
    EXPECT_EQ(Alpha(corners, 5, 1), 0);   // above the fill
}

// The strip is a grid of 4 × 4 cells. Pixel (0, 0) set to (3, 0, 0) gives three images taken from
// cells 1 to 3, counted row by row, so cell 3 is row 1, column 0 and the yellow cell 4 is ignored.
// White mask pixels become transparent.
TEST(MirkColors, ImageListFromStrips)
{
    // Cells of 4×4, three columns and two rows; the header says 3.
    QImage strip = Solid(12, 8, Qt::black);
    strip.setPixelColor(0, 0, QColor(3, 0, 0));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::yellow};
    for (int cell = 1; cell <= 4; ++cell)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                strip.setPixelColor((cell % 3) * 4 + x, (cell / 3) * 4 + y, colours[cell - 1]);
    QImage mask = Solid(12, 8, Qt::black);
    for (int y = 0; y < 4; ++y)
        mask.setPixelColor(8 + 1, y, Qt::white);  // cell 2: column 1 transparent

    TImageList list(4, 4);
    list.SetAllocBy(7);
    list.Add(Solid(4, 4, Qt::white));
    ImageListFromStrips(list, strip, mask);
    // The white image added before is gone, so the list is replaced rather than extended, while
    // AllocBy keeps its value.
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.AllocBy(), 7);
    EXPECT_EQ(At(list.Image(0), 2, 2), clRed);
    EXPECT_EQ(At(list.Image(1), 0, 0), clLime);
    // Mask column 9 is column 1 of cell 2, which is image 1.
    EXPECT_EQ(Alpha(list.Image(1), 1, 0), 0);
    EXPECT_EQ(At(list.Image(2), 3, 3), clBlue);  // row 1, column 0
    EXPECT_EQ(Alpha(list.Image(2), 3, 3), 255);

    QImage glyph;
    // ImageListGlyph draws image 1 over the given background colour.
    ImageListGlyph(list, 1, clFuchsia, glyph);
    EXPECT_EQ(glyph.size(), QSize(4, 4));
    EXPECT_EQ(At(glyph, 1, 1), clFuchsia);  // shows through the transparent column
    EXPECT_EQ(At(glyph, 2, 1), clLime);

    strip.setPixelColor(0, 0, Qt::black);
    // With pixel (0, 0) black the strip yields no images and the list is left empty.
    ImageListFromStrips(list, strip, mask);
    EXPECT_EQ(list.Count(), 0);
}

// At the same size the pixels come back unchanged; a flat colour stays within 2 of each channel
// after scaling; a target width of 0 gives a null image, and even a 1 × 1 source can be scaled up.
TEST(MirkColors, ResamplerKeepsSizeAndFlatAreas)
{
    QImage pattern(5, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            pattern.setPixelColor(x, y, QColor(x * 50, y * 60, 77));
    const QImage same = ResampleLanczos3(pattern, 5, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(At(same, x, y), At(pattern, x, y));

    const QImage flat = ResampleLanczos3(Solid(7, 7, QColor(100, 150, 200)), 19, 3);
    ASSERT_EQ(flat.size(), QSize(19, 3));
    for (const int x : {0, 9, 18}) {
        const QColor c = flat.pixelColor(x, 1);
        EXPECT_NEAR(c.red(), 100, 2);
        EXPECT_NEAR(c.green(), 150, 2);
        EXPECT_NEAR(c.blue(), 200, 2);
    }
    EXPECT_TRUE(ResampleLanczos3(pattern, 0, 3).isNull());
    EXPECT_EQ(ResampleLanczos3(Solid(1, 1, Qt::red), 6, 2).size(), QSize(6, 2));
}

TEST(MirkColors, IconToBitmapMargin)
{
    // 32 → 48: the margin is |48 − 32| / 11 = 1.45, rounded 1, so the work picture is
    // 34 wide and the icon starts at its column 1; in the result column 1 is icon.
    const QImage icon = Solid(32, 32, Qt::red);
    QImage bitmap;
    IconToBitmap(icon, bitmap, 48, clWhite, 48);
    ASSERT_EQ(bitmap.size(), QSize(48, 48));
    // Column 0 is still white background with high green, and column 1 already belongs to the red
    // icon.
    EXPECT_LT(bitmap.pixelColor(1, 24).green(), 100);
    EXPECT_GT(bitmap.pixelColor(0, 24).green(), 150);
    EXPECT_GE(bitmap.pixelColor(24, 24).red(), 250);
    EXPECT_LE(bitmap.pixelColor(24, 24).green(), 3);

    // An icon of the wanted size is drawn onto what the bitmap holds.
    QImage holed = Solid(8, 8, Qt::transparent);
    holed.setPixelColor(3, 3, Qt::blue);
    QImage target = Solid(8, 8, Qt::green);
    // When the icon already has the wanted size it is drawn over the target's existing pixels, so
    // its transparent parts keep the green (clLime).
    IconToBitmap(holed, target, 8, clNone, 8);
    EXPECT_EQ(At(target, 0, 0), clLime);
    EXPECT_EQ(At(target, 3, 3), clBlue);
}

TEST(MirkColors, MessageIcons)
{
    // Without a desktop theme the toolkit's own icons stand in at the asked size.
    const QString theme = QIcon::themeName();
    // A theme name with no icons makes the lookups fall back to the toolkit's own icons; the saved
    // name is set back below.
    QIcon::setThemeName(QStringLiteral("no-such-theme"));
    for (const TMsgDlgType kind :
         {TMsgDlgType::mtWarning, TMsgDlgType::mtError, TMsgDlgType::mtConfirmation, TMsgDlgType::mtInformation}) {
        const QImage icon = GetMsgIconHandle(kind, 40);
        EXPECT_EQ(icon.size(), QSize(40, 40));
    }
    // Error and warning icons must differ, so the kinds do not all map to one image.
    EXPECT_NE(GetMsgIconHandle(TMsgDlgType::mtError, 40), GetMsgIconHandle(TMsgDlgType::mtWarning, 40));

    QImage bitmap;
    DrawMsgIcon(bitmap, clFuchsia, TMsgDlgType::mtInformation, 40);
    ASSERT_EQ(bitmap.size(), QSize(40, 40));
    EXPECT_EQ(At(bitmap, 0, 0), clFuchsia);  // the round icon leaves the corner to the background
    QIcon::setThemeName(theme);

    EXPECT_FALSE(GetMsgIconHandle(TMsgDlgType::mtError, 16).isNull());
}

// GetFileTypeIcon gives an icon at the style's small icon size whether or not the file exists or
// has an extension.
TEST(MirkColors, FileTypeIcon)
{
    const int small = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
    for (const char* name : {"/no/such/folder/Brief.pdf", "Bild.png", "ohne-endung"}) {
        QImage icon;
        GetFileTypeIcon(QString::fromLatin1(name), icon);
        EXPECT_EQ(icon.size(), QSize(small, small)) << name;
    }
}

TEST(MirkColors, GraphicsFromFiles)
{
    // TTestDir supplies a temporary folder; File returns a path inside it, and Write creates a
    // file with the given content and returns its path.
    TTestDir dir;
    QImage picture = Solid(3, 2, Qt::blue);
    picture.setPixelColor(2, 1, Qt::red);
    const QString png = dir.File(QStringLiteral("bild.png"));
    ASSERT_TRUE(picture.save(png));
    QImage loaded;
    LoadBitmapFromFile(png, loaded);
    EXPECT_EQ(loaded.size(), QSize(3, 2));
    EXPECT_EQ(At(loaded, 2, 1), clRed);

    // A missing file throws EFOpenError. Bad content with a known extension and an unknown
    // extension each throw EInvalidGraphic, with different messages, the second one naming the
    // extension.
    EXPECT_THROW(LoadBitmapFromFile(dir.File(QStringLiteral("fehlt.png")), loaded), EFOpenError);
    try {
        LoadBitmapFromFile(dir.Write(QStringLiteral("kaputt.png"), "kein Bild"), loaded);
        ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Ungültiges Bild"));
    }
    try {
        LoadBitmapFromFile(dir.Write(QStringLiteral("text.xyz"), "kein Bild"), loaded);
        ADD_FAILURE();
    } catch (const EInvalidGraphic& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unbekannte Bilddateierweiterung (.xyz)"));
    }

    QImage fromIcon = Solid(2, 2, Qt::green);
    // A null icon leaves the target as a null image, replacing its earlier content.
    GraphicToBitmap(QIcon(), fromIcon);
    EXPECT_TRUE(fromIcon.isNull());
    QPixmap big(6, 6);
    big.fill(Qt::red);
    QIcon icon(big);
    icon.addPixmap(QPixmap(2, 2));
    // The icon holds a 6 × 6 and a 2 × 2 pixmap, and the result is 6 × 6.
    GraphicToBitmap(icon, fromIcon);
    EXPECT_EQ(fromIcon.size(), QSize(6, 6));
}

TEST(MirkColors, CaptureWindow)
{
    QWidget window;
    window.setFixedSize(40, 30);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::cyan);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    QImage bitmap;
    // The widget is never shown, and the capture still has its size and its cyan auto-filled
    // background; Qt::cyan equals clAqua.
    EXPECT_TRUE(CaptureWindow(bitmap, &window));
    EXPECT_EQ(bitmap.size(), QSize(40, 30));
    EXPECT_EQ(At(bitmap, 39, 29), clAqua);
}
