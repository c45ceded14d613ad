#pragma once
// The tenant editor ("Mandant bearbeiten"): a small wizard in which the user names a tenant,
// picks its picture and info-banner text, decides whether its database is a local file or
// lies on a Firebird server, enters the file or the server address and, for an existing
// tenant, the program user to log in with. It edits the given tenant in place, but only
// when the user finishes the last step; cancelling leaves the tenant untouched.
//
// The server settings can be exported to and imported from the clipboard or a ".vtconf"
// file: an ini text with the section [VelmoraTenantSettings] and the keys ServerIP,
// ServerPort, ServerDBFile, DBUserName and DBPassword. The database password is stored
// enciphered under the tenant list's key for database passwords (never in clear); unknown
// keys and sections are ignored, a port is clamped to 0..65535 (3050 when it is no number),
// and a text with a malformed server name or password is refused as a whole.
//
// Created for one use: the caller sets Tenant, TenantMgr, ImageList, TenantIsNew,
// EnableUseServer and ServerDisabledMsg, runs exec(); Accepted means the tenant was updated.

#include "platform/FileDialogs.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QWidget;
class TCustomIniFile;
class TDlgButtonPanel;
class TImageList;
class TMirkLinkLabel;
class TTenant;
class TTenantMgr;

// The server host as a connection may receive it: a host name or IPv4 address of letters,
// digits, "." and "-" (not first), or an IPv6 address in square brackets; nothing that
// could carry a port, a path or options.
bool IsValidServerHost(const QString& Host);

class TEditTenantDlg : public QDialog {
    Q_OBJECT
public:
    explicit TEditTenantDlg(QWidget* parent = nullptr);

    // Not owned.
    TTenant* Tenant = nullptr;
    TTenantMgr* TenantMgr = nullptr;
    // The tenant pictures; not owned.
    const TImageList* ImageList = nullptr;
    // The tenant is being added: two steps, the user page is left out.
    bool TenantIsNew = false;
    // False refuses the server option, with ServerDisabledMsg as the reason.
    bool EnableUseServer = true;
    QString ServerDisabledMsg;
    // The number of wizard steps, set when the form shows.
    int Steps = 3;

    // Showing runs FormShow first, before the window appears.
    void setVisible(bool visible) override;

    // The server settings as exported text (lines ended by CR LF), and the import of such a
    // text; false when it was refused (the box was shown, no field changed).
    QString ServerSettingsText();
    bool ImportServerSettingsText(const QString& Text);
    // The same with a file: the export keeps the file's other sections and keys.
    void ExportServerSettings(const QString& FileName);
    bool ImportServerSettings(const QString& FileName);

    QLabel* lStep;
    QTabWidget* pcMain;
    // Page 1
    QWidget* cxTabSheet1;
    QLabel* lName;
    QLineEdit* eName;
    QWidget* pInfoBanner;
    QLineEdit* eInfoMsg;
    QLabel* iProg;
    QLabel* lProgName;
    QLabel* lImageIndex;
    QComboBox* cbImageIndex;
    // Page 2
    QWidget* tsDB;
    QRadioButton* rbUseLocalFile;
    QRadioButton* rbUseServer;
    TMirkLinkLabel* MirkLinkLabel2;
    QTabWidget* pcDB;
    QWidget* tsDBLocal;
    QLabel* lLocalDBFile;
    QLineEdit* eLocalDBFile;
    QPushButton* btnLocalDBFile;
    QPushButton* Button3;
    QPushButton* btnOpenLocalDBFileFolder;
    QWidget* tsDBServer;
    QLabel* iServerHelp;
    TMirkLinkLabel* MirkLinkLabel1;
    QLabel* lServerIP;
    QLineEdit* eServerIP;
    QLabel* lServerPort;
    QSpinBox* udServerPort;
    QPushButton* betServerPortDef;
    QPushButton* btnImExport;
    QLabel* lServerDBFile;
    QLineEdit* eServerDBFile;
    QLineEdit* eDBUserName;
    QLineEdit* eDBPassword;
    QPushButton* btnCreateServerDB;
    // Page 3
    QWidget* tsUser;
    QLineEdit* eUsername;
    QPushButton* btnDefUserName;
    QLineEdit* ePassword;
    QLabel* lProgSettingsTitle;
    QLabel* lProgSettings;
    // Bottom strip
    TDlgButtonPanel* pBottom;
    QPushButton* btnPrev;
    QPushButton* btnNext;
    QPushButton* btnCancel;

    QMenu* popImExport;
    TOpenDialog OpenDlg;
    TSaveDialog SaveDlg;
    TOpenDialog OpenDlgServer;
    TSaveDialog SaveDlgServer;

private:
    QWidget* BuildNamePage();
    QWidget* BuildDBPage();
    QWidget* BuildUserPage();
    void FormShow();
    void PageChanged();
    void btnPrevClick();
    void btnNextClick();
    bool CheckNamePage();
    bool CheckDBPage();
    // The error box, then the focus on Control on its page.
    void Refuse(const QString& Text, QWidget* Control);
    void SaveTenant();
    void rbUseServerClick();
    void btnLocalDBFileClick();
    void Button3Click();
    void btnOpenLocalDBFileFolderClick();
    void btnCreateServerDBClick();
    void ExportClick();
    void ImportClick();
    void CopyClick();
    void PasteClick();
    void NetworkHelpClick();
    void RequirementsClick();
    // Fills the server fields from Ini when its section is there and every value is sound.
    bool ImportFrom(TCustomIniFile& Ini);
    void WriteTo(TCustomIniFile& Ini);

    QString FServerDBFileFormat;
};
