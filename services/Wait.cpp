/*
 * Implements a wait box that appears only after a delay. The constructor builds two labels and a
 * single-shot precise timer. StartShowTimer records the due time on Now() and arms the timer.
 * Timer1Timer shows the dialog only once Now() has reached that due time, so the recorded time,
 * not the timer's own count, decides when the box appears. SetCaption1 and SetCaption2 resize
 * their label and then refit the dialog's width through FitWaitWidth.
 */
#include "services/Wait.h"

#include "foundation/MirkForms.h"
#include "platform/Clock.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

#include <algorithm>

TWaitDlg::TWaitDlg(QWidget* AOwner) : QDialog(AOwner)
{
    setObjectName(QStringLiteral("WaitDlg"));
    setWindowTitle(QStringLiteral("Bitte warten"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    SetDesignFont(this, QStringLiteral("Segoe UI"), 12);  // 9 points

    Label1 = new QLabel(QStringLiteral("Bitte warten..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    SetDesignFont(Label1, QStringLiteral("Segoe UI"), 16);  // 12 points
    QPalette navy = Label1->palette();
    navy.setColor(QPalette::WindowText, QColor(0, 0, 128));
    Label1->setPalette(navy);
    Label1->move(32, 32);
    Label1->adjustSize();

    Label2 = new QLabel(QStringLiteral("Aktion wird durchgeführt."), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(32, 68);
    Label2->adjustSize();

    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, &TWaitDlg::Timer1Timer);

    setFixedSize(327, 118);
    PrepareForm(this);
    Label1->adjustSize();
    Label2->adjustSize();
    // Centres the box on the primary screen's available area; with no primary screen, the box
    // stays where it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TWaitDlg::~TWaitDlg() = default;

QString TWaitDlg::Caption1() const
{
    return Label1->text();
}

void TWaitDlg::SetCaption1(const QString& Value)
{
    Label1->setText(Value);
    Label1->adjustSize();
    FitWaitWidth();
}

QString TWaitDlg::Caption2() const
{
    return Label2->text();
}

void TWaitDlg::SetCaption2(const QString& Value)
{
    Label2->setText(Value);
    Label2->adjustSize();
    FitWaitWidth();
}

void TWaitDlg::FitWaitWidth()
{
    // The width is the wider label plus Label1's x (32) on each side, so labels 200 and 150 wide
    // give 200 + 64 = 264. This replaces the fixed 327, so the box can also become narrower.
    setFixedWidth(std::max(Label1->width(), Label2->width()) + 2 * Label1->x());
}

void TWaitDlg::StartShowTimer(int MSec)
{
    // A negative delay is clamped to 0, and the timer then fires on the next pass of the event
    // loop.
    MSec = std::max(MSec, 0);
    FShowAt = Now().addMSecs(MSec);
    Timer1->start(MSec);
}

void TWaitDlg::Timer1Timer()
{
    // rest is 0 or negative once the due time has passed.
    const qint64 rest = Now().msecsTo(FShowAt);
    if (rest > 0) {
        // Rearms for the remaining time, capped at one day so the value fits the int that start
        // takes. A longer remainder just loops through here again.
        Timer1->start(int(std::min<qint64>(rest, 24 * 3600 * 1000)));
        return;
    }
    Timer1->stop();
    show();
}
