// A repair run of a script index file with 200 scripts against a database of about
// 100 MB, once by the database updater and once as the same statements by Firebird's
// own isql-fb (a COMMIT after each script's statements), each against a fresh copy of
// one template database through the embedded engine. Prints the median times of three
// runs, the ratio updater / isql-fb, the sizes and whether both copies end alike.

#include "bench/BenchSupport.h"
#include "database/MirkDbUpdater.h"
#include "platform/FbEnvironment.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "platform/IBCScript.h"
#include "platform/MessageBoxes.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
constexpr int Rows = 450000;
constexpr int ScriptCount = 200;
constexpr int Runs = 3;
const QString Stamp = QStringLiteral("'2024-03-05 10:00:00'");

// A box during the run would wait for a click forever: print it and answer it instead.
class TPrintedBoxes : public TMessageBoxService {
public:
    int Show(const TMessageRequest& request) override
    {
        std::fprintf(stderr, "message box: %s\n", qPrintable(request.Text));
        ++Shown;
        return mrNo;
    }
    int Shown = 0;
};

struct TRepairScript {
    QString Name;
    QStringList Statements;
};

// Each script: prices of its own range of articles, the stock of one group in a wider
// range, one article replaced, a log row; now and then an index created and dropped again.
std::vector<TRepairScript> MakeScripts()
{
    std::vector<TRepairScript> scripts;
    const int chunk = Rows / ScriptCount;
    for (int i = 0; i < ScriptCount; ++i) {
        const int first = i * chunk + 1;
        const int group = i % 97;
        TRepairScript script;
        script.Name = QStringLiteral("Reparatur %1").arg(i + 1, 3, 10, QLatin1Char('0'));
        QStringList& sql = script.Statements;
        sql << QStringLiteral("-- Preise der Artikel %1 bis %2").arg(first).arg(first + chunk - 1);
        sql << QStringLiteral("update ARTIKEL set PREIS = PREIS * 1.02, GEAENDERT = %1\n"
                              "  where ID between %2 and %3;")
                   .arg(Stamp)
                   .arg(first)
                   .arg(first + chunk - 1);
        const int wide = (i * 7919) % (Rows - 10 * chunk) + 1;
        sql << QStringLiteral("update ARTIKEL set BESTAND = BESTAND + %1 where GRUPPE = %2 and ID between %3 and %4;")
                   .arg(i % 5 + 1)
                   .arg(group)
                   .arg(wide)
                   .arg(wide + 10 * chunk);
        sql << QStringLiteral("delete from ARTIKEL where ID = %1;").arg(first + 17);
        sql << QStringLiteral("insert into ARTIKEL (ID, GRUPPE, NAME, BESCHREIBUNG, PREIS, BESTAND, GEAENDERT)\n"
                              "  values (%1, %2, 'Ersatz für %3; Größe ''M''', 'Bei der Reparatur nachgetragen', "
                              "9.95, 0, %4);")
                   .arg(Rows + i + 1)
                   .arg(group)
                   .arg(first + 17)
                   .arg(Stamp);
        sql << QStringLiteral("insert into LOGBUCH (NR, ZEIT, TEXT) values (%1, %2, '%3: Artikel %4 bis %5');")
                   .arg(i + 1)
                   .arg(Stamp)
                   .arg(script.Name)
                   .arg(first)
                   .arg(first + chunk - 1);
        if (i % 25 == 0)
            sql << QStringLiteral("create index IX_REP_%1 on ARTIKEL (GRUPPE, BESTAND);").arg(i);
        if (i % 25 == 12)
            sql << QStringLiteral("drop index IX_REP_%1;").arg(i - 12);
        if (i == ScriptCount - 1)
            sql << QStringLiteral("create index IX_ARTIKEL_NAME on ARTIKEL (NAME);");
        scripts.push_back(std::move(script));
    }
    return scripts;
}

// The script index file as the updater reads it.
QString IndexFileText(const std::vector<TRepairScript>& scripts)
{
    const QString crLf = QStringLiteral("\r\n");
    QString text;
    for (const TRepairScript& script : scripts) {
        text += QString(150, QLatin1Char('=')) + crLf + QStringLiteral("Name=") + script.Name + crLf +
                QStringLiteral("[SQL]") + crLf;
        for (const QString& statement : script.Statements)
            text += QString(statement).replace(QLatin1Char('\n'), crLf) + crLf;
    }
    return text;
}

