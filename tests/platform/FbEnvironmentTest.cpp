#include "platform/FbEnvironment.h"
#include "platform/UserFolders.h"

#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <clocale>
#include <langinfo.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The engine's account, which Debian's packages create.
uid_t EngineUid()
{
    const struct passwd* engine = ::getpwnam("firebird");
    return engine ? engine->pw_uid : 0;
}

QByteArray Yes(bool value)
{
    return value ? "ja" : "nein";
}

}  // namespace

// Which folders an account takes for its engine's lock files: real folders it can write, in
// which no account but root, the engine's and its own may write (nor a group with another
// member); never a link or a folder another user made.
TEST(FbEnvironment, LockFolderSafeOnlyWhereNoOtherAccountMayWrite)
{
    if (!CanSwitchUser() || EngineUid() == 0)
        GTEST_SKIP() << "needs root to act as another user, and the engine's account";
    const TTestDir dir;
    struct TCase {
        const char* Name;
        uid_t Owner;
        gid_t Group;
        mode_t Mode;
        bool ForRoot;
        bool ForOther;
    };
    const TCase cases[] = {
        {"engine", EngineUid(), 0, 0770, true, false},    // a group without other members
        {"gruppe", 0, OtherGroupId, 0770, false, false},  // the other account is in the group
        {"offen", 0, 0, 01777, false, false},             // the sticky bit lets others plant new names
        {"alle", 0, 0, 0777, false, false},               // the usual answer to "Permission denied"
        {"fremd", 12345, 12345, 0755, false, false},      // made by another ordinary user
        {"eigen", OtherUserId, OtherGroupId, 0700, false, true},
        {"nurlesen", 0, 0, 0755, true, false},
    };
    for (const TCase& c : cases) {
        const QString folder = dir.File(QString::fromLatin1(c.Name));
        QDir().mkpath(folder);
        ASSERT_EQ(::chown(Native(folder).constData(), c.Owner, c.Group), 0);
        ASSERT_EQ(::chmod(Native(folder).constData(), c.Mode), 0);
    }
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("nurlesen")), dir.File(QStringLiteral("verweis"))));
    dir.Write(QStringLiteral("datei"), "x");
    LetOtherUserReach(dir.File(QStringLiteral("eigen")));

    QByteArray expected;
    for (const TCase& c : cases) {
        expected += QByteArray(c.Name) + '=' + Yes(c.ForOther) + ' ';
        EXPECT_EQ(LockFolderSafe(dir.File(QString::fromLatin1(c.Name))), c.ForRoot) << c.Name;
    }
    for (const char* name : {"verweis", "datei", "fehlt"})
        EXPECT_FALSE(LockFolderSafe(dir.File(QString::fromLatin1(name)))) << name;
    const QByteArray forOther = RunAsOtherUser([&] {
        QByteArray result;
        for (const TCase& c : cases)
            result += QByteArray(c.Name) + '=' + Yes(LockFolderSafe(dir.File(QString::fromLatin1(c.Name)))) + ' ';
        return result;
    });
    EXPECT_EQ(forOther, expected);
}

// Every account, root included, keeps its engine's lock files in a private folder of its
// own, the same for each of its processes with or without a runtime folder; the machine's
// folder, which other accounts may write, is never taken.
TEST(FbEnvironment, EngineLockFolderIsPrivateForEveryAccount)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as another user";
    const TTestDir dir;
    const QString shared = dir.File(QStringLiteral("tmp"));  // like /tmp
    QDir().mkpath(shared);
    ASSERT_EQ(::chmod(Native(shared).constData(), 01777), 0);
    LetOtherUserReach(shared);
    const QString runtime = dir.File(QStringLiteral("run"));
    ASSERT_TRUE(MakePrivateFolder(runtime));

    const TEnvironmentScope env({{"FIREBIRD_LOCK", nullptr}, {"TMPDIR", Native(shared).constData()}});
    for (uid_t uid : {uid_t(0), OtherUserId}) {
        const QByteArray result = RunAsOtherUser(
            [&] {
                QString error;
                const QString desktop = [&] {
                    const TEnvironmentScope session(
                        {{"XDG_RUNTIME_DIR", uid == 0 ? Native(runtime).constData() : nullptr}});
                    return EngineLockFolder(error);
                }();
                const TEnvironmentScope cron({{"XDG_RUNTIME_DIR", nullptr}});
                const QString fromCron = EngineLockFolder(error);
                struct stat st {};
                if (desktop != fromCron || ::lstat(Native(desktop).constData(), &st) != 0)
                    return QByteArray("not the same folder: ") + desktop.toUtf8() + " " + fromCron.toUtf8() + " " +
                           error.toUtf8();
                return desktop.toUtf8() + ' ' + QByteArray::number(st.st_uid) + ' ' +
                       QByteArray::number(st.st_mode & 07777, 8);
            },
            uid, uid == 0 ? 0 : OtherGroupId);
        EXPECT_EQ(result, Native(shared) + "/velmora-" + QByteArray::number(uid) + "/firebird " +
                              QByteArray::number(uid) + " 700");
    }
}

