/*
 * Tests the tenant manager without a database: loading, importing and cleaning up the tenant list,
 * path and settings-file rules, update-folder checks, creating database files from the program's
 * templates, and the backup, restore and import entry points. A second fixture runs the
 * magic-number check against a Firebird database. The main fixture creates a fresh program folder
 * and points the command line at it, so every template and settings path the manager derives lies
 * inside the test folder. Message boxes and task dialogs answer from scripts, and the backup and
 * restore dialogs are replaced by injected runners, so each test can read back what was shown and
 * in which order.
 */
#include "tenants/TenantMgr.h"

#include "database/MirkIBDataSet.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkPaths.h"
#include "platform/CommandLine.h"
#include "services/RegMaster.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/ScriptedTaskDialogs.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

TTenant* LocalTenant(const QString& name, const QString& file)
{
    // Returns a tenant on the heap; the tests hand each one to a list and never delete it
    // themselves.
    auto* tenant = new TTenant();
    tenant->SetName(name);
    tenant->SetLocalDBFile(file);
    return tenant;
}

TTenant* ServerTenant(const QString& name, const QString& file)
{
    TTenant* tenant = LocalTenant(name, file);
    // A local tenant with the server flag and an address set. The clean-up keeps such tenants even
    // when their file is shared with another tenant.
    tenant->SetUseServer(true);
    tenant->SetServerIP(QStringLiteral("10.0.0.5"));
    return tenant;
}

void WriteTenants(const QString& iniName, const QList<TTenant*>& tenants, bool extraImported = false)
{
    // Writes the tenants under the "Tenant" prefix through a temporary list. With extraImported it
    // also sets the flag that makes LoadTenants skip the extra lists.
    TTenantList list;
    for (TTenant* t : tenants)
        list.Add(t);
    TMirkIni ini(iniName);
    list.SaveToIni(ini, QStringLiteral("Tenant"));
    if (extraImported)
        ini.WriteBool(QStringLiteral("Tenants"), QStringLiteral("ExtraTenantsImported"), true);
}

QStringList Names(const TTenantList& list)
{
    QStringList names;
    for (const TTenant* t : list)
        names << t->Name();
    return names;
}

mode_t ModeOf(const QString& path)
{
    // Returns only the permission bits, masked with 0777. A failing stat fails the test, and
    // because st is zero-initialised the result is then 0.
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

// The program folder of a test: a fresh folder in which the running program pretends to lie.
class TenantMgrTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProgDir = Dir.File(QStringLiteral("prog"));
        QDir().mkpath(ProgDir);
        // ProgDir becomes the program folder, because the first command-line parameter is read as
        // the program path. The ProgID prefixes template names such as DEMOEmpty.dat.
        SetCommandLineParams({ProgDir + QStringLiteral("/VelmoraSorvik")});
        Mgr.SetProgID(QStringLiteral("DEMO"));
        Mgr.SetProgName(QStringLiteral("Ruroraz"));
        Mgr.SetDbFileExt(QStringLiteral("fdb"));
    }
    void TearDown() override { SetCommandLineParams({}); }
    // Writes a file with the given bytes and returns its full path.
    QString Existing(const QString& name, const QByteArray& bytes = "x") { return Dir.Write(name, bytes); }

    TTestDir Dir;
    QString ProgDir;
    TTenantMgr Mgr;
    TScriptedMessageBoxes Boxes;
};

TEST_F(TenantMgrTest, DbFileExtGetsItsLeadingDot)
{
    // The leading dot is added only once: "fdb" and ".fdb" both give ".fdb", and an empty
    // extension stays empty instead of becoming ".".
    for (const auto& [given, expected] :
         QList<QPair<QString, QString>>{{U("fdb"), U(".fdb")}, {U(".fdb"), U(".fdb")}, {U(""), U("")}}) {
        Mgr.SetDbFileExt(given);
        EXPECT_EQ(Mgr.DbFileExt(), expected) << given.toStdString();
    }
}

