/*
 * Runs the password prompt modally, set up from TPassDlg's fields, and copies the typed password
 * and the store-password choice back. Execute returns true when the user confirms with OK. It also
 * returns true without showing anything when no password is set and ShowIfEmpty is off.
 */
#include "services/PassDlg.h"

#include "platform/MessageBoxes.h"
#include "services/MirkButton.h"
#include "services/Pass.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

TPassDlg::TPassDlg(QObject* owner) : QObject(owner) {}

bool TPassDlg::Execute()
{
    if (!ShowIfEmpty && Password.isEmpty())
        return true;

    // The unique_ptr deletes the form when Execute returns, after its results have been read.
    auto form = std::make_unique<TPassForm>(QApplication::activeWindow());
    form->FPassDlg = this;
    if (!Caption.isEmpty())
        form->setWindowTitle(Caption);
    else if (UseAppTitle)
        form->setWindowTitle(QApplication::applicationDisplayName());
    else
        form->setWindowTitle(QStringLiteral("Passwortabfrage"));

    // The explanation takes the height of its wrapped text; the lower block the height
    // of its rows.
    form->lInfo->setText(Info);
    const int infoWidth = form->lInfo->width();
    // With an empty Info, the label collapses to zero height and the lower block moves up.
    const int infoHeight = Info.isEmpty() ? 0 : form->lInfo->heightForWidth(infoWidth);
    form->lInfo->resize(infoWidth, infoHeight);
    const int bottom =
        ShowStorePassword ? form->cbStorePassword->geometry().bottom() + 1 : form->ePass->geometry().bottom() + 1;
    // Example: with the check box, its bottom 85 plus 1 plus 20 plus the 48-high button row give
    // 154. Without it, the field's bottom 57 plus 1 gives 126.
    const int bottomHeight = bottom + 20 + form->pDlgBtns->height();
    const int infoBottom = form->lInfo->y() + form->lInfo->height();
    const int width = form->width();
    form->setFixedSize(width, infoBottom + bottomHeight);
    form->pBottom->setGeometry(0, infoBottom, width, bottomHeight);
    // Keeps the button row at the bottom of the resized lower block.
    form->pDlgBtns->move(0, bottomHeight - form->pDlgBtns->height());

    form->lPasswordName->setText(PasswordName.isEmpty() ? QStringLiteral("Passwort") : PasswordName);
    form->lPasswordName->adjustSize();
    // Places the mark 8 right of the label once the label has its new width.
    form->lFalsch->move(form->lPasswordName->x() + form->lPasswordName->width() + 8, form->lFalsch->y());

    form->cbStorePassword->setText(StorePasswordCaption.isEmpty() ? QStringLiteral("Passwort speichern")
                                                                  : StorePasswordCaption);
    // The help button shows only when there is help text and the check box is visible.
    form->btnStorePasswordHelp->setVisible(!StorePasswordHelp.isEmpty() && ShowStorePassword);
    form->FStorePasswordHelp = StorePasswordHelp;

    form->Check = Check;
    form->Pass = Password;
    form->lFalsch->setVisible(ShowPassIsWrong);
    form->cbStorePassword->setChecked(StorePassword);
    form->cbStorePassword->setVisible(ShowStorePassword);

    const int result = form->exec();
    // Both values are read even after a cancel, so StorePassword takes the box's state either way.
    PasswordTyped = form->ePass->text();
    StorePassword = form->cbStorePassword->isChecked();
    return result == mrOk;
}
