/*
 * Manages a product's tenant list and the opening and closing of one tenant's database. The list
 * lives in the ini file FIniName, is read by Login and written by SaveTenants and Login, and can
 * take in extra list files once. Cleanup then drops local entries whose database file is missing
 * or already listed. Login picks a tenant from the command line, a "Mandant" switch or the last
 * one used, tries an automatic login through DoLogin and otherwise shows the login dialog. DoLogin
 * runs OpenTenant's steps (single-instance check, connection, magic number, user, schema update,
 * bookkeeping, OnLogin) and closes the tenant again on any failure. The backup, restore,
 * missing-database and password-change dialogs can be swapped out through process-wide runners.
 */
#include "tenants/TenantMgr.h"

#include "database/MirkDbUpdater.h"
#include "database/MirkIBDataSet.h"
#include "database/MirkIbDac.h"
#include "foundation/MirkCmdLine.h"
#include "foundation/MirkCrypt.h"
#include "foundation/MirkDebug.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkIniSections.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkShell.h"
#include "foundation/MirkStrings.h"
#include "foundation/SingleInstance.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/FileIO.h"
#include "platform/IBCConnection.h"
#include "platform/MessageBoxes.h"
#include "platform/TaskDialog.h"
#include "services/MirkMsgDlg.h"
#include "services/RegMaster.h"
#include "tenants/ChangePw.h"
#include "tenants/Login.h"
#include "tenants/MirkUpdater.h"
#include "tenants/MirkUserRights.h"
#include "tenants/TenantBackup.h"
#include "tenants/TenantGone.h"
#include "tenants/TenantRestore.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>

namespace {
const QString SectionTenants = QStringLiteral("Tenants");
const QString TenantPrefix = QStringLiteral("Tenant");

// Function-local statics: each runner exists once per process, is created on first use and starts
// empty, and an empty runner means the built-in dialog is used.
TTenantBackupDlgRunner& BackupDlgRunner()
{
    static TTenantBackupDlgRunner runner;
    return runner;
}

TTenantRestoreDlgRunner& RestoreDlgRunner()
{
    static TTenantRestoreDlgRunner runner;
    return runner;
}

TMissingDbDlgRunner& MissingDbDlgRunner()
{
    static TMissingDbDlgRunner runner;
    return runner;
}

TChangePwDlgRunner& ChangePwDlgRunner()
{
    static TChangePwDlgRunner runner;
    return runner;
}

// The database administrator password shared by every manager in the process; it starts as the
// built-in default.
QString& DbAdminPasswordSetting()
{
    static QString password = DefaultDbAdminPassword();
    return password;
}
}  // namespace

// Gives the enumerator's own name as text, e.g. sdAppData gives "sdAppData"; a value outside the
// enumeration gives an empty string.
QString SettingsDirTypeName(TSettingsDirType Value)
{
    switch (Value) {
    case sdDBDir: return QStringLiteral("sdDBDir");
    case sdProgSettings: return QStringLiteral("sdProgSettings");
    case sdProgSettingsTenant: return QStringLiteral("sdProgSettingsTenant");
    case sdAppData: return QStringLiteral("sdAppData");
    case sdAppDataTenant: return QStringLiteral("sdAppDataTenant");
    }
    return QString();
}

// Replaces the runner for the whole process; passing an empty function brings back the built-in
// dialog, because the callers test the runner before calling it.
void SetTenantBackupDlgRunner(TTenantBackupDlgRunner Runner)
{
    BackupDlgRunner() = std::move(Runner);
}

void SetTenantRestoreDlgRunner(TTenantRestoreDlgRunner Runner)
{
    RestoreDlgRunner() = std::move(Runner);
}

void SetMissingDbDlgRunner(TMissingDbDlgRunner Runner)
{
    MissingDbDlgRunner() = std::move(Runner);
}

void SetChangePwDlgRunner(TChangePwDlgRunner Runner)
{
    ChangePwDlgRunner() = std::move(Runner);
}

QString DefaultDbAdminPassword()
{
    return QStringLiteral("plumbwick");
}

const QString& DbAdminPassword()
{
    return DbAdminPasswordSetting();
}

void SetDbAdminPassword(const QString& Password)
{
    // An empty value puts the default back instead of being stored.
    DbAdminPasswordSetting() = Password.isEmpty() ? DefaultDbAdminPassword() : Password;
}

TTenantMgr::TTenantMgr()
    : FTenants(std::make_unique<TTenantList>()),
      FTenant(std::make_unique<TTenant>()),
      FAppTitle(QApplication::applicationDisplayName())
{
    // Terminate calls this function; a product may replace it.
    TerminateApplication = [] { ApplicationTerminate(); };
}

TTenantMgr::~TTenantMgr() = default;

void TTenantMgr::SetTenants(const TTenantList& Value)
{
    // The given list's content is copied into the manager's own list object, which stays owned by
    // the manager.
    FTenants->Assign(&Value);
}

void TTenantMgr::SetDbFileExt(const QString& Value)
{
    // Ensures a leading dot: "fdb" becomes ".fdb", while ".fdb" and an empty value stay as they
    // are. The command-line check and the updater's exclusion mask "*" plus extension both rely on
    // the dot.
    FDbFileExt = (Value.isEmpty() || Value.startsWith(u'.')) ? Value : QStringLiteral(".") + Value;
}

// ---- Tenant list -----------------------------------------------------------------------

void TTenantMgr::LoadTenants(TMirkIni& Ini, bool& ExtraTenantsImported)
{
    ExtraTenantsImported = false;
    // A list that fails to load is reported but does not stop the login; the import below still
    // runs.
    try {
        FTenants->LoadFromIni(Ini, TenantPrefix);
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Die Mandaten konnten nicht geladen werden.") + CrLf + CrLf + e.Message(),
                   TMsgDlgType::mtError, mbOK);
    }
    // Once the flag is in the file, which Login writes after saving an import, the extra lists are
    // never read again.
    if (Ini.ReadBool(SectionTenants, QStringLiteral("ExtraTenantsImported"), false))
        return;

    // The callback only serves the import; it goes again whatever happens.
    struct TCallbackScope {
        TTenantList& List;
        ~TCallbackScope() { List.OnAfterLoadItem = nullptr; }
    } scope{*FTenants};
    FTenants->OnAfterLoadItem = [this](TObject*, TObject* Item) {
        // Each tenant is renamed as soon as it is loaded, so a later imported tenant is also
        // compared against the earlier imported ones.
        MakeImportedNameUnique(static_cast<TTenant*>(Item));
    };
    for (const QString& name : std::as_const(FExtraTenantsIniNames)) {
        // Missing extra files are skipped without a message; each existing file sets the flag,
        // even when Cleanup then removes all of its tenants again.
        if (!FileExists(name))
            continue;
        TMirkIni extra(name);
        FTenants->AddFromIni(extra, TenantPrefix);
        ExtraTenantsImported = true;
        // Cleanup after each file drops imported local tenants whose database is missing or
        // already listed under another entry.
        Cleanup();
    }
}

