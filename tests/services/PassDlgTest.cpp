/*
 * Tests TPassDlg, which shows a TPassForm modally and compares the entry with Password, either as
 * plain text or, with UsePwHash, against a bcrypt hash. Each test sets the dialog's fields and
 * hands RunPass a callback that drives the form while Execute blocks. It then checks Execute's
 * result and the fields written back, PasswordTyped and StorePassword. The cases cover the
 * shortcut for an empty password, matching, the lFalsch mark, the ways to close the form, the
 * caption, texts, geometry, the store-password help and screenshots.
 */
#include "services/PassDlg.h"
#include "foundation/MirkCrypt.h"
#include "services/MirkButton.h"
#include "services/Pass.h"
#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace {
// Long enough to wrap: the layout test expects at least two lines of it at a width of 239.
const QString InfoText = U("Die Funktion \"Mandant löschen\" ist mit einem Passwort geschützt. Wenn Sie kein "
                           "Passwort besitzen, fragen Sie Ihren Systemadministrator danach.");

// Runs Execute with Drive acting on the form once it shows.
bool RunPass(TPassDlg& dlg, const std::function<void(TPassForm&)>& drive)
{
    // The callback must be registered before Execute, since Execute does not return until the form
    // closes.
    WhenModalShows<TPassForm>(drive);
    return dlg.Execute();
}

void Type(TPassForm& form, const QString& text)
{
    // keyClicks sends key events as a user would, so whatever the form does on typing, such as
    // hiding lFalsch, runs too.
    QTest::keyClicks(form.ePass, text);
}

void ClickOK(TPassForm& form)
{
    QTest::mouseClick(form.btnOK, Qt::LeftButton);
}

// Scans the visible top-level widgets for a TPassForm, which tells an Execute that returned
// without a form from one that showed it.
bool AnyPassFormOpen()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<TPassForm*>(widget) && widget->isVisible())
            return true;
    return false;
}
}  // namespace

// With no Password and ShowIfEmpty false, Execute grants at once; the values set beforehand prove
// that it wrote nothing back.
TEST(PassDlg, EmptyPasswordGrantsWithoutAForm)
{
    TPassDlg dlg;
    dlg.PasswordTyped = QStringLiteral("vorher");
    dlg.StorePassword = true;
    EXPECT_TRUE(dlg.Execute());
    EXPECT_FALSE(AnyPassFormOpen());
    EXPECT_EQ(dlg.PasswordTyped, QStringLiteral("vorher"));
    EXPECT_TRUE(dlg.StorePassword);

    TPassDlg hashed;  // an empty hash is no password either
    hashed.UsePwHash = true;
    EXPECT_TRUE(hashed.Execute());
}

TEST(PassDlg, Defaults)
{
    TPassDlg dlg;
    EXPECT_TRUE(dlg.Check);
    EXPECT_FALSE(dlg.UseAppTitle);
    EXPECT_FALSE(dlg.UsePwHash);
    EXPECT_FALSE(dlg.ShowIfEmpty);
    EXPECT_FALSE(dlg.ShowStorePassword);
    EXPECT_TRUE(dlg.Caption.isEmpty());
    EXPECT_EQ(dlg.FixedLength, 0);
}

