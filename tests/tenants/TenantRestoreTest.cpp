/*
 * Tests the tenant restore wizard (TTenantRestoreDlg), the extraction it runs
 * (ExtractBackupTenants) and the backup writer whose archives it reads. Each fixture test builds a
 * temporary folder and a TTenantRestoreTarget, then writes an archive with
 * WriteTenantBackupArchive or byte for byte through libzip in MakeRawArchive. It then drives the
 * dialog with btnNextClick: the first click checks the source and shows the tenant list on page 1,
 * and the second starts the restore of the ticked tenants. Message boxes are answered by
 * TScriptedMessageBoxes and modal name queries by TModalDriver, and the results are checked in
 * Tenants and on disk under Dest.
 */
#include "tenants/TenantRestore.h"

#include "BackupFixture.h"

#include "foundation/MirkIni.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkZipFile.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "tenants/TenantBackup.h"
#include "tenants/TenantMgr.h"
#include "tests/common/FolderWatch.h"
#include "tests/common/ModalDriver.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <zip.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace backupfixture;

namespace {

// Program name that Target.TenantSubDir puts in front of each tenant name, so tenant Alpha
// restored into Dest is expected in Dest + "/" + Prog + " Alpha".
const QString Prog = QStringLiteral("Velmora Faktura");
// Start of every message about a failed restore; tests either check that a text begins with it or
// add the exact reason after it.
const QString Failed = QStringLiteral("Die Datenrücksicherung konnte nicht abgeschlossen werden:\r\n\r\n");

// An archive made with libzip itself; SymLink marks an entry as a Unix symbolic link,
// Windows one with the attributes the other platform's archivers write (host 0, no mode).
struct TRawEntry {
    // Added with ZIP_FL_ENC_RAW, so backslashes, ".." parts and drive letters reach the reader
    // exactly as written here.
    QByteArray Name;
    QByteArray Data;
    bool SymLink = false;
    bool Windows = false;
};

// Any ASSERT failing inside this void helper returns from the helper only, not from the calling
// test, which then goes on with whatever archive exists.
void MakeRawArchive(const QString& file, const QList<TRawEntry>& entries)
{
    int error = 0;
    // ZIP_TRUNCATE replaces an archive left by an earlier loop pass under the same name, so every
    // pass starts from an empty archive.
    zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const TRawEntry& e : entries) {
        // With freep 0, libzip neither copies nor frees the buffer and reads it at zip_close, so
        // e.Data must stay alive until then; the caller's list is held by reference until that
        // point.
        zip_source_t* source = zip_source_buffer(archive, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
        const zip_int64_t index = zip_file_add(archive, e.Name.constData(), source, ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.Name.toStdString();
        if (e.SymLink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        if (e.Windows)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20);  // archive bit
    }
    // libzip writes the archive only here, so a nonzero result means no usable file exists.
    ASSERT_EQ(zip_close(archive), 0);
}

QByteArray Manifest(const QString& name)
{
    // Backup.ini as the backup writes it: CRLF line ends, a [Tenant] section, and a Windows path
    // for the database. The restore is expected to ignore that path and put the database under its
    // bare file name in the tenant's new folder.
    return QStringLiteral("[Tenant]\r\nName=%1\r\nLocalDBFile=C:\\Daten\\%1\\%1.fdb\r\n").arg(name).toLatin1();
}

class TenantRestore : public ::testing::Test {
protected:
    // Runs before each test: Dest exists and is empty, and the tenant ini exists but is empty, so
    // the dialogs can read recent lists from it and later tests can remove it.
    void SetUp() override
    {
        Data = Dir.File(QStringLiteral("Daten"));
        Dest = Dir.File(QStringLiteral("Neu"));
        QDir().mkpath(Dest);
        Dir.Write(QStringLiteral("AppData/Tenants.ini"), "");
        // Restored tenants are added to the fixture's own Tenants list, which the tests inspect
        // afterwards.
        Target.Tenants = &Tenants;
        Target.DbFileExt = QStringLiteral(".fdb");
        Target.IniName = Dir.File(QStringLiteral("AppData/Tenants.ini"));
        Target.DefaultDestDir = Dir.File(QStringLiteral("Dokumente"));
        // Folder name for a tenant, for example "Alpha" becomes Prog + " Alpha"; the dialog joins
        // it to the destination folder.
        Target.TenantSubDir = [](const QString& name) { return Prog + u' ' + name; };
    }

    // A backup of the local tenants Alpha (5 rows) and Zeta (3 rows).
    QString Backup()
    {
        // release() passes the tenant object to Backed, which the later checks compare against.
        Backed.Add(LocalTenant(Data, QStringLiteral("Alpha"), 5).release());
        Backed.Add(LocalTenant(Data, QStringLiteral("Zeta"), 3).release());
        const QString archive = Dir.File(QStringLiteral("Sicherung.zip"));
        QList<TTenantBackupItem> items;
        for (int i = 0; i < Backed.Count(); ++i)
            items.append({Backed[i], TenantBackupManifest(*Backed[i], QString(), QString(), QString(), QString())});
        WriteTenantBackupArchive(archive, items, QString(), QString(), {}, {});
        return archive;
    }

    // Target is copied in before show(), and the two edit texts are set after it, so they replace
    // whatever the dialog put into its combo boxes when it was shown.
    std::unique_ptr<TTenantRestoreDlg> Dialog(const QString& source)
    {
        auto dlg = std::make_unique<TTenantRestoreDlg>();
        dlg->Target = Target;
        dlg->show();
        dlg->cbSrcFile->setEditText(source);
        dlg->cbDestDir->setEditText(Dest);
        return dlg;
    }

    // Ticks each row whose first column equals name exactly; with no match the list stays as it
    // was.
    void Tick(TTenantRestoreDlg& dlg, const QString& name)
    {
        for (int i = 0; i < dlg.lvTenants->topLevelItemCount(); ++i)
            if (dlg.lvTenants->topLevelItem(i)->text(0) == name)
                dlg.lvTenants->topLevelItem(i)->setCheckState(0, Qt::Checked);
    }

    TTestDir Dir;
    QString Data;
    QString Dest;
    // Tenants that were backed up, kept so restored rows can be compared with the source.
    TTenantList Backed;
    // List that Target.Tenants points to; every restored tenant is appended here.
    TTenantList Tenants;
    TTenantRestoreTarget Target;
};

// The cases spell out the rule: a path ending in "Mandant <n>\Backup.ini", in any letter case and
// under any leading folders, gives n. Zero, a negative number, non-digits, a subfolder before
// Backup.ini, another file or another top folder all give 0, the same value as no match.
TEST(TenantRestoreNames, ManifestNumbers)
{
    const QList<QPair<QString, int>> cases = {
        {QStringLiteral("Mandant 1\\Backup.ini"), 1},      {QStringLiteral("mandant 12\\backup.INI"), 12},
        {QStringLiteral("Alt\\Mandant 3\\Backup.ini"), 3}, {QStringLiteral("Mandant 0\\Backup.ini"), 0},
        {QStringLiteral("Mandant -1\\Backup.ini"), 0},     {QStringLiteral("Mandant x\\Backup.ini"), 0},
        {QStringLiteral("Mandant 1\\Sub\\Backup.ini"), 0}, {QStringLiteral("Mandant 1\\Alpha.fdb"), 0},
        {QStringLiteral("SettingsProg\\Backup.ini"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BackupManifestNumber(c.first), c.second) << c.first.toStdString();
}

// For each ordering case, an archive lists the names in the order given, numbered Mandant 1, 2 and
// so on; the list on page 1 must show them in order.Shown, so the display order does not depend on
// the archive order.
TEST_F(TenantRestore, ListShowsTenantsByNameIgnoringCaseUnderEveryLocale)
{
    const TCLocale c;
    int shot = 0;
    int run = 0;
    for (const TNameOrder& order : NameOrderCases()) {
        QList<TRawEntry> entries;
        for (int i = 0; i < order.Names.size(); ++i)
            entries.append({"Mandant " + QByteArray::number(i + 1) + "/Backup.ini", Manifest(order.Names[i])});
        const QString archive = Dir.File(QStringLiteral("Namen %1.zip").arg(++run));
        MakeRawArchive(archive, entries);
        auto dlg = Dialog(archive);
        dlg->btnNextClick();
        // Index 1 is the tenant list page; staying on 0 would mean step one refused the archive,
        // and the ASSERT stops the test there.
        ASSERT_EQ(dlg->pcMain->currentIndex(), 1);
        QStringList shown;
        for (int i = 0; i < dlg->lvTenants->topLevelItemCount(); ++i)
            shown << dlg->lvTenants->topLevelItem(i)->text(0);
        EXPECT_EQ(shown, order.Shown) << order.Names.join(u',').toStdString();
        SaveScreenshot(dlg.get(), QStringLiteral("TenantRestoreDlg-Sortiert-%1").arg(++shot));
    }
}

TEST_F(TenantRestore, BackedUpTenantComesBackIntoANewFolderWithTheSameRows)
{
    const QString archive = Backup();
    TScriptedMessageBoxes boxes;
    // Answers the final "done, close window?" box with yes, which is why the result expected below
    // is mrClose.
    boxes.Answer(mrYes);
    auto dlg = Dialog(archive);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Datenrücksicherung MirkTest"));
    // On the first page there is no step to go back to.
    EXPECT_FALSE(dlg->btnPrev->isEnabled());
    SaveScreenshot(dlg.get(), QStringLiteral("TenantRestoreDlg-Step1"));
    dlg->btnNextClick();
    ASSERT_EQ(dlg->pcMain->currentIndex(), 1);
    // On the list page the Next button starts the restore, so its caption changes.
    EXPECT_EQ(dlg->btnNext->text(), QStringLiteral("Start"));
    ASSERT_EQ(dlg->lvTenants->topLevelItemCount(), 2);
    EXPECT_EQ(dlg->lvTenants->topLevelItem(0)->text(0), QStringLiteral("Alpha"));
    // The second column shows the folder the tenant will get: Dest joined with TenantSubDir of its
    // name.
    EXPECT_EQ(dlg->lvTenants->topLevelItem(0)->text(1), Dest + QStringLiteral("/Velmora Faktura Alpha"));
    // With two tenants in the archive nothing is ticked in advance; compare the single-tenant
    // test, where the only row is ticked.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(dlg->lvTenants->topLevelItem(i)->checkState(0), Qt::Unchecked);
    Tick(*dlg, QStringLiteral("Alpha"));
    SaveScreenshot(dlg.get(), QStringLiteral("TenantRestoreDlg-Step2"));
    // Only Alpha is ticked, so only Alpha is restored and Zeta's folder must not appear.
    dlg->btnNextClick();

    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Fertig!\r\n\r\nFenster schließen?"));
    EXPECT_EQ(dlg->result(), int(mrClose));
    EXPECT_TRUE(dlg->MinOneRestored());
    ASSERT_EQ(Tenants.Count(), 1);
    const QString folder = Dest + QStringLiteral("/Velmora Faktura Alpha");
    EXPECT_EQ(Tenants[0]->Name(), QStringLiteral("Alpha"));
    EXPECT_EQ(Tenants[0]->Username(), QStringLiteral("Jörg"));
    EXPECT_EQ(Tenants[0]->Password(), QStringLiteral("geheim"));
    EXPECT_EQ(Tenants[0]->LocalDBFile(), folder + QStringLiteral("/Alpha.fdb"));
    // The whole tenant folder comes back, including the subfolder file made beside the database,
    // and not just the database.
    EXPECT_EQ(FilesBelow(folder), (QStringList{QStringLiteral("Alpha.fdb"), QStringLiteral("Sub/Notiz.txt")}));
    EXPECT_EQ(Rows(Tenants[0]->LocalDBFile()), Rows(Backed[0]->LocalDBFile()));
    EXPECT_EQ(Rows(Tenants[0]->LocalDBFile()).size(), 5);
    EXPECT_FALSE(QFileInfo::exists(Dest + QStringLiteral("/Velmora Faktura Zeta")));
    // The ini is read only after the dialog is gone, so the values checked are the ones it left
    // behind: the last source file and destination folder.
    dlg.reset();
    TMirkIni ini(Target.IniName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("TenantRestoreDlg.SrcFile"), QStringLiteral("0"), QString()), archive);
    EXPECT_EQ(ini.ReadString(QStringLiteral("TenantRestoreDlg.DestDir"), QStringLiteral("0"), QString()), Dest);
}

// A single tenant in the archive is ticked already when the list appears.
TEST_F(TenantRestore, ArchiveWithOneTenantListsItTicked)
{
    const QString archive = Dir.File(QStringLiteral("Eins.zip"));
    MakeRawArchive(archive, {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Solo"))}});
    auto dlg = Dialog(archive);
    dlg->btnNextClick();
    ASSERT_EQ(dlg->lvTenants->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->lvTenants->topLevelItem(0)->checkState(0), Qt::Checked);
}

// The existing tenant is named in upper case, so the clash shows that names are compared without
// regard to letter case.
TEST_F(TenantRestore, NameClashAsksForANewNameAndCancelAddsNothing)
{
    const QString archive = Dir.File(QStringLiteral("Eins.zip"));
    MakeRawArchive(archive,
                   {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Solo"))}, {"Mandant 1/Solo.fdb", "datenbank"}});
    auto existing = std::make_unique<TTenant>();
    existing->SetName(QStringLiteral("SOLO"));
    // Tenants takes the object over through release(), as Backed does in the fixture.
    Tenants.Add(existing.release());

    {
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        auto dlg = Dialog(archive);
        dlg->btnNextClick();
        // The driver receives the name query that the next click opens as a modal dialog;
        // rejecting it acts as Cancel.
        TModalDriver driver([](QDialog* query) { query->reject(); });
        dlg->btnNextClick();
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text,
                  Failed + QStringLiteral("Sie haben keinen Mandantennamen angegeben, der noch nicht vergeben ist."));
        EXPECT_EQ(Tenants.Count(), 1);
        EXPECT_FALSE(dlg->MinOneRestored());
        // Nothing was written under Dest: the query comes before any file is extracted.
        EXPECT_TRUE(FilesBelow(Dest).isEmpty());
    }
    {
        // A new name: the tenant comes back under it, in the folder of that name.
        TScriptedMessageBoxes boxes;
        // No to closing the window, which the visibility check at the end of this block expects.
        boxes.Answer(mrNo);
        auto dlg = Dialog(archive);
        dlg->btnNextClick();
        TModalDriver driver([](QDialog* query) {
            // The new name decides the folder (through TenantSubDir), while the database keeps its
            // file name from the archive, Solo.fdb.
            query->findChild<QLineEdit*>()->setText(QStringLiteral("Solo Neu"));
            query->accept();
        });
        dlg->btnNextClick();
        ASSERT_EQ(Tenants.Count(), 2);
        EXPECT_EQ(Tenants[1]->Name(), QStringLiteral("Solo Neu"));
        EXPECT_EQ(Tenants[1]->LocalDBFile(), Dest + QStringLiteral("/Velmora Faktura Solo Neu/Solo.fdb"));
        EXPECT_EQ(ReadAll(Tenants[1]->LocalDBFile()), QByteArray("datenbank"));
        EXPECT_TRUE(dlg->isVisible());  // "Nein" to closing
    }
    {
        // Once more: the name is free in the list after removing it, but its folder exists.
        Tenants.Delete(1);
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        auto dlg = Dialog(archive);
        dlg->btnNextClick();
        int asked = 0;
        // A rejected query ends the run after a single question, whatever was typed, and the list
        // keeps only the existing tenant.
        TModalDriver driver([&](QDialog* query) {
            ++asked;
            query->findChild<QLineEdit*>()->setText(QStringLiteral("Solo Neu"));
            query->reject();
        });
        dlg->btnNextClick();
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Tenants.Count(), 1);
    }
}

// Each case adds one entry that would land outside the tenant folder or clash inside it, next to a
// valid manifest and a valid file. Step one still lists the tenant; the refusal comes when the
// restore starts, before even the valid Gut.txt is written.
TEST_F(TenantRestore, HostileArchivesAreRefusedBeforeAnythingIsWritten)
{
    const QByteArray manifest = Manifest(QStringLiteral("Feind"));
    struct TCase {
        const char* Name;
        TRawEntry Entry;
    };
    // The cases cover: ".." that climbs out, also hidden behind a subfolder and with backslash
    // separators; an absolute path; a drive letter part; a link to a folder outside; and "Mandant
    // 1\Gut.txt", which equals the valid "Mandant 1/Gut.txt" once backslashes are read as
    // separators.
    const QList<TCase> cases = {
        {"dot-dot", {"Mandant 1/../../Boese.txt", "x"}},
        {"dot-dot inside", {"Mandant 1/Sub/../../../Boese.txt", "x"}},
        {"dot-dot with backslashes", {"Mandant 1\\..\\..\\Boese.txt", "x"}},
        {"absolute", {"/tmp/Boese.txt", "x"}},
        {"drive letter", {"Mandant 1/C:/Boese.txt", "x"}},
        {"link", {"Mandant 1/Verweis", "/etc", true}},
        {"same name after separators are unified", {"Mandant 1\\Gut.txt", "anders"}},
    };
    for (const TCase& c : cases) {
        // Labels every failure in this pass with the case name.
        SCOPED_TRACE(c.Name);
        const QString archive = Dir.File(QStringLiteral("Feind.zip"));
        MakeRawArchive(archive, {{"Mandant 1/Backup.ini", manifest}, {"Mandant 1/Gut.txt", "gut"}, c.Entry});
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        auto dlg = Dialog(archive);
        dlg->btnNextClick();
        ASSERT_EQ(dlg->lvTenants->topLevelItemCount(), 1);
        dlg->btnNextClick();
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_TRUE(boxes.Shown[0].Text.startsWith(Failed + QStringLiteral("Die Datensicherung enthält den Eintrag")))
            << boxes.Shown[0].Text.toStdString();
        EXPECT_TRUE(FilesBelow(Dest).isEmpty());
        // Checks both places a climbing entry could reach: the test folder above Dest and /tmp for
        // the absolute case.
        EXPECT_FALSE(QFileInfo::exists(Dir.Path() + QStringLiteral("/Boese.txt")));
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/Boese.txt")));
        EXPECT_EQ(Tenants.Count(), 0);
    }
}

// "Mandant 10/..." begins with the text "Mandant 1" but belongs to tenant 10, and "SettingsProg"
// belongs to no tenant; restoring tenant 1 must take neither. Its own Backup.ini is not copied
// into the folder either.
TEST_F(TenantRestore, EntriesOfAnotherTenantNumberAndSubfoldersGoWhereTheyBelong)
{
    const QString archive = Dir.File(QStringLiteral("Zwei.zip"));
    MakeRawArchive(archive, {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Eins"))},
                             {"Mandant 1/Sub/Notiz.txt", "eins"},
                             {"Mandant 10/Backup.ini", Manifest(QStringLiteral("Zehn"))},
                             {"Mandant 10/Zehn.txt", "zehn"},
                             {"SettingsProg/Settings.ini", "[A]"}});
    auto dlg = Dialog(archive);
    dlg->btnNextClick();
    Tick(*dlg, QStringLiteral("Eins"));
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrNo);
    dlg->btnNextClick();
    // The only file expected is the subfolder note of tenant 1, so a bare prefix match on "Mandant
    // 1" would fail here.
    EXPECT_EQ(FilesBelow(Dest), QStringList{QStringLiteral("Velmora Faktura Eins/Sub/Notiz.txt")});
}

TEST_F(TenantRestore, ExistingFilesAreReplacedOnlyAfterTheQuestion)
{
    const QString archive = Dir.File(QStringLiteral("Eins.zip"));
    MakeRawArchive(archive, {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Solo"))},
                             {"Mandant 1/Solo.fdb", "neu"},
                             {"Mandant 1/Sub/Notiz.txt", "neu"}});
    // Drives the extraction directly: entries under UnzipBasePath are written below DestDir with
    // that prefix removed.
    TRestoreTenant item;
    item.UnzipBasePath = QStringLiteral("Mandant 1");
    item.DestDir = Dest + QStringLiteral("/Solo");
    const QString db = Dir.Write(QStringLiteral("Neu/Solo/Solo.fdb"), "alt");
    const QString note = Dir.Write(QStringLiteral("Neu/Solo/Sub/Notiz.txt"), "alt");
    {
        TScriptedMessageBoxes boxes;
        // Answers follow the archive order: the first question is about Solo.fdb and gets No, the
        // second is about Sub/Notiz.txt and gets Yes.
        boxes.Answer(mrNo).Answer(mrYes);
        ExtractBackupTenants(archive, {&item}, {});
        ASSERT_EQ(boxes.Shown.size(), 2);
        // The question names the full path of the file that would be replaced.
        EXPECT_TRUE(boxes.Shown[0].Text.contains(db)) << boxes.Shown[0].Text.toStdString();
        // "No" kept the old database, while "Yes" replaced the note.
        EXPECT_EQ(ReadAll(db), QByteArray("alt"));
        EXPECT_EQ(ReadAll(note), QByteArray("neu"));
    }
    {
        TScriptedMessageBoxes boxes;
        // Yes to all on the first question replaces every later file without asking again, so
        // exactly one box is expected.
        boxes.Answer(mrYesToAll);
        // Only the note is reset to "alt"; the database still holds "alt" from the first run,
        // where No kept it.
        Dir.Write(QStringLiteral("Neu/Solo/Sub/Notiz.txt"), "alt");
        ExtractBackupTenants(archive, {&item}, {});
        EXPECT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(ReadAll(db), QByteArray("neu"));
        EXPECT_EQ(ReadAll(note), QByteArray("neu"));
    }
}

// A bare database file given as the source becomes a single ticked tenant named after the file's
// base name.
TEST_F(TenantRestore, DatabaseFileBecomesATenantInItsOwnFolder)
{
    Backed.Add(LocalTenant(Data, QStringLiteral("Firma"), 4).release());
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrYes);
    auto dlg = Dialog(Backed[0]->LocalDBFile());
    dlg->btnNextClick();
    ASSERT_EQ(dlg->lvTenants->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->lvTenants->topLevelItem(0)->text(0), QStringLiteral("Firma"));
    EXPECT_EQ(dlg->lvTenants->topLevelItem(0)->checkState(0), Qt::Checked);
    dlg->btnNextClick();
    ASSERT_EQ(Tenants.Count(), 1);
    EXPECT_EQ(Tenants[0]->LocalDBFile(), Dest + QStringLiteral("/Velmora Faktura Firma/Firma.fdb"));
    EXPECT_EQ(Rows(Tenants[0]->LocalDBFile()).size(), 4);
}

// A missing file and a file with neither .zip nor .fdb as its extension are both refused on the
// first page with the exact texts below, and the wizard stays on page 0.
TEST_F(TenantRestore, StepOneRefusesMissingAndForeignFiles)
{
    const QString other = Dir.Write(QStringLiteral("Liste.txt"), "x");
    const QList<QPair<QString, QString>> cases = {
        {Dir.File(QStringLiteral("fehlt.zip")),
         QStringLiteral("Die unter \"Datensicherungsdatei\" angegebene Datei \"%1\" existiert nicht.")
             .arg(Dir.File(QStringLiteral("fehlt.zip")))},
        {other, QStringLiteral("Die unter \"Datensicherungsdatei\" angegebene Datei \"%1\" muss die Dateiendung .zip "
                               "oder .fdb besitzen.")
                    .arg(other)},
    };
    for (const auto& c : cases) {
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        auto dlg = Dialog(c.first);
        dlg->btnNextClick();
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, c.second);
        EXPECT_EQ(dlg->pcMain->currentIndex(), 0);
    }
}

// TSmallDisk is mounted on Dest with too little room for the Alpha restore; the run must fail and
// take away the folder it created.
TEST_F(TenantRestore, FullDiskLeavesNoHalfDatabase)
{
    const QString archive = Backup();
    TSmallDisk disk(Dest, 256 * 1024);
    ASSERT_TRUE(disk.Mounted());
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    auto dlg = Dialog(archive);
    dlg->btnNextClick();
    Tick(*dlg, QStringLiteral("Alpha"));
    dlg->btnNextClick();
    ASSERT_EQ(boxes.Shown.size(), 1);
    // Only the common prefix is checked, since the exact text of a write error can vary.
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(Failed)) << boxes.Shown[0].Text.toStdString();
    // The failed run takes away the folder it made, with what it wrote there.
    EXPECT_TRUE(FilesBelow(Dest).isEmpty()) << FilesBelow(Dest).join(u',').toStdString();
    EXPECT_FALSE(QFileInfo::exists(Dest + QStringLiteral("/Velmora Faktura Alpha")));
}

// The backup writer must delete its partial archive when the disk fills up.
TEST_F(TenantRestore, BackupOntoAFullDiskLeavesNoArchive)
{
    Backed.Add(LocalTenant(Data, QStringLiteral("Alpha"), 5).release());
    // Data that does not compress, more than the disk holds.
    QByteArray noise(600 * 1024, Qt::Uninitialized);
    // A fixed seed makes the noise the same in every run, so the failing size is repeatable.
    QRandomGenerator gen(7);
    for (char& c : noise)
        c = char(gen.bounded(256));
    Dir.Write(QStringLiteral("Daten/Alpha/Anhang.bin"), noise);
    const QString target = Dir.File(QStringLiteral("Klein"));
    TSmallDisk disk(target, 128 * 1024);
    ASSERT_TRUE(disk.Mounted());
    QList<TTenantBackupItem> items{{Backed[0], TenantBackupManifest(*Backed[0], {}, {}, {}, {})}};
    // The writer reports the full disk by throwing; the folder is then expected to hold nothing at
    // all.
    EXPECT_ANY_THROW(WriteTenantBackupArchive(target + QStringLiteral("/Sicherung.zip"), items, {}, {}, {}, {}));
    EXPECT_TRUE(FilesBelow(target).isEmpty()) << FilesBelow(target).join(u',').toStdString();
}

// Entries whose data goes on past their stated size (or ends before it) are the archive's
// damage: a manifest fails step 1 without being read into memory whole, a file fails the
// restore without being written; the folders the failed run made are gone, so the next
// try restores under the same name without asking.
TEST_F(TenantRestore, EntriesLargerThanStatedFailAndTheFailedRunLeavesNoFolder)
{
    // All zeros, so the entry is small in the archive but 8 MiB once inflated.
    const QByteArray bomb(8 * 1024 * 1024, '\0');  // deflates to a few KiB
    const QByteArray manifest = Manifest(QStringLiteral("Solo"));
    const QString good = Dir.File(QStringLiteral("Gut.zip"));
    MakeRawArchive(
        good, {{"Mandant 1/Backup.ini", manifest}, {"Mandant 1/Sub/Notiz.txt", "notiz"}, {"Mandant 1/Solo.fdb", bomb}});
    // A question for a new name (a modal window) would mean a folder was left: counted and
    // answered with Cancel.
    int asked = 0;
    // With an interval of 0 the timer fires whenever the event loop is idle, also inside a modal
    // loop. It counts and rejects any modal QDialog that becomes active, so a question about a
    // name clash would show up in asked.
    QTimer question;
    question.setInterval(0);
    QObject::connect(&question, &QTimer::timeout, [&] {
        if (auto* query = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++asked;
            query->reject();
        }
    });
    question.start();
    // stated is the size that WithStatedSize writes for the named entry. A stated size of 16
    // against the longer manifest fails on page 0; 1024 against 8 MiB and 9 MiB against 8 MiB both
    // fail only at the restore.
    const struct {
        const char* name;
        QByteArray entry;
        quint32 stated;
        bool failsInStepOne;
    } cases[] = {
        {"manifest past its size", "Mandant 1/Backup.ini", 16, true},
        {"file past its size", "Mandant 1/Solo.fdb", 1024, false},
        {"file short of its size", "Mandant 1/Solo.fdb", 9 * 1024 * 1024, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString archive =
            Dir.Write(QStringLiteral("Falsch.zip"), WithStatedSize(ReadAll(good), c.entry, c.stated));
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        auto dlg = Dialog(archive);
        dlg->btnNextClick();
        if (c.failsInStepOne) {
            ASSERT_EQ(boxes.Shown.size(), 1);
            EXPECT_TRUE(boxes.Shown[0].Text.contains(QStringLiteral("beschädigt")))
                << boxes.Shown[0].Text.toStdString();
            EXPECT_EQ(dlg->pcMain->currentIndex(), 0);
        } else {
            ASSERT_EQ(dlg->lvTenants->topLevelItemCount(), 1);
            dlg->btnNextClick();
            ASSERT_EQ(boxes.Shown.size(), 1);
            EXPECT_TRUE(boxes.Shown[0].Text.startsWith(Failed)) << boxes.Shown[0].Text.toStdString();
            EXPECT_TRUE(boxes.Shown[0].Text.contains(QStringLiteral("beschädigt")))
                << boxes.Shown[0].Text.toStdString();
        }
        EXPECT_EQ(Tenants.Count(), 0);
        // After each failure Dest is empty again; the failure message also lists hidden entries,
        // where left temporary files would show.
        EXPECT_TRUE(QDir(Dest).isEmpty())
            << QDir(Dest).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).join(u',').toStdString();
    }

    // The next try with the sound archive keeps the name: no question, the tenant is back.
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrYes);
    auto dlg = Dialog(good);
    dlg->btnNextClick();
    dlg->btnNextClick();
    // No name question came up, so no earlier run left a "Solo" folder behind.
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(Tenants.Count(), 1);
    EXPECT_EQ(Tenants[0]->Name(), QStringLiteral("Solo"));
    // The sound archive restores the full 8 MiB of the entry that the cases above misstated.
    EXPECT_EQ(ReadAll(Dest + QStringLiteral("/Velmora Faktura Solo/Solo.fdb")), bomb);
}

