/*
 * Tests TChangePwDlg, where a password is entered twice. OK checks the entry; on success the form
 * hands back Password and a bcrypt hash, and on a refusal it shows exactly one error box and stays
 * open. RunForm registers a driver with WhenModalShows and then calls exec, so every click happens
 * inside the modal loop. Each result is read from exec's return value and from the dialog's fields
 * afterwards. TScriptedMessageBoxes records every box and answers it in place of a user.
 */
#include "tenants/ChangePw.h"
#include "foundation/MirkCrypt.h"
#include "tenants/DlgButtonPanel.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Shows the form modally with Drive acting on it; the form's result.
int RunForm(TChangePwDlg& dlg, const std::function<void(TChangePwDlg&)>& drive)
{
    // The driver has to be registered before exec, because exec blocks until the form closes.
    WhenModalShows<TChangePwDlg>(drive);
    return dlg.exec();
}

void Enter(TChangePwDlg& dlg, const QString& first, const QString& second)
{
    // Both fields are cleared first, so typing replaces any earlier text instead of adding to it.
    dlg.ePw->clear();
    dlg.ePw2->clear();
    QTest::keyClicks(dlg.ePw, first);
    QTest::keyClicks(dlg.ePw2, second);
}

}  // namespace

TEST(ChangePw, OkHandsBackThePasswordAndItsBcryptHash)
{
    TScriptedMessageBoxes boxes;
    TChangePwDlg dlg;
    // With the password required, the same entry in both fields is the only way through the
    // checks.
    dlg.PasswordRequired = true;
    const int result = RunForm(dlg, [](TChangePwDlg& form) {
        Enter(form, QStringLiteral("Neu-123"), QStringLiteral("Neu-123"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_EQ(dlg.Password, QStringLiteral("Neu-123"));
    // Receives any message from CheckPasswordHash; these checks look only at its boolean result.
    QString error;
    // The "$2a$" prefix marks a bcrypt hash with its version tag.
    EXPECT_TRUE(dlg.PasswordHash().startsWith(QStringLiteral("$2a$")));
    EXPECT_TRUE(CheckPasswordHash(QStringLiteral("Neu-123"), dlg.PasswordHash(), error));
    // The check is case-sensitive: "neu-123" differs from "Neu-123" by one letter's case and
    // fails.
    EXPECT_FALSE(CheckPasswordHash(QStringLiteral("neu-123"), dlg.PasswordHash(), error));
}

// Each refused entry shows its message and keeps the form open with nothing handed back.
TEST(ChangePw, RefusedEntriesKeepTheFormOpen)
{
    // One refusal per case: which options are set, what goes into each field, and the error text
    // expected.
    struct TCase {
        bool Required;
        bool NumbersOnly;
        int FixedLength;
        QString First, Second;
        QString Message;
    };
    // The cases, in order: empty first field, empty second field, two different entries, an empty
    // second field when no password is required (treated as a mismatch, not as a missing field),
    // and three digits where exactly four are needed.
    const QList<TCase> cases = {
        {true, false, 0, QString(), QString(), U("Bitte füllen Sie das Feld \"Passwort\" aus.")},
        {true, false, 0, QStringLiteral("abc"), QString(),
         U("Bitte füllen Sie das Feld \"Passwort wiederholen\" aus.")},
        {true, false, 0, QStringLiteral("abc"), QStringLiteral("abd"),
         U("Die Angaben \"Passwort\" und \"Passwort wiederholen\" unterscheiden sich, müssen aber gleich sein.")},
        {false, false, 0, QStringLiteral("abc"), QString(),
         U("Die Angaben \"Passwort\" und \"Passwort wiederholen\" unterscheiden sich, müssen aber gleich sein.")},
        {true, true, 4, QStringLiteral("123"), QStringLiteral("123"), U("\"Passwort\" muss genau 4 Stellen besitzen.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        TScriptedMessageBoxes boxes;
        TChangePwDlg dlg;
        dlg.PasswordRequired = c.Required;
        dlg.NumbersOnly = c.NumbersOnly;
        dlg.FixedLength = c.FixedLength;
        // Preset so the test can prove that a refusal leaves the earlier value untouched.
        dlg.Password = QStringLiteral("vorher");
        bool stayed = false;
        // The single error box is answered with OK, which returns control to the still-open form.
        boxes.Answer(mrOk);
        const int result = RunForm(dlg, [&](TChangePwDlg& form) {
            Enter(form, c.First, c.Second);
            QTest::mouseClick(form.btnOK, Qt::LeftButton);
            // Read right after the click, while the modal loop is still running, to show that the
            // refusal kept the form on screen.
            stayed = form.isVisible();
        });
        EXPECT_TRUE(stayed);
        // No OK click got through the checks, so the form's result is Rejected.
        EXPECT_EQ(result, QDialog::Rejected);
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, c.Message);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
        EXPECT_EQ(dlg.Password, QStringLiteral("vorher"));
        EXPECT_TRUE(dlg.PasswordHash().isEmpty());
    }
}

TEST(ChangePw, EmptyPasswordAllowedWhenNotRequired)
{
    TScriptedMessageBoxes boxes;
    TChangePwDlg dlg;
    dlg.Password = QStringLiteral("alt");
    // With PasswordRequired left at its default and both fields empty, OK is accepted and clears
    // the earlier password.
    const int result = RunForm(dlg, [](TChangePwDlg& form) { QTest::mouseClick(form.btnOK, Qt::LeftButton); });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_TRUE(dlg.Password.isEmpty());
    // An empty password yields no hash at all.
    EXPECT_TRUE(dlg.PasswordHash().isEmpty());
}

TEST(ChangePw, DigitsOnlyAndFixedLengthLimitTheFields)
{
    TScriptedMessageBoxes boxes;
    TChangePwDlg dlg;
    dlg.NumbersOnly = true;
    dlg.FixedLength = 4;
    const int result = RunForm(dlg, [](TChangePwDlg& form) {
        // Letters are dropped and input stops at four digits: "12a3456" keeps 1, 2, 3 and 4, and
        // "1x2y34" keeps 1234 as well.
        QTest::keyClicks(form.ePw, QStringLiteral("12a3456"));
        QTest::keyClicks(form.ePw2, QStringLiteral("1x2y34"));
        EXPECT_EQ(form.ePw->text(), QStringLiteral("1234"));
        EXPECT_EQ(form.ePw2->text(), QStringLiteral("1234"));
        QTest::mouseClick(form.btnOK, Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(dlg.Password, QStringLiteral("1234"));

    // Without a length the design limit of 50 characters is lifted as well.
    TChangePwDlg free;
    // A form with no FixedLength takes all 80 characters typed.
    RunForm(free, [](TChangePwDlg& form) {
        const QString text(80, u'x');
        QTest::keyClicks(form.ePw, text);
        EXPECT_EQ(form.ePw->text(), text);
    });
}

TEST(ChangePw, CancelAndCloseBoxLeaveTheResultsAlone)
{
    TScriptedMessageBoxes boxes;
    // Covers both the Cancel button (Button1) and closing the window.
    for (const bool closeBox : {false, true}) {
        TChangePwDlg dlg;
        dlg.Password = QStringLiteral("alt");
        const int result = RunForm(dlg, [closeBox](TChangePwDlg& form) {
            Enter(form, QStringLiteral("neu"), QStringLiteral("neu"));
            if (closeBox)
                form.close();
            else
                QTest::mouseClick(form.Button1, Qt::LeftButton);
        });
        EXPECT_EQ(result, QDialog::Rejected);
        EXPECT_EQ(dlg.Password, QStringLiteral("alt"));
        // Both ways out leave Password as it was and hand back no hash.
        EXPECT_TRUE(dlg.PasswordHash().isEmpty());
    }
}

TEST(ChangePw, ShowPlainTextAndInfoText)
{
    TChangePwDlg dlg;
    RunForm(dlg, [](TChangePwDlg& form) {
        // With no InfoText set, the info label stays hidden.
        EXPECT_FALSE(form.lInfoText->isVisible());
        EXPECT_EQ(form.ePw->echoMode(), QLineEdit::Password);
        EXPECT_EQ(form.ePw2->echoMode(), QLineEdit::Password);
        // One click on the checkbox shows both fields in plain text.
        QTest::mouseClick(form.cbShowPw, Qt::LeftButton);
        EXPECT_EQ(form.ePw->echoMode(), QLineEdit::Normal);
        EXPECT_EQ(form.ePw2->echoMode(), QLineEdit::Normal);
    });
    TChangePwDlg withInfo;
    withInfo.InfoText = U("Ihr Administrator hat festgelegt, dass Sie ein neues Passwort vergeben müssen. Bitte "
                          "geben Sie es zweimal ein.");
    // The height of the first form, which had no info text, is the baseline for the taller form
    // below.
    int shortHeight = dlg.height();
    RunForm(withInfo, [&](TChangePwDlg& form) {
        EXPECT_TRUE(form.lInfoText->isVisible());
        EXPECT_EQ(form.lInfoText->text(), form.InfoText);
        // The info text must add more than 30 px of height.
        EXPECT_GT(form.height(), shortHeight + 30);
        // The main panel must end above the toolbar, so the longer text does not run under the
        // buttons.
        EXPECT_LE(form.pMain->geometry().bottom(), form.pToolbar->geometry().top());
        Enter(form, QStringLiteral("geheim"), QStringLiteral("geheim"));
        SaveScreenshot(&form, QStringLiteral("ChangePw"));
    });
}
