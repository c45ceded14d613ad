/*
 * Builds the missing-database form in code as a column of word-wrapped plain-text labels, each in
 * its own row with its own margins, above a bottom button panel, with a warning sign placed by
 * hand beside the headline. Three labels hold "%s" placeholders; the constructor keeps their texts
 * as formats, and FormShow fills them from TenantMgr's registration dialog and from Tenant each
 * time the hidden form is shown, then fixes the height to fit the wrapped texts. The two support
 * buttons go through the registration dialog and do nothing when there is none.
 */
#include "tenants/TenantGone.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkPaths.h"
#include "platform/Format.h"
#include "services/RegMaster.h"
#include "tenants/DlgButtonPanel.h"
#include "tenants/Tenant.h"
#include "tenants/TenantMgr.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The fixed client width; FormShow also uses it to compute the height the wrapped labels need.
constexpr int ClientWidth = 636;
}  // namespace

TTenantGoneDlg::TTenantGoneDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWidgetColor(this, clWhite);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);
    PrepareForm(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The left margin of 72 keeps the headline clear of the sign at x 24 and 32 pixels wide; the
    // top margin of 24 lines it up with the sign at y 21.
    Label13 = AddLabel(layout, QStringLiteral("Bitte lesen Sie diesen Text vollständig! Gefahr von Datenverlust!"), 72,
                       24, true, 24);
    {
        QFont font = Label13->font();
        font.setPointSize(13);
        Label13->setFont(font);
        QPalette palette = Label13->palette();
        palette.setColor(QPalette::WindowText, QColor(Qt::red));
        Label13->setPalette(palette);
    }
    Label15 = AddLabel(layout, QStringLiteral("Was ist das Problem?"), 24, 8, true);
    lOpenTenant =
        AddLabel(layout, QStringLiteral("Sie möchten gerade den Mandanten \"%s\" öffnen. Dieser war bisher in "
                                        "der Datei \"%s\" gespeichert. Diese Datei enthält alle Ihre Daten "
                                        "und Einstellungen."));
    Label2 = AddLabel(layout, QStringLiteral("Diese Datei existiert nicht mehr."), 24, 16);
    Label14 = AddLabel(layout, QStringLiteral("Warum?"), 24, 8, true);
    lWasntMe = AddLabel(layout, QStringLiteral("%s besitzt KEINE Funktion, die diese Datei löschen oder verschieben "
                                               "könnte. Es bleiben diese Ursachen übrig:"));
    Label20 = AddLabel(
        layout, QStringLiteral("- Eine Person hat die Datei (versehentlich) gelöscht/verschoben/umbenannt."), 40);
    Label21 =
        AddLabel(layout, QStringLiteral("- Ein anderes Programm hat die Datei gelöscht/verschoben/umbenannt."), 40);
    Label22 = AddLabel(layout,
                       QStringLiteral("- Durch ein Windows Update wurde (unbemerkt) Microsoft OneDrive bei Ihnen "
                                      "installiert."),
                       40, 2);
    Label23 = AddLabel(layout,
                       QStringLiteral("Dadurch wurde die Datei in einen anderen Ordner und/oder in die Cloud "
                                      "verschoben."),
                       48, 16);
    Label24 = AddLabel(layout, QStringLiteral("Was kann ich tun?"), 24, 8, true);
    Label17 = AddLabel(layout, QStringLiteral("Legen Sie KEINEN neuen Mandaten an."));
    Label18 = AddLabel(layout, QStringLiteral("Löschen oder überschreiben Sie keine Dateien."));
    Label19 =
        AddLabel(layout, QStringLiteral("Kontaktieren Sie unseren Support über den Schalter unten. Dieser ist "
                                        "kostenpflichtig, da das Programm für dieses Problem nicht verantwortlich "
                                        "ist."));
    lHelpYourself =
        AddLabel(layout, QStringLiteral(
                             "Oder tun Sie folgendes nur, wenn Sie ausreichend Kenntnisse haben, da bei "
                             "Fehlbedienungen Ihre Daten unwiderruflich weg sind. Wir empfehlen daher den Support in "
                             "Anspruch zu nehmen. Suchen Sie mit der Windows-Suchfunktion nach der Datei \"%s\". Wenn "
                             "eine Kopie in einem anderen Ordner gefunden wird KOPIEREN sie diese nach \"%s\"."));
    lBackupRestore = AddLabel(
        layout,
        QStringLiteral("Alternativ können Sie auch eine Datensicherung wiederherstellen, wenn Sie eine angelegt "
                       "haben. Sie verlieren dann allerdings alle Daten zwischen dem Sicherungszeitpunkt und der "
                       "letzten Programmnutzung."),
        24, 36);
    // The placeholder texts are kept before FormShow overwrites the labels, so a second show
    // formats again from the originals and not from already filled text.
    FOpenTenantFormat = lOpenTenant->text();
    FWasntMeFormat = lWasntMe->text();
    FHelpYourselfFormat = lHelpYourself->text();
    layout->addStretch(1);

    pBottom = new TDlgButtonPanel(this);
    btnSupport = pBottom->AddButton(QStringLiteral("Support kontaktieren..."), 155);
    Button1 = pBottom->AddButton(QStringLiteral("Fernwartung starten..."), 155);
    Button2 = pBottom->AddButton(QStringLiteral("Schließen"), 75);
    btnSupport->setDefault(true);
    layout->addWidget(pBottom);

    // The warning sign beside the red headline.
    Image1 = new QLabel(this);
    // The sign is not in the layout: it sits at a fixed place in the headline's free left margin
    // and does not move with the rows.
    Image1->setGeometry(24, 21, 32, 32);
    QImage sign(32, 32, QImage::Format_ARGB32_Premultiplied);
    // The sign is drawn on white, the form's own colour, so it blends with the background.
    DrawMsgIcon(sign, clWhite, TMsgDlgType::mtWarning, 32);
    Image1->setPixmap(QPixmap::fromImage(sign));

    connect(btnSupport, &QPushButton::clicked, this, [this] { btnSupportClick(); });
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

// Every label wraps and is aligned to the top left; the right margin is always 24, while the left,
// top and bottom margins come from the arguments (24, 0 and 8 by default).
QLabel* TTenantGoneDlg::AddLabel(QVBoxLayout* layout, const QString& text, int left, int bottom, bool bold, int top)
{
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    // Plain text keeps tenant names and paths that contain "<" or "&" from being read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(left, top, 24, bottom);
    row->addWidget(label);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    layout->addLayout(row);
    return label;
}

void TTenantGoneDlg::setVisible(bool visible)
{
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TTenantGoneDlg::FormShow()
{
    // Without a manager or registration dialog, the title stays unset and lWasntMe keeps its
    // format text with "%s".
    TRegMasterDlg* regDlg = TenantMgr ? TenantMgr->RegDlg() : nullptr;
    if (regDlg) {
        setWindowTitle(regDlg->AppAndVerFull());
        lWasntMe->setText(Format(FWasntMeFormat, {regDlg->AppName()}));
    }
    if (Tenant) {
        const QString file = Tenant->LocalDBFile();
        lOpenTenant->setText(Format(FOpenTenantFormat, {Tenant->Name(), file}));
        // The search hint gets the database file's name and its folder as two separate values,
        // e.g. the file name to search for and the folder to copy a found copy back into.
        lHelpYourself->setText(Format(FHelpYourselfFormat, {ExtractFileName(file), ExtractFilePath(file)}));
    }
    // The height follows the wrapped texts: everything down to the last text, then the
    // bottom strip.
    layout()->activate();
    // The layout is activated first so the size it reports already reflects the new texts; both
    // sides are fixed, so the user cannot resize the form.
    setFixedSize(ClientWidth, layout()->totalHeightForWidth(ClientWidth));
}

void TTenantGoneDlg::btnSupportClick()
{
    TRegMasterDlg* regDlg = TenantMgr ? TenantMgr->RegDlg() : nullptr;
    if (!regDlg)
        return;
    // The comment is edited only after the defaults are loaded, so the edit applies to the freshly
    // loaded text.
    regDlg->LoadDefaults(true);
    // The about box then reads as the maker's contact data, without the offer of support.
    QString comment = regDlg->Comment();
    // Example: "Vertrieb und Support:" becomes "Vertrieb."; " und Support" is removed and every
    // colon turns into a period.
    comment.remove(QStringLiteral(" und Support"));
    comment.replace(u':', u'.');
    regDlg->SetComment(comment);
    regDlg->ShowAboutDlg();
}

void TTenantGoneDlg::Button1Click()
{
    // Without a manager or registration dialog the click does nothing.
    if (TRegMasterDlg* regDlg = TenantMgr ? TenantMgr->RegDlg() : nullptr)
        regDlg->OpenRemoteSupportURL();
}
