/*
 * Builds the duplicate form in code: two radio choices above a bottom button panel, with the
 * folder copy ticked at first. Each time the hidden form is shown, it is adapted to UseServer
 * before the window appears. For a server tenant the copy choice is unticked and disabled, and a
 * link below it opens an information box. "Weiter" accepts and "Abbrechen" rejects; CopyDB then
 * reads the copy choice's tick.
 */
#include "tenants/TenantDuplicate.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "platform/MessageBoxes.h"
#include "services/MirkLinkLabel.h"
#include "tenants/DlgButtonPanel.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

TTenantDuplicateDlg::TTenantDuplicateDlg(QWidget* parent) : QDialog(parent)
{
    // The custom hint with only the title and close hints leaves a title bar with a close button
    // and no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Mandat duplizieren"));
    SetWidgetColor(this, clWindow);
    // This form keeps its design font; it is not prepared like the others.
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* options = new QVBoxLayout;
    options->setContentsMargins(24, 24, 24, 12);
    options->setSpacing(10);
    RadioButton1 = new QRadioButton(QStringLiteral("Nur Verknüpfung kopieren"), this);
    rbCopyDB = new QRadioButton(
        QStringLiteral("Verknüpfung und Mandaten-Ordner (Datenbank-/Einstellungsdateien) kopieren"), this);
    // The copy is the starting choice for local tenants; FormShow takes the tick away again for a
    // server tenant.
    rbCopyDB->setChecked(true);
    lUseServerInfo = new TMirkLinkLabel(this);
    lUseServerInfo->SetCaption(QStringLiteral("<a>Warum kann das nicht ausgewählt werden?</a>"));
    lUseServerInfo->setCursor(Qt::PointingHandCursor);
    lUseServerInfo->setContentsMargins(20, 0, 0, 0);
    // The link's arguments are ignored, so any click on the label's link shows the same
    // explanation.
    lUseServerInfo->OnLinkClick = [this](QObject*, const QString&, TSysLinkType) { lUseServerInfoClick(); };
    options->addWidget(RadioButton1);
    options->addWidget(rbCopyDB);
    options->addWidget(lUseServerInfo);
    options->addStretch(1);
    layout->addLayout(options, 1);

    pBottom = new TDlgButtonPanel(this);
    btnOK = pBottom->AddButton(QStringLiteral("Weiter"), 75);
    Button1 = pBottom->AddButton(QStringLiteral("Abbrechen"), 75);
    btnOK->setDefault(true);
    layout->addWidget(pBottom);
    // The design width, or wider where the desktop font needs more room for the long option.
    setFixedSize(qMax(513, rbCopyDB->sizeHint().width() + 48), 156);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
}

bool TTenantDuplicateDlg::CopyDB() const
{
    return rbCopyDB->isChecked();
}

void TTenantDuplicateDlg::setVisible(bool visible)
{
    // Only a change from hidden to shown runs FormShow, so repeated setVisible(true) calls do not
    // redo it, and it runs before the base class shows the window, so the first paint already has
    // the right state.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TTenantDuplicateDlg::FormShow()
{
    if (UseServer) {
        // Neither option carries a tick then: the duplicate takes the new entry only.
        rbCopyDB->setAutoExclusive(false);
        rbCopyDB->setChecked(false);
        rbCopyDB->setAutoExclusive(true);
        rbCopyDB->setEnabled(false);
    } else {
        // A later show for a local tenant enables the choice again but does not put its tick back.
        rbCopyDB->setEnabled(true);
    }
    lUseServerInfo->setVisible(UseServer);
}

void TTenantDuplicateDlg::lUseServerInfoClick()
{
    MessageDlg(
        QStringLiteral("Die Datenbank dieses Mandanten befindet sich auf einem Server. Deren Daten/Einstellungen "
                       "können daher aus Sicherheitsgründen nicht direkt mit dupliziert werden.\r\n\r\n"
                       "So klappt es alternativ: Kopieren Sie die Datenbankdatei vom Server manuell auf dieses Gerät. "
                       "Richten Sie damit eine neuen Mandaten ein. Duplizieren Sie diesen Mandaten und wählen dabei "
                       "aus, welche Daten/Einstellugen übertragen werden sollen. Es wird eine neue Datenbank erstellt. "
                       "Kopieren Sie diese auf den Server. Erstellen Sie einen weiteren Mandaten, der die neue "
                       "Datenbank auf dem Server nutzt. Löschen Sie die beiden lokalen Mandaten und die "
                       "Datenbankdatei auf diesem Gerät."),
        TMsgDlgType::mtInformation, mbOK);
}
