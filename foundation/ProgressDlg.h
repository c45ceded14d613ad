#pragma once
// The progress window of long operations that run on the user-interface thread: a title
// with an icon, an optional animation, a main caption with a bar and a line with the
// elapsed and remaining time, two optional sub-bars, an operation line and "Abbrechen".
//
// TProgressDlg holds the settings and the values; every Show creates the window
// (TProgressForm) anew. With a parent window the window is modeless and the parent is
// disabled until Close (or until the dialog is destroyed, so an exception that unwinds past
// the dialog re-enables the parent too); every setter then lets pending events run, so
// the window repaints while the caller works. Without a parent Show runs the window modally
// and returns when it closed.

#include "platform/Animate.h"
#include "platform/DateTime.h"
#include "platform/NotifyEvent.h"

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class TMirkBevel;

// ---- The window's texts -----------------------------------------------------------------

// The whole percentage of Position in Maximum: 0 for a Maximum of 0 or less; values between
// 99 and 100 show as 99, all others rounded (halves to even).
int ProgressPercent(qint64 Position, qint64 Maximum);
// The time line: "Verstrichen: " elapsed, six blanks, the percentage and "%", six blanks,
// "Restzeit: " and the remaining time ("?" when it is zero). The remaining time is
// (Maximum − Position) × Elapsed / Position, cut to whole seconds of its time of day, zero
// for a Position of 0 or less. Times show as "NN:SS" until either time reaches an hour;
// from then on ShowHours is set and they show as "HH:NN:SS".
QString ProgressTimeText(qint64 Position, qint64 Maximum, TDateTime Elapsed, bool& ShowHours);
// The caption of a bar: Caption; with PosInCaption and a Maximum above 0 followed by a
// blank (none after an empty caption) and "Position + 1/Maximum".
QString ProgressCaptionText(const QString& Caption, bool PosInCaption, qint64 Position, qint64 Maximum);

// The values of one bar as the caller set them, and as the bar shows them: a maximum above
// 2,147,483,647 becomes that number and each position is scaled to it, rounded.
struct TProgressBarValue {
    qint64 Max = 0;
    qint64 Position = 0;
    bool Scaled() const;
    int BarMax() const;
    int BarPosition() const;
};

// ---- The window ---------------------------------------------------------------------------

class TProgressForm : public QDialog {
    Q_OBJECT
public:
    explicit TProgressForm(bool OnTop);
    ~TProgressForm() override;

    QWidget* pTitle;
    QLabel* iHead;
    QLabel* lTitle;
    TAnimate* Animate;
    QLabel* lMain;
    QLabel* lMainTime;
    QProgressBar* pBarMain;
    QLabel* lSub;
    QProgressBar* pBarSub;
    QLabel* lSub2;
    QProgressBar* pBarSub2;
    QLabel* lOperation;
    QWidget* pBtns;
    TMirkBevel* MirkBevel1;
    QPushButton* btnAbort;
    QTimer* TimerMainTime;

    TDateTime StartTime = 0;
    bool FirstShow = true;
    bool ShowHours = false;
    bool UserCancel = false;
    bool ThreadDone = false;
    bool FAskAtClose = true;
    bool FIsShowModal = false;
    bool ShowProgressMarquee = false;
    bool ShowSubProgressMarquee = false;
    bool ShowSub2ProgressMarquee = false;
    QString SetEventName;
    TNotifyEvent OnCancel;
    // The main bar's values as the bar shows them (the time line reads them).
    int MainBarMax = 0;
    int MainBarPosition = 0;