// Plain and bcrypt comparison: what the user types, whether OK closes the form.
TEST(PassDlg, ComparesPlainAndHashedPasswords)
{
    // A hashed Password must match only its exact plain text; a malformed hash, or plain text
    // stored where a hash is expected, never matches. The empty cases set ShowIfEmpty so that the
    // form appears at all, and then only an empty entry passes.
    const QString hash = MakePasswordHash(QStringLiteral("Geheim1"));
    const struct {
        const char* what;
        bool usePwHash;
        QString password;
        bool showIfEmpty;
        const char* typed;
        bool accepted;
    } cases[] = {
        {"plain right", false, QStringLiteral("Geheim1"), false, "Geheim1", true},
        {"plain wrong", false, QStringLiteral("Geheim1"), false, "geheim2", false},
        {"plain other case", false, QStringLiteral("Geheim1"), false, "GEHEIM1", false},
        {"plain empty entry", false, QStringLiteral("Geheim1"), false, "", false},
        {"plain trailing blank", false, QStringLiteral("Geheim1"), false, "Geheim1 ", false},
        {"hash right", true, hash, false, "Geheim1", true},
        {"hash wrong", true, hash, false, "Geheim", false},
        {"hash other case", true, hash, false, "geheim1", false},
        {"malformed hash", true, QStringLiteral("$2b$04$kaputt"), false, "Geheim1", false},
        {"hash as plain text", true, QStringLiteral("Geheim1"), false, "Geheim1", false},
        {"empty plain, empty entry", false, QString(), true, "", true},
        {"empty plain, typed", false, QString(), true, "x", false},
        {"empty hash, empty entry", true, QString(), true, "", true},
        {"empty hash, typed", true, QString(), true, "x", false},
    };
    for (const auto& c : cases) {
        TPassDlg dlg;
        dlg.UsePwHash = c.usePwHash;
        dlg.Password = c.password;
        dlg.ShowIfEmpty = c.showIfEmpty;
        bool closed = false, marked = false;
        // Starts non-empty so that the later check for an empty field proves the field was
        // cleared.
        QString fieldAfter = QStringLiteral("unchanged");
        const bool result = RunPass(dlg, [&](TPassForm& form) {
            EXPECT_FALSE(form.lFalsch->isVisible()) << c.what;
            Type(form, U(c.typed));
            ClickOK(form);
            // Read right after the click: an accepted entry has already hidden the form, while a
            // refused one leaves it open.
            closed = !form.isVisible();
            marked = form.lFalsch->isVisible();
            fieldAfter = form.ePass->text();
        });
        EXPECT_EQ(result, c.accepted) << c.what;
        EXPECT_EQ(closed, c.accepted) << c.what;
        if (!c.accepted) {
            // The wrong entry: the mark shows, the field is emptied, the form stays.
            EXPECT_TRUE(marked) << c.what;
            EXPECT_EQ(fieldAfter, QString()) << c.what;
        }
    }
}

TEST(PassDlg, WrongThenRightEntry)
{
    TPassDlg dlg;
    dlg.Password = QStringLiteral("Geheim1");
    bool markAfterWrong = false, markAfterTyping = true;
    const bool result = RunPass(dlg, [&](TPassForm& form) {
        Type(form, QStringLiteral("falsch"));
        ClickOK(form);
        markAfterWrong = form.lFalsch->isVisible();
        // Clearing the field from code leaves its modified flag false.
        EXPECT_FALSE(form.ePass->isModified());
        Type(form, QStringLiteral("G"));
        // The first typed character already hides the mark.
        markAfterTyping = form.lFalsch->isVisible();
        Type(form, QStringLiteral("eheim1"));
        ClickOK(form);
    });
    EXPECT_TRUE(markAfterWrong);
    EXPECT_FALSE(markAfterTyping);
    EXPECT_TRUE(result);
    // The field was emptied after the refusal, so only the accepted second entry comes back.
    EXPECT_EQ(dlg.PasswordTyped, QStringLiteral("Geheim1"));
}

TEST(PassDlg, MarkFromTheStartStaysUntilTyping)
{
    TPassDlg dlg;
    dlg.Password = QStringLiteral("Geheim1");
    // ShowPassIsWrong shows the mark when the form opens; typing hides it, just as after a refused
    // entry.
    dlg.ShowPassIsWrong = true;
    RunPass(dlg, [](TPassForm& form) {
        EXPECT_TRUE(form.lFalsch->isVisible());
        Type(form, QStringLiteral("a"));
        EXPECT_FALSE(form.lFalsch->isVisible());
    });
}

TEST(PassDlg, WithoutCheckOKClosesAtOnce)
{
    TPassDlg dlg;
    dlg.Password = QStringLiteral("Geheim1");
    // With Check off, OK accepts any entry and still hands it back in PasswordTyped.
    dlg.Check = false;
    EXPECT_TRUE(RunPass(dlg, [](TPassForm& form) {
        Type(form, QStringLiteral("irgendwas"));
        ClickOK(form);
    }));
    EXPECT_EQ(dlg.PasswordTyped, QStringLiteral("irgendwas"));
}

// Cancel, Escape and the close box: false, yet the typed text and the check box come back.
TEST(PassDlg, EverythingButOKReturnsFalse)
{
    // Escape goes to the edit field that has focus, and close() stands for the window's close box;
    // all three must end with the form hidden.
    const struct {
        const char* what;
        std::function<void(TPassForm&)> close;
    } cases[] = {
        {"Abbrechen", [](TPassForm& f) { QTest::mouseClick(f.btnCancel, Qt::LeftButton); }},
        {"Escape", [](TPassForm& f) { QTest::keyClick(f.ePass, Qt::Key_Escape); }},
        {"close box", [](TPassForm& f) { f.close(); }},
    };
    for (const auto& c : cases) {
        TPassDlg dlg;
        dlg.Password = QStringLiteral("Geheim1");
        dlg.ShowStorePassword = true;
        bool closed = false;
        const bool result = RunPass(dlg, [&](TPassForm& form) {
            Type(form, QStringLiteral("Geheim1"));
            QTest::mouseClick(form.cbStorePassword, Qt::LeftButton);
            c.close(form);
            closed = !form.isVisible();
        });
        EXPECT_TRUE(closed) << c.what;
        EXPECT_FALSE(result) << c.what;
        EXPECT_EQ(dlg.PasswordTyped, QStringLiteral("Geheim1")) << c.what;
        EXPECT_TRUE(dlg.StorePassword) << c.what;
    }
}

