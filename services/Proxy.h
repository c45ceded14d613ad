#pragma once
// The proxy dialog: how the maker's programs reach the internet (directly, through the
// desktop's proxy, or through a proxy entered by hand, optionally with user name and
// password). Shown on the settings of an application-information component, which it
// reads when shown and stores on OK; Cancel changes nothing.

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TMirkBevel;
class TRegMasterDlg;

class TProxyDlg : public QDialog {
    Q_OBJECT
public:
    explicit TProxyDlg(QWidget* parent = nullptr);

    // The component whose settings are edited; set before showing.
    TRegMasterDlg* FRegDlg = nullptr;

    QRadioButton* rbPtNone;
    QRadioButton* rbPtAuto;
    QRadioButton* rbPtManual;
    QLabel* lProxyServer;
    QLineEdit* eProxyServer;
    QLabel* lProxyPort;
    QLineEdit* eProxyPort;
    QLabel* lProxyUsername;
    QLineEdit* eProxyUsername;
    QLabel* lProxyPassword;
    QLineEdit* eProxyPassword;
    QCheckBox* cbBasicAuthentication;
    TMirkBevel* MirkBevel1;
    QPushButton* Button3;  // "OK"
    QPushButton* Button4;  // "Abbrechen"

    // Creates the dialog for RegDlg, shows it modally and frees it; true on OK.
    static bool Execute(TRegMasterDlg* regDlg, QWidget* parent = nullptr);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void rbPtNoneClick();
    void Button1Click();
};
