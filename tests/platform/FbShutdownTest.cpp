// The engine's end on SIGINT and SIGTERM, each case in a child of this test program (the
// signal handling is set up once a process, when the client is loaded): a signal the
// child was started ignoring (a shell's background job ignores SIGINT) stays ignored
// after the client library took both signals at the first database, also for a shutdown
// the library's own thread asks for; a signal it catches ends it with 128 + that signal.

#include "platform/FbShutdown.h"
#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "tests/common/ChildTest.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <ibase.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include <dlfcn.h>
#include <unistd.h>

namespace {

bool Ignored(int number)
{
    struct sigaction current {};
    sigaction(number, nullptr, &current);
    return current.sa_handler == SIG_IGN;
}

int CountOne(TIBCConnection& db)
{
    return QueryColumn(db, QStringLiteral("select count(*) from RDB$DATABASE")).value(0).toInt();
}

// The client library's own shutdown, as its thread for SIGINT and SIGTERM calls it.
int ShutDownAsTheLibrarysThread()
{
    void* handle = dlopen(QFile::encodeName(DefaultClientLibrary()).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return -1;
    using TShutdown = int (*)(unsigned int, int);
    auto shutdown = reinterpret_cast<TShutdown>(dlsym(handle, "fb_shutdown"));
    const int result = shutdown ? shutdown(5000, fb_shutrsn_signal) : -1;
    dlclose(handle);
    return result;
}

}  // namespace

// The child: two databases opened, then the signal of FB_SHUTDOWN_TEST_SIGNAL sent to itself.
// Prints "ALIVE" when the engine still works afterwards, else "EXIT <exit code>".
TEST(FbShutdownChild, SignalAfterTheFirstDatabases)
{
    const int number = qEnvironmentVariableIntValue("FB_SHUTDOWN_TEST_SIGNAL");
    if (number == 0)
        GTEST_SKIP() << "only as the child of FbShutdown.*";
    const bool ignoredAtStart = Ignored(SIGINT);
    TTestDir dir;
    auto first = NewTestDatabase(dir.File(QStringLiteral("eins.fdb")));
    ASSERT_EQ(CountOne(*first), 1);
    // A second database, a further attachment of the first one, and one closed again.
    auto second = NewTestDatabase(dir.File(QStringLiteral("zwei.fdb")));
    {
        TIBCConnection again;
        again.SetDatabase(dir.File(QStringLiteral("eins.fdb")));
        again.SetUsername(QStringLiteral("SYSDBA"));
        ASSERT_EQ(CountOne(again), 1);
        again.Disconnect();
    }
    EXPECT_EQ(Ignored(SIGINT), ignoredAtStart) << "the client library's handler took SIGINT";
    EXPECT_FALSE(Ignored(SIGTERM));

    ::kill(getpid(), number);
    if (number == SIGINT && ignoredAtStart) {
        // Whatever the library's handler saw: its thread's shutdown for a signal that the
        // program does not take is refused.
        EXPECT_NE(ShutDownAsTheLibrarysThread(), 0);
        EXPECT_FALSE(EngineStoppedBySignal());
        EXPECT_EQ(CountOne(*first), 1);
        EXPECT_EQ(CountOne(*second), 1);
        EXPECT_EQ(ExitCodeAfterEngineStop(0), 0);
        EXPECT_TRUE(Ignored(SIGINT));
        std::printf("ALIVE\n");
        return;
    }
    // The engine goes down on a thread of its own; the program hears of it at once.
    for (QDeadlineTimer deadline(60000); !EngineStoppedBySignal() && !deadline.hasExpired();)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(EngineStoppedBySignal());
    std::printf("EXIT %d\n", ExitCodeAfterEngineStop(0));
}

namespace {
std::atomic<bool> gGoingDown{false};
std::atomic<bool> gDown{false};

// A second watcher of the shutdown: it notes its start and end and holds the engine's way
// down open for a while, as a slow machine does.
int NoteShutdown(const int, const int mask, void*)
{
    if (mask == fb_shut_preproviders) {
        gGoingDown = true;
        QThread::msleep(300);
    } else if (mask == fb_shut_finish) {
        gDown = true;
    }
    return 0;
}
}  // namespace

// The child: a transaction open, then SIGTERM; once the engine is on its way down the
// transaction is rolled back through the layer, as a run does after its statement failed.
// The engine takes no call well while it goes down (such a rollback crashed it): the call
// must wait until it is down. Prints "ROLLED BACK" after the rollback.
TEST(FbShutdownChild, NoCallGoesInWhileTheEngineGoesDown)
{
    if (qEnvironmentVariableIsEmpty("FB_SHUTDOWN_TEST_HOLD"))
        GTEST_SKIP() << "only as the child of FbShutdown.*";
    TTestDir dir;
    auto db = NewTestDatabase(dir.File(QStringLiteral("eins.fdb")));
    TIBCTransaction transaction;
    transaction.SetDefaultConnection(db.get());
    transaction.StartTransaction();
    void* handle = dlopen(QFile::encodeName(DefaultClientLibrary()).constData(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    using TRegister = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, int, void*);
    auto registerCallback = reinterpret_cast<TRegister>(dlsym(handle, "fb_shutdown_callback"));
    ASSERT_NE(registerCallback, nullptr);
    ISC_STATUS_ARRAY status = {};
    registerCallback(status, NoteShutdown, fb_shut_preproviders | fb_shut_finish, nullptr);

    ::kill(getpid(), SIGTERM);
    for (QDeadlineTimer deadline(60000); !gGoingDown && !deadline.hasExpired();)
        QThread::yieldCurrentThread();
    ASSERT_TRUE(gGoingDown);
    try {
        transaction.Rollback();
    } catch (const Exception&) {
        // The engine is gone: an error is as good as an end.
    }
    EXPECT_TRUE(gDown) << "the rollback went into the engine while it was going down";
    EXPECT_FALSE(transaction.Active());
    std::printf("ROLLED BACK\n");
    dlclose(handle);
}

TEST(FbShutdown, NoCallGoesInWhileASignalTakesTheEngineDown)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("FB_SHUTDOWN_TEST_HOLD"), QStringLiteral("1"));
    const QString output =
        RunTestInChild(QStringLiteral("FbShutdownChild.NoCallGoesInWhileTheEngineGoesDown"), environment);
    EXPECT_TRUE(output.contains(QStringLiteral("ROLLED BACK\n"))) << output.toStdString();
}

