#pragma once
// A task-dialog service for tests: records every dialog as it was set up and answers
// with the results queued by the test (a custom button's number such as 100, or a common
// button's result such as mrCancel). A dialog without a queued answer fails the test and
// is answered with mrCancel, so a forgotten answer never blocks.

#include "platform/TaskDialog.h"

#include <QList>

class TScriptedTaskDialogs final : public TTaskDialogService {
public:
    TScriptedTaskDialogs();            // installs itself
    ~TScriptedTaskDialogs() override;  // restores the previous service

    // Queues the answer for the next dialog.
    TScriptedTaskDialogs& Answer(int result);
    int Show(const TTaskDialog& dialog, QWidget* parent) override;

    QList<TTaskDialog> Shown;

private:
    QList<int> FAnswers;
    TTaskDialogService* FPrevious;
};
