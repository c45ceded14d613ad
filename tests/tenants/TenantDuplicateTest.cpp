/*
 * Drives the duplicate-tenant dialog through its modal loop and checks which copy choice it offers
 * and hands back. RunForm arms a callback before exec, so each test's lambda acts on the shown
 * form and ends exec with a button click, giving Accepted or Rejected. For a local tenant the
 * folder copy is enabled and preselected. With UseServer set before exec, the folder copy is
 * disabled, no option is preselected and the info link raises one scripted information box.
 */
#include "tenants/TenantDuplicate.h"
#include "services/MirkLinkLabel.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <QPushButton>
#include <QRadioButton>
#include <QTest>

namespace {
int RunForm(TTenantDuplicateDlg& dlg, const std::function<void(TTenantDuplicateDlg&)>& drive)
{
    // The callback must be armed before exec, because exec does not return until a click inside
    // the lambda ends the dialog.
    WhenModalShows<TTenantDuplicateDlg>(drive);
    return dlg.exec();
}
}  // namespace

TEST(TenantDuplicate, LocalTenantOffersTheFolderCopyChosenAtFirst)
{
    TTenantDuplicateDlg dlg;
    const int result = RunForm(dlg, [](TTenantDuplicateDlg& form) {
        EXPECT_EQ(form.windowTitle(), QStringLiteral("Mandat duplizieren"));
        EXPECT_TRUE(form.rbCopyDB->isEnabled());
        EXPECT_TRUE(form.rbCopyDB->isChecked());
        EXPECT_FALSE(form.lUseServerInfo->isVisible());
        SaveScreenshot(&form, QStringLiteral("TenantDuplicate"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(dlg.CopyDB());

    // Each case gets a fresh dialog, because CopyDB reads back the choice a dialog was left with
    // after its exec.
    TTenantDuplicateDlg linkOnly;
    EXPECT_EQ(RunForm(linkOnly,
                      [](TTenantDuplicateDlg& form) {
                          // The click lands 6 pixels in from the left edge at mid-height, which is
                          // on the radio button whatever the width of its label; choosing this
                          // option makes CopyDB false.
                          QTest::mouseClick(form.RadioButton1, Qt::LeftButton, {},
                                            QPoint(6, form.RadioButton1->height() / 2));
                          QTest::mouseClick(form.btnOK, Qt::LeftButton);
                      }),
              QDialog::Accepted);
    EXPECT_FALSE(linkOnly.CopyDB());

    TTenantDuplicateDlg cancelled;
    // Button1 ends exec with Rejected, and nothing is read back from this dialog.
    EXPECT_EQ(RunForm(cancelled, [](TTenantDuplicateDlg& form) { QTest::mouseClick(form.Button1, Qt::LeftButton); }),
              QDialog::Rejected);
}

TEST(TenantDuplicate, ServerTenantOffersTheLinkOnlyAndExplainsWhy)
{
    TScriptedMessageBoxes boxes;
    // One OK answer is queued for the single information box that the link raises.
    boxes.Answer(mrOk);
    TTenantDuplicateDlg dlg;
    // The flag is set before exec, so the form already shows the server state when the lambda
    // inspects it.
    dlg.UseServer = true;
    const int result = RunForm(dlg, [](TTenantDuplicateDlg& form) {
        EXPECT_FALSE(form.rbCopyDB->isEnabled());
        EXPECT_FALSE(form.rbCopyDB->isChecked());
        EXPECT_FALSE(form.RadioButton1->isChecked());
        EXPECT_TRUE(form.lUseServerInfo->isVisible());
        SaveScreenshot(&form, QStringLiteral("TenantDuplicate-Server"));
        // The signal is emitted directly with the link text instead of clicking inside the label.
        emit form.lUseServerInfo->linkActivated(QStringLiteral("Warum kann das nicht ausgewählt werden?"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // OK still accepts with no option chosen, and CopyDB is then false.
    EXPECT_FALSE(dlg.CopyDB());
    // Exactly one box is expected: the information box, with only an OK button and a text that
    // mentions the server.
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtInformation);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
    EXPECT_TRUE(boxes.Shown[0].Text.contains(QStringLiteral("Server")));
}
