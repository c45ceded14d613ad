/*
 * Builds the about box in code: a coloured band on the left with a white box for the logo, and a
 * right panel with the product name, the version, a disabled panel of texts, a link, a grey bottom
 * text and three buttons. The constructor places every widget at a design position. FormShow runs
 * on each show the program itself asks for, after the owner has filled in the texts; it stacks the
 * texts from top to bottom, lines up the buttons and fixes the dialog's size to fit. The
 * remote-support and contact buttons pass the click on to RegMaster, and btnSysInfoClick copies
 * the text that OnGetAppInfo supplies to the clipboard.
 */
#include "services/Info.h"

#include "services/MirkLabel.h"
#include "services/RegMaster.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>

namespace {
// Width of the left band in design pixels; the right panel starts here, so at design size it is
// 679 - 237 = 442 wide.
constexpr int LeftWidth = 237;
// Lower limit for FitProductName: it stops shrinking at this point size even if the name is still
// too wide.
constexpr int MinPointSize = 6;
// The blue of the left band (the platform's colour 11296768).
constexpr TColor BandColor = 11296768;

// The first row below the widget, in its parent's coordinates; FormShow uses it to place the next
// widget under this one.
int Bottom(const QWidget* w)
{
    return w->y() + w->height();
}

int Right(const QWidget* w)
{
    return w->x() + w->width();
}

// The white box behind the logo.
class TWhiteBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
};

// Plain text, so characters in names and addresses that look like markup are shown as they are.
// adjustSize makes the label as large as its text at creation; most labels start empty and are
// fitted again in FormShow.
QLabel* Label(QWidget* parent, int x, int y, const QString& text = {})
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->move(x, y);
    label->adjustSize();
    return label;
}
}  // namespace

QString MakerImprint()
{
    return QStringLiteral(
        "Velmora Software GmbH & Co. KG, Sitz Velmstadt, Amtsgericht Velmstadt HRA 4711. Persönlich haftende "
        "Gesellschafterin: Velmora Verwaltungs GmbH, Amtsgericht Velmstadt HRB 0815. Geschäftsführer: Jonas Brandt, "
        "Lea Winter.");
}

