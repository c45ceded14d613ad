#include "foundation/SingleInstance.h"

#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/NamedEvent.h"
#include "platform/OsError.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QMainWindow>
#include <QProcess>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString UniqueName()
{
    return QStringLiteral("Guard Test ") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A program's main dialog, known to the guard by its class name.
class TMainDlg : public QWidget {
    Q_OBJECT
};

std::unique_ptr<QWidget> Shown(std::unique_ptr<QWidget> w, const QString& title)
{
    w->setWindowTitle(title);
    w->resize(200, 100);
    w->show();
    return w;
}

std::unique_ptr<QWidget> MainWindow(const QString& title)
{
    return Shown(std::make_unique<TMainDlg>(), title);
}

// Another window of this process is the active one, and Window lies in the task bar.
void MinimiseAndActivateOther(QWidget& window, QWidget& other)
{
    window.setWindowState(Qt::WindowMinimized);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &other; }, 5000));
}

bool Raised(const QWidget& window)
{
    return !(window.windowState() & Qt::WindowMinimized) && QApplication::activeWindow() == &window;
}

// A copy of this test program running one of the child tests below, with this
// process's runtime folder (the test main gives every process a folder of its own).
class TChild {
public:
    TChild(const QString& test, const QString& name)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("GUARD_TEST_NAME"), name);
        env.insert(QStringLiteral("GUARD_TEST_TMPDIR"), qEnvironmentVariable("TMPDIR"));
        Process.setProcessEnvironment(env);
        Process.setProcessChannelMode(QProcess::MergedChannels);
        Process.start(QCoreApplication::applicationFilePath(),
                      {QStringLiteral("--gtest_filter=SingleInstanceChild.") + test});
    }
    ~TChild()
    {
        if (Process.state() != QProcess::NotRunning) {
            Process.kill();
            Process.waitForFinished(10000);
        }
    }
    // Runs this process's event loop until the child ends (the holder must answer it).
    bool FinishWithEvents()
    {
        QEventLoop loop;
        QObject::connect(&Process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        if (Process.state() != QProcess::NotRunning)
            loop.exec();
        return Process.state() == QProcess::NotRunning && Process.exitStatus() == QProcess::NormalExit &&
               Process.exitCode() == 0;
    }
    bool WaitForOutput(const QByteArray& text)
    {
        QDeadlineTimer deadline(60000);
        while (!Output.contains(text) && !deadline.hasExpired()) {
            if (!Process.waitForReadyRead(1000) && Process.state() == QProcess::NotRunning)
                break;
            Output += Process.readAll();
        }
        return Output.contains(text);
    }
    std::string Log() { return (Output + Process.readAll()).toStdString(); }

    QProcess Process;
    QByteArray Output;
};

QString ChildName()
{
    const QString name = qEnvironmentVariable("GUARD_TEST_NAME");
    if (!name.isEmpty())
        setenv("TMPDIR", qgetenv("GUARD_TEST_TMPDIR").constData(), 1);
    return name;
}

}  // namespace

// ---- child processes ------------------------------------------------------------------

TEST(SingleInstanceChild, CheckTakenName)
{
    const QString name = ChildName();
    if (name.isEmpty())
        GTEST_SKIP() << "only as a child of the SingleInstance tests";
    EXPECT_FALSE(CheckSingleInstance(name, QStringLiteral("MANDANT alpha"), true));
}

TEST(SingleInstanceChild, HoldName)
{
    const QString name = ChildName();
    if (name.isEmpty())
        GTEST_SKIP() << "only as a child of the SingleInstance tests";
    ASSERT_TRUE(CheckSingleInstance(name, QStringLiteral("Kind"), false));
    std::printf("HELD\n");
    std::fflush(stdout);
    // Ended by the parent with SIGKILL; the limit only guards against a lost parent.
    QThread::sleep(60);
}

// ---- one process ------------------------------------------------------------------------

