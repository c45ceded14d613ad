// A repair run killed at any moment (kill -9 of a real child process) leaves the original
// database untouched or marked as being updated, and never a half copy under a ".copy"
// name. The child runs "Start" of the real main dialog; the test kills it at points it
// sees from outside: the start, the copy's temporary file, the mark in the updater's log,
// a script running.
//
// SIGTERM and SIGINT (a desktop's logout, kill, Ctrl+C) end the program within seconds
// once the embedded engine runs in it: idle after a run, during the copy, during a
// script. A run in progress ends as a failed run, and the database stays sound. A program
// started with SIGINT ignored (a shell's background job) keeps ignoring it all the while,
// and SIGTERM still ends it.

#include "app/InfoDlg.h"
#include "foundation/MirkIni.h"
#include "platform/AnsiCodec.h"
#include "tests/app/SorvikTestProgram.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>

using namespace sorviktest;

namespace {

// The demo tenant with enough rows that the copy and the long script take a while.
// Starts the repair tool's child program with Args. The child may be killed inside the
// engine: its lock files are its own, so whatever it leaves held cannot stall this test when
// it opens the database afterwards.
// With IgnoreInt the child starts with SIGINT ignored, as a shell starts a background job.
bool StartChild(QProcess& child, const TTestDir& dir, const QStringList& args, bool ignoreInt = false)
{
    child.setProcessChannelMode(QProcess::MergedChannels);
    if (ignoreInt)
        child.setChildProcessModifier([] { std::signal(SIGINT, SIG_IGN); });
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), dir.File(QStringLiteral("child-lock")));
    QDir().mkpath(dir.File(QStringLiteral("child-lock")));
    child.setProcessEnvironment(environment);
    child.start(QStringLiteral(REPAIR_RUN_CHILD), args);
    return child.waitForStarted();
}

// Waits up to 10 s for the child to end after it was asked to; one still running then is
// killed. Whether it ended by itself; what it wrote meanwhile goes to Output.
bool EndsWithinSeconds(QProcess& child, QByteArray& output)
{
    const bool ended = child.waitForFinished(10000);
    if (!ended) {
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        child.waitForFinished(60000);
    }
    output += child.readAll();
    return ended;
}

QString BigDemoTenant(const TTestDir& dir)
{
    static QString made;
    static TTestDir keep;
    if (made.isEmpty()) {
        made = keep.File(QStringLiteral("gross.fdb"));
        MakeDemoTenant(made);
        RunSql(made,
               QStringLiteral("create table Fuellung (ID integer not null primary key, Text varchar(2000));\n"
                              "commit;\n"
                              "set term ^ ;\n"
                              "execute block as declare i integer = 0; begin\n"
                              "  while (i < 15000) do begin\n"
                              "    insert into Fuellung (ID, Text) values (:i, lpad('', 2000, 'Lagerfach ' || :i));\n"
                              "    i = i + 1;\n"
                              "  end\n"
                              "end^\n"
                              "set term ; ^\n"
                              "commit;\n"));
    }
    const QString file = dir.File(QStringLiteral("Mandant/Firma.fdb"));
    QDir().mkpath(dir.File(QStringLiteral("Mandant")));
    QFile::copy(made, file);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner);
    return file;
}

// The demo's repairs with a long script in between.
QByteArray RepairScriptWithALongStep()
{
    const QByteArray sep(150, '=');
    return sep +
           "\r\nName=Bestand\r\n[SQL]\r\n"
           "update Artikel a set a.Bestand = coalesce((select sum(l.Menge) from Lagerbewegung l "
           "where l.ArtikelID = a.ID), 0);\r\n" +
           sep +
           "\r\nName=Lang\r\n[SQL]\r\n"
           "update Fuellung set Text = reverse(Text);\r\n"
           "update Fuellung set Text = upper(Text);\r\n" +
           sep +
           "\r\nName=Verwaist\r\n[SQL]\r\n"
           "delete from Lagerbewegung l where not exists (select 1 from Artikel a where a.ID = l.ArtikelID);\r\n";
}

