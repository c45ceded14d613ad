// The repair tool in a child process, for the tests that kill it or run it as another
// account or in another locale: lays out nothing itself and prints what happens.
//
//   RepairRunChild <program folder> <database file>
//       chooses the first product, runs "Start" ("START", "LOG <log pane>", "DONE")
//   RepairRunChild open <database file>
//       opens the database and reads its settings row ("LOCK <engine's lock folder>",
//       "OPEN <MagicNo>")
//   RepairRunChild all <program folder> <database file> <backup folder> <restore folder>
//       opens it, runs "Start", backs the tenant up into "<backup folder>/Sicherung.zip"
//       and restores it into the restore folder ("RESTORED <database file>")
//   RepairRunChild program <program folder> <database file> [copy]
//       as the program: chooses the first product, presses "Start" from the main loop ("START",
//       "LOG <log pane>", "DONE") and stays in the main loop until the program is asked to end
//       ("END", then the program's exit code); with "copy" the run's copy is held back
//       ("COPY" once it began)
//     it reads lines on its standard input: "GO" lets a held copy go on, "STATE" prints
//     "SIGINT IGNORED" or "SIGINT TAKEN" (what SIGINT does to the program now), "QUIT"
//     closes the window as "Beenden" does
//
// Every message box is printed ("BOX <text>"); an error of "open" or "all" is printed as
// "ERROR <text>" with exit code 1.

#include "app/ChoseProg.h"
#include "app/Main.h"
#include "foundation/MirkFiles.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/FbEnvironment.h"
#include "platform/FbShutdown.h"
#include "platform/IBCConnection.h"
#include "platform/IBCQuery.h"
#include "platform/MessageBoxes.h"
#include "platform/UserFolders.h"
#include "tenants/TenantBackup.h"
#include "tenants/TenantRestore.h"
#include "tests/app/SorvikTestProgram.h"

#include <QApplication>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {
class TPrintedBoxes : public TMessageBoxService {
public:
    int Show(const TMessageRequest& request) override
    {
        std::printf("BOX %s\n", qPrintable(request.Text));
        std::fflush(stdout);
        return mrOk;
    }
};
void Print(const char* tag, const QString& text)
{
    std::printf("%s %s\n", tag, qPrintable(text));
    std::fflush(stdout);
}

void Open(const QString& file)
{
    TIBCConnection db;
    sorviktest::Connect(db, file);
    TIBCQuery q;
    q.SetConnection(&db);
    q.SetSQL(QStringLiteral("select MagicNo from SET_DB"));
    q.Open();
    Print("LOCK", qEnvironmentVariable("FIREBIRD_LOCK"));
    Print("OPEN", q.Fields(0).AsString());
    q.Close();
    db.Disconnect();
}

// Shows the main dialog of the program in ProgramFolder; the product chooser, its first
// modal window, gets the first product. False when the program ended at its start.
bool ShowWithTheFirstProduct(TMainDlg& dlg, const QString& programFolder)
{
    SetCommandLineParams({programFolder + QStringLiteral("/VelmoraSorvik")});
    QTimer chooser;
    QObject::connect(&chooser, &QTimer::timeout, [&chooser] {
        if (auto* choice = qobject_cast<TChoseProgDlg*>(QApplication::activeModalWidget())) {
            chooser.stop();
            choice->lbProgID->setCurrentRow(0);
            choice->btnNext->click();
        }
    });
    chooser.start(5);
    dlg.show();
    chooser.stop();
    return !dlg.Terminated();
}

// "Start", with the lines the tests read: "START", "LOG <log pane>", "DONE".
void PressStart(TMainDlg& dlg)
{
    std::printf("START\n");
    std::fflush(stdout);
    dlg.btnStartClick();
    std::printf("LOG %s\n", qPrintable(dlg.mLog->toPlainText()));
    std::printf("DONE\n");
    std::fflush(stdout);
}

void Repair(const QString& programFolder, const QString& file)
{
    TMainDlg dlg;
    if (!ShowWithTheFirstProduct(dlg, programFolder))
        throw Exception(QStringLiteral("Das Programm wurde beim Start beendet."));
    dlg.eDatabase->setText(file);
    dlg.btnStartClick();
    Print("LOG", dlg.mLog->toPlainText());
}

