#include "platform/UserFolders.h"
#include "platform/NamedEvent.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
struct stat StatOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(Native(path).constData(), &st), 0) << path.toStdString();
    return st;
}
}  // namespace

// A relative folder variable is ignored as if it were not set: nothing may land relative
// to the current folder.
TEST(UserFolders, RelativeValuesAreIgnored)
{
    const TTestDir dir;
    const QString current = dir.File(QStringLiteral("aktuell"));
    QDir().mkpath(current);
    const QString cache = dir.File(QStringLiteral("cache"));
    const TEnvironmentScope env({{"XDG_RUNTIME_DIR", "run"},
                                 {"TMPDIR", "tmp"},
                                 {"XDG_CONFIG_HOME", "config"},
                                 {"XDG_DATA_HOME", "data"},
                                 {"XDG_CACHE_HOME", Native(cache).constData()},
                                 {"HOME", "home"}},
                                current);
    ApplyXdgRule();  // as every program does first
    EXPECT_TRUE(RuntimeFolder().isEmpty());
    EXPECT_EQ(SystemTempPath(), QStringLiteral("/tmp"));
    const struct passwd* account = ::getpwuid(::geteuid());
    ASSERT_TRUE(account);
    const QString home = QString::fromLocal8Bit(account->pw_dir);
    EXPECT_EQ(UserLocation(QStandardPaths::HomeLocation), home);
    EXPECT_EQ(UserLocation(QStandardPaths::GenericConfigLocation), home + QStringLiteral("/.config"));
    EXPECT_EQ(UserLocation(QStandardPaths::GenericDataLocation), home + QStringLiteral("/.local/share"));
    EXPECT_EQ(UserLocation(QStandardPaths::GenericCacheLocation), cache) << "an absolute value stays";
    const QString session = SessionFolder();
    EXPECT_TRUE(QDir::isAbsolutePath(session)) << session.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(SessionObjectBase(QStringLiteral("instance"), QStringLiteral("x"))));
    EXPECT_TRUE(QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        EXPECT_FALSE(qEnvironmentVariableIsSet(name)) << name;
}

// The lookups never change the environment (other threads read it): a relative value set
// after the program applied the rule ends the program instead of being mended there.
TEST(UserFoldersDeathTest, ARelativeValueAfterTheStartEndsTheProgram)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* name : {"TMPDIR", "HOME"}) {
        const TEnvironmentScope env({{name, "relativ"}});
        EXPECT_DEATH(SystemTempPath(), std::string(name) + " was set to a relative folder");
        EXPECT_EQ(qgetenv(name), QByteArray("relativ"));
    }
}

// A desktop session (with a runtime folder) and a run of the same account from cron, su
// or sudo (without one) meet in the same folder: a named lock taken in one is seen by the other.
TEST(UserFolders, SessionFolderIsTheSameWithAndWithoutARuntimeFolder)
{
    const TTestDir dir;
    const QString runtime = dir.File(QStringLiteral("run"));
    ASSERT_TRUE(MakePrivateFolder(runtime));
    const TEnvironmentScope env({{"XDG_RUNTIME_DIR", Native(runtime).constData()}});
    ASSERT_EQ(RuntimeFolder(), runtime);
    const QString desktop = SessionFolder();
    const QString event = SessionObjectBase(QStringLiteral("event"), QStringLiteral("Sorvik"));
    const TEnvironmentScope cron({{"XDG_RUNTIME_DIR", nullptr}});
    EXPECT_EQ(SessionFolder(), desktop);
    EXPECT_EQ(SessionObjectBase(QStringLiteral("event"), QStringLiteral("Sorvik")), event);
    EXPECT_FALSE(desktop.startsWith(runtime)) << desktop.toStdString();
}

// The session's files go to a private folder in the temporary folder, and to one in the
// cache folder when another account planted that name.
TEST(UserFolders, SessionFolderIsAlwaysTheUsersOwn)
{
    const TTestDir dir;
    const QString temp = dir.File(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    ASSERT_EQ(::chmod(Native(temp).constData(), 01777), 0);  // shared like /tmp
    const QString cache = dir.File(QStringLiteral("cache"));
    const TEnvironmentScope env({{"XDG_RUNTIME_DIR", nullptr},
                                 {"TMPDIR", Native(temp).constData()},
                                 {"XDG_CACHE_HOME", Native(cache).constData()}});
    const QString own = temp + QStringLiteral("/velmora-%1").arg(::geteuid());
    EXPECT_EQ(SessionFolder(), own);
    EXPECT_EQ(StatOf(own).st_mode & 0777, 0700u);
    EXPECT_EQ(SessionObjectBase(QStringLiteral("instance"), QStringLiteral("x")).section(u'/', 0, -2), own);

    // The name open to others, or a link: passed over.
    ASSERT_EQ(::chmod(Native(own).constData(), 0777), 0);
    EXPECT_EQ(SessionFolder(), cache + QStringLiteral("/velmora-session"));
    EXPECT_EQ(StatOf(cache + QStringLiteral("/velmora-session")).st_mode & 0777, 0700u);
    ASSERT_EQ(::rmdir(Native(own).constData()), 0);
    ASSERT_EQ(::symlink(Native(dir.Path()).constData(), Native(own).constData()), 0);
    EXPECT_EQ(SessionFolder(), cache + QStringLiteral("/velmora-session"));
    ASSERT_EQ(::unlink(Native(own).constData()), 0);

    if (!CanSwitchUser())
        return;
    LetOtherUserReach(temp);
    const QByteArray planted = RunAsOtherUser(
        [&] { return ::mkdir(Native(own).constData(), 0700) == 0 ? QByteArray("planted") : QByteArray("refused"); });
    ASSERT_EQ(planted, QByteArray("planted"));
    EXPECT_EQ(SessionFolder(), cache + QStringLiteral("/velmora-session"));
    // A runtime folder that is not the user's own is no runtime folder.
    const TEnvironmentScope runtime({{"XDG_RUNTIME_DIR", Native(own).constData()}});
    EXPECT_TRUE(RuntimeFolder().isEmpty());
    EXPECT_EQ(SessionFolder(), cache + QStringLiteral("/velmora-session"));
}