// The start of every test here: the program folder with Script among the repair scripts, a
// copy of the big demo tenant, and no log of an earlier run.
class TRepairChildFixture : public ::testing::Test {
protected:
    void TearDown() override { SetCommandLineParams({}); }
    void Prepare(const QByteArray& script)
    {
        ProgDir = Dir.File(QStringLiteral("Programm"));
        LayOutProgramFolder(ProgDir, script);
        Db = BigDemoTenant(Dir);
        Folder = QFileInfo(Db).absolutePath();
        Info.emplace();
        LogFile = Info->GetPrivateAppDataDir(QStringLiteral("Sorvik.log"));
        QFile::remove(LogFile);
    }
    TTestDir Dir;
    std::optional<TInfoDlg> Info;  // made once the program folder is laid out
    QString ProgDir, Db, Folder, LogFile;
};

enum class TKillPoint { AtStart, DuringCopy, AfterMark, DuringScript };

struct TKillCase {
    const char* Name;
    TKillPoint Point;
};

class RepairKillTest : public TRepairChildFixture, public ::testing::WithParamInterface<TKillCase> {};

bool HiddenCopyTempExists(const QString& folder)
{
    const QStringList entries = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : entries)
        if (name.startsWith(QStringLiteral(".")) && name.contains(QStringLiteral(".copy.tmp")))
            return true;
    return false;
}

TEST_P(RepairKillTest, LeavesTheOriginalUntouchedOrMarkedAndNoHalfCopy)
{
    const TKillCase c = GetParam();
    Prepare(RepairScriptWithALongStep());

    QProcess child;
    ASSERT_TRUE(StartChild(child, Dir, {ProgDir, Db}));

    auto logHas = [this](const char* text) { return AnsiToString(ReadAll(LogFile)).contains(QString::fromUtf8(text)); };
    QByteArray output;
    bool hit = false;
    QElapsedTimer clock;
    clock.start();
    while (child.state() == QProcess::Running && clock.elapsed() < 120000) {
        child.waitForReadyRead(1);
        output += child.readAll();
        switch (c.Point) {
        case TKillPoint::AtStart: hit = output.contains("START\n"); break;
        case TKillPoint::DuringCopy: hit = HiddenCopyTempExists(Folder); break;
        case TKillPoint::AfterMark: hit = logHas("UpdatePending=T"); break;
        case TKillPoint::DuringScript: hit = logHas("Execute Script Lang"); break;
        }
        if (hit) {
            ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
            break;
        }
    }
    child.waitForFinished(60000);
    output += child.readAll();
    const bool completed = output.contains("DONE\n");
    std::printf("kill point %s: %s\n", c.Name, hit && !completed ? "killed there" : "run ended first");

    // No half copy under a ".copy" name: every copy is a whole database as it was.
    const QStringList copies = QDir(Folder).entryList({QStringLiteral("*.copy")}, QDir::Files);
    EXPECT_LE(copies.size(), 1);
    for (const QString& name : copies) {
        EXPECT_EQ(QFileInfo(Folder + QStringLiteral("/") + name).size(), QFileInfo(Db).size());
        const TDemoState copy = ReadDemoState(Folder + QStringLiteral("/") + name);
        EXPECT_TRUE(HasDemoFaults(copy)) << name.toStdString();
        EXPECT_FALSE(copy.Pending);
    }
    // The original opens, and is either as it was or marked as being updated.
    const TDemoState state = ReadDemoState(Db);
    const bool untouched = HasDemoFaults(state) && !state.Pending;
    if (completed) {
        EXPECT_FALSE(state.Pending);
    } else {
        EXPECT_TRUE(untouched || state.Pending) << "stock " << state.Stock.value(1) << " pending " << state.Pending;
    }
    // A marked original has its copy, the backup to put back.
    if (state.Pending) {
        EXPECT_EQ(copies.size(), 1);
    }
    if (c.Point == TKillPoint::DuringScript && hit && !completed) {
        EXPECT_TRUE(state.Pending);
    }
}

