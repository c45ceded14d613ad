/*
 * Replaces the task-dialog service while alive. Each Show logs the dialog, ignores the parent and
 * returns the next queued answer in order.
 */
#include "tests/common/ScriptedTaskDialogs.h"

#include <gtest/gtest.h>

TScriptedTaskDialogs::TScriptedTaskDialogs() : FPrevious(&TaskDialogService())
{
    SetTaskDialogService(this);
}

TScriptedTaskDialogs::~TScriptedTaskDialogs()
{
    SetTaskDialogService(FPrevious);
}

TScriptedTaskDialogs& TScriptedTaskDialogs::Answer(int result)
{
    FAnswers.append(result);
    return *this;
}

int TScriptedTaskDialogs::Show(const TTaskDialog& dialog, QWidget*)
{
    Shown.append(dialog);
    if (!FAnswers.isEmpty())
        return FAnswers.takeFirst();
    // Only reached when the queue is empty, since there is no default answer here.
    ADD_FAILURE() << "unexpected task dialog: " << dialog.Text.toStdString();
    return mrCancel;
}
