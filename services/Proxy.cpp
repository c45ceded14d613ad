/*
 * Builds and runs the proxy dialog over a TRegMasterDlg's proxy settings. Three exclusive choices
 * sit above a grid of server, port, basic-authentication, user and password controls, which are
 * enabled only while the manual choice is checked. The static Execute binds FRegDlg and runs the
 * dialog modally. The first non-spontaneous show copies the component's settings into the
 * controls, and OK copies them back, saves them and closes. FRegDlg must be set before the dialog
 * is shown, since both the show and OK use it unchecked.
 */
#include "services/Proxy.h"

#include "services/RegMaster.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkForms.h"
#include "platform/Convert.h"
#include "platform/MessageBoxes.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// The bevel line below takes this width too, so it spans the client area at the starting size.
constexpr int ClientWidth = 307;
constexpr int ClientHeight = 318;
constexpr int Side = 16;
constexpr int Indent = 34;
}  // namespace

TProxyDlg::TProxyDlg(QWidget* parent) : QDialog(parent)
{
    // CustomizeWindowHint drops the default title bar buttons, so only the title and the close box
    // are requested.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Proxy-Einstellungen"));
    SetWidgetColor(this, clWindow);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, Side, 0, 0);
    main->setSpacing(6);

    auto* choices = new QVBoxLayout;
    choices->setContentsMargins(Side, 0, Side, 0);
    choices->setSpacing(6);
    rbPtNone = new QRadioButton(QStringLiteral("Keinen Proxy-Server verwenden"));
    rbPtAuto = new QRadioButton(QStringLiteral("Proxy-Einstellungen automatisch erkennen"));
    rbPtManual = new QRadioButton(QStringLiteral("Folgende Proxy-Einstellungen verwenden:"));
    auto* group = new QButtonGroup(this);
    for (QRadioButton* radio : {rbPtNone, rbPtAuto, rbPtManual}) {
        group->addButton(radio);
        choices->addWidget(radio);
        // The group keeps the choices exclusive, so a switch fires toggled(false) on one button
        // and toggled(true) on another; only the checked one refreshes the enabled state, once per
        // switch.
        connect(radio, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                rbPtNoneClick();
        });
    }
    main->addLayout(choices);

    // The manual proxy's fields, indented below their choice.
    auto* fields = new QGridLayout;
    fields->setContentsMargins(Indent, 0, Side, 0);
    fields->setHorizontalSpacing(8);
    fields->setVerticalSpacing(6);
    fields->setColumnStretch(1, 1);
    // Each call puts the label and its edit into a new row below what the grid holds, so the order
    // of the calls sets the order of the rows.
    auto addField = [fields](QLabel*& label, QLineEdit*& edit, const QString& caption) {
        label = new QLabel(caption);
        edit = new QLineEdit;
        label->setBuddy(edit);
        const int row = fields->rowCount();
        fields->addWidget(label, row, 0);
        fields->addWidget(edit, row, 1);
    };
    addField(lProxyServer, eProxyServer, QStringLiteral("Proxy-Server"));
    addField(lProxyPort, eProxyPort, QStringLiteral("Port"));
    // Allows up to five digits, so the field holds an empty text or a number from 0 to 99999;
    // nothing checks the range further.
    eProxyPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), eProxyPort));
    eProxyPort->setMaximumWidth(64);
    cbBasicAuthentication = new QCheckBox(QStringLiteral("Mit Benutzername/Passwort anmelden"));
    // Spans both columns in its own row, between the port and the user name.
    fields->addWidget(cbBasicAuthentication, fields->rowCount(), 0, 1, 2);
    addField(lProxyUsername, eProxyUsername, QStringLiteral("Benutzername"));
    addField(lProxyPassword, eProxyPassword, QStringLiteral("Passwort"));
    eProxyPassword->setEchoMode(QLineEdit::Password);
    main->addLayout(fields);
    main->addStretch(1);

    // The buttons under the separator line.
    auto* bottom = new QWidget;
    bottom->setFixedHeight(42);
    // Placed by geometry, not by the layout; the buttons' top margin of 9 keeps them below the
    // line.
    MirkBevel1 = new TMirkBevel(bottom);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    MirkBevel1->setGeometry(0, 0, ClientWidth, 9);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(Side, 9, Side, 8);
    buttons->addStretch(1);
    Button3 = new QPushButton(QStringLiteral("OK"));
    Button4 = new QPushButton(QStringLiteral("Abbrechen"));
    for (QPushButton* button : {Button3, Button4}) {
        button->setMinimumSize(75, 25);
        buttons->addWidget(button);
    }
    main->addWidget(bottom);
    Button3->setDefault(true);

    connect(Button3, &QPushButton::clicked, this, &TProxyDlg::Button1Click);
    // Cancel rejects directly, so nothing is written to the component or its store.
    connect(Button4, &QPushButton::clicked, this, &TProxyDlg::reject);

    PrepareForm(this);
    resize(ClientWidth, ClientHeight);
}

