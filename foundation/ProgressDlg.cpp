/*
 * Shows a progress window with up to three bars, their captions, an elapsed and remaining time
 * line, an operation line and a cancel button. TProgressDlg keeps the values, captions and show
 * flags on its own, creates a TProgressForm on Show, lays it out from those flags, and pushes
 * every later change into it. With a parent widget the window is modeless: the parent is disabled,
 * and the setters let events run so the window keeps painting. Without one, Show runs its own
 * modal event loop until Close or a confirmed cancel. Positions are qint64; TProgressBarValue
 * scales them into the int range QProgressBar takes.
 */
#include "foundation/ProgressDlg.h"

#include "foundation/MirkBevel.h"
#include "foundation/MirkColors.h"
#include "foundation/MirkControls.h"
#include "foundation/MirkForms.h"
#include "platform/MessageBoxes.h"
#include "platform/NamedEvent.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <vector>

namespace {
// Also the width of every label, and the base of the dialog width that Layout computes.
constexpr int BarWidth = 343;
constexpr int BarHeight = 16;
constexpr int DlgMargin = 11;
constexpr int TitleLeft = 52;
constexpr int ButtonStripHeight = 43;
// Separates the three parts of the time line.
const QString Blanks = QStringLiteral("      ");

QLabel* NewLabel(QWidget* parent, int width)
{
    auto* label = new QLabel(parent);
    // One line of the label's current font; the constructor sizes the labels again after
    // PrepareForm may have changed that font.
    label->resize(width, label->fontMetrics().height());
    return label;
}

QProgressBar* NewBar(QWidget* parent)
{
    auto* bar = new QProgressBar(parent);
    bar->resize(BarWidth, BarHeight);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

// The named events the windows have set stay open until the process ends, so a process
// that opens the event later still finds it.
std::vector<std::unique_ptr<TNamedEvent>>& OpenEvents()
{
    // A function-local static, so the list is built on first use and its events are released only
    // at process exit; nothing ever removes an entry.
    static std::vector<std::unique_ptr<TNamedEvent>> events;
    return events;
}
}  // namespace

// ---- The window's texts -----------------------------------------------------------------

int ProgressPercent(qint64 Position, qint64 Maximum)
{
    // A zero or negative maximum gives 0%, which also avoids a division by zero.
    if (Maximum <= 0)
        return 0;
    const double x = double(Position) / double(Maximum) * 100.0;
    // Keeps 100% for the real end: 999 of 1000 is 99.9, which would round to 100, so it is held at
    // 99. A position beyond the maximum can still give more than 100.
    if (x > 99.0 && x < 100.0)
        return 99;
    return int(std::nearbyint(x));
}

QString ProgressTimeText(qint64 Position, qint64 Maximum, TDateTime Elapsed, bool& ShowHours)
{
    TDateTime remaining = 0;
    // Remaining time is the remaining units times the elapsed time per unit. For example, 25 of
    // 100 done after 10 s gives 75 × 10 / 25 = 30 s, with milliseconds dropped. With no progress
    // yet, or at the end, it stays 0 and shows "?".
    if (Position > 0 && Maximum > Position) {
        int hour = 0, min = 0, sec = 0, msec = 0;
        DecodeTime(double(Maximum - Position) * Elapsed / double(Position), hour, min, sec, msec);
        remaining = EncodeTime(hour, min, sec, 0);
    }
    // One hour in milliseconds. TDateTime counts days, so both times are multiplied by
    // MSecsPerDay. ShowHours is only ever set, never cleared, so once hours appear the format
    // stays wide for that caller.
    constexpr qint64 hourMs = qint64(MinsPerHour) * SecsPerMin * MSecsPerSec;
    if (qRound64(Elapsed * MSecsPerDay) >= hourMs || qRound64(remaining * MSecsPerDay) >= hourMs)
        ShowHours = true;
    const QString format = ShowHours ? QStringLiteral("hh:nn:ss") : QStringLiteral("nn:ss");
    return QStringLiteral("Verstrichen: ") + FormatDateTime(format, Elapsed) + Blanks +
           QString::number(ProgressPercent(Position, Maximum)) + QStringLiteral("%") + Blanks +
           QStringLiteral("Restzeit: ") + (remaining == 0 ? QStringLiteral("?") : FormatDateTime(format, remaining));
}

QString ProgressCaptionText(const QString& Caption, bool PosInCaption, qint64 Position, qint64 Maximum)
{
    if (!PosInCaption || Maximum <= 0)
        return Caption;
    // The position is shown one-based as the current item: Position 0, Maximum 5 and "Datei" give
    // "Datei 1/5". An empty caption gives just "1/5".
    return Caption + (Caption.isEmpty() ? QString() : QStringLiteral(" ")) + QString::number(Position + 1) +
           QStringLiteral("/") + QString::number(Maximum);
}

bool TProgressBarValue::Scaled() const
{
    return Max > INT_MAX;
}

int TProgressBarValue::BarMax() const
{
    // Once scaled, Max is above INT_MAX, so the bar's maximum is INT_MAX and BarPosition maps into
    // that same range.
    return int(std::clamp<qint64>(Max, INT_MIN, INT_MAX));
}

int TProgressBarValue::BarPosition() const
{
    if (!Scaled())
        return int(std::clamp<qint64>(Position, INT_MIN, INT_MAX));
    // Long double keeps Position × INT_MAX from overflowing. For example, with Max at 2 × INT_MAX,
    // Position 1,000,000 maps to 500,000.
    const long double scaled = std::nearbyint(static_cast<long double>(Position) * INT_MAX / Max);
    return int(std::clamp<long double>(scaled, INT_MIN, INT_MAX));
}

// ---- The window ---------------------------------------------------------------------------

TProgressForm::TProgressForm(bool OnTop)
{
    // CustomizeWindowHint with only the title hint gives a caption without close, minimize or
    // maximize buttons. OnTop is asked for by Show when a parent is given.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (OnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    setWindowTitle(QStringLiteral("Fortschritt"));
    SetWidgetColor(this, clWindow);
    SetDesignFont(this, QStringLiteral("MS Sans Serif"), 11);
    resize(392, 339);

    pTitle = new QWidget(this);
    pTitle->setGeometry(0, 0, 392, 51);
    iHead = new QLabel(pTitle);
    iHead->setGeometry(10, 10, 32, 32);
    lTitle = new QLabel(QStringLiteral("Bitte warten..."), pTitle);
    lTitle->setGeometry(TitleLeft, 11, 285, 40);
    lTitle->setWordWrap(true);
    lTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SetDesignFont(lTitle, QStringLiteral("Segoe UI"), 15);
    QPalette titlePalette = lTitle->palette();
    titlePalette.setColor(QPalette::WindowText, ColorToQColor(9709824));
    lTitle->setPalette(titlePalette);

    Animate = new TAnimate(this);
    Animate->resize(272, 60);
    Animate->SetCommonAVI(TCommonAVI::aviCopyFiles);
    Animate->StopFrame = 34;

    lMain = NewLabel(this, BarWidth);
    lMainTime = NewLabel(this, BarWidth);
    pBarMain = NewBar(this);
    lSub = NewLabel(this, BarWidth);
    pBarSub = NewBar(this);
    lSub2 = NewLabel(this, BarWidth);
    pBarSub2 = NewBar(this);
    lOperation = NewLabel(this, BarWidth);

    pBtns = new QWidget(this);
    // Placed at the bottom of the initial height; Layout moves and widens it once the real size is
    // known.
    pBtns->setGeometry(0, 339 - ButtonStripHeight, 392, ButtonStripHeight);
    MirkBevel1 = new TMirkBevel(pBtns);
    MirkBevel1->SetShape(TBevelShape::bsTopLine);
    MirkBevel1->setGeometry(0, 0, 392, 7);
    btnAbort = new QPushButton(QStringLiteral("Abbrechen"), pBtns);
    btnAbort->setAutoDefault(false);
    btnAbort->setGeometry(392 - 75 - DlgMargin, 10, 75, 25);
    connect(btnAbort, &QPushButton::clicked, this, &TProgressForm::btnAbortClick);

    TimerMainTime = new QTimer(this);
    TimerMainTime->setInterval(1000);
    connect(TimerMainTime, &QTimer::timeout, this, &TProgressForm::DisplayMainTime);

    // Runs before the icon and font steps below, so the icon size is scaled by DPI and the labels
    // are measured in the prepared font.
    PrepareForm(this);
    const int iconSize = ScaleByDPI(this, 32);
    iHead->setPixmap(QPixmap::fromImage(GetMsgIconHandle(TMsgDlgType::mtInformation, iconSize)));
    // Without Segoe UI, the title falls back to a bold Microsoft Sans Serif.
    if (!QFontDatabase::families().contains(QStringLiteral("Segoe UI"))) {
        QFont fallback = lTitle->font();
        fallback.setFamily(QStringLiteral("Microsoft Sans Serif"));
        fallback.setBold(true);
        lTitle->setFont(fallback);
    }
    // The labels take the height of the prepared font.
    for (QLabel* label : {lMain, lMainTime, lSub, lSub2, lOperation})
        label->resize(label->width(), label->fontMetrics().height());
}

TProgressForm::~TProgressForm() = default;

bool TProgressForm::IsMarquee(const QProgressBar* Bar) const
{
    return (Bar == pBarMain && ShowProgressMarquee) || (Bar == pBarSub && ShowSubProgressMarquee) ||
           (Bar == pBarSub2 && ShowSub2ProgressMarquee);
}

// The main bar's int values are also kept for the time line. The position is clamped into 0..max,
// and a negative max clamps it to 0. A marquee bar has its values recorded but keeps its busy
// display.
void TProgressForm::SetBar(QProgressBar* Bar, const TProgressBarValue& Values)
{
    const int max = Values.BarMax();
    const int position = qBound(0, Values.BarPosition(), qMax(max, 0));
    if (Bar == pBarMain) {
        MainBarMax = max;
        MainBarPosition = position;
    }
    if (IsMarquee(Bar))
        return;
    // A range of 0..0 would turn the bar into a busy indicator.
    Bar->setRange(0, qMax(max, 1));
    Bar->setValue(position);
}

void TProgressForm::SetLabelText(QLabel* Label, const QString& Text)
{
    // Elided in the middle to the label's width, so both ends of a long path stay readable.
    Label->setText(Label->fontMetrics().elidedText(Text, Qt::ElideMiddle, Label->width()));
}

void TProgressForm::DisplayMainTime()
{
    // The clock starts at the first display. Layout calls this once when ShowTime is set, and then
    // the one-second timer calls it.
    if (StartTime == 0)
        StartTime = NowDateTime();
    lMainTime->setText(ProgressTimeText(MainBarPosition, MainBarMax, NowDateTime() - StartTime, ShowHours));
}

void TProgressForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The named event is set only on the first show, so hiding and showing again through
    // HideTempBegin and HideTempEnd does not set it twice.
    if (FirstShow) {
        FirstShow = false;
        if (!SetEventName.isEmpty()) {
            auto namedEvent = std::make_unique<TNamedEvent>(SetEventName);
            namedEvent->Set();
            OpenEvents().push_back(std::move(namedEvent));
        }
    }
    // Marquee mode is applied again on every show, including the first one.
    for (QProgressBar* bar : {pBarMain, pBarSub, pBarSub2})
        if (IsMarquee(bar))
            SetMarqueeProgress(bar);
}

