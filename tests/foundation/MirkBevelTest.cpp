/*
 * Checks how TMirkBevel paints by rendering one bevel into an image pre-filled with a marker
 * colour and comparing pixels. Each test builds a Fixture, which is a parent with a known
 * background holding one bevel whose geometry, shape and style are set before Render is called.
 * Band tests compare runs of equal colours per row against TMirkBevel::Band, and line tests
 * compare against LineColor of the parent's background. ThemedOff switches style services off for
 * the classic look. CountingBevel counts Paint calls so a test can see whether a style setter
 * repaints.
 */
#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "platform/StyleServices.h"
#include "tests/common/Screenshots.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <vector>

namespace {
// Background of every Fixture parent; the expected flat-line colours are derived from it through
// LineColor.
const QColor Parent(236, 233, 216);
// Render fills its image with this first, so any pixel still equal to it afterwards was left
// unpainted by the bevel; it must differ from every colour the bevel can paint in these tests.
const QColor Empty(1, 2, 3);  // what the control left unpainted

// A parent panel with a known background and a bevel on it.
struct Fixture {
    // Owns the bevel as its Qt child, so the bevel is deleted together with the fixture.
    QWidget parent;
    TMirkBevel* bevel;
    // parentName defaults to "pBtns"; LeftLineBesideAToolbar passes other names, because there the
    // bevel's width after rendering depends on the parent's name.
    explicit Fixture(int width, int height, TBevelShape shape, TMirkBevelStyle style,
                     const QString& parentName = QStringLiteral("pBtns"))
    {
        parent.setObjectName(parentName);
        QPalette palette = parent.palette();
        palette.setColor(parent.backgroundRole(), Parent);
        parent.setPalette(palette);
        parent.resize(width + 20, height + 20);
        bevel = new TMirkBevel(&parent);
        bevel->setGeometry(0, 0, width, height);
        bevel->SetShape(shape);
        bevel->SetMirkBevelStyle(style);
    }
    // Only the bevel is rendered, not the parent. Empty RenderFlags leave out
    // DrawWindowBackground, so the widget's own background is not drawn and the Empty fill shows
    // wherever the bevel paints nothing.
    QImage Render() const
    {
        QImage image(bevel->size(), QImage::Format_RGB32);
        image.fill(Empty);
        bevel->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
        return image;
    }
};

// Expected flat-line colour: BlendColors weights its first colour by the percentage, so this is 8
// % black and 92 % parent; for a parent channel of 240 that gives 220.8, stored as 221.
QColor LineColor(const QColor& parent)
{
    return ColorToQColor(BlendColors(clBlack, QColorToColor(parent), 8));
}

// Runs of equal colours along row Y: (length, colour).
std::vector<std::pair<int, QRgb>> Runs(const QImage& image, int y)
{
    // Run-length encodes one row; for example red, red, blue gives {(2, red), (1, blue)}, and a
    // zero-width image gives an empty vector.
    std::vector<std::pair<int, QRgb>> runs;
    for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        if (runs.empty() || runs.back().second != c)
            runs.push_back({1, c});
        else
            ++runs.back().first;
    }
    return runs;
}

// Disables style services for the scope and re-enables them in the destructor, which also runs
// when an ASSERT leaves the test early.
class ThemedOff {
public:
    ThemedOff() { SetStyleServicesEnabled(false); }
    ~ThemedOff() { SetStyleServicesEnabled(true); }
};
}  // namespace

