// The built program in a real X server (Xvfb), driven by keyboard through xdotool, as a
// user meets it: the program folder the build lays out, the Firebird client link beside
// the program, the demo tenant made by the demo tool: product chooser, main dialog,
// tenant chooser, "Start", "Fertig.", "Beenden".

#include "foundation/MirkIni.h"
#include "foundation/MirkPaths.h"
#include "platform/AnsiCodec.h"
#include "tests/app/SorvikTestProgram.h"
#include "tests/common/Screenshots.h"
#include "tests/common/TestFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>

using namespace sorviktest;

namespace {

// A picture of Display through xwd: the whole screen, or the window Id (true colour, 24 or
// 32 bits a pixel).
QImage GrabScreen(const QString& display, const QString& id = {})
{
    QProcess xwd;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    xwd.setProcessEnvironment(env);
    const QStringList which =
        id.isEmpty() ? QStringList{QStringLiteral("-root")} : QStringList{QStringLiteral("-id"), id};
    xwd.start(QStringLiteral("xwd"), which + QStringList{QStringLiteral("-silent")});
    if (!xwd.waitForFinished(30000)) {
        ADD_FAILURE() << "xwd did not end";
        return {};
    }
    const QByteArray data = xwd.readAllStandardOutput();
    if (data.size() < 100) {
        ADD_FAILURE() << "xwd: " << xwd.readAllStandardError().toStdString();
        return {};
    }
    auto field = [&data](int index) { return qFromBigEndian<quint32>(data.constData() + 4 * index); };
    const quint32 headerSize = field(0), width = field(4), height = field(5), byteOrder = field(7);
    const quint32 bitsPerPixel = field(11), bytesPerLine = field(12), colours = field(19);
    const qsizetype start = qsizetype(headerSize) + qsizetype(colours) * 12;
    // Depth 24 comes in four bytes a pixel or packed in three, as the server keeps it.
    const quint32 pixelBytes = bitsPerPixel / 8;
    if ((bitsPerPixel != 24 && bitsPerPixel != 32) || bytesPerLine < pixelBytes * width ||
        data.size() < start + qsizetype(bytesPerLine) * height) {
        ADD_FAILURE() << "unexpected screen format: " << bitsPerPixel << " bits, " << data.size() << " bytes";
        return {};
    }
    QImage image(int(width), int(height), QImage::Format_RGB32);
    for (quint32 y = 0; y < height; ++y) {
        const uchar* line = reinterpret_cast<const uchar*>(data.constData() + start + qsizetype(y) * bytesPerLine);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            const uchar* p = line + pixelBytes * x;
            // The colour is the low 24 bits of the pixel value, in the server's byte order.
            quint32 v = 0;
            for (quint32 i = 0; i < pixelBytes; ++i)
                v |= quint32(p[i]) << (8 * (byteOrder == 0 ? i : pixelBytes - 1 - i));
            out[x] = 0xff000000u | (v & 0xffffffu);
        }
    }
    return image;
}

// The title as xdotool's pattern: exactly the title, or the title followed by the
// application's title as the window system adds it to secondary windows ("Fehler — ...").
// A letter outside ASCII matches its bytes in the window name, whatever they are.
QString TitlePattern(const QString& title)
{
    QString pattern = QStringLiteral("^");
    for (const QChar c : title) {
        if (c.unicode() > 127)
            pattern += QStringLiteral(".{1,4}");
        else if (QStringLiteral(".^$*+?()[]{}|\\").contains(c))
            pattern += u'\\' + QString(c);
        else
            pattern += c;
    }
    return pattern + QStringLiteral("( .{1,4} .*)?$");
}

class XvfbTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty() ||
            QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            GTEST_SKIP() << "Xvfb or xdotool is missing (tools/install-deps.sh installs them)";
        Server.setProcessChannelMode(QProcess::SeparateChannels);
        Server.start(QStringLiteral("Xvfb"),
                     {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                      QStringLiteral("1024x768x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        ASSERT_TRUE(Server.waitForStarted());
        while (!Server.canReadLine() && Server.state() == QProcess::Running)
            Server.waitForReadyRead(1000);
        const QByteArray number = Server.readLine().trimmed();
        ASSERT_FALSE(number.isEmpty()) << Server.readAllStandardError().toStdString();
        Display = QStringLiteral(":") + QString::fromLatin1(number);
        Env = QProcessEnvironment::systemEnvironment();
        Env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        Env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        Env.insert(QStringLiteral("DISPLAY"), Display);
    }
    void TearDown() override
    {
        if (Program.state() != QProcess::NotRunning) {
            Program.kill();
            Program.waitForFinished(10000);
        }
        if (Server.state() != QProcess::NotRunning) {
            Server.terminate();
            if (!Server.waitForFinished(10000)) {
                Server.kill();
                Server.waitForFinished(10000);
            }
        }
    }

    // Runs xdotool with Args; its output.
    QString XDo(const QStringList& args)
    {
        QProcess p;
        p.setProcessEnvironment(Env);
        p.start(QStringLiteral("xdotool"), args);
        if (!p.waitForFinished(60000)) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "xdotool " << args.join(u' ').toStdString() << " did not end";
        }
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // Waits for the window of that exact title and gives it the keyboard. A search that
    // meets a window closing under it ends with an X error and finds nothing: it is repeated.
    QString FocusWindow(const QString& title)
    {
        QString id;
        for (QDeadlineTimer deadline(60000); id.isEmpty() && !deadline.hasExpired();)
            id = XDo({QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--onlyvisible"),
                      QStringLiteral("--name"), TitlePattern(title)})
                     .section(u'\n', 0, 0);
        if (!id.isEmpty())
            XDo({QStringLiteral("windowfocus"), QStringLiteral("--sync"), id});
        return id;
    }
    void Keys(const QStringList& keys)
    {
        QStringList args{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("80")};
        XDo(args + keys);
    }
    // The screen with Window on top. Without a window manager the server leaves a new
    // window's place on the screen black, though the window itself is painted: it is put in.
    QImage GrabScreenWith(const QString& window)
    {
        QPoint at;
        for (const QString& line : XDo({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
                                       .split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(QLatin1String("X=")))
                at.setX(line.mid(2).toInt());
            else if (line.startsWith(QLatin1String("Y=")))
                at.setY(line.mid(2).toInt());
        }
        QImage screen = GrabScreen(Display);
        const QImage picture = GrabScreen(Display, window);
        if (!screen.isNull() && !picture.isNull()) {
            QPainter painter(&screen);
            painter.drawImage(at, picture);
        }
        return screen;
    }
    // Starts the built program and waits for its product chooser; the chooser's window.
    QString StartProgram()
    {
        Program.setProcessEnvironment(Env);
        Program.setProcessChannelMode(QProcess::MergedChannels);
        if (IgnoreIntAtStart)
            Program.setChildProcessModifier([] { std::signal(SIGINT, SIG_IGN); });
        Program.start(QStringLiteral(SORVIK_PROGRAM), {});
        if (!Program.waitForStarted())
            return {};
        return FocusWindow(QStringLiteral("Velmora Sorvik"));
    }
    // Starts the built program and chooses the first product in its product chooser ("Weiter").
    void StartAndChooseTheFirstProduct()
    {
        const QString chooser = StartProgram();
        ASSERT_FALSE(chooser.isEmpty()) << Program.readAll().toStdString();
        XDo({QStringLiteral("mousemove"), QStringLiteral("--window"), chooser, QStringLiteral("80"),
             QStringLiteral("66"), QStringLiteral("click"), QStringLiteral("1")});
        Keys({QStringLiteral("Return")});
    }
    // The demo tenant as the run command makes it, with the built demo tool, in a fresh
    // tenant list; its database file.
    QString MakeDemoTenantWithTheDemoTool(const QString& tenantsIni)
    {
        QFile::remove(tenantsIni);
        const QString db = Dir.File(QStringLiteral("Dokumente/Demo-Mandant.fdb"));
        QDir().mkpath(Dir.File(QStringLiteral("Dokumente")));
        QProcess demo;
        demo.setProcessChannelMode(QProcess::MergedChannels);
        demo.start(QStringLiteral(SORVIK_DEMO_TOOL),
                   {QStringLiteral("tenant"), tenantsIni, QStringLiteral("Demo-Mandant"), db,
                    BuiltProgramDir() + QStringLiteral("/DWWExample.dat"),
                    DemoSource(QStringLiteral("DemoFaults.sql"))});
        EXPECT_TRUE(demo.waitForFinished(120000));
        EXPECT_EQ(demo.exitCode(), 0) << demo.readAll().toStdString();
        EXPECT_TRUE(HasDemoFaults(ReadDemoState(db)));
        return db;
    }
    // From the main dialog: "Mandant auswählen..." (three fields before "Start"), the first
    // tenant, OK, then "Start".
    void StartTheFirstTenant(const QString& mainTitle)
    {
        ASSERT_FALSE(FocusWindow(mainTitle).isEmpty());
        Keys({QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"), QStringLiteral("shift+Tab"),
              QStringLiteral("space")});
        const QString tenants = FocusWindow(QStringLiteral("Mandanten auswählen"));
        ASSERT_FALSE(tenants.isEmpty());
        XDo({QStringLiteral("mousemove"), QStringLiteral("--window"), tenants, QStringLiteral("60"),
             QStringLiteral("24"), QStringLiteral("click"), QStringLiteral("1")});
        Keys({QStringLiteral("Return")});
        // Back in the main dialog: on to "Start".
        ASSERT_FALSE(FocusWindow(mainTitle).isEmpty());
        Keys({QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space")});
    }

    QProcess Server;
    QProcess Program;
    // The program starts with SIGINT ignored, as a shell starts a background job.
    bool IgnoreIntAtStart = false;
    QString Display;
    QProcessEnvironment Env;
    TTestDir Dir;
};

TEST_F(XvfbTest, TheBuiltProgramRepairsTheDemoTenant)
{
    // The demo tenant as the run command makes it, with the built demo tool.
    const QString tenantsIni =
        IncludePath3(AppDataFile(QString(), QString()), QStringLiteral("Velmora/Demo-Warenwirtschaft"),
                     QStringLiteral("Tenants.ini"));
    const QString db = MakeDemoTenantWithTheDemoTool(tenantsIni);
    ASSERT_FALSE(HasFailure());
    // An existing tenant list is never touched.
    const QByteArray list = ReadAll(tenantsIni);
    QProcess demo;
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start(QStringLiteral(SORVIK_DEMO_TOOL),
               {QStringLiteral("tenant"), tenantsIni, QStringLiteral("Anders"), Dir.File(QStringLiteral("x.fdb")),
                BuiltProgramDir() + QStringLiteral("/DWWExample.dat"), DemoSource(QStringLiteral("DemoFaults.sql"))});
    ASSERT_TRUE(demo.waitForFinished(120000));
    EXPECT_EQ(ReadAll(tenantsIni), list);
    EXPECT_FALSE(QFile::exists(Dir.File(QStringLiteral("x.fdb"))));

    ASSERT_NO_FATAL_FAILURE(StartAndChooseTheFirstProduct());
    const QString mainTitle = QStringLiteral("Velmora Sorvik 1.0 für Demo-Warenwirtschaft");
    ASSERT_NO_FATAL_FAILURE(StartTheFirstTenant(mainTitle));
    const QString box = FocusWindow(QStringLiteral("Informationen"));
    ASSERT_FALSE(box.isEmpty());
    // The screen with the main dialog after the run and the box.
    const QImage screen = GrabScreenWith(box);
    EXPECT_FALSE(screen.isNull()) << "no picture of the screen";
    if (!screen.isNull())
        SaveScreenshot(screen, QStringLiteral("Xvfb-Fertig"));
    Keys({QStringLiteral("Return")});
    // "Beenden" by Escape ends the program.
    ASSERT_FALSE(FocusWindow(mainTitle).isEmpty());
    Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(Program.waitForFinished(60000)) << Program.readAll().toStdString();
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAll().toStdString();

    EXPECT_TRUE(IsMended(ReadDemoState(db)));
    EXPECT_TRUE(HasDemoFaults(ReadDemoState(db + QStringLiteral(".copy"))));
    const QString log = AnsiToString(ReadAll(IncludePath3(
        AppDataFile(QString(), QString()), QStringLiteral("Velmora/Sorvik"), QStringLiteral("Sorvik.log"))));
    EXPECT_TRUE(log.contains(QStringLiteral("DB=") + db));
    EXPECT_TRUE(log.contains(QStringLiteral("UpdatePending=F")));
    TMirkIni settings(IncludePath3(AppDataFile(QString(), QString()), QStringLiteral("Velmora/Sorvik/DWW"),
                                   QStringLiteral("Settings.ini")));
    EXPECT_EQ(settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Database"), QString()), db);
}

// SIGTERM (a desktop's logout) while "Fertig." is shown, the engine loaded: the box closes,
// the main loop ends, the window stores the file name, and the program ends with 143.
TEST_F(XvfbTest, SigtermEndsTheProgramAfterARun)
{
    const QString db = MakeDemoTenantWithTheDemoTool(IncludePath3(AppDataFile(QString(), QString()),
                                                                  QStringLiteral("Velmora/Demo-Warenwirtschaft"),
                                                                  QStringLiteral("Tenants.ini")));
    ASSERT_FALSE(HasFailure());
    ASSERT_NO_FATAL_FAILURE(StartAndChooseTheFirstProduct());
    ASSERT_NO_FATAL_FAILURE(StartTheFirstTenant(QStringLiteral("Velmora Sorvik 1.0 für Demo-Warenwirtschaft")));
    ASSERT_FALSE(FocusWindow(QStringLiteral("Informationen")).isEmpty()) << Program.readAll().toStdString();

    ::kill(static_cast<pid_t>(Program.processId()), SIGTERM);
    ASSERT_TRUE(Program.waitForFinished(10000)) << "still running 10 s after SIGTERM";
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 143) << Program.readAll().toStdString();
    TMirkIni settings(IncludePath3(AppDataFile(QString(), QString()), QStringLiteral("Velmora/Sorvik/DWW"),
                                   QStringLiteral("Settings.ini")));
    EXPECT_EQ(settings.ReadString(QStringLiteral("Settings"), QStringLiteral("Database"), QString()), db);
    EXPECT_TRUE(IsMended(ReadDemoState(db)));
}

// Started as a shell starts a background job ("bash tools/run.sh &" in a script: SIGINT
// ignored): SIGINT while "Fertig." is shown does nothing, the box and "Beenden" end the
// program normally.
TEST_F(XvfbTest, AnIgnoredSigintDoesNothingAfterARun)
{
    const QString db = MakeDemoTenantWithTheDemoTool(IncludePath3(AppDataFile(QString(), QString()),
                                                                  QStringLiteral("Velmora/Demo-Warenwirtschaft"),
                                                                  QStringLiteral("Tenants.ini")));
    ASSERT_FALSE(HasFailure());
    IgnoreIntAtStart = true;
    const QString mainTitle = QStringLiteral("Velmora Sorvik 1.0 für Demo-Warenwirtschaft");
    ASSERT_NO_FATAL_FAILURE(StartAndChooseTheFirstProduct());
    ASSERT_NO_FATAL_FAILURE(StartTheFirstTenant(mainTitle));
    ASSERT_FALSE(FocusWindow(QStringLiteral("Informationen")).isEmpty()) << Program.readAll().toStdString();

    for (int i = 0; i < 3; ++i)
        ::kill(static_cast<pid_t>(Program.processId()), SIGINT);
    Keys({QStringLiteral("Return")});
    ASSERT_FALSE(FocusWindow(mainTitle).isEmpty()) << Program.readAll().toStdString();
    Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(Program.waitForFinished(60000)) << Program.readAll().toStdString();
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAll().toStdString();
    EXPECT_TRUE(IsMended(ReadDemoState(db)));
}

// The tool's settings folder cannot be made (a file has its name): the program shows the
// error in its error box, shows its window prepared all the same and ends normally.
TEST_F(XvfbTest, AnErrorAtStartUpIsShownAndTheProgramGoesOn)
{
    const QString settingsDir =
        IncludePath3(AppDataFile(QString(), QString()), QStringLiteral("Velmora/Sorvik"), QStringLiteral("DWW"));
    QDir(settingsDir).removeRecursively();
    QDir().mkpath(ExtractFilePath(settingsDir));
    {
        QFile file(settingsDir);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("kein Ordner");
    }
    ASSERT_NO_FATAL_FAILURE(StartAndChooseTheFirstProduct());
    ASSERT_FALSE(FocusWindow(QStringLiteral("Fehler")).isEmpty()) << Program.readAll().toStdString();
    Keys({QStringLiteral("Return")});
    // The window is prepared all the same: it carries its caption.
    const QString main = FocusWindow(QStringLiteral("Velmora Sorvik 1.0 für Demo-Warenwirtschaft"));
    ASSERT_FALSE(main.isEmpty()) << Program.readAll().toStdString();
    const QImage screen = GrabScreenWith(main);
    EXPECT_FALSE(screen.isNull()) << "no picture of the screen";
    if (!screen.isNull())
        SaveScreenshot(screen, QStringLiteral("Xvfb-Startfehler"));
    Keys({QStringLiteral("Escape")});
    // Storing the file name at the end meets the same file: its error box asks to try
    // again; "Abbrechen" (Escape) gives up, and the program ends.
    ASSERT_FALSE(FocusWindow(QStringLiteral("Fehler")).isEmpty());
    Keys({QStringLiteral("Escape")});
    ASSERT_TRUE(Program.waitForFinished(60000)) << Program.readAll().toStdString();
    EXPECT_EQ(Program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAll().toStdString();
    QFile::remove(settingsDir);
}

// A relative XDG_RUNTIME_DIR is ignored before Qt starts, which would make the folder
// relative to the current one: every program leaves its current folder as it was.
TEST_F(XvfbTest, ARelativeRuntimeFolderLeavesTheCurrentFolderAlone)
{
    const QString current = Dir.File(QStringLiteral("aktuell"));
    ASSERT_TRUE(QDir().mkpath(current));
    Env.insert(QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("relrun"));
    Program.setWorkingDirectory(current);
    ASSERT_FALSE(StartProgram().isEmpty()) << Program.readAll().toStdString();
    Keys({QStringLiteral("Escape")});  // no product: the program ends
    ASSERT_TRUE(Program.waitForFinished(60000)) << Program.readAll().toStdString();
    EXPECT_EQ(Program.exitCode(), 0) << Program.readAll().toStdString();
    // The demo tool and the kill test's child without arguments end after their start.
    for (const char* tool : {SORVIK_DEMO_TOOL, REPAIR_RUN_CHILD}) {
        QProcess child;
        child.setProcessEnvironment(Env);
        child.setWorkingDirectory(current);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QString::fromLocal8Bit(tool), {});
        ASSERT_TRUE(child.waitForFinished(60000)) << tool;
        EXPECT_EQ(child.exitCode(), 2) << tool << ": " << child.readAll().toStdString();
    }
    EXPECT_EQ(QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