TEST_F(TenantMgrTest, CleanupDropsMissingFilesAndLaterTenantsOfTheSameFile)
{
    const QString a = Existing(QStringLiteral("a/Firma.fdb"));
    Mgr.Tenants().Add(LocalTenant(U("A"), a));
    Mgr.Tenants().Add(LocalTenant(U("B"), Dir.File(U("missing.fdb"))));
    // C repeats a's path with the part below the test folder in upper case; like B, it is expected
    // to be dropped.
    Mgr.Tenants().Add(LocalTenant(U("C"), a.toUpper().replace(Dir.Path().toUpper(), Dir.Path())));
    Mgr.Tenants().Add(ServerTenant(U("S1"), U("/srv/x.fdb")));
    Mgr.Tenants().Add(ServerTenant(U("S2"), U("/srv/x.fdb")));
    // Returns true because tenants were removed. S1 and S2 share a file, yet both stay.
    EXPECT_TRUE(Mgr.Cleanup());
    EXPECT_EQ(Names(Mgr.Tenants()), (QStringList{U("A"), U("S1"), U("S2")}));
    EXPECT_TRUE(Mgr.Tenants().Changed());

    // A second pass removes nothing: it returns false and leaves the Changed flag as it was reset.
    Mgr.Tenants().SetChanged(false);
    EXPECT_FALSE(Mgr.Cleanup());
    EXPECT_FALSE(Mgr.Tenants().Changed());
}

