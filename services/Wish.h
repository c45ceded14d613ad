#pragma once
// The feedback dialog: asks a satisfied user to rate the program on the maker's web site,
// and a user with a wish to get in touch (through the about box).

#include <QDialog>

class QLabel;
class QPushButton;
class TMirkBevel;
class TRegMasterDlg;

class TWishDlg : public QDialog {
    Q_OBJECT
public:
    explicit TWishDlg(QWidget* parent = nullptr);

    // The component that opened the dialog.
    TRegMasterDlg* RegMasterDlg = nullptr;

    QLabel* Image1;
    QLabel* Label2;  // "Like!" on the picture
    QLabel* lFeedback;
    QLabel* Label4;
    QPushButton* btnFeedback;
    QLabel* Label7;
    QLabel* Label1;
    QLabel* Label8;
    QLabel* Label3;
    QPushButton* btnContact;
    TMirkBevel* MirkBevel1;
    QPushButton* Button1;  // "Schließen"

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void btnFeedbackClick();
    void btnContactClick();

    QString FFeedbackFormat;
};
