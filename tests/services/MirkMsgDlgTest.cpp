/*
 * Tests the input query dialog and the preparation of task dialogs. Each input test hands a
 * callback to TModalDriver and then calls InputQueryDlg, and the callback inspects and drives the
 * dialog that call opens. Child widgets are found by the object names Edit, OKButton,
 * CancelButton, Image and Prompt. The checks cover the value and result that come back, caption
 * and button texts per kind, the pixel layout and how a long prompt grows it, and the
 * 255-character limit. The PrepareTaskDialog tests check caption and icon per kind and run a
 * prepared dialog through the scripted service.
 */
#include "services/MirkMsgDlg.h"

#include "platform/TaskDialog.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedTaskDialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

namespace {
QLineEdit* EditOf(QDialog* dlg)
{
    // Children are found by object name, so renaming a widget inside the dialog breaks every
    // lookup here.
    return dlg->findChild<QLineEdit*>(QStringLiteral("Edit"));
}
QPushButton* ButtonOf(QDialog* dlg, const char* name)
{
    return dlg->findChild<QPushButton*>(QString::fromLatin1(name));
}
}  // namespace

TEST(InputQueryDlg, ConfirmedTextComesBack)
{
    QString value = QStringLiteral("Firma Alt");
    TModalDriver driver([](QDialog* dlg) {
        QLineEdit* edit = EditOf(dlg);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->text(), QStringLiteral("Firma Alt"));
        // The starting value arrives fully selected in a focused edit, so typing replaces it
        // entirely.
        EXPECT_EQ(edit->selectedText(), QStringLiteral("Firma Alt"));
        EXPECT_EQ(dlg->focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("Firma Neu"));  // replaces the selection
        QTest::mouseClick(ButtonOf(dlg, "OKButton"), Qt::LeftButton);
    });
    // The last argument false selects OK and Cancel rather than Yes and No.
    EXPECT_TRUE(InputQueryDlg(QStringLiteral("Neuer Name:"), value, TMsgDlgType::mtConfirmation, false));
    EXPECT_EQ(value, QStringLiteral("Firma Neu"));
}

TEST(InputQueryDlg, EnterConfirms)
{
    QString value;
    TModalDriver driver([](QDialog* dlg) {
        QTest::keyClicks(EditOf(dlg), QStringLiteral("abc"));
        // Return inside the edit triggers the default OK button.
        QTest::keyClick(EditOf(dlg), Qt::Key_Return);
    });
    EXPECT_TRUE(InputQueryDlg(QStringLiteral("Name:"), value, TMsgDlgType::mtInformation, false));
    EXPECT_EQ(value, QStringLiteral("abc"));
}

TEST(InputQueryDlg, CancelEscapeAndCloseKeepTheValue)
{
    // These are three ways to end the dialog without confirming. Each must hide it and leave the
    // value untouched, even after new text was typed.
    const std::function<void(QDialog*)> ways[] = {
        [](QDialog* dlg) { QTest::mouseClick(ButtonOf(dlg, "CancelButton"), Qt::LeftButton); },
        [](QDialog* dlg) { QTest::keyClick(EditOf(dlg), Qt::Key_Escape); },
        [](QDialog* dlg) { dlg->close(); },
    };
    for (const auto& way : ways) {
        QString value = QStringLiteral("bleibt");
        TModalDriver driver([&way](QDialog* dlg) {
            QTest::keyClicks(EditOf(dlg), QStringLiteral("anders"));
            way(dlg);
            EXPECT_FALSE(dlg->isVisible());
        });
        EXPECT_FALSE(InputQueryDlg(QStringLiteral("Name:"), value, TMsgDlgType::mtWarning, false));
        EXPECT_EQ(value, QStringLiteral("bleibt"));
    }
}

