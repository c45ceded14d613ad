#pragma once
// The restore wizard: brings tenants back from a backup archive of the backup dialog, or
// makes a new tenant from a plain database file of the product. Step 1 asks for the
// source file and a target folder; step 2 lists the tenants found and restores the ticked
// ones, each into its own subfolder of the target folder, and appends them to the list.
//
// Only the entries below a restored tenant's "Mandant <n>" folder are written, and never
// outside its subfolder: an archive with an entry that is absolute, has a drive letter or
// a ".." part, is a link, or whose name equals another one's once "\" and "/" are the same,
// is refused before anything is written. An existing file is replaced only after the
// overwrite question, and every file appears under its name only when complete.

#include "tenants/Tenant.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QWidget;
class TMirkBevel;
class TTenantMgr;

class TRestoreTenant : public TTenant {
public:
    // The tenant's top folder in the archive, "Mandant <n>"; empty for a database file.
    QString UnzipBasePath;
    // The folder the tenant is restored into: target folder + the tenant's subfolder.
    QString DestDir;
};
using TRestoreTenants = std::vector<std::unique_ptr<TRestoreTenant>>;

// What the restore needs of the product's tenant manager.
struct TTenantRestoreTarget {
    TTenantList* Tenants = nullptr;  // not owned; restored tenants are appended
    // With its leading ".".
    QString DbFileExt;
    // The tenant list file: the recent source files and target folders.
    QString IniName;
    int HelpContextBackup = 0;
    // The base folder for new tenant databases.
    QString DefaultDestDir;
    // The subfolder of a tenant: the product name, a blank and the name made safe.
    std::function<QString(const QString& TenantName)> TenantSubDir;
};

// The number n of a manifest entry name (with "\") "...Mandant <n>\Backup.ini...", found
// ignoring case; 0 when the text between is no whole number above 0.
int BackupManifestNumber(const QString& EntryNameWin);

// The tenants of the manifests of the archive, in archive order, with their DestDir
// below DestFolder. Raises for a file that is no readable ZIP archive.
TRestoreTenants ReadBackupTenants(const QString& ZipFileName, const QString& DestFolder,
                                  const std::function<QString(const QString&)>& TenantSubDir);

// Extracts the files of the tenants Items (each below its UnzipBasePath) into their
// DestDir. Every entry name of the archive is checked before anything is written (see
// above). Existing files are replaced only when ConfirmOverwriteAll allows it. Progress
// gets the index of each entry handled. Raises on any failure, after removing the folders
// this call created (with what it wrote there); folders that existed stay.
void ExtractBackupTenants(const QString& ZipFileName, const QList<TRestoreTenant*>& Items,
                          const std::function<void(int Index, int Count)>& Progress);

// The wizard for the manager's tenant list, shown modally; true when a tenant was restored.
bool ShowTenantRestoreDlg(TTenantMgr& Mgr);

class TTenantRestoreDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTenantRestoreDlg(QWidget* parent = nullptr);
    ~TTenantRestoreDlg() override;

    // Set before showing.
    TTenantRestoreTarget Target;
    // At least one tenant was appended to the list.
    bool MinOneRestored() const { return FMinOneRestored; }
    // The tenants of step 2, in list order.
    QList<TRestoreTenant*> ListedTenants() const;

    QStackedWidget* pcMain;
    QWidget* tsStep1;
    QWidget* pStep1;
    QLabel* lSrcFile;
    QComboBox* cbSrcFile;
    QPushButton* Button2;  // "Auswählen" (file)
    QLabel* lDestDir;
    QComboBox* cbDestDir;
    QPushButton* Button1;  // "Auswählen" (folder)
    QLabel* lHint;
    QPushButton* Button3;  // "Standard-Ordner eintragen"
    QPushButton* btnOpenDestDir;
    QWidget* tsStep2;
    QPushButton* cxButton1;  // "Alle"
    QPushButton* cxButton2;  // "Keine"
    QTreeWidget* lvTenants;
    TMirkBevel* MirkBevel2;
    QProgressBar* ProgressBar1;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // "Weiter >" on step 1, "Start" on step 2.
    void btnNextClick();
    void btnPrevClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void done(int result) override;

private:
    void FormShow();
    void PageChanged();
    void UpdateOpenButton();
    void btnOpenDestDirClick();
    bool ReadSource();
    void StartRestore();
    // Makes the name of Item unique in the list of the manager and of step 2, and its
    // folder new; raises when the user gives up.
    void ResolveNameClash(TRestoreTenant& Item);
    void FillList();
    void SaveOnClose();

    TRestoreTenants FItems;
    bool FMinOneRestored = false;
    bool FSaved = false;
};
