#pragma once
// The repair tool's program folder for tests: a fresh folder laid out like the one the
// build makes (program name, Firebird client link, the demo product), and the demo
// tenant's database with its faults, and what a test reads back from such a database.

#include "platform/CommandLine.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "platform/IBCScript.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

namespace sorviktest {

// An empty environment for a child started the way a user starts the program, but for the
// sanitizers' settings of this test run (the leak checker stays off where CI turned it off).
inline QProcessEnvironment BareEnvironment()
{
    QProcessEnvironment environment;
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (qEnvironmentVariableIsSet(name))
            environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    return environment;
}

inline QString BuiltProgramDir()
{
    return QStringLiteral(SORVIK_PROGRAM_DIR);
}

inline QString DemoSource(const QString& name)
{
    return QStringLiteral(SORVIK_DEMO_DIR "/") + name;
}

inline QString ReadUtf8(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// Lays out the program folder Dir and makes the running program pretend to be its
// "VelmoraSorvik". RepairScript replaces the demo's repair script file when given.
inline QString LayOutProgramFolder(const QString& dir, const QByteArray& repairScript = {})
{
    QDir().mkpath(dir + QStringLiteral("/Firebird"));
    QDir().mkpath(dir + QStringLiteral("/Data"));
    QFile::link(QFileInfo(BuiltProgramDir() + QStringLiteral("/Firebird/libfbclient.so")).symLinkTarget(),
                dir + QStringLiteral("/Firebird/libfbclient.so"));
    for (const QString& name :
         {QStringLiteral("VelmoraSorvik_DWW.ini"), QStringLiteral("DWWEmpty.dat"), QStringLiteral("DWWExample.dat")})
        QFile::copy(BuiltProgramDir() + QStringLiteral("/") + name, dir + QStringLiteral("/") + name);
    const QString script = dir + QStringLiteral("/Data/SorvikDWW.sql");
    if (repairScript.isEmpty()) {
        QFile::copy(DemoSource(QStringLiteral("SorvikDWW.sql")), script);
    } else {
        QFile file(script);
        file.open(QIODevice::WriteOnly);
        file.write(repairScript);
    }
    const QString program = dir + QStringLiteral("/VelmoraSorvik");
    SetCommandLineParams({program});
    return program;
}

inline void Connect(TIBCConnection& db, const QString& file)
{
    db.SetDatabase(file);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetCharset(QStringLiteral("UTF8"));
}

inline void RunSql(const QString& file, const QString& sql)
{
    TIBCConnection db;
    Connect(db, file);
    TIBCScript script;
    script.SetConnection(&db);
    script.SetSQL(sql);
    script.Execute();
    db.Disconnect();
}

// The demo tenant: a copy of the example database with the demo's faults.
inline void MakeDemoTenant(const QString& file)
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile::copy(BuiltProgramDir() + QStringLiteral("/DWWExample.dat"), file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    RunSql(file, ReadUtf8(DemoSource(QStringLiteral("DemoFaults.sql"))));
}

// What the repair is about, as read from a demo database.
struct TDemoState {
    QMap<int, int> Stock;  // article id: Bestand
    int Movements = 0;
    int Orphans = 0;
    bool IndexInactive = false;
    qint64 Generator = 0;
    int HighestCase = 0;
    bool Pending = false;
    QString MagicNo;
};

inline TDemoState ReadDemoState(const QString& file)
{
    TDemoState state;
    TIBCConnection db;
    Connect(db, file);
    TIBCQuery q;
    q.SetConnection(&db);
    q.SetSQL(QStringLiteral("select ID, Bestand from Artikel order by ID"));
    q.Open();
    for (; !q.Eof(); q.Next())
        state.Stock[q.FieldByName(QStringLiteral("ID")).AsInteger()] =
            q.FieldByName(QStringLiteral("Bestand")).AsInteger();
    q.Close();
    auto scalar = [&q](const QString& sql) {
        q.SetSQL(sql);
        q.Open();
        const QVariant v = q.Fields(0).Value();
        q.Close();
        return v;
    };
    state.Movements = scalar(QStringLiteral("select count(*) from Lagerbewegung")).toInt();
    state.Orphans = scalar(QStringLiteral("select count(*) from Lagerbewegung l where not exists "
                                          "(select 1 from Artikel a where a.ID = l.ArtikelID)"))
                        .toInt();
    state.IndexInactive = scalar(QStringLiteral("select coalesce(RDB$INDEX_INACTIVE, 0) from RDB$INDICES "
                                                "where RDB$INDEX_NAME = 'IDX_VORGANG_DATUM'"))
                              .toInt() != 0;
    state.Generator = scalar(QStringLiteral("select gen_id(GEN_VORGANG_ID, 0) from RDB$DATABASE")).toLongLong();
    state.HighestCase = scalar(QStringLiteral("select max(ID) from Vorgang")).toInt();
    state.Pending = scalar(QStringLiteral("select UpdatePending from SET_DB")).toBool();
    state.MagicNo = scalar(QStringLiteral("select MagicNo from SET_DB")).toString();
    db.Disconnect();
    return state;
}

// The demo tenant's faults, and the state the repair brings it to.
inline bool HasDemoFaults(const TDemoState& s)
{
    return s.Stock.value(1) == 99 && s.Stock.value(3) == -4 && s.Orphans == 2 && s.IndexInactive &&
           s.Generator < s.HighestCase;
}
inline bool IsMended(const TDemoState& s)
{
    return s.Stock.value(1) == 14 && s.Stock.value(2) == 37 && s.Stock.value(3) == 9 && s.Orphans == 0 &&
           s.Movements == 6 && !s.IndexInactive && s.Generator == s.HighestCase && !s.Pending;
}

}  // namespace sorviktest
