#include "database/MirkDbUpdater.h"

#include "database/MirkDbUpdaterConfirm.h"
#include "database/MirkIBDataSet.h"
#include "foundation/MirkCmdLine.h"
#include "foundation/MirkLog.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
#include "foundation/ProgressDlg.h"
#include "platform/Clock.h"
#include "platform/FbClient.h"
#include "platform/Format.h"
#include "platform/IBCConnection.h"
#include "platform/MessageBoxes.h"

#include <QApplication>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <QWidget>

namespace {

const QString PendingText = QStringLiteral(
    "Ein Zugriff auf die Datenbank ist nicht möglich. Dies hat EINEN der folgenden Gründe:\r\n\r\n"
    "Falls die Aktualisierung der Datenbankstruktur gerade von einem anderen Gerät ausgefürt wird: Die "
    "Aktualisierung muss erst vollständig abgeschlossen sein, damit ein Zugriff möglich ist. Versuchen Sie es "
    "später noch ein mal.\r\n\r\nODER\r\n\r\n"
    "Falls die Aktualisierung der Datenbankstruktur nicht von einem anderen Gerät ausgefürt wird: Die "
    "Aktualisierung der Datenbankstruktur wurde nicht vollständig abgeschlossen. Stellen Sie die Datensicherung "
    "wieder her, die Sie vor der Aktualisierung der Datenbankstruktur angelegt haben und versuchen es damit "
    "erneut.");

// Firebird's codes when another transaction holds the row.
constexpr int FbLockConflict = 335544345;
constexpr int FbDeadlock = 335544336;
}  // namespace

TMirkDbUpdater::TMirkDbUpdater(QObject* owner) : QObject(owner)
{
    ScriptExec = std::make_unique<TIBCScript>();
    ScriptExec->OnError = [this](const Exception& e, const QString& sql) { return ScriptExecError(e, sql); };
    DB = std::make_unique<TIBCConnection>();
    FScripts = std::make_unique<TMirkSqlScripts>();
    Transaction = std::make_unique<TIBCTransaction>();
    // Nothing of a run may be committed by accident when the connection closes after an error.
    Transaction->SetDefaultCloseAction(TTransactionAction::taRollback);
    FQueryQuick = std::make_unique<TMirkQuery>();
}

TMirkDbUpdater::~TMirkDbUpdater()
{
    ScriptExec.reset();
    DB.reset();
    FScripts.reset();
    Transaction.reset();
    FQueryQuick.reset();
}

void TMirkDbUpdater::SetHostConnection(TIBCConnection* connection)
{
    FHostConnection = connection;
    if (!FAssigned)
        FQueryQuick->SetConnection(connection);
}

int TMirkDbUpdater::GetCurrentVersion()
{
    // The check's own transaction ends as soon as the version is read: left open for the
    // whole run it would keep Firebird from cleaning up old row versions. A transaction
    // the host had open already stays as it is.
    TIBCConnection& connection = ConnectionOrDefault(FQueryQuick->Connection());
    TIBCTransaction* transaction =
        FQueryQuick->Transaction() ? FQueryQuick->Transaction() : connection.DefaultTransaction();
    const bool wasActive = transaction && transaction->Active();
    const auto endCheck = qScopeGuard([&] {
        if (!wasActive && transaction && transaction->Active() && !FAssigned) {
            try {
                transaction->Commit();
            } catch (...) {
                // It only read; a transaction that cannot end is rolled back with its connection.
            }
        }
    });
    FQueryQuick->Close();
    FQueryQuick->SetAutoCommit(false);
    FQueryQuick->SetSQL(QStringLiteral("select DbVersion, UpdatePending, UpdateCount from ") + FTableSettings);
    FQueryQuick->Execute();
    {
        const auto close = qScopeGuard([this] { FQueryQuick->Close(); });
        UpdatePending = FQueryQuick->FieldByName(QStringLiteral("UpdatePending")).AsBoolean();
        FCurrentVersion = FQueryQuick->FieldByName(QStringLiteral("DbVersion")).AsInteger();
        UpdateCount = FQueryQuick->FieldByName(QStringLiteral("UpdateCount")).AsInteger();
    }
    FVersionDatabase = ConnectionOrDefault(FQueryQuick->Connection()).ConnectionText();
    if (FIsRepair)
        FNewVersion = FCurrentVersion + 1;

    MinProgVerNeeded.clear();
    try {
        FQueryQuick->SetSQL(QStringLiteral("select ProgVer from ") + FTableSettings);
        FQueryQuick->Execute();
        MinProgVerNeeded = FQueryQuick->FieldByName(QStringLiteral("ProgVer")).AsString();
    } catch (...) {
        MinProgVerNeeded.clear();
    }
    FQueryQuick->Close();
    return FCurrentVersion;
}