INSTANTIATE_TEST_SUITE_P(KillPoints, RepairKillTest,
                         ::testing::Values(TKillCase{"AtStart", TKillPoint::AtStart},
                                           TKillCase{"DuringCopy", TKillPoint::DuringCopy},
                                           TKillCase{"AfterMark", TKillPoint::AfterMark},
                                           TKillCase{"DuringScript", TKillPoint::DuringScript}),
                         [](const ::testing::TestParamInfo<TKillCase>& param) {
                             return std::string(param.param.Name);
                         });

// The demo's stock repair, then a script that changes a stock and goes on for minutes in a
// loop of its own.
QByteArray RepairScriptWithASlowStatement()
{
    const QByteArray sep(150, '=');
    return sep +
           "\r\nName=Bestand\r\n[SQL]\r\n"
           "update Artikel a set a.Bestand = coalesce((select sum(l.Menge) from Lagerbewegung l "
           "where l.ArtikelID = a.ID), 0);\r\n" +
           sep +
           "\r\nName=Lang\r\n[SQL]\r\n"
           "update Artikel set Bestand = -1000 where ID = 2;\r\n"
           "set term ^ ;\r\n"
           "execute block as declare i bigint = 0; begin\r\n"
           "  while (i < 100000000000) do i = i + 1;\r\n"
           "end^\r\n"
           "set term ; ^\r\n";
}

// What the engine's own validation (gfix -v -full) finds in the file: nothing (empty) when
// it is sound, else its exit code and output.
QString ValidationFindings(const QString& file)
{
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                        QStringLiteral("SYSDBA"), file});
    if (!gfix.waitForFinished(120000))
        return QStringLiteral("gfix did not end");
    const QString output = QString::fromUtf8(gfix.readAll()).trimmed();
    return gfix.exitCode() == 0 ? output : QStringLiteral("exit code %1: %2").arg(gfix.exitCode()).arg(output);
}

enum class TSignalPoint { AfterRun, DuringCopy, DuringScript };

struct TSignalCase {
    const char* Name;
    int Signal;
    TSignalPoint Point;
};

class RepairSignalTest : public TRepairChildFixture, public ::testing::WithParamInterface<TSignalCase> {};

