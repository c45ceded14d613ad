/*
 * Builds embedded Firebird tenant databases and a tenant manager wired the way a host wires one.
 * MakeTenantDb creates the file and hands the connection to MakeTenantTables, which runs a single
 * script of tables and rows shaped by TTenantDbOptions. TTenantHost owns the registration dialog,
 * connection, query, rights manager and manager, and links them in its constructor. It pins the
 * command line and the clock, and its destructor closes the tenant before undoing both. NewVersion
 * and ScriptFile are read only when the manager sets up an updater, so tests may change them after
 * building the host.
 */
#pragma once
// Tenant databases and a tenant manager set up as a host sets it up, for the tests of
// opening tenants and of the login dialog: real embedded Firebird databases with the
// product's settings table and user tables, users with bcrypt hashes.

#include "database/MirkDbUpdater.h"
#include "database/MirkIBDataSet.h"
#include "foundation/MirkCrypt.h"
#include "platform/Clock.h"
#include "platform/CommandLine.h"
#include "platform/IBCConnection.h"
#include "services/RegMaster.h"
#include "tenants/MirkUserRights.h"
#include "tenants/TenantMgr.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QUuid>

#include <memory>

// ID and Angelegt are pasted into the insert as written, so they carry their own quotes; the
// script puts quotes around MagicNo itself.
struct TTenantDbOptions {
    QString ID = QStringLiteral("'{6E1F3B2A-0C4D-4B8E-9A51-2F7C8D3E4A10}'");
    QString Angelegt = QStringLiteral("'2024-01-10 08:00:00'");
    QString MagicNo = QStringLiteral("DWW-4711");
    int DbVersion = 12;
    bool SetupAssi = true;
    // When false, Benutzer lacks Aktiv and ResetPw and holds only an Admin user without a
    // password.
    bool WithAktiv = true;
    QString VorgangDates;  // "'2023-05-01', '2022-11-30'"
};

// Shorthand that keeps MagicNo, DbVersion and WithAktiv at their defaults.
inline TTenantDbOptions DbOptions(const QString& id, const QString& angelegt = QStringLiteral("'2024-01-10 08:00:00'"),
                                  bool setupAssi = true, const QString& vorgangDates = QString())
{
    TTenantDbOptions o;
    o.ID = id;
    o.Angelegt = angelegt;
    o.SetupAssi = setupAssi;
    o.VorgangDates = vorgangDates;
    return o;
}

// The users: Standardbenutzer (no password), Chef ("geheim"), Alt (inactive), Neu (must
// choose a new password, now "start").
inline void MakeTenantTables(TIBCConnection& db, const TTenantDbOptions& o = {})
{
    // Empty when WithAktiv is false, so the %1 in the Benutzer definition simply vanishes.
    const QString userCols =
        o.WithAktiv ? QStringLiteral(", Aktiv boolean default true, ResetPw boolean default false") : QString();
    // The tables are committed before any row is inserted. Each .arg fills the lowest placeholders
    // still left: the first call fills %1 to %3, the int call fills %4, and the last call fills %5
    // and %6.
    QString sql =
        QStringLiteral("create table SET_DB (ID varchar(38), MagicNo varchar(40), DbVersion integer, UpdatePending "
                       "boolean default false, UpdateCount integer default 0, LastUpdate varchar(20), ProgVer "
                       "varchar(20), Angelegt timestamp, SetupAssi boolean default false);"
                       "create table Benutzer (ID integer not null primary key, Name varchar(60) not null, Passwort "
                       "varchar(100), Rechte blob sub_type text%1);"
                       "create table BenutzerGruppe (ID integer not null primary key, Name varchar(60), Rechte blob "
                       "sub_type text);"
                       "create table Vorgang (ID integer not null primary key, Datum date not null);"
                       "create table LOGBUCH (NR integer);"
                       "commit;"
                       "insert into SET_DB (ID, MagicNo, DbVersion, Angelegt, SetupAssi, ProgVer) values (%2, '%3', "
                       "%4, %5, %6, '3.1');"
                       "insert into BenutzerGruppe values (1, 'Alle', '');")
            .arg(userCols, o.ID, o.MagicNo)
            .arg(o.DbVersion)
            .arg(o.Angelegt, o.SetupAssi ? QStringLiteral("true") : QStringLiteral("false"));
    if (o.WithAktiv) {
        // Passwords go in through MakePasswordHash; an empty string stands for no password.
        sql += QStringLiteral("insert into Benutzer (ID, Name, Passwort) values (1, 'Standardbenutzer', '');"
                              "insert into Benutzer (ID, Name, Passwort) values (2, 'Chef', '%1');"
                              "insert into Benutzer (ID, Name, Passwort, Aktiv) values (3, 'Alt', '', false);"
                              "insert into Benutzer (ID, Name, Passwort, ResetPw) values (4, 'Neu', '%2', true);")
                   .arg(MakePasswordHash(QStringLiteral("geheim")), MakePasswordHash(QStringLiteral("start")));
    } else {
        sql += QStringLiteral("insert into Benutzer (ID, Name, Passwort) values (1, 'Admin', '');");
    }
    int id = 0;
    // Each comma-separated date, trimmed, becomes one Vorgang row, with IDs counting from 1; two
    // dates give IDs 1 and 2, and an empty list gives no rows.
    for (const QString& date : o.VorgangDates.split(QLatin1Char(','), Qt::SkipEmptyParts))
        sql += QStringLiteral("insert into Vorgang values (%1, %2);").arg(++id).arg(date.trimmed());
    sql += QStringLiteral("commit;");
    ExecScript(db, sql);
}