TEST(PassDlg, EnterConfirms)
{
    TPassDlg dlg;
    dlg.Password = QStringLiteral("Geheim1");
    EXPECT_TRUE(RunPass(dlg, [](TPassForm& form) {
        // The edit field has focus on opening and OK is the default button, so Return accepts.
        EXPECT_EQ(form.focusWidget(), form.ePass);
        Type(form, QStringLiteral("Geheim1"));
        QTest::keyClick(form.ePass, Qt::Key_Return);
    }));
}

// An explicit Caption wins whatever UseAppTitle says. Without one, UseAppTitle picks the
// application's display name, and otherwise the fixed title Passwortabfrage is used.
TEST(PassDlg, CaptionRules)
{
    // Sets the display name for the whole process; the screenshot test sets the same value.
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Faktura"));
    const struct {
        QString caption;
        bool useAppTitle;
        QString expected;
    } cases[] = {
        {QString(), false, QStringLiteral("Passwortabfrage")},
        {QString(), true, QStringLiteral("Velmora Faktura")},
        {QStringLiteral("Einstellungen"), true, QStringLiteral("Einstellungen")},
        {QStringLiteral("Einstellungen"), false, QStringLiteral("Einstellungen")},
    };
    for (const auto& c : cases) {
        TPassDlg dlg;
        // Any non-empty Password, so that the form is shown.
        dlg.Password = QStringLiteral("x");
        dlg.Caption = c.caption;
        dlg.UseAppTitle = c.useAppTitle;
        QString shown;
        RunPass(dlg, [&](TPassForm& form) { shown = form.windowTitle(); });
        EXPECT_EQ(shown, c.expected);
    }
}

TEST(PassDlg, TextsOfTheForm)
{
    TPassDlg dlg;
    dlg.Password = QStringLiteral("x");
    RunPass(dlg, [](TPassForm& form) {
        EXPECT_EQ(form.lInfo->text(), QString());  // an empty Info empties the design text
        EXPECT_EQ(form.lPasswordName->text(), QStringLiteral("Passwort"));
        EXPECT_EQ(form.lFalsch->text(), QStringLiteral("ist falsch!"));
        EXPECT_EQ(form.btnOK->text(), QStringLiteral("OK"));
        EXPECT_EQ(form.btnCancel->text(), QStringLiteral("Abbrechen"));
        EXPECT_EQ(form.cbStorePassword->text(), QStringLiteral("Passwort speichern"));
        EXPECT_FALSE(form.cbStorePassword->isVisible());
        EXPECT_FALSE(form.btnStorePasswordHelp->isVisible());
        EXPECT_EQ(form.ePass->echoMode(), QLineEdit::Password);
        // Asterisks, whatever the desktop style would show.
        EXPECT_EQ(form.ePass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, form.ePass), '*');
        EXPECT_TRUE(form.btnOK->isDefault());
    });

    TPassDlg named;
    named.Password = QStringLiteral("x");
    named.Info = InfoText;
    named.PasswordName = QStringLiteral("Administrator-Passwort");
    named.ShowStorePassword = true;
    named.StorePasswordCaption = QStringLiteral("Für diesen Mandanten merken");
    RunPass(named, [](TPassForm& form) {
        EXPECT_EQ(form.lInfo->text(), InfoText);
        EXPECT_EQ(form.lPasswordName->text(), QStringLiteral("Administrator-Passwort"));
        // The mark sits 8 pixels right of the name label, so a longer name moves it.
        EXPECT_EQ(form.lFalsch->x(), form.lPasswordName->x() + form.lPasswordName->width() + 8);
        EXPECT_EQ(form.cbStorePassword->text(), U("Für diesen Mandanten merken"));
        EXPECT_TRUE(form.cbStorePassword->isVisible());
        EXPECT_FALSE(form.btnStorePasswordHelp->isVisible());  // no help text
    });
}

