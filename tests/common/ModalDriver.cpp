#include "tests/common/ModalDriver.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <gtest/gtest.h>

TModalDriver::TModalDriver(std::function<void(QDialog*)> drive) : FDrive(std::move(drive))
{
    FTimer.setSingleShot(true);
    FTimer.setInterval(0);
    QObject::connect(&FTimer, &QTimer::timeout, [this] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            // The window is not up yet: look again at the next turn of the event loop.
            FTimer.start();
            return;
        }
        FRan = true;
        QPointer<QDialog> guard(dialog);
        FDrive(dialog);
        if (guard && guard->isVisible())
            guard->reject();
        if (guard && guard->isVisible())  // a window that refuses to be cancelled
            guard->done(QDialog::Rejected);
    });
    FTimer.start();
}

TModalDriver::~TModalDriver()
{
    FTimer.stop();
    EXPECT_TRUE(FRan) << "no modal window showed";
}
