/*
 * Checks the owner-drawn button: its defaults and stored properties, the pixels it paints for each
 * style in five situations, the window masks of round and picture shapes, tiled pictures, and the
 * rule that a picture sets the button's size. It also covers glyph and caption placement, animated
 * GIF glyphs, keyboard and dialog keys, actions, hiding while disabled, click sounds, and a helper
 * program that must end while an audio server hangs. Most tests put the button on a THost, force a
 * look through SetSituation by setting DrawState and the enabled state rather than sending real
 * mouse and focus events, grab it as RGB32, and compare pixels with reference images made by
 * Gradient or Solid. Mask and state checks follow a grab, which paints the button.
 */
#include "services/MirkButton.h"
#include "platform/Mci.h"
#include "tests/common/HangingAudioServer.h"
#include "tests/common/Screenshots.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QDialog>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>

namespace {
// The order matters: loops run from Up to Disabled, and the value indexes SituationNames and the
// per-situation arrays.
enum TSituation { Up, Down, Focus, MouseMove, Disabled };
// German labels, used in failure traces and as column headers of the screenshot sheet.
const char* const SituationNames[] = {"oben", "gedrückt", "Fokus", "Maus darüber", "deaktiviert"};

// A host with the window colour on which buttons sit.
struct THost {
    // Parent of the buttons under test; it owns them, so they are deleted with the host at the end
    // of each loop pass.
    QWidget Widget;
    THost()
    {
        // A white window behind the buttons makes the pixels outside a masked or rounded shape
        // predictable.
        Widget.setAutoFillBackground(true);
        QPalette palette = Widget.palette();
        palette.setColor(QPalette::Window, Qt::white);
        Widget.setPalette(palette);
        // 400×300 is also the size a layout gives a button whose size is free.
        Widget.resize(400, 300);
    }
};

// Disabled is only setEnabled(false) with the plain DrawState, so the disabled look comes from the
// enabled state alone. Every other case re-enables the button and replaces all flags, so one
// button can go through several situations in turn.
void SetSituation(TMirkButton& button, TSituation situation)
{
    button.setEnabled(situation != Disabled);
    switch (situation) {
    case Up: button.DrawState = dsDefault; break;
    // Pressed means selected while the mouse is over the button.
    case Down: button.DrawState = dsDefault | dsHotLight | dsSelected; break;
    case Focus: button.DrawState = dsDefault | dsFocused; break;
    case MouseMove: button.DrawState = dsDefault | dsHotLight; break;
    case Disabled: button.DrawState = dsDefault; break;
    }
}

QImage Grab(TMirkButton& button)
{
    // RGB32 drops alpha, so pixel() results compare directly with opaque colours.
    return button.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(TColor color)
{
    // Converts the button's colour type to a QRgb for pixel comparisons.
    return ColorToQColor(color).rgb();
}

QImage Gradient(int w, int h, TColor top, TColor bottom, int steps)
{
    QImage image;
    // Builds a w×h reference gradient from top to bottom in steps bands; the last two arguments
    // are the same for every reference.
    TdxCustomControl::MakeGradientBitmap(w, h, top, bottom, steps, 1, false, image);
    return image.convertToFormat(QImage::Format_RGB32);
}

QImage Solid(int w, int h, const QColor& color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// A GIF of Frames 4 × 4 frames, each filled with one of the two colours (index 0 or 1).
QByteArray MakeGif(const QList<int>& frames)
{
    // The word lambda appends 16-bit values low byte first, so word(4) adds 0x04 and then 0x00.
    QByteArray gif("GIF89a");
    auto word = [&gif](int v) {
        gif.append(char(v & 0xFF));
        gif.append(char((v >> 8) & 0xFF));
    };
    // The logical screen is 4×4, the size of every frame.
    word(4);
    word(4);
    gif.append(char(0x80)).append(char(0)).append(char(0));
    gif.append(Bytes("\xFF\x00\x00"
                     "\x00\x00\xFF"));  // red, blue
    gif.append(Bytes("\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"));
    // One image per entry of frames, each preceded by its own control block; the entry is the
    // colour index used for all 16 pixels.
    for (const int index : frames) {
        gif.append(Bytes("\x21\xF9\x04\x00\x0A\x00\x00\x00"));
        // An image descriptor that places a 4×4 image at 0, 0.
        gif.append(char(0x2C));
        word(0);
        word(0);
        word(4);
        word(4);
        gif.append(char(0));
        gif.append(char(2));  // minimum code size
        // Three-bit codes only: a clear code before every two pixels keeps the table small.
        QList<int> codes;
        // With a minimum code size of 2, the GIF clear code is 4 and the end code is 5. Sending
        // the clear code before each pair of pixels keeps every code three bits wide: 16 pixels
        // give 8 groups of 4, index, index, and with the end code that makes 25 codes.
        for (int i = 0; i < 16; i += 2)
            codes << 4 << index << index;
        codes << 5;
        QByteArray data;
        unsigned bits = 0;
        int count = 0;
        // Codes are packed lowest bit first: 4, 1, 1 give 4 | 1<<3 | 1<<6 = 76 in nine bits, so
        // byte 76 goes out and one zero bit stays for the next byte.
        for (const int code : codes) {
            bits |= unsigned(code) << count;
            count += 3;
            while (count >= 8) {
                data.append(char(bits & 0xFF));
                bits >>= 8;
                count -= 8;
            }
        }
        // 25 codes × 3 bits = 75 bits: nine full bytes, and the last three bits make a tenth byte.
        if (count > 0)
            data.append(char(bits & 0xFF));
        // The 10 data bytes fit in one sub-block, whose length byte comes first; the zero byte
        // after it ends the image data.
        gif.append(char(data.size()));
        gif.append(data);
        gif.append(char(0));
    }
    // The trailer byte ends the file.
    gif.append(char(0x3B));
    return gif;
}

// The smallest rectangle of pixels darker than Level.
QRect DarkPixels(const QImage& image, int level = 80)
{
    // Starts as a null rectangle; united() with a null rectangle returns the other one, so the box
    // grows pixel by pixel and stays null when no pixel is darker than level.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < level)
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

void Enter(QWidget* w)
{
    // The event goes straight to the widget at local (2, 2), so enter handling runs without moving
    // the real cursor.
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)));
    QApplication::sendEvent(w, &event);
}
}  // namespace

