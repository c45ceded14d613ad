/*
 * Tests the clickable label: its default navy underlined look with hand cursor, the switch between
 * normal and hover fonts on enter and leave, and how it follows its parent's font family and size
 * while keeping colour and underline. It also covers what a click opens through the recording
 * shell and the optional copy context menu. Enter and Leave send synthetic events straight to the
 * widget, so the hover tests need no real mouse.
 */
#include "services/MirkLabel.h"

#include "foundation/MirkForms.h"
#include "tests/common/RecordingShell.h"

#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QMenu>
#include <QTest>

namespace {
void Enter(QWidget& w)
{
    // QEnterEvent takes local, window and screen positions; (1, 1) for all is inside any label.
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(&w, &event);
}
void Leave(QWidget& w)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(&w, &event);
}
}  // namespace

TEST(MirkLabel, StartsAsANavyUnderlinedLinkWithTheHandCursor)
{
    TMirkLabel label;
    EXPECT_EQ(label.Font().Color, clNavy);
    EXPECT_TRUE(label.Font().Font.underline());
    EXPECT_EQ(label.FontNormal().Color, clNavy);
    EXPECT_EQ(label.FontHover().Color, clBlue);
    EXPECT_TRUE(label.FontHover().Font.underline());
    EXPECT_EQ(label.cursor().shape(), Qt::PointingHandCursor);
    // Hover is on by default but CommandEnabled is off, so a fresh label changes its look under
    // the mouse yet opens nothing on click, as the disabled case of ClickOpensCommandOrCaption
    // shows.
    EXPECT_TRUE(label.Hover());
    EXPECT_FALSE(label.CommandEnabled);
    EXPECT_TRUE(label.ParentFontFix());
    EXPECT_FALSE(label.PopupMenu());
}

TEST(MirkLabel, LoadedShowsTheNormalFont)
{
    TMirkLabel label;
    TLabelFont blue = label.Font();
    // The shown font is set to the hover colour by hand; Loaded must put the normal font back, so
    // the colour returns to navy.
    blue.Color = clBlue;
    label.SetFont(blue);
    label.Loaded();
    EXPECT_EQ(label.Font().Color, clNavy);
}

TEST(MirkLabel, HoverSwitchesFontsAndFiresEvents)
{
    for (bool hover : {true, false}) {
        TMirkLabel label;
        label.SetHover(hover);
        QStringList events;
        // Each handler logs the font colour, as six hex digits, at the moment it runs, which shows
        // whether the font was switched before or after the event fired.
        label.OnMouseEnter = [&](QObject*) { events << QStringLiteral("enter %1").arg(label.Font().Color, 6, 16); };
        label.OnMouseExit = [&](QObject*) { events << QStringLiteral("exit %1").arg(label.Font().Color, 6, 16); };
        Enter(label);
        Leave(label);
        // With hover on, the enter handler already sees the hover colour and the exit handler the
        // normal one again, so each switch happens before its event. With hover off, both handlers
        // see the normal colour.
        if (hover)
            EXPECT_EQ(events, (QStringList{QStringLiteral("enter ff0000"), QStringLiteral("exit 800000")}));
        else
            EXPECT_EQ(events, (QStringList{QStringLiteral("enter 800000"), QStringLiteral("exit 800000")}));
    }
}