void TProgressForm::btnAbortClick()
{
    // Raised for as long as the handler runs and restored on return, even by an exception, so
    // ReleaseForm can tell whether it is being called from inside a handler.
    const QScopedValueRollback<int> inHandler(FHandlerDepth, FHandlerDepth + 1);
    UserCancel = true;
    close();
}

void TProgressForm::reject()
{
    // Escape cancels only when the cancel button is visible; otherwise it leaves the window open.
    if (btnAbort->isVisible())
        btnAbortClick();
}

void TProgressForm::closeEvent(QCloseEvent* event)
{
    const QScopedValueRollback<int> inHandler(FHandlerDepth, FHandlerDepth + 1);
    // While the question is open, a modeless window is hidden and its animation stopped; on "no"
    // both come back and UserCancel is cleared. Once ThreadDone is set by Close, the close goes
    // ahead whatever the answer.
    if (FAskAtClose) {
        const bool modeless = !FIsShowModal;
        const bool animating = Animate->Active();
        if (modeless) {
            hide();
            Animate->SetActive(false);
        }
        const bool yes =
            MessageDlg(QStringLiteral("Wirklich abbrechen?"), TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
        if (!yes && !ThreadDone) {
            if (modeless) {
                show();
                Animate->SetActive(animating);
            }
            UserCancel = false;
            event->ignore();
            return;
        }
    }
    // OnCancel runs only for a user cancel.
    if (UserCancel && OnCancel)
        OnCancel(this);
    event->accept();
    // For the modal window, done emits finished, which ends the loop in Show.
    if (FIsShowModal)
        done(mrCancel);
}

// ---- The component ------------------------------------------------------------------------

TProgressDlg::TProgressDlg(QObject* Owner) : QObject(Owner) {}

TProgressDlg::~TProgressDlg()
{
    // Only a modeless window is closed here, which also re-enables the parent; a modal one is
    // released by Show itself.
    if (FForm && !FForm->FIsShowModal)
        Close();
    ReleaseForm();
}

TProgressBarValue& TProgressDlg::Values(TBar Bar)
{
    // Any value other than bMain and bSub selects the second sub bar, and likewise in the helpers
    // below.
    return Bar == bMain ? FMain : Bar == bSub ? FSub : FSub2;
}

QProgressBar* TProgressDlg::BarOf(TBar Bar) const
{
    return Bar == bMain ? FForm->pBarMain : Bar == bSub ? FForm->pBarSub : FForm->pBarSub2;
}

QLabel* TProgressDlg::LabelOf(TBar Bar) const
{
    return Bar == bMain ? FForm->lMain : Bar == bSub ? FForm->lSub : FForm->lSub2;
}

bool TProgressDlg::PosInCaption(TBar Bar) const
{
    return Bar == bMain ? PosInCaptionMain : Bar == bSub ? PosInCaptionSub : PosInCaptionSub2;
}

void TProgressDlg::RefreshBar(TBar Bar)
{
    if (FForm)
        FForm->SetBar(BarOf(Bar), Values(Bar));
}

void TProgressDlg::RefreshCaption(TBar Bar)
{
    if (FForm)
        TProgressForm::SetLabelText(LabelOf(Bar), ProgressCaptionText(FCaptions[Bar], PosInCaption(Bar),
                                                                      Values(Bar).Position, Values(Bar).Max));
}

void TProgressDlg::KeepAlive()
{
    // Events run only in the modeless case; without a parent, the setters only store and refresh.
    if (FParent)
        QCoreApplication::processEvents();
}

void TProgressDlg::SetMax(TBar Bar, qint64 Max)
{
    // A new maximum also puts the position back to 0.
    Values(Bar) = {Max, 0};
    RefreshBar(Bar);
    KeepAlive();
}

void TProgressDlg::SetPosition(TBar Bar, qint64 Position)
{
    Values(Bar).Position = Position;
    RefreshBar(Bar);
    KeepAlive();
}

void TProgressDlg::SetCaption(TBar Bar, const QString& Text)
{
    FCaptions[Bar] = Text;
    RefreshCaption(Bar);
    KeepAlive();
}

void TProgressDlg::MainCaption(const QString& Text)
{
    SetCaption(bMain, Text);
}
void TProgressDlg::SubCaption(const QString& Text)
{
    SetCaption(bSub, Text);
}
void TProgressDlg::Sub2Caption(const QString& Text)
{
    SetCaption(bSub2, Text);
}

void TProgressDlg::OpCaption(const QString& Text)
{
    FOperation = Text;
    if (FForm)
        TProgressForm::SetLabelText(FForm->lOperation, Text);
    KeepAlive();
}

void TProgressDlg::MainMax(qint64 Max)
{
    SetMax(bMain, Max);
}
void TProgressDlg::SubMax(qint64 Max)
{
    SetMax(bSub, Max);
}
void TProgressDlg::Sub2Max(qint64 Max)
{
    SetMax(bSub2, Max);
}
void TProgressDlg::MainPosition(qint64 Position)
{
    SetPosition(bMain, Position);
}
void TProgressDlg::SubPosition(qint64 Position)
{
    SetPosition(bSub, Position);
}
void TProgressDlg::Sub2Position(qint64 Position)
{
    SetPosition(bSub2, Position);
}

// The steps only count and move the bar; they do not let events run.
void TProgressDlg::MainNext()
{
    ++FMain.Position;
    RefreshBar(bMain);
}

void TProgressDlg::SubNext()
{
    ++FSub.Position;
    RefreshBar(bSub);
}

void TProgressDlg::Sub2Next()
{
    ++FSub2.Position;
    RefreshBar(bSub2);
}

void TProgressDlg::InitBars(qint64 MainMaxValue, qint64 SubMaxValue, qint64 Sub2MaxValue)
{
    MainMax(MainMaxValue);
    SubMax(SubMaxValue);
    Sub2Max(Sub2MaxValue);
}

void TProgressDlg::HideTempBegin()
{
    // The flag stops a second Begin from hiding twice and an End without a Begin from showing the
    // window.
    if (FVisible && FForm && !FHiddenTemp) {
        FHiddenTemp = true;
        FForm->hide();
    }
}

void TProgressDlg::HideTempEnd()
{
    if (FVisible && FForm && FHiddenTemp) {
        FHiddenTemp = false;
        FForm->show();
    }
}

void TProgressDlg::ReleaseForm()
{
    TProgressForm* form = FForm;
    // Cleared before anything is deleted, so a call made while the form goes already sees no form.
    FForm = nullptr;
    FHiddenTemp = false;
    if (!form)
        return;
    // A handler of the window may be what closes the dialog; the window goes once it returned.
    if (form->InHandler()) {
        form->hide();
        form->deleteLater();
    } else {
        delete form;
    }
}

void TProgressDlg::Show(QWidget* ParentFormHandle, bool ResetPos)
{
    // A second Show first closes the window that is open.
    if (FForm)
        Close();
    FParent = ParentFormHandle;
    FVisible = true;
    // The parent stays disabled until Close, or until the catch below undoes it.
    if (FParent)
        FParent->setEnabled(false);
    try {
        FForm = new TProgressForm(FParent != nullptr);
        FForm->SetEventName = SetEventName;
        FForm->ShowProgressMarquee = ShowProgressMarquee;
        FForm->ShowSubProgressMarquee = ShowSubProgressMarquee;
        FForm->ShowSub2ProgressMarquee = ShowSub2ProgressMarquee;
        Layout(ResetPos);
        FForm->OnCancel = OnCancel;
        if (ShowsAnimation())
            FForm->Animate->SetActive(true);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        FForm->move(screen.center() - FForm->rect().center());
    } catch (...) {
        ReleaseForm();
        FVisible = false;
        if (FParent)
            FParent->setEnabled(true);
        throw;
    }

    if (FParent) {
        FForm->show();
        // The modeless window gets one round of events to paint, then Show returns at once.
        QCoreApplication::processEvents();
        return;
    }
    // Modal: a loop of our own that only Close or a confirmed cancel ends, so hiding the
    // window for a while does not end it.
    FForm->FIsShowModal = true;
    FForm->setWindowModality(Qt::ApplicationModal);
    QEventLoop loop;
    // The loop ends on finished, from Close or from a cancel closeEvent, or when the form is
    // destroyed.
    connect(FForm, &QDialog::finished, &loop, &QEventLoop::quit);
    connect(FForm, &QObject::destroyed, &loop, &QEventLoop::quit);
    FForm->show();
    // The loop starts only if the form still exists and is shown after show() has run its
    // handlers.
    if (FForm && FForm->isVisible())
        loop.exec(QEventLoop::DialogExec);
    ReleaseForm();
    FVisible = false;
}

void TProgressDlg::Layout(bool ResetPos)
{
    TProgressForm& f = *FForm;
    // The left edge of everything below the title.
    f.iHead->setVisible(ShowHeadIcon);
    // The left edge of everything below the title is 52 beside the head icon and 10 without it.
    int x = f.lTitle->x();
    if (!ShowHeadIcon) {
        f.lTitle->move(10, f.lTitle->y());
        x = 10;
    }
    for (QWidget* w : std::initializer_list<QWidget*>{f.lMain, f.lMainTime, f.pBarMain, f.lSub, f.pBarSub, f.lSub2,
                                                      f.pBarSub2, f.lOperation})
        w->move(x, w->y());

    if (ResetPos) {
        FMain.Position = 0;
        FSub.Position = 0;
        FSub2.Position = 0;
    }
    TProgressForm::SetLabelText(f.lOperation, FOperation);
    // The main bar and its caption are refreshed in every case; the sub bars only when they are
    // shown.
    f.SetBar(f.pBarMain, FMain);
    RefreshCaption(bMain);
    if (!Caption.isEmpty())
        f.setWindowTitle(Caption);

    int y;
    if (ShowTitle) {
        if (!Title.isEmpty())
            f.lTitle->setText(Title);
        // The title's height follows its word wrap. A title shorter than the icon is centered on
        // it vertically.
        f.lTitle->resize(f.lTitle->width(), f.lTitle->heightForWidth(f.lTitle->width()));
        if (ShowHeadIcon && f.lTitle->height() < f.iHead->height())
            f.lTitle->move(f.lTitle->x(), f.iHead->y() + (f.iHead->height() - f.lTitle->height()) / 2);
        int stripHeight = f.lTitle->geometry().bottom() + 1;
        if (ShowHeadIcon)
            stripHeight = qMax(stripHeight, f.iHead->geometry().bottom() + 1);
        f.pTitle->resize(f.pTitle->width(), stripHeight);
        f.pTitle->show();
        // From here y runs down the window: each placed widget moves to y, and y grows by the
        // widget's height plus its gap.
        y = stripHeight + 16;
    } else {
        f.pTitle->hide();
        y = 16;
    }

    // With the icon this is 52 + 343 + 11 = 406, without it 10 + 343 + 11 = 364; only a wider
    // animation widens it.
    int width = x + f.pBarMain->width() + DlgMargin;
    if (ShowsAnimation()) {
        if (!AviRessource.isEmpty())
            f.Animate->SetResName(AviRessource);
        else
            f.Animate->SetCommonAVI(AviCommon);
        f.Animate->StopFrame = 34;
        width = qMax(width, x + f.Animate->width() + DlgMargin);
        // With the animation in the head, the title is narrowed by the animation's width plus 8,
        // so the animation fits to its right.
        if (AviInHead) {
            f.lTitle->resize(width - f.lTitle->x() - DlgMargin - f.Animate->width() - 8, f.lTitle->height());
        } else {
            f.Animate->move(f.Animate->x(), y);
            y += f.Animate->height() + 16;
        }
    } else {
        f.Animate->hide();
    }
    if (!ShowsAnimation() || !AviInHead)
        f.lTitle->resize(width - f.lTitle->x() - DlgMargin, f.lTitle->height());
    f.pTitle->resize(width, f.pTitle->height());

    const auto place = [&y](QWidget* w, int gap) {
        w->move(w->x(), y);
        w->show();
        y += w->height() + gap;
    };
    if (ShowProgress) {
        place(f.lMain, 3);
        if (ShowTime) {
            place(f.lMainTime, 3);
            f.DisplayMainTime();
            f.TimerMainTime->start();
        } else {
            f.lMainTime->hide();
        }
        place(f.pBarMain, 8);
    } else {
        f.lMain->hide();
        f.lMainTime->hide();
        f.pBarMain->hide();
    }
    const struct {
        bool show;
        TBar bar;
    } subs[] = {{ShowSubProgress, bSub}, {ShowSub2Progress, bSub2}};
    for (const auto& sub : subs) {
        if (sub.show) {
            f.SetBar(BarOf(sub.bar), Values(sub.bar));
            RefreshCaption(sub.bar);
            place(LabelOf(sub.bar), 3);
            place(BarOf(sub.bar), 8);
        } else {
            LabelOf(sub.bar)->hide();
            BarOf(sub.bar)->hide();
        }
    }
    if (ShowOperation)
        place(f.lOperation, 8);
    else
        f.lOperation->hide();
    if (ShowBtnCancel) {
        y += f.pBtns->height();
        f.pBtns->show();
    } else {
        f.pBtns->hide();
        y += 8;
    }
    // Height and width are fixed, so the user cannot resize the window.
    const int height = y + 8;
    f.setFixedSize(width, height);
    // The button strip lies along the bottom edge, the bevel across its top.
    f.pBtns->setGeometry(0, height - f.pBtns->height(), width, f.pBtns->height());
    f.MirkBevel1->resize(width, f.MirkBevel1->height());
    f.btnAbort->move(width - f.btnAbort->width() - DlgMargin, f.btnAbort->y());

    if (ShowsAnimation()) {
        if (AviInHead) {
            f.Animate->move(width - f.Animate->width() - DlgMargin, f.lTitle->y() + 5);
        } else if (f.Animate->width() < f.pBarMain->width()) {
            f.Animate->move(f.pBarMain->x() + (f.pBarMain->width() - f.Animate->width()) / 2, f.Animate->y());
        } else {
            f.Animate->move(x, f.Animate->y());
        }
        f.Animate->raise();
        f.Animate->show();
    }
}

void TProgressDlg::Close()
{
    if (!FForm)
        return;
    // Set first, so a confirmation still open no longer keeps the window on "no".
    FForm->ThreadDone = true;
    if (!FForm->FIsShowModal) {
        // The parent is enabled and brought forward before the window goes.
        if (FParent) {
            FParent->setEnabled(true);
            FParent->activateWindow();
            FParent->raise();
        }
        FVisible = false;
        ReleaseForm();
        return;
    }
    // Without the question, done(mrOk) ends the modal loop in Show, and Show then releases the
    // form.
    FForm->FAskAtClose = false;
    FForm->done(mrOk);
    FVisible = false;
}