TEST(MirkButton, SettingsAtCreation)
{
    // A fresh button without a parent; nothing has painted it yet, so ButtonState is still
    // bsUnknown.
    TMirkButton button;
    EXPECT_EQ(button.size(), QSize(75, 25));
    EXPECT_EQ(button.Style(), TMirkBtnStyle::btsGradient);
    EXPECT_EQ(button.Shape(), TShapeForm::sfmRound);
    EXPECT_EQ(button.BorderStyle(), TMirkBorderStyle::bdsSingle);
    EXPECT_EQ(button.BorderColor(), clBlack);
    EXPECT_EQ(button.BorderColorLight(), clBtnHighlight);
    EXPECT_EQ(button.BorderColorDarkShadow(), cl3DDkShadow);
    EXPECT_EQ(button.GradientQuality(), TdxQuality::bqHigh);
    EXPECT_EQ(button.ColSteps(), 32);
    EXPECT_EQ(button.ColorUp(), RGBColor(239, 235, 231));
    EXPECT_EQ(button.ColorDown(), RGBColor(214, 207, 198));
    EXPECT_EQ(button.ColorFocus(), RGBColor(109, 132, 239));
    EXPECT_EQ(button.ColorDisabled(), clBtnFace);
    EXPECT_EQ(button.ColorMouseMove(), RGBColor(231, 150, 0));
    EXPECT_EQ(button.TransparentMode(), TTransparentModeEx::tmPixelBottomLeft);
    EXPECT_EQ(button.TransparentColor(), 0xFF00FF);
    EXPECT_EQ(button.GlyphSpacing(), 3);
    EXPECT_TRUE(button.GlyphTransparent());
    EXPECT_TRUE(button.AutoGray());
    EXPECT_TRUE(button.AutoDisableFont1());
    EXPECT_TRUE(button.ShowAccelChar());
    EXPECT_TRUE(button.ShowFocusRect());
    EXPECT_TRUE(button.ShowFocusColorRect());
    EXPECT_EQ(button.AlignmentH(), THAlignment::taCenter);
    EXPECT_EQ(button.AlignmentV(), TVAlignment::taMiddle);
    EXPECT_EQ(button.GlyphLayout(), TdxLayout::blGlyphLeft);
    EXPECT_FALSE(button.SoundEnabled());
    EXPECT_EQ(button.ButtonState(), TButtonState::bsUnknown);
    EXPECT_EQ(button.focusPolicy(), Qt::StrongFocus);
}

// Only what differs from its declared default is stored; fonts and the tab order always.
TEST(MirkButton, StoredProperties)
{
    TMirkButton button;
    // Properties stored even at their defaults: the tab order and the font of every situation for
    // both captions.
    const QStringList always{QStringLiteral("TabOrder"),      QStringLiteral("FontDown"),
                             QStringLiteral("FontFocus"),     QStringLiteral("FontDisabled"),
                             QStringLiteral("FontMouseMove"), QStringLiteral("Font2"),
                             QStringLiteral("Font2Down"),     QStringLiteral("Font2Focus"),
                             QStringLiteral("Font2Disabled"), QStringLiteral("Font2MouseMove")};
    QStringList stored = button.StoredProperties();
    // Both lists are sorted because the order of StoredProperties is not part of what is checked.
    std::sort(stored.begin(), stored.end());
    QStringList expected = always;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored, expected);

    // Each case moves one property away from its default and back again, all on the same button,
    // so every back must restore the default for the next case to start clean.
    const struct {
        const char* name;
        std::function<void(TMirkButton&)> change;
        std::function<void(TMirkButton&)> back;
    } cases[] = {
        {"ColorUp", [](TMirkButton& b) { b.SetColorUp(clWhite); }, [](TMirkButton& b) { b.SetColorUp(0xE7EBEF); }},
        {"Style", [](TMirkButton& b) { b.SetStyle(TMirkBtnStyle::btsColor); },
         [](TMirkButton& b) { b.SetStyle(TMirkBtnStyle::btsGradient); }},
        {"BorderHover", [](TMirkButton& b) { b.SetBorderHover(true); },
         [](TMirkButton& b) { b.SetBorderHover(false); }},
        {"AutoGray", [](TMirkButton& b) { b.SetAutoGray(false); }, [](TMirkButton& b) { b.SetAutoGray(true); }},
        {"GlyphSpacing", [](TMirkButton& b) { b.SetGlyphSpacing(5); }, [](TMirkButton& b) { b.SetGlyphSpacing(3); }},
        {"Width", [](TMirkButton& b) { b.resize(80, 25); }, [](TMirkButton& b) { b.resize(75, 25); }},
        {"Caption2", [](TMirkButton& b) { b.SetCaption2(QStringLiteral("x")); },
         [](TMirkButton& b) { b.SetCaption2(QString()); }},
        {"FontDownUse", [](TMirkButton& b) { b.SetSituationFontUse(1, TMirkButton::fsDown, true); },
         [](TMirkButton& b) { b.SetSituationFontUse(1, TMirkButton::fsDown, false); }},
        {"SoundFileClick", [](TMirkButton& b) { b.SetSoundFileClick(QStringLiteral("klick.wav")); },
         [](TMirkButton& b) { b.SetSoundFileClick(QString()); }},
    };
    // Each change must add the property's name and each back must remove it. A colour set by
    // number equal to the default, a width of 75 again, an empty Caption2, and the fsDown font-use
    // flag of font 1 (stored as FontDownUse) all count as defaults again.
    for (const auto& c : cases) {
        c.change(button);
        EXPECT_TRUE(button.StoredProperties().contains(QLatin1String(c.name))) << c.name;
        c.back(button);
        EXPECT_FALSE(button.StoredProperties().contains(QLatin1String(c.name))) << c.name;
    }
}

