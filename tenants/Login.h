#pragma once
// The login dialog ("Login"): the user picks one of the product's tenants, types the
// program user name and password and logs in through the tenant manager; it closes with
// OK only when the chosen tenant is open. Its tenant menu administers the manager's
// tenant list in memory (add, duplicate, delete, edit, clean up, open folder, backup,
// restore, start settings, remote support) and marks the list changed; the manager
// stores it after the dialog closed.

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QPushButton;
class TImageList;
class TMirkBevel;
class TTenant;
class TTenantMgr;

// Stand-ins for the dialogs the tenant menu opens (for tests); without one the real
// dialog shows.
// Tenant editor: edits Tenant in place; true on OK. The server option is refused with
// ServerDisabledMsg when that is not empty.
using TTenantEditorRunner = std::function<bool(TTenantMgr& Mgr, TTenant& Tenant, bool IsNew,
                                               const QString& ServerDisabledMsg, const TImageList& Images)>;
// Duplicate question: true to go on, with CopyDB whether the tenant's folder is copied.
using TTenantDuplicateRunner = std::function<bool(bool UseServer, bool& CopyDB)>;
// Start settings: true on OK with the new values; Tenant is the selected one or nullptr.
using TTenantMgrSettingsRunner =
    std::function<bool(TTenantMgr& Mgr, TTenant* Tenant, bool& UpdaterEnabled, QString& UpdaterSrcDir)>;
void SetTenantEditorRunner(TTenantEditorRunner Runner);
void SetTenantDuplicateRunner(TTenantDuplicateRunner Runner);
void SetTenantMgrSettingsRunner(TTenantMgrSettingsRunner Runner);

// The 31 tenant pictures (24 x 24), in the order the tenant's ImageIndex counts.
const TImageList& TenantImages();
// Their names: "Company", "Factory", ...
QStringList TenantImageNames();

class TLoginDlg : public QDialog {
    Q_OBJECT
public:
    explicit TLoginDlg(QWidget* parent = nullptr);
    ~TLoginDlg() override;

    // The manager whose tenants are shown; set before showing, not owned.
    TTenantMgr* TenantMgr() const { return FTenantMgr; }
    void SetTenantMgr(TTenantMgr* Value) { FTenantMgr = Value; }

    // Rebuilds the list; SelectTenant (when given) is selected, else the selected one stays.
    void FillTenantList(TTenant* SelectTenant);
    // Adds a tenant through the tenant editor; true when one was added.
    bool NewTenant();
    bool ShowTenantEditor(TTenant* Tenant, bool IsNew, const QString& ServerDisabledMsg);
    // AutoLogin and the recent user names go to the manager.
    void StoreLoginSettings();
    // The tenant of the selected item, nullptr when none.
    TTenant* SelectedTenant() const;

    QLabel* lProg;
    QLineEdit* eTenantSearch;
    QTreeWidget* lvTenants;
    QToolButton* btnMenu;
    QMenu* popTenants;
    QLabel* lUserInfo;
    QLabel* lUsername;
    QComboBox* cbUsername;
    QLabel* lPassword;
    QLineEdit* ePassword;
    QCheckBox* cbAutoLogin;
    QWidget* pBottom;
    TMirkBevel* MirkBevel1;
    QPushButton* btnLogin;
    QPushButton* Button2;
    QTimer* TimerNoTenants;

    QAction* acAddTenant;
    QAction* acEditTenant;
    QAction* acDeleteTenant;
    QAction* acLogin;
    QAction* acDuplicateTenant;
    QAction* acBackup;
    QAction* acRestore;
    QAction* acCleanup;
    QAction* acOpenDir;
    QAction* acSettings;
    QAction* acFernwartung;
    QAction* menDelUsername;

    void acAddTenantExecute();
    void acEditTenantExecute();
    void acDeleteTenantExecute();
    void acLoginExecute();
    void acDuplicateTenantExecute();
    void acBackupExecute();
    void acRestoreExecute();
    void acCleanupExecute();
    void acOpenDirExecute();
    void acSettingsExecute();
    void acFernwartungExecute();
    void menDelUsernameClick();
    void Button2Click();
    void TimerNoTenantsTimer();

    // Showing runs FormShow first, before the window appears.
    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormShow();
    void lvTenantsSelectItem();
    void cbUsernameChange();
    void cbAutoLoginClick();
    void eTenantSearchChange();
    void eTenantSearchEnter();
    bool DuplicateFolder(TTenant& Source, TTenant& Target, const QString& Script);

    TTenantMgr* FTenantMgr = nullptr;
    bool FShowing = false;
};
