/*
 * Checks the tenant backup end to end. One group of tests drives the TTenantBackupDlg dialog
 * through btnOKClick, with scripted message boxes answering its final report. The other group
 * calls WriteTenantBackupArchive and TenantBackupManifest directly and opens the resulting zip
 * with EntryNames and Entry. The fixture pins the clock and builds two local tenants under a data
 * folder, with settings files beside them. It also wires a TTenantBackupSource whose callbacks
 * count closings and name the settings files. Dialog must run before a dialog test acts: it writes
 * the chosen target into the tenants ini, then shows the dialog, which starts out on that folder.
 */
#include "tenants/TenantBackup.h"

#include "BackupFixture.h"

#include "foundation/MirkIni.h"
#include "foundation/MirkZipFile.h"
#include "platform/AnsiCodec.h"
#include "platform/Clock.h"
#include "platform/FileIO.h"
#include "tenants/TenantRestore.h"
#include "tests/common/FolderWatch.h"
#include "tests/common/OtherUser.h"
#include "tests/common/Screenshots.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace backupfixture;

namespace {

// Returns the entry names by index, so they come in the order the writer added the entries; the
// tests rely on this to check that manifests come first and settings come last.
QStringList EntryNames(const QString& archive)
{
    TMirkZipFile zip;
    zip.Open(archive, zmRead);
    QStringList names;
    for (int i = 0; i < zip.FileCount(); ++i)
        names.append(zip.FileName(i));
    return names;
}

// Extracts one entry into an in-memory buffer and returns the bytes. A failed extraction becomes a
// non-fatal expectation naming the entry, so the comparison that follows fails too instead of
// stopping the test.
QByteArray Entry(const QString& archive, const QString& name)
{
    TMirkZipFile zip;
    zip.Open(archive, zmRead);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(zip.ExtractToStream(name, buffer)) << name.toStdString();
    return buffer.data();
}

// Shared setup for every test: a temporary folder with a data folder and a target folder, two
// local tenants, three settings files and a backup source that points at all of them.
class TenantBackup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The archive name is built from the current time, so the clock is pinned here; Archive()
        // spells out this same moment, and TearDown hands the clock back.
        SetNowFunction([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 25, 30)); });
        Data = Dir.File(QStringLiteral("Daten"));
        Target = Dir.File(QStringLiteral("Sicherung"));
        QDir().mkpath(Target);
        // Zeta goes in before Alpha, so Tenants[0] is Zeta and Tenants[1] is Alpha. Any test that
        // finds Alpha first in the dialog or in the archive therefore proves sorting by name
        // rather than list order.
        Tenants.Add(LocalTenant(Data, QStringLiteral("Zeta"), 3).release());
        Tenants.Add(LocalTenant(Data, QStringLiteral("Alpha"), 5).release());
        // The tenants ini starts empty; Dialog writes the remembered folder into it, and the
        // settings part of the archive picks it up from the AppData folder.
        Dir.Write(QStringLiteral("AppData/Tenants.ini"), "");
        // These two folders supply the settings entries that follow the tenants in the archive,
        // stored under SettingsAppData and SettingsProg.
        Dir.Write(QStringLiteral("AppData/Einstellungen.ini"), "[A]\r\nB=1\r\n");
        Dir.Write(QStringLiteral("Prog/Settings/Settings.ini"), "[X]\r\nY=2\r\n");
        Source.Tenants = &Tenants;
        Source.ProgName = QStringLiteral("Velmora Faktura");
        Source.ProgVer = QStringLiteral("5.2");
        Source.IniName = Dir.File(QStringLiteral("AppData/Tenants.ini"));
        Source.PrivateDataDir = Dir.File(QStringLiteral("AppData"));
        Source.ProgSettingsDir = Dir.File(QStringLiteral("Prog/Settings"));
        // Counts the calls so tests can see how often the open tenant was closed: once for a whole
        // successful run and not at all on a refusal.
        Source.CloseTenant = [this] { ++Closed; };
        // With all set it returns the program-wide settings file; otherwise it returns the
        // tenant's own file beside its database, for Alpha .../Alpha/SettingsPrivate.ini. It also
        // sets type to the label that the manifest stores under SettingsAllType or
        // SettingsThisType.
        Source.LocalIni = [this](const TTenant* tenant, bool all, QString& type) {
            type = all ? QStringLiteral("sdProgSettings") : QStringLiteral("sdDBDir");
            return all ? Dir.File(QStringLiteral("Prog/Settings/Settings.ini"))
                       : QFileInfo(tenant->LocalDBFile()).path() + QStringLiteral("/SettingsPrivate.ini");
        };
    }
    // Puts the real clock back so later tests are not affected by the pinned time.
    void TearDown() override { SetNowFunction({}); }

    // The dialog shown (not modally) with the target folder entered.
    std::unique_ptr<TTenantBackupDlg> Dialog(const QString& folder)
    {
        {
            // BackupPath holds a count followed by numbered folders, here a single entry 0. The
            // inner scope ends this TMirkIni before the dialog is made and shown.
            TMirkIni ini(Source.IniName);
            ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("Count"), QStringLiteral("1"));
            ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("0"), folder);
        }
        auto dlg = std::make_unique<TTenantBackupDlg>();
        // The source is copied into the dialog before show(); the check after showing confirms
        // that the folder box came up with the remembered folder.
        dlg->Source = Source;
        dlg->show();
        EXPECT_EQ(dlg->cbPath->currentText(), folder);
        return dlg;
    }
    // The full path the dialog writes for the pinned clock: program name, ISO date, time as six
    // digits and the version in parentheses, in the form ArchiveNameHoldsDateTimeAndVersion
    // checks.
    QString Archive() const { return Target + QStringLiteral("/Velmora Faktura 2024-03-05 142530 (5.2).zip"); }

    // Temporary folder that holds data, target and settings; the fixture's paths are built with
    // File().
    TTestDir Dir;
    QString Data;
    QString Target;
    TTenantList Tenants;
    TTenantBackupSource Source;
    // Number of CloseTenant calls seen in the current test.
    int Closed = 0;
};