struct TShutdownCase {
    const char* Name;
    bool IgnoreIntAtStart;
    int Signal;
    const char* Expected;
};

class FbShutdown : public ::testing::TestWithParam<TShutdownCase> {};

TEST_P(FbShutdown, ASignalEndsTheProgramOnlyWhenItWasNotIgnoredAtStart)
{
    const TShutdownCase c = GetParam();
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("FB_SHUTDOWN_TEST_SIGNAL"), QString::number(c.Signal));
    // As a shell starts a background job: SIGINT ignored from the start.
    const QString output = RunTestInChild(
        QStringLiteral("FbShutdownChild.SignalAfterTheFirstDatabases"), environment,
        c.IgnoreIntAtStart ? std::function<void()>([] { std::signal(SIGINT, SIG_IGN); }) : std::function<void()>());
    EXPECT_TRUE(output.contains(QString::fromLatin1(c.Expected) + QLatin1Char('\n'))) << output.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, FbShutdown,
                         ::testing::Values(TShutdownCase{"IgnoredIntDoesNothing", true, SIGINT, "ALIVE"},
                                           TShutdownCase{"TermWithIntIgnored", true, SIGTERM, "EXIT 143"},
                                           TShutdownCase{"Int", false, SIGINT, "EXIT 130"},
                                           TShutdownCase{"Term", false, SIGTERM, "EXIT 143"}),
                         [](const ::testing::TestParamInfo<TShutdownCase>& param) {
                             return std::string(param.param.Name);
                         });
