// Qt's own file dialogs behind the platform's open and save dialogs: the filter as Qt shows
// it, and the default extension of a name typed without one.

#include "platform/FileDialogs.h"
#include "platform/QtTexts.h"

#include "tests/common/ModalDialogs.h"
#include "tests/common/Screenshots.h"
#include "tests/common/TestFiles.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

// The file-name field of Qt's own dialog.
QLineEdit* FileNameEdit(QFileDialog& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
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
