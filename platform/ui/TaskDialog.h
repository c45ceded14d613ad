#pragma once
// The platform's task dialog as this system uses it: a caption, a main icon, a main
// instruction, the text, optional expanded information behind a "Details" switch, the
// common buttons and custom buttons, shown as command links when asked for. Custom
// buttons answer with their own result numbers, 100 for the first, 101 for the second...
//
// Showing goes through one replaceable service, like the message boxes: the application
// shows a real window; tests install a scripted service that records the dialog and
// answers it, so no test waits on a modal window.

#include "platform/MessageBoxes.h"

#include <QDialog>
#include <QIcon>
#include <QList>
#include <QString>

class QAbstractButton;
class QLabel;
class QToolButton;

enum TTaskDialogIcon { tdiNone, tdiWarning, tdiError, tdiInformation, tdiShield };

// Flags as a set.
enum TTaskDialogFlag : unsigned {
    tfUseHiconMain = 1u << 0,             // the main icon is CustomMainIcon
    tfUseCommandLinks = 1u << 1,          // custom buttons show as command links
    tfAllowDialogCancellation = 1u << 2,  // Escape and the close box cancel without a Cancel button
    tfExpandedByDefault = 1u << 3,        // the expanded information shows at once
};
using TTaskDialogFlags = unsigned;

// The common buttons as a set.
enum TTaskDialogCommonButton : unsigned {
    tcbOk = 1u << 0,
    tcbYes = 1u << 1,
    tcbNo = 1u << 2,
    tcbCancel = 1u << 3,
    tcbRetry = 1u << 4,
    tcbClose = 1u << 5,
};
using TTaskDialogCommonButtons = unsigned;

// The first result number of the custom buttons.
constexpr int TaskDialogFirstButtonResult = 100;

struct TTaskDialogButtonItem {
    QString Caption;
    QString CommandLinkHint;  // the second line of a command link
    int ModalResult = TaskDialogFirstButtonResult;
    bool Default = false;
};

class TTaskDialog {
public:
    QString Caption;  // the window title; empty: the application's title
    QString Title;    // the main instruction above the text
    QString Text;
    QString ExpandedText;         // shown behind the "Details" switch when not empty
    QString ExpandButtonCaption;  // empty: "Details einblenden" / "Details ausblenden"
    TTaskDialogIcon MainIcon = tdiInformation;
    QIcon CustomMainIcon;  // with tfUseHiconMain
    TTaskDialogFlags Flags = tfAllowDialogCancellation;
    TTaskDialogCommonButtons CommonButtons = tcbOk | tcbCancel;
    TModalResult DefaultButton = mrNone;  // a common button to take Enter
    QList<TTaskDialogButtonItem> Buttons;

    // Set by Execute: the result number of the pressed button (mrCancel when cancelled).
    int ModalResult = mrNone;

    // Adds a custom button whose result is 100 + its index.
    TTaskDialogButtonItem& AddButton(const QString& Caption, const QString& CommandLinkHint = {});

    // Shows the dialog modally through the service; true when it was shown (the pressed
    // button is in ModalResult).
    bool Execute(QWidget* Parent = nullptr);
};

class TTaskDialogService {
public:
    virtual ~TTaskDialogService() = default;
    // Shows the dialog and returns the result number of the pressed button.
    virtual int Show(const TTaskDialog& dialog, QWidget* parent) = 0;
};

// The service in use; the real one when none was installed.
TTaskDialogService& TaskDialogService();
// Installs a replacement (not owned); nullptr returns to the real windows.
void SetTaskDialogService(TTaskDialogService* service);

// The result of a common button.
TModalResult TaskDialogCommonResult(TTaskDialogCommonButton button);

// The window the real service shows, built from a dialog's settings. Tests build it
// directly to look at it and press its buttons.
class TTaskDialogForm : public QDialog {
    Q_OBJECT
public:
    explicit TTaskDialogForm(const TTaskDialog& dialog, QWidget* parent = nullptr);

    QLabel* IconLabel = nullptr;   // nullptr without a main icon
    QLabel* TitleLabel = nullptr;  // nullptr without a main instruction
    QLabel* TextLabel = nullptr;
    QToolButton* ExpandButton = nullptr;  // nullptr without expanded information
    QLabel* ExpandedLabel = nullptr;
    QList<QAbstractButton*> CustomButtons;  // in the order of the dialog's Buttons
    QList<QAbstractButton*> CommonButtons;  // left to right

    // The pressed button's result number; mrCancel when cancelled.
    int Result() const { return FResult; }
    void SetExpanded(bool expanded);

protected:
    void reject() override;

private:
    void Press(int result);

    bool FCancellable = false;
    QString FExpandCaption;
    QString FCollapseCaption;
    int FResult = mrCancel;
};