TEST_F(TenantBackup, ArchiveNameHoldsDateTimeAndVersion)
{
    // The time arrives already formatted as six digits and follows the date after a space; folder
    // and file name are joined with a single slash.
    EXPECT_EQ(TenantBackupArchiveName(QStringLiteral("/b"), QStringLiteral("Faktura"), QStringLiteral("5.2"),
                                      QDate(2024, 3, 5), QStringLiteral("142530")),
              QStringLiteral("/b/Faktura 2024-03-05 142530 (5.2).zip"));
}

TEST_F(TenantBackup, WritesTenantsInNameOrderWithManifestsAndSettingsAndReadsBackWithUnzip)
{
    TScriptedMessageBoxes boxes;
    // One scripted answer is enough because a run shows exactly one message box, its final report.
    boxes.Answer(mrOk);
    auto dlg = Dialog(Target);
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Datensicherung MirkTest"));
    // Before a run the label shows a placeholder word where the time goes; the archive written
    // later carries the actual time of the run.
    EXPECT_EQ(dlg->lFileName->text(), QStringLiteral("Sicherungsdatei: ") + Target +
                                          QStringLiteral("/Velmora Faktura 2024-03-05 UHRZEIT (5.2).zip"));
    SaveScreenshot(dlg.get(), QStringLiteral("TenantBackupDlg"));
    // The run is synchronous: by the time btnOKClick returns, the report has been shown, the
    // dialog accepted and the archive written.
    dlg->btnOKClick();

    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtInformation);
    EXPECT_EQ(boxes.Shown[0].Text,
              QStringLiteral("Alle ausgewählten Mandanten wurden gesichert.\r\n\r\nÜberprüfen Sie die Korrektheit "
                             "der Sicherungsdatei \"%1\".")
                  .arg(Archive()));
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    // One close for the whole run, although two tenants were saved.
    EXPECT_EQ(Closed, 1);
    EXPECT_TRUE(dlg->BackupDone());
    // Hidden files are listed too, so this also shows that no temporary file is left beside a
    // finished archive.
    EXPECT_EQ(QDir(Target).entryList(QDir::Files | QDir::Hidden), QStringList{QFileInfo(Archive()).fileName()});

    // The external unzip -t checks integrity independently of the program's own zip reader.
    const TToolRun check = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), Archive()});
    EXPECT_EQ(check.ExitCode, 0) << check.Output.toStdString();
    // Each tenant's manifest first, then its folder's files (in folder order); the settings last.
    const QStringList names = EntryNames(Archive());
    // Nine entries: for each of the two tenants a manifest and two files (3 + 3), then two AppData
    // settings files and the program settings file (2 + 1).
    ASSERT_EQ(names.size(), 9);
    // Alpha becomes Mandant 1 although Zeta was added first. The files inside a tenant are
    // compared as sets because folder listing order is not fixed.
    EXPECT_EQ(names[0], QStringLiteral("Mandant 1/Backup.ini"));
    EXPECT_EQ(QSet<QString>(names.begin() + 1, names.begin() + 3),
              (QSet<QString>{QStringLiteral("Mandant 1/Alpha.fdb"), QStringLiteral("Mandant 1/Sub/Notiz.txt")}));
    EXPECT_EQ(names[3], QStringLiteral("Mandant 2/Backup.ini"));
    EXPECT_EQ(QSet<QString>(names.begin() + 4, names.begin() + 6),
              (QSet<QString>{QStringLiteral("Mandant 2/Zeta.fdb"), QStringLiteral("Mandant 2/Sub/Notiz.txt")}));
    EXPECT_EQ(QSet<QString>(names.begin() + 6, names.begin() + 8),
              (QSet<QString>{QStringLiteral("SettingsAppData/Einstellungen.ini"),
                             QStringLiteral("SettingsAppData/Tenants.ini")}));
    EXPECT_EQ(names[8], QStringLiteral("SettingsProg/Settings.ini"));
    // The database copy must be byte-identical to its source.
    EXPECT_EQ(Entry(Archive(), QStringLiteral("Mandant 1/Alpha.fdb")),
              ReadAll(Data + QStringLiteral("/Alpha/Alpha.fdb")));

    // The manifest: ANSI, CR LF, the sixteen keys in order, then the four settings keys.
    const QString manifest = AnsiToString(Entry(Archive(), QStringLiteral("Mandant 1/Backup.ini")));
    const QStringList lines = manifest.split(QStringLiteral("\r\n"));
    // At least 22 parts: the section header, sixteen keys and four settings keys make 21 lines,
    // and splitting after the final CR LF adds one empty part.
    ASSERT_GE(lines.size(), 22);
    EXPECT_EQ(lines[0], QStringLiteral("[Tenant]"));
    EXPECT_EQ(lines[1], QStringLiteral("Name=Alpha"));
    EXPECT_EQ(lines[6], QStringLiteral("Username=Jörg"));
    // The password key is present, but the fixture's plain password does not appear in it.
    EXPECT_TRUE(lines[7].startsWith(QStringLiteral("Password=")));
    EXPECT_FALSE(lines[7].contains(QStringLiteral("geheim")));
    // The last of the sixteen tenant keys; it is empty for a tenant without a service password.
    EXPECT_EQ(lines[16], QStringLiteral("ServicePassword="));
    // The settings keys carry what LocalIni returned: the program-wide file with its type first,
    // then the tenant's own file with its type.
    EXPECT_EQ(lines[17], QStringLiteral("SettingsAll=") + Dir.File(QStringLiteral("Prog/Settings/Settings.ini")));
    EXPECT_EQ(lines[18], QStringLiteral("SettingsAllType=sdProgSettings"));
    EXPECT_EQ(lines[19], QStringLiteral("SettingsThis=") + Data + QStringLiteral("/Alpha/SettingsPrivate.ini"));
    EXPECT_EQ(lines[20], QStringLiteral("SettingsThisType=sdDBDir"));
    // No blank line appears anywhere inside the manifest.
    EXPECT_FALSE(manifest.contains(QStringLiteral("\n\n")));

    // Every processed tenant carries the run's time stamp; the target folder is remembered.
    for (int i = 0; i < Tenants.Count(); ++i)
        EXPECT_EQ(DateTimeToQDateTime(Tenants[i]->LastBackup()), QDateTime(QDate(2024, 3, 5), QTime(14, 25, 30)));
    // The folder just used is stored back as entry 0 of BackupPath.
    TMirkIni ini(Source.IniName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("BackupPath"), QStringLiteral("0"), QString()), Target);
}