TInfoForm::TInfoForm(QWidget* parent) : QDialog(parent)
{
    // The custom hint keeps only the title bar and the close button, so the dialog has no minimise
    // or maximise button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Info über..."));
    SetWidgetColor(this, clWhite);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    pLeft = new QWidget(this);
    pLeft->setGeometry(0, 0, LeftWidth, 477);
    SetWidgetColor(pLeft, BandColor);
    Shape1 = new TWhiteBox(pLeft);
    Shape1->setGeometry(0, 0, LeftWidth, 95);
    iVendorLogo = new QLabel(pLeft);
    iVendorLogo->setGeometry(23, 24, 188, 60);
    iVendorLogo->setAlignment(Qt::AlignCenter);
    // Without a logo of the host's the maker's name stands there.
    iVendorLogo->setText(QStringLiteral("VELMORA"));
    QPalette logoColor = iVendorLogo->palette();
    logoColor.setColor(QPalette::WindowText, ColorToQColor(BandColor));
    iVendorLogo->setPalette(logoColor);

    pRight = new QWidget(this);
    pRight->setGeometry(LeftWidth, 0, 679 - LeftWidth, 477);
    lProduktName = Label(pRight, 42, 98);
    SetDesignFont(lProduktName, QStringLiteral("Arial"), 21);
    QFont bold = lProduktName->font();
    bold.setBold(true);
    lProduktName->setFont(bold);
    lVersion = Label(pRight, 42, 120);

    pHinten = new QWidget(pRight);
    pHinten->setGeometry(42, 191, 341, 152);
    // Disabled, so the texts inside the panel take no mouse or keyboard input; the loop below
    // keeps them from being drawn grey.
    pHinten->setEnabled(false);
    lTextTop = Label(pHinten, 0, 0);
    lTextTop->setWordWrap(true);
    bLine = new TMirkBevel(pHinten);
    bLine->SetShape(TBevelShape::bsBottomLine);
    // Its position is only a placeholder; FormShow moves the line under lTextTop and stretches it
    // to the panel's width.
    bLine->setGeometry(0, 0, 341, 2);
    lFirma = Label(pHinten, 0, 0);
    lAnschrift = Label(pHinten, 0, 0);
    // A disabled panel greys its labels; these keep the text colour.
    for (QLabel* label : {lTextTop, lFirma, lAnschrift}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::Disabled, QPalette::WindowText,
                         palette.color(QPalette::Active, QPalette::WindowText));
        label->setPalette(palette);
    }

    lHomepage = new TMirkLabel(pRight);
    lHomepage->move(42, 349);
    lHomepage->CommandEnabled = true;
    lTextBottom = Label(pRight, 42, 392);
    lTextBottom->setWordWrap(true);
    lTextBottom->setFixedWidth(263);
    QPalette grey = lTextBottom->palette();
    grey.setColor(QPalette::WindowText, ColorToQColor(clGray));
    lTextBottom->setPalette(grey);

    btnContact = new QPushButton(QStringLiteral("Kontakt"), pRight);
    btnContact->resize(86, 25);
    btnRemoteSupport = new QPushButton(QStringLiteral("Hilfe per Fernwartung anfordern"), pRight);
    btnRemoteSupport->resize(195, 25);
    btnOK = new QPushButton(QStringLiteral("Schließen"), pRight);
    btnOK->resize(75, 25);
    // Only btnOK is the default button. The other two are not auto-default, so Enter closes the
    // dialog even while one of them has focus.
    btnOK->setDefault(true);
    for (QPushButton* button : {btnContact, btnRemoteSupport})
        button->setAutoDefault(false);

    connect(btnOK, &QPushButton::clicked, this, &TInfoForm::accept);
    connect(btnRemoteSupport, &QPushButton::clicked, this, &TInfoForm::btnRemoteSupportClick);
    connect(btnContact, &QPushButton::clicked, this, &TInfoForm::btnContactClick);

    // The logo's font is set after PrepareForm, so this pixel font is the one the logo ends up
    // with.
    PrepareForm(this);
    QFont logo(QStringLiteral("Arial"));
    logo.setPixelSize(30);
    logo.setBold(true);
    logo.setLetterSpacing(QFont::AbsoluteSpacing, 3);
    iVendorLogo->setFont(logo);
    // The link follows the dialog's font but keeps its colours.
    lHomepage->RefreshFont();
    // The design size; FormShow replaces it with a fixed size worked out from the texts.
    resize(679, 477);
}

