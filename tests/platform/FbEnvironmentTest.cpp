#include "platform/FbEnvironment.h"

#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>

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

// Which lock folders an account may use: real folders it can write, owned by root, the
// engine's account or itself; never a link or a folder another user made.
TEST(FbEnvironment, LockFolderUsableForRootAndAnotherUser)
{
    if (!CanSwitchUser() || EngineUid() == 0)
        GTEST_SKIP() << "needs root to act as another user, and the engine's account";
    const TTestDir dir;
    struct TCase {
        const char* Name;
        uid_t Owner;
        mode_t Mode;
        bool ForRoot;
        bool ForOther;
    };
    const TCase cases[] = {
        {"engine", EngineUid(), 0770, true, false},  // as Debian's packages leave it
        {"offen", 0, 01777, true, true},
        {"fremd", 12345, 0777, false, false},  // planted by another ordinary user
        {"eigen", OtherUserId, 0700, false, true},
        {"nurlesen", 0, 0755, true, false},
    };
    for (const TCase& c : cases) {
        const QString folder = dir.File(QString::fromLatin1(c.Name));
        QDir().mkpath(folder);
        ASSERT_EQ(::chown(Native(folder).constData(), c.Owner, c.Owner), 0);
        ASSERT_EQ(::chmod(Native(folder).constData(), c.Mode), 0);
    }
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("offen")), dir.File(QStringLiteral("verweis"))));
    dir.Write(QStringLiteral("datei"), "x");
    LetOtherUserReach(dir.File(QStringLiteral("offen")));

    QByteArray expected;
    QByteArray forRoot;
    for (const TCase& c : cases) {
        expected += QByteArray(c.Name) + '=' + Yes(c.ForOther) + ' ';
        EXPECT_EQ(LockFolderUsable(dir.File(QString::fromLatin1(c.Name))), c.ForRoot) << c.Name;
    }
    for (const char* name : {"verweis", "datei", "fehlt"})
        EXPECT_FALSE(LockFolderUsable(dir.File(QString::fromLatin1(name)))) << name;
    const QByteArray forOther = RunAsOtherUser([&] {
        QByteArray result;
        for (const TCase& c : cases)
            result += QByteArray(c.Name) + '=' + Yes(LockFolderUsable(dir.File(QString::fromLatin1(c.Name)))) + ' ';
        return result;
    });
    EXPECT_EQ(forOther, expected);
}

// An account that cannot use the machine's folder gets a private folder of its own, the
// same for each of its processes; one that can keeps the machine's; a folder set in
// FIREBIRD_LOCK is taken as it is.
TEST(FbEnvironment, EngineLockFolderFallsBackToAPrivateFolderOfTheUser)
{
    if (!CanSwitchUser() || EngineUid() == 0)
        GTEST_SKIP() << "needs root to act as another user, and the engine's account";
    const TTestDir dir;
    const QString machine = dir.File(QStringLiteral("firebird"));
    QDir().mkpath(machine);
    ASSERT_EQ(::chown(Native(machine).constData(), EngineUid(), EngineUid()), 0);
    ASSERT_EQ(::chmod(Native(machine).constData(), 0770), 0);
    const QString shared = dir.File(QStringLiteral("tmp"));  // like /tmp
    QDir().mkpath(shared);
    ASSERT_EQ(::chmod(Native(shared).constData(), 01777), 0);
    LetOtherUserReach(shared);

    const TEnvironmentScope env({{"FIREBIRD_LOCK", nullptr}, {"XDG_RUNTIME_DIR", nullptr}});
    EXPECT_EQ(EngineLockFolder(machine), machine);

    const QByteArray other = RunAsOtherUser([&] {
        qputenv("TMPDIR", Native(shared));
        const QString first = EngineLockFolder(machine);
        const QString second = EngineLockFolder(machine);
        struct stat st {};
        if (first != second || ::lstat(Native(first).constData(), &st) != 0)
            return QByteArray("not the same folder: ") + first.toUtf8() + " " + second.toUtf8();
        return first.toUtf8() + ' ' + QByteArray::number(st.st_uid) + ' ' + QByteArray::number(st.st_mode & 07777, 8);
    });
    EXPECT_EQ(other, Native(shared) + "/velmora-" + QByteArray::number(OtherUserId) + "/firebird " +
                         QByteArray::number(OtherUserId) + " 700");

    const TEnvironmentScope set({{"FIREBIRD_LOCK", "/srv/sperren"}});
    EXPECT_EQ(EngineLockFolder(machine), QStringLiteral("/srv/sperren"));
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
        // In a child of its own: the preparation happens once per process.
        const QByteArray result = RunAsOtherUser(
            [&] {
                const TEnvironmentScope env(
                    {{"LC_ALL", c.LcAll}, {"LC_CTYPE", nullptr}, {"LANG", c.Lang}, {"FIREBIRD_LOCK", "/srv/sperren"}});
                std::setlocale(LC_ALL, "");
                PrepareEngineEnvironment();
                const QByteArray ctype = qgetenv("LC_CTYPE");
                return QByteArray(::nl_langinfo(CODESET)) + ' ' + Yes(Utf8LocaleFor(ctype) == ctype) + ' ' +
                       Yes(qEnvironmentVariableIsSet("LC_ALL")) + ' ' + qgetenv("LANG") + ' ' +
                       qgetenv("FIREBIRD_LOCK");
            },
            ::geteuid(), ::getegid());
        EXPECT_EQ(result, QByteArray("UTF-8 ja nein ") + (c.LangAfter ? c.LangAfter : "") + " /srv/sperren") << c.Name;
    }
}
