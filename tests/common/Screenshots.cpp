/*
 * Writes PNG pictures of a widget or of a ready image into one shared folder for a person to
 * inspect. Each path is printed to standard output so it shows in the test log. A failed save
 * counts as a test failure, but the path is still returned.
 */
#include "tests/common/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdio>

namespace {
// The folder the pictures go to (created when missing).
QString ScreenshotDir()
{
    QString dir = qEnvironmentVariable("TEST_OUTPUT_DIR");
    if (dir.isEmpty())
        dir = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(dir);
    return dir;
}
}  // namespace

QString SaveScreenshot(QWidget* widget, const QString& name)
{
    // Pictures taken at another scale (QT_SCALE_FACTOR) carry their dots per inch.
    const qreal ratio = widget->devicePixelRatioF();
    // A ratio of 1.5 gives qRound(144), so the name ends in "@144dpi"; at ratio 1 no suffix is
    // added.
    const QString suffix = qFuzzyCompare(ratio, 1.0) ? QString() : QStringLiteral("@%1dpi").arg(qRound(96 * ratio));
    const QString path = ScreenshotDir() + u'/' + name + suffix + QStringLiteral(".png");
    EXPECT_TRUE(widget->grab().save(path, "PNG")) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
    return path;
}

QString SaveScreenshot(const QImage& picture, const QString& name)
{
    const QString path = ScreenshotDir() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(picture.save(path, "PNG")) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
    return path;
}
