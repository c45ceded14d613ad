/*
 * Stands in for the installed file-dialog service while the object lives. Each Execute call
 * records the request in Shown and takes the next queued answer. A queued Cancel or an empty queue
 * returns false and leaves the dialog's path as it was.
 */
#include "tests/common/ScriptedFileDialogs.h"

#include <gtest/gtest.h>

TScriptedFileDialogs::TScriptedFileDialogs() : FPrevious(&FileDialogService())
{
    SetFileDialogService(this);
}

TScriptedFileDialogs::~TScriptedFileDialogs()
{
    SetFileDialogService(FPrevious);
}

TScriptedFileDialogs& TScriptedFileDialogs::Choose(const QString& path)
{
    FAnswers.append(path);
    return *this;
}

TScriptedFileDialogs& TScriptedFileDialogs::Cancel()
{
    FAnswers.append(std::nullopt);
    return *this;
}

bool TScriptedFileDialogs::Next(QString& target)
{
    if (FAnswers.isEmpty()) {
        ADD_FAILURE() << "unexpected file dialog";
        return false;
    }
    // Answers are used first in, first out, so they must be queued in the order the code under
    // test asks for dialogs.
    const std::optional<QString> answer = FAnswers.takeFirst();
    if (!answer)
        return false;
    target = *answer;
    return true;
}

bool TScriptedFileDialogs::ExecuteOpen(TOpenDialog& dialog)
{
    Shown.append({false, dialog.Title, dialog.FileName, dialog.InitialDir, false});
    return Next(dialog.FileName);
}

bool TScriptedFileDialogs::ExecuteFolder(QString& folder, const QString& title)
{
    Shown.append({true, title, folder, QString(), false});
    return Next(folder);
}

bool TScriptedFileDialogs::ExecuteSave(TSaveDialog& dialog)
{
    Shown.append({false, dialog.Title, dialog.FileName, dialog.InitialDir, true});
    return Next(dialog.FileName);
}