// A lock folder set in FIREBIRD_LOCK is taken when it is safe, made private when missing,
// and refused in words, naming it, when other accounts may write in it.
TEST(FbEnvironment, AnInheritedLockFolderIsTakenOnlyWhenSafe)
{
    const TTestDir dir;
    const QString open = dir.File(QStringLiteral("offen"));
    QDir().mkpath(open);
    ASSERT_EQ(::chmod(Native(open).constData(), 0777), 0);
    const QString missing = dir.File(QStringLiteral("neu"));
    QString error;
    {
        const TEnvironmentScope env({{"FIREBIRD_LOCK", Native(missing).constData()}});
        EXPECT_EQ(EngineLockFolder(error), missing);
        EXPECT_EQ(error, QString());
        struct stat st {};
        ASSERT_EQ(::lstat(Native(missing).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
    }
    const TEnvironmentScope env({{"FIREBIRD_LOCK", Native(open).constData()}});
    EXPECT_EQ(EngineLockFolder(error), QString());
    EXPECT_TRUE(error.contains(QStringLiteral("Der Ordner \"%1\" für die Sperrdateien").arg(open)))
        << error.toStdString();
}

// The engine's own root folder: links to the machine's engine files, and a configuration
// whose ServerMode = Super comes before the machine's file (the first setting of a key
// wins), made once and found again by the next process.
TEST(FbEnvironment, OwnEngineRootSetsSuperBeforeTheMachinesConfiguration)
{
    const TTestDir dir;
    const QString machine = dir.File(QStringLiteral("maschine"));
    dir.Write(QStringLiteral("maschine/firebird.conf"), "ServerMode = Classic\n");
    dir.Write(QStringLiteral("maschine/firebird.msg"), "msg");
    dir.Write(QStringLiteral("maschine/plugins/libEngine12.so"), "engine");
    const QString session = dir.File(QStringLiteral("sitzung"));
    ASSERT_TRUE(MakePrivateFolder(session));

    QString error;
    const QString root = OwnEngineRoot(machine, session, error);
    ASSERT_FALSE(root.isEmpty()) << error.toStdString();
    EXPECT_TRUE(root.startsWith(session + QStringLiteral("/firebird-root-"))) << root.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(Native(root).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    for (const QString& entry : {QStringLiteral("firebird.msg"), QStringLiteral("plugins")})
        EXPECT_EQ(QFileInfo(root + u'/' + entry).symLinkTarget(), machine + u'/' + entry) << entry.toStdString();
    QStringList settings;
    for (const QByteArray& line : ReadAll(root + QStringLiteral("/firebird.conf")).split('\n'))
        if (!line.isEmpty() && !line.startsWith('#'))
            settings.append(QString::fromUtf8(line));
    EXPECT_EQ(settings, (QStringList{QStringLiteral("ServerMode = Super"),
                                     QStringLiteral("include ") + machine + QStringLiteral("/firebird.conf")}));
    EXPECT_EQ(MachineEngineRoot(root), machine);
    EXPECT_EQ(MachineEngineRoot(machine), machine);

    EXPECT_EQ(OwnEngineRoot(machine, session, error), root);
    EXPECT_EQ(OwnEngineRoot(MachineEngineRoot(root), session, error), root) << "a child inherits it";
    EXPECT_EQ(QDir(session).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 1)
        << "no half-made folder stays";

    EXPECT_EQ(OwnEngineRoot(dir.File(QStringLiteral("fehlt")), session, error), QString());
    EXPECT_TRUE(error.contains(QStringLiteral("keine Installation der Datenbank-Engine"))) << error.toStdString();
}

// The machine's root folder is the one the client library finds by itself, asked in a
// child process; a library that is none is named.
TEST(FbEnvironment, DefaultEngineRootIsTheClientsOwn)
{
    QString error;
    const QString root =
        DefaultEngineRoot(QCoreApplication::applicationDirPath() + QStringLiteral("/Firebird/libfbclient.so"), error);
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/firebird.msg"))) << root.toStdString() << error.toStdString();
    EXPECT_FALSE(root.endsWith(u'/'));
    EXPECT_EQ(DefaultEngineRoot(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"), error), QString());
    EXPECT_TRUE(error.contains(QStringLiteral("keine Firebird-Clientbibliothek"))) << error.toStdString();
    EXPECT_EQ(DefaultEngineRoot(QStringLiteral("/fehlt/libfbclient.so"), error), QString());
    EXPECT_TRUE(error.contains(QStringLiteral("konnte nicht geladen werden"))) << error.toStdString();
}

// This test program's engine: prepared in main(), with a root folder of its own.
TEST(FbEnvironment, ThisProcessRunsWithItsOwnRootAndLockFolder)
{
    EXPECT_NO_THROW(CheckEngineEnvironment());
    const QString root = qEnvironmentVariable("FIREBIRD");
    EXPECT_TRUE(root.contains(QStringLiteral("/firebird-root-"))) << root.toStdString();
    EXPECT_TRUE(LockFolderSafe(qEnvironmentVariable("FIREBIRD_LOCK")));
}

TEST(FbEnvironment, Utf8LocaleKeepsALocaleThatIsUtf8AndFallsBackToCUtf8)
{
    const struct {
        const char* Name;
        const char* Utf8;
    } cases[] = {
        {"C", "C.UTF-8"},           {"POSIX", "C.UTF-8"}, {"C.UTF-8", "C.UTF-8"},
        {"C.utf8", "C.utf8"},       {"xx_YY", "C.UTF-8"}, {"xx_YY.ISO-8859-1@euro", "C.UTF-8"},
        {"xx_YY.UTF-8", "C.UTF-8"},  // a UTF-8 name that is not installed
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8LocaleFor(c.Name), QByteArray(c.Utf8)) << c.Name;
}

// The character type becomes UTF-8 for the process and for the engine (which reads the
// environment), while the user's language stays for everything else.
TEST(FbEnvironment, PrepareSwitchesOnlyTheCharacterTypeToUtf8)
{
    const struct {
        const char* Name;
        const char* LcAll;
        const char* Lang;
        const char* LangAfter;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr},
        {"LANG=de_DE", nullptr, "de_DE", "de_DE"},
        {"LC_ALL=de_DE@euro", "de_DE@euro", "en_US.UTF-8", "de_DE@euro"},
    };
    for (const auto& c : cases) {
        // In a child of its own: the locale is the process's.
        const QByteArray result = RunAsOtherUser(
            [&] {
                const TEnvironmentScope env({{"LC_ALL", c.LcAll}, {"LC_CTYPE", nullptr}, {"LANG", c.Lang}});
                std::setlocale(LC_ALL, "");
                PrepareEngineCharacterType();
                const QByteArray ctype = qgetenv("LC_CTYPE");
                return QByteArray(::nl_langinfo(CODESET)) + ' ' + Yes(Utf8LocaleFor(ctype) == ctype) + ' ' +
                       Yes(qEnvironmentVariableIsSet("LC_ALL")) + ' ' + qgetenv("LANG");
            },
            ::geteuid(), ::getegid());
        EXPECT_EQ(result, QByteArray("UTF-8 ja nein ") + (c.LangAfter ? c.LangAfter : "")) << c.Name;
    }
}