// The same for isql-fb: one transaction a script as in the updater (no commit after
// each DDL statement), framed by the updater's own pending mark.
QString IsqlText(const std::vector<TRepairScript>& scripts)
{
    QString text = QStringLiteral("set autoddl off;\nupdate SET_DB set UpdatePending = true;\ncommit;\n");
    for (const TRepairScript& script : scripts)
        text += script.Statements.join(QLatin1Char('\n')) + QStringLiteral("\ncommit;\n");
    return text + QStringLiteral("update SET_DB set UpdatePending = false;\ncommit;\n");
}

// The settings table with its one row, the big article table and the log table.
void MakeTemplate(const QString& path)
{
    TIBCConnection db;
    SetUpDatabase(db, path);
    db.CreateDatabase();
    TIBCScript script;
    script.SetConnection(&db);
    script.SetSQL(
        QStringLiteral(
            "create table SET_DB (DbVersion integer, UpdatePending boolean, UpdateCount integer, "
            "LastUpdate date, ProgVer varchar(40), MagicNo integer);\n"
            "create table ARTIKEL (ID integer not null primary key, GRUPPE integer not null, "
            "NAME varchar(80), BESCHREIBUNG varchar(200), PREIS numeric(12,2), BESTAND integer, "
            "GEAENDERT timestamp);\n"
            "create table LOGBUCH (NR integer not null primary key, ZEIT timestamp, TEXT varchar(200));\n"
            "commit;\n"
            "insert into SET_DB values (42, false, 17, '2023-11-30', '5.2', 4711);\n"
            "set term ^ ;\n"
            "execute block as\n"
            "  declare i integer = 1;\n"
            "begin\n"
            "  while (i <= %1) do begin\n"
            "    insert into ARTIKEL values (:i, mod(:i, 97), 'Artikel ' || :i || ' Größe ' || mod(:i * 7, 53),\n"
            "      uuid_to_char(gen_uuid()) || ' ' || uuid_to_char(gen_uuid()) || ' ' || "
            "uuid_to_char(gen_uuid()),\n"
            "      mod(:i * 13, 10000) / 100.0 + 1, mod(:i, 300), dateadd(mod(:i, 3000) day to "
            "timestamp '2015-01-01 08:00:00'));\n"
            "    i = i + 1;\n"
            "  end\n"
            "end^\n"
            "set term ; ^\n"
            "commit;\n")
            .arg(Rows));
    script.Execute();
}

// One line that changes whenever any row, the settings row or the set of indexes differs.
QString DatabaseState(const QString& path)
{
    TIBCConnection db;
    SetUpDatabase(db, path);
    TIBCQuery query;
    query.SetConnection(&db);
    const QString checks[] = {
        QStringLiteral(
            "select count(*) as N, sum(ID) as IDS, sum(GRUPPE) as GRUPPEN, sum(PREIS) as PREISE, "
            "sum(BESTAND) as BESTAENDE, "
            "sum(mod(hash(NAME || '|' || BESCHREIBUNG || '|' || GEAENDERT), 1000003)) as TEXTE from ARTIKEL"),
        QStringLiteral("select count(*) as N, sum(NR) as NRN, sum(mod(hash(TEXT || ZEIT), 1000003)) as TEXTE "
                       "from LOGBUCH"),
        QStringLiteral("select DbVersion, UpdatePending, UpdateCount, LastUpdate, ProgVer, MagicNo from SET_DB"),
        QStringLiteral("select list(trim(RDB$INDEX_NAME), ',') from (select RDB$INDEX_NAME from RDB$INDICES "
                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$INDEX_NAME not starting with 'RDB$' "
                       "order by 1)"),
    };
    QStringList values;
    for (const QString& sql : checks) {
        query.SetSQL(sql);
        query.Open();
        for (int i = 0; i < query.FieldCount(); ++i)
            values.append(query.Fields(i).Value().toString());
    }
    return values.join(QLatin1Char(' '));
}

// The repair run as a host starts it: its own connection, then the updater's calls.
void RunUpdater(const QString& database, const QString& indexFile, const QString& logFile)
{
    TIBCConnection host;
    SetUpDatabase(host, database);
    host.Connect();
    TMirkDbUpdater updater;
    updater.SetHostConnection(&host);
    updater.SetTableSettings(QStringLiteral("SET_DB"));
    updater.SetDBConnectionInfo(database);
    updater.SetLogFileName(logFile);
    updater.Scripts().SetAutoLoadFile(indexFile);
    updater.SetIsRepair(true);
    if (updater.IsCurrentVersion() || !updater.CanUpdate())
        throw Exception(QStringLiteral("the updater saw no repair to run"));
    updater.AssignConnect(host);
    if (!updater.Update())
        throw Exception(QStringLiteral("the repair run reported failure"));
}