// With sbsInmed a top or bottom line becomes a colour band of ten segments in Band order. Each
// table row sums to its width (100, 50, 37), and the last segment takes what the others leave: at
// width 50 it gets 10 px where half of 13 would be 6 or 7, and at 37 it gets 11.
TEST(MirkBevel, BandSegments)
{
    const struct {
        int width;
        std::vector<int> lengths;
    } cases[] = {
        {100, {16, 13, 7, 9, 17, 5, 5, 10, 5, 13}},
        {50, {8, 6, 3, 4, 8, 2, 2, 5, 2, 10}},
        {37, {5, 4, 2, 3, 6, 1, 1, 3, 1, 11}},
    };
    for (TBevelShape shape : {TBevelShape::bsTopLine, TBevelShape::bsBottomLine})
        for (const auto& c : cases) {
            Fixture f(c.width, 7, shape, TMirkBevelStyle::sbsInmed);
            const QImage image = f.Render();
            for (int y = 0; y < image.height(); ++y) {  // the band fills the whole height
                const auto runs = Runs(image, y);
                // ASSERT rather than EXPECT, because the loop below indexes runs[0..9] and would
                // read past a shorter vector.
                ASSERT_EQ(runs.size(), 10u) << c.width << " y=" << y;
                for (int i = 0; i < 10; ++i) {
                    EXPECT_EQ(runs[i].first, c.lengths[i]) << c.width << " entry " << i + 1;
                    const auto& entry = TMirkBevel::Band[i];
                    EXPECT_EQ(runs[i].second, qRgb(entry.Red, entry.Green, entry.Blue)) << "entry " << i + 1;
                }
            }
        }
    // Pins the first and last Band entries to fixed TColor values, so a change to the table itself
    // is caught even though the run checks above read their expected colours from it.
    EXPECT_EQ(qRgb(TMirkBevel::Band[0].Red, TMirkBevel::Band[0].Green, TMirkBevel::Band[0].Blue),
              ColorToQColor(0x3A20EB).rgb());
    EXPECT_EQ(qRgb(TMirkBevel::Band[9].Red, TMirkBevel::Band[9].Green, TMirkBevel::Band[9].Blue),
              ColorToQColor(0x4EE9F0).rgb());
}

// With sbsDefault each line shape paints a single one-pixel line along its own edge in
// LineColor(Parent): the bottom line at row 5 of a height of 6, and the right line at column 9 of
// a width of 10. Every other pixel stays Empty.
TEST(MirkBevel, FlatLines)
{
    const QRgb line = LineColor(Parent).rgb();
    const QRgb empty = Empty.rgb();
    // Each shape as the set of painted pixels of a 10 x 6 control.
    const struct {
        TBevelShape shape;
        QRect painted;
    } cases[] = {
        {TBevelShape::bsTopLine, QRect(0, 0, 10, 1)},
        {TBevelShape::bsBottomLine, QRect(0, 5, 10, 1)},
        {TBevelShape::bsLeftLine, QRect(0, 0, 1, 6)},
        {TBevelShape::bsRightLine, QRect(9, 0, 1, 6)},
    };
    for (const auto& c : cases) {
        Fixture f(10, 6, c.shape, TMirkBevelStyle::sbsDefault);
        const QImage image = f.Render();
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x)
                EXPECT_EQ(image.pixel(x, y), c.painted.contains(x, y) ? line : empty)
                    << int(c.shape) << " at " << x << "," << y;
    }
}

// The palette is changed after the fixture is built and before Render, so the line colour is taken
// from the parent when painting, not when the bevel is created. A black parent stays black, since
// 0.92 × 0 = 0.
TEST(MirkBevel, LineColourFollowsTheParent)
{
    const struct {
        QColor parent;
        QColor line;
    } cases[] = {
        {QColor(240, 240, 240), QColor(221, 221, 221)},  // 0.92 x 240 = 220.8
        {QColor(0, 0, 0), QColor(0, 0, 0)},
        {QColor(255, 255, 255), QColor(235, 235, 235)},  // 234.6
    };
    for (const auto& c : cases) {
        Fixture f(10, 2, TBevelShape::bsTopLine, TMirkBevelStyle::sbsDefault);
        QPalette palette = f.parent.palette();
        palette.setColor(f.parent.backgroundRole(), c.parent);
        f.parent.setPalette(palette);
        EXPECT_EQ(f.Render().pixel(3, 0), c.line.rgb()) << c.parent.name().toStdString();
    }
    // The button face as the parent's colour: darkened by 8 percent.
    Fixture f(10, 2, TBevelShape::bsTopLine, TMirkBevelStyle::sbsDefault);
    QPalette palette = f.parent.palette();
    // clBtnFace is a system colour, so the expected value is computed with the same LineColor
    // helper rather than written as a constant, and it follows whatever the palette resolves it
    // to.
    palette.setColor(f.parent.backgroundRole(), ColorToQColor(clBtnFace));
    f.parent.setPalette(palette);
    EXPECT_EQ(f.Render().pixel(0, 0), LineColor(ColorToQColor(clBtnFace)).rgb());
}