TEST(SingleInstance, OneNameOneHolderAndTheOwnWindowComesForward)
{
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto main = MainWindow(QStringLiteral("MirkTest – Mandant Alpha"));
    // Only the class counts: an object name of "TMainDlg" makes no main window.
    auto named = Shown(std::make_unique<QWidget>(), QStringLiteral("MirkTest – Mandant Alpha, benannt"));
    named->setObjectName(QStringLiteral("TMainDlg"));
    QWidget other;
    other.setWindowTitle(QStringLiteral("MirkTest Mandant Alpha, kein Hauptfenster"));
    MinimiseAndActivateOther(*main, other);
    named->setWindowState(Qt::WindowMinimized);

    // "\", "," and "+" do not count: the two names are one. Holding it brings the own
    // main window to the front, whatever its title.
    ASSERT_TRUE(CheckSingleInstance(QStringLiteral("A\\B,C+D ") + uuid, QStringLiteral("Beta"), false));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Raised(*main); }, 5000));
    auto blank = MainWindow(QStringLiteral("   "));
    blank->setWindowState(Qt::WindowMinimized);
    MinimiseAndActivateOther(*main, other);
    EXPECT_FALSE(CheckSingleInstance(QStringLiteral("ABCD ") + uuid, QStringLiteral("mandant alpha"), false));
    QTest::qWait(50);
    EXPECT_FALSE(Raised(*main)) << "without ActivateOther no window changes";

    // A check does not nest: the own window with the text in other case comes forward,
    // the blank-titled one and the one of another name stay where they are.
    EXPECT_FALSE(CheckSingleInstance(QStringLiteral("ABCD ") + uuid, QStringLiteral("mandant alpha"), true));
    EXPECT_TRUE(QTest::qWaitFor([&] { return Raised(*main); }, 5000));
    EXPECT_TRUE(blank->windowState() & Qt::WindowMinimized);
    EXPECT_TRUE(named->windowState() & Qt::WindowMinimized);

    ReleaseSingleInstance();
    EXPECT_TRUE(CheckSingleInstance(QStringLiteral("ABCD ") + uuid, QStringLiteral("x"), false));
    EXPECT_TRUE(CheckSingleInstance(UniqueName(), QStringLiteral("x"), false)) << "another name is free";
    ReleaseSingleInstance();
}

TEST(SingleInstance, EmptyNameIsRefused)
{
    EXPECT_EQ(MessageOf<EAssertionFailed>([] { CheckSingleInstance(QStringLiteral("\\,+"), QString(), false); }),
              QStringLiteral("An empty UniqueAppName is not allowed"));
}

// Without a runtime folder (su, cron, ssh without a session) another account may plant
// files in the shared temporary folder: the lock of a user's tenant stays theirs. Both
// accounts are unprivileged (root could open the planted file anyway).
TEST(SingleInstance, AnotherAccountCannotPlantTheLock)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as two other users";
    constexpr uid_t userId = OtherUserId - 1;
    const TTestDir dir;
    const QString temp = dir.File(QStringLiteral("tmp"));
    const QString cache = dir.File(QStringLiteral("cache"));
    QDir().mkpath(temp);
    QDir().mkpath(cache);
    ASSERT_EQ(::chmod(Native(temp).constData(), 01777), 0);  // shared like /tmp
    ASSERT_EQ(::chown(Native(cache).constData(), userId, OtherGroupId), 0);
    LetOtherUserReach(temp);
    const TEnvironmentScope env({{"XDG_RUNTIME_DIR", nullptr},
                                 {"TMPDIR", Native(temp).constData()},
                                 {"XDG_CACHE_HOME", Native(cache).constData()},
                                 {"HOME", Native(cache).constData()}});
    const QString name = UniqueName();
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex());
    const QString user = QString::number(userId);
    // Every name the user's lock had or could have in that folder, taken first: the folders
    // Qt and the temporary folder use, and the lock file itself in the shared folder.
    const QByteArray planted = RunAsOtherUser([&] {
        QByteArray result;
        // Qt names its fallback runtime folder by the account's name, which this one lacks.
        for (const QString& folder : {QStringLiteral("/runtime-"), QStringLiteral("/velmora-") + user})
            result += ::mkdir(Native(temp + folder).constData(), 0755) == 0 ? "d" : "-";
        const QString lock = temp + QStringLiteral("/velmora-instance-") + hash + QStringLiteral(".lock");
        const int fd = ::open(Native(lock).constData(), O_RDWR | O_CREAT, 0644);
        result += fd >= 0 ? "f" : "-";
        if (fd >= 0)
            ::close(fd);
        return result;
    });
    ASSERT_EQ(planted, QByteArray("ddf"));
    const QByteArray answer = RunAsOtherUser(
        [&] {
            try {
                QByteArray result = CheckSingleInstance(name, QStringLiteral("x"), false) ? "frei" : "belegt";
                result += CheckSingleInstance(name, QStringLiteral("x"), false) ? ",frei" : ",belegt";
                ReleaseSingleInstance();
                return result;
            } catch (const Exception& e) {
                return e.Message().toUtf8();
            }
        },
        userId, OtherGroupId);
    EXPECT_EQ(answer, QByteArray("frei,belegt"));
}

