/*
 * Builds and paints the splash window. The constructor lays out a white fallback label. On each
 * show, PrepareLogo loads the logo and takes its size, and RenderSplash burns the caption and
 * frame into it, optionally premultiplies it with a lower alpha for pure white pixels, and decides
 * whether to paint with per-pixel alpha. The compositing test goes through the replaceable
 * Composites function, whose default assumes Wayland composites and asks the X11 server otherwise.
 * paintEvent then draws the prepared image in one of three ways, chosen by FLayered and
 * Transparent.
 */
#include "services/MirkSplash.h"

#include "foundation/MirkForms.h"
#include "foundation/MirkPaths.h"
#include "platform/FileIO.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <xcb/xcb.h>

#include <cmath>

namespace {
// X11 composites while a compositing manager owns the selection _NET_WM_CM_S<screen>;
// Wayland always does; other window systems (and the offscreen one of the tests) are
// treated as not compositing, so the splash shows opaque there.
bool RealComposites()
{
    // A prefix test, so any platform name beginning with "wayland" counts as compositing.
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith(QStringLiteral("wayland")))
        return true;
    if (platform != QStringLiteral("xcb"))
        return false;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // Without a native X11 connection nothing can be asked, so the window is treated as not
    // compositing.
    if (!x11 || !x11->connection())
        return false;
    xcb_connection_t* connection = x11->connection();
    const QByteArray name = "_NET_WM_CM_S0";
    // Passing nullptr for the error means a failed request shows up as a null reply. Both replies
    // are allocated by xcb and must be released with free.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    // A null owner reply, as after a failed request, also counts as not compositing.
    const bool composites = owner && owner->owner != XCB_NONE;
    free(owner);
    free(atom);
    return composites;
}
}  // namespace

// Tests may assign another function. RenderSplash checks it for emptiness before calling, so an
// empty function means not compositing.
std::function<bool()> TMirkSplashDlg::Composites = RealComposites;

TMirkSplashDlg::TMirkSplashDlg(QWidget* AOwner) : QDialog(AOwner)
{
    // A splash window has neither a border nor a task-bar button.
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    SetDesignFont(this, QStringLiteral("Tahoma"), 11);  // 8 points
    resize(453, 182);

    pMsg = new QLabel(QStringLiteral("Wird geladen..."), this);
    pMsg->setObjectName(QStringLiteral("pMsg"));
    pMsg->setAlignment(Qt::AlignCenter);
    pMsg->setFrameShape(QFrame::Box);  // the flat bevel
    pMsg->setLineWidth(1);
    pMsg->setAutoFillBackground(true);
    QPalette pal = pMsg->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pal.setColor(QPalette::WindowText, Qt::black);
    pal.setColor(QPalette::Light, QColor(160, 160, 160));
    pal.setColor(QPalette::Dark, QColor(160, 160, 160));
    pal.setColor(QPalette::Mid, QColor(160, 160, 160));
    pMsg->setPalette(pal);
    SetDesignFont(pMsg, QStringLiteral("Segoe UI"), 19);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pMsg);

    // Sets the defaults once the widgets exist. A caller may change LogoFile and the colours
    // afterwards, as long as it does so before showing.
    FormCreate();
}

TMirkSplashDlg::~TMirkSplashDlg() = default;

void TMirkSplashDlg::FormCreate()
{
    CaptionBgColor = clNone;
    FrameColor = clNone;
    CaptionPosXAlignment = taLeftJustify;
    LogoFile = ExeDirFile(QStringLiteral("Logo.png"));
}

void TMirkSplashDlg::showEvent(QShowEvent* event)
{
    // PrepareLogo must run before the move, so that rect() already has the logo's size and the
    // window is centred at its final size.
    PrepareLogo();
    RenderSplash();
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
}

void TMirkSplashDlg::PrepareLogo()
{
    // With no logo file, bgBMP stays null and the window keeps its 453×182 design size with the
    // label showing.
    if (!FileExists(LogoFile))
        return;
    QImage picture;
    LoadBitmapFromFile(LogoFile, picture);
    // Converting to ARGB32 lets the pixel loop in RenderSplash read every pixel as a QRgb.
    bgBMP = picture.convertToFormat(QImage::Format_ARGB32);
    setFixedSize(bgBMP.size());
    pMsg->hide();
}

