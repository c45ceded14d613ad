/*
 * Tests of the task dialog: the TTaskDialog description, with caption, text, common and custom
 * buttons, flags and icon, and TTaskDialogForm, the window built from that description. Custom
 * buttons carry modal results counted up from 100, and common buttons appear in a fixed order with
 * German captions. Clicking a button or pressing Escape closes the form and sets its Result.
 * Execute runs either through TScriptedTaskDialogs, which records each shown description and
 * returns a preset answer, or through the real modal window, driven here by TModalDriver. The last
 * test saves screenshots of two layouts.
 */
#include "platform/TaskDialog.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedTaskDialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCommandLinkButton>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {
// The dialog of a failed download: a question with two command links and Cancel.
TTaskDialog DownloadQuestion()
{
    TTaskDialog dlg;
    dlg.Caption = U("Bestätigen");
    dlg.Text = U("Das Fernwartungsprogramm konnte nicht heruntergeladen werden.");
    dlg.CommonButtons = tcbCancel;
    dlg.Flags |= tfUseCommandLinks;
    dlg.AddButton(U("Selbst aus dem Internet herunterladen"));
    dlg.AddButton(U("Download-Ordner öffnen"));
    return dlg;
}

QStringList Texts(const QList<QAbstractButton*>& buttons)
{
    QStringList texts;
    for (QAbstractButton* button : buttons)
        texts.append(button->text());
    return texts;
}
}  // namespace

TEST(TaskDialog, CustomButtonsAreNumberedFrom100)
{
    TTaskDialog dlg = DownloadQuestion();
    ASSERT_EQ(dlg.Buttons.size(), 2);
    // AddButton numbers buttons in the order they are added and returns the added button, so a
    // third one gets 102.
    EXPECT_EQ(dlg.Buttons[0].ModalResult, 100);
    EXPECT_EQ(dlg.Buttons[1].ModalResult, 101);
    EXPECT_EQ(dlg.AddButton(QStringLiteral("Drei")).ModalResult, 102);
}

TEST(TaskDialog, ScriptedServiceRecordsTheDialogAndAnswers)
{
    // While dialogs exists, Execute is answered by it and no window is shown; Answer(101) sets the
    // result to return.
    TScriptedTaskDialogs dialogs;
    dialogs.Answer(101);
    TTaskDialog dlg = DownloadQuestion();
    // Execute returns true and stores the answer in ModalResult. Shown keeps the description as it
    // was shown, so its fields can still be checked after the call.
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.ModalResult, 101);
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].Text, dlg.Text);
    EXPECT_EQ(dialogs.Shown[0].CommonButtons, tcbCancel);
    EXPECT_TRUE(dialogs.Shown[0].Flags & tfUseCommandLinks);
    ASSERT_EQ(dialogs.Shown[0].Buttons.size(), 2);
    EXPECT_EQ(dialogs.Shown[0].Buttons[1].Caption, U("Download-Ordner öffnen"));
}

TEST(TaskDialog, CommandLinksAnswerWithTheirNumbers)
{
    // Each pass builds a fresh form because a click closes it. The first command link answers 100
    // and the second 101.
    for (int index : {0, 1}) {
        TTaskDialogForm form(DownloadQuestion());
        form.show();
        ASSERT_EQ(form.CustomButtons.size(), 2);
        EXPECT_TRUE(qobject_cast<QCommandLinkButton*>(form.CustomButtons[index]));
        QTest::mouseClick(form.CustomButtons[index], Qt::LeftButton);
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.Result(), 100 + index);
    }
    TTaskDialogForm form(DownloadQuestion());
    form.show();
    // With tcbCancel, the only common button is Abbrechen, and clicking it gives mrCancel.
    EXPECT_EQ(Texts(form.CommonButtons), QStringList{QStringLiteral("Abbrechen")});
    QTest::mouseClick(form.CommonButtons[0], Qt::LeftButton);
    EXPECT_EQ(form.Result(), mrCancel);
}

TEST(TaskDialog, CommonButtonsInTheirOrderWithGermanCaptions)
{
    TTaskDialog dlg;
    // The expected row is OK, Ja, Nein, Wiederholen, Abbrechen, Schließen. Each button carries its
    // result in the modalResult property, and only the button whose result equals DefaultButton is
    // the default.
    dlg.CommonButtons = tcbOk | tcbYes | tcbNo | tcbCancel | tcbRetry | tcbClose;
    dlg.DefaultButton = mrNo;
    TTaskDialogForm form(dlg);
    EXPECT_EQ(Texts(form.CommonButtons),
              (QStringList{QStringLiteral("OK"), QStringLiteral("&Ja"), QStringLiteral("&Nein"),
                           QStringLiteral("&Wiederholen"), QStringLiteral("Abbrechen"), U("&Schließen")}));
    const TModalResult results[] = {mrOk, mrYes, mrNo, mrRetry, mrCancel, mrClose};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(form.CommonButtons[i]->property("modalResult").toInt(), results[i]);
        EXPECT_EQ(static_cast<QPushButton*>(form.CommonButtons[i])->isDefault(), results[i] == mrNo);
    }
}

TEST(TaskDialog, PlainCustomButtonsStandBesideTheCommonOnes)
{
    TTaskDialog dlg;
    dlg.CommonButtons = tcbCancel;
    dlg.AddButton(QStringLiteral("Erneut versuchen"));
    TTaskDialogForm form(dlg);
    ASSERT_EQ(form.CustomButtons.size(), 1);
    EXPECT_FALSE(qobject_cast<QCommandLinkButton*>(form.CustomButtons[0]));
    // Without tfUseCommandLinks, a custom button is a plain push button beside Cancel, and with
    // DefaultButton left unset it becomes the default.
    EXPECT_TRUE(static_cast<QPushButton*>(form.CustomButtons[0])->isDefault());
    form.show();
    QTest::mouseClick(form.CustomButtons[0], Qt::LeftButton);
    EXPECT_EQ(form.Result(), 100);
}

