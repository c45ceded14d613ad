// Qt's own file dialogs behind the platform's open and save dialogs: the filter as Qt shows
// it, the default extension of a name typed without one, and a typed folder name.

#include "platform/FileDialogs.h"
#include "platform/QtTexts.h"

#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/TestFiles.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The file-name field of Qt's own dialog.
QLineEdit* FileNameEdit(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Presses Enter in the file-name field, as the user does after typing a name, and gives the
// text of each message box the dialog shows on the way (each one is closed).
QStringList PressEnter(QFileDialog& dialog)
{
    QStringList boxes;
    QTimer closeBoxes;  // runs inside the modal loop of a message box
    closeBoxes.setInterval(0);
    QObject::connect(&closeBoxes, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxes.append(box->text());
            box->done(QMessageBox::Ok);
        }
    });
    closeBoxes.start();
    QTest::keyClick(FileNameEdit(dialog), Qt::Key_Return);
    return boxes;
}

}  // namespace

// A description that already names its masks shows them once; one without masks gets them.
TEST(FileDialogs, FilterShowsEachPatternOnce)
{
    const struct {
        QString Filter;
        QStringList Shown;
    } cases[] = {
        {U("Hidrova-Dateien (*.fdb)|*.fdb"), {U("Hidrova-Dateien (*.fdb)")}},
        {U("Unterstützte Dateien (*.zip;*.fdb)|*.zip;*.fdb|Datensicherung (*.zip)|*.zip|Mandantendatei (*.fdb)|*.fdb|"
           "Alle Dateien|*.*"),
         {U("Unterstützte Dateien (*.zip *.fdb)"), U("Datensicherung (*.zip)"), U("Mandantendatei (*.fdb)"),
          U("Alle Dateien (*)")}},
        {U("Alle Dateien (*.*)|*.*"), {U("Alle Dateien (*)")}},
        {U("Text|*.txt;*.log"), {U("Text (*.txt *.log)")}},
        {U("Bilder (JPEG, PNG)|*.jpg;*.png"), {U("Bilder (JPEG, PNG) (*.jpg *.png)")}},
        {U("Andere (*.a)|*.b"), {U("Andere (*.a) (*.b)")}},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Filter.toStdString());
        QStringList shown;
        WhenModalShows<QFileDialog>([&](QFileDialog& dialog) { shown = dialog.nameFilters(); });
        TOpenDialog open;
        open.InitialDir = dir.Path();
        open.Filter = c.Filter;
        EXPECT_FALSE(open.Execute());
        EXPECT_EQ(shown, c.Shown);
    }
}

// A name typed without an extension is looked up with the default extension, with or
// without its point; a typed extension stays.
TEST(FileDialogs, OpenAddsTheDefaultExtension)
{
    InstallQtGermanTexts();  // the dialog as the program shows it, for its picture
    TTestDir dir;
    const QString firma = dir.Write(QStringLiteral("Firma.fdb"), "x");
    const QString notes = dir.Write(QStringLiteral("Notiz.txt"), "x");
    const struct {
        QString DefaultExt;
        QString Typed;
        QString Chosen;
    } cases[] = {
        {U(".fdb"), U("Firma"), firma},
        {U("fdb"), U("Firma"), firma},
        {U(".fdb"), U("Notiz.txt"), notes},
        {U(".fdb"), U("Firma.fdb"), firma},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.DefaultExt + u' ' + c.Typed).toStdString());
        WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
            QLineEdit* edit = FileNameEdit(dialog);
            ASSERT_NE(edit, nullptr);
            edit->setText(c.Typed);
            if (c.Typed == QStringLiteral("Firma") && c.DefaultExt == QStringLiteral(".fdb"))
                SaveScreenshot(&dialog, QStringLiteral("OpenDialog"));
            // A name that names no file would stop in Qt's own "not found" box.
            const QStringList selected = dialog.selectedFiles();
            ASSERT_EQ(selected.size(), 1);
            ASSERT_TRUE(QFileInfo::exists(selected[0])) << selected[0].toStdString();
            QMetaObject::invokeMethod(&dialog, "accept");  // as the "Open" button does
        });
        TOpenDialog open;
        open.InitialDir = dir.Path();
        open.Filter = U("Hidrova-Dateien (*.fdb)|*.fdb|Alle Dateien|*.*");
        open.DefaultExt = c.DefaultExt;
        ASSERT_TRUE(open.Execute());
        EXPECT_EQ(open.FileName, c.Chosen);
    }
}