TEST_F(TenantBackup, ListShowsTenantsByNameIgnoringCaseUnderEveryLocale)
{
    const TCLocale c;
    int shot = 0;
    // Each case gives tenant names in some order together with the order the list must show them
    // in. The TCLocale object stays alive for the whole loop.
    for (const TNameOrder& order : NameOrderCases()) {
        // The list is refilled every round, and a new dialog is made so that it lists the new
        // tenants.
        Tenants.Clear();
        for (const QString& name : order.Names) {
            auto* tenant = new TTenant();
            tenant->SetName(name);
            tenant->SetLocalDBFile(Data + u'/' + name + QStringLiteral(".fdb"));
            Tenants.Add(tenant);
        }
        auto dlg = Dialog(Target);
        QStringList shown;
        for (int i = 0; i < dlg->lvTenants->topLevelItemCount(); ++i)
            shown << dlg->lvTenants->topLevelItem(i)->text(0);
        EXPECT_EQ(shown, order.Shown) << order.Names.join(u',').toStdString();
        // Screenshots are numbered by round so that each case keeps its own image.
        SaveScreenshot(dlg.get(), QStringLiteral("TenantBackupDlg-Sortiert-%1").arg(++shot));
    }
}

TEST_F(TenantBackup, UntickedTenantIsLeftOutAndServerTenantGivesOnlyItsManifest)
{
    // The server tenant comes third in the list; after sorting, the dialog shows Alpha, Mitte,
    // Zeta, so row 0 is Alpha.
    Tenants.Add(ServerTenant(QStringLiteral("Mitte")).release());
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    auto dlg = Dialog(Target);
    dlg->lvTenants->topLevelItem(0)->setCheckState(0, Qt::Unchecked);  // Alpha
    dlg->btnOKClick();
    ASSERT_EQ(boxes.Shown.size(), 1);
    // A warning rather than information: of the two ticked tenants, Mitte and Zeta, only one had
    // files saved. The text ends by listing each server tenant with its connection.
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtWarning);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(QStringLiteral("1 von 2 Mandanten wurden gesichert.")));
    EXPECT_TRUE(
        boxes.Shown[0].Text.endsWith(QStringLiteral("Server:\r\n\r\nMitte) 192.168.0.10/3050:/daten/Server.fdb\r\n")));
    const QStringList names = EntryNames(Archive());
    // Numbering counts only the ticked tenants, so Mitte is Mandant 1 and Zeta is Mandant 2. The
    // server tenant contributes its manifest and no files.
    EXPECT_EQ(names.mid(0, 2),
              (QStringList{QStringLiteral("Mandant 1/Backup.ini"), QStringLiteral("Mandant 2/Backup.ini")}));
    EXPECT_FALSE(names.join(u'|').contains(QStringLiteral("Alpha")));
    // An unticked tenant keeps a LastBackup of zero; only processed tenants get the run's time
    // stamp.
    EXPECT_EQ(Tenants[1]->LastBackup(), 0.0);  // Alpha, unticked
}

