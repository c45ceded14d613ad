/*
 * The constructor builds the info label, two masked password fields with a show-password box, and
 * a button panel. The caller's settings are applied only when the dialog is about to become
 * visible, through setVisible calling FormShow. FormShow sets the info text, the digit validator
 * and the length limit, and then fixes the dialog's height to fit. On OK, ValidateField checks the
 * entries, and Password and its hash are stored only if that check passes.
 */
#include "tenants/ChangePw.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkCrypt.h"
#include "foundation/MirkForms.h"
#include "tenants/DlgButtonPanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {
constexpr int ClientWidth = 294;
constexpr int DesignMaxLength = 50;
constexpr int NoLimit = 32767;
}  // namespace

TChangePwDlg::TChangePwDlg(QWidget* parent) : QDialog(parent)
{
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Passwort ändern"));
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);
    PrepareForm(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    lInfoText = new QLabel(QStringLiteral("Text"), this);
    lInfoText->setWordWrap(true);
    lInfoText->setTextFormat(Qt::PlainText);
    lInfoText->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lInfoText->setContentsMargins(24, 24, 24, 0);
    layout->addWidget(lInfoText);

    pMain = new QWidget(this);
    auto* fields = new QVBoxLayout(pMain);
    fields->setContentsMargins(24, 24, 24, 24);
    fields->setSpacing(2);
    lPw = new QLabel(QStringLiteral("Passwort"), pMain);
    ePw = new QLineEdit(pMain);
    lPw2 = new QLabel(QStringLiteral("Passwort wiederholen"), pMain);
    ePw2 = new QLineEdit(pMain);
    cbShowPw = new QCheckBox(QStringLiteral("Passwort im Klartext anzeigen"), pMain);
    for (QLineEdit* edit : {ePw, ePw2}) {
        edit->setFixedWidth(233);
        // This limit of 50 holds only until FormShow replaces it.
        edit->setMaxLength(DesignMaxLength);
        UseAsteriskPasswordChar(edit);
    }
    lPw->setBuddy(ePw);
    lPw2->setBuddy(ePw2);
    fields->addWidget(lPw);
    fields->addWidget(ePw);
    fields->addSpacing(8);
    fields->addWidget(lPw2);
    fields->addWidget(ePw2);
    fields->addSpacing(10);
    fields->addWidget(cbShowPw);
    layout->addWidget(pMain);

    pToolbar = new TDlgButtonPanel(this);
    btnOK = pToolbar->AddButton(QStringLiteral("OK"), 75);
    Button1 = pToolbar->AddButton(QStringLiteral("Abbrechen"), 75);
    btnOK->setDefault(true);
    layout->addWidget(pToolbar);

    connect(cbShowPw, &QCheckBox::toggled, this, [this] { cbShowPwClick(); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(Button1, &QPushButton::clicked, this, &QDialog::reject);
    // Brings the echo mode in line with the unchecked box, so both fields start masked.
    cbShowPwClick();
}

void TChangePwDlg::setVisible(bool visible)
{
    // Runs only on the change from hidden to visible, so calling show on a dialog already showing
    // does not repeat FormShow.
    if (visible && !isVisible())
        FormShow();
    QDialog::setVisible(visible);
}

void TChangePwDlg::FormShow()
{
    lInfoText->setText(InfoText);
    lInfoText->setVisible(!InfoText.isEmpty());
    for (QLineEdit* edit : {ePw, ePw2}) {
        // A new validator is set on each show; null removes it. "[0-9]*" also accepts an empty
        // field, so requiring input is left to ValidateField.
        edit->setValidator(NumbersOnly
                               ? new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit)
                               : nullptr);
        // With FixedLength 6, typing stops at 6 characters. A value of 0 or less lifts the cap to
        // 32767, the QLineEdit default, in place of the limit of 50.
        edit->setMaxLength(FixedLength > 0 ? FixedLength : NoLimit);
    }
    // The height follows the explanation's wrapped text.
    layout()->activate();
    // The word-wrapped info label makes the height depend on the width. The layout is asked for
    // its height at 294 pixels, or for its size hint when no height-for-width applies.
    const int height =
        layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(ClientWidth) : layout()->totalSizeHint().height();
    setFixedSize(ClientWidth, height);
}

void TChangePwDlg::cbShowPwClick()
{
    const auto mode = cbShowPw->isChecked() ? QLineEdit::Normal : QLineEdit::Password;
    ePw->setEchoMode(mode);
    ePw2->setEchoMode(mode);
}

void TChangePwDlg::btnOKClick()
{
    // The repeat field's label and text come before the first field's. If the check fails, the
    // dialog stays open and nothing is stored.
    if (!ValidateField(PasswordRequired, NumbersOnly, FixedLength, lPw2->text(), lPw->text(), ePw2->text(),
                       ePw->text()))
        return;
    Password = ePw->text();
    // An empty password gives an empty hash, not a hash of the empty text.
    FPasswordHash = Password.isEmpty() ? QString() : MakePasswordHash(Password);
    accept();
}
