#pragma once
// The tenant manager: the non-visual centre of the tenant framework. A host creates one,
// hands it the product's identity, the path of the product's tenant list ("Tenants.ini"),
// a database connection and a query, and then loads the tenants, checks that a database
// belongs to the product, creates new databases from the product's template files,
// locates the settings files and starts backups and restores.
//
// Tenant list file: the numbered "Tenant" sections (see Tenant.h), the section [Tenants]
// with AutoLogin (default 1), AutoBackup, LastTenantName, LastUsername, UpdaterSrcDir,
// UpdaterEnabled and ExtraTenantsImported, and the recent user names "TenantsUserMRU".
//
// Derived names (program folder: the folder of the running program):
//   GetDataDir(Add)              program folder/Data/Add
//   GetDBUpdateLogFileName       RegDlg->GetPrivateAppDataDir("DBUpdate.log")
//   GetExampleDBFile             program folder/<ProgID>Example.dat
//   GetEmptyDBFile               program folder/<ProgID>Empty.dat
//   GetTenantSubDir(Name)        ProgName + " " + safe name (either alone when the other is empty)
//   GetDefLocalDBFileName(Name)  documents folder/GetTenantSubDir(Name)/safe name + DbFileExt
// The safe name of a tenant is its name without the characters a file name may not hold.

#include "platform/DateTime.h"
#include "services/MirkOnlineUpdate.h"
#include "services/RegMaster.h"
#include "tenants/Tenant.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;
class TIBCConnection;
class TMirkDbUpdater;
class TMirkIni;
class TMirkQuery;
class TMirkUserRightsMgr;
class TRegMasterDlg;
struct TDebugTrace;

// Where a tenant's settings file lies; the names of the values are stored in backups.
enum TSettingsDirType { sdDBDir, sdProgSettings, sdProgSettingsTenant, sdAppData, sdAppDataTenant };
// "sdDBDir", "sdProgSettings", ...
QString SettingsDirTypeName(TSettingsDirType Value);

enum TImportOldVerResult { ovrNotPossible, ovrDone, ovrCanceled };

class TTenantMgr;

// The backup and restore dialogs, shown modally by Backup and Restore: the real dialogs
// unless a replacement is installed (tests; nullptr returns to the real dialogs).
// Backup: true when a backup was finished. Restore: true when at least one tenant was restored.
using TTenantBackupDlgRunner = std::function<bool(TTenantMgr& Mgr, bool AutoStart)>;
using TTenantRestoreDlgRunner = std::function<bool(TTenantMgr& Mgr)>;
void SetTenantBackupDlgRunner(TTenantBackupDlgRunner Runner);
void SetTenantRestoreDlgRunner(TTenantRestoreDlgRunner Runner);

// Stand-ins for the tenant dialogs that opening a tenant shows (for tests); without one
// the real dialog shows.
// Missing database: shown for a local tenant opened before whose file is gone.
using TMissingDbDlgRunner = std::function<void(TTenantMgr& Mgr, TTenant& ATenant)>;
// New password that the administrator demands: true on OK with the new hash.
using TChangePwDlgRunner = std::function<bool(const QString& InfoText, bool PasswordRequired, QString& PasswordHash)>;
void SetMissingDbDlgRunner(TMissingDbDlgRunner Runner);
void SetChangePwDlgRunner(TChangePwDlgRunner Runner);

// The password of the database administrator account used when a tenant names none; a
// setting of the installation whose default is the password such databases are made with.
QString DefaultDbAdminPassword();
const QString& DbAdminPassword();
// An empty value returns to the default.
void SetDbAdminPassword(const QString& Password);

class TTenantMgr {
public:
    using TTenantLoginEvent = std::function<bool(TTenantMgr* Sender, TTenant* ATenant)>;
    using TNotifyEvent = std::function<void(TTenantMgr* Sender)>;
    using TOpenOrCloseTenantEvent = std::function<void(TTenantMgr* Sender, bool Open, bool CallAtAppExit)>;
    using TDbUpdaterEvent = std::function<void(TMirkDbUpdater* DbUpdater)>;
    using TBoolVarEvent = std::function<void(TTenantMgr* Sender, bool& DoIt)>;
    using TImportOldVerEvent = std::function<TImportOldVerResult(TTenantMgr* Sender, bool AutoImportPrevVer)>;
    using TOnBeforeDuplicate = std::function<void(TTenantMgr* Sender, bool& DoIt, QString& Script)>;
    using TDbAfterUpdateEvent = std::function<void(TTenantMgr* Sender, int OldDbVer)>;