// A failed run removes only the folders it made: a folder that was there keeps its files.
TEST_F(TenantRestore, FailedRunKeepsFoldersThatWereThere)
{
    // The note lies in folders Neu/Tief that the run has to create, and it comes before the
    // database in the archive; the misstated database then fails after those folders were made.
    const QString good = Dir.File(QStringLiteral("Gut.zip"));
    MakeRawArchive(good, {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Solo"))},
                          {"Mandant 1/Neu/Tief/Notiz.txt", "notiz"},
                          {"Mandant 1/Solo.fdb", QByteArray(64 * 1024, 'x')}});
    const QString archive =
        Dir.Write(QStringLiteral("Falsch.zip"), WithStatedSize(ReadAll(good), "Mandant 1/Solo.fdb", 10));
    const QString kept = Dir.Write(QStringLiteral("Neu/Vorhanden/alt.txt"), "alt");
    TRestoreTenant item;
    item.UnzipBasePath = QStringLiteral("Mandant 1");
    item.DestDir = Dest + QStringLiteral("/Vorhanden");
    // Extraction reports the damaged entry by throwing EZipException.
    EXPECT_THROW(ExtractBackupTenants(archive, {&item}, {}), EZipException);
    EXPECT_EQ(FilesBelow(Dest), QStringList{QStringLiteral("Vorhanden/alt.txt")});
    // The folders this run created inside Vorhanden are gone, while Vorhanden itself and its old
    // file stay.
    EXPECT_FALSE(QFileInfo::exists(Dest + QStringLiteral("/Vorhanden/Neu")));
    EXPECT_EQ(ReadAll(kept), QByteArray("alt"));
}