// The save dialog adds the default extension the same way, given with or without its point.
TEST(FileDialogs, SaveAddsTheDefaultExtension)
{
    TTestDir dir;
    for (const QString& ext : {U("vtconf"), U(".vtconf")}) {
        SCOPED_TRACE(ext.toStdString());
        WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
            QLineEdit* edit = FileNameEdit(dialog);
            ASSERT_NE(edit, nullptr);
            edit->setText(QStringLiteral("Einstellungen"));
            QMetaObject::invokeMethod(&dialog, "accept");  // as the "Open" button does
        });
        TSaveDialog save;
        save.InitialDir = dir.Path();
        save.Filter = U("Mandaten-Server-Einstellungen (*.vtconf)|*.vtconf");
        save.DefaultExt = ext;
        ASSERT_TRUE(save.Execute());
        EXPECT_EQ(save.FileName, dir.File(QStringLiteral("Einstellungen.vtconf")));
    }
}

// A typed name that becomes an existing file through the default extension is only chosen
// after the overwrite question, as a name typed in full is.
TEST(FileDialogs, SaveAsksBeforeReplacingTheFileWithTheDefaultExtension)
{
    InstallQtGermanTexts();  // the dialogs as the program shows them, for their pictures
    TTestDir dir;
    const QString existing = dir.Write(QStringLiteral("Einstellungen.vtconf"), "alt");
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Ja" : "Nein");
        QString question;
        WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
            QLineEdit* edit = FileNameEdit(dialog);
            ASSERT_NE(edit, nullptr);
            edit->setText(QStringLiteral("Einstellungen"));
            if (answer == QMessageBox::No)
                SaveScreenshot(&dialog, QStringLiteral("SaveDialog"));
            WhenModalShows<QMessageBox>([&](QMessageBox& box) {
                question = box.text();
                if (answer == QMessageBox::No)
                    SaveScreenshot(&box, QStringLiteral("SaveDialog-Ersetzen"));
                ASSERT_NE(box.button(answer), nullptr);
                box.button(answer)->click();
            });
            QMetaObject::invokeMethod(&dialog, "accept", Qt::DirectConnection);  // as "Speichern" does
        });
        TSaveDialog save;
        save.InitialDir = dir.Path();
        save.Filter = U("Mandaten-Server-Einstellungen (*.vtconf)|*.vtconf");
        save.DefaultExt = U("vtconf");
        EXPECT_EQ(save.Execute(), answer == QMessageBox::Yes);
        EXPECT_TRUE(question.contains(QStringLiteral("Einstellungen.vtconf"))) << question.toStdString();
        if (answer == QMessageBox::Yes) {
            EXPECT_EQ(save.FileName, existing);
        }
    }
}