    // All flags false; AppTitle is the application's title now.
    TTenantMgr();
    virtual ~TTenantMgr();
    TTenantMgr(const TTenantMgr&) = delete;
    TTenantMgr& operator=(const TTenantMgr&) = delete;

    // ---- Properties --------------------------------------------------------------------

    // The owned tenant list; setting copies the given list into it.
    TTenantList& Tenants() { return *FTenants; }
    const TTenantList& Tenants() const { return *FTenants; }
    void SetTenants(const TTenantList& Value);
    // The open tenant (a copy of the list entry, made at login).
    TTenant& Tenant() { return *FTenant; }
    // Full path of the tenant list file.
    const QString& IniName() const { return FIniName; }
    void SetIniName(const QString& Value) { FIniName = Value; }
    // Further tenant list files whose tenants are imported once.
    QStringList& ExtraTenantsIniNames() { return FExtraTenantsIniNames; }
    bool AutoLogin() const { return FAutoLogin; }
    void SetAutoLogin(bool Value) { FAutoLogin = Value; }
    const QString& LastTenantName() const { return FLastTenantName; }
    void SetLastTenantName(const QString& Value) { FLastTenantName = Value; }
    const QString& LastUserName() const { return FLastUserName; }
    void SetLastUserName(const QString& Value) { FLastUserName = Value; }
    bool AutoBackup() const { return FAutoBackup; }
    void SetAutoBackup(bool Value) { FAutoBackup = Value; }
    const QString& UpdaterSrcDir() const { return FUpdaterSrcDir; }
    void SetUpdaterSrcDir(const QString& Value) { FUpdaterSrcDir = Value; }
    bool UpdaterEnabled() const { return FUpdaterEnabled; }
    void SetUpdaterEnabled(bool Value) { FUpdaterEnabled = Value; }
    const QString& ProgName() const { return FProgName; }
    void SetProgName(const QString& Value) { FProgName = Value; }
    // Names the template databases.
    const QString& ProgID() const { return FProgID; }
    void SetProgID(const QString& Value) { FProgID = Value; }
    const QString& ProgVer() const { return FProgVer; }
    void SetProgVer(const QString& Value) { FProgVer = Value; }
    // Recently used user names; setting copies.
    QStringList& UsersMRU() { return FUsersMRU; }
    void SetUsersMRU(const QStringList& Value) { FUsersMRU = Value; }
    // Not owned: the application name, the single-instance name and the per-user folders.
    TRegMasterDlg* RegDlg() const { return FRegDlg; }
    void SetRegDlg(TRegMasterDlg* Value) { FRegDlg = Value; }
    const QString& DbID() const { return FDbID; }
    void SetDbID(const QString& Value) { FDbID = Value; }
    int DbVerOld() const { return FDbVerOld; }
    void SetDbVerOld(int Value) { FDbVerOld = Value; }
    // With its leading "." (added when missing); an empty value stays empty.
    const QString& DbFileExt() const { return FDbFileExt; }
    void SetDbFileExt(const QString& Value);
    bool ServiceEnabled() const { return FServiceEnabled; }
    void SetServiceEnabled(bool Value) { FServiceEnabled = Value; }
    // Not owned: the connection through which tenants are opened.
    TIBCConnection* DB() const { return FDB; }
    void SetDB(TIBCConnection* Value) { FDB = Value; }
    // Not owned: the query that runs all of the manager's SQL.
    TMirkQuery* QueryQuick() const { return FQueryQuick; }
    void SetQueryQuick(TMirkQuery* Value) { FQueryQuick = Value; }
    // Not owned; the login needs it.
    TMirkUserRightsMgr* UserRightsMgr() const { return FUserRightsMgr; }
    void SetUserRightsMgr(TMirkUserRightsMgr* Value) { FUserRightsMgr = Value; }
    TDateTime OpenTenantAt() const { return FOpenTenantAt; }
    void SetOpenTenantAt(TDateTime Value) { FOpenTenantAt = Value; }
    bool IsOpen() const { return FIsOpen; }
    void SetIsOpen(bool Value) { FIsOpen = Value; }
    bool TenantOpenDone() const { return FTenantOpenDone; }
    void SetTenantOpenDone(bool Value) { FTenantOpenDone = Value; }
    bool ATenantWasOpen() const { return FATenantWasOpen; }
    void SetATenantWasOpen(bool Value) { FATenantWasOpen = Value; }
    // The open database's setup assistant is not done yet.
    bool ShowSetupAssi() const { return FShowSetupAssi; }
    // Expected value of SET_DB.MagicNo.
    const QString& DbMagicNo() const { return FDbMagicNo; }
    void SetDbMagicNo(const QString& Value) { FDbMagicNo = Value; }
    int HelpContextBackup() const { return FHelpContextBackup; }
    void SetHelpContextBackup(int Value) { FHelpContextBackup = Value; }
    const QString& ProgSettingsText() const { return FProgSettingsText; }
    void SetProgSettingsText(const QString& Value) { FProgSettingsText = Value; }
    bool OpeningTenant() const { return FOpeningTenant; }
    // The application's title when the manager was created.
    const QString& AppTitle() const { return FAppTitle; }