void TInfoForm::showEvent(QShowEvent* event)
{
    // Non-spontaneous shows are the ones caused by show() or exec(), not by the window system
    // restoring the window, so the layout is redone each time the program opens the dialog.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TInfoForm::FitProductName(int maxWidth)
{
    lProduktName->adjustSize();
    // Example: a 21-point name 400 pixels wide with maxWidth 300 loses one point per pass, 20, 19
    // and so on, until it is no wider than 300 or has reached MinPointSize.
    while (lProduktName->width() > maxWidth) {
        QFont font = lProduktName->font();
        // A size given in pixels is counted down in points from the size it shows at.
        const int points = font.pointSize() > 0 ? font.pointSize() : qRound(QFontInfo(font).pointSizeF());
        // Also ends the loop when the name cannot fit at any allowed size, so the loop always
        // stops.
        if (points <= MinPointSize)
            break;
        font.setPointSize(points - 1);
        lProduktName->setFont(font);
        lProduktName->adjustSize();
    }
}

void TInfoForm::SetVendorLogo(const QImage& logo, bool transparent)
{
    // A null image leaves the placeholder text in place.
    if (logo.isNull())
        return;
    // ARGB32 so that the loop below can make pixels fully transparent.
    QImage picture = logo.convertToFormat(QImage::Format_ARGB32);
    if (transparent) {
        // Keyed before scaling, so the smoothed edges fade into what lies behind.
        const QRgb key = picture.pixel(0, picture.height() - 1) & RGB_MASK;
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                if ((line[x] & RGB_MASK) == key)
                    line[x] = 0;
        }
    }
    // A pixmap replaces the placeholder text in the label.
    iVendorLogo->setPixmap(
        QPixmap::fromImage(picture.scaled(iVendorLogo->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

void TInfoForm::FormShow()
{
    // Turns design gaps into pixels for the screen's DPI.
    auto s = [this](int n) { return ScaleByDPI(this, n); };
    lProduktName->adjustSize();
    lVersion->adjustSize();
    lHomepage->adjustSize();
    // Buttons only grow to fit their caption's size hint, never shrink below their design width.
    btnContact->resize(qMax(btnContact->width(), btnContact->sizeHint().width()), btnContact->height());
    btnRemoteSupport->resize(qMax(btnRemoteSupport->width(), btnRemoteSupport->sizeHint().width()),
                             btnRemoteSupport->height());

    // The texts size themselves; the panel grows with them.
    lTextTop->setGeometry(0, 0, pHinten->width(), lTextTop->heightForWidth(pHinten->width()));
    // Company and address do not wrap, so each label is sized to its own text; lTextTop above
    // wraps, and heightForWidth gave it the height it needs at the panel's width.
    lFirma->adjustSize();
    lAnschrift->adjustSize();
    bLine->move(0, Bottom(lTextTop) + s(9));
    lFirma->move(0, Bottom(bLine) + s(9));
    lAnschrift->move(0, Bottom(lFirma) + s(5));
    // The panel ends at the address, because its children are positioned in its own coordinates.
    pHinten->resize(pHinten->width(), Bottom(lAnschrift));

    lHomepage->move(lHomepage->x(), Bottom(pHinten));
    lTextBottom->move(lTextBottom->x(), Bottom(lHomepage) + s(32));
    // The panel and the bottom text take the width of the widest of the three texts.
    const int width = qMax(Right(lTextTop), qMax(Right(lFirma), Right(lAnschrift)));
    pHinten->resize(width, pHinten->height());
    lTextBottom->setFixedWidth(width);
    // An empty bottom text gets no height, and buttonTop below measures from the link instead, so
    // no gap is left for it.
    lTextBottom->setFixedHeight(lTextBottom->text().isEmpty() ? 0 : lTextBottom->heightForWidth(width));

    // Example at a scale of 1: link bottom 380 and an empty bottom text give buttons at 380 + 32 =
    // 412.
    const int buttonTop = (lTextBottom->text().isEmpty() ? Bottom(lHomepage) : Bottom(lTextBottom)) + s(32);
    btnOK->move(btnOK->x(), buttonTop);
    const int clientHeight = Bottom(btnOK) + s(13);

    // Example: panel at x 42 and 341 wide gives 383; the logo's right edge is 211, so right is 383
    // and the client width is 237 + 383 + 32 = 652.
    const int right = qMax(Right(pHinten), Right(iVendorLogo));
    const int clientWidth = pLeft->width() + right + 32;
    pHinten->resize(right - pHinten->x(), pHinten->height());
    bLine->resize(pHinten->width(), bLine->height());

    // The buttons are lined up right to left from btnOK, with a gap of 8 scaled pixels between
    // them.
    btnOK->move(right - btnOK->width(), buttonTop);
    btnRemoteSupport->move(btnOK->x() - btnRemoteSupport->width() - s(8), buttonTop);
    btnContact->move(btnRemoteSupport->x() - btnContact->width() - s(8), buttonTop);

    pLeft->resize(pLeft->width(), clientHeight);
    pRight->setGeometry(pLeft->width(), 0, clientWidth - pLeft->width(), clientHeight);
    // A fixed size, so the user cannot resize the dialog away from the computed layout.
    setFixedSize(clientWidth, clientHeight);
}

void TInfoForm::btnRemoteSupportClick()
{
    // Without RegMaster the button does nothing.
    if (RegMaster)
        RegMaster->OpenRemoteSupportURL();
}

void TInfoForm::btnContactClick()
{
    if (RegMaster)
        RegMaster->OpenContactURL();
}

void TInfoForm::btnSysInfoClick()
{
    // Without a handler nothing is asked and the clipboard stays as it is.
    if (!OnGetAppInfo)
        return;
    // Only Yes copies; any other answer leaves the clipboard untouched.
    if (MessageDlg(QStringLiteral("Kopiert Informationen über das Programm und System in die Zwischenablage. Über die "
                                  "Tasten Strg+C oder das Menü \"Bearbeiten | Einfügen\" können diese Infos in andere "
                                  "Programme, wie z.B. Ihr E-Mail Programm, kopiert werden.\r\n\r\nInfos jetzt "
                                  "kopieren?"),
                   TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
    // Starts empty; the handler fills it in through the reference.
    QString text;
    OnGetAppInfo(this, text);
    QApplication::clipboard()->setText(text);
}
