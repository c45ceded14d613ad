/*
 * Runs QApplication::exec under a 30-second single-shot guard that forces exit code 1.
 */
#include "tests/common/EndRequest.h"

#include "platform/Application.h"

#include <QApplication>
#include <QTimer>

bool MainLoopEndsAtOnce()
{
    bool guardFired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&guardFired] {
        guardFired = true;
        QCoreApplication::exit(1);
    });
    guard.start(30000);
    const int code = QApplication::exec();
    // This is cleared even when the guard fired, so the next test runs in a program that goes on.
    ResetApplicationTerminated();
    return code == 0 && !guardFired;
}