inline void MakeTenantDb(const QString& path, const TTenantDbOptions& o = {})
{
    // The folder is created first, so a path in a fresh subfolder can hold the new database.
    QDir().mkpath(QFileInfo(path).absolutePath());
    auto db = NewTestDatabase(path);
    MakeTenantTables(*db, o);
}

// One value of a query on the database File (embedded), as text; empty for NULL.
inline QString DbValue(const QString& file, const QString& sql)
{
    // A separate connection for each call, disconnected before returning, so the query leaves no
    // connection to the file behind.
    TIBCConnection db;
    db.SetDatabase(file);
    db.SetUsername(QStringLiteral("SYSDBA"));
    const QStringList column = QueryColumn(db, sql);
    db.Disconnect();
    // Only the first row's value is returned.
    return column.isEmpty() ? QString() : column.first();
}

// A manager with everything a login needs; the program lies in ProgDir (the demo product's
// program folder when given, else a fresh folder).
class TTenantHost {
public:
    explicit TTenantHost(const TTestDir& dir, const QString& progDir = QString())
    {
        ProgDir = progDir.isEmpty() ? dir.File(QStringLiteral("prog")) : progDir;
        QDir().mkpath(ProgDir);
        // The first command line parameter is a program path inside ProgDir; the destructor clears
        // the parameters again.
        SetCommandLineParams({ProgDir + QStringLiteral("/VelmoraSorvik")});
        Reg.SetProductName(QStringLiteral("Sorvik"));
        Reg.SetVersion(QStringLiteral("3.2"));
        // A fresh UUID makes the mutex name different for every host.
        Reg.SetProgMutex(QStringLiteral("TenantTest ") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        Query.SetConnection(&Db);
        Mgr.SetIniName(dir.File(QStringLiteral("Tenants.ini")));
        Mgr.SetDbFileExt(QStringLiteral("fdb"));
        // Matches the default MagicNo of TTenantDbOptions.
        Mgr.SetDbMagicNo(QStringLiteral("DWW-4711"));
        Mgr.SetProgName(QStringLiteral("Sorvik"));
        Mgr.SetProgID(QStringLiteral("DWW"));
        Mgr.SetRegDlg(&Reg);
        Mgr.SetDB(&Db);
        Mgr.SetQueryQuick(&Query);
        Mgr.SetUserRightsMgr(&Rights);
        // Update checks are only recorded, for tests to inspect; each call to TerminateApplication
        // just increments Terminations.
        Mgr.OnlineUpdate = [this](TUpdateCheckMode mode) { UpdateChecks << mode; };
        Mgr.OnDbUpdaterInit = [this](TMirkDbUpdater* updater) {
            updater->SetNewVersion(NewVersion);
            updater->Scripts().SetAutoLoadFile(ScriptFile);
        };
        Mgr.TerminateApplication = [this] { ++Terminations; };
        SetNowFunction([] { return QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9)); });
    }
    ~TTenantHost()
    {
        // The tenant is closed first, while the connection and the other members still exist; they
        // are destroyed only after this body.
        Mgr.CloseTenant(false);
        SetCommandLineParams({});
        SetNowFunction({});
    }

    // A local tenant of that database file (not yet in the list).
    static TTenant* Local(const QString& name, const QString& file)
    {
        // Returned raw; the caller either hands it to a list or deletes it. It has a name, a
        // database file and port 3050.
        auto* tenant = new TTenant();
        tenant->SetName(name);
        tenant->SetLocalDBFile(file);
        tenant->SetServerPort(3050);
        return tenant;
    }

    QString ProgDir;
    TRegMasterDlg Reg;
    TIBCConnection Db;
    TMirkQuery Query;
    TMirkUserRightsMgr Rights;
    TTenantMgr Mgr;
    // Equal to the default DbVersion of TTenantDbOptions.
    int NewVersion = 12;
    QString ScriptFile;
    QList<TUpdateCheckMode> UpdateChecks;
    int Terminations = 0;
};
