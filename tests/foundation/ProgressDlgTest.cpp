/*
 * Tests the progress dialog on two levels. Pure helpers for the percentage, the elapsed/remaining
 * time line, the caption counter and the scaling of 64-bit values onto an int progress bar are
 * checked against tables of cases. The TProgressDlg/TProgressForm pair is then driven against a
 * real, shown parent window. These tests cover disabling and re-enabling the parent, bar and label
 * updates, exact layout geometry, the time line under a substituted clock, and cancel confirmation
 * through scripted message boxes. They also cover modal runs without a parent, temporary hiding,
 * marquee bars, the named event and a screenshot. A test that installs a clock with SetNowFunction
 * resets it with an empty function before it returns.
 */
#include "foundation/ProgressDlg.h"
#include "platform/Clock.h"
#include "platform/NamedEvent.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <stdexcept>

// Turns seconds into the day fraction the time text helper takes as elapsed time, e.g. 60 s
// becomes 60 / 86400 ≈ 0.000694.
static TDateTime Seconds(double s)
{
    return s / 86400.0;
}

TEST(ProgressDlg, Percent)
{
    // Each row is a position/maximum pair and the expected whole percent. Below the maximum the
    // result stays at 99 even for 99.5 (995/1000), and a zero or negative maximum gives 0.
    // Otherwise it rounds half to even: 0.5 → 0, 1.5 → 2, 2.5 → 2, 2/3 ≈ 66.7 → 67. The last row
    // needs 64-bit arithmetic.
    const struct {
        qint64 position, maximum;
        int percent;
    } cases[] = {
        {995, 1000, 99},   {999, 1000, 99}, {990, 1000, 99},
        {1000, 1000, 100}, {0, 1000, 0},    {5, 0, 0},
        {5, -3, 0},        {1, 3, 33},      {2, 3, 67},
        {5, 1000, 0},  // 0.5: halves to even
        {15, 1000, 2},     {25, 1000, 2},   {2500000000LL, 5000000000LL, 50},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressPercent(c.position, c.maximum), c.percent) << c.position << "/" << c.maximum;
}

TEST(ProgressDlg, TimeLine)
{
    // hoursBefore is fed in and hoursAfter is read back because the helper updates the flag
    // through its reference. Once it switches to hh:mm:ss it stays there, as the 1/2 row shows.
    // Remaining time is elapsed × (max − pos) / pos, cut to whole seconds. For example, 250/1000
    // after 60 s gives 60 × 750 / 250 = 180 s = 03:00, and 100/1000 after 600 s gives 5400 s,
    // which needs hours. "?" appears at position 0, at or past the maximum, and when the cut
    // leaves 0 s.
    const struct {
        qint64 position, maximum;
        double elapsed;
        bool hoursBefore;
        const char* text;
        bool hoursAfter;
    } cases[] = {
        {995, 1000, 100, false, "Verstrichen: 01:40      99%      Restzeit: ?", false},  // 0.5 s left: cut to 0
        {1000, 1000, 10, false, "Verstrichen: 00:10      100%      Restzeit: ?", false},
        {0, 1000, 75, false, "Verstrichen: 01:15      0%      Restzeit: ?", false},
        {250, 1000, 60, false, "Verstrichen: 01:00      25%      Restzeit: 03:00", false},
        {3, 7, 1.5, false, "Verstrichen: 00:01      43%      Restzeit: 00:02", false},  // 2 s of 2.0 s
        {100, 1000, 600, false, "Verstrichen: 00:10:00      10%      Restzeit: 01:30:00", true},
        {500, 1000, 3600, false, "Verstrichen: 01:00:00      50%      Restzeit: 01:00:00", true},
        {999, 1000, 3599, false, "Verstrichen: 59:59      99%      Restzeit: 00:03", false},
        {1, 2, 5, true, "Verstrichen: 00:00:05      50%      Restzeit: 00:00:05", true},  // stays in hours
        {1200, 1000, 20, false, "Verstrichen: 00:20      120%      Restzeit: ?", false},  // beyond the end
    };
    for (const auto& c : cases) {
        // A fresh copy per case, so one row's hours flag does not leak into the next.
        bool hours = c.hoursBefore;
        EXPECT_EQ(ProgressTimeText(c.position, c.maximum, Seconds(c.elapsed), hours), QString::fromUtf8(c.text))
            << c.position << "/" << c.maximum;
        EXPECT_EQ(hours, c.hoursAfter) << c.position << "/" << c.maximum;
    }
}