// A typed name is looked up in the dialog's folder, not in the program's current folder: a
// name of a folder there enters it (without an extension added), any other name gets the
// default extension even where the current folder holds a folder of that name.
TEST(FileDialogs, ATypedFolderIsEnteredFromTheDialogsFolder)
{
    InstallQtGermanTexts();  // the dialog as the program shows it, for its picture
    TTestDir dir;
    const QString firma = dir.Write(QStringLiteral("Firma.fdb"), "x");
    const QString notes = dir.Write(QStringLiteral("Notiz.txt"), "x");
    const QString deep = dir.Write(QStringLiteral("Unterordner/Tief.fdb"), "x");
    const QString sub = dir.File(QStringLiteral("Unterordner"));
    const QString deeper = dir.File(QStringLiteral("Unterordner/Tiefer"));
    ASSERT_TRUE(QDir().mkpath(deeper));
    // The program runs elsewhere, where some typed names are folders.
    TTestDir current;
    for (const QString& name : {U("Firma"), U("Einstellungen"), U("Fehlt")})
        ASSERT_TRUE(QDir().mkpath(current.File(name)));
    TEnvironmentScope folder({}, current.Path());

    const struct {
        bool Save;
        QString Typed;
        QString Chosen;   // the file chosen, or none: the dialog stays open
        QString Shown;    // then showing this folder
        QString Left;     // with this in the file-name field
        QString Refused;  // after a message naming this file
    } cases[] = {
        {false, U("Unterordner"), {}, sub, {}, {}},
        {false, U("Unterordner/"), {}, sub, {}, {}},
        {false, U("Unterordner/Tiefer"), {}, deeper, {}, {}},
        {false, sub, {}, sub, {}, {}},
        {false, U("Firma"), firma, {}, {}, {}},
        {false, U("Firma.fdb"), firma, {}, {}, {}},
        {false, U("Notiz.txt"), notes, {}, {}, {}},
        {false, dir.File(QStringLiteral("Firma")), firma, {}, {}, {}},
        {false, U("Unterordner/Tief"), deep, {}, {}, {}},
        {false, U("Fehlt"), {}, dir.Path(), U("Fehlt"), U("Fehlt.fdb")},
        {true, U("Unterordner"), {}, sub, {}, {}},
        {true, U("Einstellungen"), dir.File(QStringLiteral("Einstellungen.fdb")), {}, {}, {}},
        {true, U("Neu.txt"), dir.File(QStringLiteral("Neu.txt")), {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(((c.Save ? U("Speichern ") : U("Öffnen ")) + c.Typed).toStdString());
        QString shown;
        QString left;
        QStringList boxes;
        WhenModalShows<QFileDialog>([&](QFileDialog& dialog) {
            QLineEdit* edit = FileNameEdit(dialog);
            ASSERT_NE(edit, nullptr);
            // Typed as the user types, in the field that has the focus (Qt completes on the way).
            dialog.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
            edit->setFocus();
            ASSERT_TRUE(edit->hasFocus());
            QTest::keyClicks(edit, c.Typed);
            boxes = PressEnter(dialog);
            if (!dialog.isVisible())
                return;
            shown = dialog.directory().absolutePath();
            left = edit->text();
            if (!c.Save && c.Typed == QStringLiteral("Unterordner")) {
                // The folder's content as the dialog lists it, once it has read it.
                QAbstractItemView* list = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
                ASSERT_NE(list, nullptr);
                EXPECT_TRUE(QTest::qWaitFor([&] { return list->model()->rowCount(list->rootIndex()) == 2; }, 10000));
                SaveScreenshot(&dialog, QStringLiteral("OpenDialog-Unterordner"));
            }
        });
        TSaveDialog dialog;
        dialog.InitialDir = dir.Path();
        dialog.Filter = U("Hidrova-Dateien (*.fdb)|*.fdb|Alle Dateien|*.*");
        dialog.DefaultExt = U(".fdb");
        const bool chosen = c.Save ? dialog.Execute() : dialog.TOpenDialog::Execute();
        EXPECT_EQ(chosen, !c.Chosen.isEmpty());
        EXPECT_EQ(dialog.FileName, c.Chosen);
        EXPECT_EQ(shown, c.Shown);
        EXPECT_EQ(left, c.Left);
        if (c.Refused.isEmpty()) {
            EXPECT_EQ(boxes, QStringList());
        } else {
            ASSERT_EQ(boxes.size(), 1);
            EXPECT_EQ(boxes[0].section(u'\n', 0, 0), c.Refused);
        }
    }
}
