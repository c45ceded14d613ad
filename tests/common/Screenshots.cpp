#include "tests/common/Screenshots.h"

#include <QCoreApplication>
#include <QDir>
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
    const QString path = ScreenshotDir() + u'/' + name + QStringLiteral(".png");
    EXPECT_TRUE(widget->grab().save(path, "PNG")) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
    return path;
}
