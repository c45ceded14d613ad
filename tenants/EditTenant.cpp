/*
 * Runs a wizard dialog that edits one tenant: its name, info banner and picture, where its
 * database lives (a local file or a server with host, port, file and credentials), and which
 * program user logs in. The constructor builds the three pages into a tab widget whose tab bar is
 * hidden, so only the Prev and Next buttons move between them. FormShow copies the Tenant's values
 * into the controls each time the dialog is shown. Next validates the current page first, and on
 * the last step SaveTenant writes every control back to Tenant and accepts. Tenant and TenantMgr
 * must be set before the dialog is shown. The server settings can also be copied, pasted, exported
 * and imported as INI text under one section, with the database password stored enciphered.
 */
#include "tenants/EditTenant.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkCrypt.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkMemIni.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
#include "platform/CommandLine.h"
#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/ImageList.h"
#include "platform/MessageBoxes.h"
#include "services/MirkLinkLabel.h"
#include "services/MirkWebServer.h"
#include "services/RegMaster.h"
#include "tenants/DlgButtonPanel.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Port that the Standard button sets, and the default passed to ReadInteger when an import has no
// ServerPort key.
constexpr int DefaultPort = 3050;
// The one section that WriteTo fills and that ImportFrom requires; an import without it is refused
// before any value is read.
const QString SettingsSection = QStringLiteral("VelmoraTenantSettings");
// Other programs write the password in clear under "DBPassword"; this program's exports
// keep it enciphered under a key of their own, which the import reads first.
const QString KeyPassword = QStringLiteral("DBPassword");
const QString KeyPasswordEnc = QStringLiteral("DBPasswordEnc");
// Filled in by the Standard button, and by FormShow when the tenant has no user name; it matches
// the name the user page's hint gives for a new database.
const QString DefaultUser = QStringLiteral("Standardbenutzer");
// Template with one %s, filled by the check methods with the caption of the empty field.
const QString FillField = QStringLiteral("Bitte füllen Sie das Feld \"%s\" aus.");

// Plain text format makes captions show literally instead of being read as rich text; wrap is used
// for headings, hints and the long server file caption.
QLabel* NewLabel(const QString& text, QWidget* parent, bool wrap = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// Bold, wrapping label used for the question at the top of each page.
QLabel* Heading(const QString& text, QWidget* parent)
{
    QLabel* label = NewLabel(text, parent, true);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Grey, wrapping label used for the explanations under fields.
QLabel* Hint(const QString& text, QWidget* parent)
{
    QLabel* label = NewLabel(text, parent, true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(0x6D, 0x6D, 0x6D));
    label->setPalette(palette);
    return label;
}

// A label above its field.
QVBoxLayout* FieldBox(QLabel* label, QWidget* field)
{
    auto* box = new QVBoxLayout;
    box->setSpacing(2);
    box->addWidget(label);
    box->addWidget(field);
    // The buddy link makes the label's keyboard shortcut, if its text has one, move focus to the
    // field.
    label->setBuddy(field);
    return box;
}

// Lays widgets out left to right. With stretch the trailing spacer keeps them at natural width and
// pushed left; callers pass false when the first widget, such as a line edit, should take the
// spare width.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    if (stretch)
        row->addStretch(1);
    return row;
}

// How the info banner looks in the main window: a title strip, the banner and a sketch of
// the window's contents.
QImage BannerExampleImage(int width)
{
    // Draws a 44 pixel high sketch. For width 544 the four grey blocks start at x 8, 78, 148 and
    // 218, each 60 wide, and the lower bar runs from x 8 with width 544 - 16 = 528.
    QImage image(width, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xF4, 0xF4, 0xF4));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xDD, 0xDD, 0xDD));
    for (int i = 0; i < 4; ++i)
        painter.drawRect(8 + i * 70, 8, 60, 10);
    painter.setBrush(QColor(0xE8, 0xE8, 0xE8));
    painter.drawRect(8, 26, width - 16, 12);
    return image;
}
}  // namespace

bool IsValidServerHost(const QString& Host)
{
    // Static, so each pattern is compiled once and shared by every call.
    static const QRegularExpression name(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.-]*$"));
    static const QRegularExpression ipv6(QStringLiteral("^\\[[0-9A-Fa-f:.]+\\]$"));
    return name.match(Host).hasMatch() || ipv6.match(Host).hasMatch();
}

