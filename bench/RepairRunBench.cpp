// The repair tool's "Start" end to end (magic-number check, the copy beside the database,
// the repair run of the demo product's repair script file) on a demo tenant of about
// 1 GiB, against `cp` of the same file followed by isql-fb running the same statements
// with the same commits (mark, each script, clear the mark). Start flushes its copy to the
// disk before it renames it into place; cp leaves the flush to the kernel, so "cp + sync
// + isql-fb" is the like-for-like reference, and plain "cp + isql-fb" is printed beside it.
// Each run starts from a fresh copy of one template on the disk; prints the medians of
// three runs and both ratios.
//
//   bench_RepairRunBench [folder] [MiB]     (default: the current folder, 1024)

#include "app/ChoseProg.h"
#include "app/Main.h"
#include "bench/BenchSupport.h"
#include "database/MirkSqlScript.h"
#include "platform/CommandLine.h"
#include "platform/FbEnvironment.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "platform/IBCScript.h"
#include "platform/MessageBoxes.h"
#include "platform/UserFolders.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {
constexpr int Runs = 3;
const QString ProgramDir = QStringLiteral(SORVIK_PROGRAM_DIR);
const QString DemoDir = QStringLiteral(SORVIK_DEMO_DIR);

class TPrintedBoxes : public TMessageBoxService {
public:
    int Show(const TMessageRequest& request) override
    {
        if (request.Text != QLatin1String("Fertig."))
            std::fprintf(stderr, "message box: %s\n", qPrintable(request.Text));
        Last = request.Text;
        return mrOk;
    }
    QString Last;
};

