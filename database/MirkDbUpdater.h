#pragma once
// The database updater: brings a product database from the structure version stored in
// its settings table to the version the program needs by running the scripts of a script
// index file, in one guarded sequence: mark the database as being updated (committed),
// run the scripts (each commits on its own), store the new version and clear the mark.
// In repair mode it runs the repair scripts against a database of any version and only
// sets and clears the mark.
//
// Settings table (TableSettings, one row, no WHERE clause anywhere): DbVersion,
// UpdatePending, UpdateCount, LastUpdate, ProgVer. A run that fails leaves the mark set,
// and every later CanUpdate on that database refuses it until the backup taken before the
// update is restored.
//
// Calling order: create; settings; IsCurrentVersion; when false CanUpdate; when true
// AssignConnect(host connection) and Update; free.

#include "database/MirkSqlScript.h"
#include "platform/Exceptions.h"
#include "platform/IBCScript.h"
#include "platform/NotifyEvent.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class TIBCConnection;
class TIBCTransaction;
class TMirkLogger;
class TMirkQuery;
class TProgressDlg;

// The database is newer than this program; the host offers the program update for it.
MIRK_EXCEPTION_CLASS(EDBTooNew, Exception)

class TMirkDbUpdater : public QObject {
public:
    // The program version of the application-information component, which lives in a
    // higher layer: the host hands in a function that returns its Version, for example
    // [&RegDlg] { return RegDlg.Version(); }.
    using TAppVersionSource = std::function<QString()>;

    explicit TMirkDbUpdater(QObject* owner = nullptr);
    ~TMirkDbUpdater() override;

    // Version the database is to reach; repair mode sets it in GetCurrentVersion.
    int NewVersion() const { return FNewVersion; }
    void SetNewVersion(int value) { FNewVersion = value; }
    // Name of the settings table ("SET_DB").
    const QString& TableSettings() const { return FTableSettings; }
    void SetTableSettings(const QString& value) { FTableSettings = value; }
    // The database's connection text, for the log, the confirmation dialog and the
    // comparison with the "TenantCopyFile" switch.
    const QString& DBConnectionInfo() const { return FDBConnectionInfo; }
    void SetDBConnectionInfo(const QString& value) { FDBConnectionInfo = value; }
    bool UseServer() const { return FUseServer; }
    void SetUseServer(bool value) { FUseServer = value; }
    const QString& LogFileName() const { return FLogFileName; }
    void SetLogFileName(const QString& value) { FLogFileName = value; }
    // Source of the program version; read only outside repair mode (unset: empty text).
    const TAppVersionSource& RegDlg() const { return FRegDlg; }
    void SetRegDlg(TAppVersionSource value) { FRegDlg = std::move(value); }
    // False after CanUpdate; the result of the last Update afterwards.
    bool UpdateDone() const { return FUpdateDone; }
    bool IsRepair() const { return FIsRepair; }
    void SetIsRepair(bool value) { FIsRepair = value; }
    // Handed to the confirmation dialog's backup button.
    TNotifyEvent OnBackup;

    // The host's connection, pointing at the database to update: IsCurrentVersion and
    // CanUpdate read the version row through it, before AssignConnect. Unset: the
    // data-access layer's default connection (the first one the process created).
    TIBCConnection* HostConnection() const { return FHostConnection; }
    void SetHostConnection(TIBCConnection* connection);

    // The database version read last.
    int CurrentVersion() const { return FCurrentVersion; }
    // The scripts of a run; AutoLoadFile names the script index file.
    TMirkSqlScripts& Scripts() { return *FScripts; }

    // Reads the version row and ProgVer; repair mode sets NewVersion to the version + 1.
    int GetCurrentVersion();
    // GetCurrentVersion() == NewVersion (never in repair mode).
    bool IsCurrentVersion();
    // Refuses a pending or unreadable database and, outside repair mode, one that is too
    // new (EDBTooNew); true when an update is due and may run (outside repair mode only
    // after the user's confirmation).
    bool CanUpdate();
    // Sets up and opens the own connection as a copy of the host's connection Source.
    void AssignConnect(TIBCConnection& Source);
    // Runs the update; true on success. Errors propagate; a script error and a failure of
    // the closing bookkeeping are logged first and leave the database marked.
    bool Update();

    // Whether a script takes part in a run at CurrentVersion.
    bool ScriptApplies(const TMirkSqlScript& Script);
    // The condition query's boolean column "res" of the first row.
    bool ScriptConditionIsTrue(const QString& Condition);
    // The script executor's error handler: go on after errors of a script with IgnoreErrors.
    TErrorAction ScriptExecError(const Exception& E, const QString& SQL);

private:
    bool Confirmed();
    void SetMark(const TMirkLogger& Logger);
    void RunScripts(const TMirkLogger& Logger, TProgressDlg& Progress);
    void CommitScript();
    void CheckBookkeeping();

    int FNewVersion = 0;
    QString FTableSettings;
    QString FDBConnectionInfo;
    bool FUseServer = false;
    QString FLogFileName;
    TAppVersionSource FRegDlg;
    bool FUpdateDone = false;
    bool FIsRepair = false;

    std::unique_ptr<TIBCScript> ScriptExec;
    std::unique_ptr<TIBCConnection> DB;
    std::unique_ptr<TMirkSqlScripts> FScripts;
    std::unique_ptr<TIBCTransaction> Transaction;
    std::unique_ptr<TMirkQuery> FQueryQuick;
    QPointer<TIBCConnection> FHostConnection;
    bool FAssigned = false;

    int FCurrentVersion = 0;
    bool UpdatePending = false;
    int UpdateCount = 0;
    bool IgnoreErrors = false;
    QString MinProgVerNeeded;
    // Connection text of the database whose version row was read last.
    QString FVersionDatabase;
    bool FTemplateDb = false;
    // The log of the running scripts, for the errors that IgnoreErrors passes over.
    const TMirkLogger* FLogger = nullptr;
};