TEST_F(TenantBackup, OnlyAServerTenantReportsNoneOfOne)
{
    TTenantList servers;
    servers.Add(ServerTenant(QStringLiteral("Mitte")).release());
    Source.Tenants = &servers;
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    auto dlg = Dialog(Target);
    dlg->btnOKClick();
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(QStringLiteral("0 von 1 Mandanten wurden gesichert.")));
}

TEST_F(TenantBackup, RefusalsLeaveEverythingAsItWas)
{
    // Each case names a folder and says whether to untick every tenant; Message is the exact text
    // the refusal must show.
    struct TCase {
        const char* Name;
        QString Folder;
        bool TickNone;
        QString Message;
    };
    const QString folderRefusal =
        QStringLiteral("Die Datensicherung kann nicht in einen Mandantenordner erstellt werden. Bitte wählen Sie unter "
                       "\"Zielordner\" einen anderen Ordner aus.");
    // The database-folder check ignores a trailing separator and letter case: Zeta, Zeta/ and ZETA
    // are all refused.
    const QList<TCase> cases = {
        {"nothing ticked", Target, true,
         QStringLiteral("Bitte wählen Sie unter \"Zu sichernde Mandanten\" mindesten einen Mandanten aus.")},
        {"database folder", Data + QStringLiteral("/Zeta"), false, folderRefusal},
        {"with trailing separator", Data + QStringLiteral("/Zeta/"), false, folderRefusal},
        {"other letter case", Data + QStringLiteral("/ZETA"), false, folderRefusal},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        auto dlg = Dialog(c.Folder);
        // cxButton2 is clicked to leave no tenant ticked before OK is pressed.
        if (c.TickNone)
            dlg->cxButton2->click();
        dlg->btnOKClick();
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, c.Message);
        // Every refusal comes before the open tenant is closed, so the counter stays at zero.
        EXPECT_EQ(Closed, 0);
        EXPECT_FALSE(dlg->BackupDone());
        // The dialog stays open so the user can change the choice and try again.
        EXPECT_TRUE(dlg->isVisible());
    }
    // No case wrote anything into the regular target folder.
    EXPECT_TRUE(QDir(Target).isEmpty());
}

// Only the database folder itself is refused; a folder below it takes the archive, exactly one
// file.
TEST_F(TenantBackup, SubfolderOfADatabaseFolderIsAccepted)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    const QString sub = Data + QStringLiteral("/Zeta/Sicherung");
    QDir().mkpath(sub);
    auto dlg = Dialog(sub);
    dlg->btnOKClick();
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtInformation);
    EXPECT_EQ(QDir(sub).entryList(QDir::Files).size(), 1);
}

// No answers are scripted, because an automatic run must show no box at all.
TEST_F(TenantBackup, AutoStartRunsAfterShowingAndClosesWithoutMessage)
{
    TScriptedMessageBoxes boxes;
    auto dlg = std::make_unique<TTenantBackupDlg>();
    dlg->Source = Source;
    // The remembered folder is written after the dialog is created but before it is shown, and the
    // archive still lands in Target.
    dlg->AutoStart = true;
    {
        TMirkIni ini(Source.IniName);
        ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("Count"), QStringLiteral("1"));
        ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("0"), Target);
    }
    dlg->show();
    // The run does not happen inside show(): the dialog is still visible right after it. It closes
    // later from the event loop, which qWaitFor spins for up to a minute.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 60000));
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_EQ(dlg->result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo::exists(Archive()));
}