// A tenant whose name lies outside the ANSI code page comes back with its name and its
// database.
TEST_F(TenantRestore, NameBeyondTheAnsiCodePageComesBackWhole)
{
    // A Cyrillic name, which must survive in the list, the tenant record, the folder name and the
    // database file name.
    const QString name = QString::fromUtf8("Кузнецов ООО");
    Backed.Add(LocalTenant(Data, name, 2).release());
    const QString archive = Dir.File(QStringLiteral("Sicherung.zip"));
    WriteTenantBackupArchive(archive, {{Backed[0], TenantBackupManifest(*Backed[0], {}, {}, {}, {})}}, {}, {}, {}, {});
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrYes);
    auto dlg = Dialog(archive);
    dlg->btnNextClick();
    ASSERT_EQ(dlg->lvTenants->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->lvTenants->topLevelItem(0)->text(0), name);
    dlg->btnNextClick();
    ASSERT_EQ(Tenants.Count(), 1);
    EXPECT_EQ(Tenants[0]->Name(), name);
    EXPECT_EQ(Tenants[0]->LocalDBFile(),
              Dest + QStringLiteral("/Velmora Faktura ") + name + u'/' + name + QStringLiteral(".fdb"));
    EXPECT_EQ(Rows(Tenants[0]->LocalDBFile()).size(), 2);
}