void TTenantMgr::MakeImportedNameUnique(TTenant* Imported)
{
    // A tenant needs a name to be told apart and logged in to; one without takes the word
    // for a tenant (numbering an empty name gave " 2", which the list file reads as "2").
    const QString base = Imported->Name().trimmed().isEmpty() ? QStringLiteral("Mandant") : Imported->Name();
    // The imported tenant is already in the list when the callback runs, so it must be skipped, or
    // it would always clash with itself.
    auto takenByOther = [this, Imported](const QString& Candidate) {
        for (const TTenant* tenant : *FTenants)
            if (tenant != Imported && SameText(tenant->Name(), Candidate))
                return true;
        return false;
    };
    // Example: with "Firma" and "Firma 2" already taken, an imported "Firma" becomes "Firma 3";
    // the comparison ignores case, so "firma" also clashes with "Firma".
    QString candidate = base;
    for (int n = 2; takenByOther(candidate); ++n)
        candidate = base + QStringLiteral(" %1").arg(n);
    Imported->SetName(candidate);
}

bool TTenantMgr::Cleanup()
{
    bool removed = false;
    // Both passes run from the end, so deleting an entry never shifts the ones still to be
    // visited. The first pass drops local tenants whose database file is missing; server tenants
    // are kept.
    for (int i = FTenants->Count() - 1; i >= 0; --i) {
        const TTenant* tenant = FTenants->Items(i);
        if (!tenant->UseServer() && !FileExists(tenant->LocalDBFile())) {
            FTenants->Delete(i);
            removed = true;
        }
    }
    // A local tenant goes when an earlier local tenant uses the same file, compared without regard
    // to case, so the first entry survives. Example: A on x.fdb, B on y.fdb and C on X.FDB leave A
    // and B.
    for (int b = FTenants->Count() - 1; b >= 1; --b) {
        const TTenant* later = FTenants->Items(b);
        if (later->UseServer())
            continue;
        for (int i = b - 1; i >= 0; --i) {
            const TTenant* earlier = FTenants->Items(i);
            if (!earlier->UseServer() && SameText(earlier->LocalDBFile(), later->LocalDBFile())) {
                FTenants->Delete(b);
                removed = true;
                break;
            }
        }
    }
    // The changed flag is what Login checks to decide whether to write the list back.
    if (removed)
        FTenants->SetChanged(true);
    return removed;
}

bool TTenantMgr::HasDuplicateName(const TTenant* ATenant, const QString& Name) const
{
    const int index = FTenants->IndexOfName(Name);
    // True only when the name belongs to another tenant; no match, or the tenant itself, gives
    // false.
    return index >= 0 && FTenants->Items(index) != ATenant;
}

void TTenantMgr::SaveSettingAutoBackup(TMirkIni& Ini)
{
    Ini.WriteBool(SectionTenants, QStringLiteral("AutoBackup"), FAutoBackup);
}

void TTenantMgr::SaveTenants()
{
    // Written as Unicode and made private, because the list holds enciphered passwords.
    TMirkIni ini(FIniName, sifUnicode);
    ini.SetPrivateFile(true);
    FTenants->SaveToIni(ini, TenantPrefix);
}

// ---- Databases -------------------------------------------------------------------------

bool TTenantMgr::CheckMagicNo(const QString& ProgName, const QString& DefProgID)
{
    // Reads MagicNo from SET_DB and compares it without regard to case with FDbMagicNo, or with
    // DefProgID when FDbMagicNo is empty. An empty table gives an empty magic number, which fails
    // unless the expected value is empty too. The scope closes the query on every exit, exceptions
    // included.
    MirkAssert(FQueryQuick != nullptr, QStringLiteral("TTenantMgr.QueryQuick must be assigned."));
    QString magicNo;
    struct TCloseScope {
        TMirkQuery& Query;
        ~TCloseScope() { Query.Close(); }
    } scope{*FQueryQuick};
    FQueryQuick->Close();
    FQueryQuick->SetSQL(QStringLiteral("select MagicNo from SET_DB"));
    FQueryQuick->Open();
    if (!FQueryQuick->IsEmpty())
        magicNo = FQueryQuick->FieldByName(QStringLiteral("MagicNo")).AsString();
    const QString expected = FDbMagicNo.isEmpty() ? DefProgID : FDbMagicNo;
    if (SameText(magicNo, expected))
        return true;
    MessageDlg(QStringLiteral("Die angegebene Datenbank ist keine %1 Datenbank und kann daher nicht geöffnet werden.")
                   .arg(ProgName),
               TMsgDlgType::mtError, mbOK);
    return false;
}

bool TTenantMgr::AskCreateDB(const QString& QuestionNewOrEmptyDB, const QString& QuestionNewDB, const QString& FileName,
                             QWidget* Parent)
{
    // The choice with example data is offered only when the file name contains "Demo" and the
    // example template exists. The first command link creates an empty database, the second one
    // the example; Cancel creates nothing.
    if (PosText(QStringLiteral("Demo"), FileName) > 0 && FileExists(GetExampleDBFile())) {
        TTaskDialog dialog;
        PrepareTaskDialog(dialog, TMsgDlgType::mtConfirmation);
        dialog.Text = QuestionNewOrEmptyDB;
        dialog.Flags |= tfUseCommandLinks;
        dialog.CommonButtons = tcbCancel;
        dialog.AddButton(QStringLiteral("Eine leere Datenbank erstellen"));
        dialog.AddButton(QStringLiteral("Eine Datenbank mit Beispieldaten erstellen"));
        if (dialog.Execute(Parent)) {
            if (dialog.ModalResult == TaskDialogFirstButtonResult)
                CreateNewDB(FileName);
            else if (dialog.ModalResult == TaskDialogFirstButtonResult + 1)
                CreateExampleDB(FileName);
        }
    } else if (QuestionNewDB.isEmpty() || MessageDlg(QuestionNewDB, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
        CreateNewDB(FileName);
    }
    // The result is whether the file exists afterwards, so a refusal, a cancel or a failed copy
    // all give false.
    return FileExists(FileName);
}

void TTenantMgr::RenameExistingToBak(const QString& FileName)
{
    if (!FileExists(FileName))
        return;
    // An existing file is moved to a free name built from the file name plus "-bak", so it is kept
    // and not overwritten.
    const QString bak = UniqueFileName(FileName + QStringLiteral("-bak"), QStringLiteral(" "), 1, false);
    // A failed move leaves the file where it is; the copy that follows then refuses to
    // overwrite it.
    QFile::rename(FileName, bak);
}

void TTenantMgr::CreateNewDB(const QString& FileName)
{
    try {
        RenameExistingToBak(FileName);
        ForceCopyFile(GetEmptyDBFile(), FileName, true, true);  // tenant data: the owner's alone
    } catch (const EMirkIgnore&) {
        throw;
    } catch (const Exception& e) {
        const QString msg = QStringLiteral("Fehler beim Erstellen der neuen Datenbankdatei \"%1\".").arg(FileName);
        RaiseFriendlyIOError(e, msg);
        MessageDlg(msg + CrLf + CrLf + e.Message(), TMsgDlgType::mtError, mbOK);
    }
}

void TTenantMgr::CreateExampleDB(const QString& FileName)
{
    try {
        RenameExistingToBak(FileName);
        ForceCopyFile(GetExampleDBFile(), FileName, true, true);
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Fehler beim Erstellen der Demo-Datenbank.") + CrLf + CrLf + e.Message(),
                   TMsgDlgType::mtError, mbOK);
    }
}