    // ---- Events ------------------------------------------------------------------------

    TTenantLoginEvent OnLogin;
    TNotifyEvent OnClose;
    TOpenOrCloseTenantEvent OnOpenOrCloseTenant;
    TDbUpdaterEvent OnDbUpdaterInit;
    TBoolVarEvent OnShowSetupAssi;
    TImportOldVerEvent OnImportOldVer;
    TOnBeforeDuplicate OnBeforeDuplicate;
    TDbAfterUpdateEvent OnAfterDbUpdate;
    TNotifyEvent OnSetAppTitle;

    // ---- Tenant list -------------------------------------------------------------------

    // Loads the "Tenant" sections of Ini (a read error is shown and the list keeps what was
    // read) and, unless Ini's [Tenants] ExtraTenantsImported is set, appends the tenants of
    // every existing file of ExtraTenantsIniNames, with unique names, and cleans up.
    // ExtraTenantsImported: something was imported. Writes nothing.
    void LoadTenants(TMirkIni& Ini, bool& ExtraTenantsImported);
    // Removes local tenants whose database file is missing, then every later local tenant
    // of a file an earlier one already has (names ignore case); marks the list changed when
    // anything was removed, and says so.
    bool Cleanup();
    // A tenant of that name (ignoring case) exists and the first of them is not ATenant.
    bool HasDuplicateName(const TTenant* ATenant, const QString& Name) const;
    // Writes [Tenants] AutoBackup.
    void SaveSettingAutoBackup(TMirkIni& Ini);

    // ---- Databases ---------------------------------------------------------------------

    // The connected database's SET_DB.MagicNo equals DbMagicNo (DefProgID when DbMagicNo is
    // empty), ignoring case; otherwise an error box naming ProgName and false. Query errors
    // reach the caller; the query is closed in every case.
    bool CheckMagicNo(const QString& ProgName, const QString& DefProgID);
    // Offers to create FileName: for a name holding "Demo" while the example database
    // exists, a task dialog with the choice of an empty or an example database; otherwise
    // after QuestionNewDB (none asked when empty) an empty one. True when FileName exists
    // afterwards.
    bool AskCreateDB(const QString& QuestionNewOrEmptyDB, const QString& QuestionNewDB, const QString& FileName,
                     QWidget* Parent = nullptr);
    // FileName becomes a copy of the empty template; an existing file is kept as
    // "<FileName>-bak" (or "<Base> 1<Ext>-bak", ...). A locked or forbidden target raises
    // EMirkIgnore; other errors are shown.
    void CreateNewDB(const QString& FileName);
    // The same with the example template; errors are shown.
    void CreateExampleDB(const QString& FileName);
    QString GetExampleDBFile() const;
    QString GetEmptyDBFile() const;

    // ---- Folders and files -------------------------------------------------------------

    // The settings file of ATenant, or with ForAllTenants the one of all tenants, and its
    // kind of location. RegDlg must be set; ATenant too unless ForAllTenants.
    QString GetLocalIni(const TTenant* ATenant, bool ForAllTenants, TSettingsDirType& DirType);
    // The same for the open tenant.
    QString GetLocalIni(bool ForAllTenants);
    QString GetDataDir(const QString& Add) const;
    QString GetDBUpdateLogFileName() const;
    QString GetDefLocalDBFileName(const QString& TenantName) const;
    QString GetTenantSubDir(const QString& TenantName) const;
    // The file updater's source folder is usable: not empty, existing, neither the
    // program folder nor its parent. Every refusal shows an error box that starts with
    // ErrorPrefixMsg.
    bool UpdaterSrcDirIsOK(const QString& SrcDir, const QString& ErrorPrefixMsg);

