/*
 * Builds two pieces that look like the platform's message boxes at run time. InputQueryDlg lays
 * out a fixed-size modal dialog by hand, from top to bottom. It moves a running y coordinate past
 * each widget, so the final height follows the wrapped prompt. Every distance goes through the
 * form's DPI scaling. PrepareTaskDialog only fills a task dialog's caption and main icon from the
 * message kind and leaves the rest to the caller.
 */
#include "services/MirkMsgDlg.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkForms.h"
#include "platform/TaskDialog.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

bool InputQueryDlg(const QString& Prompt, QString& Value, TMsgDlgType Kind, bool YesNo)
{
    QDialog form;
    form.setObjectName(QStringLiteral("InputQueryDlg"));
    form.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
    PrepareForm(&form);
    // Scales a design distance in pixels to the form's DPI, so at 100 % S(16) is 16 and at a
    // larger scale it grows in proportion.
    const auto S = [&form](int n) { return ScaleByDPI(&form, n); };
    const int margin = S(16);
    form.setWindowTitle(MsgDlgCaption(Kind));
    const int clientWidth = S(400);
    // The window colour is set to the palette's Base colour, so the whole client area takes the
    // edit field's background instead of the usual dialog grey.
    form.setAutoFillBackground(true);
    QPalette pal = form.palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::Base));
    form.setPalette(pal);

    // The custom kind has no icon of its own; its prompt starts at the margin.
    int labelLeft = margin;
    if (Kind != TMsgDlgType::mtCustom) {
        auto* image = new QLabel(&form);
        image->setObjectName(QStringLiteral("Image"));
        image->setGeometry(margin, margin, S(32), S(32));
        QImage icon;
        DrawMsgIcon(icon, clNone, Kind, S(32));
        image->setPixmap(QPixmap::fromImage(icon));
        // The prompt starts one icon gap to the right of the image. At 100 %, the image spans
        // 16..47, so right() is 47 and labelLeft becomes 47 + 1 + 16 = 64.
        labelLeft = image->geometry().right() + 1 + S(16);
    }

    auto* label = new QLabel(Prompt, &form);
    label->setObjectName(QStringLiteral("Prompt"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    const int labelWidth = clientWidth - labelLeft - margin;
    // With word wrap on, heightForWidth gives the height of the wrapped prompt at exactly this
    // width, so a long prompt pushes the edit line and buttons down.
    label->setGeometry(labelLeft, margin, labelWidth, label->heightForWidth(labelWidth));
    int y = margin + S(8) + label->height();

    auto* edit = new QLineEdit(&form);
    edit->setObjectName(QStringLiteral("Edit"));
    edit->setMaxLength(255);
    edit->setText(Value);
    edit->selectAll();
    edit->setGeometry(labelLeft, y, clientWidth - labelLeft - margin, edit->sizeHint().height());
    y += S(16) + edit->height();

    const int buttonWidth = S(75);
    const int buttonHeight = S(25);
    auto* okButton = new QPushButton(YesNo ? QStringLiteral("&Ja") : QStringLiteral("OK"), &form);
    okButton->setObjectName(QStringLiteral("OKButton"));
    // The two buttons sit side by side around the horizontal centre, with a gap of S(4) on each
    // side of it.
    okButton->setGeometry(clientWidth / 2 - buttonWidth - S(4), y, buttonWidth, buttonHeight);
    okButton->setDefault(true);
    QObject::connect(okButton, &QPushButton::clicked, &form, &QDialog::accept);
    auto* cancelButton = new QPushButton(YesNo ? QStringLiteral("&Nein") : QStringLiteral("Abbrechen"), &form);
    cancelButton->setObjectName(QStringLiteral("CancelButton"));
    cancelButton->setGeometry(clientWidth / 2 + S(4), y, buttonWidth, buttonHeight);
    // With auto-default off, pressing Enter in the edit line always triggers the default OK button
    // and not the focused one.
    cancelButton->setAutoDefault(false);
    QObject::connect(cancelButton, &QPushButton::clicked, &form, &QDialog::reject);

    // The height is the running y plus the button row and a bottom margin, so it adapts to the
    // prompt's line count.
    form.setFixedSize(clientWidth, y + S(16) + buttonHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        form.move(screen->availableGeometry().center() - form.rect().center());
    edit->setFocus();

    // The dialog is closed by the close button, Escape or Cancel without being accepted, and then
    // Value stays untouched.
    if (form.exec() != QDialog::Accepted)
        return false;
    Value = edit->text();
    return true;
}

void PrepareTaskDialog(TTaskDialog& Dialog, TMsgDlgType Kind)
{
    Dialog.Caption = MsgDlgCaption(Kind);
    switch (Kind) {
    case TMsgDlgType::mtWarning: Dialog.MainIcon = tdiWarning; break;
    case TMsgDlgType::mtError: Dialog.MainIcon = tdiError; break;
    case TMsgDlgType::mtInformation: Dialog.MainIcon = tdiInformation; break;
    // The confirmation kind maps to no stock task-dialog icon. Its desktop icon is converted to an
    // image at the style's large-icon size, and the flag makes the dialog use CustomMainIcon
    // instead of MainIcon.
    case TMsgDlgType::mtConfirmation: {
        const int size = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
        QImage icon;
        IconToBitmap(GetMsgIconHandle(TMsgDlgType::mtConfirmation, size), icon, size, clNone, size);
        Dialog.Flags |= tfUseHiconMain;
        Dialog.CustomMainIcon = QIcon(QPixmap::fromImage(icon));
        break;
    }
    case TMsgDlgType::mtCustom: Dialog.MainIcon = tdiNone; break;
    }
}