// Each style in each of the five situations: the look's colours at a few pixels.
TEST(MirkButton, LooksOfTheFiveSituations)
{
    // Equal to the defaults of ColorUp, ColorDown, ColorFocus and ColorMouseMove checked in
    // SettingsAtCreation, each written as one number.
    const TColor up = 0xE7EBEF, down = 0xC6CFD6, focus = 0xEF846D, mouse = 0x0096E7;
    // ColorDisabled defaults to clBtnFace, a system colour, so it is resolved to a plain RGB value
    // here.
    const TColor disabled = SysColorToRGB(clBtnFace);
    // One solid picture per situation, in TSituation order, so in the image style the colour tells
    // which picture was drawn.
    const QColor pictures[] = {Qt::red, Qt::blue, Qt::green, Qt::yellow, Qt::gray};
    // w and h less a one-pixel border on each side give the content area cw × ch, 58 × 28.
    const int w = 60, h = 30, cw = 58, ch = 28;  // a one-pixel border
    // Up, focus, mouse-over and disabled run from their colour blended 30 towards white at the top
    // down to the colour itself; the pressed gradient runs the other way. Eight bands match the
    // low gradient quality set on each button.
    const QImage upGrad = Gradient(cw, ch, BlendColors(up, clWhite, 30), up, 8);
    const QImage downGrad = Gradient(cw, ch, down, BlendColors(down, clWhite, 30), 8);
    const QImage focusGrad = Gradient(cw, ch, BlendColors(focus, clWhite, 30), focus, 8);
    const QImage mouseGrad = Gradient(cw, ch, BlendColors(mouse, clWhite, 30), mouse, 8);
    const QImage disabledGrad = Gradient(cw, ch, BlendColors(disabled, clWhite, 30), disabled, 8);

    struct TPixel {
        QPoint at;
        QRgb color;
    };
    for (const TMirkBtnStyle style : {TMirkBtnStyle::btsColor, TMirkBtnStyle::btsImage, TMirkBtnStyle::btsGradient}) {
        // A new host and button for every style and situation, so no state from the previous grab
        // carries over.
        for (int s = Up; s <= Disabled; ++s) {
            THost host;
            auto* button = new TMirkButton(&host.Widget);
            // A rectangle keeps the corner pixels inside the window, where the black border is
            // drawn.
            button->SetShape(TShapeForm::sfmRect);
            button->SetGradientQuality(TdxQuality::bqLow);
            button->SetStyle(style);
            // The pictures fill the content area exactly. In the image style the picture also sets
            // the size: 58×28 plus a one-pixel border on each side, the same 60×30 that SetBounds
            // asks for.
            button->SetImageUp(TMirkPicture::FromImage(Solid(cw, ch, pictures[0])));
            button->SetImageDown(TMirkPicture::FromImage(Solid(cw, ch, pictures[1])));
            button->SetImageFocus(TMirkPicture::FromImage(Solid(cw, ch, pictures[2])));
            button->SetImageMouseMove(TMirkPicture::FromImage(Solid(cw, ch, pictures[3])));
            button->SetImageDisabled(TMirkPicture::FromImage(Solid(cw, ch, pictures[4])));
            button->SetBounds(0, 0, w, h);
            SetSituation(*button, TSituation(s));
            const QImage image = Grab(*button);
            ASSERT_EQ(image.size(), QSize(w, h));
            const std::string what = std::to_string(int(style)) + " " + SituationNames[s];
            // The single border in its default black at two opposite corners, for every style and
            // situation.
            QList<TPixel> pixels{{QPoint(0, 0), Rgb(clBlack)}, {QPoint(w - 1, h - 1), Rgb(clBlack)}};
            const TColor flat[] = {up, down, focus, mouse, disabled};
            if (style == TMirkBtnStyle::btsColor) {
                // The flat colour at the centre and at the bottom-left content pixel.
                pixels << TPixel{QPoint(w / 2, h / 2), Rgb(flat[s])} << TPixel{QPoint(1, h - 2), Rgb(flat[s])};
            } else if (style == TMirkBtnStyle::btsImage) {
                // The situation's picture at the centre and at the first content pixel, (1, 1).
                pixels << TPixel{QPoint(w / 2, h / 2), pictures[s].rgb()} << TPixel{QPoint(1, 1), pictures[s].rgb()};
            } else {
                // Highlighted looks: a two-pixel frame of their own gradient around the up gradient.
                const QImage* frame = s == Focus ? &focusGrad : s == MouseMove ? &mouseGrad : nullptr;
                if (frame) {
                    // Button pixels lie one pixel right of and below the gradient's, so (1, 15) is
                    // frame pixel (0, 14). Inside the two-pixel frame the up gradient starts at
                    // (3, 3), so button pixel (8, 8) is up-gradient pixel (5, 5).
                    pixels << TPixel{QPoint(1, 15), frame->pixel(0, 14)} << TPixel{QPoint(2, 1), frame->pixel(1, 0)}
                           << TPixel{QPoint(3 + 5, 3 + 5), upGrad.pixel(5, 5)}
                           << TPixel{QPoint(3 + 5, 3 + 20), upGrad.pixel(5, 20)};
                } else {
                    const QImage& whole = s == Up ? upGrad : s == Down ? downGrad : disabledGrad;
                    // The whole content is one gradient, again offset by the border: (30, 28), in
                    // the bottom content row, is gradient pixel (29, 27).
                    pixels << TPixel{QPoint(1, 1), whole.pixel(0, 0)} << TPixel{QPoint(30, 28), whole.pixel(29, 27)}
                           << TPixel{QPoint(5, 15), whole.pixel(4, 14)};
                }
            }
            // Comparing name() strings gives readable #rrggbb values in failure messages.
            for (const TPixel& p : pixels)
                EXPECT_EQ(QColor(image.pixel(p.at)).name(), QColor(p.color).name())
                    << what << " at " << p.at.x() << "," << p.at.y();
        }
    }
    // The gradient's eight bands run from the light colour at the top to ColorUp below.
    EXPECT_EQ(QColor(upGrad.pixel(0, 0)).name(), QColor(Rgb(BlendColors(up, clWhite, 30))).name());
    // The bottom row of the up gradient is ColorUp itself.
    EXPECT_EQ(QColor(upGrad.pixel(0, ch - 1)).name(), QColor(Rgb(up)).name());
}

TEST(MirkButton, DisabledLooksWithAutoDisable)
{
    for (const TMirkBtnStyle style : {TMirkBtnStyle::btsColor, TMirkBtnStyle::btsGradient}) {
        THost host;
        auto* button = new TMirkButton(&host.Widget);
        button->SetShape(TShapeForm::sfmRect);
        button->SetStyle(style);
        button->SetGradientQuality(TdxQuality::bqLow);
        // With AutoDisable the disabled button paints the greyed default ColorUp rather than
        // ColorDisabled.
        button->SetAutoDisable(true);
        button->SetBounds(0, 0, 60, 30);
        button->setEnabled(false);
        const TColor grayed = GrayedColor(0xE7EBEF);
        const QImage image = Grab(*button);
        const QRgb expected = style == TMirkBtnStyle::btsColor ? Rgb(grayed) : Rgb(grayed);
        // (30, 28) is in the bottom content row; in the gradient style that row has the end
        // colour, so both styles show the same grey there.
        EXPECT_EQ(QColor(image.pixel(30, 28)).name(), QColor(expected).name()) << int(style);
        // Painting a disabled button still reports bsUp.
        EXPECT_EQ(button->ButtonState(), TButtonState::bsUp);
    }
}