// Restored files get the modes they were backed up with, within the umask: a private
// database stays private.
TEST_F(TenantRestore, RestoredFilesKeepTheirModes)
{
    Backed.Add(LocalTenant(Data, QStringLiteral("Alpha"), 1).release());
    // The database is private (0600) and the note is group-writable (0664) before the backup, so
    // the archive stores two different modes.
    ASSERT_EQ(::chmod(QFile::encodeName(Backed[0]->LocalDBFile()).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(Data + QStringLiteral("/Alpha/Sub/Notiz.txt")).constData(), 0664), 0);
    const QString archive = Dir.File(QStringLiteral("Sicherung.zip"));
    WriteTenantBackupArchive(archive, {{Backed[0], TenantBackupManifest(*Backed[0], {}, {}, {}, {})}}, {}, {}, {}, {});
    // With umask 022 the note comes back as 0664 & ~022 = 0644, while the database stays 0600; the
    // old umask is restored right after.
    const mode_t old = ::umask(022);
    TRestoreTenant item;
    item.UnzipBasePath = QStringLiteral("Mandant 1");
    item.DestDir = Dest + QStringLiteral("/Alpha");
    ExtractBackupTenants(archive, {&item}, {});
    ::umask(old);
    // st starts zeroed, so a failed stat yields mode 0 and fails the checks below besides the
    // EXPECT inside.
    const auto mode = [](const QString& file) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0) << file.toStdString();
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(item.DestDir + QStringLiteral("/Alpha.fdb")), mode_t(0600));
    EXPECT_EQ(mode(item.DestDir + QStringLiteral("/Sub/Notiz.txt")), mode_t(0644));
}

