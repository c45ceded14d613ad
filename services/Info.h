#pragma once
// The about box: who made the program and how to reach the maker (product, edition and
// version, copyright, company and postal address, web site, imprint) with buttons for the
// remote-support request and the contact page. Filled by TRegMasterDlg::ShowAboutDlg;
// the layout follows the texts when it is shown.

#include <QDialog>

#include <functional>

class QImage;
class QLabel;
class QPushButton;
class QWidget;
class TMirkBevel;
class TMirkLabel;
class TRegMasterDlg;

class TInfoForm : public QDialog {
    Q_OBJECT
public:
    explicit TInfoForm(QWidget* parent = nullptr);

    TRegMasterDlg* RegMaster = nullptr;
    // Supplies the application-information text (in and out).
    std::function<void(QObject* sender, QString& text)> OnGetAppInfo;

    QWidget* pLeft;
    QWidget* Shape1;
    QLabel* iVendorLogo;
    QWidget* pRight;
    QLabel* lProduktName;
    QLabel* lVersion;
    QWidget* pHinten;
    QLabel* lTextTop;
    TMirkBevel* bLine;
    QLabel* lFirma;
    QLabel* lAnschrift;
    TMirkLabel* lHomepage;
    QLabel* lTextBottom;
    QPushButton* btnContact;
    QPushButton* btnRemoteSupport;
    QPushButton* btnOK;

    // Asks, then puts the application information on the clipboard.
    void btnSysInfoClick();
    // Shrinks the product name's font point by point until it fits MaxWidth (never below
    // a readable size).
    void FitProductName(int maxWidth);
    // Shows the vendor's logo in its place, scaled keeping its proportions. Transparent: the
    // colour of its bottom-left pixel is left out, as the platform draws transparent pictures.
    void SetVendorLogo(const QImage& logo, bool transparent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnRemoteSupportClick();
    void btnContactClick();
};

// The maker's imprint shown at the bottom of the about box.
QString MakerImprint();
