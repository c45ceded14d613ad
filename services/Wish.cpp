/*
 * Builds the feedback dialog: a drawn picture beside two groups of text and buttons, above a grey
 * button strip with a bevel line along its top. Clicks on the picture, or on the "Like!" label
 * laid over it, are caught in eventFilter and handled like the rating button. Everything that
 * needs the application's data goes through RegMasterDlg. FormShow fills the program name into the
 * heading, btnFeedbackClick opens the rating link and btnContactClick opens the about box. While
 * RegMasterDlg is null, each of these does nothing.
 */
#include "services/Wish.h"

#include "services/RegMaster.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "platform/Format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {
// The dialog's starting size. ClientWidth also sets the bevel's width, which is fixed when the
// dialog is built.
constexpr int ClientWidth = 476;
constexpr int ClientHeight = 324;

// The thumbs-up picture: a raised thumb on a blue tile.
QPixmap ThumbsUp(int width, int height)
{
    QPixmap pixmap(width, height);
    // A transparent fill keeps the corners outside the rounded tile see-through.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient tile(0, 0, 0, height);
    tile.setColorAt(0, QColor(0x4c, 0x7f, 0xd9));
    tile.setColorAt(1, QColor(0x2a, 0x56, 0xa8));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(0, 0, width, height), 10, 10);
    // The hand in the upper right, leaving room for the caption below.
    p.setBrush(QColor(255, 255, 255, 235));
    // The hand's coordinates assume a 106-pixel-high tile and are scaled by s. At 140x106, s is 1,
    // so the hand starts at x0 = 140 - 62 = 78, 8 pixels from the top.
    const qreal s = height / 106.0;
    const qreal x0 = width - 62 * s, y0 = 8 * s;
    p.drawRoundedRect(QRectF(x0, y0 + 22 * s, 10 * s, 26 * s), 2 * s, 2 * s);  // the cuff
    // The thumb and fingers form one closed outline starting right of the cuff. The thumb rises to
    // y0, then three curves step the right edge down to y0 + 48 before the path closes back to the
    // left.
    QPainterPath hand;
    hand.moveTo(x0 + 13 * s, y0 + 24 * s);
    hand.lineTo(x0 + 24 * s, y0 + 10 * s);
    hand.lineTo(x0 + 26 * s, y0);
    hand.cubicTo(x0 + 34 * s, y0 - 1 * s, x0 + 36 * s, y0 + 8 * s, x0 + 32 * s, y0 + 18 * s);
    hand.lineTo(x0 + 48 * s, y0 + 18 * s);
    hand.cubicTo(x0 + 55 * s, y0 + 19 * s, x0 + 54 * s, y0 + 28 * s, x0 + 49 * s, y0 + 29 * s);
    hand.cubicTo(x0 + 54 * s, y0 + 31 * s, x0 + 53 * s, y0 + 38 * s, x0 + 47 * s, y0 + 39 * s);
    hand.cubicTo(x0 + 51 * s, y0 + 42 * s, x0 + 49 * s, y0 + 48 * s, x0 + 44 * s, y0 + 48 * s);
    hand.lineTo(x0 + 13 * s, y0 + 48 * s);
    hand.closeSubpath();
    p.drawPath(hand);
    return pixmap;
}

QLabel* Heading(const QString& text)
{
    auto* label = new QLabel(text);
    // Plain text, so a program name filled in later is shown literally even if it looks like
    // markup.
    label->setTextFormat(Qt::PlainText);
    SetDesignFont(label, QStringLiteral("Segoe UI"), 16);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ColorToQColor(clNavy));
    label->setPalette(palette);
    return label;
}

QLabel* Line(const QString& text)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}
}  // namespace