double MiB(qint64 bytes)
{
    return double(bytes) / (1024.0 * 1024.0);
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    PrepareEngineEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TPrintedBoxes boxes;
    SetMessageBoxService(&boxes);

    QTemporaryDir dir;
    const QString templateDb = dir.filePath(QStringLiteral("template.fdb"));
    const QString indexFile = dir.filePath(QStringLiteral("Reparatur.sql"));
    const QString isqlFile = dir.filePath(QStringLiteral("isql.sql"));
    const QString logFile = dir.filePath(QStringLiteral("DBUpdate.log"));

    QElapsedTimer timer;
    timer.start();
    const std::vector<TRepairScript> scripts = MakeScripts();
    try {
        MakeTemplate(templateDb);
    } catch (const Exception& e) {
        std::fprintf(stderr, "template: %s\n", qPrintable(e.Message()));
        return 1;
    }
    if (!WriteText(indexFile, IndexFileText(scripts)) || !WriteText(isqlFile, IsqlText(scripts)))
        return 1;
    std::printf("template database: %d articles, %.1f MiB, built in %.1f s; %d scripts, index file %lld bytes\n", Rows,
                MiB(QFileInfo(templateDb).size()), double(timer.elapsed()) / 1000.0, ScriptCount,
                static_cast<long long>(QFileInfo(indexFile).size()));

    std::vector<double> updater;
    std::vector<double> isql;
    bool same = true;
    QString stateUpdater;
    QString stateIsql;
    qint64 sizeUpdater = 0;
    qint64 sizeIsql = 0;
    for (int run = 0; run < Runs; ++run) {
        const QString a = dir.filePath(QStringLiteral("a%1.fdb").arg(run));
        const QString b = dir.filePath(QStringLiteral("b%1.fdb").arg(run));
        if (!CopyDatabase(templateDb, a) || !CopyDatabase(templateDb, b))
            return 1;

        const auto timeUpdater = [&] {
            timer.restart();
            try {
                RunUpdater(a, indexFile, logFile);
            } catch (const Exception& e) {
                std::fprintf(stderr, "updater: %s\n", qPrintable(e.Message()));
                return false;
            }
            updater.push_back(double(timer.nsecsElapsed()) / 1e6);
            return true;
        };
        const auto timeIsql = [&] {
            timer.restart();
            if (!RunIsql(b, isqlFile))
                return false;
            isql.push_back(double(timer.nsecsElapsed()) / 1e6);
            return true;
        };
        // Taking turns at going first, so neither always meets the disk after the other.
        if (!(run % 2 == 0 ? timeUpdater() && timeIsql() : timeIsql() && timeUpdater()))
            return 1;

        stateUpdater = DatabaseState(a);
        stateIsql = DatabaseState(b);
        same = same && stateUpdater == stateIsql;
        sizeUpdater = QFileInfo(a).size();
        sizeIsql = QFileInfo(b).size();
        std::printf("run %d: updater %.0f ms, isql-fb %.0f ms\n", run + 1, updater.back(), isql.back());
        QFile::remove(a);
        QFile::remove(b);
        QFile::remove(logFile);
    }
    QFile::remove(templateDb);

    const double u = Median(updater);
    const double i = Median(isql);
    std::printf("%d scripts, median of %d runs: updater %.0f ms, isql-fb %.0f ms, ratio %.2f (aim: below 1.00)\n",
                ScriptCount, Runs, u, i, u / i);
    // Like with like: a transaction held open during the run leaves old row versions behind,
    // which shows as a larger file and is paid for by the next reader.
    const bool sameSize = qAbs(sizeUpdater - sizeIsql) <= sizeIsql / 100;
    std::printf("databases afterwards: updater %.1f MiB, isql-fb %.1f MiB (%s)\n", MiB(sizeUpdater), MiB(sizeIsql),
                sameSize ? "same size" : "DIFFERENT SIZE");
    std::printf("state check: %s\n  updater: %s\n  isql-fb: %s\n", same ? "same" : "DIFFERENT",
                qPrintable(stateUpdater), qPrintable(stateIsql));
    if (boxes.Shown > 0)
        std::printf("%d message boxes came up\n", boxes.Shown);
    return same && sameSize && boxes.Shown == 0 ? 0 : 1;
}