QString TTenantMgr::GetExampleDBFile() const
{
    // The templates lie in the program folder and are named after the ProgID, e.g. ProgID "Abc"
    // gives "AbcExample.dat" and "AbcEmpty.dat".
    return ExeDirFile(FProgID + QStringLiteral("Example.dat"));
}

QString TTenantMgr::GetEmptyDBFile() const
{
    return ExeDirFile(FProgID + QStringLiteral("Empty.dat"));
}

// ---- Folders and files -----------------------------------------------------------------

QString TTenantMgr::SafeFileName(const QString& Name)
{
    // Characters that are invalid in file names are removed, not replaced.
    return ReplaceInvalidFileChars(Name, QString());
}

QString TTenantMgr::GetLocalIni(const TTenant* ATenant, bool ForAllTenants, TSettingsDirType& DirType)
{
    // The all-tenants file is the program folder's Settings/Settings.ini when it exists, else the
    // registration dialog's ini file; DirType names where the returned file lies.
    MirkAssert(FRegDlg != nullptr, QStringLiteral("TTenantMgr.RegDlg must be assigned."));
    QString allTenants = ExeDirFile(QStringLiteral("Settings/Settings.ini"));
    TSettingsDirType allTenantsType = sdProgSettings;
    if (!FileExists(allTenants)) {
        allTenants = FRegDlg->GetIniName();
        allTenantsType = sdAppData;
    }
    if (ForAllTenants) {
        DirType = allTenantsType;
        return allTenants;
    }
    MirkAssert(ATenant != nullptr, QStringLiteral("TTenantMgr.GetLocalIni needs a tenant."));
    QString result;
    if (ATenant->UseServer()) {
        // Server tenants have no database folder, so their settings folder is named after the
        // tenant, with invalid characters replaced by "_"; the program folder is tried first, then
        // the application data folder.
        const QString folder = ReplaceInvalidFileChars(ATenant->Name(), QStringLiteral("_"));
        result = ExeDirFile(QStringLiteral("Settings/") + folder + QStringLiteral("/SettingsPrivate.ini"));
        DirType = sdProgSettingsTenant;
        if (!FileExists(result)) {
            result = FRegDlg->AppDataDir(IncludePath(folder, QStringLiteral("SettingsPrivate.ini")));
            DirType = sdAppDataTenant;
        }
    } else {
        // A local tenant keeps its SettingsPrivate.ini beside its database file.
        result = IncludePath(ExtractFilePath(ATenant->LocalDBFile()), QStringLiteral("SettingsPrivate.ini"));
        DirType = sdDBDir;
    }
    // A tenant without its own settings file falls back to the all-tenants file and its type.
    if (!FileExists(result)) {
        DirType = allTenantsType;
        return allTenants;
    }
    return result;
}

QString TTenantMgr::GetLocalIni(bool ForAllTenants)
{
    TSettingsDirType dirType;
    // The open tenant's settings file; the kind of location is thrown away.
    return GetLocalIni(FTenant.get(), ForAllTenants, dirType);
}

QString TTenantMgr::GetDataDir(const QString& Add) const
{
    // The program folder's "Data" subfolder with Add appended.
    return IncludePath3(ExeDir(), QStringLiteral("Data"), Add, true);
}

QString TTenantMgr::GetDBUpdateLogFileName() const
{
    MirkAssert(FRegDlg != nullptr, QStringLiteral("TTenantMgr.RegDlg must be assigned."));
    return FRegDlg->GetPrivateAppDataDir(QStringLiteral("DBUpdate.log"));
}

QString TTenantMgr::GetTenantSubDir(const QString& TenantName) const
{
    // Example: program "Kasse" and tenant "A/B" give "Kasse AB"; without a program name only the
    // cleaned tenant name is used, and a tenant name that cleans to nothing gives the program name
    // alone.
    const QString safe = SafeFileName(TenantName);
    if (FProgName.isEmpty())
        return safe;
    if (safe.isEmpty())
        return FProgName;
    return FProgName + QStringLiteral(" ") + safe;
}

QString TTenantMgr::GetDefLocalDBFileName(const QString& TenantName) const
{
    const QString documents = GetSpecialFolder(Csidl::Personal);
    if (TenantName.isEmpty())
        return documents;
    // Example: tenant "Firma", program "Kasse" and extension ".fdb" give "<Documents>/Kasse
    // Firma/Firma.fdb"; an empty tenant name gives the documents folder alone.
    return IncludePath3(documents, GetTenantSubDir(TenantName), SafeFileName(TenantName) + FDbFileExt, true);
}

bool TTenantMgr::UpdaterSrcDirIsOK(const QString& SrcDir, const QString& ErrorPrefixMsg)
{
    // The prefix is plain text: a percent sign in it stays as it is.
    auto refuse = [&ErrorPrefixMsg](const QString& Text) {
        MessageDlg(ErrorPrefixMsg + Text, TMsgDlgType::mtError, mbOK);
        return false;
    };
    // The checks run in order and stop at the first failure with one error box: empty folder,
    // missing folder, the program folder itself, the program folder's parent.
    if (SrcDir.isEmpty())
        return refuse(QStringLiteral("Der Update-Quellordner darf nicht leer sein."));
    if (!DirectoryExists(SrcDir))
        return refuse(QStringLiteral("Der Update-Quellordner \"%1\" existiert nicht.").arg(SrcDir) + CrLf + CrLf +
                      QStringLiteral("Wenn der Update-Quellordner z.B. auf Ihrem Server liegt, Sie gerade mit Ihrem "
                                     "Gerät keinen Server-Zugriff haben, können Sie diese Meldung ignorieren. Das "
                                     "Update wird dann installiert, sobald wieder Zugriff auf den Server besteht."));
    const QString programDir = ExeDir();
    if (SameFolder(SrcDir, programDir))
        return refuse(QStringLiteral("Der Update-Quellordner \"%1\" darf nicht mit dem Programmordner übereinstimmen.")
                          .arg(SrcDir));
    if (SameFolder(SrcDir, ExtractParentDir(programDir)))
        return refuse(QStringLiteral("Der Programmordner \"%1\" darf nicht im Update-Quellordner \"%2\" liegen.")
                          .arg(programDir, SrcDir));
    return true;
}

