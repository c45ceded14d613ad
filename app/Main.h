#pragma once
// The repair tool's main dialog. Before it shows, the user picks the product (product
// chooser); the dialog then loads the product's description, its tenant list and the
// file last used, and offers the file field with a tenant chooser and an open dialog,
// the log pane, "Start" (the repair run), the link to the about box and "Beenden".
//
// Product description: "<program file name>_<ProgID>.ini" beside the program, section
// [Settings] with ProgName, ProgID, DbFileExt, DbMagicNo and Vendor (read only).
// The tool's own settings: "<per-user data folder>/<ProgID>/Settings.ini", [Settings]
// Database = the file name last shown in the file field.
// The tenant list: "<roaming data folder>/<Vendor>/<ProgName>/Tenants.ini".
//
// The repair run ("Start"): the file must exist and carry the product's magic number;
// it is copied to "<file>.copy" (or "<file>-1.copy", ...), then the repair script file
// "Data/Sorvik<ProgID>.sql" beside the program runs against it through the database
// updater in repair mode, which logs to "Sorvik.log" in the per-user data folder. One run
// at a time: while a run lets events through (the copy runs on a worker thread, the
// updater shows its progress box) the whole window but the log pane is disabled (the
// field, both choose buttons, the info link, Start, "Beenden"), the handlers do nothing
// and closing is refused.

#include "platform/FileDialogs.h"

#include <QDialog>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TIBCConnection;
class TInfoDlg;
class TLinkLabel;
class TMirkDbUpdater;
class TMirkQuery;
class TTenantMgr;

// The application's default error box: the error's message in an error box.
void ShowApplicationError(const std::exception& e);

// The program's start-up before its window: the application's name, and Qt's own texts
// in German.
void PrepareApplication();

// Test seam: what copies the database before a repair, called as
// ForceCopyFileAbortable(Source, Target, true, Aborted) would be, on the copy's worker thread;
// unset (nullptr): ForceCopyFileAbortable itself.
using TRepairCopyRunner =
    std::function<void(const QString& Source, const QString& Target, const std::function<bool()>& Aborted)>;
void SetRepairCopyRunner(TRepairCopyRunner runner);

class TMainDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMainDlg(QWidget* parent = nullptr);
    // Stores the file name in the tool's settings and frees the tenant manager.
    ~TMainDlg() override;

    // The program is ending (no product was chosen, or another request): the dialog does
    // not show.
    bool Terminated() const;
    const QString& LocalIni() const { return FLocalIni; }
    const QString& ProgID() const { return FProgID; }
    TTenantMgr* TenantMgr() const { return FTenantMgr.get(); }

    // Adds "HH:NN:SS <kind letter>: Text" to the log pane (kind 0 information, 2 error).
    void Log(quint8 Kind, const QString& Text);

    // The components.
    QLabel* lDatabase = nullptr;
    QLineEdit* eDatabase = nullptr;
    QPushButton* btnChoseMandant = nullptr;
    QPushButton* btnChoseFile = nullptr;
    QLabel* Label2 = nullptr;
    QPlainTextEdit* mLog = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnStart = nullptr;
    QPushButton* Button2 = nullptr;
    TLinkLabel* LinkLabel1 = nullptr;
    TIBCConnection* DB = nullptr;
    TMirkQuery* QueryQuick = nullptr;
    TInfoDlg* InfoDlg = nullptr;
    TOpenDialog OpenDlg;

    // The handlers, public for the program's tests; while a run works they do nothing.
    void btnChoseMandantClick();
    void btnChoseFileClick();
    void btnStartClick();
    void LinkLabel1LinkClick();

    void setVisible(bool visible) override;
    // Closing ("Beenden", Escape, the close box) does nothing while a run works.
    void done(int r) override;

private:
    // The preparation on the first show; false when no product was chosen.
    bool FormShow();
    enum class TRunResult { Refused, CheckFailed, Failed, Done };
    // The magic-number check, the copy and the repair of a run (error: the message of a
    // failed check or run); the caller frees the updater and closes DB afterwards.
    TRunResult CheckAndRepair(const QString& file, const QString& copyName, QString& error);
    void LogRefusal(const QString& file, const QString& error);

    QString FLocalIni;
    QString FProgID;
    std::unique_ptr<TMirkDbUpdater> DbUpdater;
    std::unique_ptr<TTenantMgr> FTenantMgr;
    bool FShown = false;
    bool FRunning = false;
};
