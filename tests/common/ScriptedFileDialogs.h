#pragma once
// A file-dialog service for tests: records every open, save or folder dialog as it was asked
// for and answers with the choices queued by the test. A dialog without a queued
// answer fails the test and is cancelled, so a forgotten answer never blocks.

#include "platform/FileDialogs.h"

#include <QList>
#include <optional>

class TScriptedFileDialogs final : public TFileDialogService {
public:
    // What a dialog was shown with.
    struct TRequest {
        bool Folder = false;  // folder picker, else open dialog
        QString Title;
        QString FileName;    // open dialog: the preselected file; folder picker: the start folder
        QString InitialDir;  // open and save dialogs only
        bool Save = false;   // save dialog
    };

    TScriptedFileDialogs();            // installs itself
    ~TScriptedFileDialogs() override;  // restores the previous service

    // Queues the next answer: a chosen file or folder, or Cancel().
    TScriptedFileDialogs& Choose(const QString& path);
    TScriptedFileDialogs& Cancel();

    bool ExecuteOpen(TOpenDialog& dialog) override;
    bool ExecuteFolder(QString& folder, const QString& title) override;
    bool ExecuteSave(TSaveDialog& dialog) override;

    QList<TRequest> Shown;

private:
    bool Next(QString& target);

    QList<std::optional<QString>> FAnswers;
    TFileDialogService* FPrevious;
};