TWishDlg::TWishDlg(QWidget* parent) : QDialog(parent)
{
    // Only the title and close hints are given, so the window gets no minimize or maximize
    // buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Wünsche/Feedback"));
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);

    auto* main = new QVBoxLayout(this);
    // Zero margins let the bottom strip reach the dialog's edges; the inner layouts set their own
    // margins.
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(21, 24, 24, 16);
    body->setSpacing(24);

    // The picture with "Like!" on it; both open the rating page.
    auto* picture = new QVBoxLayout;
    picture->setContentsMargins(0, 20, 0, 0);
    Image1 = new QLabel;
    Image1->setFixedSize(140, 106);
    Image1->setPixmap(ThumbsUp(140, 106));
    Image1->setCursor(Qt::PointingHandCursor);
    // Label2 is a child of Image1 and not in any layout, so it lies on top of the picture.
    Label2 = new QLabel(QStringLiteral("Like!"), Image1);
    SetDesignFont(Label2, QStringLiteral("Segoe UI"), 35);
    QFont bold = Label2->font();
    bold.setBold(true);
    Label2->setFont(bold);
    QPalette white = Label2->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    Label2->setPalette(white);
    Label2->setCursor(Qt::PointingHandCursor);
    Label2->adjustSize();
    // The label's bottom sits 4 pixels above the picture's bottom edge, so a label 48 high is
    // placed at y = 106 - 48 - 4 = 54.
    Label2->move(10, 106 - Label2->height() - 4);
    picture->addWidget(Image1);
    picture->addStretch(1);
    body->addLayout(picture);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    lFeedback = Heading(QStringLiteral("Ihnen gefällt %s?"));
    // The unfilled text with its placeholder is kept so that each FormShow formats from it, not
    // from an already-filled heading.
    FFeedbackFormat = lFeedback->text();
    Label4 = Line(QStringLiteral("Zeigen Sie es mit einem Klick!"));
    btnFeedback = new QPushButton(QStringLiteral("Bewertungsseite öffnen"));
    Label7 = Heading(QStringLiteral("Ich habe einen Wunsch"));
    Label1 = Line(QStringLiteral("Ihnen fehlt eine bestimmte Funktion?"));
    Label8 = Line(QStringLiteral("Etwas sollte anders funktionieren?"));
    Label3 = Line(QStringLiteral("Wir ändern diese Software nach Ihren Wünschen."));
    btnContact = new QPushButton(QStringLiteral("Kontakt mit uns aufnehmen"));
    texts->addWidget(lFeedback);
    texts->addWidget(Label4);
    texts->addSpacing(6);
    texts->addWidget(btnFeedback, 0, Qt::AlignLeft);
    texts->addSpacing(20);
    texts->addWidget(Label7);
    texts->addWidget(Label1);
    texts->addWidget(Label8);
    texts->addWidget(Label3);
    texts->addSpacing(6);
    texts->addWidget(btnContact, 0, Qt::AlignLeft);
    texts->addStretch(1);
    body->addLayout(texts, 1);
    main->addLayout(body, 1);

    auto* bottom = new QWidget;
    bottom->setFixedHeight(42);
    SetWidgetColor(bottom, clBtnFace);
    MirkBevel1 = new TMirkBevel(bottom);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    MirkBevel1->setGeometry(0, 0, ClientWidth, 9);
    auto* buttons = new QHBoxLayout(bottom);
    buttons->setContentsMargins(16, 9, 16, 8);
    buttons->addStretch(1);
    Button1 = new QPushButton(QStringLiteral("Schließen"));
    Button1->setMinimumSize(75, 25);
    buttons->addWidget(Button1);
    main->addWidget(bottom);
    Button1->setDefault(true);
    // Only Button1 is default, so Enter closes the dialog even when one of these two buttons has
    // focus.
    for (QPushButton* button : {btnFeedback, btnContact}) {
        button->setAutoDefault(false);
        button->setMinimumHeight(25);
    }

    connect(btnFeedback, &QPushButton::clicked, this, &TWishDlg::btnFeedbackClick);
    connect(btnContact, &QPushButton::clicked, this, &TWishDlg::btnContactClick);
    connect(Button1, &QPushButton::clicked, this, &TWishDlg::accept);
    // Both widgets are filtered because a click on the overlaid label reaches Label2, not Image1.
    Image1->installEventFilter(this);
    Label2->installEventFilter(this);

    PrepareForm(this);
    resize(ClientWidth, ClientHeight);
}

bool TWishDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Only a left-button release counts. Returning true stops the event there.
    if ((watched == Image1 || watched == Label2) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        btnFeedbackClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TWishDlg::showEvent(QShowEvent* event)
{
    // Only a show requested by the program refills the heading; a show from the window system,
    // such as restoring from minimized, skips it.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TWishDlg::FormShow()
{
    if (RegMasterDlg)
        lFeedback->setText(Format(FFeedbackFormat, {RegMasterDlg->AppName()}));
}

void TWishDlg::btnFeedbackClick()
{
    // The program id in lower case is the argument formatted into the feedback address.
    if (RegMasterDlg)
        OpenLinkOrFile(Format(RegMasterDlg->FeedbackURL(), {LowerText(RegMasterDlg->ProgID())}));
}

void TWishDlg::btnContactClick()
{
    if (RegMasterDlg)
        RegMasterDlg->ShowAboutDlg();
}