TEST(ProgressDlg, CaptionText)
{
    // The counter shows position + 1, so 0/10 reads "1/10". It is left out when pos is false or
    // the maximum is 0. An empty caption leaves the bare counter without a leading space.
    const struct {
        const char* caption;
        bool pos;
        qint64 position, maximum;
        const char* text;
    } cases[] = {
        {"Kopieren", true, 0, 10, "Kopieren 1/10"},  {"", true, 0, 10, "1/10"},
        {"Kopieren", true, 9, 10, "Kopieren 10/10"}, {"Kopieren", false, 0, 10, "Kopieren"},
        {"Kopieren", true, 0, 0, "Kopieren"},        {"x", true, 2499999999LL, 5000000000LL, "x 2500000000/5000000000"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressCaptionText(QString::fromUtf8(c.caption), c.pos, c.position, c.maximum),
                  QString::fromUtf8(c.text));
}

TEST(ProgressDlg, BarValues)
{
    // A maximum above INT_MAX is clamped to INT_MAX and the position is scaled by INT_MAX / max,
    // rounding half to even. For example, 2500000000 × 2147483647 / 5000000000 = 1073741823.5 →
    // 1073741824, and 1 over 4294967294 (twice INT_MAX) gives 0.5 → 0.
    const struct {
        qint64 max, position;
        int barMax, barPosition;
    } cases[] = {
        {100, 50, 100, 50},
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},
        {5000000000LL, 2500000000LL, INT_MAX, 1073741824},  // 1073741823.5, halves to even
        {5000000000LL, 5000000000LL, INT_MAX, INT_MAX},
        {5000000000LL, 0, INT_MAX, 0},
        {4294967294LL, 1, INT_MAX, 0},  // 0.5
    };
    for (const auto& c : cases) {
        const TProgressBarValue v{c.max, c.position};
        EXPECT_EQ(v.BarMax(), c.barMax) << c.max;
        EXPECT_EQ(v.BarPosition(), c.barPosition) << c.max << " " << c.position;
    }
}

namespace {
// A main window the progress box belongs to.
struct Parent {
    QWidget window;
    Parent()
    {
        window.setWindowTitle(QStringLiteral("Hauptfenster"));
        window.resize(300, 200);
        window.show();
        window.activateWindow();
        QApplication::processEvents();
    }
};
}  // namespace

// Show with a parent gives a non-modal, stay-on-top window that disables only the parent. Close
// frees the form, re-enables the parent and lets it become active again.
TEST(ProgressDlg, ParentDisabledWhileShownAndEnabledAfterClose)
{
    Parent parent;
    TProgressDlg dlg;
    EXPECT_FALSE(dlg.Visible());
    dlg.Show(&parent.window);
    ASSERT_NE(dlg.Form(), nullptr);
    EXPECT_TRUE(dlg.Visible());
    EXPECT_TRUE(dlg.Form()->isVisible());
    EXPECT_FALSE(dlg.Form()->isModal());
    EXPECT_TRUE(dlg.Form()->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(parent.window.isEnabled());
    EXPECT_TRUE(dlg.Form()->isEnabled());  // the window itself stays usable

    // The QPointer clears itself when the form is deleted, which shows that Close really freed it
    // and did not just hide it.
    QPointer<TProgressForm> form = dlg.Form();
    dlg.Close();
    EXPECT_TRUE(parent.window.isEnabled());
    EXPECT_FALSE(dlg.Visible());
    EXPECT_EQ(dlg.Form(), nullptr);
    EXPECT_TRUE(form.isNull());
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), &parent.window);
    dlg.Close();  // nothing left to close
    EXPECT_TRUE(parent.window.isEnabled());
}