bool TProxyDlg::Execute(TRegMasterDlg* regDlg, QWidget* parent)
{
    TProxyDlg dlg(parent);
    dlg.FRegDlg = regDlg;
    return dlg.exec() == QDialog::Accepted;
}

void TProxyDlg::showEvent(QShowEvent* event)
{
    // Spontaneous shows come from the window system, such as restoring the window; only the show
    // that exec starts loads the settings, so the user's edits are not overwritten.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TProxyDlg::FormShow()
{
    // Reads the store only once per run; later dialogs see the component's fields, which an
    // earlier OK already updated.
    FRegDlg->ReadProxySettings();
    switch (FRegDlg->ProxyType()) {
    case ptNone: rbPtNone->setChecked(true); break;
    case ptAuto: rbPtAuto->setChecked(true); break;
    case ptManual: rbPtManual->setChecked(true); break;
    }
    // Called directly so the enabled state also matches when setChecked emitted no toggled signal.
    rbPtNoneClick();
    eProxyServer->setText(FRegDlg->ProxyServer());
    // A stored port of 0 shows as an empty field, and an empty field saves as 0 again.
    eProxyPort->setText(FRegDlg->ProxyPort() == 0 ? QString() : QString::number(FRegDlg->ProxyPort()));
    cbBasicAuthentication->setChecked(FRegDlg->ProxyBasicAuthentication());
    eProxyPassword->setText(FRegDlg->ProxyPassword());
    eProxyUsername->setText(FRegDlg->ProxyUsername());
}

void TProxyDlg::rbPtNoneClick()
{
    const bool manual = rbPtManual->isChecked();
    for (QLineEdit* edit : {eProxyServer, eProxyPort, eProxyUsername, eProxyPassword})
        SetControlEnabled(edit, manual);
    cbBasicAuthentication->setEnabled(manual);
    for (QLabel* label : {lProxyServer, lProxyPort, lProxyUsername, lProxyPassword})
        label->setEnabled(manual);
}

void TProxyDlg::Button1Click()
{
    // When neither of the first two choices is checked, the manual choice is stored.
    FRegDlg->SetProxyType(rbPtNone->isChecked() ? ptNone : rbPtAuto->isChecked() ? ptAuto : ptManual);
    FRegDlg->SetProxyServer(eProxyServer->text());
    int port = 0;
    // Fails on the empty text; "8080" gives 8080, "" gives 0.
    if (!TryStrToInt(eProxyPort->text(), port))
        port = 0;
    FRegDlg->SetProxyPort(port);
    FRegDlg->SetProxyBasicAuthentication(cbBasicAuthentication->isChecked());
    FRegDlg->SetProxyPassword(eProxyPassword->text());
    FRegDlg->SetProxyUsername(eProxyUsername->text());
    // Writes all six proxy settings to the Common store before the dialog closes.
    FRegDlg->SaveProxySettings();
    accept();
}
