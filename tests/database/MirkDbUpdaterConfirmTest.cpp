/*
 * Tests the database update confirmation dialog by running it modally and acting on it from a
 * zero-delay timer that fires inside exec(). The message-box and shell services are replaced by
 * recording objects in each case. The tests therefore check what the dialog showed and asked for
 * instead of opening real windows. Cases cover the local and server layouts, the typed
 * confirmation, every way of leaving without confirming, the backup button and the folder action.
 */
#include "database/MirkDbUpdaterConfirm.h"
#include "platform/MessageBoxes.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>

namespace {
const QString NotConfirmed =
    U("Führen Sie bitte alle Schritte aus und bestätigen dies, wie im letzten Schritt beschrieben.");

// Runs the dialog modally; Drive acts on it once it shows, and the dialog is cancelled
// afterwards if Drive left it open, so no test can hang on it.
int RunDialog(TMirkDbUpdaterConfirmDlg& dlg, const std::function<void()>& drive)
{
    // A zero-delay timer fires once exec() runs its event loop, so Drive sees the dialog shown;
    // because dlg is the timer's context, the lambda is dropped if dlg goes first.
    QTimer::singleShot(0, &dlg, [&dlg, drive] {
        drive();
        if (dlg.isVisible())
            QTest::mouseClick(dlg.Button2, Qt::LeftButton);
    });
    return dlg.exec();
}

// The texts of the visible labels, from top to bottom.
QStringList VisibleTexts(QWidget& dlg)
{
    QList<QLabel*> labels;
    // isVisibleTo checks against dlg, so labels inside a hidden panel are left out; labels with no
    // text are dropped too.
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (label->isVisibleTo(&dlg) && !label->text().isEmpty())
            labels.append(label);
    // Sorts by position within dlg, top first and then left; stable_sort keeps the findChildren
    // order for labels at the same point.
    std::stable_sort(labels.begin(), labels.end(), [&dlg](QLabel* a, QLabel* b) {
        const QPoint pa = a->mapTo(&dlg, QPoint()), pb = b->mapTo(&dlg, QPoint());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    QStringList texts;
    for (QLabel* label : labels)
        texts.append(label->text());
    return texts;
}
}  // namespace

TEST(MirkDbUpdaterConfirm, LocalDatabase)
{
    // Sets the display name the window title is checked against; it stays set for later tests in
    // the same program.
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora Mandanten"));
    TMirkDbUpdaterConfirmDlg dlg;
    dlg.DBConnectionInfo = QStringLiteral("/home/anwender/Mandanten/M1/Daten.fdb");
    dlg.UseServer = false;
    RunDialog(dlg, [&dlg] {
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Velmora Mandanten"));
        EXPECT_EQ(dlg.eDB->text(), QStringLiteral("/home/anwender/Mandanten/M1/Daten.fdb"));
        EXPECT_TRUE(dlg.eDB->isReadOnly());
        EXPECT_TRUE(dlg.eDBFolder->isVisible());
        EXPECT_TRUE(dlg.pLocalFile->isVisible());
        EXPECT_TRUE(dlg.Button3->isVisible());
        EXPECT_EQ(dlg.Button3->text(), U("Datensicherung starten..."));
        EXPECT_FALSE(dlg.pServer->isVisible());
        EXPECT_EQ(dlg.lLastStep->text(), QStringLiteral("2."));
        EXPECT_EQ(dlg.width(), 578);
        // The expected height adds 1 to the last step panel's bottom edge (QRect::bottom is one
        // less than top plus height), then 32, then pBottom's 42.
        EXPECT_EQ(dlg.height(), dlg.pLastStep->geometry().bottom() + 1 + 32 + 42);
        EXPECT_EQ(dlg.pBottom->height(), 42);
        EXPECT_EQ(dlg.pTitle->y(), 32);
        EXPECT_EQ(dlg.Button1->text(), QStringLiteral("Ja"));
        EXPECT_EQ(dlg.Button2->text(), QStringLiteral("Nein"));
        EXPECT_TRUE(dlg.Button2->isDefault());
        // Lists every visible text in reading order, so any label added, hidden or reworded in the
        // local layout fails here.
        EXPECT_EQ(VisibleTexts(dlg),
                  (QStringList{
                      U("Damit Sie die Datenbank, die Ihre Daten enthält, mit dieser Programmversion nutzen können, "
                        "muss die Datenbank auf eine neue Version aktualisiert werden."),
                      U("Nach der Aktualisierung kann die Datenbank nicht mehr mit älteren Programmversionen geöffnet "
                        "werden."),
                      U("Sie MÜSSEN vor der Aktualisierung folgende Schritte durchführen, da Ihre Daten ansonsten "
                        "unwiederbringlich beschädigt werden könnten:"),
                      U("1."),
                      U("Fertigen Sie eine Datensicherung der Datenbank an."),
                      U("Die aktuell geöffnete Datenbank befindet sicher unter:"),
                      U("2."),
                      U("Geben Sie in das folgende Textfeld den Text JA ein."),
                      U("Ich habe alle Anweisung befolgt:"),
                      U("Aktualisierung der Datenbank auf die neue Version jetzt starten?"),
                  }));
        SaveScreenshot(&dlg, QStringLiteral("MirkDbUpdaterConfirm-Local"));
    });
}

TEST(MirkDbUpdaterConfirm, ServerDatabase)
{
    TMirkDbUpdaterConfirmDlg dlg;
    dlg.DBConnectionInfo = QStringLiteral("server01:/srv/firebird/Daten.fdb");
    dlg.UseServer = true;
    RunDialog(dlg, [&dlg] {
        EXPECT_FALSE(dlg.pLocalFile->isVisible());
        EXPECT_FALSE(dlg.Button3->isVisible());
        EXPECT_FALSE(dlg.eDBFolder->isVisible());
        EXPECT_TRUE(dlg.pServer->isVisible());
        EXPECT_EQ(dlg.lLastStep->text(), QStringLiteral("3."));
        EXPECT_EQ(dlg.height(), dlg.pLastStep->geometry().bottom() + 1 + 32 + 42);
        const QStringList texts = VisibleTexts(dlg);
        // Skips the three introductory labels and takes the two server steps with their numbers.
        const QStringList steps = texts.mid(3, 4);
        EXPECT_EQ(steps, (QStringList{
                             U("1."),
                             U("Stellen Sie sicher, dass kein Benutzer mehr auf die Datenbank zugreift. Verhinden Sie "
                               "Zugriffe ggf. durch technische Maßnahmen, wie z.B. eine Blockade durch eine Firewall."),
                             U("2."),
                             U("Fertigen Sie eine Datensicherung der Datenbank an."),
                         }));
        EXPECT_TRUE(texts.contains(U("3.")));
        EXPECT_FALSE(texts.contains(U("Datensicherung starten...")));
        SaveScreenshot(&dlg, QStringLiteral("MirkDbUpdaterConfirm-Server"));
    });
}

TEST(MirkDbUpdaterConfirm, OnlyJaAccepts)
{
    // Any letter case of "Ja" confirms. Surrounding spaces, extra or missing letters and other
    // words do not, and nothing is trimmed.
    const struct {
        const char* typed;
        bool accepted;
    } cases[] = {
        {"Ja", true},   {"JA", true},   {"ja", true}, {"jA", true}, {"Ja ", false},
        {" Ja", false}, {"Jaa", false}, {"J", false}, {"", false},  {"Nein", false},
    };
    for (const auto& c : cases) {
        // Made fresh for each case, so each case's boxes are checked alone; the earlier service is
        // restored when the iteration ends.
        TScriptedMessageBoxes boxes;
        // A refused entry must show exactly one error box, answered here with OK; an accepted one
        // must show none, since an unqueued box would fail the test.
        if (!c.accepted)
            boxes.Answer(mrOk);
        TMirkDbUpdaterConfirmDlg dlg;
        bool stayed = false;
        const int result = RunDialog(dlg, [&] {
            QTest::keyClicks(dlg.eYes, U(c.typed));
            QTest::mouseClick(dlg.Button1, Qt::LeftButton);
            // Recorded right after the click: a refused entry must keep the dialog open, and an
            // accepted one must close it.
            stayed = dlg.isVisible();
        });
        // A refused entry ends through RunDialog's Nein click, hence mrCancel.
        EXPECT_EQ(result, c.accepted ? mrYes : mrCancel) << c.typed;
        EXPECT_EQ(stayed, !c.accepted) << c.typed;
        if (c.accepted) {
            EXPECT_TRUE(boxes.Shown.isEmpty()) << c.typed;
        } else {
            ASSERT_EQ(boxes.Shown.size(), 1) << c.typed;
            EXPECT_EQ(boxes.Shown[0].Text, NotConfirmed);
            EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
            EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
        }
    }
}

TEST(MirkDbUpdaterConfirm, EverythingElseCancels)
{
    // Each way out other than Button1 must close the dialog with mrCancel and show no box, even
    // Return after a correct Ja.
    const struct {
        const char* what;
        std::function<void(TMirkDbUpdaterConfirmDlg&)> act;
    } cases[] = {
        {"Enter without text", [](TMirkDbUpdaterConfirmDlg& d) { QTest::keyClick(d.eYes, Qt::Key_Return); }},
        {"Enter after Ja",
         [](TMirkDbUpdaterConfirmDlg& d) {
             QTest::keyClicks(d.eYes, QStringLiteral("Ja"));
             QTest::keyClick(d.eYes, Qt::Key_Return);
         }},
        {"Escape", [](TMirkDbUpdaterConfirmDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        {"Nein", [](TMirkDbUpdaterConfirmDlg& d) { QTest::mouseClick(d.Button2, Qt::LeftButton); }},
        {"close box", [](TMirkDbUpdaterConfirmDlg& d) { d.close(); }},
    };
    for (const auto& c : cases) {
        TScriptedMessageBoxes boxes;  // no box may appear
        TMirkDbUpdaterConfirmDlg dlg;
        bool closedByAction = false;
        const int result = RunDialog(dlg, [&] {
            c.act(dlg);
            closedByAction = !dlg.isVisible();
        });
        EXPECT_TRUE(closedByAction) << c.what;
        EXPECT_EQ(result, mrCancel) << c.what;
        EXPECT_TRUE(boxes.Shown.isEmpty()) << c.what;
    }
}

TEST(MirkDbUpdaterConfirm, BackupButtonCallsTheHostAndStays)
{
    TMirkDbUpdaterConfirmDlg dlg;
    QList<QObject*> senders;
    // Records each sender; the test expects exactly one call, with the dialog itself as sender.
    dlg.OnBackup = [&senders](QObject* sender) { senders.append(sender); };
    bool stayed = false;
    RunDialog(dlg, [&] {
        QTest::mouseClick(dlg.Button3, Qt::LeftButton);
        stayed = dlg.isVisible();
    });
    EXPECT_EQ(senders, QList<QObject*>{&dlg});
    EXPECT_TRUE(stayed);

    TMirkDbUpdaterConfirmDlg without;  // no handler: nothing happens
    // Only checks that the click without a handler returns normally; RunDialog then cancels the
    // dialog.
    RunDialog(without, [&] { QTest::mouseClick(without.Button3, Qt::LeftButton); });
}

TEST(MirkDbUpdaterConfirm, FolderButtonOpensTheDatabaseFolder)
{
    TTestDir dir;
    // The shell's Opened and Started lists are checked below; the folder action must add exactly
    // one entry to Opened.
    TRecordingShell shell;
    TScriptedMessageBoxes boxes;
    TMirkDbUpdaterConfirmDlg dlg;
    dlg.DBConnectionInfo = dir.Write(QStringLiteral("Daten.fdb"), "x");
    RunDialog(dlg, [&dlg] { dlg.eDBFolder->trigger(); });
    ASSERT_EQ(shell.Opened.size(), 1);
    EXPECT_EQ(shell.Opened[0], QUrl::fromLocalFile(dir.Path() + QStringLiteral("/")));
    EXPECT_TRUE(shell.Started.isEmpty());
    EXPECT_TRUE(boxes.Shown.isEmpty());
}
