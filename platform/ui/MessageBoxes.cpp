/*
 * Shows message boxes through one replaceable service. MessageDlg and ShowMessage build a request
 * and pass it to whatever MessageBoxService returns: the installed service, or the built-in Qt
 * one. The Qt service builds a QMessageBox from the request and adds the requested buttons in
 * table order, with German captions. It tags each button with its result number, so the clicked
 * button can be read back. The same table also maps a single button flag to its result.
 */
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace {
struct ButtonInfo {
    TMsgDlgBtn Flag;
    TModalResult Result;
    const char* Text;
    QMessageBox::ButtonRole Role;
};

// One row per button flag, in the order the buttons are added. The role tells the style where to
// place each button. mbCancel and mbAbort both read "Abbrechen", but only mbAbort's caption has an
// accelerator.
const ButtonInfo ButtonInfos[] = {
    {mbYes, mrYes, "&Ja", QMessageBox::YesRole},
    {mbNo, mrNo, "&Nein", QMessageBox::NoRole},
    {mbOK, mrOk, "OK", QMessageBox::AcceptRole},
    {mbCancel, mrCancel, "Abbrechen", QMessageBox::RejectRole},
    {mbAbort, mrAbort, "&Abbrechen", QMessageBox::RejectRole},
    {mbRetry, mrRetry, "&Wiederholen", QMessageBox::AcceptRole},
    {mbIgnore, mrIgnore, "&Ignorieren", QMessageBox::AcceptRole},
    {mbAll, mrAll, "&Alle", QMessageBox::YesRole},
    {mbNoToAll, mrNoToAll, "N&ein für alle", QMessageBox::NoRole},
    {mbYesToAll, mrYesToAll, "Ja für a&lle", QMessageBox::YesRole},
    {mbHelp, mrHelp, "&Hilfe", QMessageBox::HelpRole},
    {mbClose, mrClose, "&Schließen", QMessageBox::RejectRole},
};

class QtMessageBoxService final : public TMessageBoxService {
public:
    int Show(const TMessageRequest& request) override
    {
        QMessageBox box(request.Parent);
        switch (request.Kind) {
        case TMsgDlgType::mtWarning: box.setIcon(QMessageBox::Warning); break;
        case TMsgDlgType::mtError: box.setIcon(QMessageBox::Critical); break;
        case TMsgDlgType::mtInformation: box.setIcon(QMessageBox::Information); break;
        case TMsgDlgType::mtConfirmation: box.setIcon(QMessageBox::Question); break;
        case TMsgDlgType::mtCustom: box.setIcon(QMessageBox::NoIcon); break;
        }
        // An empty Caption falls back to the kind's own caption.
        box.setWindowTitle(request.Caption.isEmpty() ? MsgDlgCaption(request.Kind) : request.Caption);
        box.setText(request.Text);
        // Plain text keeps a message with angle brackets as written instead of reading it as rich
        // text.
        box.setTextFormat(Qt::PlainText);
        QAbstractButton* escape = nullptr;
        for (const ButtonInfo& info : ButtonInfos) {
            if (!(request.Buttons & info.Flag))
                continue;
            QPushButton* button = box.addButton(QString::fromUtf8(info.Text), info.Role);
            // The result travels with the button, so after exec the clicked button alone gives the
            // answer.
            button->setProperty("modalResult", int(info.Result));
            if (info.Result == request.DefaultResult)
                box.setDefaultButton(button);
            // Escape goes to Cancel whenever Cancel is in the set, else to the first No or OK
            // added. With mbYesNo, Escape answers mrNo. With mbAbortRetryIgnore, no escape button
            // is chosen here.
            if (info.Result == mrCancel || (!escape && (info.Result == mrNo || info.Result == mrOk)))
                escape = button;
        }
        if (escape)
            box.setEscapeButton(escape);
        box.exec();
        if (QAbstractButton* clicked = box.clickedButton())
            return clicked->property("modalResult").toInt();
        // A box closed without any button counts as Cancel.
        return mrCancel;
    }
};

// Not owned; nullptr means the built-in Qt service.
TMessageBoxService* gService = nullptr;
}  // namespace

// Matches one flag exactly. A combined set such as mbYesNo matches no row and gives mrNone.
TModalResult MsgDlgButtonResult(TMsgDlgBtn button)
{
    for (const ButtonInfo& info : ButtonInfos)
        if (info.Flag == button)
            return info.Result;
    return mrNone;
}

TMessageBoxService& MessageBoxService()
{
    // Built on first use and kept for the rest of the program.
    static QtMessageBoxService real;
    return gService ? *gService : real;
}

void SetMessageBoxService(TMessageBoxService* service)
{
    gService = service;
}

QString MsgDlgCaption(TMsgDlgType kind)
{
    switch (kind) {
    case TMsgDlgType::mtWarning: return QStringLiteral("Warnung");
    case TMsgDlgType::mtError: return QStringLiteral("Fehler");
    case TMsgDlgType::mtInformation: return QStringLiteral("Informationen");
    case TMsgDlgType::mtConfirmation: return QStringLiteral("Bestätigen");
    case TMsgDlgType::mtCustom: break;
    }
    // mtCustom falls back to the application's display name.
    return QApplication::applicationDisplayName();
}

int MessageDlg(const QString& text, TMsgDlgType kind, TMsgDlgButtons buttons, TModalResult defaultResult)
{
    TMessageRequest request;
    request.Kind = kind;
    request.Text = text;
    request.Buttons = buttons;
    request.DefaultResult = defaultResult;
    // Parent and Caption stay at their defaults, so the box has no parent and shows the kind's
    // caption.
    return MessageBoxService().Show(request);
}

void ShowMessage(const QString& text)
{
    TMessageRequest request;
    request.Kind = TMsgDlgType::mtCustom;
    request.Text = text;
    request.Buttons = mbOK;
    // The answer is dropped.
    MessageBoxService().Show(request);
}
