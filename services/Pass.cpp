/*
 * Builds the password prompt with a fixed design geometry, draws its two icons in code, and tests
 * the entry when OK is pressed. TPassDlg later adapts the heights and texts and, after exec, reads
 * ePass and cbStorePassword. btnOKClick compares the entry either as plain text or through
 * CheckPasswordHash, depending on the owning TPassDlg's UsePwHash. A wrong entry keeps the dialog
 * open with the "ist falsch!" mark, and ePassChange hides the mark once the user types again.
 */
#include "services/Pass.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkCrypt.h"
#include "foundation/MirkForms.h"
#include "platform/MessageBoxes.h"
#include "services/MirkButton.h"
#include "services/PassDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
// One width shared by the title strip, the lower block, the button row, the separator line and the
// fixed window size.
constexpr int ClientWidth = 337;
}  // namespace

QImage TPassForm::PadlockImage()
{
    // Drawn at twice the size, so it stays sharp on screens of more dots per inch.
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // 64×64 pixels at ratio 2 make 32×32 logical units, matching Image1's 32×32 geometry. All
    // drawing coordinates below are logical.
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shackle, then the body with its keyhole.
    painter.setPen(QPen(QColor(235, 238, 242), 3.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    shackle.moveTo(10, 15);
    shackle.lineTo(10, 10);
    // The arc runs from its left point (180°) clockwise over the top to its right point (0°). Its
    // rectangle spans x 10 to 22, so it ends where the right leg starts down to y 15.
    shackle.arcTo(QRectF(10, 3, 12, 13), 180, -180);
    shackle.lineTo(22, 15);
    painter.drawPath(shackle);
    QLinearGradient body(0, 14, 0, 30);
    body.setColorAt(0, QColor(255, 214, 92));
    body.setColorAt(1, QColor(222, 160, 30));
    painter.setPen(QPen(QColor(150, 100, 10), 1));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(5.5, 14.5, 21, 16), 3, 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(110, 70, 5));
    // The keyhole is a round hole with a slot below it.
    painter.drawEllipse(QRectF(13.5, 18.5, 5, 5));
    painter.drawRect(QRectF(15, 22, 2, 5));
    return image;
}

QImage TPassForm::HelpGlyphImage()
{
    // 16 × 16 on the screen, drawn at twice the size like the padlock.
    QImage image(32, 32, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(41, 105, 176), 1.2));
    painter.setBrush(QColor(232, 241, 252));
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    // If that family is missing, Qt substitutes another font. The pixel size is in logical units,
    // so the glyph renders at 22 device pixels.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(41, 105, 176));
    painter.drawText(QRectF(1, 1, 14, 14), Qt::AlignCenter, QStringLiteral("?"));
    return image;
}