TEST_F(TenantBackup, OwnOpenConnectionIsClosedBeforeTheDatabaseIsCopied)
{
    // A real embedded connection holds Zeta's database open; the run can only report success if
    // CloseTenant disconnects it before the copy.
    auto own = std::make_unique<TIBCConnection>();
    own->SetDatabase(Tenants[0]->LocalDBFile());
    own->SetUsername(QStringLiteral("SYSDBA"));
    own->Connect();
    Source.CloseTenant = [&] { own->Disconnect(); };
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    auto dlg = Dialog(Target);
    dlg->btnOKClick();
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtInformation) << boxes.Shown[0].Text.toStdString();
    EXPECT_FALSE(own->Connected());
}

TEST_F(TenantBackup, DatabaseStillInUseFailsTheRunAndLeavesNoArchive)
{
    // The lock holds Zeta's database for the whole test.
    TOtherProgramLock lock(Tenants[0]->LocalDBFile());
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    auto dlg = Dialog(Target);
    dlg->btnOKClick();
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(
        QStringLiteral("Die Datensicherung konnte nicht erfolgreich durchgeführt werden. Die Datenbank \"%1\" wird "
                       "noch von einem anderen Programm verwendet.")
            .arg(Tenants[0]->LocalDBFile())))
        << boxes.Shown[0].Text.toStdString();
    // On this failure the dialog stays open, nothing is left in the target folder and the tenant
    // gets no time stamp. BackupDone is still true here, while after a refusal it is false.
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_TRUE(QDir(Target).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_EQ(Tenants[0]->LastBackup(), 0.0);
    EXPECT_TRUE(dlg->BackupDone());
}

// A manifest keeps every character of the tenant's values: ANSI, as archives hold today,
// while all fit in the code page, else UTF-8 with a byte-order mark; the restore reads
// both back exactly.
TEST_F(TenantBackup, ManifestKeepsNamesBeyondTheAnsiCodePage)
{
    // ansi marks names the ANSI code page can hold; the others must produce the UTF-8 form that
    // starts with the byte-order mark.
    const struct {
        const char* name;
        bool ansi;
    } cases[] = {
        {"Alpha", true},        {"Müller & Söhne €", true}, {"Кузнецов ООО", false},
        {"Łódź Spółka", false}, {"Bäckerei 😀", false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromUtf8(c.name);
        SCOPED_TRACE(c.name);
        TTenant tenant;
        tenant.SetName(name);
        // Name, user name and database path all carry the test string, so all three are checked
        // for round trips.
        tenant.SetLocalDBFile(Data + u'/' + name + u'/' + name + QStringLiteral(".fdb"));
        tenant.SetUsername(name);
        // The settings arguments are left empty; only the tenant's own keys matter here.
        const QByteArray manifest = TenantBackupManifest(tenant, {}, {}, {}, {});
        EXPECT_EQ(manifest.startsWith("\xEF\xBB\xBF"), !c.ansi);
        if (c.ansi) {
            // For an ANSI manifest the decoded second line, right after the section header, must
            // hold the name unchanged.
            EXPECT_EQ(AnsiToString(manifest).split(QStringLiteral("\r\n")).value(1), QStringLiteral("Name=") + name);
        }

        const QString archive = Dir.File(QStringLiteral("m.zip"));
        {
            TMirkZipFile zip;
            zip.Open(archive, zmWrite);
            // The manifest alone is zipped under the entry name the writer uses, then read back
            // through the restore code.
            zip.Add(manifest, QStringLiteral("Mandant 1/Backup.ini"));
            zip.Close();
        }
        // ReadBackupTenants has to tell the two encodings apart by itself; both come back as the
        // exact name, user name and database path.
        const TRestoreTenants read = ReadBackupTenants(archive, Target, {});
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0]->Name(), name);
        EXPECT_EQ(read[0]->Username(), name);
        EXPECT_EQ(read[0]->LocalDBFile(), tenant.LocalDBFile());
    }
}

// Archives hold the tenants' data and enciphered passwords: the user's alone, whatever
// the umask.
TEST_F(TenantBackup, ArchiveIsReadableByTheUserAlone)
{
    // With umask 022 a new file would normally get 0666 & ~022 = 0644. The archive still ends up
    // 0600, so its mode does not come from the umask.
    const mode_t old = ::umask(022);
    QList<TTenantBackupItem> items{{Tenants[1], TenantBackupManifest(*Tenants[1], {}, {}, {}, {})}};
    const QString archive = Target + QStringLiteral("/Sicherung.zip");
    WriteTenantBackupArchive(archive, items, {}, {}, {}, {});
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(archive).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, mode_t(0600));
}