// ---- Backup and restore ----------------------------------------------------------------

void TTenantMgr::Backup(bool AutoStart)
{
    // With no tenants there is nothing to choose from, so only a notice is shown.
    if (FTenants->Count() == 0) {
        MessageDlg(QStringLiteral("Es gibt keine Mandanten, die gesichert werden könnten."), TMsgDlgType::mtInformation,
                   mbOK);
        return;
    }
    const TTenantBackupDlgRunner& runner = BackupDlgRunner();
    // The list is saved only when the dialog reports a processed tenant, since its LastBackup may
    // then have changed.
    if (runner ? runner(*this, AutoStart) : ShowTenantBackupDlg(*this, AutoStart))
        SaveTenants();
}

bool TTenantMgr::Restore()
{
    const TTenantRestoreDlgRunner& runner = RestoreDlgRunner();
    return runner ? runner(*this) : ShowTenantRestoreDlg(*this);
}

TImportOldVerResult TTenantMgr::ImportOldVer(bool AutoImportPrevVer)
{
    // Without an import handler the import counts as not possible.
    return OnImportOldVer ? OnImportOldVer(this, AutoImportPrevVer) : ovrNotPossible;
}

bool TTenantMgr::RestoreOrImport(bool CallFromLoginDlg)
{
    // The open tenant is closed first, so its connection is given up before files are restored or
    // imported.
    CloseTenant(false);
    // A product with an import handler gets the import instead of the restore dialog.
    const bool done = OnImportOldVer ? ImportOldVer(false) == ovrDone : Restore();
    // When called from the login dialog, the list is not marked or saved here.
    if (done && !CallFromLoginDlg) {
        FTenants->SetChanged(true);
        SaveTenants();
    }
    return done;
}

// ---- Opening and closing ---------------------------------------------------------------

void TTenantMgr::Terminate()
{
    if (TerminateApplication)
        TerminateApplication();
}

bool TTenantMgr::Terminated() const
{
    // Reports whether the application was asked to end, independent of which TerminateApplication
    // is installed.
    return ApplicationTerminated();
}

bool TTenantMgr::Login(bool AlwaysShowDlg)
{
    const QString assertText = QStringLiteral("Assertion fehlgeschlagen");
    // The extension, the magic number and the list file must be set before Login.
    MirkAssert(!FDbFileExt.isEmpty(), assertText);
    MirkAssert(!FDbMagicNo.isEmpty(), assertText);
    MirkAssert(!FIniName.isEmpty(), assertText);

    bool result = false;
    bool showDlg = true;
    QString lastTenantNameRead;
    {
        // This first ini object is released at the end of the block, before the update check and
        // the login run.
        TMirkIni ini(FIniName);
        // The tenant list holds enciphered passwords: its owner's alone, also when an
        // older list was open to others.
        ini.SetPrivateFile(true);
        bool imported = false;
        LoadTenants(ini, imported);
        // Without entries, automatic login is on and automatic backup is off.
        FAutoLogin = ini.ReadBool(SectionTenants, QStringLiteral("AutoLogin"), true);
        FAutoBackup = ini.ReadBool(SectionTenants, QStringLiteral("AutoBackup"), false);
        FLastTenantName = ini.ReadString(SectionTenants, QStringLiteral("LastTenantName"), QString());
        FLastUserName = ini.ReadString(SectionTenants, QStringLiteral("LastUsername"), QString());
        FUpdaterSrcDir = ini.ReadString(SectionTenants, QStringLiteral("UpdaterSrcDir"), QString());
        FUpdaterEnabled = ini.ReadBool(SectionTenants, QStringLiteral("UpdaterEnabled"), false);
        LoadStringsFromIni(ini, QStringLiteral("TenantsUserMRU"), FUsersMRU);
        // An import is written back, together with its flag, into the same file, so the import
        // happens only once.
        if (imported) {
            FTenants->SaveToIni(ini, TenantPrefix);
            ini.WriteBool(SectionTenants, QStringLiteral("ExtraTenantsImported"), true);
        }
        // The name as read is kept so the end can tell whether a login changed it.
        lastTenantNameRead = FLastTenantName;
    }

    // The update check runs only on the start path without a forced dialog: the local updater when
    // it is enabled, otherwise the online update hook.
    if (!AlwaysShowDlg) {
        bool newFiles = false;
        if (FUpdaterEnabled) {
            const QString prefix =
                QStringLiteral("Die lokale Prüfung auf eine neue Programmversion konnte nicht durchgeführt werden.") +
                CrLf + CrLf;
            if (UpdaterSrcDirIsOK(FUpdaterSrcDir, prefix)) {
                try {
                    TMirkUpdater updater;
                    // Database files never take part in the copy of new program files.
                    updater.FileMaskExclude = QStringLiteral("*") + FDbFileExt;
                    updater.SrcDir = FUpdaterSrcDir;
                    updater.ProgName = FProgName;
                    updater.ProgExe = ExtractFileName(ParamStr(0));
                    newFiles = updater.SearchNewFiles();
                } catch (const Exception& e) {
                    MessageDlg(prefix + e.Message(), TMsgDlgType::mtError, mbOK);
                    newFiles = false;
                }
            }
        } else if (OnlineUpdate) {
            OnlineUpdate(ucmFirstStart);
        }
        // The separate updater copies the new files while this program is gone.
        if (newFiles && FileExists(ExeDirFile(QStringLiteral("Updater")))) {
            // Runs the separate updater from the program folder and ends this program without
            // opening a tenant.
            ShellRunFileIn(ExeDir(), QStringLiteral("Updater"), QString(), false, QString());
            Terminate();
            return false;
        }
    }
    // Whoever asked the program to end (the online update after starting its installer
    // among them), no tenant is opened any more.
    if (ApplicationTerminated())
        return false;

    QString tenantName;
    const QString param1 = ParamStr(1);
    // A first argument that names an existing database file chooses the tenant using that file and
    // wins over the "Mandant" switch and the last tenant.
    if (!param1.isEmpty() && EndsWithText(param1, FDbFileExt) && FileExists(param1)) {
        // Stored absolute, so looked up absolute: a path typed relative to some folder means
        // nothing later, and the next start finds the tenant this one added.
        const QString dbFile = ExpandFileName(param1);
        const int index = FTenants->IndexOfLocalDBFile(dbFile);
        if (index >= 0) {
            tenantName = FTenants->Items(index)->Name();
        } else {
            auto* tenant = new TTenant();
            // An unknown file becomes a new local tenant named after the file without its
            // extension, e.g. "Firma.fdb" gives "Firma" or a free variant of it.
            tenant->SetName(FTenants->GetUniqueName(RemoveFileExt(ExtractFileName(param1))));
            tenant->SetLocalDBFile(dbFile);
            tenant->SetInfoMsg(tenant->Name());
            tenant->SetUseServer(false);
            FTenants->Add(tenant);
            tenantName = tenant->Name();
        }
    } else if (HasCmdValue(QStringLiteral("Mandant"))) {
        // The "Mandant" switch names the tenant directly.
        tenantName = GetCmdSwitchValue(QStringLiteral("Mandant"), QString());
    } else {
        tenantName = FLastTenantName;
    }

    // The automatic login works on a copy, so filling in the last user name does not change the
    // stored entry; an unknown tenant name falls through to the dialog.
    if (FAutoLogin && !AlwaysShowDlg && !tenantName.isEmpty()) {
        const int index = FTenants->IndexOfName(tenantName);
        if (index >= 0) {
            TTenant copy;
            copy.Assign(FTenants->Items(index));
            if (copy.Username().isEmpty())
                copy.SetUsername(FLastUserName);
            result = DoLogin(&copy);
            // A failed automatic login still shows the dialog.
            showDlg = !result;
        }
    }

    // No dialog once termination was asked for, e.g. when another process already shows this
    // tenant.
    if (showDlg && !ApplicationTerminated()) {
        TLoginDlg dlg;
        dlg.SetTenantMgr(this);
        result = dlg.exec() == QDialog::Accepted;
    } else {
        // Cleared here too when the dialog was skipped for termination, so the dialog's settings
        // are not written.
        showDlg = false;
    }

    const bool lastTenantChanged = FLastTenantName != lastTenantNameRead;
    // The file is opened only when there is something to write; the last user name is written in
    // each such case.
    if (FTenants->Changed() || showDlg || lastTenantChanged) {
        TMirkIni ini(FIniName);
        ini.SetPrivateFile(true);
        if (FTenants->Changed())
            FTenants->SaveToIni(ini, TenantPrefix);
        if (showDlg) {
            ini.WriteBool(SectionTenants, QStringLiteral("AutoLogin"), FAutoLogin);
            ini.WriteString(SectionTenants, QStringLiteral("UpdaterSrcDir"), FUpdaterSrcDir);
            ini.WriteBool(SectionTenants, QStringLiteral("UpdaterEnabled"), FUpdaterEnabled);
            SaveStringsToIni(ini, QStringLiteral("TenantsUserMRU"), FUsersMRU);
        }
        if (lastTenantChanged)
            ini.WriteString(SectionTenants, QStringLiteral("LastTenantName"), FLastTenantName);
        ini.WriteString(SectionTenants, QStringLiteral("LastUsername"), FLastUserName);
    }
    return result;
}

