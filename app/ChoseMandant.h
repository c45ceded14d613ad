#pragma once
// The tenant chooser: lists the local tenants of the product's tenant list with their
// database files; "OK" takes the chosen tenant's file.

#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;
class QWidget;
class TTenantMgr;

class TChoseMandantDlg : public QDialog {
    Q_OBJECT
public:
    // TenantMgr: the main dialog's tenant manager, whose tenants are listed.
    explicit TChoseMandantDlg(TTenantMgr& TenantMgr, QWidget* parent = nullptr);

    // Set by the caller before showing (the current file name); the chosen tenant's file
    // after "OK".
    const QString& DatabaseFile() const { return FDatabaseFile; }
    void SetDatabaseFile(const QString& Value) { FDatabaseFile = Value; }

    QTreeWidget* lvTentants = nullptr;
    QWidget* Panel1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* Button2 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnOKClick();

    TTenantMgr& FTenantMgr;
    QString FDatabaseFile;
    bool FShown = false;
};