bool TMirkDbUpdater::IsCurrentVersion()
{
    return GetCurrentVersion() == FNewVersion;
}

bool TMirkDbUpdater::CanUpdate()
{
    FUpdateDone = false;
    if (UpdatePending)
        throw Exception(PendingText);
    if (FCurrentVersion < 1)
        throw Exception(QStringLiteral("Die Datenbankversion konnte nicht gelesen werden."));
    if (FNewVersion < FCurrentVersion && !FIsRepair)
        throw EDBTooNew(QStringLiteral("Die Datenbank ist neuer als dieses Programm. Verwenden Sie bitte die aktuelle "
                                       "Programmversion") +
                        (MinProgVerNeeded.isEmpty() ? QString() : QStringLiteral(" ab ") + MinProgVerNeeded) +
                        QStringLiteral(". Sie verwenden jetzt gerade die alte Version ") +
                        (FRegDlg ? FRegDlg() : QString()) + QStringLiteral("."));
    if (FCurrentVersion < FNewVersion)
        return FIsRepair || Confirmed();
    return false;
}

bool TMirkDbUpdater::Confirmed()
{
    // A copy of a tenant that the program made itself is updated without asking.
    const QString copyName = ExtractFileName(GetCmdSwitchValue(QStringLiteral("TenantCopyFile"), QString()));
    if (!copyName.isEmpty() && HasText(FDBConnectionInfo, copyName))
        return true;
    TMirkDbUpdaterConfirmDlg dlg;
    dlg.OnBackup = OnBackup;
    dlg.DBConnectionInfo = FDBConnectionInfo;
    dlg.UseServer = FUseServer;
    return dlg.exec() == mrYes;
}

void TMirkDbUpdater::AssignConnect(TIBCConnection& Source)
{
    DB->Disconnect();
    DB->SetUseUnicode(Source.UseUnicode());
    DB->SetCharset(Source.Charset());
    DB->SetConnectTimeout(Source.ConnectTimeout());
    DB->SetClientLibrary(Source.ClientLibrary());
    DB->SetDatabase(Source.Database());
    DB->SetPort(Source.Port());
    DB->SetServer(Source.Server());
    DB->SetPassword(Source.Password());
    DB->SetUsername(Source.Username());
    DB->SetParams(Source.Params());

    DB->SetAutoCommit(false);
    DB->SetDefaultTransaction(Transaction.get());

    ScriptExec->SetConnection(DB.get());
    ScriptExec->SetAutoCommit(false);
    ScriptExec->SetTransaction(DB->DefaultTransaction());

    FQueryQuick->SetConnection(DB.get());
    FQueryQuick->SetTransaction(DB->DefaultTransaction());
    FAssigned = true;

    DB->Connect();
}

bool TMirkDbUpdater::ScriptApplies(const TMirkSqlScript& Script)
{
    if (Script.MaxVer() >= 0 && Script.MaxVer() < FCurrentVersion && Script.Versions().IndexOf(FCurrentVersion) < 0)
        return false;
    if (Script.ForEmptyOrExampleDB() && !FTemplateDb)
        return false;
    if (!Script.Condition().isEmpty())
        return ScriptConditionIsTrue(Script.Condition());
    return true;
}

bool TMirkDbUpdater::ScriptConditionIsTrue(const QString& Condition)
{
    FQueryQuick->SetSQL(Condition);
    const auto close = qScopeGuard([this] { FQueryQuick->Close(); });
    FQueryQuick->Open();
    return FQueryQuick->FieldByName(QStringLiteral("res")).AsBoolean();
}

TErrorAction TMirkDbUpdater::ScriptExecError(const Exception& E, const QString&)
{
    if (!IgnoreErrors)
        return TErrorAction::eaFail;
    if (FLogger)
        FLogger->Log(QStringLiteral("Fehler übergangen: ") + E.Message());
    return TErrorAction::eaContinue;
}

// Each script is committed through the transaction, never by text added to the script:
// a final line comment or another terminator in force would swallow it. A failed commit
// under IgnoreErrors gives up the script's pending work and the run goes on.
void TMirkDbUpdater::CommitScript()
{
    try {
        Transaction->Commit();
    } catch (EIBCError& e) {
        e.SetMessage(e.Message() + QStringLiteral("\r\nCOMMIT am Ende des Scripts"));
        if (ScriptExecError(e, QStringLiteral("commit")) != TErrorAction::eaContinue)
            throw;
        Transaction->Rollback();
    }
}