bool TTenantMgr::ChooseTenant(bool CallAtStartup)
{
    // At startup the dialog appears only when the automatic login fails; a later call always shows
    // it. A failed startup ends the program.
    const bool result = Login(!CallAtStartup);
    if (CallAtStartup && !result)
        Terminate();
    return result;
}

bool TTenantMgr::DoLogin(TTenant* ATenant)
{
    // UpdateSchema calls OnlineUpdate for a database that is too new.
    MirkAssert(bool(OnlineUpdate), QStringLiteral("TTenantMgr.OnlineUpdate must be assigned."));
    FDbVerOld = 0;
    FShowSetupAssi = false;
    // The names are remembered before opening, so Login keeps them even when the login fails.
    FLastTenantName = ATenant->Name();
    FLastUserName = ATenant->Username();

    bool result = false;
    bool opened = false;  // from step 6 on, errors name the open tenant
    try {
        result = OpenTenant(ATenant, opened);
    } catch (const Exception& e) {
        result = false;
        // Before the takeover the passed tenant is named; after it, the open copy, which may carry
        // the filled-in user name.
        const TTenant* named = opened ? FTenant.get() : ATenant;
        const QString text = QStringLiteral("Fehler beim Einloggen:") + CrLf + e.Message() + CrLf + CrLf +
                             (named->UseServer() ? QStringLiteral("Server DB: ") : QStringLiteral("Lokale DB: ")) +
                             named->GetConnectionInfo() + CrLf + QStringLiteral("Mandant \"") + named->Name() +
                             QStringLiteral("\" mit \"") + named->Username() + QStringLiteral("\"");
        MessageDlg(text, TMsgDlgType::mtError, mbOK);
    }
    // Cleared here too, in case an exception stopped OnOpenOrCloseTenant while the flag was set.
    FOpeningTenant = false;
    // A failed login closes again, which disconnects and releases the single-instance hold.
    if (!result)
        CloseTenant(false);
    return result;
}

