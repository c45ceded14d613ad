#pragma once
// The one seam through which every message box and question of the system passes.
// The application shows real boxes; tests install a scripted service that records
// each request and answers it, so no test ever waits on a modal window.

#include <QString>
#include <functional>

class QWidget;

// The kinds of the platform's message dialog.
enum class TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Buttons as a set of flags.
enum TMsgDlgBtn : unsigned {
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbNoToAll = 1u << 8,
    mbYesToAll = 1u << 9,
    mbHelp = 1u << 10,
    mbClose = 1u << 11,
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr TMsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr TMsgDlgButtons mbOKCancel = mbOK | mbCancel;
constexpr TMsgDlgButtons mbAbortRetryIgnore = mbAbort | mbRetry | mbIgnore;

// The pressed button; the numbers equal the Windows dialog ids (IDOK 1 ... IDNO 7).
enum TModalResult : int {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14,
};

// The result of pressing Button.
TModalResult MsgDlgButtonResult(TMsgDlgBtn button);

struct TMessageRequest {
    TMsgDlgType Kind = TMsgDlgType::mtInformation;
    QString Caption;  // empty: the kind's own caption (or the application title)
    QString Text;
    TMsgDlgButtons Buttons = mbOK;
    TModalResult DefaultResult = mrNone;  // mrNone: the platform's choice
    QWidget* Parent = nullptr;            // nullptr: centred on the screen
};

class TMessageBoxService {
public:
    virtual ~TMessageBoxService() = default;
    // Shows the box modally and returns the pressed button.
    virtual int Show(const TMessageRequest& request) = 0;
};

// The service in use; the real one when none was installed.
TMessageBoxService& MessageBoxService();
// Installs a replacement (not owned); nullptr returns to the real boxes.
void SetMessageBoxService(TMessageBoxService* service);

// The caption the platform gives a kind: "Warnung", "Fehler", "Informationen",
// "Bestätigen"; the application's title for mtCustom.
QString MsgDlgCaption(TMsgDlgType kind);

// The platform's message dialog, centred on the screen.
int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, TModalResult defaultResult = mrNone);
// The platform's plain box: application title as caption, OK only.
void ShowMessage(const QString& text);
