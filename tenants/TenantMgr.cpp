#include "tenants/TenantMgr.h"

#include "database/MirkIBDataSet.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "platform/IBCConnection.h"
#include "platform/MessageBoxes.h"
#include "platform/TaskDialog.h"
#include "services/MirkMsgDlg.h"
#include "services/RegMaster.h"
#include "tenants/TenantBackup.h"
#include "tenants/TenantRestore.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

namespace {
const QString SectionTenants = QStringLiteral("Tenants");
const QString TenantPrefix = QStringLiteral("Tenant");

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

bool FileExists(const QString& FileName)
{
    const QFileInfo info(FileName);
    return info.exists() && !info.isDir();
}

bool DirectoryExists(const QString& Folder)
{
    return !Folder.isEmpty() && QFileInfo(Folder).isDir();
}
}  // namespace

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

void SetTenantBackupDlgRunner(TTenantBackupDlgRunner Runner)
{
    BackupDlgRunner() = std::move(Runner);
}

void SetTenantRestoreDlgRunner(TTenantRestoreDlgRunner Runner)
{
    RestoreDlgRunner() = std::move(Runner);
}

TTenantMgr::TTenantMgr()
    : FTenants(std::make_unique<TTenantList>()),
      FTenant(std::make_unique<TTenant>()),
      FAppTitle(QApplication::applicationDisplayName())
{
}

TTenantMgr::~TTenantMgr() = default;

void TTenantMgr::SetTenants(const TTenantList& Value)
{
    FTenants->Assign(&Value);
}

void TTenantMgr::SetDbFileExt(const QString& Value)
{
    FDbFileExt = (Value.isEmpty() || Value.startsWith(u'.')) ? Value : QStringLiteral(".") + Value;
}

// ---- Tenant list -----------------------------------------------------------------------

void TTenantMgr::LoadTenants(TMirkIni& Ini, bool& ExtraTenantsImported)
{
    ExtraTenantsImported = false;
    try {
        FTenants->LoadFromIni(Ini, TenantPrefix);
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Die Mandaten konnten nicht geladen werden.") + CrLf + CrLf + e.Message(),
                   TMsgDlgType::mtError, mbOK);
    }
    if (Ini.ReadBool(SectionTenants, QStringLiteral("ExtraTenantsImported"), false))
        return;

    // The callback only serves the import; it goes again whatever happens.
    struct TCallbackScope {
        TTenantList& List;
        ~TCallbackScope() { List.OnAfterLoadItem = nullptr; }
    } scope{*FTenants};
    FTenants->OnAfterLoadItem = [this](TObject*, TObject* Item) {
        MakeImportedNameUnique(static_cast<TTenant*>(Item));
    };
    for (const QString& name : std::as_const(FExtraTenantsIniNames)) {
        if (!FileExists(name))
            continue;
        TMirkIni extra(name);
        FTenants->AddFromIni(extra, TenantPrefix);
        ExtraTenantsImported = true;
        Cleanup();
    }
}

void TTenantMgr::MakeImportedNameUnique(TTenant* Imported)
{
    const QString base = Imported->Name();
    auto takenByOther = [this, Imported](const QString& Candidate) {
        for (const TTenant* tenant : *FTenants)
            if (tenant != Imported && SameText(tenant->Name(), Candidate))
                return true;
        return false;
    };
    QString candidate = base;
    for (int n = 2; takenByOther(candidate); ++n)
        candidate = base + QStringLiteral(" %1").arg(n);
    Imported->SetName(candidate);
}

bool TTenantMgr::Cleanup()
{
    bool removed = false;
    for (int i = FTenants->Count() - 1; i >= 0; --i) {
        const TTenant* tenant = FTenants->Items(i);
        if (!tenant->UseServer() && !FileExists(tenant->LocalDBFile())) {
            FTenants->Delete(i);
            removed = true;
        }
    }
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
    if (removed)
        FTenants->SetChanged(true);
    return removed;
}

bool TTenantMgr::HasDuplicateName(const TTenant* ATenant, const QString& Name) const
{
    const int index = FTenants->IndexOfName(Name);
    return index >= 0 && FTenants->Items(index) != ATenant;
}

void TTenantMgr::SaveSettingAutoBackup(TMirkIni& Ini)
{
    Ini.WriteBool(SectionTenants, QStringLiteral("AutoBackup"), FAutoBackup);
}

void TTenantMgr::SaveTenants()
{
    FTenants->SaveToIni(FIniName, TenantPrefix, sifUnicode);
}

// ---- Databases -------------------------------------------------------------------------