// The steps of DoLogin up to the open tenant; Opened tells whether the open tenant has
// been taken over. Errors that are not handled here reach DoLogin's box.
bool TTenantMgr::OpenTenant(TTenant* ATenant, bool& Opened)
{
    // A given file replaces the tenant's database; the old one is kept under a free name.
    const QString copyFile = GetCmdSwitchValue(QStringLiteral("TenantCopyFile"), QString());
    // The "TenantCopyFile" switch applies only to a local tenant whose database file has the same
    // name, compared without regard to case; the current file is first copied to a free name, then
    // overwritten.
    if (!copyFile.isEmpty() && !ATenant->UseServer() &&
        SameText(ExtractFileName(copyFile), ExtractFileName(ATenant->LocalDBFile()))) {
        const QString local = ATenant->LocalDBFile();
        ForceCopyFile(local, UniqueFileName(local, QStringLiteral(" "), 1, true), true, true);
        ForceCopyFile(copyFile, local, false, true);
    }

    if (!ATenant->UseServer() && !FileExists(ATenant->LocalDBFile())) {
        // A tenant that opened before gets the missing-database dialog instead of the offer to
        // create a file, so a new empty database never takes the lost one's place.
        if (ATenant->OpenedBefore()) {
            if (const TMissingDbDlgRunner& runner = MissingDbDlgRunner()) {
                runner(*this, *ATenant);
            } else {
                TTenantGoneDlg dlg;
                dlg.TenantMgr = this;
                dlg.Tenant = ATenant;
                dlg.exec();
            }
            FIsOpen = false;
            return false;
        }
        const QString file = ATenant->LocalDBFile();
        if (!AskCreateDB(QStringLiteral("Die lokale Datenbankdatei \"%1\" existiert nicht.").arg(file) + CrLf + CrLf +
                             QStringLiteral("Was soll unter diesem Namen erstellt werden?"),
                         QStringLiteral("Die lokale Datenbankdatei \"%1\" existiert nicht.").arg(file) + CrLf + CrLf +
                             QStringLiteral("Soll unter diesem Namen eine neue leere Datenbank erstellt werden?"),
                         file)) {
            FIsOpen = false;
            return false;
        }
    }

    FIsOpen = true;
    // Closes whatever tenant was open before the new one is taken over.
    CloseTenant(false);

    MirkAssert(FRegDlg != nullptr, QStringLiteral("TTenantMgr.RegDlg must be assigned."));
    MirkAssert(FDB != nullptr, QStringLiteral("TTenantMgr.DB must be assigned."));
    MirkAssert(FQueryQuick != nullptr, QStringLiteral("TTenantMgr.QueryQuick must be assigned."));
    // The single-instance key joins the product's mutex name with the connection info, so one
    // tenant can be open only once at a time, while different tenants can be open side by side.
    if (!CheckSingleInstance(FRegDlg->ProgMutex() + ATenant->GetConnectionInfo(), FRegDlg->AppName(), true)) {
        // The other process shows this tenant already and came to the front.
        Terminate();
        return false;
    }

    FTenant->Assign(ATenant);
    Opened = true;

    // The connection's character set follows its Unicode setting.
    FDB->SetParams({FDB->UseUnicode() ? QStringLiteral("lc_ctype=UTF8") : QStringLiteral("lc_ctype=ISO8859_1")});
    if (FTenant->UseServer()) {
        FDB->SetServer(FTenant->ServerIP());
        FDB->SetPort(QString::number(FTenant->ServerPort()));
        FDB->SetDatabase(FTenant->ServerDBFile());
    } else {
        FDB->SetServer(QString());
        // A local tenant connects without a server name, on the fixed port 3050, to its local
        // file.
        FDB->SetPort(QStringLiteral("3050"));
        FDB->SetDatabase(FTenant->LocalDBFile());
    }
    // Empty database credentials fall back to "SYSDBA" and the shared administrator password.
    FDB->SetUsername(FTenant->DBUserName().isEmpty() ? QStringLiteral("SYSDBA") : FTenant->DBUserName());
    FDB->SetPassword(FTenant->DBPassword().isEmpty() ? DbAdminPassword() : FTenant->DBPassword());

    bool connected = false;
    // Each attempt disconnects first; a failed attempt offers Retry, and anything else leaves
    // connected false.
    for (;;) {
        try {
            FDB->Disconnect();
            if (Trace)
                DebugWrite(Trace, QStringLiteral("B TTenantMgr.DoLogin"));
            FDB->Connect();
            if (Trace)
                DebugWrite(Trace, QStringLiteral("A TTenantMgr.DoLogin"));
            connected = FDB->Connected();
            break;
        } catch (const Exception& e) {
            TMessageRequest request;
            request.Kind = TMsgDlgType::mtError;
            request.Caption = QStringLiteral("Fehler");
            request.Text = QStringLiteral("Fehler beim Verbinden mit der Datenbank:") + CrLf + CrLf + e.Message();
            request.Buttons = mbRetry | mbCancel;
            if (MessageBoxService().Show(request) != mrRetry)
                break;
        }
    }

    // The application name serves both as the product name in the message and as the expected
    // value when FDbMagicNo is empty.
    bool result = connected && CheckMagicNo(FRegDlg->AppName(), FRegDlg->AppName());
    if (result)
        CheckUser(result);
    if (result) {
        SetAppTitle();
        bool updated = false;
        // UpdateSchema disconnects on errors and on a version it cannot update, so the connection
        // state decides whether the login goes on.
        UpdateSchema(updated);
        result = FDB->Connected();
        if (result)
            DatabaseBookkeeping(updated);
    }
    if (result && OnLogin)
        result = OnLogin(this, FTenant.get());

    if (result) {
        FOpenTenantAt = QDateTimeToDateTime(Now());
        FATenantWasOpen = true;
        // The flag is set while the hook runs, so the hook can tell that a tenant is being opened.
        FOpeningTenant = true;
        if (OnOpenOrCloseTenant)
            OnOpenOrCloseTenant(this, true, false);
        FOpeningTenant = false;
        // The first successful open marks the passed tenant and the list entry of the same name
        // and saves the list, so a later missing file leads to the missing-database dialog.
        if (!ATenant->OpenedBefore()) {
            ATenant->SetOpenedBefore(true);
            const int index = FTenants->IndexOfName(ATenant->Name());
            if (index >= 0)
                FTenants->Items(index)->SetOpenedBefore(true);
            SaveTenants();
        }
    }
    if (!result)
        ReleaseSingleInstance();
    FTenantOpenDone = true;
    FIsOpen = result;
    return result;
}