// Temporary files that a killed restore left in a tenant folder are removed once stale
// when the next restore meets that folder; the tenant's files stay, also those named as
// earlier versions named their temporary files.
TEST_F(TenantRestore, TemporaryFilesOfKilledRestoresAreSwept)
{
    const QString archive = Dir.File(QStringLiteral("Eins.zip"));
    MakeRawArchive(archive, {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Solo"))}, {"Mandant 1/Solo.fdb", "db"}});
    const QString own = Dir.Write(QStringLiteral("Neu/Velmora Faktura Solo/Sub/Notiz.txt"), "eigen");
    // These files have names like temporary files but are expected to remain after the sweep.
    const QStringList kept = {own, Dir.Write(QStringLiteral("Neu/Velmora Faktura Solo/.Solo.fdb.tmp1x2y3z"), "eigen"),
                              Dir.Write(QStringLiteral("Neu/Velmora Faktura Solo/Sub/.Notiz.txt.tmpa0"), "eigen")};
    QStringList stale;
    for (const QString& target : {Dest + QStringLiteral("/Velmora Faktura Solo/Solo.fdb"), own}) {
        QByteArray name;
        // Makes a real temporary file beside each target; closing it without finishing leaves it
        // as a killed restore would.
        const int fd = CreateTempBeside(target, name);
        ASSERT_GE(fd, 0);
        ::close(fd);  // its writer died
        stale.append(QFile::decodeName(name));
    }
    // An age of 0 makes every temporary file count as stale at once; the call after the restore
    // resets it.
    SetStaleTempFileAge(0);
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    auto dlg = Dialog(archive);
    dlg->btnNextClick();
    // The folder still holds the tenant's own note, so it clashes and the name query appears;
    // rejecting ends the run after the sweep has already happened.
    TModalDriver driver([](QDialog* query) { query->reject(); });
    dlg->btnNextClick();
    SetStaleTempFileAge(-1);
    EXPECT_TRUE(driver.Ran()) << "the folder with the tenant's file still counts";
    for (const QString& file : stale)
        EXPECT_FALSE(QFile::exists(file)) << file.toStdString();
    for (const QString& file : kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    EXPECT_EQ(ReadAll(own), QByteArray("eigen"));
}

// Archives of the other platform store no Unix modes. What a restore makes of their
// entries is tenant data (databases, documents, settings): the user's alone, as a new
// tenant's database is, and private from its first byte on.
TEST_F(TenantRestore, FilesWithoutStoredModesAreTheUsersAlone)
{
    // Every entry carries the DOS host and no Unix mode, so the reader gets no stored mode for any
    // of them.
    const QString archive = Dir.File(QStringLiteral("Windows.zip"));
    MakeRawArchive(archive, {{"Mandant 1/Backup.ini", Manifest(QStringLiteral("Solo")), false, true},
                             {"Mandant 1/Solo.fdb", QByteArray(32 * 1024 * 1024, '\0'), false, true},
                             {"Mandant 1/SettingsPrivate.ini", "[Allgemein]", false, true},
                             {"Mandant 1/Dokumente/Brief.txt", "Brief", false, true}});
    TRestoreTenant item;
    item.UnzipBasePath = QStringLiteral("Mandant 1");
    item.DestDir = Dest + QStringLiteral("/Solo");
    // The folder has to exist before TFolderWatch starts watching it.
    ASSERT_TRUE(QDir().mkpath(item.DestDir));
    // With umask 022 a file made with the usual 0666 would come out 0644; the expected 0600 shows
    // the mode is set independently of that.
    const mode_t old = ::umask(022);
    QMap<QString, mode_t> seen;
    {
        TFolderWatch watch(item.DestDir);
        ExtractBackupTenants(archive, {&item}, {});
        // Modes the watch saw while the files were being written; each one must already be 0600,
        // not just the final ones.
        seen = watch.Seen();
    }
    ::umask(old);
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), mode_t(0600)) << "while written: " << it.key().toStdString();
    for (const char* file : {"Solo.fdb", "SettingsPrivate.ini", "Dokumente/Brief.txt"}) {
        struct stat st {};
        ASSERT_EQ(::stat(Native(item.DestDir + u'/' + QString::fromUtf8(file)).constData(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600)) << file;
    }
}

}  // namespace

namespace {

// The manager's entry points show the real dialogs: a backup started by itself, then its
// restore under a new name, and the manager's list saved with both.
TEST_F(TenantRestore, ManagerBacksUpAndRestoresThroughTheDialogs)
{
    // A fixed clock makes both the archive name and the stored last backup time predictable.
    SetNowFunction([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 30)); });
    TTenantMgr mgr;
    mgr.SetIniName(Target.IniName);
    mgr.SetProgName(Prog);
    mgr.SetProgVer(QStringLiteral("5.2"));
    mgr.SetDbFileExt(QStringLiteral(".fdb"));
    mgr.Tenants().Add(LocalTenant(Data, QStringLiteral("Alpha"), 5).release());
    const QString backups = Dir.File(QStringLiteral("Sicherungen"));
    QDir().mkpath(backups);
    {
        TMirkIni ini(Target.IniName);
        // Recent backup folders: Count 1 and entry "0" make the backups folder the only one, so
        // that is where the archive is expected.
        ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("Count"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("0"), backups);
    }
    {
        TScriptedMessageBoxes boxes;
        TModalDriver driver(
            [](QDialog* dlg) { EXPECT_TRUE(QTest::qWaitFor([dlg] { return !dlg->isVisible(); }, 60000)); });
        mgr.Backup(true);
        EXPECT_TRUE(driver.Ran());
        EXPECT_TRUE(boxes.Shown.isEmpty());
    }
    // Archive name made of the program name, the fixed time and the version set above.
    const QString archive = backups + QStringLiteral("/Velmora Faktura 2024-03-05 142530 (5.2).zip");
    ASSERT_TRUE(QFileInfo::exists(archive));
    {
        TTenantList saved;
        // The last backup time must already be saved in the ini, not just held in the manager.
        saved.LoadFromIni(Target.IniName, QStringLiteral("Tenant"), sifUnicode);
        ASSERT_EQ(saved.Count(), 1);
        EXPECT_EQ(DateTimeToQDateTime(saved[0]->LastBackup()), QDateTime(QDate(2024, 3, 5), QTime(14, 25, 30)));
    }

    TScriptedMessageBoxes boxes;
    boxes.Answer(mrYes);
    bool restored = false;
    {
        // The outer driver fills in the wizard and clicks through it. The single tenant is ticked
        // already, and its name clashes with the manager's own Alpha, so the second click opens
        // the name query, which the inner driver answers.
        TModalDriver wizard([&](QDialog* dlg) {
            auto* wiz = static_cast<TTenantRestoreDlg*>(dlg);
            wiz->cbSrcFile->setEditText(archive);
            wiz->cbDestDir->setEditText(Dest);
            wiz->btnNext->click();
            TModalDriver names([](QDialog* query) {
                query->findChild<QLineEdit*>()->setText(QStringLiteral("Alpha Kopie"));
                query->accept();
            });
            wiz->btnNext->click();
        });
        // Returns true here because a tenant was restored; the mrYes box closes the wizard
        // afterwards.
        restored = mgr.RestoreOrImport(false);
    }
    // Drops the fixed clock so later tests see the real time.
    SetNowFunction({});
    EXPECT_TRUE(restored);
    ASSERT_EQ(mgr.Tenants().Count(), 2);
    EXPECT_EQ(mgr.Tenants()[1]->Name(), QStringLiteral("Alpha Kopie"));
    EXPECT_EQ(Rows(mgr.Tenants()[1]->LocalDBFile()).size(), 5);
    TTenantList saved;
    saved.LoadFromIni(Target.IniName, QStringLiteral("Tenant"), sifUnicode);
    // The ini holds both tenants, so the manager saved its list after the restore.
    EXPECT_EQ(saved.Count(), 2);
}

}  // namespace