TEST_F(TenantMgrTest, LoadTenantsImportsExtraListsOnceWithUniqueNames)
{
    const QString db1 = Existing(U("1.fdb")), db2 = Existing(U("2.fdb")), db3 = Existing(U("3.fdb"));
    const QString main = Dir.File(U("Tenants.ini"));
    WriteTenants(main, {LocalTenant(U("Firma"), db1), LocalTenant(U("Firma 2"), db2)});
    const QString extra = Dir.File(U("Extra.ini"));
    // In the extra list, "firma" clashes with "Firma" regardless of case, and "Firma 2" is already
    // taken, so it becomes "firma 3"; "Doppelt" reuses db1.
    WriteTenants(extra, {LocalTenant(U("firma"), db3), LocalTenant(U("Doppelt"), db1)});
    // The missing extra list is skipped without any box, and the existing one is imported.
    Mgr.ExtraTenantsIniNames() << Dir.File(U("fehlt.ini")) << extra;

    bool imported = false;
    {
        TMirkIni ini(main);
        Mgr.LoadTenants(ini, imported);
    }
    EXPECT_TRUE(imported);
    // The tenant of a file already listed goes in the clean-up.
    EXPECT_EQ(Names(Mgr.Tenants()), (QStringList{U("Firma"), U("Firma 2"), U("firma 3")}));
    // After loading, no item handler is left set on the list.
    EXPECT_FALSE(Mgr.Tenants().OnAfterLoadItem);

    // Once the list says so, nothing is imported again.
    WriteTenants(main, {LocalTenant(U("Firma"), db1)}, true);
    TMirkIni ini(main);
    Mgr.LoadTenants(ini, imported);
    // The flag written by WriteTenants stops the import, so only the main list is loaded.
    EXPECT_FALSE(imported);
    EXPECT_EQ(Names(Mgr.Tenants()), QStringList{U("Firma")});
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

// An imported tenant without a name gets the word for a tenant as its name, made unique as any
// other; the names survive saving and loading the list.
TEST_F(TenantMgrTest, ImportedTenantsWithoutNameGetAProperUniqueName)
{
    struct Case {
        QStringList Listed, Imported, Expected;
    };
    // Only imported tenants are renamed: a listed empty name stays empty, and a whitespace-only
    // import counts as nameless. With "Mandant 2" taken, the second nameless import skips to
    // "Mandant 3".
    const QList<Case> cases{
        {{}, {U("")}, {U("Mandant")}},
        {{U("")}, {U("")}, {U(""), U("Mandant")}},
        {{U("mandant")}, {U("")}, {U("mandant"), U("Mandant 2")}},
        {{U("Mandant 2")}, {U(""), U("  ")}, {U("Mandant 2"), U("Mandant"), U("Mandant 3")}},
    };
    // A running counter keeps every database and ini name unique across all cases.
    int file = 0;
    for (const Case& c : cases) {
        const QString where = c.Listed.join(U("|")) + U(" + ") + c.Imported.join(U("|"));
        QList<TTenant*> listed, imported;
        for (const QString& name : c.Listed)
            listed << LocalTenant(name, Existing(QString::number(++file) + U(".fdb")));
        for (const QString& name : c.Imported)
            imported << LocalTenant(name, Existing(QString::number(++file) + U(".fdb")));
        const QString main = Dir.File(QString::number(++file) + U("-Tenants.ini"));
        const QString extra = Dir.File(QString::number(++file) + U("-Extra.ini"));
        WriteTenants(main, listed);
        WriteTenants(extra, imported);
        // The list is assigned, not appended to, so each case imports only its own extra list.
        Mgr.ExtraTenantsIniNames() = QStringList{extra};

        bool done = false;
        {
            TMirkIni ini(main);
            Mgr.LoadTenants(ini, done);
            // The list is saved inside the block, so this ini object is gone before the same file
            // is read again below.
            Mgr.Tenants().SaveToIni(ini, U("Tenant"));
        }
        EXPECT_EQ(Names(Mgr.Tenants()), c.Expected) << where.toStdString();
        TMirkIni ini(main);
        Mgr.Tenants().LoadFromIni(ini, U("Tenant"));
        EXPECT_EQ(Names(Mgr.Tenants()), c.Expected) << "read back: " << where.toStdString();
    }
}

TEST_F(TenantMgrTest, LoadTenantsWithoutAnyFileGivesAnEmptyList)
{
    // Starts as true to show that LoadTenants resets it when no file exists.
    bool imported = true;
    TMirkIni ini(Dir.File(U("nichts/Tenants.ini")));
    Mgr.LoadTenants(ini, imported);
    EXPECT_FALSE(imported);
    EXPECT_EQ(Mgr.Tenants().Count(), 0);
}

TEST_F(TenantMgrTest, HasDuplicateNameComparesTheFirstTenantOfTheName)
{
    TTenant* existing = LocalTenant(U("Firma"), U("/x.fdb"));
    Mgr.Tenants().Add(existing);
    TTenant fresh;
    // "FIRMA" matches "Firma" regardless of case for a different tenant, while the existing tenant
    // is not a duplicate of its own name.
    EXPECT_TRUE(Mgr.HasDuplicateName(&fresh, U("FIRMA")));
    EXPECT_FALSE(Mgr.HasDuplicateName(existing, U("Firma")));
    EXPECT_FALSE(Mgr.HasDuplicateName(&fresh, U("Andere")));
}

TEST_F(TenantMgrTest, FolderAndFileNames)
{
    const QString documents = GetSpecialFolder(Csidl::Personal);
    // "/" and ":" are removed from the name, so "Müller/Söhne: AG" gives the folder "Ruroraz
    // MüllerSöhne AG" under Documents, holding "MüllerSöhne AG.fdb".
    EXPECT_EQ(Mgr.GetDefLocalDBFileName(U("Müller/Söhne: AG")),
              documents + U("/Ruroraz MüllerSöhne AG/MüllerSöhne AG.fdb"));
    // An empty name yields the Documents folder itself.
    EXPECT_EQ(Mgr.GetDefLocalDBFileName(QString()), documents);
    EXPECT_EQ(Mgr.GetTenantSubDir(U("a*b")), U("Ruroraz ab"));
    Mgr.SetProgName(QString());
    // Without a program name, the subfolder gets no prefix.
    EXPECT_EQ(Mgr.GetTenantSubDir(U("a*b")), U("ab"));
    // Data files and the example template are looked up in the program folder; the template is
    // named ProgID plus "Example.dat".
    EXPECT_EQ(Mgr.GetDataDir(U("x.sql")), ProgDir + U("/Data/x.sql"));
    EXPECT_EQ(Mgr.GetExampleDBFile(), ProgDir + U("/DEMOExample.dat"));
}

TEST_F(TenantMgrTest, GetLocalIniByKindOfTenant)
{
    TRegMasterDlg reg;
    reg.SetVendorID(U("Velmora"));
    reg.SetProductName(U("Sorvik"));
    Mgr.SetRegDlg(&reg);
    // Filled by every GetLocalIni call to say which kind of location won.
    TSettingsDirType kind;

    TTenant* local = LocalTenant(U("Lokal"), Existing(U("daten/Firma.fdb")));
    TTenant* server = ServerTenant(U("Zentrale: Nord"), U("/srv/x.fdb"));
    Mgr.Tenants().Add(local);
    Mgr.Tenants().Add(server);

    // Nothing there: the per-user settings file.
    EXPECT_EQ(Mgr.GetLocalIni(local, false, kind), reg.GetIniName());
    EXPECT_EQ(kind, sdAppData);
    // A program-wide settings file takes over.
    const QString progSettings = Dir.Write(U("prog/Settings/Settings.ini"), "");
    EXPECT_EQ(Mgr.GetLocalIni(nullptr, true, kind), progSettings);
    EXPECT_EQ(kind, sdProgSettings);
    EXPECT_EQ(Mgr.GetLocalIni(local, false, kind), progSettings);
    EXPECT_EQ(kind, sdProgSettings);
    // The tenant's own files.
    const QString beside = Dir.Write(U("daten/SettingsPrivate.ini"), "");
    EXPECT_EQ(Mgr.GetLocalIni(local, false, kind), beside);
    EXPECT_EQ(kind, sdDBDir);
    // The ":" in the server tenant's name becomes "_" in its folder name.
    const QString userServer = reg.AppDataDir(U("Zentrale_ Nord/SettingsPrivate.ini"));
    QFile(userServer).open(QIODevice::WriteOnly);
    EXPECT_EQ(Mgr.GetLocalIni(server, false, kind), userServer);
    EXPECT_EQ(kind, sdAppDataTenant);
    const QString progServer = Dir.Write(U("prog/Settings/Zentrale_ Nord/SettingsPrivate.ini"), "");
    // Once both exist, the copy in the program folder wins over the per-user one.
    EXPECT_EQ(Mgr.GetLocalIni(server, false, kind), progServer);
    EXPECT_EQ(kind, sdProgSettingsTenant);
    EXPECT_EQ(SettingsDirTypeName(kind), U("sdProgSettingsTenant"));

    Mgr.SetRegDlg(nullptr);
    // Without a registration object, the call fails an assertion.
    EXPECT_THROW(Mgr.GetLocalIni(local, false, kind), EAssertionFailed);
}

TEST_F(TenantMgrTest, UpdaterSrcDirIsOK)
{
    // The folder two levels above the program folder, used as the accepted case.
    const QString twoUp = QDir::cleanPath(ProgDir + U("/../.."));
    struct TCase {
        QString Dir;
        bool Ok;
        QString Message;
    } cases[] = {
        {QString(), false, U("%Prefix: Der Update-Quellordner darf nicht leer sein.")},
        {Dir.File(U("fehlt")), false,
         U("%Prefix: Der Update-Quellordner \"") + Dir.File(U("fehlt")) + U("\" existiert nicht.")},
        {ProgDir, false,
         U("%Prefix: Der Update-Quellordner \"") + ProgDir + U("\" darf nicht mit dem Programmordner übereinstimmen.")},
        {Dir.Path() + U("/"), false,
         U("%Prefix: Der Programmordner \"") + ProgDir + U("/\" darf nicht im Update-Quellordner \"") + Dir.Path() +
             U("/\" liegen.")},
        {twoUp, true, QString()},
    };
    // Each refusal shows one error box whose text starts with the prefix passed in, and an
    // accepted folder shows none. For a folder that contains the program folder, both folders are
    // quoted with a trailing slash.
    for (const TCase& c : cases) {
        Boxes.Shown.clear();
        if (!c.Ok)
            Boxes.Answer(mrOk);
        EXPECT_EQ(Mgr.UpdaterSrcDirIsOK(c.Dir, U("%Prefix: ")), c.Ok) << c.Dir.toStdString();
        if (c.Ok) {
            EXPECT_TRUE(Boxes.Shown.isEmpty());
        } else {
            ASSERT_EQ(Boxes.Shown.size(), 1);
            EXPECT_TRUE(Boxes.Shown[0].Text.startsWith(c.Message)) << Boxes.Shown[0].Text.toStdString();
            EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtError);
        }
    }
}