TEST(InputQueryDlg, CaptionsByKindAndButtons)
{
    // The display name becomes the caption for mtCustom, which has no kind caption of its own.
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Mandanten"));
    const struct {
        TMsgDlgType kind;
        bool yesNo;
        const char* caption;
        const char* ok;
        const char* cancel;
        bool icon;
    } cases[] = {
        {TMsgDlgType::mtWarning, false, "Warnung", "OK", "Abbrechen", true},
        {TMsgDlgType::mtError, true, "Fehler", "&Ja", "&Nein", true},
        {TMsgDlgType::mtInformation, false, "Informationen", "OK", "Abbrechen", true},
        {TMsgDlgType::mtConfirmation, true, "Bestätigen", "&Ja", "&Nein", true},
        {TMsgDlgType::mtCustom, false, "Velmora Mandanten", "OK", "Abbrechen", false},
    };
    for (const auto& c : cases) {
        QString value;
        TModalDriver driver([&c](QDialog* dlg) {
            EXPECT_EQ(dlg->windowTitle(), U(c.caption));
            EXPECT_EQ(ButtonOf(dlg, "OKButton")->text(), U(c.ok));
            EXPECT_EQ(ButtonOf(dlg, "CancelButton")->text(), U(c.cancel));
            // OK stays the default button in every kind, so Return confirms also when it is
            // labelled Yes.
            EXPECT_TRUE(ButtonOf(dlg, "OKButton")->isDefault());
            EXPECT_EQ(dlg->findChild<QLabel*>(QStringLiteral("Image")) != nullptr, c.icon);
            QTest::mouseClick(ButtonOf(dlg, "OKButton"), Qt::LeftButton);
        });
        EXPECT_TRUE(InputQueryDlg(QStringLiteral("Frage"), value, c.kind, c.yesNo)) << c.caption;
    }
}

TEST(InputQueryDlg, LayoutAtDesignSize)
{
    QString value;
    TModalDriver driver([](QDialog* dlg) {
        EXPECT_EQ(dlg->width(), 400);
        const QLabel* image = dlg->findChild<QLabel*>(QStringLiteral("Image"));
        // The icon sits at a 16-pixel margin, 32 pixels square. The prompt therefore starts at x
        // 64 = 16 + 32 + 16 and runs to the right margin: 400 - 64 - 16 = 320 wide.
        EXPECT_EQ(image->geometry(), QRect(16, 16, 32, 32));
        EXPECT_EQ(image->pixmap().size(), QSize(32, 32));
        const QLabel* prompt = dlg->findChild<QLabel*>(QStringLiteral("Prompt"));
        EXPECT_EQ(prompt->geometry().topLeft(), QPoint(64, 16));
        EXPECT_EQ(prompt->width(), 400 - 64 - 16);
        const QLineEdit* edit = EditOf(dlg);
        // The edit starts 8 pixels below the prompt, so its top follows the prompt's height; it is
        // 320 wide like the prompt.
        EXPECT_EQ(edit->geometry().topLeft(), QPoint(64, 16 + 8 + prompt->height()));
        EXPECT_EQ(edit->width(), 320);
        const QPushButton* ok = ButtonOf(dlg, "OKButton");
        const QPushButton* cancel = ButtonOf(dlg, "CancelButton");
        // Buttons are 75 by 25 and centred around x 200 with a gap of 8: OK spans 121 to 195 and
        // Cancel starts at 204. Their top is 16 below the edit's last row, and the dialog ends 16
        // below them.
        EXPECT_EQ(ok->geometry(), QRect(200 - 75 - 4, edit->geometry().bottom() + 1 + 16, 75, 25));
        EXPECT_EQ(cancel->geometry(), QRect(204, ok->y(), 75, 25));
        EXPECT_EQ(dlg->height(), ok->y() + 16 + 25);
    });
    // Only the layout matters here, so the result is not checked.
    InputQueryDlg(QStringLiteral("Name:"), value, TMsgDlgType::mtConfirmation, false);
}

TEST(InputQueryDlg, LongPromptMovesEditAndButtonsDown)
{
    int oneLine = 0, threeLines = 0, editOne = 0, editThree = 0;
    // The three-line prompt is taller; the edit moves down by that difference and the dialog grows
    // by exactly the same amount, so everything under the prompt keeps its spacing.
    for (const QString& prompt : {QStringLiteral("Eine Zeile"), QStringLiteral("Erste\nZweite\nDritte")}) {
        QString value;
        TModalDriver driver([&](QDialog* dlg) {
            const int height = dlg->height();
            const int editTop = EditOf(dlg)->y();
            (prompt.contains(u'\n') ? threeLines : oneLine) = height;
            (prompt.contains(u'\n') ? editThree : editOne) = editTop;
        });
        InputQueryDlg(prompt, value, TMsgDlgType::mtInformation, false);
    }
    EXPECT_GT(editThree, editOne);
    EXPECT_EQ(threeLines - oneLine, editThree - editOne);
}

