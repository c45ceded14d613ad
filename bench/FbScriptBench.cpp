// One script of 20,000 statements (inserts, with a few tables created and committed
// on the way) run by the data-access layer's script executor and by Firebird's own
// isql-fb, each against a fresh copy of one database through the embedded engine.
// Prints the median times of several runs and the ratio executor / isql-fb, and the
// load times of script index files with one SQL block of 10,000 to 80,000 lines (the
// time must grow with the lines, not with their square).

#include "bench/BenchSupport.h"
#include "database/MirkSqlScript.h"
#include "platform/FbEnvironment.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "platform/IBCScript.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {
constexpr int Statements = 20000;
constexpr int Tables = 4;
constexpr int Runs = 5;

// The script: per table "create table" and "commit", then inserts; every 1,000
// inserts a commit.
QString MakeScript()
{
    QString script;
    int statements = 0;
    const int perTable = Statements / Tables;
    for (int t = 0; t < Tables; ++t) {
        script += QStringLiteral("create table T%1 (ID integer not null primary key, NAME varchar(60), "
                                 "BETRAG numeric(12,2), DATUM date);\ncommit;\n")
                      .arg(t);
        statements += 2;
        for (int i = 0; statements < (t + 1) * perTable; ++i) {
            script += QStringLiteral("insert into T%1 values (%2, 'Kunde %2; Größe ''%3''', %4.25, '2024-01-%5');\n")
                          .arg(t)
                          .arg(i)
                          .arg(i % 97)
                          .arg(i % 1000)
                          .arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
            if (++statements % 1000 == 0 && statements < (t + 1) * perTable) {
                script += QStringLiteral("commit;\n");
                ++statements;
            }
        }
    }
    script += QStringLiteral("commit;\n");
    return script;
}

qint64 CountRows(const QString& database)
{
    TIBCConnection db;
    SetUpDatabase(db, database);
    TIBCQuery query;
    query.SetConnection(&db);
    qint64 rows = 0;
    for (int t = 0; t < Tables; ++t) {
        query.SetSQL(QStringLiteral("select count(*) from T%1").arg(t));
        query.Open();
        rows += query.Fields(0).AsLargeInt();
    }
    return rows;
}
// Load time of an index file whose one script holds Lines lines of SQL, in ms.
double IndexLoadTime(const QString& dir, int lines)
{
    QString text = QString(150, QLatin1Char('=')) + QStringLiteral("\r\nName=Gross\r\nMaxVer=9\r\n[SQL]\r\n");
    for (int i = 0; i < lines; ++i)
        text += QStringLiteral("insert into T values (%1, 'Zeile %1 mit etwas Text');\r\n").arg(i);
    const QString file = dir + QStringLiteral("/index%1.sql").arg(lines);
    if (!WriteText(file, text))
        return -1;
    QElapsedTimer timer;
    timer.start();
    TMirkSqlScripts scripts;
    scripts.LoadFromFile(file);
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    return scripts.Count() == 1 && scripts.Items(0).SQL().count(QLatin1Char('\n')) == lines ? ms : -1;
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    PrepareEngineEnvironment();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString templateDb = dir.filePath(QStringLiteral("template.fdb"));
    const QString scriptFile = dir.filePath(QStringLiteral("script.sql"));
    {
        TIBCConnection db;
        SetUpDatabase(db, templateDb);
        db.CreateDatabase();
    }
    if (!WriteText(scriptFile, MakeScript()))
        return 1;

    std::vector<double> executor;
    std::vector<double> isql;
    qint64 rowsExecutor = 0;
    qint64 rowsIsql = 0;
    for (int run = 0; run < Runs; ++run) {
        const QString a = dir.filePath(QStringLiteral("a%1.fdb").arg(run));
        const QString b = dir.filePath(QStringLiteral("b%1.fdb").arg(run));
        if (!CopyDatabase(templateDb, a) || !CopyDatabase(templateDb, b))
            return 1;

        QElapsedTimer timer;
        timer.start();
        {
            QFile in(scriptFile);
            in.open(QIODevice::ReadOnly);
            TIBCConnection db;
            SetUpDatabase(db, a);
            db.SetAutoCommit(false);
            TIBCScript script;
            script.SetConnection(&db);
            script.SetSQL(QString::fromUtf8(in.readAll()));
            script.Execute();
        }
        executor.push_back(double(timer.nsecsElapsed()) / 1e6);

        timer.restart();
        if (!RunIsql(b, scriptFile))
            return 1;
        isql.push_back(double(timer.nsecsElapsed()) / 1e6);

        rowsExecutor = CountRows(a);
        rowsIsql = CountRows(b);
        QFile::remove(a);
        QFile::remove(b);
    }
    const double e = Median(executor);
    const double i = Median(isql);
    std::printf("%d statements, median of %d runs: script executor %.0f ms, isql-fb %.0f ms, ratio %.2f\n", Statements,
                Runs, e, i, e / i);
    std::printf("rows: executor %lld, isql-fb %lld\n", static_cast<long long>(rowsExecutor),
                static_cast<long long>(rowsIsql));
    bool loaded = true;
    for (const int lines : {10000, 20000, 40000, 80000}) {
        const double ms = IndexLoadTime(dir.path(), lines);
        loaded = loaded && ms >= 0;
        std::printf("index file with %d SQL lines: loaded in %.0f ms\n", lines, ms);
    }
    return rowsExecutor == rowsIsql && loaded ? 0 : 1;
}