TEST_F(TenantMgrTest, CreateNewDBKeepsTheOldFileAsBak)
{
    // The templates are ProgID plus "Empty.dat" and "Example.dat", both in the program folder.
    Dir.Write(U("prog/DEMOEmpty.dat"), "leer");
    Dir.Write(U("prog/DEMOExample.dat"), "beispiel");
    const QString file = Existing(U("d/Firma.fdb"), "alt1");
    // The old file moves to "Firma.fdb-bak", and the empty template is copied in its place.
    Mgr.CreateNewDB(file);
    EXPECT_EQ(ReadAll(file), QByteArray("leer"));
    EXPECT_EQ(ReadAll(file + U("-bak")), QByteArray("alt1"));
    // "Firma.fdb-bak" is already taken, so the file replaced here, the empty copy, is kept as
    // "Firma 1.fdb-bak".
    Mgr.CreateExampleDB(file);
    EXPECT_EQ(ReadAll(file), QByteArray("beispiel"));
    EXPECT_EQ(ReadAll(Dir.File(U("d/Firma 1.fdb-bak"))), QByteArray("leer"));
    // A new folder is made.
    const QString fresh = Dir.File(U("neu/ordner/Firma.fdb"));
    // Missing folders along the path are created.
    Mgr.CreateNewDB(fresh);
    EXPECT_EQ(ReadAll(fresh), QByteArray("leer"));
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

TEST_F(TenantMgrTest, CreateDBErrors)
{
    // No template: the message boxes; the old file stays as "-bak".
    const QString file = Existing(U("Firma.fdb"), "alt");
    // Without templates, each of the two calls shows one error box.
    Boxes.Answer(mrOk).Answer(mrOk);
    Mgr.CreateNewDB(file);
    Mgr.CreateExampleDB(Dir.File(U("Demo.fdb")));
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_TRUE(Boxes.Shown[0].Text.startsWith(U("Fehler beim Erstellen der neuen Datenbankdatei \"") + file +
                                               U("\".\r\n\r\n")));
    EXPECT_TRUE(Boxes.Shown[1].Text.startsWith(U("Fehler beim Erstellen der Demo-Datenbank.\r\n\r\n")));
    // The backup was made before the copy failed.
    EXPECT_EQ(ReadAll(file + U("-bak")), QByteArray("alt"));

    // A folder that may not be written: the finished message raised to the caller.
    if (geteuid() != 0) {
        Dir.Write(U("prog/DEMOEmpty.dat"), "leer");
        const QString locked = Dir.File(U("gesperrt"));
        QDir().mkpath(locked);
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
        // Here no box is shown; the error reaches the caller as EMirkIgnore.
        EXPECT_THROW(Mgr.CreateNewDB(locked + U("/Firma.fdb")), EMirkIgnore);
    }
}

TEST_F(TenantMgrTest, AskCreateDB)
{
    Dir.Write(U("prog/DEMOEmpty.dat"), "leer");
    TScriptedTaskDialogs tasks;

    // Without the example database: only the question, and only Yes creates.
    Boxes.Answer(mrNo).Answer(mrYes);
    const QString demo = Dir.File(U("Demo/Firma.fdb"));
    // The first answer, No, returns false and creates nothing; the second, Yes, creates the empty
    // database.
    EXPECT_FALSE(Mgr.AskCreateDB(U("Leer oder Beispiel?"), U("Neu anlegen?"), demo));
    EXPECT_TRUE(Mgr.AskCreateDB(U("Leer oder Beispiel?"), U("Neu anlegen?"), demo));
    EXPECT_EQ(ReadAll(demo), QByteArray("leer"));
    // No question: created at once.
    const QString plain = Dir.File(U("Daten/Firma.fdb"));
    // An empty question shows no box, so the count stays at the two answers above.
    EXPECT_TRUE(Mgr.AskCreateDB(U("x"), QString(), plain));
    EXPECT_EQ(Boxes.Shown.size(), 2);
    EXPECT_TRUE(tasks.Shown.isEmpty());

    // With it: the two command links for a name holding "demo".
    Dir.Write(U("prog/DEMOExample.dat"), "beispiel");
    // The first task dialog takes 101, which yields the example database as the file content
    // shows; mrCancel is for the last call.
    tasks.Answer(101).Answer(mrCancel);
    const QString second = Dir.File(U("x/MeinDEMOmandant.fdb"));
    EXPECT_TRUE(Mgr.AskCreateDB(U("Leer oder Beispiel?"), U("Neu?"), second));
    EXPECT_EQ(ReadAll(second), QByteArray("beispiel"));
    ASSERT_EQ(tasks.Shown.size(), 1);
    const TTaskDialog& shown = tasks.Shown[0];
    EXPECT_EQ(shown.Text, U("Leer oder Beispiel?"));
    EXPECT_TRUE(shown.Flags & tfUseCommandLinks);
    ASSERT_EQ(shown.Buttons.size(), 2);
    EXPECT_EQ(shown.Buttons[0].Caption, U("Eine leere Datenbank erstellen"));
    EXPECT_EQ(shown.Buttons[1].Caption, U("Eine Datenbank mit Beispieldaten erstellen"));
    // Cancel is the only common button besides the two command links.
    EXPECT_EQ(shown.CommonButtons, unsigned(tcbCancel));
    // Cancel creates nothing.
    EXPECT_FALSE(Mgr.AskCreateDB(U("?"), U("?"), Dir.File(U("x/Demo2.fdb"))));
}

TEST_F(TenantMgrTest, BackupEntryPoint)
{
    // With no tenants, Backup shows one box and returns.
    Boxes.Answer(mrOk);
    Mgr.Backup(false);
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_EQ(Boxes.Shown[0].Text, U("Es gibt keine Mandanten, die gesichert werden könnten."));

    const QString iniName = Dir.File(U("Tenants.ini"));
    Mgr.SetIniName(iniName);
    Mgr.Tenants().Add(LocalTenant(U("Firma"), U("/x.fdb")));
    bool finished = false;
    int shown = 0;
    // The injected runner replaces the backup dialog. It checks the manager and autoStart and
    // reports whether the backup finished.
    SetTenantBackupDlgRunner([&](TTenantMgr& mgr, bool autoStart) {
        ++shown;
        EXPECT_EQ(&mgr, &Mgr);
        EXPECT_TRUE(autoStart);
        return finished;
    });
    Mgr.Backup(true);
    // The backup did not finish, so the list is not saved.
    EXPECT_FALSE(QFile::exists(iniName));
    finished = true;
    // This time it finished, so the list is saved to iniName.
    Mgr.Backup(true);
    EXPECT_EQ(shown, 2);
    // Cleared so that the runner does not outlive this test.
    SetTenantBackupDlgRunner(nullptr);
    TTenantList saved;
    // Read back in Unicode form to prove that the list was written.
    saved.LoadFromIni(iniName, U("Tenant"), sifUnicode);
    EXPECT_EQ(Names(saved), QStringList{U("Firma")});
}

TEST_F(TenantMgrTest, RestoreOrImportSavesOnlyOutsideTheLoginDialog)
{
    const QString iniName = Dir.File(U("Tenants.ini"));
    Mgr.SetIniName(iniName);
    Mgr.Tenants().Add(LocalTenant(U("Firma"), U("/x.fdb")));
    // A restore that restored nothing.
    SetTenantRestoreDlgRunner([](TTenantMgr&) { return false; });
    // A restore runner that reports nothing restored makes RestoreOrImport return false.
    EXPECT_FALSE(Mgr.RestoreOrImport(false));
    SetTenantRestoreDlgRunner(nullptr);
    QList<bool> asked;
    // The import handler records each autoImport value and reports success.
    Mgr.OnImportOldVer = [&asked](TTenantMgr*, bool autoImport) {
        asked << autoImport;
        return ovrDone;
    };
    EXPECT_TRUE(Mgr.RestoreOrImport(true));
    // With true, the import succeeds, but the list is not saved.
    EXPECT_FALSE(QFile::exists(iniName));
    EXPECT_TRUE(Mgr.RestoreOrImport(false));
    // With false, the list is saved.
    EXPECT_TRUE(QFile::exists(iniName));
    // The handler received false both times, whatever argument RestoreOrImport was given.
    EXPECT_EQ(asked, (QList<bool>{false, false}));
}

TEST_F(TenantMgrTest, TheTenantListAndNewDatabasesAreTheOwnersAlone)
{
    // A list that an older version left open to others.
    const QString iniName = Existing(U("Tenants.ini"), "");
    // Start from a list that everyone can read.
    ASSERT_EQ(::chmod(QFile::encodeName(iniName).constData(), 0644), 0);
    Mgr.SetIniName(iniName);
    Mgr.Tenants().Add(LocalTenant(U("Firma"), Dir.File(U("d/Firma.fdb"))));
    // An import outside the login dialog saves the list.
    Mgr.OnImportOldVer = [](TTenantMgr*, bool) { return ovrDone; };
    ASSERT_TRUE(Mgr.RestoreOrImport(false));
    // Saving narrows the list to owner read and write.
    EXPECT_EQ(ModeOf(iniName), 0600u);

    // Databases made from the product's templates, whatever mode the templates have.
    Dir.Write(U("prog/DEMOEmpty.dat"), "leer");
    Dir.Write(U("prog/DEMOExample.dat"), "beispiel");
    const QString file = Dir.File(U("d/Firma.fdb"));
    Mgr.CreateNewDB(file);
    // New databases are owner-only too, whether made from the empty or the example template.
    EXPECT_EQ(ModeOf(file), 0600u);
    Mgr.CreateExampleDB(Dir.File(U("d/Demo.fdb")));
    EXPECT_EQ(ModeOf(Dir.File(U("d/Demo.fdb"))), 0600u);
    // The template keeps its own mode.
    EXPECT_EQ(ModeOf(Dir.File(U("prog/DEMOEmpty.dat"))), 0644u) << "the template stays as it is";
    EXPECT_TRUE(Boxes.Shown.isEmpty());
}

class TenantMgrDbTest : public FirebirdDbTest {
protected:
    void SetUp() override
    {
        FirebirdDbTest::SetUp();
        // Creates SET_DB with one row whose MagicNo is "abc", and gives the manager a query on
        // that connection.
        Exec(U("create table SET_DB (ID varchar(38), MagicNo varchar(40), DbVersion integer);\ncommit;\n"
               "insert into SET_DB (MagicNo, DbVersion) values ('abc', 3);\ncommit;\n"));
        Query.SetConnection(Db.get());
        Mgr.SetQueryQuick(&Query);
    }
    TMirkQuery Query;
    TTenantMgr Mgr;
    TScriptedMessageBoxes Boxes;
};

TEST_F(TenantMgrDbTest, CheckMagicNo)
{
    Mgr.SetDbMagicNo(U("ABC"));
    // With a magic number set on the manager, "XYZ" passes, and the query is left closed.
    EXPECT_TRUE(Mgr.CheckMagicNo(U("Ruroraz"), U("XYZ")));
    EXPECT_FALSE(Query.Active());
    Mgr.SetDbMagicNo(QString());
    // With none set, the stored "abc" matches "Abc" regardless of case.
    EXPECT_TRUE(Mgr.CheckMagicNo(U("Ruroraz"), U("Abc")));

    Boxes.Answer(mrOk);
    // A mismatch shows one error box naming the product and returns false.
    EXPECT_FALSE(Mgr.CheckMagicNo(U("Ruroraz"), U("XYZ")));
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_EQ(Boxes.Shown[0].Text,
              U("Die angegebene Datenbank ist keine Ruroraz Datenbank und kann daher nicht geöffnet werden."));
    EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtError);

    // No row: an empty number, which no product has.
    Exec(U("delete from SET_DB;\ncommit;\n"));
    Boxes.Answer(mrOk);
    EXPECT_FALSE(Mgr.CheckMagicNo(U("Ruroraz"), U("XYZ")));
    // No table: the query's error reaches the caller, and the query is closed.
    Exec(U("drop table SET_DB;\ncommit;\n"));
    EXPECT_THROW(Mgr.CheckMagicNo(U("Ruroraz"), U("XYZ")), Exception);
    EXPECT_FALSE(Query.Active());
}

}  // namespace