TEST(TaskDialog, EscapeCancelsOnlyWhenTheDialogMayBeCancelled)
{
    // Escape closes the form with mrCancel when Cancel is among the buttons or
    // tfAllowDialogCancellation is set. Yes and No alone keep the form open.
    const struct {
        TTaskDialogCommonButtons buttons;
        TTaskDialogFlags flags;
        bool closes;
    } cases[] = {
        {tcbCancel, 0, true},
        {tcbOk, tfAllowDialogCancellation, true},
        {tcbYes | tcbNo, 0, false},
    };
    for (const auto& c : cases) {
        TTaskDialog dlg;
        dlg.CommonButtons = c.buttons;
        dlg.Flags = c.flags;
        TTaskDialogForm form(dlg);
        form.show();
        QTest::keyClick(&form, Qt::Key_Escape);
        EXPECT_EQ(!form.isVisible(), c.closes) << c.buttons;
        if (c.closes) {
            EXPECT_EQ(form.Result(), mrCancel);
        }
    }
}

TEST(TaskDialog, ADialogWithoutButtonsGetsOK)
{
    TTaskDialog dlg;
    // Zero common buttons and no custom ones still yield a single OK button, so the dialog can
    // always be closed.
    dlg.CommonButtons = 0;
    TTaskDialogForm form(dlg);
    EXPECT_EQ(Texts(form.CommonButtons), QStringList{QStringLiteral("OK")});
}

TEST(TaskDialog, ExpandedInformationShowsOnRequest)
{
    TTaskDialog dlg;
    dlg.Text = QStringLiteral("Kurz");
    dlg.ExpandedText = QStringLiteral("Lang und ausführlich");
    TTaskDialogForm form(dlg);
    form.show();
    ASSERT_TRUE(form.ExpandButton);
    // The expander starts collapsed unless tfExpandedByDefault is set, and clicking it switches
    // both the label's visibility and the button text. With an empty ExpandedText no expander is
    // built, so ExpandButton is null.
    EXPECT_FALSE(form.ExpandedLabel->isVisible());
    EXPECT_EQ(form.ExpandButton->text(), QStringLiteral("Details einblenden"));
    QTest::mouseClick(form.ExpandButton, Qt::LeftButton);
    EXPECT_TRUE(form.ExpandedLabel->isVisible());
    EXPECT_EQ(form.ExpandButton->text(), QStringLiteral("Details ausblenden"));

    dlg.Flags |= tfExpandedByDefault;
    TTaskDialogForm expanded(dlg);
    expanded.show();
    EXPECT_TRUE(expanded.ExpandedLabel->isVisible());

    dlg.ExpandedText.clear();
    TTaskDialogForm plain(dlg);
    EXPECT_FALSE(plain.ExpandButton);
}

TEST(TaskDialog, MainIconAndCaption)
{
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Mandanten"));
    TTaskDialog dlg;
    TTaskDialogForm standard(dlg);
    // Without a Caption, the window title falls back to the application display name. The default
    // main icon produces an IconLabel, while tdiNone produces none.
    EXPECT_EQ(standard.windowTitle(), QStringLiteral("Velmora Mandanten"));
    EXPECT_TRUE(standard.IconLabel);

    dlg.MainIcon = tdiNone;
    TTaskDialogForm none(dlg);
    EXPECT_FALSE(none.IconLabel);

    QPixmap red(32, 32);
    red.fill(Qt::red);
    // tfUseHiconMain makes the form show CustomMainIcon; sampling one pixel of the red square
    // checks it.
    dlg.Flags |= tfUseHiconMain;
    dlg.CustomMainIcon = QIcon(red);
    dlg.Caption = QStringLiteral("Fehler");
    TTaskDialogForm custom(dlg);
    EXPECT_EQ(custom.windowTitle(), QStringLiteral("Fehler"));
    ASSERT_TRUE(custom.IconLabel);
    EXPECT_EQ(custom.IconLabel->pixmap().toImage().pixelColor(5, 5), QColor(Qt::red));
}

TEST(TaskDialog, RealServiceRunsTheWindowModally)
{
    TTaskDialog dlg = DownloadQuestion();
    // The callback runs on the modal window once it is shown. Clicking the second command link
    // closes the window, and Execute returns with 101.
    TModalDriver driver([](QDialog* window) {
        auto* form = qobject_cast<TTaskDialogForm*>(window);
        ASSERT_TRUE(form);
        QTest::mouseClick(form->CustomButtons[1], Qt::LeftButton);
    });
    EXPECT_TRUE(dlg.Execute());
    EXPECT_EQ(dlg.ModalResult, 101);
}

TEST(TaskDialog, Screenshot)
{
    TTaskDialog dlg = DownloadQuestion();
    // The same description is then extended with expanded text, tfExpandedByDefault and a title,
    // and built into a second form for the expanded screenshot.
    dlg.Caption = U("Bestätigen");
    dlg.MainIcon = tdiWarning;
    TTaskDialogForm form(dlg);
    form.show();
    SaveScreenshot(&form, QStringLiteral("TaskDialogCommandLinks"));
    dlg.ExpandedText = U("Fehler 404: Die Seite wurde nicht gefunden.");
    dlg.Flags |= tfExpandedByDefault;
    dlg.Title = U("Download fehlgeschlagen");
    TTaskDialogForm expanded(dlg);
    expanded.show();
    SaveScreenshot(&expanded, QStringLiteral("TaskDialogExpanded"));
}