// A backup onto a USB stick (exFAT: no hard links, no unnamed files, no owners) is written
// and readable there like anywhere, and leaves no temporary file on the stick.
TEST_F(TenantBackup, BackupOntoAnExFatStick)
{
    const TTestDir disk;
    // Where no exFAT file system can be mounted, the test is skipped and the reason is given.
    const TStickDisk stick(TStickDisk::skExFat, disk.Path());
    if (!stick.Mounted())
        GTEST_SKIP() << "no exFAT file system here: " << stick.Why().toStdString();
    // Alpha is passed first and so becomes Mandant 1. The settings folders are included so that
    // settings files are written to the stick as well.
    QList<TTenantBackupItem> items{{Tenants[1], TenantBackupManifest(*Tenants[1], {}, {}, {}, {})},
                                   {Tenants[0], TenantBackupManifest(*Tenants[0], {}, {}, {}, {})}};
    const QString archive = stick.Path() + QStringLiteral("/Velmora Faktura 2024-03-05 142530 (5.2).zip");
    WriteTenantBackupArchive(archive, items, Source.PrivateDataDir, Source.ProgSettingsDir, {}, {});
    EXPECT_TRUE(TMirkZipFile::IsValid(archive));
    const QStringList names = EntryNames(archive);
    EXPECT_TRUE(names.contains(QStringLiteral("Mandant 1/Backup.ini")));
    EXPECT_TRUE(names.contains(QStringLiteral("Mandant 2/Backup.ini")));
    EXPECT_TRUE(names.contains(QStringLiteral("SettingsAppData/Einstellungen.ini")));
    const QString db = QFileInfo(Tenants[1]->LocalDBFile()).fileName();
    EXPECT_EQ(Entry(archive, QStringLiteral("Mandant 1/") + db), ReadAll(Tenants[1]->LocalDBFile()));
    // Every kind of entry is listed, hidden and system ones included, to show that the stick holds
    // only the archive.
    EXPECT_EQ(QDir(stick.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{QFileInfo(archive).fileName()});
}

// A tenant whose database path is relative (as typed on the command line) keeps its
// folder tree: two files of one name in different subfolders included.
TEST_F(TenantBackup, RelativeDatabasePathKeepsTheFolderTree)
{
    // Two files with one name in different subfolders must both survive as separate entries.
    Dir.Write(QStringLiteral("Daten/Alpha/2023/Rechnung.txt"), "2023");
    Dir.Write(QStringLiteral("Daten/Alpha/2024/Rechnung.txt"), "2024");
    const QString before = QDir::currentPath();
    // The relative database path resolves against the working directory; that directory is set
    // back before the first check that can return early.
    ASSERT_TRUE(QDir::setCurrent(Data));
    TTenant tenant;
    // A copy owned by the test takes the relative path, so the listed tenant keeps its absolute
    // one.
    tenant.Assign(Tenants[1]);
    tenant.SetLocalDBFile(QStringLiteral("Alpha/Alpha.fdb"));
    const QString archive = Target + QStringLiteral("/Relativ.zip");
    WriteTenantBackupArchive(archive, {{&tenant, TenantBackupManifest(tenant, {}, {}, {}, {})}}, {}, {}, {}, {});
    QDir::setCurrent(before);
    QStringList names = EntryNames(archive);
    names.sort();
    // Entry names are relative to the database's folder and keep subfolders, exactly as with an
    // absolute path.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Mandant 1/2023/Rechnung.txt"),
                                  QStringLiteral("Mandant 1/2024/Rechnung.txt"), QStringLiteral("Mandant 1/Alpha.fdb"),
                                  QStringLiteral("Mandant 1/Backup.ini"), QStringLiteral("Mandant 1/Sub/Notiz.txt")}));
    EXPECT_EQ(Entry(archive, QStringLiteral("Mandant 1/2024/Rechnung.txt")), QByteArray("2024"));
}