TEST_P(RepairSignalTest, EndsTheProgramWithinSecondsAndLeavesTheDatabaseSound)
{
    const TSignalCase c = GetParam();
    Prepare(c.Point == TSignalPoint::DuringScript ? RepairScriptWithASlowStatement() : QByteArray());

    QProcess child;
    QStringList args{QStringLiteral("program"), ProgDir, Db};
    if (c.Point == TSignalPoint::DuringCopy)
        args << QStringLiteral("copy");
    ASSERT_TRUE(StartChild(child, Dir, args));

    QByteArray output;
    bool reached = false;
    QElapsedTimer clock;
    clock.start();
    while (!reached && child.state() == QProcess::Running && clock.elapsed() < 120000) {
        child.waitForReadyRead(1);
        output += child.readAll();
        switch (c.Point) {
        case TSignalPoint::AfterRun: reached = output.contains("DONE\n"); break;
        case TSignalPoint::DuringCopy: reached = output.contains("COPY\n"); break;
        case TSignalPoint::DuringScript:
            reached = AnsiToString(ReadAll(LogFile)).contains(QStringLiteral("Execute Script Lang"));
            break;
        }
    }
    ASSERT_TRUE(reached) << output.toStdString();
    if (c.Point == TSignalPoint::DuringCopy) {
        EXPECT_TRUE(HiddenCopyTempExists(Folder)) << "the copy has not begun";
    }
    ::kill(static_cast<pid_t>(child.processId()), c.Signal);
    ASSERT_TRUE(EndsWithinSeconds(child, output)) << "still running 10 s after the signal\n" << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    // As a shell reports a program that the signal ended: 143 for SIGTERM, 130 for SIGINT.
    EXPECT_EQ(child.exitCode(), 128 + c.Signal) << output.toStdString();
    // The main loop ended and the window's end stored the file name, as at any end.
    EXPECT_TRUE(output.contains("END\n")) << output.toStdString();
    TMirkIni settings(Info->GetPrivateAppDataDir(QStringLiteral("DWW/Settings.ini")));
    EXPECT_EQ(settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Database"), QString()), Db);

    const QStringList copies = QDir(Folder).entryList({QStringLiteral("*.copy")}, QDir::Files);
    const TDemoState state = ReadDemoState(Db);
    switch (c.Point) {
    case TSignalPoint::AfterRun:
        EXPECT_TRUE(IsMended(state));
        EXPECT_EQ(copies.size(), 1);
        break;
    case TSignalPoint::DuringCopy:
        // The copy stopped: nothing under its name, no temporary file, the original as it was.
        EXPECT_TRUE(copies.isEmpty()) << copies.join(u' ').toStdString();
        EXPECT_FALSE(HiddenCopyTempExists(Folder));
        EXPECT_TRUE(HasDemoFaults(state));
        EXPECT_FALSE(state.Pending);
        break;
    case TSignalPoint::DuringScript: {
        // As a failed script leaves it: marked, the scripts before it committed, the
        // failing one's change rolled back; its whole copy beside it.
        EXPECT_TRUE(state.Pending);
        EXPECT_EQ(state.Stock.value(1), 14);
        EXPECT_EQ(state.Stock.value(2), 37);
        ASSERT_EQ(copies.size(), 1);
        const TDemoState copy = ReadDemoState(Folder + QStringLiteral("/") + copies[0]);
        EXPECT_TRUE(HasDemoFaults(copy));
        EXPECT_FALSE(copy.Pending);
        break;
    }
    }
    EXPECT_EQ(ValidationFindings(Db), QString());
}

INSTANTIATE_TEST_SUITE_P(Signals, RepairSignalTest,
                         ::testing::Values(TSignalCase{"TermAfterRun", SIGTERM, TSignalPoint::AfterRun},
                                           TSignalCase{"TermDuringCopy", SIGTERM, TSignalPoint::DuringCopy},
                                           TSignalCase{"TermDuringScript", SIGTERM, TSignalPoint::DuringScript},
                                           TSignalCase{"IntDuringScript", SIGINT, TSignalPoint::DuringScript}),
                         [](const ::testing::TestParamInfo<TSignalCase>& param) {
                             return std::string(param.param.Name);
                         });

// The demo's repairs after a script that takes three seconds of the clock, whatever the
// machine's speed.
QByteArray DemoRepairScriptAfterAWait()
{
    // The demo's file begins with the byte order mark of UTF-8, which stays in front.
    const QByteArray demo = ReadAll(DemoSource(QStringLiteral("SorvikDWW.sql")));
    const QByteArray sep(150, '=');
    return demo.left(3) + sep +
           "\r\nName=Warten\r\n[SQL]\r\n"
           "set term ^ ;\r\n"
           "execute block as declare t timestamp; begin\r\n"
           "  t = dateadd(3 second to cast('now' as timestamp));\r\n"
           "  while (cast('now' as timestamp) < t) do t = t;\r\n"
           "end^\r\n"
           "set term ; ^\r\n" +
           demo.mid(3);
}

// After the run, during the copy or during a script: SIGINT, sent again and again, does
// nothing to a program started ignoring it. The run says "Fertig.", the program goes on,
// and it ends normally when its window is closed, or with 143 on SIGTERM.
struct TIgnoredCase {
    const char* Name;
    TSignalPoint Point;
    int End;  // 0: the window is closed; else the signal that ends the program
};

class RepairIgnoredSignalTest : public TRepairChildFixture, public ::testing::WithParamInterface<TIgnoredCase> {};

TEST_P(RepairIgnoredSignalTest, SigintDoesNothingAndTheRunCompletes)
{
    const TIgnoredCase c = GetParam();
    Prepare(c.Point == TSignalPoint::DuringScript ? DemoRepairScriptAfterAWait() : QByteArray());

    QProcess child;
    QStringList args{QStringLiteral("program"), ProgDir, Db};
    if (c.Point == TSignalPoint::DuringCopy)
        args << QStringLiteral("copy");
    ASSERT_TRUE(StartChild(child, Dir, args, true));
    const auto pid = static_cast<pid_t>(child.processId());
    auto duringTheWait = [this] {
        const QString log = AnsiToString(ReadAll(LogFile));
        return log.contains(QStringLiteral("Execute Script Warten")) &&
               !log.contains(QStringLiteral("Execute Script Lagerbest"));
    };

    QByteArray output;
    int sentAtThePoint = 0;
    QElapsedTimer clock;
    clock.start();
    while (!output.contains("DONE\n") && child.state() == QProcess::Running && clock.elapsed() < 120000) {
        child.waitForReadyRead(5);
        output += child.readAll();
        switch (c.Point) {
        case TSignalPoint::AfterRun: break;
        case TSignalPoint::DuringCopy:
            if (output.contains("COPY\n") && sentAtThePoint == 0) {
                EXPECT_TRUE(HiddenCopyTempExists(Folder)) << "the copy has not begun";
                for (; sentAtThePoint < 3; ++sentAtThePoint)
                    ::kill(pid, SIGINT);
                child.write("GO\n");
            }
            break;
        case TSignalPoint::DuringScript:
            if (duringTheWait()) {
                ::kill(pid, SIGINT);
                if (duringTheWait())
                    ++sentAtThePoint;
            }
            break;
        }
    }
    output += child.readAll();
    ASSERT_TRUE(output.contains("DONE\n")) << output.toStdString();
    if (c.Point == TSignalPoint::AfterRun) {
        for (; sentAtThePoint < 3; ++sentAtThePoint)
            ::kill(pid, SIGINT);
    }
    EXPECT_GT(sentAtThePoint, 0) << "no SIGINT reached the program at the point";
    EXPECT_TRUE(output.contains("Fertig.")) << output.toStdString();

    // Still running, still ignoring SIGINT.
    child.write("STATE\n");
    while (!output.contains("SIGINT ") && child.state() == QProcess::Running && child.waitForReadyRead(60000))
        output += child.readAll();
    EXPECT_TRUE(output.contains("SIGINT IGNORED\n")) << output.toStdString();

    if (c.End == 0)
        child.write("QUIT\n");
    else
        ::kill(pid, c.End);
    ASSERT_TRUE(EndsWithinSeconds(child, output)) << "still running 10 s after the end was asked for\n"
                                                  << output.toStdString();
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), c.End == 0 ? 0 : 128 + c.End) << output.toStdString();
    EXPECT_TRUE(output.contains("END\n")) << output.toStdString();

    EXPECT_TRUE(IsMended(ReadDemoState(Db)));
    const QStringList copies = QDir(Folder).entryList({QStringLiteral("*.copy")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_TRUE(HasDemoFaults(ReadDemoState(Folder + QStringLiteral("/") + copies[0])));
    EXPECT_EQ(ValidationFindings(Db), QString());
}

INSTANTIATE_TEST_SUITE_P(Signals, RepairIgnoredSignalTest,
                         ::testing::Values(TIgnoredCase{"IntAfterRun", TSignalPoint::AfterRun, 0},
                                           TIgnoredCase{"IntDuringCopy", TSignalPoint::DuringCopy, 0},
                                           TIgnoredCase{"IntDuringScript", TSignalPoint::DuringScript, 0},
                                           TIgnoredCase{"IntThenTermAfterRun", TSignalPoint::AfterRun, SIGTERM}),
                         [](const ::testing::TestParamInfo<TIgnoredCase>& param) {
                             return std::string(param.param.Name);
                         });

}  // namespace