void TTenantMgr::CheckUser(bool& Result)
{
    Result = false;
    // An empty user name becomes "Standardbenutzer", the name a database without set-up users is
    // expected to hold.
    if (FTenant->Username().isEmpty())
        FTenant->SetUsername(QStringLiteral("Standardbenutzer"));
    const QString username = FTenant->Username();

    struct TCloseScope {
        TMirkQuery& Query;
        ~TCloseScope() { Query.Close(); }
    } scope{*FQueryQuick};

    FQueryQuick->Close();
    // Checks in the system tables whether Benutzer has an Aktiv column; without it, ResetPw reads
    // false and Aktiv true, so older schemas still log in.
    FQueryQuick->SetSQL(
        QStringLiteral("select exists(select 1 from RDB$RELATION_FIELDS rf where rf.RDB$RELATION_NAME = 'BENUTZER' and "
                       "rf.RDB$FIELD_NAME = 'AKTIV') as HatAktiv from RDB$DATABASE"));
    FQueryQuick->Open();
    const bool hasAktiv = FQueryQuick->FieldByName(QStringLiteral("HatAktiv")).AsBoolean();
    FQueryQuick->Close();
    const QString columns =
        hasAktiv ? QStringLiteral("ResetPw, Aktiv") : QStringLiteral("false as ResetPw, true as Aktiv");
    FQueryQuick->SetSQL(QStringLiteral("select ID, Name, Passwort, ") + columns +
                        QStringLiteral(" from Benutzer where Name = :Name"));
    FQueryQuick->ParamByName(QStringLiteral("Name")).SetAsString(username);
    FQueryQuick->Open();

    const bool found = !FQueryQuick->IsEmpty();
    const QString storedName = found ? FQueryQuick->FieldByName(QStringLiteral("Name")).AsString() : QString();
    // A user who is not found gives an empty stored name, which never matches the non-empty user
    // name.
    if (!SameText(storedName, username)) {
        MessageDlg(QStringLiteral("Der Benutzer \"%1\" existiert nicht.").arg(username) + CrLf + CrLf +
                       QStringLiteral("Wenn Sie keinen Benutzer angelegt haben, lassen Sie den Benutzernamen leer."),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    // The user is refused when not found, inactive, given a password but without a stored one, or
    // when the password does not match the stored hash; each refusal shows a box and leaves Result
    // false.
    if (!FQueryQuick->FieldByName(QStringLiteral("Aktiv")).AsBoolean()) {
        MessageDlg(QStringLiteral("Der Benutzer \"%1\" ist als inaktiv/gelöscht gekennzeichnet.").arg(username),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    const QString storedHash = FQueryQuick->FieldByName(QStringLiteral("Passwort")).AsString();
    if (!FTenant->Password().isEmpty() && storedHash.isEmpty()) {
        MessageDlg(QStringLiteral("Sie möchten sich mit einem Passwort anmelden, haben aber für diesen Benutzer kein "
                                  "Passwort vergeben. Lassen Sie das Passwort leer."),
                   TMsgDlgType::mtError, mbOK);
        return;
    }
    QString errorText;
    if (!CheckPasswordHash(FTenant->Password(), storedHash, errorText)) {
        MessageDlg(ConcatBlank(QStringLiteral("Das Passwort ist ungültig."), errorText), TMsgDlgType::mtError, mbOK);
        return;
    }
    // Both values are read before the query is closed and reused.
    const int id = FQueryQuick->FieldByName(QStringLiteral("ID")).AsInteger();
    const bool resetPw = FQueryQuick->FieldByName(QStringLiteral("ResetPw")).AsBoolean();
    FQueryQuick->Close();
    // A forced password change must succeed: a cancelled dialog fails the login, an accepted one
    // stores the new hash and clears the flag.
    if (resetPw) {
        QString hash;
        const QString info = QStringLiteral("Ihr Administrator hat festgelegt, dass Sie sich ein neues Passwort "
                                            "aussuchen müssen. Bitte geben Sie ein neues Passwort ein.");
        bool ok = false;
        if (const TChangePwDlgRunner& runner = ChangePwDlgRunner()) {
            ok = runner(info, true, hash);
        } else {
            TChangePwDlg dlg;
            dlg.InfoText = info;
            dlg.PasswordRequired = true;
            ok = dlg.exec() == QDialog::Accepted;
            hash = dlg.PasswordHash();
        }
        if (!ok)
            return;
        FQueryQuick->SetSQL(QStringLiteral("update Benutzer set Passwort = :Passwort, ResetPw = false where ID = :ID"));
        FQueryQuick->ParamByName(QStringLiteral("Passwort")).SetAsString(hash);
        FQueryQuick->ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        FQueryQuick->Execute();
    }
    Result = true;
    FTenant->SetUserID(id);
}

void TTenantMgr::UpdateSchema(bool& Updated)
{
    Updated = false;
    try {
        // The updater is set up and handed to the product's init hook. A database that is not
        // current is disconnected and updated when it can be; only a successful update reconnects.
        TMirkDbUpdater updater;
        updater.SetTableSettings(QStringLiteral("SET_DB"));
        updater.SetDBConnectionInfo(FTenant->GetConnectionInfo());
        updater.SetUseServer(FTenant->UseServer());
        updater.SetLogFileName(GetDBUpdateLogFileName());
        TRegMasterDlg* regDlg = FRegDlg;
        updater.SetRegDlg([regDlg] { return regDlg ? regDlg->Version() : QString(); });
        // A backup the updater asks for runs the interactive backup dialog.
        updater.OnBackup = [this](QObject*) { DbUpdaterBackup(); };
        MirkAssert(bool(OnDbUpdaterInit), QStringLiteral("TTenantMgr.OnDbUpdaterInit must be assigned."));
        OnDbUpdaterInit(&updater);
        if (!updater.IsCurrentVersion()) {
            FDB->Disconnect();
            if (updater.CanUpdate()) {
                FDbVerOld = updater.CurrentVersion();
                updater.AssignConnect(*FDB);
                if (updater.Update()) {
                    Updated = true;
                    FDB->Connect();
                }
            }
        }
    } catch (const EAssertionFailed&) {
        // Assertion failures pass on unchanged; every other error is shown and leaves the database
        // disconnected.
        throw;
    } catch (const Exception& e) {
        const QString msg =
            QStringLiteral("Fehler bei der Datenbank-Versionsprüfung:") + CrLf + CrLf + CrLf + e.Message();
        TMessageRequest request;
        request.Kind = TMsgDlgType::mtError;
        request.Caption = QStringLiteral("Fehler");
        // A database newer than the program offers the online update with ucmAlways.
        if (dynamic_cast<const EDBTooNew*>(&e)) {
            request.Text = msg + CrLf + CrLf +
                           QStringLiteral("Falls Sie die neuste Programmversion bereits installiert haben, starten Sie "
                                          "diese. Oder möchten Sie dieses jetzt mit dem Update-Assistenten "
                                          "herunterladen?");
            request.Buttons = mbYesNo;
            if (MessageBoxService().Show(request) == mrYes)
                OnlineUpdate(ucmAlways);
        } else {
            request.Text = msg;
            request.Buttons = mbOK;
            MessageBoxService().Show(request);
        }
        FDB->Disconnect();
    }
}

void TTenantMgr::DatabaseBookkeeping(bool Updated)
{
    struct TCloseScope {
        TMirkQuery& Query;
        ~TCloseScope() { Query.Close(); }
    } scope{*FQueryQuick};
    TMirkQuery& q = *FQueryQuick;

    q.Close();
    q.SetSQL(QStringLiteral("select SetupAssi, ID, Angelegt from SET_DB"));
    q.Open();
    FDbID = q.FieldByName(QStringLiteral("ID")).AsString();
    // The setup assistant is due while SetupAssi is not set.
    FShowSetupAssi = !q.FieldByName(QStringLiteral("SetupAssi")).AsBoolean();
    const TField& angelegt = q.FieldByName(QStringLiteral("Angelegt"));
    FTenant->SetDbCreatedAt(angelegt.IsNull() ? 0 : QDateTimeToDateTime(angelegt.AsDateTime()));
    q.Close();

    // A database without an ID gets a new GUID and the current time as its creation time.
    if (FDbID.isEmpty()) {
        FDbID = NewGUIDString(false);
        FTenant->SetDbCreatedAt(QDateTimeToDateTime(Now()));
        q.SetSQL(QStringLiteral("update SET_DB set ID = :ID, Angelegt = :Angelegt"));
        q.ParamByName(QStringLiteral("ID")).SetAsString(FDbID);
        q.ParamByName(QStringLiteral("Angelegt")).SetAsDateTime(DateTimeToQDateTime(FTenant->DbCreatedAt()));
        q.Execute();
    } else if (std::abs(FTenant->DbCreatedAt()) <= 1E-12) {
        TDateTime first = QueryResultAsFloat(q, QStringLiteral("select min(Datum) as result from Vorgang"));
        if (std::abs(first) <= 1E-12)
            first = QDateTimeToDateTime(Now());
        FTenant->SetDbCreatedAt(first);
        q.SetSQL(QStringLiteral("update SET_DB set Angelegt = :Angelegt"));
        q.ParamByName(QStringLiteral("Angelegt")).SetAsDateTime(DateTimeToQDateTime(first));
        q.Execute();
    }

    // The product's update hook gets the version the database had before the update.
    if (Updated && OnAfterDbUpdate)
        OnAfterDbUpdate(this, FDbVerOld);

    MirkAssert(FUserRightsMgr != nullptr, QStringLiteral("TTenantMgr.UserRightsMgr must be assigned."));
    TMirkUserRights& possible = FUserRightsMgr->PossibleUserRights();
    // The rights key is derived from the database ID, which is why the ID is settled first.
    possible.SetCryptKey(MakeUserRightsKey(FDbID));

    if (FShowSetupAssi && OnShowSetupAssi) {
        bool doIt = true;
        // The hook may clear doIt, leaving the assistant due at the next open.
        OnShowSetupAssi(this, doIt);
        if (doIt) {
            q.SetSQL(QStringLiteral("update SET_DB set SetupAssi = true"));
            q.Execute();
        }
    }

    q.SetSQL(QStringLiteral("select Rechte from Benutzergruppe where ID = :ID"));
    q.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    q.Open();
    const QString groupRights = q.IsEmpty() ? QString() : q.FieldByName(QStringLiteral("Rechte")).AsString();
    q.Close();
    // Group 1 gets the enciphered set of possible rights when it has none stored yet.
    if (groupRights.isEmpty()) {
        q.SetSQL(QStringLiteral("update Benutzergruppe set Rechte = :Rechte where ID = :ID"));
        q.ParamByName(QStringLiteral("Rechte"))
            .SetAsString(possible.SaveToStr(true, possible.CryptKey(), FUserRightsVersion));
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
        q.Execute();
    }

    FTenant->Rights().Clear();

    // The user ID and the Windows user name go into the session context, so the database side can
    // read who is working; the name is cut to its first 20 characters.
    q.SetSQL(QStringLiteral("select rdb$set_context('USER_SESSION', 'BenutzerID', :BenutzerID) from rdb$database"));
    q.ParamByName(QStringLiteral("BenutzerID")).SetAsInteger(FTenant->UserID());
    q.Open();
    q.Close();
    q.SetSQL(QStringLiteral("select rdb$set_context('USER_SESSION', 'BenutzerSys', :BenutzerSys) from rdb$database"));
    q.ParamByName(QStringLiteral("BenutzerSys")).SetAsString(GetWinUserName().left(20));
    q.Open();
    q.Close();
}

void TTenantMgr::CloseTenant(bool CallAtAppExit)
{
    FTenantOpenDone = false;
    // The title is left alone at program exit.
    if (!CallAtAppExit)
        ApplyAppTitle(QString());
    // OnClose runs while the database is still connected, while OnOpenOrCloseTenant runs only
    // after the disconnect.
    if (OnClose)
        OnClose(this);
    if (FDB)
        FDB->Disconnect();
    if (OnOpenOrCloseTenant)
        OnOpenOrCloseTenant(this, false, CallAtAppExit);
    FTenant->Rights().Clear();
    FTenant->SetUsername(QString());
    FTenant->SetUserID(0);
    ReleaseSingleInstance();
    FIsOpen = false;
}

void TTenantMgr::SetAppTitle()
{
    // Example: tenant "Firma" and user "Chef" give the prefix "Firma mit Chef  -  " in front of
    // the application title.
    ApplyAppTitle(FTenant->Name() + QStringLiteral(" mit ") + FTenant->Username() + QStringLiteral("  -  "));
}

void TTenantMgr::ApplyAppTitle(const QString& Prefix)
{
    // Ampersands in the prefix are doubled, so "A&B" shows as written instead of marking a
    // shortcut.
    QString title = DoubleChar(Prefix, u'&') + FAppTitle;
    if (IsDebugMode(false, true))
        title += QStringLiteral("             ------------ D E B U G ------------");
    QApplication::setApplicationDisplayName(title);
    if (OnSetAppTitle)
        OnSetAppTitle(this);
}

void TTenantMgr::AppExit(QWidget* AppWindow, const QString& BackupMenuPath)
{
    bool backupNow = false;
    // The reminder comes only outside debug mode, for a local tenant that was never backed up and
    // whose database was created more than 30 days ago.
    if (!IsDebugMode(true, true) && !FTenant->UseServer() && std::abs(FTenant->LastBackup()) <= 1E-12 &&
        QDateTimeToDateTime(Now()) - FTenant->DbCreatedAt() > 30.0) {
        const QString question =
            QStringLiteral("Die Datensicherung wurde für diesen Mandanten (Ihre Firma) noch nie ausgeführt.\r\n\r\n"
                           "Regelmäßige Datensicherungen sind wichtig. Ihr Gerät kann jederzeit kaputtgehen. Ohne "
                           "Datensicherung wären alle Daten (Kunden, Rechnungen, Artikel, ...) verloren. \r\n\r\n"
                           "Bitte führen Sie die Datensicherung regelmäßig über \"") +
            BackupMenuPath +
            QStringLiteral(" > Mandant/Benutzer wechseln/verwalten > Mandanten-Menü > Datensicherung\" aus.") + CrLf +
            CrLf + QStringLiteral("Möchten Sie die Datensicherung jetzt öffnen?");
        backupNow = MessageDlg(question, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes;
    }
    if (AppWindow)
        AppWindow->setUpdatesEnabled(false);
    try {
        // An error while closing is swallowed; screen updates are enabled again only in that case.
        CloseTenant(true);
    } catch (const Exception&) {
        if (AppWindow)
            AppWindow->setUpdatesEnabled(true);
    }
    // The backup runs after the tenant is closed: the dialog when the user asked for it, otherwise
    // an automatic run when AutoBackup is on.
    if (backupNow)
        Backup(false);
    else if (FAutoBackup)
        Backup(true);
    // The online update hook gets the last word at exit.
    if (OnlineUpdate)
        OnlineUpdate(ucmAppExit);
}

void TTenantMgr::DbUpdaterBackup()
{
    // A backup the schema updater asks for opens the dialog without the automatic start.
    Backup(false);
}