TEST(MirkButton, BorderHoverShowsTheBorderOnlyWhenHighlighted)
{
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetStyle(TMirkBtnStyle::btsColor);
    button->SetShape(TShapeForm::sfmRect);
    // A white face and a distinct border colour make the border pixels easy to tell apart.
    button->SetColorUp(clWhite);
    button->SetBorderColor(0xD89574);
    button->SetBorderHover(true);
    button->SetBounds(0, 0, 23, 23);
    // Up must show no border; mouse-over and focus must show it at the corners and edge middles,
    // and ShowBorder must report the same.
    for (int s : {Up, MouseMove, Focus}) {
        SetSituation(*button, TSituation(s));
        const QImage image = Grab(*button);
        const bool border = s != Up;
        EXPECT_EQ(button->ShowBorder(), border) << s;
        for (const QPoint p : {QPoint(0, 0), QPoint(22, 22), QPoint(11, 0), QPoint(0, 11)})
            EXPECT_EQ(image.pixel(p) == Rgb(0xD89574), border) << s << " " << p.x() << "," << p.y();
    }
}

TEST(MirkButton, RoundShapeGetsAMask)
{
    THost host;
    auto* round = new TMirkButton(&host.Widget);
    // The default shape is round; the grab paints the button, and the mask is checked after it.
    round->SetBounds(0, 0, 75, 25);
    Grab(*round);
    EXPECT_TRUE(round->HasRegion());
    // The mask leaves out the top-left corner pixel but keeps the bottom-right one, (1, 1), the
    // centre and the middle of the top edge.
    EXPECT_FALSE(round->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(round->mask().contains(QPoint(74, 24)));
    EXPECT_TRUE(round->mask().contains(QPoint(1, 1)));
    EXPECT_TRUE(round->mask().contains(QPoint(37, 12)));
    EXPECT_TRUE(round->mask().contains(QPoint(37, 0)));
    // The border is drawn as a rounded rectangle: the corner pixel is left to the parent.
    const QImage image = Grab(*round);
    // Where the mask keeps the top edge, it is drawn in the black border colour.
    EXPECT_EQ(image.pixel(37, 0), Rgb(clBlack));

    // A flat colour button never gets one; its corners are only drawn.
    auto* flat = new TMirkButton(&host.Widget);
    // Also round by default, but the colour style gets no region.
    flat->SetStyle(TMirkBtnStyle::btsColor);
    Grab(*flat);
    EXPECT_FALSE(flat->HasRegion());
    EXPECT_TRUE(flat->mask().isEmpty());

    // A rectangle with a border needs none either.
    auto* rect = new TMirkButton(&host.Widget);
    // A rectangle in the default gradient style with the single border: no region.
    rect->SetShape(TShapeForm::sfmRect);
    Grab(*rect);
    EXPECT_FALSE(rect->HasRegion());
}

TEST(MirkButton, PictureShapedMask)
{
    // A picture whose magenta corner pixels are cut out of the window.
    QImage picture = Solid(20, 10, Qt::darkGreen);
    // In the default tmPixelBottomLeft mode the bottom-left pixel is magenta, which is also the
    // default TransparentColor; both magenta pixels drop out of the mask.
    picture.setPixel(0, 9, qRgb(255, 0, 255));
    picture.setPixel(19, 0, qRgb(255, 0, 255));
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetStyle(TMirkBtnStyle::btsImage);
    // Without a border the button takes exactly the picture's 20×10.
    button->SetBorderStyle(TMirkBorderStyle::bdsNone);
    button->SetImageUp(TMirkPicture::FromImage(picture));
    EXPECT_EQ(button->size(), QSize(20, 10));
    Grab(*button);
    EXPECT_TRUE(button->HasRegion());
    EXPECT_FALSE(button->mask().contains(QPoint(0, 9)));
    EXPECT_FALSE(button->mask().contains(QPoint(19, 0)));
    EXPECT_TRUE(button->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(button->mask().contains(QPoint(10, 5)));
    // With tmNone nothing is cut, so the bottom-left pixel is back in the mask.
    button->SetTransparentMode(TTransparentModeEx::tmNone);
    Grab(*button);
    EXPECT_TRUE(button->mask().contains(QPoint(0, 9)));
}

TEST(MirkButton, TiledPicture)
{
    // A 12 × 12 picture: red corners, blue edges, a green middle, margins of 4.
    QImage picture = Solid(12, 12, Qt::green);
    QPainter painter(&picture);
    // A blue cross through the middle third, green restored at its centre, then red 4×4 corners;
    // each 4-pixel band matches the ImgBorder values set below.
    painter.fillRect(QRect(4, 0, 4, 12), Qt::blue);
    painter.fillRect(QRect(0, 4, 12, 4), Qt::blue);
    painter.fillRect(QRect(4, 4, 4, 4), Qt::green);
    for (const QPoint corner : {QPoint(0, 0), QPoint(8, 0), QPoint(0, 8), QPoint(8, 8)})
        painter.fillRect(QRect(corner, QSize(4, 4)), Qt::red);
    painter.end();
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetStyle(TMirkBtnStyle::btsImage);
    button->SetShape(TShapeForm::sfmRect);
    button->SetBorderStyle(TMirkBorderStyle::bdsNone);
    button->SetImageTile(true);
    // Margins of 4 on each side: the corners are drawn as they are, the edge strips fill the
    // sides, and the green middle fills the rest.
    button->SetImgBorderLeft(4);
    button->SetImgBorderTop(4);
    button->SetImgBorderRight(4);
    button->SetImgBorderBottom(4);
    // tmNone keeps the red bottom-left pixel from being made transparent.
    button->SetTransparentMode(TTransparentModeEx::tmNone);
    button->SetImageUp(TMirkPicture::FromImage(picture));
    button->SetBounds(0, 0, 60, 30);
    EXPECT_EQ(button->size(), QSize(60, 30));  // a tiled picture takes any size
    // No focus rectangle is drawn over the picture.
    button->SetShowFocusRect(false);
    const QImage image = Grab(*button);
    // On 60×30 the corners are the outer 4 pixels, so (3, 26) lies in the bottom-left corner
    // because 26 ≥ 30 − 4. (30, 1) and (30, 28) lie in the top and bottom edges, (1, 15) and (58,
    // 15) in the side edges, and (30, 15) and (10, 10) in the middle.
    const struct {
        QPoint at;
        QColor color;
    } pixels[] = {
        {{0, 0}, Qt::red},   {{59, 29}, Qt::red},  {{59, 0}, Qt::red},   {{3, 26}, Qt::red},    {{30, 1}, Qt::blue},
        {{1, 15}, Qt::blue}, {{58, 15}, Qt::blue}, {{30, 28}, Qt::blue}, {{30, 15}, Qt::green}, {{10, 10}, Qt::green},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(QColor(image.pixel(p.at)).name(), p.color.name()) << p.at.x() << "," << p.at.y();
}

TEST(MirkButton, AutoSizeToPicture)
{
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetShape(TShapeForm::sfmRect);
    button->SetStyle(TMirkBtnStyle::btsImage);
    // A 40×20 picture with the default single border of one pixel per side gives 42×22.
    button->SetImageUp(TMirkPicture::FromImage(Solid(40, 20, Qt::red)));
    EXPECT_EQ(button->size(), QSize(42, 22));
    // SetBounds keeps the position but not the size.
    button->SetBounds(5, 6, 100, 100);
    EXPECT_EQ(button->geometry(), QRect(5, 6, 42, 22));
    // A 3D border takes two pixels per side: 44×24.
    button->SetBorderStyle(TMirkBorderStyle::bds3D);
    EXPECT_EQ(button->size(), QSize(44, 24));
    // Tiling frees the size.
    button->SetImageTile(true);
    button->SetBounds(0, 0, 100, 30);
    EXPECT_EQ(button->size(), QSize(100, 30));
}

// The picture's size holds however the size is asked for: through SetBounds, by Qt's own
// resize and setGeometry, and by a layout; without the rule every way gets its size.
TEST(MirkButton, PictureSizeHoldsForEveryWayOfSizing)
{
    const struct {
        const char* name;
        std::function<void(TMirkButton&)> size;
        QSize free;  // the size when the rule does not hold
    } ways[] = {
        {"SetBounds", [](TMirkButton& b) { b.SetBounds(5, 6, 100, 50); }, QSize(100, 50)},
        {"resize", [](TMirkButton& b) { b.resize(100, 50); }, QSize(100, 50)},
        {"setGeometry", [](TMirkButton& b) { b.setGeometry(5, 6, 10, 8); }, QSize(10, 8)},
        {"layout",
         [](TMirkButton& b) {
             // A layout with no margins gives the button the whole 400×300 host.
             auto* layout = new QVBoxLayout(b.parentWidget());
             layout->setContentsMargins(0, 0, 0, 0);
             layout->addWidget(&b);
             layout->activate();
         },
         QSize(400, 300)},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        for (const bool tiled : {false, true}) {
            THost host;
            auto* button = new TMirkButton(&host.Widget);
            button->SetShape(TShapeForm::sfmRect);
            button->SetStyle(TMirkBtnStyle::btsImage);
            button->SetImageTile(tiled);
            button->SetImageUp(TMirkPicture::FromImage(Solid(40, 20, Qt::red)));
            way.size(*button);
            // Untiled, every way ends at 42×22, even setGeometry asking for a smaller 10×8; tiled,
            // each way gets its own size.
            EXPECT_EQ(button->size(), tiled ? way.free : QSize(42, 22)) << "tiled " << tiled;
        }
    }
}

// The rule holds only as long as its conditions do: a new border gives a new size, another
// style or tiling frees the size again.
TEST(MirkButton, PictureSizeEndsWithItsConditions)
{
    // Each change ends one condition of the picture-size rule.
    const struct {
        const char* name;
        std::function<void(TMirkButton&)> change;
    } changes[] = {
        {"tiled", [](TMirkButton& b) { b.SetImageTile(true); }},
        {"gradient", [](TMirkButton& b) { b.SetStyle(TMirkBtnStyle::btsGradient); }},
        {"colour", [](TMirkButton& b) { b.SetStyle(TMirkBtnStyle::btsColor); }},
        {"no picture", [](TMirkButton& b) { b.SetImageUp(TMirkPicture()); }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        THost host;
        auto* button = new TMirkButton(&host.Widget);
        button->SetShape(TShapeForm::sfmRect);
        button->SetStyle(TMirkBtnStyle::btsImage);
        button->SetImageUp(TMirkPicture::FromImage(Solid(40, 20, Qt::red)));
        // The 3D border makes the held size 44×24.
        button->SetBorderStyle(TMirkBorderStyle::bds3D);
        button->resize(100, 50);
        EXPECT_EQ(button->size(), QSize(44, 24));
        c.change(*button);
        // After the change the same resize goes through.
        button->resize(100, 50);
        EXPECT_EQ(button->size(), QSize(100, 50));
    }
}

TEST(MirkButton, GlyphPlaceAndDisabledGlyph)
{
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetStyle(TMirkBtnStyle::btsColor);
    button->SetShape(TShapeForm::sfmRect);
    button->SetShowFocusRect(false);
    // White up and down faces, so only the glyph shows red.
    button->SetColorUp(clWhite);
    button->SetColorDown(clWhite);
    button->SetBounds(0, 0, 23, 23);
    // A red square with a transparent margin of 2 pixels.
    QImage glyph(16, 16, QImage::Format_ARGB32);
    glyph.fill(Qt::transparent);
    // The temporary painter ends at the end of the statement, so the glyph is finished before it
    // is set.
    QPainter(&glyph).fillRect(QRect(2, 2, 12, 12), Qt::red);
    button->SetGlyph(TMirkPicture::FromImage(glyph));
    QImage image = Grab(*button);
    // Centred in 23 pixels: (23 − 16) / 2 = 3 in integer arithmetic, so the red square covers 3 +
    // 2 = 5 to 16.
    EXPECT_EQ(button->GlyphPos(), QPoint(3, 3));
    EXPECT_EQ(image.pixel(5, 5), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(16, 16), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(4, 4), Rgb(clWhite));
    EXPECT_EQ(image.pixel(17, 17), Rgb(clWhite));
    SetSituation(*button, Down);
    image = Grab(*button);
    // Pressed, the glyph moves one pixel right and down: the red square now covers 6 to 17.
    EXPECT_EQ(button->GlyphPos(), QPoint(4, 4));
    EXPECT_EQ(image.pixel(17, 17), QColor(Qt::red).rgb());
    EXPECT_EQ(image.pixel(5, 5), Rgb(clWhite));

    // Disabled: the glyph is recoloured towards the grey ColorDisabled; enabled again, it
    // is red once more.
    SetSituation(*button, Disabled);
    image = Grab(*button);
    const QColor grey(image.pixel(10, 10));
    EXPECT_NE(grey.rgb(), QColor(Qt::red).rgb());
    // The recoloured pixel is nearly grey: its channels differ by at most 3.
    EXPECT_LE(std::abs(grey.red() - grey.green()), 3);
    EXPECT_LE(std::abs(grey.red() - grey.blue()), 3);
    SetSituation(*button, Up);
    image = Grab(*button);
    // Enabling again restores red, so the greyed copy does not replace the glyph.
    EXPECT_EQ(image.pixel(10, 10), QColor(Qt::red).rgb());
    // Without AutoGray the disabled glyph keeps its colours.
    button->SetAutoGray(false);
    SetSituation(*button, Disabled);
    image = Grab(*button);
    EXPECT_EQ(image.pixel(10, 10), QColor(Qt::red).rgb());
}

TEST(MirkButton, CaptionMovesWhenPressed)
{
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetStyle(TMirkBtnStyle::btsColor);
    button->SetShape(TShapeForm::sfmRect);
    button->SetBorderStyle(TMirkBorderStyle::bdsNone);
    button->SetShowFocusRect(false);
    // The pressed face equals the default ColorUp, so only the caption moves between the two
    // grabs.
    button->SetColorDown(0xE7EBEF);
    button->SetCaption(QStringLiteral("OK"));
    button->SetBounds(0, 0, 75, 25);
    // The black caption is the only dark area on the light face.
    const QRect up = DarkPixels(Grab(*button));
    ASSERT_FALSE(up.isNull());
    // Centred in the text area, which is the button less 2 + 2 pixels each side.
    EXPECT_LE(std::abs(up.center().x() - 37), 1);
    EXPECT_LE(std::abs(up.center().y() - 12), 2);
    SetSituation(*button, Down);
    const QRect down = DarkPixels(Grab(*button));
    // Pressed, the caption moves one pixel right and down.
    EXPECT_EQ(down, up.translated(1, 1));
}

TEST(MirkButton, GifGlyphs)
{
    THost host;
    auto* one = new TMirkButton(&host.Widget);
    // FromData reads the bytes; a one-frame file is still recognised as a GIF.
    one->SetGlyph(TMirkPicture::FromData(MakeGif({1})));
    ASSERT_TRUE(one->Glyph().IsGif());
    EXPECT_EQ(one->Glyph().Image.size(), QSize(4, 4));
    // The host is shown so that the grab and any animation run on a visible widget.
    host.Widget.show();
    Grab(*one);
    // A single frame is never animated.
    EXPECT_FALSE(one->GlyphAnimated());

    auto* two = new TMirkButton(&host.Widget);
    two->SetGlyph(TMirkPicture::FromData(MakeGif({0, 1})));
    two->show();
    Grab(*two);
    // Two frames animate once the button is shown and painted.
    EXPECT_TRUE(two->GlyphAnimated());
    // Disabled with AutoGray: the still, grey first frame.
    two->setEnabled(false);
    Grab(*two);
    EXPECT_FALSE(two->GlyphAnimated());
    two->setEnabled(true);
    Grab(*two);
    // Enabled again, the animation resumes.
    EXPECT_TRUE(two->GlyphAnimated());

    // Bytes that are not a picture throw.
    EXPECT_THROW(TMirkPicture::FromData(QByteArray("kein Bild")), EInvalidGraphic);
}

TEST(MirkButton, SpaceKeyClicks)
{
    THost host;
    auto* layout = new QVBoxLayout(&host.Widget);
    auto* edit = new QLineEdit;
    auto* button = new TMirkButton;
    layout->addWidget(edit);
    layout->addWidget(button);
    host.Widget.show();
    host.Widget.activateWindow();
    // Key events need an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.Widget));
    int clicks = 0;
    button->OnClick = [&clicks](QObject*) { ++clicks; };
    button->setFocus();
    // The cursor over the button gives it the mouse-over flag.
    QCursor::setPos(button->mapToGlobal(QPoint(5, 5)));
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_TRUE(button->hasFocus());
    // Pressing Space adds the pressed flag while focus and mouse-over stay.
    EXPECT_EQ(button->DrawState, dsDefault | dsHotLight | dsFocused | dsSelected);
    EXPECT_TRUE(button->IsDownLook());
    QTest::keyRelease(button, Qt::Key_Space);
    // The release clicks once and drops the pressed flag.
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->DrawState, dsDefault | dsHotLight | dsFocused);
    // Pressed, the mouse moved away, released: still a click, without the mouse-over look.
    QTest::keyPress(button, Qt::Key_Space);
    QCursor::setPos(button->mapToGlobal(QPoint(-50, -50)));
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(clicks, 2);
    // The second click counts, and the mouse-over flag has gone with the cursor.
    EXPECT_EQ(button->DrawState, dsDefault | dsFocused);
    // Space with a modifier does nothing.
    QTest::keyPress(button, Qt::Key_Space, Qt::ShiftModifier);
    // Shift+Space neither presses nor clicks.
    EXPECT_FALSE(button->DrawState & dsSelected);
    QTest::keyRelease(button, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 2);
}

TEST(MirkButton, EnterAndEscapeOnADialog)
{
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* edit = new QLineEdit;
    auto* ok = new TMirkButton;
    auto* cancel = new TMirkButton;
    auto* other = new TMirkButton;
    for (QWidget* w : {static_cast<QWidget*>(edit), static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel),
                       static_cast<QWidget*>(other)})
        layout->addWidget(w);
    // ok is the default button with mrOk; cancel answers Escape with mrCancel; other has no modal
    // result.
    ok->SetDefault(true);
    ok->SetModalResult(mrOk);
    cancel->SetCancel(true);
    cancel->SetModalResult(mrCancel);
    int okClicks = 0, cancelClicks = 0, otherClicks = 0;
    ok->OnClick = [&okClicks](QObject*) { ++okClicks; };
    cancel->OnClick = [&cancelClicks](QObject*) { ++cancelClicks; };
    other->OnClick = [&otherClicks](QObject*) { ++otherClicks; };

    // Return in the edit clicks the default button; Return on another button clicks only that one
    // and leaves the dialog open; Escape clicks cancel; Shift+Escape does nothing. result is what
    // exec returns, and the counts are the expected clicks.
    const struct {
        const char* what;
        std::function<void()> act;
        int result, ok, cancel, other;
    } cases[] = {
        {"Enter in the edit",
         [&] {
             edit->setFocus();
             QTest::keyClick(edit, Qt::Key_Return);
         },
         mrOk, 1, 0, 0},
        {"Enter on another button",
         [&] {
             other->setFocus();
             QTest::keyClick(other, Qt::Key_Return);
         },
         0, 0, 0, 1},
        {"Escape",
         [&] {
             edit->setFocus();
             QTest::keyClick(edit, Qt::Key_Escape);
         },
         mrCancel, 0, 1, 0},
        {"Shift+Escape",
         [&] {
             edit->setFocus();
             QTest::keyClick(edit, Qt::Key_Escape, Qt::ShiftModifier);
         },
         0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        // The counts are reset per case because the buttons and the dialog are shared.
        okClicks = cancelClicks = otherClicks = 0;
        // Queued before exec starts, so the act runs inside exec's loop; done(0) ends exec when
        // the act left the dialog open, which makes the result 0.
        QTimer::singleShot(0, &dialog, [&] {
            // Activated so the keys reach the dialog.
            dialog.activateWindow();
            c.act();
            if (dialog.isVisible())
                dialog.done(0);
        });
        EXPECT_EQ(dialog.exec(), c.result) << c.what;
        EXPECT_EQ(okClicks, c.ok) << c.what;
        EXPECT_EQ(cancelClicks, c.cancel) << c.what;
        EXPECT_EQ(otherClicks, c.other) << c.what;
    }
}

TEST(MirkButton, HighlightLookOfADefaultButton)
{
    TMirkButton button;
    // A button has the highlight look only once it is the default button, and not while IsSibling
    // is set.
    EXPECT_FALSE(button.HasHighlightLook());
    button.SetDefault(true);
    EXPECT_TRUE(button.HasHighlightLook());
    button.IsSibling = true;
    EXPECT_FALSE(button.HasHighlightLook());
    // Pressed with the mouse over it: the down look, not the mouse-over look.
    button.DrawState = dsDefault | dsHotLight | dsSelected;
    EXPECT_TRUE(button.IsDownLook());
    EXPECT_FALSE(button.IsMouseMoveLook());
    // Selected without HotLight brings back the highlight and focus looks, even with IsSibling
    // set.
    button.DrawState = dsDefault | dsSelected;  // pressed, the mouse went away
    EXPECT_TRUE(button.HasHighlightLook());
    EXPECT_TRUE(button.IsFocusLook());
}

TEST(MirkButton, HideDisabled)
{
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    host.Widget.show();
    // Disabling alone keeps the button visible.
    button->setEnabled(false);
    EXPECT_TRUE(button->isVisible());
    // Setting HideDisabled on a button that is already disabled hides it at once.
    button->SetHideDisabled(true);
    EXPECT_FALSE(button->isVisible());
    // Enabled again, it is shown.
    button->setEnabled(true);
    EXPECT_TRUE(button->isVisible());
    // A button hidden on purpose stays hidden when it is enabled.
    auto* hidden = new TMirkButton(&host.Widget);
    hidden->hide();
    hidden->setEnabled(false);
    hidden->setEnabled(true);
    // A hide() done before the disable and enable is kept.
    EXPECT_FALSE(hidden->isVisible());
}

TEST(MirkButton, ActionGivesCaptionStateAndClick)
{
    THost host;
    QAction action(QStringLiteral("&Drucken"));
    int triggered = 0;
    QObject::connect(&action, &QAction::triggered, [&triggered] { ++triggered; });
    auto* button = new TMirkButton(&host.Widget);
    button->SetAction(&action);
    // The action supplies the caption, accelerator & included.
    EXPECT_EQ(button->Caption(), QStringLiteral("&Drucken"));
    // Click triggers the action.
    button->Click();
    EXPECT_EQ(triggered, 1);
    action.setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    action.setText(QStringLiteral("Vorschau"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Vorschau"));
}

// The button shows and hides with its action; other changes of the action leave a button
// that hides while disabled hidden.
TEST(MirkButton, ActionGivesVisibility)
{
    THost host;
    QAction action(QStringLiteral("Drucken"));
    // The action is hidden before binding, so binding hides the button at once.
    action.setVisible(false);
    auto* button = new TMirkButton(&host.Widget);
    host.Widget.show();
    button->SetAction(&action);
    EXPECT_FALSE(button->isVisible());
    action.setVisible(true);
    EXPECT_TRUE(button->isVisible());
    action.setVisible(false);
    EXPECT_FALSE(button->isVisible());
    action.setVisible(true);
    // With HideDisabled, disabling the action hides the button, a text change does not bring it
    // back, and enabling does.
    button->SetHideDisabled(true);
    action.setEnabled(false);
    EXPECT_FALSE(button->isVisible());
    action.setText(QStringLiteral("Vorschau"));
    EXPECT_FALSE(button->isVisible());
    action.setEnabled(true);
    EXPECT_TRUE(button->isVisible());
    // Once unbound, the button ignores the action: hiding the action no longer hides the button.
    button->SetAction(nullptr);
    action.setVisible(false);
    EXPECT_TRUE(button->isVisible());
}

// The sound commands: the alias, closing the button's earlier sound, files that are missing.
TEST(MirkButton, Sounds)
{
    TTestDir dir;
    const QString click = dir.Write(QStringLiteral("klick.wav"), "RIFF");
    QStringList commands;
    TMciHook hook;
    // The hook collects every command string the button sends.
    hook.Command = [&commands](const QString& command) { commands.append(command); };
    hook.Play = false;
    SetMciHook(&hook);

    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->setObjectName(QStringLiteral("btnSave"));
    button->SetSoundFileClick(click);
    // The enter sound names a file that does not exist.
    button->SetSoundFileEnter(dir.File(QStringLiteral("fehlt.wav")));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
    // Sounds are off by default, so the press sends nothing.
    EXPECT_TRUE(commands.isEmpty());  // sounds are off
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(3, 3));

    button->SetSoundEnabled(true);
    // A missing file sends no command at all.
    Enter(button);  // the enter sound's file is missing: nothing
    EXPECT_TRUE(commands.isEmpty());
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(3, 3));
    // Per click: open the file under the alias, then play from 0; the second click first closes
    // the alias it opened before. The alias is the fixed prefix plus the object name.
    EXPECT_EQ(commands, (QStringList{
                            QStringLiteral("open \"") + click + QStringLiteral("\" Alias MirkSBtnAliasbtnSave"),
                            QStringLiteral("play MirkSBtnAliasbtnSave from 0"),
                            QStringLiteral("close MirkSBtnAliasbtnSave"),
                            QStringLiteral("open \"") + click + QStringLiteral("\" Alias MirkSBtnAliasbtnSave"),
                            QStringLiteral("play MirkSBtnAliasbtnSave from 0"),
                        }));
    // MciOpenFile reports which file the alias holds.
    EXPECT_EQ(MciOpenFile(QStringLiteral("MirkSBtnAliasbtnSave")), click);

    // A button of the same name elsewhere takes over the alias.
    const QString other = dir.Write(QStringLiteral("anders.wav"), "RIFF");
    THost second;
    auto* twin = new TMirkButton(&second.Widget);
    // The same object name in another window gives the same alias.
    twin->setObjectName(QStringLiteral("btnSave"));
    twin->SetSoundEnabled(true);
    twin->SetSoundFileClick(other);
    QTest::mousePress(twin, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseRelease(twin, Qt::LeftButton, {}, QPoint(3, 3));
    // The twin's click reopens the alias with its own file.
    EXPECT_EQ(MciOpenFile(QStringLiteral("MirkSBtnAliasbtnSave")), other);

    // Without a name: the bare alias.
    auto* nameless = new TMirkButton(&second.Widget);
    // Without a name only the prefix remains.
    EXPECT_EQ(nameless->SoundAlias(), QStringLiteral("MirkSBtnAlias"));
    // Unhooks, so later tests are no longer recorded here.
    SetMciHook(nullptr);
}

// Really played: a sound that no device can play leaves the button working.
TEST(MirkButton, PlayingWithoutADeviceIsSilent)
{
    TTestDir dir;
    // A playable silent file for clicks, and a file with no sound in it for enter.
    const QString file = dir.Write(QStringLiteral("klick.wav"), SilentWav(800));
    THost host;
    auto* button = new TMirkButton(&host.Widget);
    button->SetSoundEnabled(true);
    button->SetSoundFileClick(file);
    button->SetSoundFileEnter(dir.Write(QStringLiteral("kaputt.wav"), "kein Klang"));
    int clicks = 0;
    button->OnClick = [&clicks](QObject*) { ++clicks; };
    Enter(button);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(3, 3));
    // Lets queued work run before the clicks are counted.
    QApplication::processEvents();
    EXPECT_EQ(clicks, 2);
}

// A program whose button played a sound ends at once, however the audio server behaves: it
// never answers, answers only the connection's handshake, or makes the stream and then waits
// with the sound half written or not yet played to its end.
TEST(MirkButton, AProgramEndsAtOnceAfterASoundWhileTheAudioServerHangs)
{
    // requested sizes the part of the sound the server takes in stream mode: 64 for a part, 1024 ×
    // 1024 for all of it.
    const struct {
        const char* name;
        THangingAudioServer::TMode mode;
        quint32 requested;
    } cases[] = {
        {"never answers", THangingAudioServer::NeverAnswers, 0},
        {"answers the handshake only", THangingAudioServer::AnswersHandshake, 0},
        {"takes a part of the sound", THangingAudioServer::AnswersStream, 64},
        {"takes the whole sound, never plays it to its end", THangingAudioServer::AnswersStream, 1024 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDir dir;
        // A socket in a fresh folder for each case.
        const QString socket = dir.File(QStringLiteral("pulse"));
        THangingAudioServer server(socket, c.mode, c.requested);
        ASSERT_TRUE(server.Listening());
        const QString sound = dir.Write(QStringLiteral("klick.wav"), SilentWav(800));

        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // PULSE_SERVER points the child's audio at the hanging server.
        environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
        child.setProcessEnvironment(environment);
        // The child's error output goes straight to this process's, for diagnosis.
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // BUTTON_SOUND_CHILD names the helper program, which gets the sound file as its argument.
        child.start(QStringLiteral(BUTTON_SOUND_CHILD), {sound});
        ASSERT_TRUE(child.waitForStarted());
        // The events run meanwhile: the server works on this thread.
        QByteArray output;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                output += child.readAllStandardOutput();
                // Waits until the child reports the click and the server holds a waiting client.
                return output.contains("CLICKED") && server.ClientWaits();
            },
            20000))
            << "the click's sound waits for the audio server: " << output.constData();

        // The window closes while the server keeps the program waiting. Only a watchdog, so
        // that the test ends: the program ends at once, libpulse would wait 30 s, and a
        // program held by the server would not end at all.
        child.write("\n");
        // After the newline, closing the write channel ends the helper's input.
        child.closeWriteChannel();
        EXPECT_TRUE(QTest::qWaitFor([&] { return child.state() == QProcess::NotRunning; }, 20000));
        // A child that is still running is killed so the next case can run; the failure is already
        // recorded.
        if (child.state() != QProcess::NotRunning) {
            child.kill();
            child.waitForFinished();
            continue;
        }
        // A normal exit with code 0.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
    }
}

// Each style in its five looks on one sheet, for a person to look at.
TEST(MirkButton, Screenshot)
{
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    // A clBtnFace background, as on a dialog.
    SetWidgetColor(&sheet, clBtnFace);
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(10);
    grid->setContentsMargins(12, 12, 12, 12);
    for (int s = Up; s <= Disabled; ++s) {
        auto* label = new QLabel(QString::fromUtf8(SituationNames[s]));
        label->setAlignment(Qt::AlignCenter);
        // Header row: one column per situation, with column 0 left for the style names.
        grid->addWidget(label, 0, s + 1);
    }
    const char* const styleNames[] = {"Farbe", "Bild", "Verlauf", "Verlauf, rund, 3D"};
    // Pictures of the picture style: rounded plates on magenta, which the mask cuts away.
    auto plate = [](const QColor& top, const QColor& bottom) {
        // Magenta surrounds a rounded gradient plate; with the default transparent mode and
        // colour, the image style's mask cuts the magenta away.
        QImage image(90, 28, QImage::Format_RGB32);
        image.fill(qRgb(255, 0, 255));
        QPainter painter(&image);
        QLinearGradient fill(0, 0, 0, 28);
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        painter.setBrush(fill);
        painter.setPen(QPen(bottom.darker(140), 1));
        painter.drawRoundedRect(QRect(0, 0, 89, 27), 8, 8);
        return TMirkPicture::FromImage(image);
    };
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(styleNames[row])), row + 1, 0);
        for (int s = Up; s <= Disabled; ++s) {
            auto* button = new TMirkButton;
            button->setObjectName(QStringLiteral("b%1%2").arg(row).arg(s));
            button->SetCaption(QStringLiteral("&Speichern"));
            if (row == 0) {
                button->SetStyle(TMirkBtnStyle::btsColor);
                button->SetShape(TShapeForm::sfmRect);
            } else if (row == 1) {
                button->SetStyle(TMirkBtnStyle::btsImage);
                button->SetBorderStyle(TMirkBorderStyle::bdsNone);
                button->SetImageUp(plate(QColor(250, 250, 250), QColor(205, 214, 226)));
                button->SetImageDown(plate(QColor(180, 196, 220), QColor(225, 232, 242)));
                button->SetImageFocus(plate(QColor(235, 242, 252), QColor(150, 180, 230)));
                button->SetImageMouseMove(plate(QColor(255, 244, 220), QColor(240, 190, 90)));
                // No disabled picture is set; AutoDisable is on for the disabled column.
                button->SetAutoDisable(true);
            } else if (row == 3) {
                button->SetBorderStyle(TMirkBorderStyle::bds3D);
            } else {
                button->SetShape(TShapeForm::sfmRect);
            }
            // The image row keeps the size its plates give, 90×28 with no border.
            if (row != 1)
                button->SetBounds(0, 0, 90, 28);
            // A fixed size stops the grid from resizing the buttons.
            button->setFixedSize(button->size());
            grid->addWidget(button, row + 1, s + 1, Qt::AlignCenter);
            // SetSituation only sets flags and the enabled state, so it can follow adding the
            // button to the grid.
            SetSituation(*button, TSituation(s));
        }
    }
    // Sizes the sheet to the grid before it is shown and saved.
    sheet.adjustSize();
    sheet.show();
    SaveScreenshot(&sheet, QStringLiteral("MirkButton-Looks"));
}
