#pragma once
// The dialog with which the user confirms a structure update of the database outside
// repair mode: the database will no longer open with older program versions, so the user
// is told the steps to take first (for a server database: nobody else may work with it;
// always: a backup, for a local file with a button that starts it), sees where the
// database lies, and must type "Ja" before "Ja" accepts. The result is mrYes only then;
// "Nein" (the default button), Escape and the close box give mrCancel.

#include "platform/NotifyEvent.h"

#include <QDialog>
#include <QString>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;
class TMirkBevel;

class TMirkDbUpdaterConfirmDlg : public QDialog {
    Q_OBJECT
public:
    explicit TMirkDbUpdaterConfirmDlg(QWidget* parent = nullptr);

    // Handed in by the updater before showing.
    QString DBConnectionInfo;
    bool UseServer = false;
    TNotifyEvent OnBackup;

    QWidget* pTitle;
    QLabel* Image1;
    QLabel* Image2;
    QWidget* pLocalFile;
    QPushButton* Button3;
    QWidget* pServer;
    QWidget* pLastStep;
    QLineEdit* eDB;
    QAction* eDBFolder;  // the folder button at the right end of eDB
    QLabel* lLastStep;
    QLineEdit* eYes;
    QWidget* pBottom;
    TMirkBevel* MirkBevel1;
    QPushButton* Button1;  // "Ja"
    QPushButton* Button2;  // "Nein"

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void FormShow();
    void Button1Click();
    void Button3Click();
    void eDBFolderClick();
};