void TMirkSplashDlg::RenderSplash()
{
    if (bgBMP.isNull())
        return;
    const QString caption = windowTitle();
    // The caption is the window title. With an empty title neither the caption box nor the frame
    // is drawn, because the frame sits inside this block.
    if (!caption.isEmpty()) {
        QPainter painter(&bgBMP);
        painter.setFont(font());
        if (CaptionBgColor != clNone) {
            const QFontMetrics metrics(font());
            const int w = metrics.horizontalAdvance(caption);
            const int h = metrics.height();
            // The box is the text plus the margins on each side. Example: PosX 10, PosY 5, margins
            // 4 and 2, and text 50×14 give left 6, top 3, right 63 and bottom 20.
            QRect box(QPoint(CaptionPosX - CaptionMarginLR, CaptionPosY - CaptionMarginTB),
                      QPoint(CaptionPosX + CaptionMarginLR + w - 1, CaptionPosY + CaptionMarginTB + h - 1));
            // When the position is negative, right justification moves the box to the right edge
            // and derives CaptionPosX from it. Example: an image 400 wide and a box 58 wide put
            // the left edge at 342, so CaptionPosX becomes 346. Otherwise the box only stretches
            // to the left edge.
            if (CaptionPosX < 0) {
                if (CaptionPosXAlignment == taRightJustify) {
                    box.moveRight(bgBMP.width() - 1);
                    CaptionPosX = CaptionMarginLR + box.left();
                } else {
                    box.setLeft(0);
                }
            }
            painter.fillRect(box, ColorToQColor(CaptionBgColor));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        // drawText takes the baseline, so adding the ascent makes CaptionPosY the top of the text.
        painter.drawText(QPoint(CaptionPosX, CaptionPosY + QFontMetrics(font()).ascent()), caption);
        if (FrameColor != clNone) {
            painter.setPen(ColorToQColor(FrameColor));
            painter.setBrush(Qt::NoBrush);
            // The minus one keeps the one-pixel frame on the last row and column inside the image.
            painter.drawRect(0, 0, bgBMP.width() - 1, bgBMP.height() - 1);
        }
    }
    if (Transparent) {
        QImage premultiplied(bgBMP.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < bgBMP.height(); ++y) {
            const auto* in = reinterpret_cast<const QRgb*>(bgBMP.constScanLine(y));
            auto* out = reinterpret_cast<QRgb*>(premultiplied.scanLine(y));
            for (int x = 0; x < bgBMP.width(); ++x) {
                const int r = qRed(in[x]), g = qGreen(in[x]), b = qBlue(in[x]);
                // The sum is 765 only when all three channels are 255, so only pure white becomes
                // see-through. Example: white (255,255,255) is stored premultiplied as
                // (220,220,220) with alpha 220; every other pixel keeps alpha 255 and is
                // unchanged.
                const int alpha = r + g + b == 765 ? 220 : 255;
                const auto scale = [alpha](int c) { return int(std::lround(c * alpha / 255.0)); };
                out[x] = qRgba(scale(r), scale(g), scale(b), alpha);
            }
        }
        bgBMP = premultiplied;
    }
    // The emptiness check keeps a cleared Composites from being called.
    FLayered = Transparent && Composites && Composites();
    setAttribute(Qt::WA_TranslucentBackground, FLayered);
    update();
}

void TMirkSplashDlg::paintEvent(QPaintEvent* event)
{
    if (bgBMP.isNull()) {
        QDialog::paintEvent(event);
        return;
    }
    QPainter painter(this);
    if (FLayered) {
        // Source mode copies the pixels together with their alpha into the translucent window
        // instead of blending them.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, 0, bgBMP);
    } else if (Transparent) {
        // No compositing: the see-through white areas show on white, as the logo was drawn.
        painter.fillRect(rect(), Qt::white);
        // A premultiplied white pixel at 220 drawn over white gives 220 + 255 × 35/255 = 255, so
        // it shows white again.
        painter.drawImage(0, 0, bgBMP);
    } else {
        // Without per-pixel alpha the picture shows opaque, as its colour channels stand.
        painter.drawImage(0, 0, bgBMP.convertToFormat(QImage::Format_RGB32));
    }
}
