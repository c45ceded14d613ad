#pragma once
// The seam through which every file-open and folder dialog of the system passes, like
// the message boxes: the application shows Qt's dialogs; tests install a scripted
// service that records each request and answers it, so no test waits on a modal window.

#include <QString>

class QWidget;

// The settings of the platform's file-open dialog.
struct TOpenDialog {
    QString Title;
    QString FileName;    // preselected file; after Execute() the chosen one
    QString InitialDir;  // start folder when FileName names none
    // "Text|*.ext;*.ex2|Text 2|*.*", pairs of description and masks.
    QString Filter;
    QWidget* Parent = nullptr;  // nullptr: the active window
    // Added to a name typed without an extension ("Firma" opens "Firma.fdb"); with or
    // without its point; empty: none added.
    QString DefaultExt;

    // Shows the dialog; true when the user chose a file (then in FileName).
    bool Execute();
};

// The settings of the platform's save dialog: the choice is in FileName; a name without an
// extension gets DefaultExt; an existing file is only chosen after the overwrite question.
struct TSaveDialog : TOpenDialog {
    bool Execute();
};

class TFileDialogService {
public:
    virtual ~TFileDialogService() = default;
    // Shows the open dialog; on OK it stores the choice in Dialog.FileName and returns true.
    virtual bool ExecuteOpen(TOpenDialog& dialog) = 0;
    // Shows a folder picker titled Title that starts at Folder (existing folders only);
    // on OK it stores the choice in Folder and returns true.
    virtual bool ExecuteFolder(QString& folder, const QString& title) = 0;
    // Shows the save dialog; on OK it stores the choice in Dialog.FileName and returns true.
    virtual bool ExecuteSave(TSaveDialog& dialog) = 0;
};

// The service in use; the real one when none was installed.
TFileDialogService& FileDialogService();
// Installs a replacement (not owned); nullptr returns to the real dialogs.
void SetFileDialogService(TFileDialogService* service);
