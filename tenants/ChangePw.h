#pragma once
// The change-password form ("Passwort ändern"): asks twice for a new password when a user
// has to choose a new one, checks the two entries and hands back the new password and its
// bcrypt hash. Created for one use: the caller sets InfoText and PasswordRequired (and
// optionally NumbersOnly and FixedLength), runs exec() and reads PasswordHash after OK.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDlgButtonPanel;

class TChangePwDlg : public QDialog {
    Q_OBJECT
public:
    explicit TChangePwDlg(QWidget* parent = nullptr);

    // Kept for the caller; the form does not use them.
    bool UsePasswordOld = false;
    QString PasswordOld;
    // Result: the new password in plain text; unchanged unless the form closed with OK.
    QString Password;
    // Result: the bcrypt hash of Password, empty for an empty password.
    const QString& PasswordHash() const { return FPasswordHash; }
    // An empty password is refused.
    bool PasswordRequired = false;
    // The explanation above the fields; the label is hidden when it is empty.
    QString InfoText;
    // The fields take digits only, and the check requires digits.
    bool NumbersOnly = false;
    // The fields' maximum length and the exact length required; 0: any length.
    int FixedLength = 0;

    QLabel* lInfoText;
    QWidget* pMain;
    QLabel* lPw;
    QLineEdit* ePw;
    QLabel* lPw2;
    QLineEdit* ePw2;
    QCheckBox* cbShowPw;
    TDlgButtonPanel* pToolbar;
    QPushButton* btnOK;
    QPushButton* Button1;

    // Showing runs FormShow first, before the window appears.
    void setVisible(bool visible) override;

private:
    void FormShow();
    void cbShowPwClick();
    void btnOKClick();

    QString FPasswordHash;
};