QString ReadUtf8(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void RunSql(const QString& database, const QString& sql)
{
    TIBCConnection db;
    SetUpDatabase(db, database);
    TIBCScript script;
    script.SetConnection(&db);
    script.SetSQL(sql);
    script.Execute();
    db.Disconnect();
}

// The demo tenant with its faults and rows of incompressible text up to about MiB.
bool MakeTemplate(const QString& file, int mib)
{
    if (QFileInfo(file).size() >= qint64(mib) * 1024 * 1024 * 9 / 10)
        return true;
    QFile::remove(file);
    if (!QFile::copy(ProgramDir + QStringLiteral("/DWWExample.dat"), file))
        return false;
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    RunSql(file, ReadUtf8(DemoDir + QStringLiteral("/DemoFaults.sql")));
    RunSql(file,
           QStringLiteral("create table Archiv (ID integer not null primary key, Text varchar(2000));\ncommit;\n"));
    const int rows = int(qint64(mib) * 1024 * 1024 / 2900);  // a row takes about 2.9 KB of the file
    const int chunk = 50000;
    for (int first = 0; first < rows; first += chunk) {
        RunSql(file, QStringLiteral(
                         "set term ^ ;\n"
                         "execute block as declare i integer = %1; begin\n"
                         "  while (i < %2) do begin\n"
                         "    insert into Archiv (ID, Text) values (:i, lpad('', 2000, uuid_to_char(gen_uuid())));\n"
                         "    i = i + 1;\n"
                         "  end\n"
                         "end^\n"
                         "set term ; ^\n"
                         "commit;\n")
                         .arg(first)
                         .arg(qMin(first + chunk, rows)));
        std::fprintf(stderr, "\rVorlage: %d von %d Zeilen", qMin(first + chunk, rows), rows);
    }
    std::fprintf(stderr, "\n");
    return true;
}

// The statements a repair run of the demo repair script file executes, with its commits.
QString IsqlScript()
{
    TMirkSqlScripts scripts;
    scripts.LoadFromFile(ProgramDir + QStringLiteral("/Data/SorvikDWW.sql"));
    QString sql = QStringLiteral("set bail on;\noutput /dev/null;\nselect MagicNo from SET_DB;\n"
                                 "select DbVersion, UpdatePending, UpdateCount from SET_DB;\n"
                                 "update SET_DB set UpdatePending = true where (UpdatePending = false or "
                                 "UpdatePending is null) and DbVersion = 12;\ncommit;\n");
    for (int i = 0; i < scripts.Count(); ++i) {
        const TMirkSqlScript& script = scripts.Items(i);
        if (!script.Condition().isEmpty())
            sql += script.Condition() + QStringLiteral(";\n");
        sql += script.SQL() + QStringLiteral("\ncommit;\n");
    }
    sql += QStringLiteral(
        "update SET_DB set UpdatePending = false;\nselect DbVersion, UpdatePending from SET_DB;\ncommit;\n");
    return sql;
}

bool Mended(const QString& file)
{
    TIBCConnection db;
    SetUpDatabase(db, file);
    TIBCQuery q;
    q.SetConnection(&db);
    q.SetSQL(QStringLiteral("select (select Bestand from Artikel where ID = 1) as b, "
                            "(select count(*) from Lagerbewegung) as m, (select UpdatePending from SET_DB) as p "
                            "from RDB$DATABASE"));
    q.Open();
    const bool ok = q.Fields(0).AsInteger() == 14 && q.Fields(1).AsInteger() == 6 && !q.Fields(2).AsBoolean();
    q.Close();
    db.Disconnect();
    return ok;
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    PrepareEngineEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString folder = QDir(args.value(1, QDir::currentPath())).absolutePath();
    const int mib = args.value(2, QStringLiteral("1024")).toInt();
    QDir().mkpath(folder);
    const QString templ = folder + QStringLiteral("/RepairRunBench-Vorlage.fdb");
    if (!MakeTemplate(templ, mib)) {
        std::fprintf(stderr, "template failed\n");
        return 1;
    }
    const QString work = folder + QStringLiteral("/RepairRunBench.fdb");
    const QString scriptFile = folder + QStringLiteral("/RepairRunBench.sql");
    WriteText(scriptFile, IsqlScript());

    // The program as installed: its folder and file name, the first product.
    SetCommandLineParams({ProgramDir + QStringLiteral("/VelmoraSorvik")});
    TPrintedBoxes boxes;
    SetMessageBoxService(&boxes);
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&chooser] {
        if (auto* dlg = qobject_cast<TChoseProgDlg*>(QApplication::activeModalWidget())) {
            chooser.stop();
            dlg->lbProgID->setCurrentRow(0);
            dlg->btnNext->click();
        }
    });
    chooser.start(5);
    TMainDlg dlg;
    dlg.show();
    chooser.stop();

    auto removeCopies = [&work] {
        for (const QString& name :
             QDir(QFileInfo(work).absolutePath()).entryList({QStringLiteral("RepairRunBench.fdb*.copy")}))
            QFile::remove(QFileInfo(work).absolutePath() + QStringLiteral("/") + name);
        QFile::remove(work + QStringLiteral(".cp"));
    };

    // The reference: the copy (flushed to the disk with Flush) and isql-fb; its seconds.
    auto referenceRun = [&](bool flush, bool& ok) {
        removeCopies();
        QFile::remove(work);
        if (!CopyDatabase(templ, work)) {
            ok = false;
            return 0.0;
        }
        QElapsedTimer t;
        t.start();
        QProcess cp;
        cp.start(QStringLiteral("cp"), {work, work + QStringLiteral(".cp")});
        cp.waitForFinished(-1);
        if (flush) {
            QProcess sync;
            sync.start(QStringLiteral("sync"), {work + QStringLiteral(".cp")});
            sync.waitForFinished(-1);
        }
        const bool isqlOk = RunIsql(work, scriptFile);
        const double seconds = t.nsecsElapsed() / 1e9;
        ok = ok && isqlOk && Mended(work);
        return seconds;
    };

    std::vector<double> tool, synced, unsynced;
    bool allMended = true;
    for (int run = 0; run < Runs; ++run) {
        removeCopies();
        QFile::remove(work);
        if (!CopyDatabase(templ, work))
            return 1;
        dlg.eDatabase->setText(work);
        QElapsedTimer t;
        t.start();
        dlg.btnStartClick();
        tool.push_back(t.nsecsElapsed() / 1e9);
        allMended = allMended && boxes.Last == QLatin1String("Fertig.") && Mended(work);
        boxes.Last.clear();

        synced.push_back(referenceRun(true, allMended));
        unsynced.push_back(referenceRun(false, allMended));
    }
    removeCopies();
    QFile::remove(work);

    const double a = Median(tool), b = Median(synced), c = Median(unsynced);
    std::printf("database: %.0f MiB\n", QFileInfo(templ).size() / 1048576.0);
    std::printf("Start (check, copy flushed to the disk, repair run): %.2f s (median of %d)\n", a, Runs);
    std::printf("cp + sync + isql-fb, same statements and commits:    %.2f s (median of %d)\n", b, Runs);
    std::printf("cp + isql-fb (copy not flushed):                     %.2f s (median of %d)\n", c, Runs);
    std::printf("ratio against cp + sync + isql-fb: %.2f\n", a / b);
    std::printf("ratio against cp + isql-fb:        %.2f\n", a / c);
    std::printf("both repaired: %s\n", allMended ? "yes" : "NO");
    return allMended ? 0 : 1;
}