TPassForm::TPassForm(QWidget* parent) : QDialog(parent)
{
    // CustomizeWindowHint keeps only the title and the close button in the frame.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    Panel1 = new QWidget(this);
    SetWidgetColor(Panel1, 0xB17D4B);
    Image1 = new QLabel(Panel1);
    Image1->setGeometry(13, 13, 32, 32);
    Image1->setPixmap(QPixmap::fromImage(PadlockImage()));

    lInfo = new QLabel(this);
    lInfo->setWordWrap(true);
    lInfo->setTextFormat(Qt::PlainText);
    lInfo->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lInfo->setText(QStringLiteral("Die Einstellungen sind mit einem Passwort geschützt. Wenn Sie kein Passwort "
                                  "besitzen, fragen Sie Ihren Systemadministrator danach."));

    pBottom = new QWidget(this);
    lPasswordName = new QLabel(QStringLiteral("Passwort"), pBottom);
    lPasswordName->move(32, 17);
    lFalsch = new QLabel(QStringLiteral("ist falsch!"), pBottom);
    lFalsch->setGeometry(85, 17, 66, 16);
    lFalsch->setAlignment(Qt::AlignCenter);
    SetWidgetColor(lFalsch, clRed);
    lFalsch->setStyleSheet(QString());
    {
        QPalette palette = lFalsch->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        lFalsch->setPalette(palette);
        QFont bold = lFalsch->font();
        bold.setBold(true);
        lFalsch->setFont(bold);
    }

    // Hidden until a wrong entry is made. TPassDlg may show it at the start.
    lFalsch->hide();
    ePass = new QLineEdit(pBottom);
    ePass->setGeometry(32, 35, 273, 23);
    UseAsteriskPasswordChar(ePass);
    ePass->setEchoMode(QLineEdit::Password);
    // The buddy lets the label's mnemonic move the focus to the field.
    lPasswordName->setBuddy(ePass);
    cbStorePassword = new QCheckBox(pBottom);
    cbStorePassword->setGeometry(32, 69, 273, 17);
    btnStorePasswordHelp = new TMirkButton(pBottom);
    btnStorePasswordHelp->setObjectName(QStringLiteral("btnStorePasswordHelp"));
    btnStorePasswordHelp->SetStyle(TMirkBtnStyle::btsColor);
    btnStorePasswordHelp->SetShape(TShapeForm::sfmRect);
    btnStorePasswordHelp->SetColorUp(clWhite);
    btnStorePasswordHelp->SetColorDown(0xE4B59E);
    btnStorePasswordHelp->SetColorFocus(clHighlight);
    btnStorePasswordHelp->SetColorMouseMove(0xEFD3C6);
    btnStorePasswordHelp->SetBorderColor(0xD89574);
    btnStorePasswordHelp->SetBorderHover(true);
    btnStorePasswordHelp->SetShowFocusRect(false);
    btnStorePasswordHelp->SetGlyph(TMirkPicture::FromImage(HelpGlyphImage()));
    btnStorePasswordHelp->SetBounds(282, 67, 23, 23);
    btnStorePasswordHelp->setToolTip(QStringLiteral("Hilfe"));

    pDlgBtns = new QWidget(pBottom);
    MirkBevel1 = new TMirkBevel(pDlgBtns);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    btnOK = new QPushButton(QStringLiteral("OK"), pDlgBtns);
    btnOK->setGeometry(150, 12, 75, 25);
    btnCancel = new QPushButton(QStringLiteral("Abbrechen"), pDlgBtns);
    btnCancel->setGeometry(230, 12, 75, 25);
    // Enter confirms with OK. Cancel does not become the default even when it has the focus.
    btnOK->setDefault(true);
    btnCancel->setAutoDefault(false);

    setTabOrder(ePass, cbStorePassword);
    setTabOrder(cbStorePassword, btnStorePasswordHelp);
    setTabOrder(btnStorePasswordHelp, btnOK);
    setTabOrder(btnOK, btnCancel);

    connect(btnOK, &QPushButton::clicked, this, &TPassForm::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TPassForm::reject);
    connect(ePass, &QLineEdit::textChanged, this, &TPassForm::ePassChange);
    // TMirkButton reports clicks through its OnClick callback; the sender argument is ignored
    // here.
    btnStorePasswordHelp->OnClick = [this](QObject*) { btnStorePasswordHelpClick(); };

    // The design layout; Execute fits the heights to the texts.
    Panel1->setGeometry(0, 0, ClientWidth, 57);
    lInfo->setGeometry(32, 78, 239, 45);
    pBottom->setGeometry(0, 123, ClientWidth, 150);
    // The button row fills the last 48 of the lower block's 150 rows, starting at y 102.
    pDlgBtns->setGeometry(0, 150 - 48, ClientWidth, 48);
    MirkBevel1->setGeometry(0, 0, ClientWidth, 6);
    // 123 for the strip and the explanation plus 150 for the lower block gives 273.
    setFixedSize(ClientWidth, 273);

    FormCreate();
    ePass->setFocus();
}

// The mark is made wide enough for its bold text in whatever font the desktop gives.
void TPassForm::FormCreate()
{
    PrepareForm(this);
    // Example: a size hint 70 wide makes the mark 76 wide. Anything narrower than 60 keeps the
    // design width of 66.
    lFalsch->resize(std::max(66, lFalsch->sizeHint().width() + 6), std::max(16, lFalsch->sizeHint().height()));
}

void TPassForm::btnOKClick()
{
    // With Check off, OK always accepts, whatever was typed.
    if (!Check) {
        done(mrOk);
        return;
    }
    if (FPassDlg && FPassDlg->UsePwHash) {
        // A hash the check cannot read counts as a wrong entry.
        QString errorText;
        // The error text is not used.
        if (CheckPasswordHash(ePass->text(), Pass, errorText)) {
            done(mrOk);
            return;
        }
    } else if (ePass->text() == Pass) {
        done(mrOk);
        return;
    }
    // The mark is shown before the field is cleared. setText leaves isModified false, so the
    // textChanged it fires does not hide the mark again.
    QApplication::beep();
    lFalsch->show();
    ePass->setText(QString());
    ePass->setModified(false);
    ePass->setFocus();
}

void TPassForm::ePassChange()
{
    // Only typing by the user sets the modified flag, so the mark goes away on the first keystroke
    // after a failure.
    if (ePass->isModified())
        lFalsch->hide();
}

void TPassForm::btnStorePasswordHelpClick()
{
    // The text comes from TPassDlg through FStorePasswordHelp.
    MessageDlg(FStorePasswordHelp, TMsgDlgType::mtInformation, mbOK);
}

void TPassForm::reject()
{
    // Escape and the title bar's close button give the same result as Abbrechen, which Execute
    // compares against mrOk.
    done(mrCancel);
}