// The dialog goes out of scope during stack unwinding, and its destruction alone must re-enable
// the parent.
TEST(ProgressDlg, ParentEnabledAgainAfterAnException)
{
    Parent parent;
    try {
        TProgressDlg dlg;
        dlg.Show(&parent.window);
        dlg.MainMax(10);
        EXPECT_FALSE(parent.window.isEnabled());
        throw std::runtime_error("Abbruch der Arbeit");
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(parent.window.isEnabled());
}

TEST(ProgressDlg, BarsAndCaptions)
{
    Parent parent;
    TProgressDlg dlg;
    dlg.PosInCaptionMain = true;
    dlg.ShowSubProgress = true;
    dlg.MainMax(10);
    dlg.MainCaption(QStringLiteral("Datenbank wird aktualisiert"));
    dlg.SubMax(3);
    dlg.SubPosition(2);
    // The false second argument keeps the positions set before showing, which the sub bar check
    // below relies on.
    dlg.Show(&parent.window, false);
    TProgressForm& f = *dlg.Form();
    EXPECT_EQ(f.lMain->text(), QStringLiteral("Datenbank wird aktualisiert 1/10"));
    EXPECT_EQ(f.pBarMain->maximum(), 10);
    EXPECT_EQ(f.pBarMain->value(), 0);
    EXPECT_EQ(f.pBarSub->maximum(), 3);
    EXPECT_EQ(f.pBarSub->value(), 2);  // kept: ResetPos was false

    dlg.MainNext();
    dlg.MainNext();
    EXPECT_EQ(f.pBarMain->value(), 2);
    EXPECT_EQ(f.lMain->text(), QStringLiteral("Datenbank wird aktualisiert 1/10"));  // captions change only when set
    dlg.MainCaption(QStringLiteral("Schritt"));
    EXPECT_EQ(f.lMain->text(), QStringLiteral("Schritt 3/10"));
    dlg.MainPosition(7);
    EXPECT_EQ(f.pBarMain->value(), 7);
    // Setting a new maximum also resets the bar position to 0, as the next check confirms.
    dlg.MainMax(20);  // a new maximum starts again at 0
    EXPECT_EQ(f.pBarMain->maximum(), 20);
    EXPECT_EQ(f.pBarMain->value(), 0);
    dlg.MainPosition(25);  // beyond the end: the bar stops at its end
    EXPECT_EQ(f.pBarMain->value(), 20);

    // Long texts are shortened in the middle to the label's width.
    const QString longText = QStringLiteral("/home/anwender/Daten/") + QString(200, u'x') + QStringLiteral("/Ende.fdb");
    dlg.OpCaption(longText);
    dlg.SubCaption(longText);
    EXPECT_TRUE(f.lSub->text().startsWith(QStringLiteral("/home/anwender")));
    EXPECT_TRUE(f.lSub->text().endsWith(QStringLiteral("Ende.fdb")));
    EXPECT_TRUE(f.lSub->text().contains(QChar(0x2026)));
    EXPECT_LE(f.lSub->fontMetrics().horizontalAdvance(f.lSub->text()), f.lSub->width());
    EXPECT_TRUE(f.lOperation->text().contains(QChar(0x2026)));

    // InitBars sets all three maxima in one call, and GetMainMax reports the unscaled main value.
    dlg.InitBars(4, 5, 6);
    EXPECT_EQ(f.pBarMain->maximum(), 4);
    EXPECT_EQ(f.pBarSub->maximum(), 5);
    EXPECT_EQ(f.pBarSub2->maximum(), 6);
    EXPECT_EQ(dlg.GetMainMax(), 4);
    dlg.Close();
}

// The dialog keeps the 64-bit maximum while the bar gets INT_MAX. The caption counter uses the
// unscaled position, 2500000000 + 1.
TEST(ProgressDlg, MaximumAboveTheIntegerRange)
{
    Parent parent;
    TProgressDlg dlg;
    dlg.PosInCaptionMain = true;
    dlg.Show(&parent.window);
    TProgressForm& f = *dlg.Form();
    dlg.MainMax(5000000000LL);
    dlg.MainPosition(2500000000LL);
    EXPECT_EQ(dlg.GetMainMax(), 5000000000LL);
    EXPECT_EQ(f.pBarMain->maximum(), INT_MAX);
    EXPECT_EQ(f.pBarMain->value(), 1073741824);  // half
    dlg.MainCaption(QStringLiteral("Kopieren"));
    EXPECT_EQ(f.lMain->text(), QStringLiteral("Kopieren 2500000001/5000000000"));
    // MainNext from 4999999999 reaches the maximum exactly, so the scaled bar must hit INT_MAX
    // with no rounding loss.
    dlg.MainPosition(4999999999LL);
    dlg.MainNext();
    EXPECT_EQ(f.pBarMain->value(), INT_MAX);
    dlg.Close();
}

TEST(ProgressDlg, Layout)
{
    Parent parent;
    // The label height depends on the font, so it is measured from a throwaway dialog instead of
    // being hard-coded.
    const int labelHeight = [] {
        QWidget owner;
        TProgressDlg probe;
        probe.Show(&owner);
        return probe.Form()->lMain->height();
    }();
    {
        // Defaults: icon, no title strip, main caption and bar, the button strip.
        TProgressDlg dlg;
        dlg.Show(&parent.window);
        TProgressForm& f = *dlg.Form();
        EXPECT_FALSE(f.pTitle->isVisible());
        // The icon column puts content at x = 52. Bars are 343 wide and 16 tall, with an 11-pixel
        // right margin, a 3-pixel gap after labels and an 8-pixel gap after bars.
        EXPECT_EQ(f.lMain->pos(), QPoint(52, 16));
        EXPECT_EQ(f.pBarMain->geometry(), QRect(52, 16 + labelHeight + 3, 343, 16));
        EXPECT_FALSE(f.lMainTime->isVisible());
        EXPECT_FALSE(f.pBarSub->isVisible());
        EXPECT_FALSE(f.lOperation->isVisible());
        EXPECT_FALSE(f.Animate->isVisible());
        EXPECT_TRUE(f.btnAbort->isVisible());
        EXPECT_EQ(f.width(), 52 + 343 + 11);
        // Top margin 16, then label, 3, bar 16, 8 and the 43-pixel button strip; 8 more closes the
        // window, and the strip sits flush with the bottom.
        const int y = 16 + labelHeight + 3 + 16 + 8 + 43;
        EXPECT_EQ(f.height(), y + 8);
        EXPECT_EQ(f.pBtns->geometry(), QRect(0, y + 8 - 43, f.width(), 43));
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Fortschritt"));
    }
    {
        // Everything without the icon: the left edge moves to 10.
        TProgressDlg dlg;
        dlg.ShowHeadIcon = false;
        dlg.ShowTitle = true;
        dlg.Title = QStringLiteral("Datenbank-Update");
        dlg.Caption = QStringLiteral("Mandant 1");
        dlg.ShowTime = true;
        dlg.ShowSubProgress = true;
        dlg.ShowSub2Progress = true;
        dlg.ShowOperation = true;
        dlg.ShowBtnCancel = false;
        dlg.Show(&parent.window);
        TProgressForm& f = *dlg.Form();
        EXPECT_EQ(f.windowTitle(), QStringLiteral("Mandant 1"));
        EXPECT_EQ(f.lTitle->text(), QStringLiteral("Datenbank-Update"));
        EXPECT_EQ(f.lTitle->x(), 10);
        EXPECT_FALSE(f.iHead->isVisible());
        EXPECT_TRUE(f.pTitle->isVisible());
        EXPECT_EQ(f.width(), 10 + 343 + 11);
        EXPECT_EQ(f.lTitle->width(), f.width() - 10 - 11);
        // Without the icon, each row starts at x = 10. Rows begin 16 pixels below the title strip.
        int y = f.pTitle->height() + 16;
        for (QWidget* w : std::initializer_list<QWidget*>{f.lMain, f.lMainTime, f.pBarMain, f.lSub, f.pBarSub, f.lSub2,
                                                          f.pBarSub2, f.lOperation}) {
            EXPECT_EQ(w->pos(), QPoint(10, y)) << w->metaObject()->className();
            EXPECT_TRUE(w->isVisible());
            const bool bar = qobject_cast<QProgressBar*>(w) != nullptr;
            // Bars and the operation label are followed by an 8-pixel gap, and other labels by 3.
            y += w->height() + (bar || w == f.lOperation ? 8 : 3);
        }
        EXPECT_FALSE(f.pBtns->isVisible());
        // With no button strip, the last gap is followed by an extra 8-pixel bottom margin.
        EXPECT_EQ(f.height(), y + 8 + 8);
    }
    {
        // A short title is centred on the icon; the animation sits under the title.
        TProgressDlg dlg;
        dlg.ShowTitle = true;
        dlg.AviCommon = TCommonAVI::aviCopyFiles;
        dlg.Show(&parent.window);
        TProgressForm& f = *dlg.Form();
        // Without Title set, the title strip shows the default text.
        EXPECT_EQ(f.lTitle->text(), QStringLiteral("Bitte warten..."));
        EXPECT_LT(f.lTitle->height(), 32);
        // A short title is centred vertically on the 32-pixel icon that starts at y = 10, which
        // makes the strip 42 high.
        EXPECT_EQ(f.lTitle->y(), 10 + (32 - f.lTitle->height()) / 2);
        EXPECT_EQ(f.pTitle->height(), 42);
        EXPECT_TRUE(f.Animate->isVisible());
        EXPECT_TRUE(f.Animate->Active());
        EXPECT_EQ(f.Animate->y(), 42 + 16);
        // The 272-pixel animation is centred in the 343-pixel content column. The 60 in the lMain
        // check is its row height, with 16 pixels above and below.
        EXPECT_EQ(f.Animate->x(), 52 + (343 - 272) / 2);
        EXPECT_EQ(f.lMain->y(), 42 + 16 + 60 + 16);
    }
    {
        // The animation in the head.
        TProgressDlg dlg;
        dlg.ShowTitle = true;
        dlg.AviInHead = true;
        dlg.AviCommon = TCommonAVI::aviFindFile;
        dlg.Show(&parent.window);
        TProgressForm& f = *dlg.Form();
        // In the head, the animation is right-aligned against the 11-pixel margin. The title loses
        // its width plus an 8-pixel gap.
        EXPECT_EQ(f.Animate->x(), f.width() - 272 - 11);
        EXPECT_EQ(f.Animate->y(), f.lTitle->y() + 5);
        EXPECT_EQ(f.lTitle->width(), f.width() - 52 - 11 - 272 - 8);
    }
}

TEST(ProgressDlg, TimeLineInTheWindow)
{
    Parent parent;
    QDateTime clock(QDate(2024, 3, 1), QTime(10, 0, 0));
    // The lambda captures the local clock by reference, so advancing it moves the dialog's notion
    // of now. The reset at the end keeps the function from outliving that local.
    SetNowFunction([&clock] { return clock; });
    TProgressDlg dlg;
    dlg.ShowTime = true;
    dlg.MainMax(1000);
    dlg.Show(&parent.window);
    TProgressForm& f = *dlg.Form();
    EXPECT_TRUE(f.TimerMainTime->isActive());
    EXPECT_EQ(f.TimerMainTime->interval(), 1000);
    EXPECT_EQ(f.lMainTime->text(), QStringLiteral("Verstrichen: 00:00      0%      Restzeit: ?"));
    dlg.MainPosition(250);
    clock = clock.addSecs(60);
    // Called directly rather than waiting for the one-second timer. After 60 s at 250/1000 the
    // remaining time is 180 s.
    f.DisplayMainTime();
    EXPECT_EQ(f.lMainTime->text(), QStringLiteral("Verstrichen: 01:00      25%      Restzeit: 03:00"));
    dlg.MainPosition(100);
    clock = clock.addSecs(60 * 60);
    f.DisplayMainTime();
    // After 3660 s at 100/1000, elapsed is 01:01:00 and remaining is 3660 × 900 / 100 = 32940 s =
    // 09:09:00.
    EXPECT_EQ(f.lMainTime->text(), QStringLiteral("Verstrichen: 01:01:00      10%      Restzeit: 09:09:00"));
    dlg.MainPosition(1000);
    f.DisplayMainTime();
    EXPECT_EQ(f.lMainTime->text(), QStringLiteral("Verstrichen: 01:01:00      100%      Restzeit: ?"));
    SetNowFunction({});
}

TEST(ProgressDlg, CancelAsksFirst)
{
    Parent parent;
    // Records every message box shown and answers each one with the result queued by Answer.
    TScriptedMessageBoxes boxes;
    TProgressDlg dlg;
    QList<QObject*> cancelled;
    dlg.OnCancel = [&cancelled](QObject* sender) { cancelled.append(sender); };
    dlg.Show(&parent.window);
    TProgressForm* form = dlg.Form();

    // "Nein": the window stays and shows itself again.
    boxes.Answer(mrNo);
    QTest::mouseClick(form->btnAbort, Qt::LeftButton);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Wirklich abbrechen?"));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(boxes.Shown[0].Buttons, mbYesNo);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(cancelled.isEmpty());

    // Escape is "Abbrechen"; "Ja" closes, calls OnCancel with the window, and hides it.
    boxes.Answer(mrYes);
    // Escape triggers the same abort as the button and asks the same question. With "Ja", OnCancel
    // gets the form as sender and the form is hidden. The parent stays disabled until Close.
    QTest::keyClick(form, Qt::Key_Escape);
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(cancelled, QList<QObject*>{form});
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(dlg.Form(), form);  // hidden, not freed
    EXPECT_TRUE(dlg.Visible());
    EXPECT_FALSE(parent.window.isEnabled());
    dlg.Close();
    EXPECT_TRUE(parent.window.isEnabled());
    EXPECT_EQ(boxes.Shown.size(), 2);  // Close asks nothing
}

TEST(ProgressDlg, CancelAfterTheWorkIsDone)
{
    Parent parent;
    TScriptedMessageBoxes boxes;
    TProgressDlg dlg;
    int cancels = 0;
    dlg.OnCancel = [&cancels](QObject*) { ++cancels; };
    dlg.Show(&parent.window);
    // With ThreadDone set, the abort button ends the dialog whatever the answer, so "Nein" still
    // hides it and calls OnCancel.
    dlg.Form()->ThreadDone = true;
    boxes.Answer(mrNo);
    QTest::mouseClick(dlg.Form()->btnAbort, Qt::LeftButton);
    EXPECT_FALSE(dlg.Form()->isVisible());  // "Nein" closes too once the work is done
    EXPECT_EQ(cancels, 1);
    // A handler that closes the dialog itself.
    TProgressDlg second;
    // The handler closes the dialog from inside the button click, so Form must come back null once
    // the click returns.
    second.OnCancel = [&second](QObject*) { second.Close(); };
    second.Show(&parent.window);
    boxes.Answer(mrYes);
    QTest::mouseClick(second.Form()->btnAbort, Qt::LeftButton);
    EXPECT_EQ(second.Form(), nullptr);
    EXPECT_FALSE(second.Visible());
    QApplication::processEvents();
    dlg.Close();
    EXPECT_TRUE(parent.window.isEnabled());
}

TEST(ProgressDlg, ModalWithoutParent)
{
    TProgressDlg dlg;
    bool sawModal = false;
    // Show without a parent runs modally and only returns after Close. All interaction is
    // therefore queued with zero-delay timers that fire inside that modal loop, and results are
    // stored for checks after Show returns.
    QTimer::singleShot(0, [&] {
        TProgressForm* form = dlg.Form();
        ASSERT_NE(form, nullptr);
        sawModal = form->isVisible() && form->windowModality() == Qt::ApplicationModal &&
                   !(form->windowFlags() & Qt::WindowStaysOnTopHint);
        // Hiding for a while does not end the modal window.
        dlg.HideTempBegin();
        EXPECT_FALSE(form->isVisible());
        // A second queued step lets the hidden window pass through the event loop before it is
        // shown again and closed.
        QTimer::singleShot(0, [&dlg, form] {
            EXPECT_EQ(dlg.Form(), form);
            dlg.HideTempEnd();
            EXPECT_TRUE(form->isVisible());
            dlg.MainCaption(QStringLiteral("fertig"));
            dlg.Close();
        });
    });
    dlg.Show();
    EXPECT_TRUE(sawModal);
    EXPECT_EQ(dlg.Form(), nullptr);
    EXPECT_FALSE(dlg.Visible());
}

TEST(ProgressDlg, ModalCancel)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrYes);
    TProgressDlg dlg;
    int cancels = 0;
    dlg.OnCancel = [&cancels](QObject*) { ++cancels; };
    // Clicking abort inside the modal loop with "Ja" queued must call OnCancel once, end the loop
    // and free the form.
    QTimer::singleShot(0, [&dlg] { QTest::mouseClick(dlg.Form()->btnAbort, Qt::LeftButton); });
    dlg.Show();
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(dlg.Form(), nullptr);
}