// For each of these parent names and sbsInmed, the bevel is 5 px wide after rendering. It paints
// one line at x = 2 from y = 2 to Height − 4, which for a height of 20 covers rows 2 to 15. With a
// parent named "ToolPanel" and sbsDefault the width stays 12.
TEST(MirkBevel, LeftLineBesideAToolbar)
{
    for (const char* name : {"MainToolbar", "toolbarTop", "TOOLBAR"}) {
        Fixture f(12, 20, TBevelShape::bsLeftLine, TMirkBevelStyle::sbsInmed, QString::fromLatin1(name));
        const QImage image = f.Render();
        EXPECT_EQ(f.bevel->width(), 5) << name;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 5; ++x) {
                const bool painted = x == 2 && y >= 2 && y < 16;  // to Height - 4, not included
                EXPECT_EQ(image.pixel(x, y), painted ? LineColor(Parent).rgb() : Empty.rgb())
                    << name << " at " << x << "," << y;
            }
    }
    Fixture f(12, 20, TBevelShape::bsLeftLine, TMirkBevelStyle::sbsDefault, QStringLiteral("ToolPanel"));
    // Rendered only so that anything the bevel does while painting has happened before its width
    // is read.
    f.Render();
    EXPECT_EQ(f.bevel->width(), 12);
}

// For all shapes other than top and bottom lines, sbsInmed must give the same pixels as
// sbsDefault; QImage equality compares the pixel data.
TEST(MirkBevel, BandOnlyForTopAndBottomLines)
{
    for (TBevelShape shape : {TBevelShape::bsLeftLine, TBevelShape::bsRightLine, TBevelShape::bsBox,
                              TBevelShape::bsFrame, TBevelShape::bsSpacer}) {
        Fixture plain(30, 12, shape, TMirkBevelStyle::sbsDefault);
        Fixture band(30, 12, shape, TMirkBevelStyle::sbsInmed);
        EXPECT_EQ(plain.Render(), band.Render()) << int(shape);
    }
}

// With style services off, a top line is an etched two-row line in the palette's Dark and Light
// for both MirkBevel styles. Lowered puts the shadow in row 0 and the light in row 1, raised swaps
// them, and row 2 stays untouched. The ASSERT_NE makes sure the two colours can be told apart at
// all.
TEST(MirkBevel, ClassicLookWithoutThemes)
{
    ThemedOff off;
    const QPalette palette = QApplication::palette();
    const QRgb shadow = palette.color(QPalette::Dark).rgb();
    const QRgb light = palette.color(QPalette::Light).rgb();
    ASSERT_NE(shadow, light);
    for (TMirkBevelStyle style : {TMirkBevelStyle::sbsDefault, TMirkBevelStyle::sbsInmed}) {
        Fixture lowered(20, 7, TBevelShape::bsTopLine, style);
        QImage image = lowered.Render();
        EXPECT_EQ(image.pixel(5, 0), shadow);
        // Column 19 is the last one, so the highlight row reaches the right edge.
        EXPECT_EQ(image.pixel(19, 1), light);
        EXPECT_EQ(image.pixel(5, 2), Empty.rgb());

        Fixture raised(20, 7, TBevelShape::bsTopLine, style);
        raised.bevel->SetStyle(TBevelStyle::bsRaised);
        image = raised.Render();
        EXPECT_EQ(image.pixel(5, 0), light);
        EXPECT_EQ(image.pixel(5, 1), shadow);
    }
    // A lowered box: left and top edge in shadow, right and bottom edge in highlight.
    Fixture box(8, 6, TBevelShape::bsBox, TMirkBevelStyle::sbsInmed);
    const QImage image = box.Render();
    EXPECT_EQ(image.pixel(0, 5), shadow);
    EXPECT_EQ(image.pixel(0, 0), shadow);
    // The top edge is in shadow up to column 6 only; the last column, including its top pixel,
    // belongs to the highlight edge. In the same way the bottom row is light from column 1, while
    // its corner at column 0 belongs to the left shadow edge.
    EXPECT_EQ(image.pixel(6, 0), shadow);
    EXPECT_EQ(image.pixel(7, 0), light);
    EXPECT_EQ(image.pixel(7, 5), light);
    EXPECT_EQ(image.pixel(1, 5), light);
    EXPECT_EQ(image.pixel(3, 3), Empty.rgb());
}