bool TMirkDbUpdater::Update()
{
    bool result = false;
    TBusyCursor::Show();
    const auto finish = qScopeGuard([this, &result] {
        TBusyCursor::Hide();
        FUpdateDone = result;
        try {
            DB->Disconnect();
        } catch (...) {
        }
    });

    // The checks before the run were made on the version row read through the host's
    // connection; running against another database would skip them.
    MirkAssert(FAssigned && !FVersionDatabase.isEmpty() && FVersionDatabase == DB->ConnectionText(),
               QStringLiteral("TMirkDbUpdater.Update: the version must be read from the database to update "
                              "(IsCurrentVersion, CanUpdate) before AssignConnect and Update."));

    // A modeless box needs a parent window; without any window a hidden one stands in.
    QWidget* parent = QApplication::activeWindow();
    std::unique_ptr<QWidget> standIn;
    if (!parent) {
        standIn = std::make_unique<QWidget>();
        parent = standIn.get();
    }
    TProgressDlg progress;
    progress.ShowTitle = true;
    progress.Title = QStringLiteral("Aktualisiere Datenbank");
    progress.MainCaption(QStringLiteral("Dies kann mehrere Minuten dauern. Bitte warten..."));
    progress.ShowBtnCancel = false;
    progress.Show(parent, true);

    if (!FScripts->AutoLoadFile().isEmpty())
        FScripts->LoadFromFile(FScripts->AutoLoadFile());

    int maxVer = FScripts->GetMaxVer();
    if (maxVer < 0)
        maxVer = FNewVersion - 1;
    if (FNewVersion != maxVer + 1)
        throw Exception(QStringLiteral("DB-Version der Software: %1\r\nSuche Update-Scripte MaxVer: %2\r\n"
                                       "Größte DB-Version im Update-Script: %3\r\n\r\n"
                                       "Es gibt kein Script, das ausgeführt werden könnte oder es gibt ein "
                                       "Script, das neuer als MaxVer ist.")
                            .arg(FNewVersion)
                            .arg(FNewVersion - 1)
                            .arg(maxVer));

    FTemplateDb = IsEmptyOrExampleDB(DB->Database());

    QSet<const TMirkSqlScript*> counted;
    for (int i = 0; i < FScripts->Count(); ++i) {
        TMirkSqlScript& script = FScripts->Items(i);
        if (!ScriptApplies(script))
            continue;
        counted.insert(&script);
        if (!script.FileName().isEmpty()) {
            if (!QFileInfo(script.FileName()).isFile())
                throw Exception(
                    Format(QStringLiteral("Die Datei \"%s\" existiert nicht."), QVariantList{script.FileName()}));
            script.SetSQL(ReadTextFile(script.FileName(), true));
        }
    }

    // Of each group only the last script in the list takes part.
    QStringList groupsMet;
    for (int i = FScripts->Count() - 1; i >= 0; --i) {
        const TMirkSqlScript& script = FScripts->Items(i);
        if (script.ExecuteLastGroup().isEmpty())
            continue;
        const QString group = UpperText(script.ExecuteLastGroup());
        if (!groupsMet.contains(group)) {
            groupsMet.append(group);
            continue;
        }
        counted.remove(&script);
        FScripts->Delete(i);
    }
    progress.MainMax(counted.size());

    const TMirkLogger logger(FLogFileName);
    logger.Log(QString(78, QLatin1Char('-')));
    logger.Log(QStringLiteral("Starte DB Update ") + Now().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    logger.Log(QStringLiteral("DB=") + FDBConnectionInfo);
    logger.Log(QStringLiteral("CurrentVersion=") + QString::number(FCurrentVersion));
    logger.Log(QStringLiteral("NewVersion=") + QString::number(FNewVersion));
    logger.Log(QStringLiteral("StartTransaction"));
    logger.Log(QStringLiteral("UpdatePending=T"));

    // The mark must never be passed over, whatever a former run left in the flag.
    IgnoreErrors = false;
    SetMark(logger);
    logger.Log(QStringLiteral("Commit"));
    Transaction->Commit();
    logger.Log(QStringLiteral("StartTransaction"));
    Transaction->StartTransaction();

    RunScripts(logger, progress);
    result = true;
    return result;
}

// Another workstation may have checked the same row and started first: the mark is set
// only on the row as it was read (not marked, same version), else the run is refused.
void TMirkDbUpdater::SetMark(const TMirkLogger& Logger)
{
    qint64 changed = 0;
    try {
        FQueryQuick->SetSQL(Format(QStringLiteral("update %s set UpdatePending = true where "
                                                  "(UpdatePending = false or UpdatePending is null) and "
                                                  "DbVersion = :DbVersion"),
                                   QVariantList{FTableSettings}));
        FQueryQuick->ParamByName(QStringLiteral("DbVersion")).SetAsInteger(FCurrentVersion);
        FQueryQuick->Execute();
        changed = FQueryQuick->RowsAffected();
        FQueryQuick->Close();
    } catch (const EIBCError& e) {
        // The other run holds the row: its mark is on the way.
        if (e.ErrorCode() != FbLockConflict && e.ErrorCode() != FbDeadlock)
            throw;
    }
    if (changed == 0) {
        try {
            Transaction->Rollback();
        } catch (...) {
        }
        Logger.Log(PendingText);
        throw Exception(PendingText);
    }
}

void TMirkDbUpdater::RunScripts(const TMirkLogger& Logger, TProgressDlg& Progress)
{
    QString scriptPart;
    // The error that ends the run is what the caller must see, not one of the rollback.
    const auto rollback = [this] {
        try {
            Transaction->Rollback();
        } catch (...) {
        }
    };
    FLogger = &Logger;
    const auto noLogger = qScopeGuard([this] { FLogger = nullptr; });
    try {
        int done = 0;
        for (int i = 0; i < FScripts->Count(); ++i) {
            const TMirkSqlScript& script = FScripts->Items(i);
            if (!ScriptApplies(script)) {
                scriptPart.clear();
                continue;
            }
            IgnoreErrors = script.IgnoreErrors();
            scriptPart = QStringLiteral(" im Script \"") + script.Name() + QStringLiteral("\"");
            Logger.Log(QStringLiteral("Execute Script ") + script.Name());
            ScriptExec->SetSQL(script.SQL());
            ScriptExec->Execute();
            CommitScript();
            Progress.MainPosition(++done);
        }

        // The closing statements are no part of any script: their errors are never passed
        // over, and an error names no script.
        scriptPart.clear();
        IgnoreErrors = false;
        if (FIsRepair) {
            Logger.Log(QStringLiteral("UpdatePending=F"));
            ScriptExec->SetSQL(
                Format(QStringLiteral("update %s set UpdatePending = false"), QVariantList{FTableSettings}));
            ScriptExec->Execute();
        } else {
            Logger.Log(QStringLiteral("SetDbVersion"));
            ScriptExec->SetSQL(Format(QStringLiteral("update %s set DbVersion = %d, UpdatePending = false, "
                                                     "LastUpdate = '") +
                                          Now().toString(QStringLiteral("dd.MM.yyyy")) +
                                          QStringLiteral("', UpdateCount = %d "),
                                      QVariantList{FTableSettings, FNewVersion, UpdateCount + 1}));
            ScriptExec->Execute();
            // The version is a value, never part of the statement's text.
            try {
                FQueryQuick->SetSQL(
                    Format(QStringLiteral("update %s set ProgVer = :ProgVer"), QVariantList{FTableSettings}));
                FQueryQuick->ParamByName(QStringLiteral("ProgVer")).SetAsString(FRegDlg ? FRegDlg() : QString());
                FQueryQuick->Execute();
            } catch (...) {
            }
            FQueryQuick->Close();
        }
        CheckBookkeeping();
        Logger.Log(QStringLiteral("Commit"));
        Transaction->Commit();
    } catch (Exception& e) {
        e.SetMessage(QStringLiteral("Fehler") + scriptPart + QStringLiteral(":") + CrLf + CrLf + e.Message());
        try {
            Logger.Log(e.Message());
        } catch (...) {
            // The error itself matters more than the log line that could not be written.
        }
        rollback();
        throw;
    } catch (...) {
        rollback();
        throw;
    }
}

// A run is reported as done only when the row really says so: not marked any more and,
// outside repair mode, at the new version (a trigger or a script may have interfered).
void TMirkDbUpdater::CheckBookkeeping()
{
    FQueryQuick->SetSQL(QStringLiteral("select DbVersion, UpdatePending from ") + FTableSettings);
    const auto close = qScopeGuard([this] { FQueryQuick->Close(); });
    FQueryQuick->Open();
    const TField& pending = FQueryQuick->FieldByName(QStringLiteral("UpdatePending"));
    const TField& version = FQueryQuick->FieldByName(QStringLiteral("DbVersion"));
    const bool marked = FQueryQuick->IsEmpty() || pending.IsNull() || pending.AsBoolean();
    const bool oldVersion = !FIsRepair && (FQueryQuick->IsEmpty() || version.AsInteger() != FNewVersion);
    if (marked || oldVersion)
        throw Exception(Format(QStringLiteral("Der Abschluss der Aktualisierung konnte nicht in der Tabelle %s "
                                              "gespeichert werden (UpdatePending=%s, DbVersion=%s)."),
                               QVariantList{FTableSettings, pending.AsString(), version.AsString()}));
}
