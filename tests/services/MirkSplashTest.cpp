/*
 * Tests TMirkSplashDlg by writing a small PNG logo into a temporary folder, showing the dialog and
 * inspecting its size, its message label, the prepared Logo() image and grabbed pixels. Without a
 * readable logo the dialog shows a fixed-size white panel with the loading text; with a logo it
 * takes the logo's size. Transparent mode premultiplies pure white to alpha 220, and whether the
 * window becomes layered follows the global Composites hook. The caption tests check the placement
 * of the coloured box and the frame drawn into the logo.
 */
#include "services/MirkSplash.h"

#include "tests/common/Screenshots.h"
#include "tests/common/TestFiles.h"

#include <QLabel>
#include <QPainter>

namespace {
// A 300 × 100 logo: white, with a dark blue band at the bottom and one almost white pixel.
QString WriteLogo(const TTestDir& dir)
{
    QImage logo(300, 100, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    QPainter painter(&logo);
    painter.fillRect(0, 70, 300, 30, QColor(0, 51, 153));
    painter.end();
    // Only pure white is treated as transparent; this nearly white pixel must stay opaque.
    logo.setPixel(10, 10, qRgb(254, 255, 255));
    const QString path = dir.File(QStringLiteral("Logo.png"));
    EXPECT_TRUE(logo.save(path, "PNG"));
    return path;
}

// The columns of Row whose pixel is Color.
QList<int> ColumnsOf(const QImage& image, int row, QRgb color)
{
    QList<int> columns;
    for (int x = 0; x < image.width(); ++x)
        if ((image.pixel(x, row) & 0xFFFFFF) == (color & 0xFFFFFF))
            columns.append(x);
    return columns;
}

bool HasInk(const QImage& image, const QRect& area)
{
    // The area is clipped to the image. A pixel counts as ink only if it is dark and has little
    // blue, so the dark blue band of the logo never counts.
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y)
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x)
            if (qGray(image.pixel(x, y)) < 100 && qBlue(image.pixel(x, y)) < 100)
                return true;
    return false;
}
}  // namespace

TEST(MirkSplash, WithoutLogoAWhitePanel)
{
    TMirkSplashDlg splash;
    EXPECT_TRUE(splash.LogoFile.endsWith(QStringLiteral("/Logo.png")));
    splash.LogoFile = QStringLiteral("/nonexistent/Logo.png");
    splash.show();
    // Without a logo the dialog uses a fixed 453 × 182 size and shows the loading text.
    EXPECT_EQ(splash.size(), QSize(453, 182));
    EXPECT_TRUE(splash.pMsg->isVisible());
    EXPECT_EQ(splash.pMsg->text(), QStringLiteral("Wird geladen..."));
    EXPECT_TRUE(splash.Logo().isNull());
    EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
    const QImage image = splash.grab().toImage();
    EXPECT_EQ(image.pixelColor(20, 20), QColor(Qt::white));
    EXPECT_NE(image.pixelColor(0, 0), QColor(Qt::white));  // the flat frame
    SaveScreenshot(&splash, QStringLiteral("MirkSplashWithoutLogo"));
}

TEST(MirkSplash, TakesTheLogosSize)
{
    TTestDir dir;
    TMirkSplashDlg splash;
    splash.LogoFile = WriteLogo(dir);
    splash.show();
    EXPECT_EQ(splash.size(), QSize(300, 100));
    // With a logo the message label is hidden and the window matches the logo's 300 × 100.
    EXPECT_FALSE(splash.pMsg->isVisible());
    EXPECT_EQ(splash.Logo().size(), QSize(300, 100));
    EXPECT_EQ(splash.grab().toImage().pixelColor(150, 85), QColor(0, 51, 153));
}

TEST(MirkSplash, TransparentWhiteIsPremultipliedAt220)
{
    TTestDir dir;
    for (bool composites : {true, false}) {
        // The global hook decides whether transparency is composited; both answers are tried.
        TMirkSplashDlg::Composites = [composites] { return composites; };
        TMirkSplashDlg splash;
        splash.LogoFile = WriteLogo(dir);
        splash.Transparent = true;
        splash.show();
        const QImage& logo = splash.Logo();
        EXPECT_EQ(logo.format(), QImage::Format_ARGB32_Premultiplied);
        // Pure white becomes alpha 220, premultiplied to 220 in every channel; the nearly white
        // pixel and the band keep full alpha.
        EXPECT_EQ(logo.pixel(50, 20), qRgba(220, 220, 220, 220));
        EXPECT_EQ(logo.pixel(10, 10), qRgba(254, 255, 255, 255));
        EXPECT_EQ(logo.pixel(50, 80), qRgba(0, 51, 153, 255));
        EXPECT_EQ(splash.Layered(), composites);
        EXPECT_EQ(splash.testAttribute(Qt::WA_TranslucentBackground), composites);
        if (!composites) {
            // Shown opaque, the white areas stay white.
            EXPECT_EQ(splash.grab().toImage().pixelColor(50, 20), QColor(Qt::white));
        }
    }
    TMirkSplashDlg splash;
    splash.LogoFile = WriteLogo(dir);
    splash.show();
    // Without Transparent, white stays opaque and the window is not layered.
    EXPECT_EQ(splash.Logo().pixel(50, 20), qRgba(255, 255, 255, 255));
    EXPECT_FALSE(splash.Layered());
    // Leaves the hook answering false for the tests that follow.
    TMirkSplashDlg::Composites = [] { return false; };
}

