/*
 * Schedules Drive for the first event-loop turn, which runs inside the dialog's modal loop once
 * exec starts; a dialog Drive leaves visible is then rejected.
 */
#include "tests/common/ModalDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

void WhenModalShows(const std::function<void(QDialog&)>& drive)
{
    QTimer::singleShot(0, qApp, [drive] {
        QPointer<QDialog> dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no modal dialog showed";
            return;
        }
        drive(*dialog);
        if (dialog && dialog->isVisible())
            dialog->reject();
    });
}