// The temporary files of killed backups beside the archives (the archive under its
// temporary name and libzip's file beside it) are removed by the next backup into that
// folder once stale; a fresh one may belong to a live run and stays. Files of the user
// that merely look like temporary files stay, named as earlier versions named theirs too.
TEST_F(TenantBackup, TemporaryFilesOfKilledBackupsAreSweptByTheNext)
{
    // Creates the kind of temporary file a backup makes beside its archive, then closes it, as a
    // killed run would leave it. Returns the file's name.
    const auto deadTemp = [](const QString& target) {
        QByteArray name;
        const int fd = CreateTempBeside(target, name);
        EXPECT_GE(fd, 0);
        ::close(fd);
        return QFile::decodeName(name);
    };
    const QString staleArchive =
        deadTemp(Dir.File(QStringLiteral("Sicherung/Velmora Faktura 2024-03-04 101010 (5.2).zip")));
    // A file named like libzip's own temporary: the archive temporary's name with a suffix
    // appended, given some content.
    const QString stale = staleArchive + QStringLiteral(".k3x9qa");
    QFile libzipFile(stale);
    ASSERT_TRUE(libzipFile.open(QIODevice::WriteOnly));
    libzipFile.write(QByteArray(4096, 'z'));
    libzipFile.close();
    // Lookalikes that do not match the form CreateTempBeside produces; the sweep must leave every
    // one of them.
    const QStringList others = {
        Dir.Write(QStringLiteral("Sicherung/Velmora Faktura.zip.tmp.k3x9qa"), "fremd"),
        Dir.Write(QStringLiteral("Sicherung/~Velmora Faktura 2024-03-04 101010 (5.2).zip.tmp"), QByteArray()),
        Dir.Write(QStringLiteral("Sicherung/~Velmora Faktura 2024-03-04 101010 (5.2).zip.tmp.k3x9qa"), "eigen"),
        Dir.Write(QStringLiteral("Sicherung/.Notizen.txt.tmp1"), "eigen"),
    };
    QList<TTenantBackupItem> items{{Tenants[1], TenantBackupManifest(*Tenants[1], {}, {}, {}, {})}};
    // The first run removes nothing, because the leftovers are too fresh to count as stale.
    WriteTenantBackupArchive(Target + QStringLiteral("/Eins.zip"), items, {}, {}, {}, {});
    EXPECT_TRUE(QFile::exists(stale)) << "not yet stale";
    // An age limit of 0 makes any matching leftover stale for the second run; the call with -1
    // afterwards sets the age back.
    SetStaleTempFileAge(0);
    WriteTenantBackupArchive(Target + QStringLiteral("/Zwei.zip"), items, {}, {}, {}, {});
    SetStaleTempFileAge(-1);
    EXPECT_FALSE(QFile::exists(stale));
    // Both the leftover archive temporary and libzip's file beside it are gone, while every
    // lookalike remains.
    EXPECT_FALSE(QFile::exists(staleArchive));
    for (const QString& other : others)
        EXPECT_TRUE(QFile::exists(other)) << other.toStdString();
}