namespace {

// A tenant file above 4 GiB needs the ZIP64 sizes both ways: a sparse database file of
// zeros with marks before 4 GiB and after it is backed up, tested by unzip and restored.
TEST_F(TenantRestore, FileAbove4GiBIsBackedUpAndRestored)
{
    // 4 GiB plus 64 MiB. The marks sit at 0, at 2^32 - 3 (16 bytes, so they cross the 4 GiB line)
    // and at size - 4, where the 4-byte "Ende" ends exactly at the end of the file.
    const qint64 size = (qint64(4) << 30) + (qint64(64) << 20);
    const QString folder = Data + QStringLiteral("/Gross");
    QDir().mkpath(folder);
    const QString db = folder + QStringLiteral("/Gross.fdb");
    const QList<QPair<qint64, QByteArray>> marks = {
        {0, "Anfang"}, {(qint64(4) << 30) - 3, "ueber die Grenze"}, {size - 4, "Ende"}};
    {
        QFile file(db);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Growing by resize leaves a sparse file of zeros, so only the marks take disk space.
        ASSERT_TRUE(file.resize(size));
        for (const auto& mark : marks) {
            ASSERT_TRUE(file.seek(mark.first));
            ASSERT_EQ(file.write(mark.second), mark.second.size());
        }
    }
    TTenant tenant;
    tenant.SetName(QStringLiteral("Gross"));
    tenant.SetLocalDBFile(db);
    const QString archive = Dir.File(QStringLiteral("Gross.zip"));
    WriteTenantBackupArchive(archive, {{&tenant, TenantBackupManifest(tenant, {}, {}, {}, {})}}, {}, {}, {}, {});
    // Only the archive is kept, leaving room on the disk for the restored copy of more than 4 GiB.
    QFile::remove(db);  // room on the disk for the restored copy

    // A separate unzip has to accept the ZIP64 size fields, so the archive is valid beyond this
    // code's own reader.
    const TToolRun check = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), archive});
    EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();

    TRestoreTenant item;
    item.UnzipBasePath = QStringLiteral("Mandant 1");
    item.DestDir = Dest + QStringLiteral("/Gross");
    ExtractBackupTenants(archive, {&item}, {});
    QFile restored(item.DestDir + QStringLiteral("/Gross.fdb"));
    ASSERT_TRUE(restored.open(QIODevice::ReadOnly));
    EXPECT_EQ(restored.size(), size);
    for (const auto& mark : marks) {
        ASSERT_TRUE(restored.seek(mark.first));
        EXPECT_EQ(restored.read(mark.second.size()), mark.second);
    }
    restored.close();
    // Removes the large restored copy again to free the space.
    QFile::remove(restored.fileName());
}

}  // namespace

