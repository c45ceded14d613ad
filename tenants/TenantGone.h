#pragma once
// The missing-database form: shown when a local tenant that opened before has lost its
// database file. It explains the situation at length, names the tenant and the file, and
// offers the maker's support and remote support; it changes nothing itself. The caller sets
// TenantMgr and Tenant and runs exec(); the result is not used.

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;
class TDlgButtonPanel;
class TTenant;
class TTenantMgr;

class TTenantGoneDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTenantGoneDlg(QWidget* parent = nullptr);

    // Not owned; both set before showing.
    TTenantMgr* TenantMgr = nullptr;
    TTenant* Tenant = nullptr;

    // Showing runs FormShow first, before the window appears.
    void setVisible(bool visible) override;

    QLabel* Image1;
    QLabel* Label13;
    QLabel* Label15;
    QLabel* lOpenTenant;
    QLabel* Label2;
    QLabel* Label14;
    QLabel* lWasntMe;
    QLabel* Label20;
    QLabel* Label21;
    QLabel* Label22;
    QLabel* Label23;
    QLabel* Label24;
    QLabel* Label17;
    QLabel* Label18;
    QLabel* Label19;
    QLabel* lHelpYourself;
    QLabel* lBackupRestore;
    TDlgButtonPanel* pBottom;
    QPushButton* btnSupport;
    QPushButton* Button1;
    QPushButton* Button2;

private:
    QLabel* AddLabel(QVBoxLayout* layout, const QString& text, int left = 24, int bottom = 8, bool bold = false,
                     int top = 0);
    void FormShow();
    void btnSupportClick();
    void Button1Click();

    QString FOpenTenantFormat;
    QString FWasntMeFormat;
    QString FHelpYourselfFormat;
};