// In a backup folder that others may write, an account that planted the name of the
// archive's temporary file beforehand (a file open to all, or a link to one) gets
// nothing: the backup is the user's alone and what was planted stays as it was.
TEST_F(TenantBackup, PlantedTemporaryNameGetsNoOpenBackup)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs a second account";
    const QString shared = Dir.File(QStringLiteral("Gemeinsam"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // 01777 is writable by all but sticky, so the other account can create names here but cannot
    // remove or rename the user's files.
    ASSERT_EQ(::chmod(Native(shared).constData(), 01777), 0);
    LetOtherUserReach(shared);
    const QString bait = shared + QStringLiteral("/Köder");
    QList<TTenantBackupItem> items{{Tenants[1], TenantBackupManifest(*Tenants[1], {}, {}, {}, {})}};
    // With umask 022 a file the backup creates would default to world-readable; the checks below
    // show it still ends up 0600.
    const mode_t old = ::umask(022);
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a file open to all" : "a file open to all");
        const QString archive = shared + (link ? QStringLiteral("/Zwei.zip") : QStringLiteral("/Eins.zip"));
        // The name the backup gives its temporary file: a tilde, the archive's file name, then
        // .tmp.
        const QString planted = shared + QStringLiteral("/~") + QFileInfo(archive).fileName() + QStringLiteral(".tmp");
        // The other account creates a file open to all, with fchmod overriding its own umask. In
        // the second round it makes the temporary name a symbolic link to the bait instead.
        ASSERT_EQ(RunAsOtherUser([&] {
                      const int fd = ::open(Native(link ? bait : planted).constData(),
                                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
                      if (fd < 0 || ::fchmod(fd, 0666) != 0)
                          return QByteArray("nicht angelegt");
                      ::close(fd);
                      if (link && ::symlink(Native(bait).constData(), Native(planted).constData()) != 0)
                          return QByteArray("keine Verknüpfung");
                      return QByteArray("angelegt");
                  }),
                  QByteArray("angelegt"));
        WriteTenantBackupArchive(archive, items, {}, {}, {}, {});
        struct stat st {};
        // lstat reports a symbolic link at the archive's name as a link, so S_ISREG would fail if
        // one were left there.
        ASSERT_EQ(::lstat(Native(archive).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        // The other account must not be able to open the finished archive, even for reading.
        EXPECT_EQ(RunAsOtherUser([&] {
                      const int fd = ::open(Native(archive).constData(), O_RDONLY | O_CLOEXEC);
                      return fd >= 0 ? QByteArray("gelesen") : QByteArray("verweigert");
                  }),
                  QByteArray("verweigert"));
        // The planted file, or the bait behind the link, is still empty: no byte of the backup
        // went into it.
        EXPECT_EQ(ReadAll(link ? bait : planted), QByteArray());
    }
    ::umask(old);
}

// A backup folder every account may write and rename in (0777 without the sticky bit, a
// shared folder on a file server), while another account takes the name of every empty file
// and every new folder there and opens every new file at once: of backup after backup it
// reads no byte, and each archive is complete and the user's alone.
TEST_F(TenantBackup, AnotherAccountInTheBackupFolderGetsNothing)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs a second account";
    const QString shared = Dir.File(QStringLiteral("Gemeinsam"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // 0777 without the sticky bit: the other account may also rename and delete files it does not
    // own here.
    ASSERT_EQ(::chmod(Native(shared).constData(), 0777), 0);
    LetOtherUserReach(shared);
    // A tenant of many small files and a large one beside its database.
    const QString folder = QFileInfo(Tenants[0]->LocalDBFile()).path();
    // 300 small files of growing size plus one 8 MiB file give the writer many steps, each a
    // chance for the other account to act.
    for (int i = 0; i < 300; ++i)
        Dir.Write(QStringLiteral("Daten/Zeta/Belege/Beleg %1.txt").arg(i), QByteArray("Beleg ").repeated(i + 1));
    QByteArray large(8 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 5);
    Dir.Write(QStringLiteral("Daten/Zeta/Archiv.dat"), large);
    // Maps every entry name the archive must hold to its bytes, taken from the source files and
    // the manifest.
    QMap<QString, QByteArray> expected;
    for (const QString& file : FilesBelow(folder))
        expected.insert(QStringLiteral("Mandant 1/") + file, ReadAll(folder + u'/' + file));
    const QList<TTenantBackupItem> items{{Tenants[0], TenantBackupManifest(*Tenants[0], {}, {}, {}, {})}};
    expected.insert(QStringLiteral("Mandant 1/Backup.ini"), items[0].Manifest);
    const QString archive = shared + QStringLiteral("/Velmora Faktura.zip");
    const mode_t old = ::umask(022);
    const struct {
        const char* name;
        bool unnamed;  // the file system makes unnamed files (O_TMPFILE)
    } rounds[] = {
        {"a new archive", true},
        {"the archive replaced", true},
        {"the archive replaced on a file system without unnamed files", false},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        // The first two rounds use unnamed files, for a new archive and then a replaced one; the
        // third turns them off to force named temporaries. The setting is restored after each
        // round.
        SetUnnamedFilesUsed(r.unnamed);
        // The intruder acts as the other account in the shared folder for this round only.
        TFolderIntruder intruder(shared);
        // After each step, whatever the backup made so far is the other account's.
        try {
            // Settle runs after each step of the writer and lets the intruder act on what exists
            // so far. An exception becomes a failure so that the checks below still run.
            WriteTenantBackupArchive(archive, items, {}, {}, [&] { EXPECT_TRUE(intruder.Settle()); }, {});
        } catch (const Exception& e) {
            ADD_FAILURE() << e.Message().toStdString();
        }
        const TFolderIntruder::TResult got = intruder.Stop();
        SetUnnamedFilesUsed(true);
        // An empty Failure means the intruder ran properly. A non-empty Seen shows it really met
        // the backup's files, which gives the zero in BytesRead its meaning.
        ASSERT_EQ(got.Failure, QString());
        EXPECT_FALSE(got.Seen.isEmpty()) << "the other account saw the backup's files";
        EXPECT_EQ(got.BytesRead, 0) << got.Read.join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(got.Received, QStringList()) << "nothing went into a folder of the other account";
        struct stat st {};
        ASSERT_EQ(::lstat(Native(archive).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        // A broken archive fails the round without reading entries from it.
        if (!TMirkZipFile::IsValid(archive)) {
            ADD_FAILURE() << "no whole archive";
            continue;
        }
        QMap<QString, QByteArray> held;
        for (const QString& name : EntryNames(archive))
            held.insert(name, Entry(archive, name));
        EXPECT_EQ(held.keys(), expected.keys());
        // The keys are compared first for a readable message; the equality of the maps then checks
        // every entry's bytes.
        EXPECT_TRUE(held == expected);
    }
    ::umask(old);
}

TEST_F(TenantBackup, ClosingStoresRecentFoldersAndAutoBackup)
{
    bool saved = false;
    // Records the value it is given and writes it into the ini it receives, so the test can read
    // the stored value back.
    Source.SaveSettingAutoBackup = [&](TMirkIni& ini, bool value) {
        saved = value;
        ini.WriteString(QStringLiteral("Tenants"), QStringLiteral("AutoBackup"),
                        value ? QStringLiteral("1") : QStringLiteral("0"));
    };
    auto dlg = Dialog(Target);
    dlg->cbAutoBackup->setChecked(true);
    // Cancel still saves the settings: the ticked box reaches the callback and is stored as 1.
    dlg->btnCancel->click();
    EXPECT_TRUE(saved);
    EXPECT_TRUE(dlg->AutoBackup());
    TMirkIni ini(Source.IniName);
    EXPECT_EQ(ini.ReadString(QStringLiteral("Tenants"), QStringLiteral("AutoBackup"), QString()), QStringLiteral("1"));
}

}  // namespace