bool TTenantMgr::CheckMagicNo(const QString& ProgName, const QString& DefProgID)
{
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

bool TTenantMgr::AskCreateDB(const QString& QuestionNewOrEmptyDB, const QString& QuestionNewDB,
                             const QString& FileName, QWidget* Parent)
{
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
    return FileExists(FileName);
}

void TTenantMgr::RenameExistingToBak(const QString& FileName)
{
    if (!FileExists(FileName))
        return;
    const QString bak = UniqueFileName(FileName + QStringLiteral("-bak"), QStringLiteral(" "), 1, false);
    // A failed move leaves the file where it is; the copy that follows then refuses to
    // overwrite it.
    QFile::rename(FileName, bak);
}

void TTenantMgr::CreateNewDB(const QString& FileName)
{
    try {
        RenameExistingToBak(FileName);
        ForceCopyFile(GetEmptyDBFile(), FileName, true);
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
        ForceCopyFile(GetExampleDBFile(), FileName, true);
    } catch (const Exception& e) {
        MessageDlg(QStringLiteral("Fehler beim Erstellen der Demo-Datenbank.") + CrLf + CrLf + e.Message(),
                   TMsgDlgType::mtError, mbOK);
    }
}

QString TTenantMgr::GetExampleDBFile() const
{
    return ExeDirFile(FProgID + QStringLiteral("Example.dat"));
}

QString TTenantMgr::GetEmptyDBFile() const
{
    return ExeDirFile(FProgID + QStringLiteral("Empty.dat"));
}

// ---- Folders and files -----------------------------------------------------------------

QString TTenantMgr::SafeFileName(const QString& Name)
{
    return ReplaceInvalidFileChars(Name, QString());
}

QString TTenantMgr::GetLocalIni(const TTenant* ATenant, bool ForAllTenants, TSettingsDirType& DirType)
{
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
        const QString folder = ReplaceInvalidFileChars(ATenant->Name(), QStringLiteral("_"));
        result = ExeDirFile(QStringLiteral("Settings/") + folder + QStringLiteral("/SettingsPrivate.ini"));
        DirType = sdProgSettingsTenant;
        if (!FileExists(result)) {
            result = FRegDlg->AppDataDir(IncludePath(folder, QStringLiteral("SettingsPrivate.ini")));
            DirType = sdAppDataTenant;
        }
    } else {
        result = IncludePath(ExtractFilePath(ATenant->LocalDBFile()), QStringLiteral("SettingsPrivate.ini"));
        DirType = sdDBDir;
    }
    if (!FileExists(result)) {
        DirType = allTenantsType;
        return allTenants;
    }
    return result;
}

QString TTenantMgr::GetLocalIni(bool ForAllTenants)
{
    TSettingsDirType dirType;
    return GetLocalIni(FTenant.get(), ForAllTenants, dirType);
}

QString TTenantMgr::GetDataDir(const QString& Add) const
{
    return IncludePath3(ExeDir(), QStringLiteral("Data"), Add, true);
}

QString TTenantMgr::GetDBUpdateLogFileName() const
{
    MirkAssert(FRegDlg != nullptr, QStringLiteral("TTenantMgr.RegDlg must be assigned."));
    return FRegDlg->GetPrivateAppDataDir(QStringLiteral("DBUpdate.log"));
}

QString TTenantMgr::GetTenantSubDir(const QString& TenantName) const
{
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
    return IncludePath3(documents, GetTenantSubDir(TenantName), SafeFileName(TenantName) + FDbFileExt, true);
}

bool TTenantMgr::UpdaterSrcDirIsOK(const QString& SrcDir, const QString& ErrorPrefixMsg)
{
    // The prefix is plain text: a percent sign in it stays as it is.
    auto refuse = [&ErrorPrefixMsg](const QString& Text) {
        MessageDlg(ErrorPrefixMsg + Text, TMsgDlgType::mtError, mbOK);
        return false;
    };
    if (SrcDir.isEmpty())
        return refuse(QStringLiteral("Der Update-Quellordner darf nicht leer sein."));
    if (!DirectoryExists(SrcDir))
        return refuse(QStringLiteral("Der Update-Quellordner \"%1\" existiert nicht.").arg(SrcDir) + CrLf + CrLf +
                      QStringLiteral("Wenn der Update-Quellordner z.B. auf Ihrem Server liegt, Sie gerade mit Ihrem "
                                     "Gerät keinen Server-Zugriff haben, können Sie diese Meldung ignorieren. Das "
                                     "Update wird dann installiert, sobald wieder Zugriff auf den Server besteht."));
    const QString programDir = ExeDir();
    if (SameFolder(SrcDir, programDir))
        return refuse(
            QStringLiteral("Der Update-Quellordner \"%1\" darf nicht mit dem Programmordner übereinstimmen.").arg(SrcDir));
    if (SameFolder(SrcDir, ExtractParentDir(programDir)))
        return refuse(QStringLiteral("Der Programmordner \"%1\" darf nicht im Update-Quellordner \"%2\" liegen.")
                          .arg(programDir, SrcDir));
    return true;
}

// ---- Backup and restore ----------------------------------------------------------------

void TTenantMgr::Backup(bool AutoStart)
{
    if (FTenants->Count() == 0) {
        MessageDlg(QStringLiteral("Es gibt keine Mandanten, die gesichert werden könnten."),
                   TMsgDlgType::mtInformation, mbOK);
        return;
    }
    const TTenantBackupDlgRunner& runner = BackupDlgRunner();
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
    return OnImportOldVer ? OnImportOldVer(this, AutoImportPrevVer) : ovrNotPossible;
}

bool TTenantMgr::RestoreOrImport(bool CallFromLoginDlg)
{
    CloseTenant(false);
    const bool done = OnImportOldVer ? ImportOldVer(false) == ovrDone : Restore();
    if (done && !CallFromLoginDlg) {
        FTenants->SetChanged(true);
        SaveTenants();
    }
    return done;
}

void TTenantMgr::CloseTenant(bool CallAtAppExit)
{
    if (!FIsOpen)
        return;
    FIsOpen = false;
    if (FDB)
        FDB->Disconnect();
    if (OnOpenOrCloseTenant)
        OnOpenOrCloseTenant(this, false, CallAtAppExit);
    if (OnClose)
        OnClose(this);
}
