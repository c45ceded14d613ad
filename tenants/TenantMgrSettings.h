#pragma once
// The tenant manager's start settings ("Einstellungen"): where the program looks for
// updates at start (at the maker, or in an update source folder on the user's own file
// server), and buttons that open the folders of the settings files and the database
// update log. It changes nothing by itself: the caller checks rbUpdaterEnabled from the
// manager's UpdaterEnabled, runs rbUpdaterEnabledClick, puts UpdaterSrcDir into
// eUpdaterSrcDir, sets TenantMgr (and Tenant when one is selected), runs exec() and after
// OK copies UpdaterEnabled() and UpdaterSrcDir() back to the manager.

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TDlgButtonPanel;
class TTenant;
class TTenantMgr;

class TTenantMgrSettingsDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTenantMgrSettingsDlg(QWidget* parent = nullptr);

    // Not owned. Tenant: the tenant selected in the login dialog, or none.
    TTenantMgr* TenantMgr = nullptr;
    TTenant* Tenant = nullptr;

    // The answers after OK.
    bool UpdaterEnabled() const;
    QString UpdaterSrcDir() const;

    // The option handler of both radio buttons: the folder controls follow the option.
    void rbUpdaterEnabledClick();

    // Showing runs FormShow first, before the window appears.
    void setVisible(bool visible) override;

    QLabel* lUpdates;
    QRadioButton* RadioButton1;
    QRadioButton* rbUpdaterEnabled;
    QLineEdit* eUpdaterSrcDir;
    QPushButton* btnUpdaterSrcDir;
    QPushButton* btnOpenUpdaterSrcDir;
    QLabel* lUpdaterSrcDirHint;
    QLabel* Label1;
    QPushButton* btnOpenSettingsDirActTenant;
    QPushButton* btnOpenSettingsDirAll;
    QPushButton* Button3;
    QPushButton* Button2;
    TDlgButtonPanel* pBottom;
    QPushButton* btnOK;
    QPushButton* Button1;

private:
    void FormShow();
    void eUpdaterSrcDirChange();
    void btnOpenSettingsDirClick(bool ForAllTenants);
    void btnOKClick();
};