// The form's height follows the explanation's wrapped height and the check box.
TEST(PassDlg, LayoutFollowsTextAndCheckBox)
{
    // Worked out: the bottom panel is 35+23+20+48 = 126 pixels high without the check box and
    // 69+17+20+48 = 154 with it. The form is that height plus the info label's bottom, and the
    // label starts at 78 and is as high as its text wraps to at 239 pixels.
    for (const bool store : {false, true}) {
        TPassDlg dlg;
        dlg.Password = QStringLiteral("x");
        dlg.Info = InfoText;
        dlg.ShowStorePassword = store;
        RunPass(dlg, [store](TPassForm& form) {
            // QRect::bottom is inclusive, hence the +1 to get the first row below the label.
            const int infoBottom = form.lInfo->geometry().bottom() + 1;
            EXPECT_EQ(form.lInfo->y(), 78);
            EXPECT_EQ(form.lInfo->height(), form.lInfo->heightForWidth(239));
            EXPECT_GE(form.lInfo->height(), 2 * form.lInfo->fontMetrics().height());
            const int bottomHeight = (store ? 69 + 17 : 35 + 23) + 20 + 48;
            EXPECT_EQ(form.pBottom->height(), bottomHeight) << store;
            EXPECT_EQ(form.pBottom->y(), infoBottom);
            EXPECT_EQ(form.height(), infoBottom + bottomHeight) << store;
            EXPECT_EQ(form.width(), 337);
            EXPECT_EQ(form.Panel1->height(), 57);
            // The button strip ends exactly at the bottom panel's lower edge.
            EXPECT_EQ(form.pDlgBtns->geometry().bottom() + 1, bottomHeight);
            EXPECT_EQ(form.btnOK->geometry(), QRect(150, 12, 75, 25));
            EXPECT_EQ(form.btnCancel->geometry(), QRect(230, 12, 75, 25));
            // Nothing of the rows reaches into the button strip.
            const QWidget* lastRow = store ? static_cast<QWidget*>(form.cbStorePassword) : form.ePass;
            EXPECT_LE(lastRow->geometry().bottom() + 20, form.pDlgBtns->y());
        });
    }
}

TEST(PassDlg, HelpButtonShowsTheHelpText)
{
    // Answers the one expected box with OK and records what was shown.
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    TPassDlg dlg;
    dlg.Password = QStringLiteral("x");
    dlg.ShowStorePassword = true;
    dlg.StorePasswordHelp = QStringLiteral("Das Passwort wird verschlüsselt gespeichert.");
    bool stayed = false;
    RunPass(dlg, [&](TPassForm& form) {
        ASSERT_TRUE(form.btnStorePasswordHelp->isVisible());
        EXPECT_EQ(form.btnStorePasswordHelp->geometry(), QRect(282, 67, 23, 23));
        QTest::mouseClick(form.btnStorePasswordHelp, Qt::LeftButton);
        // The help click shows a box but must leave the form open.
        stayed = form.isVisible();
    });
    EXPECT_TRUE(stayed);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Das Passwort wird verschlüsselt gespeichert."));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtInformation);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
}

TEST(PassDlg, Screenshots)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Faktura"));
    {
        TPassDlg dlg;
        dlg.Password = QStringLiteral("Geheim1");
        dlg.Info = InfoText;
        RunPass(dlg, [](TPassForm& form) {
            Type(form, QStringLiteral("abc"));
            SaveScreenshot(&form, QStringLiteral("PassDlg"));
        });
    }
    {
        TPassDlg dlg;
        dlg.Password = QStringLiteral("Geheim1");
        dlg.Info = InfoText;
        dlg.ShowStorePassword = true;
        dlg.StorePasswordHelp = QStringLiteral("Hilfe");
        RunPass(dlg, [](TPassForm& form) {
            Type(form, QStringLiteral("falsch"));
            ClickOK(form);
            SaveScreenshot(&form, QStringLiteral("PassDlg-Falsch"));
            // The help button under the mouse, and greyed.
            form.btnStorePasswordHelp->DrawState |= dsHotLight;
            // update repaints with the forced hover state before the capture.
            form.btnStorePasswordHelp->update();
            SaveScreenshot(form.pBottom, QStringLiteral("PassDlg-Hilfe"));
            // Disabled, the same button is captured in its greyed look.
            form.btnStorePasswordHelp->setEnabled(false);
            SaveScreenshot(form.pBottom, QStringLiteral("PassDlg-HilfeDeaktiviert"));
        });
    }
}