namespace {
// Counts calls to Paint and then paints as usual, so the rendering is unchanged; Paints is public
// so the test can reset and read it.
class CountingBevel : public TMirkBevel {
public:
    using TMirkBevel::TMirkBevel;
    int Paints = 0;

protected:
    void Paint(QPainter& painter) override
    {
        ++Paints;
        TMirkBevel::Paint(painter);
    }
};
}  // namespace

// The test relies on sbsDefault being the initial style: setting it changes nothing and must not
// paint, while switching to sbsInmed must paint, and setting sbsInmed a second time must not.
TEST(MirkBevel, SettingTheSameStyleDoesNotRepaint)
{
    QWidget parent;
    parent.resize(100, 40);
    auto* bevel = new CountingBevel(&parent);
    bevel->setGeometry(0, 0, 100, 9);
    bevel->SetShape(TBevelShape::bsTopLine);
    // The widget must be shown and its events processed before paint events are delivered at all;
    // repaint then paints synchronously, which proves that the counter works before the real
    // checks.
    parent.show();
    QApplication::processEvents();
    bevel->repaint();
    ASSERT_GT(bevel->Paints, 0);

    bevel->Paints = 0;
    bevel->SetMirkBevelStyle(TMirkBevelStyle::sbsDefault);
    // Repaints requested by a setter are queued, so pending events are processed before the
    // counter is read.
    QApplication::processEvents();
    EXPECT_EQ(bevel->Paints, 0);
    bevel->SetMirkBevelStyle(TMirkBevelStyle::sbsInmed);
    QApplication::processEvents();
    EXPECT_GT(bevel->Paints, 0);
    bevel->Paints = 0;
    bevel->SetMirkBevelStyle(TMirkBevelStyle::sbsInmed);
    QApplication::processEvents();
    EXPECT_EQ(bevel->Paints, 0);
}

// Lays out a band, a plain line and a 20 px tall bottom-line band below a label, and saves the
// form with SaveScreenshot; this test checks no pixels itself.
TEST(MirkBevel, Screenshot)
{
    QWidget form;
    form.setObjectName(QStringLiteral("Form"));
    form.resize(392, 130);
    form.setAutoFillBackground(true);
    auto* label = new QLabel(QStringLiteral("Oben: Farbband, Mitte: Linie, unten: Farbband als untere Linie"), &form);
    label->setGeometry(10, 5, 372, 20);
    auto* band = new TMirkBevel(&form);
    band->setGeometry(0, 30, 392, 7);
    band->SetShape(TBevelShape::bsTopLine);
    band->SetMirkBevelStyle(TMirkBevelStyle::sbsInmed);
    auto* line = new TMirkBevel(&form);
    line->setGeometry(0, 60, 392, 7);
    line->SetShape(TBevelShape::bsTopLine);
    auto* bottom = new TMirkBevel(&form);
    bottom->setGeometry(0, 80, 392, 20);
    bottom->SetShape(TBevelShape::bsBottomLine);
    bottom->SetMirkBevelStyle(TMirkBevelStyle::sbsInmed);
    form.show();
    QApplication::processEvents();
    SaveScreenshot(&form, QStringLiteral("MirkBevel"));
}