// The pages are added in a fixed order (name at index 0, database at 1, user at 2); btnNextClick
// and PageChanged rely on these indexes.
TEditTenantDlg::TEditTenantDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Mandant bearbeiten"));
    SetWidgetColor(this, clWhite);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);
    PrepareForm(this);
    setFixedSize(592, 528);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    lStep = new QLabel(this);
    {
        QFont font = lStep->font();
        font.setPixelSize(16);
        lStep->setFont(font);
    }
    lStep->setContentsMargins(24, 16, 24, 8);
    layout->addWidget(lStep);

    pcMain = new QTabWidget(this);
    // With no tab bar, pages change only through Prev and Next, so Next's checks cannot be
    // bypassed; lStep shows the step title instead.
    pcMain->tabBar()->hide();
    pcMain->setDocumentMode(true);
    pcMain->addTab(BuildNamePage(), QStringLiteral("Mandant"));
    pcMain->addTab(BuildDBPage(), QStringLiteral("Datenbank"));
    pcMain->addTab(BuildUserPage(), QStringLiteral("Programm-Benutzer"));
    layout->addWidget(pcMain, 1);

    pBottom = new TDlgButtonPanel(this);
    btnPrev = pBottom->AddButton(QStringLiteral("< Zurück"), 75);
    btnNext = pBottom->AddButton(QStringLiteral("Weiter >"), 75);
    btnCancel = pBottom->AddButton(QStringLiteral("Abbrechen"), 75);
    btnNext->setDefault(true);
    layout->addWidget(pBottom);

    // Menu opened under the Im-/Export button on the server page.
    popImExport = new QMenu(this);
    popImExport->addAction(QStringLiteral("Kopieren"), this, [this] { CopyClick(); });
    popImExport->addAction(QStringLiteral("Einfügen"), this, [this] { PasteClick(); });
    popImExport->addSeparator();
    popImExport->addAction(QStringLiteral("Exportieren..."), this, [this] { ExportClick(); });
    popImExport->addAction(QStringLiteral("Importieren..."), this, [this] { ImportClick(); });
    // Both server settings dialogs share one filter, written as description, "|", pattern.
    for (TOpenDialog* dialog : {static_cast<TOpenDialog*>(&OpenDlgServer), static_cast<TOpenDialog*>(&SaveDlgServer)})
        dialog->Filter = QStringLiteral("Mandaten-Server-Einstellungen (*.vtconf)|*.vtconf");
    OpenDlgServer.DefaultExt = QStringLiteral("vtconf");
    SaveDlgServer.DefaultExt = QStringLiteral("vtconf");

    // currentChanged also fires for the setCurrentIndex calls made by Prev and Next, so the
    // buttons and the step label follow every page change.
    connect(pcMain, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
    connect(btnPrev, &QPushButton::clicked, this, [this] { btnPrevClick(); });
    connect(btnNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    // Cancel only rejects; Tenant is written nowhere except SaveTenant.
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Leaving a field trims its text.
    for (QLineEdit* edit : {eName, eLocalDBFile, eServerIP, eServerDBFile, eUsername, eDBUserName})
        connect(edit, &QLineEdit::editingFinished, edit, [edit] {
            const QString trimmed = edit->text().trimmed();
            if (trimmed != edit->text())
                edit->setText(trimmed);
        });
}

QWidget* TEditTenantDlg::BuildNamePage()
{
    // Created without a parent; addTab gives it one. btnNextClick compares the current page
    // against this pointer.
    cxTabSheet1 = new QWidget;
    auto* page = new QVBoxLayout(cxTabSheet1);
    page->setContentsMargins(24, 12, 24, 12);
    page->setSpacing(6);
    page->addWidget(Heading(QStringLiteral("Wie soll der Mandant heißen?"), cxTabSheet1));
    lName = NewLabel(QStringLiteral("Name"), cxTabSheet1);
    eName = new QLineEdit(cxTabSheet1);
    page->addLayout(FieldBox(lName, eName));
    page->addWidget(Hint(QStringLiteral("Ein Mandant ist hier eine betriebswirtschaftliche Einheit, wie z. B. eine "
                                        "Firma, ein Tochterunternehmen oder ein Verein, die Sie mit dieser Software "
                                        "verwenden möchten."),
                         cxTabSheet1));
    page->addSpacing(10);

    // Groups the banner field, its hint and the example preview in one widget.
    pInfoBanner = new QWidget(cxTabSheet1);
    auto* banner = new QVBoxLayout(pInfoBanner);
    banner->setContentsMargins(0, 0, 0, 0);
    banner->setSpacing(6);
    eInfoMsg = new QLineEdit(pInfoBanner);
    banner->addLayout(FieldBox(NewLabel(QStringLiteral("Info-Banner"), pInfoBanner), eInfoMsg));
    banner->addWidget(Hint(QStringLiteral("Das Info-Banner wird im Hauptfenster oben quer über die gesamte "
                                          "Fensterbreite angezeigt, wenn es mehrere Mandanten gibt. Tragen Sie hier "
                                          "nur einen Text ein, wenn Sie mehrere Mandaten nutzen und einen sicher "
                                          "identifizieren möchten. Beispiel:"),
                           pInfoBanner));
    // Static preview of the main window; iProg and lProgName are filled in FormShow with the
    // program's icon and name.
    auto* example = new QWidget(pInfoBanner);
    SetWidgetColor(example, 0xF4F4F4);
    auto* exampleBox = new QVBoxLayout(example);
    exampleBox->setContentsMargins(0, 0, 0, 0);
    exampleBox->setSpacing(0);
    iProg = new QLabel(example);
    iProg->setFixedSize(16, 16);
    lProgName = NewLabel(QString(), example);
    auto* title = Row({iProg, lProgName});
    title->setContentsMargins(6, 4, 6, 4);
    exampleBox->addLayout(title);
    auto* strip = NewLabel(QStringLiteral("Ihr Bannertext hier"), example);
    strip->setAlignment(Qt::AlignCenter);
    strip->setAutoFillBackground(true);
    {
        QPalette palette = strip->palette();
        palette.setColor(QPalette::Window, QColor(238, 131, 50));
        palette.setColor(QPalette::WindowText, Qt::white);
        strip->setPalette(palette);
        QFont font = strip->font();
        font.setBold(true);
        strip->setFont(font);
    }
    strip->setContentsMargins(0, 3, 0, 3);
    exampleBox->addWidget(strip);
    auto* picture = new QLabel(example);
    // 544 is the fixed dialog width 592 minus the page's left and right margins of 24 each.
    picture->setPixmap(QPixmap::fromImage(BannerExampleImage(544)));
    exampleBox->addWidget(picture);
    banner->addWidget(example);
    page->addWidget(pInfoBanner);
    page->addSpacing(10);

    lImageIndex = NewLabel(QStringLiteral("Bild"), cxTabSheet1);
    // FormShow fills this from ImageList; item i shows "i+1" and holds i as data, so the current
    // index equals the image index.
    cbImageIndex = new QComboBox(cxTabSheet1);
    cbImageIndex->setFixedWidth(120);
    page->addLayout(FieldBox(lImageIndex, cbImageIndex));
    page->addStretch(1);
    return cxTabSheet1;
}

QWidget* TEditTenantDlg::BuildDBPage()
{
    tsDB = new QWidget;
    auto* page = new QVBoxLayout(tsDB);
    page->setContentsMargins(24, 12, 24, 12);
    page->setSpacing(6);
    page->addWidget(Heading(QStringLiteral("Wo sollen Ihre Daten gespeichert werden?"), tsDB));
    rbUseLocalFile = new QRadioButton(QStringLiteral("Die Software wird nur auf diesem Gerät benutzt"), tsDB);
    rbUseServer = new QRadioButton(
        QStringLiteral("Die Software wird von mehreren Benutzern auf verschiedenen Geräten genutzt"), tsDB);
    // Local is preselected here; FormShow then sets the tenant's real choice.
    rbUseLocalFile->setChecked(true);
    MirkLinkLabel2 = new TMirkLinkLabel(tsDB);
    MirkLinkLabel2->SetCaption(QStringLiteral("<a>Voraussetzungen</a>"));
    MirkLinkLabel2->setContentsMargins(20, 0, 0, 0);
    MirkLinkLabel2->OnLinkClick = [this](QObject*, const QString&, TSysLinkType) { RequirementsClick(); };
    page->addWidget(rbUseLocalFile);
    page->addWidget(rbUseServer);
    page->addWidget(MirkLinkLabel2);
    page->addSpacing(6);
    // Both buttons call one handler, which reads the checked state. clicked fires only on user
    // clicks, not on setChecked, so FormShow calls the handler itself.
    connect(rbUseLocalFile, &QRadioButton::clicked, this, [this] { rbUseServerClick(); });
    connect(rbUseServer, &QRadioButton::clicked, this, [this] { rbUseServerClick(); });

    // Its two hidden pages are switched only by rbUseServerClick.
    pcDB = new QTabWidget(tsDB);
    pcDB->tabBar()->hide();
    pcDB->setDocumentMode(true);

    tsDBLocal = new QWidget;
    {
        auto* local = new QVBoxLayout(tsDBLocal);
        local->setContentsMargins(0, 6, 0, 0);
        local->setSpacing(6);
        lLocalDBFile = NewLabel(QStringLiteral("Datenbank-Ordner und Dateiname"), tsDBLocal);
        eLocalDBFile = new QLineEdit(tsDBLocal);
        btnLocalDBFile = new QPushButton(QStringLiteral("..."), tsDBLocal);
        btnLocalDBFile->setFixedWidth(30);
        auto* fileRow = Row({eLocalDBFile, btnLocalDBFile}, false);
        auto* box = new QVBoxLayout;
        box->setSpacing(2);
        box->addWidget(lLocalDBFile);
        box->addLayout(fileRow);
        lLocalDBFile->setBuddy(eLocalDBFile);
        local->addLayout(box);
        Button3 = new QPushButton(QStringLiteral("Standard Dateinamen eintragen"), tsDBLocal);
        btnOpenLocalDBFileFolder = new QPushButton(QStringLiteral("Ordner öffnen"), tsDBLocal);
        local->addLayout(Row({Button3, btnOpenLocalDBFileFolder}));
        local->addStretch(1);
        connect(btnLocalDBFile, &QPushButton::clicked, this, [this] { btnLocalDBFileClick(); });
        connect(Button3, &QPushButton::clicked, this, [this] { Button3Click(); });
        connect(btnOpenLocalDBFileFolder, &QPushButton::clicked, this, [this] { btnOpenLocalDBFileFolderClick(); });
        // The folder button is usable only while the field has text. It starts disabled because
        // the field is empty, and FormShow's setText re-enables it through this signal.
        connect(eLocalDBFile, &QLineEdit::textChanged, this,
                [this](const QString& text) { btnOpenLocalDBFileFolder->setEnabled(!text.isEmpty()); });
        btnOpenLocalDBFileFolder->setEnabled(false);
    }
    pcDB->addTab(tsDBLocal, QStringLiteral("Lokal"));

    tsDBServer = new QWidget;
    {
        auto* server = new QVBoxLayout(tsDBServer);
        server->setContentsMargins(0, 6, 0, 0);
        server->setSpacing(6);
        iServerHelp = new QLabel(tsDBServer);
        // Icon edge scaled for the screen's DPI, from a base of 16 pixels.
        const int iconSize = ScaleByDPI(this, 16);
        iServerHelp->setFixedSize(iconSize, iconSize);
        QImage icon(iconSize, iconSize, QImage::Format_ARGB32_Premultiplied);
        DrawMsgIcon(icon, clWhite, TMsgDlgType::mtInformation, iconSize);
        iServerHelp->setPixmap(QPixmap::fromImage(icon));
        MirkLinkLabel1 = new TMirkLinkLabel(tsDBServer);
        MirkLinkLabel1->SetCaption(QStringLiteral("<a>Hilfe: Was muss ich hier eintragen?</a>"));
        MirkLinkLabel1->OnLinkClick = [this](QObject*, const QString&, TSysLinkType) { NetworkHelpClick(); };
        server->addLayout(Row({iServerHelp, MirkLinkLabel1}));

        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(2);
        lServerIP = NewLabel(QStringLiteral("Server-IP-Adresse oder Hostname"), tsDBServer);
        eServerIP = new QLineEdit(tsDBServer);
        lServerPort = NewLabel(QStringLiteral("Firebird-Port"), tsDBServer);
        udServerPort = new QSpinBox(tsDBServer);
        // Same range as the clamp in ImportFrom, so an imported port always fits.
        udServerPort->setRange(0, 65535);
        udServerPort->setGroupSeparatorShown(false);
        udServerPort->setFixedWidth(80);
        betServerPortDef = new QPushButton(QStringLiteral("Standard"), tsDBServer);
        btnImExport = new QPushButton(QStringLiteral("Im-/Export..."), tsDBServer);
        lServerIP->setBuddy(eServerIP);
        lServerPort->setBuddy(udServerPort);
        grid->addWidget(lServerIP, 0, 0);
        grid->addWidget(lServerPort, 0, 1);
        grid->addWidget(eServerIP, 1, 0);
        auto* portRow = Row({udServerPort, betServerPortDef, btnImExport}, false);
        grid->addLayout(portRow, 1, 1);
        grid->setColumnStretch(0, 1);
        server->addLayout(grid);

        // The %s is replaced in FormShow with the manager's database extension.
        lServerDBFile = NewLabel(QStringLiteral("Datenbank-Ordner und Dateiname mit Endung %s (aus *lokaler* Sicht "
                                                "des Servers)"),
                                 tsDBServer, true);
        // Keeps the raw template because FormShow overwrites the label text; each show formats
        // from the template again.
        FServerDBFileFormat = lServerDBFile->text();
        eServerDBFile = new QLineEdit(tsDBServer);
        server->addLayout(FieldBox(lServerDBFile, eServerDBFile));
        server->addWidget(Hint(QStringLiteral("Diesen Ordner *nicht* im Netzwerk freigeben. Zugriff erfolgt über den "
                                              "Firebird-Server."),
                               tsDBServer));
        eDBUserName = new QLineEdit(tsDBServer);
        eDBPassword = new QLineEdit(tsDBServer);
        eDBPassword->setEchoMode(QLineEdit::Password);
        UseAsteriskPasswordChar(eDBPassword);
        auto* credentials = new QHBoxLayout;
        credentials->setSpacing(12);
        credentials->addLayout(FieldBox(NewLabel(QStringLiteral("Datenbank-Benutzername"), tsDBServer), eDBUserName));
        credentials->addLayout(FieldBox(NewLabel(QStringLiteral("Datenbank-Passwort"), tsDBServer), eDBPassword));
        server->addLayout(credentials);
        btnCreateServerDB = new QPushButton(QStringLiteral("Neue Datenbankdatei erstellen..."), tsDBServer);
        server->addLayout(Row({btnCreateServerDB}));
        server->addWidget(Hint(QStringLiteral("Erstellen Sie diese Datei zunächst in einem beliebigen Ordner und "
                                              "kopieren sie dann in den oben angegebenen Datenbank-Ordner."),
                               tsDBServer));
        server->addStretch(1);
        // Resets the port to 3050.
        connect(betServerPortDef, &QPushButton::clicked, this, [this] { UD_SetPosition(udServerPort, DefaultPort); });
        connect(btnImExport, &QPushButton::clicked, this, [this] { PopupBelowButton(popImExport, btnImExport); });
        connect(btnCreateServerDB, &QPushButton::clicked, this, [this] { btnCreateServerDBClick(); });
    }
    pcDB->addTab(tsDBServer, QStringLiteral("Server"));
    page->addWidget(pcDB, 1);
    return tsDB;
}

QWidget* TEditTenantDlg::BuildUserPage()
{
    tsUser = new QWidget;
    auto* page = new QVBoxLayout(tsUser);
    page->setContentsMargins(24, 12, 24, 12);
    page->setSpacing(6);
    page->addWidget(Heading(
        QStringLiteral("Mit welchem Benutzer möchten Sie sich auf diesem Gerät am Programm anmelden?"), tsUser));
    eUsername = new QLineEdit(tsUser);
    btnDefUserName = new QPushButton(QStringLiteral("Standard"), tsUser);
    auto* userLabel = NewLabel(QStringLiteral("Benutzername"), tsUser);
    userLabel->setBuddy(eUsername);
    page->addWidget(userLabel);
    page->addLayout(Row({eUsername, btnDefUserName}, false));
    page->addWidget(Hint(QStringLiteral("In einer neuen Datenbank existiert nur der Standardbenutzer mit dem Namen "
                                        "\"Standardbenutzer\". Weitere Benutzer können im Hauptfenster unter "
                                        "\"Einstellungen | Benutzer\" angelegt werden."),
                         tsUser));
    page->addSpacing(6);
    ePassword = new QLineEdit(tsUser);
    ePassword->setEchoMode(QLineEdit::Password);
    UseAsteriskPasswordChar(ePassword);
    page->addLayout(FieldBox(NewLabel(QStringLiteral("Passwort"), tsUser), ePassword));
    page->addWidget(Hint(QStringLiteral("Wenn das Passwort nicht eingetragen wird, wird es bei jeder Anmeldung "
                                        "abgefragt. Abgespeicherte Passwörter verringern die Sicherheit."),
                         tsUser));
    page->addSpacing(10);
    lProgSettingsTitle = Heading(QStringLiteral("Hinweis"), tsUser);
    lProgSettings = NewLabel(QString(), tsUser, true);
    page->addWidget(lProgSettingsTitle);
    page->addWidget(lProgSettings);
    page->addStretch(1);
    // Puts the default user name into the field; the password is left unchanged.
    connect(btnDefUserName, &QPushButton::clicked, this, [this] { eUsername->setText(DefaultUser); });
    return tsUser;
}

// FormShow runs before the dialog becomes visible, on the first show and again whenever a hidden
// dialog is shown. Calling setVisible(true) while it is already visible does not reload the
// controls.
void TEditTenantDlg::setVisible(bool visible)
{
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TEditTenantDlg::FormShow()
{
    // Without a tenant or a manager the controls keep whatever they held.
    if (!Tenant || !TenantMgr)
        return;
    if (TRegMasterDlg* regDlg = TenantMgr->RegDlg())
        lProgName->setText(regDlg->AppAndVerFull());
    QImage progIcon;
    // Shows the icon of the program's own file, scaled down to the 16 by 16 preview label.
    GetFileTypeIcon(ParamStr(0), progIcon);
    if (!progIcon.isNull())
        iProg->setPixmap(QPixmap::fromImage(progIcon.scaled(16, 16, Qt::KeepAspectRatio, Qt::SmoothTransformation)));

    // A new tenant has 2 steps, so Next on the database page saves and the user page is never
    // reached; an existing tenant has 3. PageChanged is called directly because Steps can change
    // while the current index stays the same, in which case currentChanged would not fire.
    Steps = TenantIsNew ? 2 : 3;
    PageChanged();

    // Cleared first, so repeated shows do not add the pictures again.
    cbImageIndex->clear();
    const int pictures = ImageList ? ImageList->Count() : 0;
    if (ImageList)
        cbImageIndex->setIconSize(QSize(ImageList->Width(), ImageList->Height()));
    for (int i = 0; i < pictures; ++i)
        cbImageIndex->addItem(QIcon(QPixmap::fromImage(ImageList->Image(i))), QString::number(i + 1), i);

    eName->setText(Tenant->Name());
    // Clamps the tenant's index to the last picture and changes the Tenant itself, even if the
    // dialog is then cancelled. With 5 pictures an index of 7 becomes 4; with none it becomes -1.
    if (Tenant->ImageIndex() > pictures - 1)
        Tenant->SetImageIndex(pictures - 1);
    // A negative index selects no item.
    cbImageIndex->setCurrentIndex(Tenant->ImageIndex() >= 0 ? Tenant->ImageIndex() : -1);

    eInfoMsg->setText(Tenant->InfoMsg());
    eUsername->setText(Tenant->Username());
    ePassword->setText(Tenant->Password());
    if (eUsername->text().isEmpty())
        eUsername->setText(DefaultUser);

    rbUseServer->setChecked(Tenant->UseServer());
    rbUseLocalFile->setChecked(!Tenant->UseServer());
    // Applies the loaded choice to the database page. If the tenant uses a server while
    // EnableUseServer is false, this switches to local and shows the error box as the dialog
    // opens.
    rbUseServerClick();

    eServerIP->setText(Tenant->ServerIP());
    UD_SetPosition(udServerPort, Tenant->ServerPort());
    eServerDBFile->setText(Tenant->ServerDBFile());
    eLocalDBFile->setText(Tenant->LocalDBFile());
    eDBUserName->setText(Tenant->DBUserName());
    eDBPassword->setText(Tenant->DBPassword());

    const QString ext = TenantMgr->DbFileExt();
    // The filter joins the description and the pattern with "|", both built from the manager's
    // database extension.
    OpenDlg.Filter = TenantMgr->ProgName() + QStringLiteral(" Datenbank (*") + ext + QStringLiteral(")|*") + ext;
    SaveDlg.Filter = OpenDlg.Filter;

    // The note heading and text are shown only when the manager supplies text.
    const bool hasNote = !TenantMgr->ProgSettingsText().isEmpty();
    lProgSettingsTitle->setVisible(hasNote);
    lProgSettings->setVisible(hasNote);
    lProgSettings->setText(TenantMgr->ProgSettingsText());
    lServerDBFile->setText(Format(FServerDBFileFormat, {ext}));

    // A new tenant starts in the name field; an existing one starts on Next, so Return steps
    // through.
    if (TenantIsNew)
        eName->setFocus();
    else
        btnNext->setFocus();
}

// On index 0 Prev is disabled, and on the last step Next reads OK. For example, with Steps 2 on
// index 1 the label becomes "Schritt 2/2: Datenbank". Entering the database page with an empty
// local file proposes a default built from the name typed on page 1.
void TEditTenantDlg::PageChanged()
{
    const int index = pcMain->currentIndex();
    btnPrev->setEnabled(index > 0);
    btnNext->setText(index + 1 == Steps ? QStringLiteral("OK") : QStringLiteral("Weiter >"));
    lStep->setText(Format(QStringLiteral("Schritt %d/%d: "), {index + 1, Steps}) + pcMain->tabText(index));
    if (pcMain->currentWidget() == tsDB && eLocalDBFile->text().isEmpty() && TenantMgr)
        eLocalDBFile->setText(TenantMgr->GetDefLocalDBFileName(eName->text()));
}

void TEditTenantDlg::btnPrevClick()
{
    if (pcMain->currentIndex() > 0)
        pcMain->setCurrentIndex(pcMain->currentIndex() - 1);
}

void TEditTenantDlg::btnNextClick()
{
    // The page is identified by its widget rather than its index, so each branch runs its own
    // page's check.
    const QWidget* page = pcMain->currentWidget();
    if (page == cxTabSheet1) {
        if (CheckNamePage())
            pcMain->setCurrentIndex(1);
        return;
    }
    if (page == tsDB) {
        if (!CheckDBPage())
            return;
        // On the last step (Steps 2) the database page saves; otherwise it moves on to the user
        // page.
        if (pcMain->currentIndex() < Steps - 1)
            pcMain->setCurrentIndex(2);
        else
            SaveTenant();
        return;
    }
    // The user page has no checks and always saves.
    SaveTenant();
}

// Shows the error and moves focus to the offending control. Callers return false right after, so
// the page does not change.
void TEditTenantDlg::Refuse(const QString& Text, QWidget* Control)
{
    MessageDlg(Text, TMsgDlgType::mtError, mbOK);
    FocusControlOnPage(this, Control);
}

// Checks the trimmed name, which is the value SaveTenant stores.
bool TEditTenantDlg::CheckNamePage()
{
    const QString name = eName->text().trimmed();
    if (name.isEmpty()) {
        Refuse(Format(FillField, {lName->text()}), eName);
        return false;
    }
    // The edited tenant is passed along with the name.
    if (TenantMgr->HasDuplicateName(Tenant, name)) {
        Refuse(
            Format(QStringLiteral("Es gibt bereits einen Mandanten mit dem Namen \"%s\". Jeder Name darf nur ein mal "
                                  "existieren."),
                   {eName->text()}),
            eName);
        return false;
    }
    return true;
}

// Only the fields of the selected mode are checked; the other mode's fields may hold anything and
// are still saved.
bool TEditTenantDlg::CheckDBPage()
{
    const QString ext = TenantMgr->DbFileExt();
    if (rbUseLocalFile->isChecked()) {
        const QString file = eLocalDBFile->text().trimmed();
        const QString caption = lLocalDBFile->text();
        if (file.isEmpty()) {
            Refuse(Format(FillField, {caption}), eLocalDBFile);
            return false;
        }
        // Refuses a path with no file part, such as one ending in a folder separator.
        if (ExtractFileName(file).isEmpty()) {
            Refuse(Format(QStringLiteral("Die Eingabe \"%s\" im Feld \"%s\" muss einen Dateinamen enthalten."),
                          {eLocalDBFile->text(), caption}),
                   eLocalDBFile);
            return false;
        }
        // The extension check is skipped for any file that IsEmptyOrExampleDB accepts.
        if (!EndsWithText(file, ext) && !IsEmptyOrExampleDB(file)) {
            Refuse(Format(QStringLiteral("Die Datei \"%s\" im Feld \"%s\" muss mit %s enden."),
                          {eLocalDBFile->text(), caption, ext}),
                   eLocalDBFile);
            return false;
        }
        // The database engine would read "name:path" as a server and a path on it.
        if (file.contains(u':')) {
            Refuse(Format(QStringLiteral("Die Datei \"%s\" im Feld \"%s\" darf keinen Doppelpunkt enthalten."),
                          {eLocalDBFile->text(), caption}),
                   eLocalDBFile);
            return false;
        }
        // Asks for confirmation; No keeps the dialog on this page without moving focus, and Yes
        // accepts the path.
        if (IsNetworkPath(file)) {
            const QString question = Format(
                QStringLiteral("ACHTUNG !\r\n\r\nMöglicher Datenverlust: Sie möchten Ihre Daten auf einem Netzlaufwerk "
                               "speichern. Dies wird nur empfohlen, wenn zu jedem Zeitpunkt nur ein einziger "
                               "Benutzer/Prozess Zugriff auf die Daten hat. Sobald mehr als ein Benutzer/Prozess auf "
                               "die Daten zugreifen, können diese unwiderruflich beschädigt werden.\r\n\r\nWenn "
                               "mehrere Benutzer/Prozesse auf die Daten zugreifen sollen, müssen Sie die Option \"%s\" "
                               "wählen und einen Datenbank-Server einrichten. Ein Mehrbenutzerzugriff auf Ihre Daten "
                               "auf einem Netzlaufwerk ist damit sicher möglich.\r\n\r\nIch habe dies verstanden und "
                               "möchte fortfahren."),
                {rbUseServer->text()});
            if (MessageDlg(question, TMsgDlgType::mtWarning, mbYesNo) != mrYes)
                return false;
        }
        return true;
    }
    // On the server branch only host and file are checked; the database user name and password may
    // be empty.
    const QString host = eServerIP->text().trimmed();
    if (host.isEmpty()) {
        Refuse(Format(FillField, {lServerIP->text()}), eServerIP);
        return false;
    }
    if (!IsValidServerHost(host)) {
        Refuse(Format(QStringLiteral("Die Eingabe \"%s\" im Feld \"%s\" ist kein gültiger Hostname und keine gültige "
                                     "IP-Adresse."),
                      {eServerIP->text(), lServerIP->text()}),
               eServerIP);
        return false;
    }
    const QString file = eServerDBFile->text().trimmed();
    if (file.isEmpty()) {
        Refuse(Format(FillField, {lServerDBFile->text()}), eServerDBFile);
        return false;
    }
    // The server file must end with the manager's database extension, with no exception as on the
    // local branch.
    if (!EndsWithText(file, ext)) {
        Refuse(Format(QStringLiteral("Bitte geben Sie im Feld \"%s\" einen Dateinamen mit der Dateiendung \"%s\" an."),
                      {lServerDBFile->text(), ext}),
               eServerDBFile);
        return false;
    }
    return true;
}

// Trims everything except the two passwords and the info message. Both local and server fields are
// stored whatever the mode, so switching modes later still has the other values.
void TEditTenantDlg::SaveTenant()
{
    Tenant->SetName(eName->text().trimmed());
    Tenant->SetImageIndex(cbImageIndex->currentIndex());
    Tenant->SetInfoMsg(eInfoMsg->text());
    Tenant->SetUsername(eUsername->text().trimmed());
    Tenant->SetPassword(ePassword->text());
    Tenant->SetUseServer(rbUseServer->isChecked());
    Tenant->SetServerIP(eServerIP->text().trimmed());
    Tenant->SetServerPort(udServerPort->value());
    Tenant->SetServerDBFile(eServerDBFile->text().trimmed());
    Tenant->SetLocalDBFile(eLocalDBFile->text().trimmed());
    Tenant->SetDBUserName(eDBUserName->text().trimmed());
    Tenant->SetDBPassword(eDBPassword->text());
    accept();
}

// If the server is chosen while EnableUseServer is false, the choice is reverted to local before
// the page switch below. The message joins a fixed sentence and ServerDisabledMsg with a blank
// line.
void TEditTenantDlg::rbUseServerClick()
{
    if (rbUseServer->isChecked() && !EnableUseServer) {
        rbUseLocalFile->setChecked(true);
        MessageDlg(ConcatSep(QStringLiteral("\r\n\r\n"), QStringLiteral("Diese Option ist nicht verfügbar."),
                             ServerDisabledMsg),
                   TMsgDlgType::mtError, mbOK);
    }
    const bool server = rbUseServer->isChecked();
    pcDB->setCurrentWidget(server ? tsDBServer : tsDBLocal);
    // Only the local file, its browse button and the host, port, file and port default controls
    // follow the mode; the credentials, create and Im-/Export controls stay enabled.
    SetControlEnabled(eLocalDBFile, !server);
    btnLocalDBFile->setEnabled(!server);
    for (QWidget* control : std::initializer_list<QWidget*>{eServerIP, udServerPort, eServerDBFile})
        SetControlEnabled(control, server);
    betServerPortDef->setEnabled(server);
}

void TEditTenantDlg::btnLocalDBFileClick()
{
    OpenDialogForEdit(OpenDlg, eLocalDBFile);
}

void TEditTenantDlg::Button3Click()
{
    // Replaces the local file with the default built from the current, untrimmed name.
    eLocalDBFile->setText(TenantMgr->GetDefLocalDBFileName(eName->text()));
}

void TEditTenantDlg::btnOpenLocalDBFileFolderClick()
{
    // A bare file name yields an empty folder, which gets the same message as a missing folder.
    const QString folder = ExtractFilePath(eLocalDBFile->text().trimmed());
    if (!folder.isEmpty() && DirectoryExists(folder)) {
        ExploreFolder(folder);
        return;
    }
    MessageDlg(Format(QStringLiteral("Der Ordner \"%s\" existiert nicht und kann daher nicht geöffnet werden. Beim "
                                     "ersten Einloggen werden der Ordner und die angegebene Datei wahlweise angelegt."),
                      {folder}),
               TMsgDlgType::mtError, mbOK);
}

void TEditTenantDlg::btnCreateServerDBClick()
{
    // The file name is proposed only while the dialog has none, so a later use keeps the previous
    // choice.
    if (SaveDlg.FileName.isEmpty())
        SaveDlg.FileName = ExtractFileName(eServerDBFile->text().trimmed());
    if (!SaveDlg.Execute())
        return;
    TenantMgr->AskCreateDB(QStringLiteral("Welche Datenbank soll erstellt werden?"), QString(), SaveDlg.FileName, this);
}

void TEditTenantDlg::CopyClick()
{
    // The clipboard gets the same INI text that Export writes, built from the current controls.
    QApplication::clipboard()->setText(ServerSettingsText());
}

void TEditTenantDlg::PasteClick()
{
    // Parsing and any error message are handled by ImportFrom; on refusal the controls stay
    // unchanged.
    ImportServerSettingsText(QApplication::clipboard()->text());
}

void TEditTenantDlg::ExportClick()
{
    // The first export proposes "<name> Server-Einstellungen", with characters not allowed in file
    // names replaced by "_".
    if (SaveDlgServer.FileName.isEmpty())
        SaveDlgServer.FileName =
            ReplaceInvalidFileChars(eName->text() + QStringLiteral(" Server-Einstellungen"), QStringLiteral("_"));
    if (SaveDlgServer.Execute())
        ExportServerSettings(SaveDlgServer.FileName);
}

void TEditTenantDlg::ImportClick()
{
    if (OpenDlgServer.Execute())
        ImportServerSettings(OpenDlgServer.FileName);
}

void TEditTenantDlg::NetworkHelpClick()
{
    // Help link built from the help path plus the lowercased program ID and the percent-encoded
    // program version.
    OpenURL(MakerWebURL(QString::fromLatin1(MakerWeb::NetworkHelp) + QStringLiteral("?prog=") +
                        TenantMgr->ProgID().toLower() + QStringLiteral("&ver=") +
                        PercentEncode(TenantMgr->ProgVer(), true)));
}

void TEditTenantDlg::RequirementsClick()
{
    const int answer = MessageDlg(
        QStringLiteral("Voraussetzung für eine Mehrplatznuntzung ist ein Server. Ihre Daten werden zentral auf dem "
                       "Server gespeichert. So können mehrere Benutzer auf unterschiedlichen Geräten mit dem selben "
                       "Datenbestand arbeiten.\r\n\r\nFür jeden Benutzer muss eine Lizenz erworben werden. Je nach "
                       "Produkt sind kostengünstige Netzwerk-Lizenzen oder Rabatte bei Mehrfachlizenzen "
                       "verfügbar.\r\n\r\nSoll die Preisliste mit Bestellmöglichkeit nun geöffnet werden?"),
        TMsgDlgType::mtInformation, mbYesNo);
    // The price list opens only if the user answers Yes.
    if (answer == mrYes)
        OpenURL(MakerWebURL(MakerPriceListPath(TenantMgr->ProgID())));
}

// ---- Export and import of the server settings ---------------------------------------------

void TEditTenantDlg::WriteTo(TCustomIniFile& Ini)
{
    // Writes the current controls rather than the Tenant, so edits not yet saved are exported too.
    // The port is written as a decimal string.
    Ini.WriteString(SettingsSection, QStringLiteral("ServerIP"), eServerIP->text());
    Ini.WriteString(SettingsSection, QStringLiteral("ServerPort"), QString::number(udServerPort->value()));
    Ini.WriteString(SettingsSection, QStringLiteral("ServerDBFile"), eServerDBFile->text());
    Ini.WriteString(SettingsSection, QStringLiteral("DBUserName"), eDBUserName->text());
    // The file may be mailed around: the password goes in enciphered, and a clear one that an
    // existing file holds is dropped, so no clear password is written back.
    const QString password = eDBPassword->text();
    Ini.WriteString(SettingsSection, KeyPasswordEnc,
                    password.isEmpty() ? QString() : EncryptText(password, TenantCryptKeys().DBPassword));
    Ini.DeleteKey(SettingsSection, KeyPassword);
}

// Validates host, port and password before changing any control, so a refusal leaves all five
// fields as they were. An empty host is allowed. If the enciphered key exists, even with an empty
// value meaning no password, the clear key is ignored.
bool TEditTenantDlg::ImportFrom(TCustomIniFile& Ini)
{
    if (!Ini.SectionExists(SettingsSection)) {
        MessageDlg(QStringLiteral("Keine Mandanten-Server-Einstellungen gefunden."), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Returns false so callers can write "return refuse(...)" after showing the box.
    auto refuse = [](const QString& key, const QString& value) {
        MessageDlg(Format(QStringLiteral("Die Mandanten-Server-Einstellungen enthalten für \"%s\" den ungültigen Wert "
                                         "\"%s\". Es wurde nichts übernommen."),
                          {key, value}),
                   TMsgDlgType::mtError, mbOK);
        return false;
    };
    const QString host = Ini.ReadString(SettingsSection, QStringLiteral("ServerIP"), QString());
    if (!host.trimmed().isEmpty() && !IsValidServerHost(host.trimmed()))
        return refuse(QStringLiteral("ServerIP"), host);
    // A port out of range or no number at all is no reason to drop the other values: it is
    // brought into the control's range, or the standard port.
    const int port = std::clamp(Ini.ReadInteger(SettingsSection, QStringLiteral("ServerPort"), DefaultPort), 0, 65535);
    QString password;
    if (Ini.ValueExists(SettingsSection, KeyPasswordEnc)) {
        const QString stored = Ini.ReadString(SettingsSection, KeyPasswordEnc, QString());
        if (!stored.isEmpty()) {
            try {
                password = DecryptText(stored, TenantCryptKeys().DBPassword);
            } catch (const std::exception&) {
                // Damaged, or written by an installation with other keys.
                return refuse(KeyPasswordEnc, QStringLiteral("***"));
            }
        }
    } else {
        password = Ini.ReadString(SettingsSection, KeyPassword, QString());
    }
    // Host, file and user name are set untrimmed; setText does not fire editingFinished, so
    // trimming happens in the checks and in SaveTenant.
    eServerIP->setText(host);
    UD_SetPosition(udServerPort, port);
    eServerDBFile->setText(Ini.ReadString(SettingsSection, QStringLiteral("ServerDBFile"), QString()));
    eDBUserName->setText(Ini.ReadString(SettingsSection, QStringLiteral("DBUserName"), QString()));
    eDBPassword->setText(password);
    return true;
}

QString TEditTenantDlg::ServerSettingsText()
{
    // An in-memory INI with an empty file name, used only to build text and never saved.
    TMirkMemIniFile ini(QString{});
    WriteTo(ini);
    QStringList lines;
    ini.GetStrings(lines);
    // Trailing empty lines are dropped before the join. For example, lines section header, "k=v"
    // and "" give the header, CRLF, "k=v", CRLF: exactly one final line break.
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

bool TEditTenantDlg::ImportServerSettingsText(const QString& Text)
{
    TMirkMemIniFile ini(QString{});
    // "\r\n" is listed first so a CRLF pair splits once, not into an extra empty line; this
    // accepts text with any line ending.
    ini.SetStrings(Text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n"))));
    return ImportFrom(ini);
}

void TEditTenantDlg::ExportServerSettings(const QString& FileName)
{
    TMirkMemIniFile ini(FileName);
    // A file that exists but could not be read is not replaced (its box was shown).
    if (ini.LoadFailed())
        return;
    ini.SetPrivateFile(true);  // it holds the enciphered database password
    // WriteTo replaces its own keys in what was loaded and removes the clear password key;
    // UpdateFile then writes the result to FileName.
    WriteTo(ini);
    ini.UpdateFile();
}

bool TEditTenantDlg::ImportServerSettings(const QString& FileName)
{
    TMirkMemIniFile ini(FileName);
    // A failed load returns false with no message here; ImportFrom runs only on a loaded file.
    if (ini.LoadFailed())
        return false;
    return ImportFrom(ini);
}
