#pragma once
// The remote-support dialog: the user confirms the billing address (the stored customer
// address) and the terms, the order goes to the maker's web server, and the maker's
// remote-control program is downloaded (or an identical copy reused) and started. When
// the program cannot be obtained or started, the user is offered the manual download
// page and the download folder.

#include <QDialog>
#include <QStringList>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class TAdresseReg;
class TMirkBevel;
class TMirkHtmlLabel;
class TRegMasterDlg;

// The file name of the remote-control program in its folder.
inline const QString RemoteSupportProgramName = QStringLiteral("VelmoraTeamViewer");

class TFernwartungDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFernwartungDlg(QWidget* parent = nullptr);
    ~TFernwartungDlg() override;

    // The component that opened the dialog; set before showing.
    TRegMasterDlg* RegMaster = nullptr;

    QLabel* Label1;  // the heading; a click copies the request
    TMirkHtmlLabel* MirkHtmlLabel1;
    QLabel* lReAddr;
    QLineEdit* eKdNr;
    QLineEdit* eFirma1;
    QLineEdit* eFirma2;
    QComboBox* cbAnrede;
    QLineEdit* eTitel;
    QLineEdit* eVorname;
    QLineEdit* eName;
    QLineEdit* eZusatz;
    QLineEdit* eStrasse;
    QLineEdit* ePLZ;
    QLineEdit* eOrt;
    QComboBox* cbLand;
    QLineEdit* eTelefon;
    QLineEdit* eFax;
    QLineEdit* eEMail;
    QLineEdit* eWebseite;
    QLineEdit* eUStIdNr;
    QLabel* lFirma1;
    QLabel* lAnrede;
    QLabel* lVorname;
    QLabel* lName;
    QLabel* lStrasse;
    QLabel* lPLZ;
    QLabel* lOrt;
    QLabel* lLand;
    QLabel* lTelefon;
    QLabel* lEMail;
    QCheckBox* cbAGB;
    QLabel* lAGB;  // the caption of cbAGB, the text the user accepts
    TMirkBevel* MirkBevel1;
    QProgressBar* ProgressBar;
    QPushButton* btnStart;
    QPushButton* Button2;  // "Abbrechen"

    // Validates the form, stores the address and fills Lines with the request; false when
    // a field is missing or the terms are not accepted (a message was shown).
    bool BuildRequest(QStringList& lines);
    // List := List + ", " + Caption when Value holds nothing but blanks.
    static void AddMissingField(const QString& caption, const QString& value, QString& list);
    // Obtains and starts the program from URL; on failure false with the reason.
    bool DownloadRemoteSupport(const QString& url, QString& errorMsg, QString& fileName);
    // The folder the program is kept in (created when missing, private to the user).
    QString ProgramFolder() const;

    void btnStartClick();
    void Label1Click();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TField;
    std::vector<TField> Fields() const;
    void FormShow();
    void HttpWorkBegin(qint64 workCountMax);
    void HttpWork(qint64 workCount);
    // Shows what went wrong with the program and offers the manual ways.
    void ShowDownloadFailure(const QString& errorMsg, const QString& fileName);

    QVBoxLayout* FMain = nullptr;
};