QString BackupAndRestore(const QString& file, const QString& backupFolder, const QString& restoreFolder)
{
    TTenant tenant;
    tenant.SetName(QFileInfo(file).completeBaseName());
    tenant.SetLocalDBFile(file);
    const QString archive = backupFolder + QStringLiteral("/Sicherung.zip");
    WriteTenantBackupArchive(archive, {{&tenant, TenantBackupManifest(tenant, {}, {}, {}, {})}}, {}, {}, {}, {});
    TRestoreTenants read = ReadBackupTenants(archive, restoreFolder, [](const QString& name) { return name; });
    if (read.size() != 1)
        throw Exception(QStringLiteral("Die Sicherung enthält %1 Mandanten.").arg(read.size()));
    ExtractBackupTenants(archive, {read.front().get()}, {});
    return read.front()->DestDir + u'/' + QFileInfo(file).fileName();
}

// A held copy goes on ("GO" on the standard input).
std::atomic<bool> gCopyReleased{false};

// The lines of the standard input: "GO", "STATE", "QUIT" (see the top of the file).
void Obey(const QByteArray& line, TMainDlg& dlg)
{
    if (line == "GO") {
        gCopyReleased = true;
    } else if (line == "STATE") {
        struct sigaction current {};
        sigaction(SIGINT, nullptr, &current);
        std::printf("SIGINT %s\n", current.sa_handler == SIG_IGN ? "IGNORED" : "TAKEN");
        std::fflush(stdout);
    } else if (line == "QUIT") {
        dlg.reject();
    }
}

// The program's main with the run started from its main loop, as a click on "Start" does.
int AsTheProgram(QApplication& app, const QString& programFolder, const QString& file, bool holdCopy)
{
    if (holdCopy)
        SetRepairCopyRunner([](const QString& source, const QString& target, const std::function<bool()>& aborted) {
            // The real copy, held before its first block (its temporary file made) until it is
            // stopped or let go, or for a minute.
            bool held = false;
            ForceCopyFileAbortable(source, target, true, [&] {
                if (!held) {
                    held = true;
                    std::printf("COPY\n");
                    std::fflush(stdout);
                    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                    while (!aborted() && !gCopyReleased && std::chrono::steady_clock::now() < until)
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return aborted();
            });
        });
    TMainDlg dlg;
    if (!ShowWithTheFirstProduct(dlg, programFolder))
        return 3;
    dlg.eDatabase->setText(file);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            input.setEnabled(false);
            return;
        }
        pending.append(buffer, got);
        for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            Obey(line, dlg);
        }
    });
    QObject::connect(&dlg, &QDialog::finished, &app, &QApplication::quit);
    QTimer::singleShot(0, &dlg, [&dlg] { PressStart(dlg); });
    const int code = app.exec();
    std::printf("END\n");
    std::fflush(stdout);
    return ExitCodeAfterEngineStop(code);
}

}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    PrepareEngineEnvironment();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    TPrintedBoxes boxes;
    SetMessageBoxService(&boxes);
    try {
        if (args.size() == 3 && args[1] == QLatin1String("open")) {
            Open(args[2]);
            return 0;
        }
        if (args.size() == 6 && args[1] == QLatin1String("all")) {
            Open(args[3]);
            Repair(args[2], args[3]);
            Print("RESTORED", BackupAndRestore(args[3], args[4], args[5]));
            return 0;
        }
    } catch (const Exception& e) {
        Print("ERROR", e.Message());
        return 1;
    }
    if ((args.size() == 4 || (args.size() == 5 && args[4] == QLatin1String("copy"))) &&
        args[1] == QLatin1String("program"))
        return AsTheProgram(app, args[2], args[3], args.size() == 5);
    if (args.size() != 3)
        return 2;
    TMainDlg dlg;
    if (!ShowWithTheFirstProduct(dlg, args[1]))
        return 3;
    dlg.eDatabase->setText(args[2]);
    PressStart(dlg);
    return 0;
}