    // Refreshes the time line from the main bar.
    void DisplayMainTime();
    // Shows Values on Bar unless the bar runs as a marquee.
    void SetBar(QProgressBar* Bar, const TProgressBarValue& Values);
    // Puts Text into Label, shortened in the middle to fit its width.
    static void SetLabelText(QLabel* Label, const QString& Text);
    // True while one of the window's own handlers runs (the window must not be freed then).
    bool InHandler() const { return FHandlerDepth > 0; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Escape: the same as "Abbrechen".
    void reject() override;

private:
    void btnAbortClick();
    bool IsMarquee(const QProgressBar* Bar) const;

    int FHandlerDepth = 0;
};

// ---- The component ------------------------------------------------------------------------

class TProgressDlg : public QObject {
    Q_OBJECT
public:
    explicit TProgressDlg(QObject* Owner = nullptr);
    // Closes a window that is still shown, so the parent is enabled again.
    ~TProgressDlg() override;

    QString Title;    // empty: "Bitte warten..."
    QString Caption;  // empty: "Fortschritt"
    bool ShowTime = false;
    bool ShowProgress = true;
    bool ShowSubProgress = false;
    bool ShowSub2Progress = false;
    bool ShowProgressMarquee = false;
    bool ShowSubProgressMarquee = false;
    bool ShowSub2ProgressMarquee = false;
    bool ShowOperation = false;
    bool ShowTitle = false;
    bool ShowBtnCancel = true;
    TCommonAVI AviCommon = TCommonAVI::aviNone;
    QString AviRessource;  // an animation resource of the program; wins over AviCommon
    bool PosInCaptionMain = false;
    bool PosInCaptionSub = false;
    bool PosInCaptionSub2 = false;
    bool ShowHeadIcon = true;
    bool AviInHead = false;
    QString SetEventName;   // the named event set when the window first shows
    TNotifyEvent OnCancel;  // called with the window as sender after the user cancelled

    // Builds, lays out and shows the window. With ParentFormHandle modeless (the parent is
    // disabled until Close); without, modal: returns when the window closed.
    void Show(QWidget* ParentFormHandle = nullptr, bool ResetPos = true);
    void Close();
    bool Visible() const { return FVisible; }

    void MainCaption(const QString& Text);
    void SubCaption(const QString& Text);
    void Sub2Caption(const QString& Text);
    void OpCaption(const QString& Text);
    // Sets the maximum; the position returns to 0.
    void MainMax(qint64 Max);
    void SubMax(qint64 Max);
    void Sub2Max(qint64 Max);
    void MainPosition(qint64 Position);
    void SubPosition(qint64 Position);
    void Sub2Position(qint64 Position);
    void MainNext();
    void SubNext();
    void Sub2Next();
    void InitBars(qint64 MainMaxValue, qint64 SubMaxValue, qint64 Sub2MaxValue);
    qint64 GetMainMax() const { return FMain.Max; }

    // Hide the window for a while (another dialog needs the screen) and show it again;
    // only while Visible.
    void HideTempBegin();
    void HideTempEnd();

    // The window between Show and Close; nullptr otherwise.
    TProgressForm* Form() const { return FForm; }

private:
    enum TBar { bMain, bSub, bSub2 };
    TProgressBarValue& Values(TBar Bar);
    QProgressBar* BarOf(TBar Bar) const;
    QLabel* LabelOf(TBar Bar) const;
    bool PosInCaption(TBar Bar) const;
    void RefreshBar(TBar Bar);
    void RefreshCaption(TBar Bar);
    void SetMax(TBar Bar, qint64 Max);
    void SetPosition(TBar Bar, qint64 Position);
    void SetCaption(TBar Bar, const QString& Text);
    // Lets pending events run when the window is modeless.
    void KeepAlive();
    // An animation is chosen: a system one or a resource of the program.
    bool ShowsAnimation() const { return AviCommon != TCommonAVI::aviNone || !AviRessource.isEmpty(); }
    void Layout(bool ResetPos);
    void ReleaseForm();

    QString FCaptions[3];
    QString FOperation;
    TProgressBarValue FMain, FSub, FSub2;
    QPointer<QWidget> FParent;
    bool FVisible = false;
    bool FHiddenTemp = false;
    QPointer<TProgressForm> FForm;
};
