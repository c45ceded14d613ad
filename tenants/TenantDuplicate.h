#pragma once
// The duplicate form ("Mandat duplizieren") of the login dialog's tenant menu: a duplicated
// tenant gets only a new entry pointing at the same database, or the entry and a copy of the
// tenant's folder. A server tenant's folder cannot be copied: then only the first choice is
// offered and a link explains why. The caller sets UseServer, runs exec() and, after OK
// ("Weiter"), reads rbCopyDB's state.

#include <QDialog>

class QRadioButton;
class QPushButton;
class TDlgButtonPanel;
class TMirkLinkLabel;

class TTenantDuplicateDlg : public QDialog {
    Q_OBJECT
public:
    explicit TTenantDuplicateDlg(QWidget* parent = nullptr);

    // The source tenant's database lies on a server.
    bool UseServer = false;

    // The choice after OK: copy the tenant's folder too.
    bool CopyDB() const;

    QRadioButton* RadioButton1;
    QRadioButton* rbCopyDB;
    TMirkLinkLabel* lUseServerInfo;
    TDlgButtonPanel* pBottom;
    QPushButton* btnOK;
    QPushButton* Button1;

    // Showing runs FormShow first, before the window appears.
    void setVisible(bool visible) override;

private:
    void FormShow();
    void lUseServerInfoClick();
};
