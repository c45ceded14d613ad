/*
 * Runs the remote-support dialog: a form for the customer's billing address, a terms check box,
 * and a button that sends a support order, then downloads and starts the remote-support program.
 * Fields() ties each edit or combo to its caption, its request key and the getter and setter of
 * the registered customer address. Loading on show, checking, saving and building the request all
 * walk that one list. BuildRequest validates, saves and returns the request lines, and
 * btnStartClick posts them. The download follows whatever became of the post; on success the
 * dialog is accepted, otherwise a task dialog offers manual routes. Clicking the heading copies
 * the same request text to the clipboard instead.
 */
#include "services/Fernwartung.h"

#include "services/Adresse.h"
#include "services/MirkHtmlLabel.h"
#include "services/MirkMsgDlg.h"
#include "services/MirkWebServer.h"
#include "services/RegMaster.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkHttp.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/HttpClient.h"
#include "platform/MessageBoxes.h"
#include "platform/TaskDialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QUrl>
#include <QVBoxLayout>

#include <limits>

namespace {
// The dialog's width, which the bevel line in the bottom strip also spans.
constexpr int ClientWidth = 558;

constexpr int Side = 24;

// The soft line under a borderless edit.
const QString EditStyle =
    QStringLiteral("QLineEdit, QComboBox { border: none; border-bottom: 1px solid #d0d0d0; background: transparent; "
                   "padding: 2px 1px; }"
                   "QLineEdit:focus, QComboBox:focus { border-bottom: 1px solid #5078b4; }");

const QString AddressError = QStringLiteral("Bitte füllen Sie die folgenden Felder aus:");
}  // namespace

// One address field: its control, caption, request key and the customer-address value.
struct TFernwartungDlg::TField {
    // Either a QComboBox or a QLineEdit. Label is null for optional fields; a non-null label makes
    // the field required, and its caption names the field in the missing-fields message.
    QWidget* Control;
    QLabel* Label;
    const char* Key;
    const QString& (TAdresseReg::*Get)() const;
    void (TAdresseReg::*Set)(const QString&);

    QString Text() const
    {
        if (auto* combo = qobject_cast<QComboBox*>(Control))
            return combo->currentText();
        // Any control that is not a combo box is taken to be a QLineEdit.
        return static_cast<QLineEdit*>(Control)->text();
    }
    void SetText(const QString& text) const
    {
        if (auto* combo = qobject_cast<QComboBox*>(Control))
            combo->setCurrentText(text);
        else
            static_cast<QLineEdit*>(Control)->setText(text);
    }
};

namespace {
QLineEdit* Edit()
{
    auto* edit = new QLineEdit;
    // Without a frame, the style sheet's bottom line is the only border the edit shows.
    edit->setFrame(false);
    return edit;
}

QComboBox* Combo(const QStringList& items)
{
    auto* combo = new QComboBox;
    combo->setEditable(true);
    combo->addItems(items);
    // The combo starts with no entry selected. NoInsert keeps typed text out of the item list,
    // while the editable combo still accepts any text.
    combo->setCurrentIndex(-1);
    combo->setInsertPolicy(QComboBox::NoInsert);
    return combo;
}
}  // namespace