TEST(ProgressDlg, HideTemp)
{
    Parent parent;
    TProgressDlg dlg;
    // Before Show there is no form, so both calls do nothing and no form is created.
    dlg.HideTempBegin();  // nothing shown, nothing to hide
    dlg.HideTempEnd();
    EXPECT_EQ(dlg.Form(), nullptr);
    dlg.Show(&parent.window);
    dlg.HideTempBegin();
    EXPECT_FALSE(dlg.Form()->isVisible());
    // A temporary hide leaves Visible true; only Close ends the dialog. An extra HideTempEnd
    // leaves the form shown.
    EXPECT_TRUE(dlg.Visible());
    dlg.HideTempEnd();
    EXPECT_TRUE(dlg.Form()->isVisible());
    dlg.HideTempEnd();
    EXPECT_TRUE(dlg.Form()->isVisible());
    dlg.Close();
}

TEST(ProgressDlg, MarqueeBars)
{
    Parent parent;
    TProgressDlg dlg;
    dlg.ShowProgressMarquee = true;
    dlg.Show(&parent.window);
    TProgressForm& f = *dlg.Form();
    // A maximum of 0 makes the bar show a busy animation instead of a position. Later MainMax and
    // MainPosition calls leave it that way, while the sub bar uses a 0–100 range.
    EXPECT_EQ(f.pBarMain->maximum(), 0);  // the busy animation
    dlg.MainMax(10);
    dlg.MainPosition(5);
    EXPECT_EQ(f.pBarMain->maximum(), 0);
    EXPECT_EQ(f.pBarSub->maximum(), 100);
    dlg.Close();
}

