#pragma once
// The backup dialog: writes the ticked tenants of a product into one ZIP archive in a
// target folder, "<ProgName> YYYY-MM-DD HHNNSS (<ProgVer>).zip":
//   Mandant <n>/Backup.ini      the n-th tenant's stored keys and where its settings lie
//   Mandant <n>/<path>          every file below a local tenant's database folder
//   SettingsAppData/<path>      the product's per-user settings folder
//   SettingsProg/<path>         the program folder's "Settings" folder
// n counts the ticked tenants in the list's (alphabetical) order. Server tenants get only
// their manifest: their database lies on the server.
//
// The archive is written under a temporary name in the target folder and gets its final
// name only after it read back as a valid ZIP archive, so a failed run leaves no archive
// under that name and never touches older backups. A database file still in use by
// another program after five seconds is not copied: the run fails instead of storing a
// copy that may be torn.

#include "platform/DateTime.h"
#include "tenants/Tenant.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class TMirkBevel;
class TMirkIni;
class TTenantMgr;

// What a backup needs of the product's tenant manager.
struct TTenantBackupSource {
    TTenantList* Tenants = nullptr;  // not owned
    QString ProgName;
    QString ProgVer;
    // The tenant list file: recent target folders ("BackupPath") and the AutoBackup key.
    QString IniName;
    bool AutoBackup = false;
    int HelpContextBackup = 0;
    // The product's per-user settings folder ("SettingsAppData"); left out when missing.
    QString PrivateDataDir;
    // The program folder's "Settings" folder ("SettingsProg"); left out when missing.
    QString ProgSettingsDir;
    // Closes the own connection so that the open tenant's database file is released.
    std::function<void()> CloseTenant;
    // The settings file of a tenant (of all tenants when ForAllTenants) and the name of
    // its kind of location ("sdDBDir", "sdProgSettings", ...).
    std::function<QString(const TTenant* Tenant, bool ForAllTenants, QString& DirTypeName)> LocalIni;
    // Writes the manager's AutoBackup key into the tenant list file.
    std::function<void(TMirkIni& Ini, bool AutoBackup)> SaveSettingAutoBackup;
};

// "<Folder>/<ProgName> YYYY-MM-DD <TimeText> (<ProgVer>).zip".
QString TenantBackupArchiveName(const QString& Folder, const QString& ProgName, const QString& ProgVer,
                                const QDate& Date, const QString& TimeText);

// The manifest "Backup.ini" of a tenant: section [Tenant] with the tenant's sixteen keys
// and the four settings keys, CR LF; in the ANSI code page when every character fits,
// else in UTF-8 with a byte-order mark.
QByteArray TenantBackupManifest(TTenant& Tenant, const QString& SettingsAll, const QString& SettingsAllType,
                                const QString& SettingsThis, const QString& SettingsThisType);

// One tenant of a backup run.
struct TTenantBackupItem {
    TTenant* Tenant = nullptr;
    QByteArray Manifest;
};

// Writes the archive ArchiveName as described above (tenant n = Items[n-1]). Step is called
// after each tenant, each settings folder, the close and the test. WaitReleased waits for
// a local database file to be released by other programs and tells whether it was.
// Raises on any failure (including a database still in use and an archive that does not
// read back); nothing is then left under ArchiveName nor under the temporary name. The
// archive is readable by the user alone; stale temporary files of killed runs in its
// folder are removed first.
void WriteTenantBackupArchive(const QString& ArchiveName, const QList<TTenantBackupItem>& Items,
                              const QString& PrivateDataDir, const QString& ProgSettingsDir,
                              const std::function<void()>& Step,
                              const std::function<bool(const QString& DbFile)>& WaitReleased);

// Waits up to five seconds (20 rounds of 250 ms, window messages processed between them)
// while the file is in use; true when it is free.
bool WaitTillFileReleased(const QString& FileName);

// Pieces the backup dialog and the restore wizard share: the header row of a tenant list
// with "Auswählen:" and the flat buttons "Alle" and "Keine" (connected to List), the
// read-only tenant list with check boxes, and the bottom panel with its bevel line, the
// hidden progress bar and a row for the buttons (filled by the caller, right-aligned).
void AddTenantListHeader(QBoxLayout* Layout, QLabel* Caption, QTreeWidget* List, QPushButton*& All, QPushButton*& None);
QTreeWidget* NewTenantListView(const QString& SecondColumn, int FirstWidth);
QWidget* NewTenantDlgBottom(TMirkBevel*& Bevel, QProgressBar*& Bar, QHBoxLayout*& Buttons);
// The target folder's "Öffnen" button of both dialogs: opens the folder or says it is missing.
void ExploreTargetFolder(const QString& Folder);

// The dialog for the manager's tenants, shown modally; the manager's AutoBackup takes the
// dialog's choice. True when a tenant was processed (its LastBackup may have changed).
bool ShowTenantBackupDlg(TTenantMgr& Mgr, bool AutoStart);

class TTenantBackupDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTenantBackupDlg(QWidget* parent = nullptr);
    ~TTenantBackupDlg() override;

    // Set before showing.
    TTenantBackupSource Source;
    // Starts the run 500 ms after showing, without the closing success message.
    bool AutoStart = false;
    // At least one tenant was processed by a run of this dialog.
    bool BackupDone() const { return FBackupDone; }
    // The archive folder of the tenant being written ("Mandant <n>").
    QString BakPrePath;
    // The manager's AutoBackup as the dialog left it (the check box, when closed).
    bool AutoBackup() const { return Source.AutoBackup; }
    // The archive of the last successful run.
    const QString& ArchiveFileName() const { return FArchiveFileName; }

    QLabel* lTenant;
    QPushButton* cxButton1;  // "Alle"
    QPushButton* cxButton2;  // "Keine"
    QTreeWidget* lvTenants;
    QLabel* lPath;
    QComboBox* cbPath;
    QPushButton* Button1;  // "..."
    QPushButton* btnOpenDestDir;
    QLabel* lFileName;
    QLabel* lHint;
    QCheckBox* cbAutoBackup;
    TMirkBevel* MirkBevel2;
    QProgressBar* ProgressBar1;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QTimer* TimerAutostart;

    // The backup run (the OK button).
    void btnOKClick();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void UpdateOpenButton();
    void btnOpenDestDirClick();
    void SaveOnClose();

    bool FBackupDone = false;
    bool FRunning = false;
    bool FSaved = false;
    QString FArchiveFileName;
};
