/*
 * Tests TWaitDlg, a wait box that appears only after a delay: its fixed layout and captions, how
 * it widens for long captions, and how StartShowTimer decides when to show it. TestClock swaps the
 * clock's now function for a hand-moved time, so tests advance time and then call Timer1Timer
 * directly or let processEvents deliver it, with no real waiting. AnyWaitBoxVisible scans the
 * top-level widgets, which proves that a destroyed dialog leaves no visible box behind. A
 * TestClock must outlive the dialog it serves, because its destructor empties the now function.
 */
#include "services/Wait.h"

#include "platform/Clock.h"
#include "tests/common/Screenshots.h"

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include <memory>
#include <stdexcept>

namespace {
// A clock the test moves by hand.
class TestClock {
public:
    // Starts from a fixed date and time so the elapsed-time checks do not depend on the real
    // clock.
    TestClock() : FNow(QDate(2024, 5, 6), QTime(10, 0))
    {
        // The installed function reads FNow through this, so each Advance on this object is what
        // the dialog sees as the current time.
        SetNowFunction([this] { return FNow; });
    }
    // Installs an empty function so no code keeps calling into a clock that no longer exists.
    ~TestClock() { SetNowFunction({}); }
    void Advance(int msec) { FNow = FNow.addMSecs(msec); }

private:
    QDateTime FNow;
};

// True while any top-level TWaitDlg is still shown; the tests use it after the dialog's own scope
// has ended.
bool AnyWaitBoxVisible()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TWaitDlg*>(w) && w->isVisible())
            return true;
    return false;
}
}  // namespace

TEST(WaitDlg, LayoutAndTexts)
{
    TWaitDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(327, 118));
    EXPECT_EQ(dlg.Label1->pos(), QPoint(32, 32));
    EXPECT_EQ(dlg.Label2->pos(), QPoint(32, 68));
    EXPECT_EQ(dlg.Caption1(), QStringLiteral("Bitte warten..."));
    EXPECT_EQ(dlg.Caption2(), U("Aktion wird durchgeführt."));
    EXPECT_EQ(dlg.Label1->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_FALSE(dlg.Timer1->isActive());
    EXPECT_FALSE(dlg.isVisible());
}

TEST(WaitDlg, ALongerCaptionWidensTheBox)
{
    TWaitDlg dlg;
    dlg.SetCaption1(QStringLiteral("Bitte warten, die Datensicherung wird erstellt und geprüft..."));
    // The width is the caption label plus 32 px on each side, matching the label's x position of
    // 32.
    EXPECT_EQ(dlg.width(), dlg.Label1->width() + 64);
    EXPECT_GT(dlg.width(), 327);
    // A short second caption must not shrink the box below what the long first caption needs.
    dlg.SetCaption2(QStringLiteral("kurz"));
    EXPECT_EQ(dlg.width(), dlg.Label1->width() + 64);
}

TEST(WaitDlg, ShownOnlyAfterItsDelay)
{
    TestClock clock;
    TWaitDlg dlg;
    dlg.StartShowTimer(500);
    EXPECT_TRUE(dlg.Timer1->isActive());
    // At 499 of 500 ms the tick is early, so the dialog stays hidden and the timer keeps running
    // for the last 1 ms.
    clock.Advance(499);
    dlg.Timer1Timer();
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(dlg.Timer1->isActive());  // waits for the rest
    clock.Advance(1);
    dlg.Timer1Timer();
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());
    EXPECT_FALSE(dlg.Timer1->isActive());
}

TEST(WaitDlg, ShortWorkNeverShowsIt)
{
    TestClock clock;
    {
        TWaitDlg dlg;
        dlg.StartShowTimer(300);
        // Five steps of 50 ms come to 250 ms, which stays below the 300 ms delay even though timer
        // events get a chance to run.
        for (int step = 0; step < 5; ++step) {  // work of 250 ms that lets events run
            clock.Advance(50);
            QApplication::processEvents();
        }
        EXPECT_FALSE(dlg.isVisible());
    }
    EXPECT_FALSE(AnyWaitBoxVisible());
}

TEST(WaitDlg, ZeroDelayShowsAtTheNextTimerMessage)
{
    TestClock clock;
    TWaitDlg dlg;
    // Even a delay of 0 does not show the box at once; it appears only when processEvents delivers
    // the timer event.
    dlg.StartShowTimer(0);
    EXPECT_FALSE(dlg.isVisible());
    QApplication::processEvents();
    EXPECT_TRUE(dlg.isVisible());
}

TEST(WaitDlg, ClosesWhenTheWorkRaises)
{
    TestClock clock;
    // The dialog lives in a unique_ptr inside the lambda, so the throw destroys it during stack
    // unwinding.
    const auto work = [&clock] {
        auto dlg = std::make_unique<TWaitDlg>();
        dlg->SetCaption2(QStringLiteral("Datensicherung wird erstellt."));
        dlg->StartShowTimer(100);
        // With 200 ms past a 100 ms delay, the direct Timer1Timer call makes sure the box is
        // visible before the exception.
        clock.Advance(200);
        QApplication::processEvents();
        dlg->Timer1Timer();
        EXPECT_TRUE(dlg->isVisible());
        throw std::runtime_error("Datenträger voll");
    };
    EXPECT_THROW(work(), std::runtime_error);
    EXPECT_FALSE(AnyWaitBoxVisible());
}

TEST(WaitDlg, Screenshot)
{
    TestClock clock;
    TWaitDlg dlg;
    dlg.SetCaption2(QStringLiteral("Die Datenbank wird repariert."));
    // A zero delay plus one processEvents shows the box, so the screenshot captures it as the user
    // sees it.
    dlg.StartShowTimer(0);
    QApplication::processEvents();
    SaveScreenshot(&dlg, QStringLiteral("WaitDlg"));
}