namespace {

// The wizard the manager shows offers the folder where new tenants are created: a tenant
// restored there lands in the folder a new tenant of that name gets.
TEST_F(TenantRestore, ManagerOffersTheFolderOfNewTenants)
{
    TTenantMgr mgr;
    mgr.SetIniName(Target.IniName);
    mgr.SetProgName(Prog);
    mgr.SetDbFileExt(QStringLiteral(".fdb"));
    // Folder a new tenant named Firma gets: the folder part of its default database path.
    const QString newTenantFolder =
        ExcludeTrailingBackslashKeepRoot(ExtractFilePath(mgr.GetDefLocalDBFileName(QStringLiteral("Firma"))));
    QString offered;
    QString afterButton;
    {
        TModalDriver wizard([&](QDialog* dlg) {
            auto* wiz = static_cast<TTenantRestoreDlg*>(dlg);
            offered = wiz->cbDestDir->currentText();
            wiz->cbDestDir->setEditText(Dest);
            // Button3 puts back the offered folder after the field was changed to Dest.
            QTest::mouseClick(wiz->Button3, Qt::LeftButton);
            afterButton = wiz->cbDestDir->currentText();
            SaveScreenshot(wiz, QStringLiteral("TenantRestoreDlg-Default"));
        });
        // The wizard is closed without restoring anything, so RestoreOrImport reports false.
        EXPECT_FALSE(mgr.RestoreOrImport(false));
        EXPECT_TRUE(wizard.Ran());
    }
    // The offered folder joined with the tenant's subfolder equals the new tenant's folder.
    EXPECT_EQ(IncludePath(offered, mgr.GetTenantSubDir(QStringLiteral("Firma"))), newTenantFolder);
    EXPECT_EQ(afterButton, offered);
    EXPECT_EQ(mgr.Tenants().Count(), 0);
}

// The tenant list holds enciphered passwords: when the backup or the restore dialog stores
// its recent folders in a list that an older version left open to others, the list becomes
// its owner's alone, and its tenants stay as they were.
TEST_F(TenantRestore, RecentFoldersLeaveTheTenantListTheOwnersAlone)
{
    // Each writer runs one dialog that keeps its recent folders in Section of the tenant ini.
    struct TWriter {
        QString Section;  // where the dialog keeps its recent target folders
        std::function<void()> Run;
    };
    const QList<TWriter> writers = {
        {QStringLiteral("BackupPath"),
         [this] {
             TTenantBackupDlg dlg;
             dlg.Source.Tenants = &Tenants;
             dlg.Source.ProgName = Prog;
             dlg.Source.ProgVer = QStringLiteral("5.2");
             dlg.Source.IniName = Target.IniName;
             dlg.show();
             dlg.btnCancel->click();
         }},
        {QStringLiteral("TenantRestoreDlg.DestDir"),
         [this] { Dialog(Dir.File(QStringLiteral("Sicherung.zip")))->reject(); }},
    };
    const QByteArray iniName = QFile::encodeName(Target.IniName);
    for (const TWriter& writer : writers) {
        SCOPED_TRACE(writer.Section.toStdString());
        // The ini is made anew for each writer; the ASSERT also requires that it existed.
        ASSERT_TRUE(QFile::remove(Target.IniName));
        {
            TTenantList list;
            list.Add(ServerTenant(QStringLiteral("Zentrale")).release());
            list[0]->SetPassword(QStringLiteral("geheim"));
            TMirkIni ini(Target.IniName);
            list.SaveToIni(ini, QStringLiteral("Tenant"));
            ini.WriteString(writer.Section, QStringLiteral("Count"), QStringLiteral("1"));
            ini.WriteString(writer.Section, QStringLiteral("0"), Dest);
        }
        // Opens the list to group and others before the dialog runs.
        ASSERT_EQ(::chmod(iniName.constData(), 0644), 0);
        writer.Run();
        struct stat st {};
        ASSERT_EQ(::stat(iniName.constData(), &st), 0);
        // After the dialog has stored its recent folders, the ini must be readable and writable by
        // its owner only.
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        TTenantList stored;
        TMirkIni ini(Target.IniName);
        stored.LoadFromIni(ini, QStringLiteral("Tenant"));
        ASSERT_EQ(stored.Count(), 1);
        // The stored tenant and its password read back unchanged, and so does the recent folder
        // entry.
        EXPECT_EQ(stored[0]->Password(), QStringLiteral("geheim"));
        EXPECT_EQ(ini.ReadString(writer.Section, QStringLiteral("0"), QString()), Dest);
    }
}

}  // namespace