TEST(MirkLabel, FollowsTheParentsFamilyAndSizeButKeepsItsLook)
{
    // With ParentFontFix on, a later change of the parent's font carries family and point size
    // into the label and into its hover font; with it off the label keeps its own. Colour and
    // underline are kept either way.
    for (bool fix : {true, false}) {
        QWidget form;
        QFont start(QStringLiteral("DejaVu Sans"), 9);
        form.setFont(start);
        auto* label = new TMirkLabel(&form);
        label->SetParentFontFix(fix);
        const QFont before = label->Font().Font;
        // The parent's font changes after the label exists, so this checks following at run time
        // and not only the font inherited on creation.
        form.setFont(QFont(QStringLiteral("DejaVu Serif"), 14));
        const TLabelFont now = label->Font();
        if (fix) {
            EXPECT_EQ(now.Font.family(), QStringLiteral("DejaVu Serif"));
            EXPECT_EQ(now.Font.pointSize(), 14);
            EXPECT_EQ(label->FontHover().Font.pointSize(), 14);
        } else {
            EXPECT_EQ(now.Font.family(), before.family());
            EXPECT_EQ(now.Font.pointSize(), before.pointSize());
        }
        EXPECT_EQ(now.Color, clNavy);
        EXPECT_TRUE(now.Font.underline());
    }
}

TEST(MirkLabel, FollowsPrepareForm)
{
    QWidget form;
    auto* label = new TMirkLabel(&form);
    // PrepareForm may replace the form's font; the label must take the new family and still keep
    // its link colour and underline.
    PrepareForm(&form);
    EXPECT_EQ(label->Font().Font.family(), form.font().family());
    EXPECT_EQ(label->Font().Color, clNavy);
    EXPECT_TRUE(label->Font().Font.underline());
}

TEST(MirkLabel, ClickOpensCommandOrCaption)
{
    // A non-empty Command wins over the caption. An empty caption or a disabled command opens
    // nothing.
    const struct {
        const char* caption;
        const char* command;
        bool enabled;
        const char* opened;
    } cases[] = {
        {"https://www.velmora.de", "", true, "https://www.velmora.de"},
        {"Homepage", "https://www.velmora.de/kontakt", true, "https://www.velmora.de/kontakt"},
        {"https://www.velmora.de", "", false, nullptr},
        {"", "", true, nullptr},
        {"javascript:alert(1)", "", true, nullptr},  // not an address the shell opens
    };
    for (const auto& c : cases) {
        TRecordingShell shell;
        TMirkLabel label;
        label.setText(U(c.caption));
        label.Command = U(c.command);
        label.CommandEnabled = c.enabled;
        int clicks = 0;
        label.OnClick = [&clicks](QObject*) { ++clicks; };
        label.resize(200, 20);
        label.show();
        QTest::mouseClick(&label, Qt::LeftButton);
        // OnClick fires exactly once in every case, including those that open nothing, so the
        // click event does not depend on opening.
        EXPECT_EQ(clicks, 1);
        if (c.opened) {
            ASSERT_EQ(shell.Opened.size(), 1) << c.caption;
            EXPECT_EQ(shell.Opened[0], QUrl(U(c.opened)));
        } else {
            EXPECT_TRUE(shell.Opened.isEmpty()) << c.caption;
            EXPECT_TRUE(shell.Started.isEmpty()) << c.caption;
        }
    }
}

TEST(MirkLabel, CopyMenu)
{
    TMirkLabel label;
    label.setText(QStringLiteral("+49 30 1234567"));
    // The menu exists only while the copy menu is switched on; SetCopyMenu(false) removes it, so
    // PopupMenu is null before and after.
    label.SetCopyMenu(true);
    ASSERT_TRUE(label.PopupMenu());
    ASSERT_EQ(label.PopupMenu()->actions().size(), 1);
    EXPECT_EQ(label.PopupMenu()->actions()[0]->text(), QStringLiteral("Kopieren"));
    // Renaming changes the one existing action's text in place; no second action is added.
    label.SetCopyMenuCaption(QStringLiteral("Nummer kopieren"));
    EXPECT_EQ(label.PopupMenu()->actions()[0]->text(), QStringLiteral("Nummer kopieren"));
    // Triggering the action copies the label's own text, not the menu caption, to the clipboard.
    label.PopupMenu()->actions()[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("+49 30 1234567"));
    label.SetCopyMenu(false);
    EXPECT_FALSE(label.PopupMenu());
}