TEST(ProgressDlg, SetsTheNamedEventWhenShown)
{
    // A UUID in the name keeps this event apart from other test runs on the same machine.
    const QString name = QStringLiteral("ProgressTest-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    TNamedEvent waiter(name);
    EXPECT_FALSE(waiter.Wait(0));
    Parent parent;
    TProgressDlg dlg;
    dlg.SetEventName = name;
    dlg.Show(&parent.window);
    EXPECT_TRUE(waiter.Wait(1000));
    // Waiting consumes the signal, and showing again after a temporary hide does not set it a
    // second time.
    EXPECT_FALSE(waiter.Wait(0));  // resets itself
    dlg.HideTempBegin();
    dlg.HideTempEnd();
    EXPECT_FALSE(waiter.Wait(0));  // only the first show sets it
    dlg.Close();
}

TEST(ProgressDlg, Screenshot)
{
    Parent parent;
    TProgressDlg dlg;
    dlg.ShowTitle = true;
    dlg.Title = QStringLiteral("Die Datenbank wird aktualisiert. Bitte warten...");
    dlg.ShowTime = true;
    dlg.ShowSubProgress = true;
    dlg.ShowOperation = true;
    dlg.PosInCaptionMain = true;
    dlg.AviCommon = TCommonAVI::aviCopyFiles;
    dlg.MainMax(12);
    dlg.MainCaption(QStringLiteral("Skript wird ausgeführt"));
    dlg.SubMax(100);
    dlg.SubCaption(QStringLiteral("Tabelle ARTIKEL"));
    dlg.OpCaption(QStringLiteral("/home/anwender/Mandanten/Mandant 1/Daten.fdb"));
    dlg.Show(&parent.window);
    dlg.MainPosition(4);
    dlg.SubPosition(63);
    // The time line is refreshed and pending events are processed so that every label holds its
    // final text before capture.
    dlg.Form()->DisplayMainTime();
    QApplication::processEvents();
    SaveScreenshot(dlg.Form(), QStringLiteral("ProgressDlg"));
    dlg.Close();
}