TEST(MirkSplash, CaptionBoxPlacedAutomatically)
{
    TTestDir dir;
    const QString caption = QStringLiteral("Version 2.0");
    for (TAlignment alignment : {taRightJustify, taLeftJustify, taCenter}) {
        TMirkSplashDlg splash;
        splash.LogoFile = WriteLogo(dir);
        splash.setWindowTitle(caption);
        // Caption at x = -1 and y = 20 with margins of 5 across and 3 up and down, so the box runs
        // from row 17 to row 20 + h + 2.
        splash.CaptionPosX = -1;
        splash.CaptionPosY = 20;
        splash.CaptionPosXAlignment = alignment;
        splash.CaptionMarginLR = 5;
        splash.CaptionMarginTB = 3;
        splash.CaptionBgColor = clYellow;
        splash.show();
        const int w = QFontMetrics(splash.font()).horizontalAdvance(caption);
        const int h = QFontMetrics(splash.font()).height();
        const QImage& logo = splash.Logo();
        // The box spans from 3 rows above the caption to 3 rows below it.
        const QList<int> box = ColumnsOf(logo, 17, qRgb(255, 255, 0));
        ASSERT_FALSE(box.isEmpty());
        EXPECT_TRUE(ColumnsOf(logo, 16, qRgb(255, 255, 0)).isEmpty());
        EXPECT_EQ(ColumnsOf(logo, 20 + h + 3 - 1, qRgb(255, 255, 0)).size(), box.size());
        EXPECT_TRUE(ColumnsOf(logo, 20 + h + 3, qRgb(255, 255, 0)).isEmpty());
        if (alignment == taRightJustify) {
            // Moved to the right edge; the caption starts at the margin inside it, and the
            // new position is kept.
            EXPECT_EQ(box.first(), 300 - (w + 10));
            EXPECT_EQ(box.last(), 299);
            EXPECT_EQ(splash.CaptionPosX, 300 - w - 5);
            EXPECT_TRUE(HasInk(logo, QRect(splash.CaptionPosX, 20, w, h)));
            // Above the band, no ink lies left of the new position, so the caption is not also
            // drawn at the old one.
            EXPECT_FALSE(HasInk(logo, QRect(0, 0, splash.CaptionPosX, 70)));
        } else {
            // Only the left edge moves to 0.
            EXPECT_EQ(box.first(), 0);
            // Left and centred keep the caption at -1; the box starts at -6 and is clipped to 0,
            // and for a width of 60 it ends at 63.
            EXPECT_EQ(box.last(), -1 + 5 + w - 1);
            EXPECT_EQ(splash.CaptionPosX, -1);
        }
    }
}

TEST(MirkSplash, CaptionWithoutBoxAndFrame)
{
    TTestDir dir;
    TMirkSplashDlg splash;
    splash.LogoFile = WriteLogo(dir);
    splash.setWindowTitle(QStringLiteral("Version 2.0"));
    splash.CaptionPosX = 20;
    splash.CaptionPosY = 30;
    splash.FrameColor = clRed;
    splash.show();
    const QFontMetrics metrics(splash.font());
    const QImage& logo = splash.Logo();
    EXPECT_TRUE(
        HasInk(logo, QRect(20, 30, metrics.horizontalAdvance(QStringLiteral("Version 2.0")), metrics.height())));
    // No background colour is set, so no box is drawn and the area around the text stays free of
    // ink.
    EXPECT_FALSE(HasInk(logo, QRect(1, 1, 18, 68)));
    EXPECT_FALSE(HasInk(logo, QRect(1, 1, 298, 28)));
    for (const QPoint& p :
         {QPoint(0, 0), QPoint(299, 0), QPoint(0, 99), QPoint(299, 99), QPoint(150, 0), QPoint(0, 50)})
        EXPECT_EQ(logo.pixel(p), qRgb(255, 0, 0)) << p.x() << "," << p.y();
    // The frame is a single pixel wide: the pixel just inside it stays white.
    EXPECT_EQ(logo.pixel(1, 1), qRgb(255, 255, 255));
    SaveScreenshot(&splash, QStringLiteral("MirkSplashWithLogo"));
}

TEST(MirkSplash, NoCaptionNoFrame)
{
    TTestDir dir;
    TMirkSplashDlg splash;
    splash.LogoFile = WriteLogo(dir);
    splash.FrameColor = clRed;
    splash.show();
    // Without a caption, no frame is drawn even though a frame colour is set.
    EXPECT_EQ(splash.Logo().pixel(0, 0), qRgb(255, 255, 255));
}