TFernwartungDlg::TFernwartungDlg(QWidget* parent) : QDialog(parent)
{
    // CustomizeWindowHint drops the default title-bar buttons, so only the title and the close
    // button are shown.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Fernwartung"));
    SetWidgetColor(this, clWhite);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    FMain = new QVBoxLayout(this);
    FMain->setContentsMargins(0, 16, 0, 0);
    FMain->setSpacing(10);

    Label1 = new QLabel(QStringLiteral("Hilfe per Fernwartung"));
    SetDesignFont(Label1, QStringLiteral("Segoe UI"), 19);
    Label1->setContentsMargins(Side, 0, Side, 0);
    // A click on the heading copies the request text; see eventFilter.
    Label1->installEventFilter(this);
    FMain->addWidget(Label1);

    MirkHtmlLabel1 = new TMirkHtmlLabel;
    MirkHtmlLabel1->SetAutoHeight(true);
    MirkHtmlLabel1->setContentsMargins(Side, 0, Side, 0);
    const QString appointment = MakerWebURL(QLatin1String(MakerWeb::Appointment));
    MirkHtmlLabel1->SetText(
        QStringLiteral("Mit der TeamViewer-Software können wir uns mit Ihrem PC verbinden und Ihnen direkt helfen. Ihr "
                       "Bildschirm ist für uns dann genau so sichtbar, wie Sie ihn sehen.<br><br>Bitte ") +
        HtmlLink(appointment, QStringLiteral("vereinbaren")) + QStringLiteral(" Sie zunächst einen ") +
        HtmlLink(appointment, QStringLiteral("Termin")) + QStringLiteral(" mit uns. Dieser ist ggf. ") +
        HtmlLink(MakerWebURL(QLatin1String(MakerWeb::Prices)), QStringLiteral("kostenpflichtig")) +
        QStringLiteral("."));
    // Marking the link handled leaves the label's own handling out and opens the target through
    // OpenURL.
    MirkHtmlLabel1->OnLinkClick = [](QObject*, const QString& target, bool& handled) {
        handled = true;
        OpenURL(target, true);
    };
    FMain->addWidget(MirkHtmlLabel1);

    lReAddr = new QLabel(QStringLiteral("Rechnungsadresse"));
    QFont bold = lReAddr->font();
    bold.setBold(true);
    lReAddr->setFont(bold);
    lReAddr->setContentsMargins(Side, 6, Side, 0);
    FMain->addWidget(lReAddr);

    // The address fields with their captions right-aligned in front.
    auto* panel = new QWidget;
    panel->setStyleSheet(EditStyle);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(Side, 0, Side + 40, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(5);
    grid->setColumnStretch(1, 1);
    // Puts the right-aligned caption in column 0 and the control in column 1 of a new row, and
    // returns the caption so required fields can keep it.
    auto add = [grid](const QString& caption, QWidget* control) {
        auto* label = new QLabel(caption);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setBuddy(control);
        const int row = grid->rowCount();
        grid->addWidget(label, row, 0);
        grid->addWidget(control, row, 1);
        return label;
    };
    eKdNr = Edit();
    QLabel* Label5 = add(QStringLiteral("KdNr"), eKdNr);
    auto* kdNrHint = new QLabel(QStringLiteral("(Nur wenn zur Hand.)"));
    // rowCount() - 1 is the row just added for the customer number, so the hint sits beside it in
    // column 2.
    grid->addWidget(kdNrHint, grid->rowCount() - 1, 2);
    // The row is hidden, but eKdNr stays in Fields() with no label. Its value is therefore never
    // required, yet it is still loaded, saved and sent.
    for (QWidget* hidden : std::initializer_list<QWidget*>{eKdNr, Label5, kdNrHint})
        hidden->hide();
    eFirma1 = Edit();
    lFirma1 = add(QStringLiteral("Firma 1 *"), eFirma1);
    eFirma2 = Edit();
    add(QStringLiteral("Firma 2   "), eFirma2);
    cbAnrede = Combo({QStringLiteral("Herr"), QStringLiteral("Frau"), QStringLiteral("Divers")});
    lAnrede = add(QStringLiteral("Anrede *"), cbAnrede);
    eTitel = Edit();
    add(QStringLiteral("Titel   "), eTitel);
    eVorname = Edit();
    lVorname = add(QStringLiteral("Vorname *"), eVorname);
    eName = Edit();
    lName = add(QStringLiteral("Name *"), eName);
    eZusatz = Edit();
    add(QStringLiteral("Zusatz   "), eZusatz);
    eStrasse = Edit();
    eStrasse->setToolTip(QStringLiteral("Zwischen Hausnr. und -Buchstabe Leerzeichen. Buchstabe klein."));
    lStrasse = add(QStringLiteral("Straße/Nr *"), eStrasse);
    ePLZ = Edit();
    lPLZ = add(QStringLiteral("PLZ *"), ePLZ);
    eOrt = Edit();
    lOrt = add(QStringLiteral("Ort *"), eOrt);
    cbLand = Combo({QStringLiteral("Deutschland"), QStringLiteral("Österreich"), QStringLiteral("Schweiz")});
    lLand = add(QStringLiteral("Land *"), cbLand);
    eTelefon = Edit();
    lTelefon = add(QStringLiteral("Telefon *"), eTelefon);
    eFax = Edit();
    add(QStringLiteral("Fax   "), eFax);
    eEMail = Edit();
    lEMail = add(QStringLiteral("E-Mail *"), eEMail);
    eWebseite = Edit();
    add(QStringLiteral("Internetseite   "), eWebseite);
    eUStIdNr = Edit();
    add(QStringLiteral("USt-IdNr.   "), eUStIdNr);
    FMain->addWidget(panel);

    // A check box does not wrap its caption: the caption is a label beside it that
    // toggles it when clicked.
    cbAGB = new QCheckBox;
    // The same text is sent as the request's "agb=" line, so the order records exactly the wording
    // the customer accepted.
    lAGB = new QLabel(QStringLiteral("Ich akzeptiere Ihre AGB (") + MakerWebHost() + QLatin1String(MakerWeb::Terms) +
                      QStringLiteral(") und bin damit einverstanden, dass diese Software bei Zahlungsverzug gesperrt "
                                     "wird."));
    cbAGB->setAccessibleName(lAGB->text());
    lAGB->setWordWrap(true);
    // Plain text shows the terms address literally instead of as rich text.
    lAGB->setTextFormat(Qt::PlainText);
    lAGB->setBuddy(cbAGB);
    lAGB->installEventFilter(this);
    auto* agbRow = new QWidget;
    auto* agbLayout = new QHBoxLayout(agbRow);
    agbLayout->setContentsMargins(Side, 6, Side, 0);
    agbLayout->setSpacing(6);
    agbLayout->addWidget(cbAGB, 0, Qt::AlignTop);
    agbLayout->addWidget(lAGB, 1);
    FMain->addWidget(agbRow);
    FMain->addStretch(1);

    // The bottom: progress of the download and the two buttons under the separator line.
    auto* bottom = new QWidget;
    bottom->setFixedHeight(48);
    SetWidgetColor(bottom, clBtnFace);
    // The bevel is a manually placed child of the bottom strip, outside its layout, drawing the
    // separator across the top 9 pixels.
    MirkBevel1 = new TMirkBevel(bottom);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    MirkBevel1->setGeometry(0, 0, ClientWidth, 9);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(16, 10, 16, 10);
    ProgressBar = new QProgressBar;
    ProgressBar->setTextVisible(false);
    ProgressBar->setFixedHeight(17);
    // Hidden until a download reports its size in HttpWorkBegin; hidden again when
    // DownloadRemoteSupport finishes.
    ProgressBar->hide();
    buttons->addWidget(ProgressBar, 1);
    buttons->addStretch(0);
    btnStart = new QPushButton(QStringLiteral("Fernwartung kostenpflichtig starten"));
    Button2 = new QPushButton(QStringLiteral("Abbrechen"));
    btnStart->setMinimumHeight(25);
    Button2->setMinimumSize(75, 25);
    buttons->addWidget(btnStart);
    buttons->addWidget(Button2);
    FMain->addWidget(bottom);
    btnStart->setDefault(true);

    connect(btnStart, &QPushButton::clicked, this, &TFernwartungDlg::btnStartClick);
    connect(Button2, &QPushButton::clicked, this, &TFernwartungDlg::reject);

    PrepareForm(this);
    // The width stays at ClientWidth; the height comes from the layout.
    resize(ClientWidth, sizeHint().height());
}

TFernwartungDlg::~TFernwartungDlg() = default;

bool TFernwartungDlg::eventFilter(QObject* watched, QEvent* event)
{
    // The whole dialog is disabled during a download, and cbAGB->isEnabled() then reads false, so
    // the label cannot toggle it. Both handled clicks are consumed.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label1) {
            Label1Click();
            return true;
        }
        if (watched == lAGB && cbAGB->isEnabled()) {
            cbAGB->toggle();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFernwartungDlg::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, for example when restoring a minimised
    // window, so the address is reloaded only when the program shows the dialog.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

std::vector<TFernwartungDlg::TField> TFernwartungDlg::Fields() const
{
    // The order sets both the order of the request's address lines and the order of the
    // missing-fields list.
    return {
        {eKdNr, nullptr, "addr.kdnr=", &TAdresseReg::KdNr, &TAdresseReg::SetKdNr},
        {eFirma1, lFirma1, "addr.firma1=", &TAdresseReg::Firma1, &TAdresseReg::SetFirma1},
        {eFirma2, nullptr, "addr.firma2=", &TAdresseReg::Firma2, &TAdresseReg::SetFirma2},
        {cbAnrede, lAnrede, "addr.anrede=", &TAdresseReg::Anrede, &TAdresseReg::SetAnrede},
        {eTitel, nullptr, "addr.titel=", &TAdresseReg::Titel, &TAdresseReg::SetTitel},
        {eVorname, lVorname, "addr.vorname=", &TAdresseReg::Vorname, &TAdresseReg::SetVorname},
        {eName, lName, "addr.name=", &TAdresseReg::Name, &TAdresseReg::SetName},
        {eZusatz, nullptr, "addr.zusatz=", &TAdresseReg::Zusatz, &TAdresseReg::SetZusatz},
        {eStrasse, lStrasse, "addr.strasse=", &TAdresseReg::Strasse, &TAdresseReg::SetStrasse},
        {ePLZ, lPLZ, "addr.plz=", &TAdresseReg::PLZ, &TAdresseReg::SetPLZ},
        {eOrt, lOrt, "addr.ort=", &TAdresseReg::Ort, &TAdresseReg::SetOrt},
        {cbLand, lLand, "addr.land=", &TAdresseReg::Land, &TAdresseReg::SetLand},
        {eTelefon, lTelefon, "addr.telefon=", &TAdresseReg::Telefon, &TAdresseReg::SetTelefon},
        {eFax, nullptr, "addr.fax=", &TAdresseReg::Fax, &TAdresseReg::SetFax},
        {eEMail, lEMail, "addr.email=", &TAdresseReg::EMail, &TAdresseReg::SetEMail},
        {eWebseite, nullptr, "addr.webseite=", &TAdresseReg::Webseite, &TAdresseReg::SetWebseite},
        {eUStIdNr, nullptr, "addr.ustidnr=", &TAdresseReg::UStIdNr, &TAdresseReg::SetUStIdNr},
    };
}

void TFernwartungDlg::FormShow()
{
    // Reloading first means text typed during an earlier showing but never saved is replaced by
    // the stored address.
    RegMaster->LoadCustomerAddress();
    const TAdresseReg& address = RegMaster->CustomerAddress();
    for (const TField& field : Fields())
        field.SetText((address.*field.Get)());
    cbAGB->setChecked(address.AGB());
}

void TFernwartungDlg::AddMissingField(const QString& caption, const QString& value, QString& list)
{
    // A value of only spaces counts as missing.
    if (value.trimmed().isEmpty())
        list = ConcatSep(QStringLiteral(", "), list, caption);
}

bool TFernwartungDlg::BuildRequest(QStringList& lines)
{
    const std::vector<TField> fields = Fields();
    QString missing;
    // Only fields with a caption label are checked.
    for (const TField& field : fields)
        if (field.Label)
            AddMissingField(field.Label->text(), field.Text(), missing);
    // Every check runs before anything is saved, so a failed check leaves the stored address
    // unchanged.
    if (!missing.isEmpty()) {
        MessageDlg(AddressError + CrLf + CrLf + missing, TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (!cbAGB->isChecked()) {
        MessageDlg(QStringLiteral("Bitte akzeptieren Sie die AGB."), TMsgDlgType::mtError, mbOK);
        return false;
    }
    TAdresseReg& address = RegMaster->CustomerAddress();
    // All fields are saved as typed, untrimmed, including the optional and hidden ones.
    for (const TField& field : fields)
        (address.*field.Set)(field.Text());
    address.SetAGB(cbAGB->isChecked());
    RegMaster->SaveCustomerAddress();

    // The request is the version line and the terms line, a blank line, then one key=value line
    // per field, such as "addr.plz=" followed by the postcode.
    lines.append(QStringLiteral("ver=") + RegMaster->Version());
    lines.append(QStringLiteral("agb=") + lAGB->text());
    lines.append(QString());
    for (const TField& field : fields)
        lines.append(QLatin1String(field.Key) + field.Text());
    return true;
}

namespace {
// The request as it is sent: every line, the last one too, ended by CR LF.
QString RequestText(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines)
        text += line + CrLf;
    return text;
}
}  // namespace

void TFernwartungDlg::Label1Click()
{
    QStringList lines;
    // A passing BuildRequest has already saved the address, so this copy also stores the form.
    if (BuildRequest(lines))
        QApplication::clipboard()->setText(RequestText(lines));
}

void TFernwartungDlg::btnStartClick()
{
    TBusyCursor::Show();
    QStringList lines;
    if (!BuildRequest(lines)) {
        // BuildRequest has already shown its message, so the cursor is only reset here.
        TBusyCursor::Hide();
        return;
    }
    // The program is fetched whatever became of the order.
    QString orderError;
    try {
        RegMaster->ReadProxySettings();
        THttpClient http;
        PrepareSSLHandler(http);
        http.HandleRedirects = true;
        RegMaster->SetProxySettings(http);
        // The edition id is percent-encoded because it is appended to the order address; the
        // result is ASCII, so Latin-1 decoding keeps it intact.
        const QString prog = QString::fromLatin1(QUrl::toPercentEncoding(RegMaster->GetEditionIdUsedDef()));
        http.Post(MakerWebURL(QLatin1String(MakerWeb::RemoteSupportOrder) + prog), RequestText(lines));
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        // orderError stays null unless the post throws, and only then is the failure reported.
        orderError = own ? own->Message() : QString::fromUtf8(e.what());
    }
    TBusyCursor::Hide();
    if (!orderError.isNull())
        MessageDlg(QStringLiteral("Der Fernwartungsauftrag konnte nicht versendet werden.") + CrLf + CrLf + orderError,
                   TMsgDlgType::mtError, mbOK);

    QString errorMsg, fileName;
    // A successful download and start closes the dialog with accept; a failure leaves it open.
    if (DownloadRemoteSupport(MakerWebURL(QLatin1String(MakerWeb::RemoteSupportProgram)), errorMsg, fileName))
        accept();
    else
        ShowDownloadFailure(errorMsg, fileName);
}

QString TFernwartungDlg::ProgramFolder() const
{
    // A program that is started from here must not be replaceable by other users, so it
    // lives in the user's own data folder rather than a machine-wide one.
    const QString folder =
        IncludePath(IfEmpty(GetSpecialFolder(Csidl::LocalAppData), GetTempFolder()), RegMaster->VendorID());
    ForceFolder(folder);
    // Read, write and execute for the owner only.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

void TFernwartungDlg::HttpWorkBegin(qint64 workCountMax)
{
    // The progress bar holds an int, so a length above 2147483647 bytes ends the download before
    // it starts.
    if (workCountMax > std::numeric_limits<int>::max())
        throw Exception(QStringLiteral("Die Datei ist mit %1 Bytes zu groß.").arg(workCountMax));
    ProgressBar->setValue(0);
    // A zero or negative length gives a maximum of 1, because a maximum of 0 makes QProgressBar
    // show a busy indicator.
    ProgressBar->setMaximum(int(qMax<qint64>(workCountMax, 1)));
    ProgressBar->show();
    // Events are processed so the bar paints, but user input is excluded while the download runs
    // inside this call.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFernwartungDlg::HttpWork(qint64 workCount)
{
    // Clamped, so more bytes than announced leave the bar full.
    ProgressBar->setValue(int(qMin<qint64>(workCount, ProgressBar->maximum())));
}

bool TFernwartungDlg::DownloadRemoteSupport(const QString& url, QString& errorMsg, QString& fileName)
{
    // errorMsg always names the current stage: it is set here, replaced before the start, extended
    // by the exception text, and cleared on success. fileName is set early so the failure dialog
    // can offer its folder.
    errorMsg = QStringLiteral("Die Fernwartung konnte nicht heruntergeladen werden.");
    fileName.clear();
    bool result = true;
    TBusyCursor::Show();
    // Disabled because HttpWorkBegin processes events during the download.
    setEnabled(false);
    QString tempFile;
    try {
        const QString folder = ProgramFolder();
        fileName = IncludePath(folder, RemoteSupportProgramName);
        // A program comes only over a verified encrypted connection.
        if (!url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            throw Exception(QStringLiteral("Die Adresse \"%1\" ist keine gesicherte Verbindung (HTTPS).").arg(url));
        tempFile =
            UniqueFileName(IncludePath(folder, RemoteSupportProgramName + QStringLiteral(".tmp")), QString(), 1, true);

        RegMaster->ReadProxySettings();
        THttpClient http;
        PrepareSSLHandler(http);
        http.HandleRedirects = true;
        RegMaster->SetProxySettings(http);
        http.OnWorkBegin = [this](qint64 max) { HttpWorkBegin(max); };
        http.OnWork = [this](qint64 count) { HttpWork(count); };
        {
            // NewOnly fails if the file already exists, so the name is reserved exclusively. The
            // file is closed at the end of the block, before Get writes into it.
            QFile reserve(tempFile);
            if (!reserve.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                throw EFCreateError(FileCreateErrorText(tempFile) + reserve.errorString());
        }
        bool needed = true;
        // An existing program is reused when the server reports the same length, for example
        // 5,000,000 bytes on both sides. An unknown length (below 0) or a different one downloads
        // again.
        if (FileExists(fileName)) {
            http.Head(url);
            needed = http.Response().ContentLength < 0 || http.Response().ContentLength != GetFileSizeByName(fileName);
        }
        if (needed) {
            http.Get(url, tempFile);
            QFile::setPermissions(tempFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            TTempFileRenamer renamer(fileName, false);
            renamer.SetTempFileName(tempFile);
            renamer.SetOverwriteRealFile(true);
            // A program that cannot be replaced is started as it is.
            if (renamer.Rename()) {
                // Once renamed, the temporary file no longer exists, so tempFile is cleared and is
                // not removed below.
                fileName = renamer.UsedRealFileName();
                tempFile.clear();
            }
        }

        errorMsg = QStringLiteral("Die Fernwartung konnte nicht gestartet werden. Evtl. blockiert eine Virenscanner "
                                  "den Start oder es liegt ein anderer Grund vor.");
        const int code = ShellRunFile(fileName);
        // Codes of 32 and below count as failure, as with ShellExecute.
        if (code <= 32)
            throw Exception(ShellErrorText(code, fileName));
        errorMsg.clear();
    } catch (const std::exception& e) {
        const auto* own = dynamic_cast<const Exception*>(&e);
        // The exception's text follows the stage message after a blank line.
        errorMsg += CrLf + CrLf + (own ? own->Message() : QString::fromUtf8(e.what()));
        result = false;
    }
    // The reserved temporary name is not needed any more once the program is in place.
    if (!tempFile.isEmpty())
        QFile::remove(tempFile);
    // This runs on success and failure alike, so the bar, the cursor and the enabled state are
    // always restored.
    ProgressBar->hide();
    TBusyCursor::Hide();
    setEnabled(true);
    return result;
}

void TFernwartungDlg::ShowDownloadFailure(const QString& errorMsg, const QString& fileName)
{
    TTaskDialog dialog;
    PrepareTaskDialog(dialog, TMsgDlgType::mtConfirmation);
    dialog.CommonButtons = tcbCancel;
    dialog.Text = errorMsg;
    dialog.Flags |= tfUseCommandLinks;
    dialog.AddButton(QStringLiteral("Selbst aus dem Internet herunterladen"));
    // The folder button appears only when a target path was determined, so the second button
    // result can rely on fileName.
    if (!fileName.isEmpty())
        dialog.AddButton(QStringLiteral("Download-Ordner öffnen"));
    if (!dialog.Execute(this))
        return;
    // Custom buttons are numbered from TaskDialogFirstButtonResult in the order added; Cancel
    // matches neither branch.
    if (dialog.ModalResult == TaskDialogFirstButtonResult)
        OpenURL(MakerWebURL(QLatin1String(MakerWeb::RemoteSupportInfo)), true);
    else if (dialog.ModalResult == TaskDialogFirstButtonResult + 1)
        ExploreFolder(ExtractFilePath(fileName));
}