TEST(InputQueryDlg, PastedTextIsCutTo255)
{
    QString value;
    // 300 characters go to the clipboard; pasting stops at the edit's 255-character limit, and
    // that cut value is what comes back.
    QApplication::clipboard()->setText(QString(300, u'x'));
    TModalDriver driver([](QDialog* dlg) {
        EditOf(dlg)->paste();
        QTest::mouseClick(ButtonOf(dlg, "OKButton"), Qt::LeftButton);
    });
    EXPECT_TRUE(InputQueryDlg(QStringLiteral("Name:"), value, TMsgDlgType::mtInformation, false));
    EXPECT_EQ(value, QString(255, u'x'));
}

TEST(InputQueryDlg, Screenshot)
{
    QString value = QStringLiteral("Musterfirma GmbH (Kopie)");
    TModalDriver driver([](QDialog* dlg) { SaveScreenshot(dlg, QStringLiteral("InputQueryDlg")); });
    InputQueryDlg(U("Der Mandant \"Musterfirma GmbH\" ist bereits vorhanden. Geben Sie bitte einen neuen "
                    "Namen für den wiederhergestellten Mandanten ein:"),
                  value, TMsgDlgType::mtConfirmation, false);
}

TEST(PrepareTaskDialog, CaptionAndIconByKind)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Mandanten"));
    const struct {
        TMsgDlgType kind;
        const char* caption;
        TTaskDialogIcon icon;
    } cases[] = {
        {TMsgDlgType::mtWarning, "Warnung", tdiWarning},
        {TMsgDlgType::mtError, "Fehler", tdiError},
        {TMsgDlgType::mtInformation, "Informationen", tdiInformation},
        {TMsgDlgType::mtCustom, "Velmora Mandanten", tdiNone},
    };
    for (const auto& c : cases) {
        TTaskDialog dlg;
        PrepareTaskDialog(dlg, c.kind);
        EXPECT_EQ(dlg.Caption, U(c.caption));
        EXPECT_EQ(dlg.MainIcon, c.icon) << c.caption;
        // The other kinds leave tfUseHiconMain off and use only the stock icon set in MainIcon.
        EXPECT_FALSE(dlg.Flags & tfUseHiconMain) << c.caption;
    }
}

TEST(PrepareTaskDialog, ConfirmationTakesTheQuestionIconAtLargeSize)
{
    TTaskDialog dlg;
    PrepareTaskDialog(dlg, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(dlg.Caption, U("Bestätigen"));
    EXPECT_TRUE(dlg.Flags & tfUseHiconMain);
    // The custom icon holds exactly one size, the style's large icon metric.
    const int large = QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    ASSERT_FALSE(dlg.CustomMainIcon.isNull());
    EXPECT_EQ(dlg.CustomMainIcon.availableSizes(), QList<QSize>{QSize(large, large)});
}

TEST(PrepareTaskDialog, PreparedDialogThroughTheScriptedService)
{
    TScriptedTaskDialogs dialogs;
    // The scripted service answers with this value for the next dialog it shows, which Execute
    // stores in ModalResult; Shown records what was passed to it.
    dialogs.Answer(100);
    TTaskDialog dlg;
    PrepareTaskDialog(dlg, TMsgDlgType::mtConfirmation);
    dlg.Text = QStringLiteral("Welche Datenbank soll erstellt werden?");
    dlg.CommonButtons = tcbCancel;
    dlg.Flags |= tfUseCommandLinks;
    dlg.AddButton(QStringLiteral("Eine leere Datenbank erstellen"));
    dlg.AddButton(QStringLiteral("Eine Datenbank mit Beispieldaten erstellen"));
    ASSERT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.ModalResult, 100);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Caption, U("Bestätigen"));
    EXPECT_TRUE(dialogs.Shown[0].Flags & tfUseHiconMain);

    // A form is built from the same dialog data only to save a screenshot of the confirmation with
    // command links.
    TTaskDialogForm form(dlg);
    form.show();
    SaveScreenshot(&form, QStringLiteral("TaskDialogConfirmation"));
}
