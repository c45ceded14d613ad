#include "tests/common/ScriptedFileDialogs.h"

#include <gtest/gtest.h>

ScriptedFileDialogs::ScriptedFileDialogs() : FPrevious(&FileDialogService())
{
    SetFileDialogService(this);
}

ScriptedFileDialogs::~ScriptedFileDialogs()
{
    SetFileDialogService(FPrevious);
}

ScriptedFileDialogs& ScriptedFileDialogs::Choose(const QString& path)
{
    FAnswers.append(path);
    return *this;
}

ScriptedFileDialogs& ScriptedFileDialogs::Cancel()
{
    FAnswers.append(std::nullopt);
    return *this;
}

bool ScriptedFileDialogs::Next(QString& target)
{
    if (FAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected file dialog";
        return false;
    }
    const std::optional<QString> answer = FAnswers.takeFirst();
    if (!answer)
        return false;
    target = *answer;
    return true;
}

bool ScriptedFileDialogs::ExecuteOpen(TOpenDialog& dialog)
{
    Shown.append({false, dialog.Title, dialog.FileName, dialog.InitialDir, false});
    return Next(dialog.FileName);
}

bool ScriptedFileDialogs::ExecuteFolder(QString& folder, const QString& title)
{
    Shown.append({true, title, folder, QString(), false});
    return Next(folder);
}

bool ScriptedFileDialogs::ExecuteSave(TSaveDialog& dialog)
{
    Shown.append({false, dialog.Title, dialog.FileName, dialog.InitialDir, true});
    return Next(dialog.FileName);
}
