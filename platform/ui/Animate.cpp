/*
 * Shows one of two animation sources in one widget. The first is a QMovie from the program's
 * resources, which advances and repaints itself. The second is a scene drawn from standard style
 * icons, stepped through 35 frames by a 50 ms timer. Whenever a movie is loaded it takes
 * precedence in Active, SetActive and paintEvent. Both loaders call Clear first, so only one
 * source is ever live.
 */
#include "platform/Animate.h"

#include <QApplication>
#include <QMovie>
#include <QPainter>
#include <QStyle>
#include <QTimer>

namespace {
// At 50 ms per frame, one pass of a scene takes 1.75 s.
constexpr int Frames = 35;
constexpr QSize SystemSize(272, 60);

// The pictures of a system animation: where from, what moves, where to.
struct Scene {
    QStyle::StandardPixmap From, Moving, To;
};

// aviCopyFiles and aviCopyFile fall to the default scene, a file moving from folder to folder.
Scene SceneOf(TCommonAVI avi)
{
    switch (avi) {
    case TCommonAVI::aviFindFolder: return {QStyle::SP_DirIcon, QStyle::SP_FileDialogContentsView, QStyle::SP_DirIcon};
    case TCommonAVI::aviFindFile: return {QStyle::SP_DirIcon, QStyle::SP_FileDialogContentsView, QStyle::SP_FileIcon};
    case TCommonAVI::aviFindComputer:
        return {QStyle::SP_ComputerIcon, QStyle::SP_FileDialogContentsView, QStyle::SP_ComputerIcon};
    case TCommonAVI::aviRecycleFile:
    case TCommonAVI::aviDeleteFile: return {QStyle::SP_DirIcon, QStyle::SP_FileIcon, QStyle::SP_TrashIcon};
    case TCommonAVI::aviEmptyRecycle:
        return {QStyle::SP_TrashIcon, QStyle::SP_FileIcon, QStyle::SP_DialogDiscardButton};
    default: return {QStyle::SP_DirIcon, QStyle::SP_FileIcon, QStyle::SP_DirIcon};
    }
}
}  // namespace

TAnimate::TAnimate(QWidget* parent) : QWidget(parent), FTimer(new QTimer(this))
{
    FTimer->setInterval(50);
    connect(FTimer, &QTimer::timeout, this, [this] {
        // Wraps from frame 34 back to 0, so the moving icon restarts at the left.
        FFrame = (FFrame + 1) % Frames;
        update();
    });
}

TAnimate::~TAnimate() = default;

void TAnimate::Clear()
{
    // Stops the timer and any movie before the movie is deleted.
    SetActive(false);
    delete FMovie;
    FMovie = nullptr;
    FCommonAVI = TCommonAVI::aviNone;
}

void TAnimate::SetCommonAVI(TCommonAVI value)
{
    Clear();
    FCommonAVI = value;
    // aviNone keeps the current size.
    if (value != TCommonAVI::aviNone)
        resize(SystemSize);
    update();
}

void TAnimate::SetResName(const QString& name)
{
    Clear();
    // The ":/" prefix means only resources compiled into the program are read. The widget owns the
    // movie.
    auto* movie = new QMovie(QStringLiteral(":/") + name, QByteArray(), this);
    // An unreadable resource leaves the control empty, since Clear has already run.
    if (!movie->isValid()) {
        delete movie;
        return;
    }
    FMovie = movie;
    connect(FMovie, &QMovie::frameChanged, this, qOverload<>(&QWidget::update));
    // Loads frame 0 so that currentImage has a size to resize to before playing.
    FMovie->jumpToFrame(0);
    resize(FMovie->currentImage().size());
}

bool TAnimate::Active() const
{
    return FMovie ? FMovie->state() == QMovie::Running : FTimer->isActive();
}

void TAnimate::SetActive(bool value)
{
    if (FMovie) {
        if (value) {
            FMovie->start();
        } else {
            FMovie->stop();
            // Clamps StopFrame into the movie, so 10 on a four-frame movie shows frame 3. When
            // frameCount reports 0, qMax keeps the bound at 0.
            FMovie->jumpToFrame(qBound(0, StopFrame, qMax(FMovie->frameCount() - 1, 0)));
        }
    } else if (value && FCommonAVI != TCommonAVI::aviNone) {
        FTimer->start();
    } else {
        FTimer->stop();
        // StopFrame is clamped to frames 0 to 34 of the scene.
        FFrame = qBound(0, StopFrame, Frames - 1);
    }
    update();
}

void TAnimate::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (FMovie) {
        painter.drawImage(0, 0, FMovie->currentImage());
        return;
    }
    if (FCommonAVI == TCommonAVI::aviNone)
        return;
    const Scene scene = SceneOf(FCommonAVI);
    QStyle* style = QApplication::style();
    const int icon = 32;
    // Centres the 32-pixel icons vertically.
    const int top = (height() - icon) / 2;
    const int left = 8;
    const int right = width() - 8 - icon;
    painter.drawPixmap(left, top, style->standardIcon(scene.From).pixmap(icon));
    painter.drawPixmap(right, top, style->standardIcon(scene.To).pixmap(icon));
    // The moving picture flies on an arc from the left picture to the right one.
    const double t = double(FFrame) / (Frames - 1);
    const int x = left + int(t * (right - left));
    // A parabola that is 0 at both ends and highest at t = 0.5. At 272×60, top is 14, and frame 17
    // gives t = 0.5, y = 0 and x = 8 + 0.5 × 224 = 120.
    const int y = top - int(4 * t * (1 - t) * top);
    painter.drawPixmap(x, y, style->standardIcon(scene.Moving).pixmap(icon * 3 / 4));
}