    // ---- Backup and restore ------------------------------------------------------------

    // With no tenants an information box; otherwise the backup dialog, and after a
    // finished backup the list is saved to IniName.
    void Backup(bool AutoStart);
    // The restore dialog; true when a tenant was restored.
    bool Restore();
    // OnImportOldVer's answer, else ovrNotPossible.
    TImportOldVerResult ImportOldVer(bool AutoImportPrevVer);
    // Closes the open tenant, then imports (when OnImportOldVer is set) or restores; on
    // success, unless called from the login dialog, saves the list to IniName.
    bool RestoreOrImport(bool CallFromLoginDlg);

    // ---- Opening and closing ----------------------------------------------------------

    // Start-up login: loads the list, runs the update check (unless AlwaysShowDlg), opens
    // the named or last tenant at once when AutoLogin allows, else through the login
    // dialog, and saves what changed. True when a tenant is open.
    bool Login(bool AlwaysShowDlg);
    // Login(!CallAtStartup); at start-up a failure ends the program.
    bool ChooseTenant(bool CallAtStartup);
    // Opens ATenant (a list entry or a copy): single instance, connection, magic number,
    // user and password, schema update, database bookkeeping. Every failure is shown and
    // leaves the manager closed.
    bool DoLogin(TTenant* ATenant);
    // Closes the open tenant (harmless when none is open) and lets go of the single
    // instance.
    void CloseTenant(bool CallAtAppExit);
    // Title prefix "<tenant> mit <user>  -  ".
    void SetAppTitle();
    // The application's title becomes Prefix (with "&" doubled) and AppTitle.
    void ApplyAppTitle(const QString& Prefix);
    // Program end: backup reminder, close, backup, update check. AppWindow's painting is
    // stopped for the rest of the program (may be nullptr).
    void AppExit(QWidget* AppWindow, const QString& BackupMenuPath);
    // The database updater's backup event.
    void DbUpdaterBackup();

    // The update check of the maker's online update in the given mode; must be assigned
    // before a login.
    std::function<void(TUpdateCheckMode Mode)> OnlineUpdate;
    // Ends the program: the application's terminate request (ApplicationTerminate) unless
    // replaced. Terminated() is the application's terminating state, whoever asked.
    std::function<void()> TerminateApplication;
    bool Terminated() const;
    // Debug trace of the connect steps; none by default.
    TDebugTrace* Trace = nullptr;

    // The name without the characters a file name may not hold.
    static QString SafeFileName(const QString& Name);

private:
    void MakeImportedNameUnique(TTenant* Imported);
    void RenameExistingToBak(const QString& FileName);
    void SaveTenants();
    void Terminate();
    bool OpenTenant(TTenant* ATenant, bool& Failed);
    void CheckUser(bool& Result);
    void UpdateSchema(bool& Updated);
    void DatabaseBookkeeping(bool Updated);

    std::unique_ptr<TTenantList> FTenants;
    std::unique_ptr<TTenant> FTenant;
    QString FIniName;
    QStringList FExtraTenantsIniNames;
    bool FAutoLogin = false;
    QString FLastTenantName;
    QString FLastUserName;
    bool FAutoBackup = false;
    QString FUpdaterSrcDir;
    bool FUpdaterEnabled = false;
    QString FProgName;
    QString FProgID;
    QString FProgVer;
    QStringList FUsersMRU;
    TRegMasterDlg* FRegDlg = nullptr;
    QString FDbID;
    int FDbVerOld = 0;
    QString FDbFileExt;
    bool FServiceEnabled = false;
    TIBCConnection* FDB = nullptr;
    TMirkQuery* FQueryQuick = nullptr;
    TMirkUserRightsMgr* FUserRightsMgr = nullptr;
    TDateTime FOpenTenantAt = 0;
    bool FIsOpen = false;
    bool FTenantOpenDone = false;
    bool FATenantWasOpen = false;
    bool FShowSetupAssi = false;
    QString FDbMagicNo;
    int FHelpContextBackup = 0;
    QString FProgSettingsText;
    bool FOpeningTenant = false;
    QString FAppTitle;
    // The version written into the default user group's rights text; never changed.
    int FUserRightsVersion = 0;
};
