#pragma once
// The form of the password prompt: a blue title strip with a padlock, the explanation,
// the password field with its "ist falsch!" mark, an optional store-password check box
// with a help button, and OK and "Abbrechen" under the separator line. TPassDlg fills it,
// shows it and reads it back.

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TMirkBevel;
class TMirkButton;
class TPassDlg;

class TPassForm : public QDialog {
    Q_OBJECT
public:
    explicit TPassForm(QWidget* parent = nullptr);

    TPassDlg* FPassDlg = nullptr;
    // The stored password or its hash.
    QString Pass;
    // False: OK closes without a test.
    bool Check = true;
    QString FStorePasswordHelp;

    QWidget* Panel1;
    QLabel* Image1;
    QLabel* lInfo;
    QWidget* pBottom;
    QLabel* lPasswordName;
    QLabel* lFalsch;
    QLineEdit* ePass;
    QCheckBox* cbStorePassword;
    TMirkButton* btnStorePasswordHelp;
    QWidget* pDlgBtns;
    TMirkBevel* MirkBevel1;
    QPushButton* btnOK;
    QPushButton* btnCancel;

    // The padlock of the title strip and the question mark of the help button.
    static QImage PadlockImage();
    static QImage HelpGlyphImage();

protected:
    void reject() override;

private:
    void FormCreate();
    void btnOKClick();
    void ePassChange();
    void btnStorePasswordHelpClick();
};