// In a temporary folder that others can write without the sticky bit, another account could
// move the lock's folder away and a second process would take the name anew: such a
// folder is not used, and the name stays taken.
TEST(SingleInstance, AFolderOpenToOthersCannotSplitTheLock)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as a second user";
    const TTestDir dir;
    const QString temp = dir.File(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    ASSERT_EQ(::chmod(Native(temp).constData(), 0777), 0);  // no sticky bit
    LetOtherUserReach(temp);
    const TEnvironmentScope env({{"XDG_RUNTIME_DIR", nullptr},
                                 {"TMPDIR", Native(temp).constData()},
                                 {"XDG_CACHE_HOME", Native(dir.File(QStringLiteral("cache"))).constData()}});
    const QString name = UniqueName();
    ASSERT_TRUE(CheckSingleInstance(name, QStringLiteral("x"), false));
    const QByteArray moved = RunAsOtherUser([&] {
        QByteArray result;
        for (const QString& entry : QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            if (::rename(Native(temp + u'/' + entry).constData(), Native(temp + QStringLiteral("/weg-") + entry)) == 0)
                result += "moved ";
        return result;
    });
    EXPECT_EQ(moved, QByteArray());
    EXPECT_FALSE(CheckSingleInstance(name, QStringLiteral("x"), false));
    ReleaseSingleInstance();
}

// A lock file that cannot be opened is an error with its reason, never a lock held by
// another program.
TEST(SingleInstance, ALockThatCannotBeOpenedIsAnError)
{
    const QString name = UniqueName();
    const QString lock = SessionObjectBase(QStringLiteral("instance"), name) + QStringLiteral(".lock");
    ASSERT_TRUE(QDir().mkpath(lock));  // a folder where the file should be
    const QString message = MessageOf<EFOpenError>([&] { CheckSingleInstance(name, QStringLiteral("x"), true); });
    EXPECT_EQ(message, FileOpenErrorText(lock) + SysErrorMessage(OsErr::AccessDenied));
    QDir().rmdir(lock);
    EXPECT_TRUE(CheckSingleInstance(name, QStringLiteral("x"), false));
    ReleaseSingleInstance();
}

// ---- two processes ----------------------------------------------------------------------

TEST(SingleInstance, SecondProcessRaisesTheHoldersWindow)
{
    const QString name = UniqueName();
    // Without a "TMainDlg" the application's main window is the one raised.
    QMainWindow main;
    main.setWindowTitle(QStringLiteral("MirkTest – Mandant Alpha"));
    main.show();
    QWidget other;
    ASSERT_TRUE(CheckSingleInstance(name, QStringLiteral("MirkTest"), false));
    MinimiseAndActivateOther(main, other);
    TChild child(QStringLiteral("CheckTakenName"), name);
    EXPECT_TRUE(child.FinishWithEvents()) << child.Log();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Raised(main); }, 5000));
    ReleaseSingleInstance();
}

TEST(SingleInstance, KilledHolderFreesTheName)
{
    const QString name = UniqueName();
    {
        TChild holder(QStringLiteral("HoldName"), name);
        ASSERT_TRUE(holder.WaitForOutput("HELD")) << holder.Log();
        EXPECT_FALSE(CheckSingleInstance(name, QStringLiteral("x"), false));
        ReleaseSingleInstance();
        holder.Process.kill();  // SIGKILL: no clean-up in the holder
        ASSERT_TRUE(holder.Process.waitForFinished(30000));
    }

    // The name is free, and the socket file the holder left is replaced by a working one.
    auto main = MainWindow(QStringLiteral("Mandant Alpha"));
    QWidget other;
    ASSERT_TRUE(CheckSingleInstance(name, QStringLiteral("x"), false));
    MinimiseAndActivateOther(*main, other);
    TChild child(QStringLiteral("CheckTakenName"), name);
    EXPECT_TRUE(child.FinishWithEvents()) << child.Log();
    EXPECT_TRUE(QTest::qWaitFor([&] { return Raised(*main); }, 5000));
    ReleaseSingleInstance();
}

#include "SingleInstanceTest.moc"
