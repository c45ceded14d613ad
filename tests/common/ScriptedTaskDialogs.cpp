#include "tests/common/ScriptedTaskDialogs.h"

#include <gtest/gtest.h>

ScriptedTaskDialogs::ScriptedTaskDialogs() : FPrevious(&TaskDialogService())
{
    SetTaskDialogService(this);
}

ScriptedTaskDialogs::~ScriptedTaskDialogs()
{
    SetTaskDialogService(FPrevious);
}

ScriptedTaskDialogs& ScriptedTaskDialogs::Answer(int result)
{
    FAnswers.append(result);
    return *this;
}

int ScriptedTaskDialogs::Show(const TTaskDialog& dialog, QWidget*)
{
    Shown.append(dialog);
    if (!FAnswers.isEmpty())
        return FAnswers.takeFirst();
    ADD_FAILURE() << "unexpected task dialog: " << dialog.Text.toStdString();
    return mrCancel;
}
