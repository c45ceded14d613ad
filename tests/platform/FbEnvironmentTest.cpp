#include "platform/FbEnvironment.h"
#include "platform/Exceptions.h"
#include "platform/IBCConnection.h"
#include "platform/UserFolders.h"

#include "tests/common/FirebirdTest.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <gtest/gtest.h>

#include <clocale>
#include <langinfo.h>
#include <pwd.h>
#include <sys/mount.h>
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

// A machine's engine root as Debian lays it out, with a character-set module whose content is Module.
QString FakeMachineRoot(const TTestDir& dir, const QByteArray& module)
{
    dir.Write(QStringLiteral("maschine/firebird.conf"), "ServerMode = Classic\n");
    dir.Write(QStringLiteral("maschine/firebird.msg"), "msg");
    dir.Write(QStringLiteral("maschine/plugins/libEngine12.so"), "engine");
    dir.Write(QStringLiteral("maschine/intl/fbintl.conf"), "intl_module = fbintl {}\n");
    QFile::remove(dir.File(QStringLiteral("maschine/intl/libfbintl.so")));
    dir.Write(QStringLiteral("maschine/intl/libfbintl.so"), module);
    return dir.File(QStringLiteral("maschine"));
}

bool IsLink(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The module in Root's intl folder is a real file in a real folder, holding Content.
void ExpectCopiedModule(const QString& root, const QByteArray& content)
{
    struct stat st {};
    ASSERT_EQ(::lstat(Native(root + QStringLiteral("/intl")).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << "intl is a real folder";
    const QString module = root + QStringLiteral("/intl/libfbintl.so");
    ASSERT_EQ(::lstat(Native(module).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the module is a real file";
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0022, 0u) << "nobody else may write it";
    EXPECT_EQ(ReadAll(module), content);
}

// One table per collation, and what the tests compare of it.
const char* const CollationRows[] = {"Abc",   "abc",   "Zebra", "zebra", "10",  "9",
                                     "Ärger", "ärger", "Maß",   "Masse", "Muße"};

QString CollationTable(int index)
{
    return QStringLiteral("C_%1").arg(index);
}

// Each table's rows in its collation's order, converted to UTF8, after a marker line.
QByteArray CollationReadScript(int count)
{
    QByteArray script = "set heading off;\n";
    for (int i = 0; i < count; ++i)
        script += "select '#" + CollationTable(i).toLatin1() + "' from RDB$DATABASE;\nselect cast(V as varchar(20) " +
                  "character set UTF8) from " + CollationTable(i).toLatin1() + " order by V;\n";
    return script;
}

// isql's answer to CollationReadScript: table: rows, or "FEHLER" for a statement that failed.
QMap<QString, QStringList> CollationSections(const QString& output)
{
    QMap<QString, QStringList> sections;
    QString current;
    for (const QString& raw : output.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith(QStringLiteral("#C_"))) {
            current = line.mid(1);
            sections[current];
        } else if (!current.isEmpty() && line.startsWith(QStringLiteral("Statement failed"))) {
            sections[current] = QStringList{QStringLiteral("FEHLER")};
        } else if (!current.isEmpty() && !line.isEmpty() &&
                   sections[current] != QStringList{QStringLiteral("FEHLER")}) {
            sections[current].append(line);
        }
    }
    return sections;
}

// The same read through our engine with the connection's character set Charset.
QMap<QString, QStringList> OwnCollationSections(const QString& file, const QString& charset, int count)
{
    TIBCConnection db;
    db.SetDatabase(file);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetCharset(charset);
    QMap<QString, QStringList> sections;
    for (int i = 0; i < count; ++i) {
        try {
            sections[CollationTable(i)] =
                QueryColumn(db, QStringLiteral("select cast(V as varchar(20) character set UTF8) from %1 order by V")
                                    .arg(CollationTable(i)));
        } catch (const Exception&) {
            sections[CollationTable(i)] = QStringList{QStringLiteral("FEHLER")};
        }
    }
    db.Disconnect();
    return sections;
}

// The root folder's entries beside the one in use: none half made or put aside stays.
QStringList RootFolders(const QString& session)
{
    return QDir(session).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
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

// The character-set module is loaded by the engine only from a path without links, so it
// is copied into a real intl folder; the intl configuration and everything else stay links.
TEST(FbEnvironment, OwnEngineRootHoldsACopyOfTheCharacterSetModule)
{
    const TTestDir dir;
    const QString machine = FakeMachineRoot(dir, "modul 1");
    const QString session = dir.File(QStringLiteral("sitzung"));
    ASSERT_TRUE(MakePrivateFolder(session));

    QString error;
    const QString root = OwnEngineRoot(machine, session, error);
    ASSERT_FALSE(root.isEmpty()) << error.toStdString();
    ExpectCopiedModule(root, "modul 1");
    EXPECT_TRUE(IsLink(root + QStringLiteral("/intl/fbintl.conf")));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/intl/fbintl.conf")).symLinkTarget(),
              machine + QStringLiteral("/intl/fbintl.conf"));
    EXPECT_EQ(QFileInfo(root + QStringLiteral("/plugins")).symLinkTarget(), machine + QStringLiteral("/plugins"));
    EXPECT_EQ(OwnEngineRoot(machine, session, error), root) << "found again";

    // The machine's engine is upgraded: a root of its own with the new module, never the stale copy.
    FakeMachineRoot(dir, "modul 2, nach dem Update");
    const QString upgraded = OwnEngineRoot(machine, session, error);
    ASSERT_FALSE(upgraded.isEmpty()) << error.toStdString();
    EXPECT_NE(upgraded, root);
    ExpectCopiedModule(upgraded, "modul 2, nach dem Update");
    ExpectCopiedModule(root, "modul 1");
    QStringList both{QFileInfo(root).fileName(), QFileInfo(upgraded).fileName()};
    both.sort();
    EXPECT_EQ(RootFolders(session), both) << "no half-made folder stays";
}

// A root folder laid out otherwise is never taken: one an earlier version made (named by its
// entries and settings alone, intl a link), and one under the name whose intl folder became
// a link, which is made anew.
TEST(FbEnvironment, ARootNotLaidOutAsThisVersionMakesItIsNotTaken)
{
    const TTestDir dir;
    const QString machine = FakeMachineRoot(dir, "modul");
    const QString session = dir.File(QStringLiteral("sitzung"));
    ASSERT_TRUE(MakePrivateFolder(session));

    // What the earlier version made: the name from the machine's root, the configuration
    // and the entries; every entry a link.
    const QByteArray conf = "# Made by the program for its embedded engine: it locks each database file exclusively,\n"
                            "# so no other engine writes the file meanwhile. Everything else as the machine's file "
                            "says.\nServerMode = Super\ninclude " +
                            Native(machine) + "/firebird.conf\n";
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(Native(machine) + '\n' + conf);
    for (const char* entry : {"firebird.msg", "intl", "plugins"})
        hash.addData(QByteArray(entry) + '\n');
    const QString old =
        session + QStringLiteral("/firebird-root-") + QString::fromLatin1(hash.result().toHex().left(16));
    ASSERT_TRUE(MakePrivateFolder(old));
    for (const char* entry : {"firebird.msg", "intl", "plugins"})
        ASSERT_TRUE(QFile::link(machine + u'/' + QLatin1String(entry), old + u'/' + QLatin1String(entry)));
    dir.Write(QStringLiteral("sitzung/") + QFileInfo(old).fileName() + QStringLiteral("/firebird.conf"), conf);

    QString error;
    const QString root = OwnEngineRoot(machine, session, error);
    ASSERT_FALSE(root.isEmpty()) << error.toStdString();
    EXPECT_NE(root, old);
    ExpectCopiedModule(root, "modul");

    // The intl folder under the current name replaced by a link: made anew under that name.
    ASSERT_TRUE(QDir(root + QStringLiteral("/intl")).removeRecursively());
    ASSERT_TRUE(QFile::link(machine + QStringLiteral("/intl"), root + QStringLiteral("/intl")));
    EXPECT_EQ(OwnEngineRoot(machine, session, error), root) << error.toStdString();
    ExpectCopiedModule(root, "modul");
    // The copy replaced by a link to the machine's module.
    QFile::remove(root + QStringLiteral("/intl/libfbintl.so"));
    ASSERT_TRUE(
        QFile::link(machine + QStringLiteral("/intl/libfbintl.so"), root + QStringLiteral("/intl/libfbintl.so")));
    EXPECT_EQ(OwnEngineRoot(machine, session, error), root) << error.toStdString();
    ExpectCopiedModule(root, "modul");
    QStringList both{QFileInfo(old).fileName(), QFileInfo(root).fileName()};
    both.sort();
    EXPECT_EQ(RootFolders(session), both) << "nothing put aside stays";
}

// The engine takes no module through a link, so the root is named by its real path also
// where the session folder is reached through one (a temporary folder that is a link).
TEST(FbEnvironment, OwnEngineRootIsNamedByItsRealPath)
{
    const TTestDir dir;
    const QString machine = FakeMachineRoot(dir, "modul");
    const QString session = dir.File(QStringLiteral("sitzung"));
    ASSERT_TRUE(MakePrivateFolder(session));
    const QString link = dir.File(QStringLiteral("verweis"));
    ASSERT_TRUE(QFile::link(session, link));

    QString error;
    const QString root = OwnEngineRoot(machine, link, error);
    ASSERT_FALSE(root.isEmpty()) << error.toStdString();
    EXPECT_EQ(QFileInfo(root).canonicalFilePath(), root);
    EXPECT_EQ(OwnEngineRoot(machine, session, error), root);
}

// The engine cannot load a module from a file system mounted noexec (a hardened /tmp):
// its root then goes to a private folder in the user's cache folder.
TEST(FbEnvironment, TheRootGoesWhereTheEngineMayLoadItsModules)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a file system";
    const TTestDir dir;
    const TSmallDisk noexec(dir.File(QStringLiteral("tmp")), 4 << 20, MS_NOEXEC);
    ASSERT_TRUE(noexec.Mounted());
    const QString session = dir.File(QStringLiteral("tmp/velmora-0"));
    ASSERT_TRUE(MakePrivateFolder(session));
    const QString cache = dir.File(QStringLiteral("cache"));
    const TEnvironmentScope env({{"XDG_CACHE_HOME", Native(cache).constData()}});

    const QString folder = EngineRootFolder(session);
    EXPECT_EQ(folder, cache + QStringLiteral("/velmora-engine"));
    EXPECT_TRUE(IsPrivateFolder(folder));
    EXPECT_EQ(EngineRootFolder(folder), folder);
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
    EXPECT_EQ(QFileInfo(root).canonicalFilePath(), root);
    ExpectCopiedModule(root, ReadAll(MachineEngineRoot(root) + QStringLiteral("/intl/libfbintl.so")));
    EXPECT_TRUE(LockFolderSafe(qEnvironmentVariable("FIREBIRD_LOCK")));
}

// Every character set and collation of the machine's engine works under ours as under the
// machine's: a database the machine's engine made reads the same through our engine over
// UTF8 and over ISO8859_1 (the tenant manager's connection without Unicode), and one our
// engine made from the same statements reads the same under the machine's engine.
TEST(FbEnvironment, EveryCharacterSetAndCollationWorksAsUnderTheMachinesEngine)
{
    const TTestDir dir;
    const QString lock = dir.File(QStringLiteral("isql-sperren"));
    const QString machineDb = dir.File(QStringLiteral("maschine.fdb"));
    const QString ownDb = dir.File(QStringLiteral("eigen.fdb"));

    QStringList statements;
    int count = 0;
    int failed = 0;
    {
        auto db = NewTestDatabase(ownDb);
        const QStringList collations = QueryColumn(
            *db, QStringLiteral("select trim(c.RDB$CHARACTER_SET_NAME) || ' ' || trim(co.RDB$COLLATION_NAME) "
                                "from RDB$COLLATIONS co join RDB$CHARACTER_SETS c "
                                "on c.RDB$CHARACTER_SET_ID = co.RDB$CHARACTER_SET_ID "
                                "order by co.RDB$CHARACTER_SET_ID, co.RDB$COLLATION_ID"));
        ASSERT_GT(collations.size(), 100);
        for (const QString& collation : collations) {
            const QStringList names = collation.split(u' ');
            const QString table = CollationTable(count++);
            statements << QStringLiteral("create table %1 (V varchar(20) character set %2 collate %3)")
                              .arg(table, names[0], names[1]);
            for (const char* row : CollationRows)
                statements << QStringLiteral("insert into %1 values ('%2')").arg(table, QString::fromUtf8(row));
        }
        for (const QString& statement : statements) {
            try {
                ExecScript(*db, statement + QStringLiteral(";\ncommit;\n"));
            } catch (const Exception&) {
                ++failed;  // a text the character set cannot hold; the machine's engine refuses it too
            }
        }
        db->Disconnect();
    }
    EXPECT_LT(failed, statements.size() / 4);

    QByteArray make = "create database '" + Native(machineDb) + "' user SYSDBA;\n";
    for (const QString& statement : statements)
        make += statement.toUtf8() + ";\ncommit;\n";
    const TIsqlRun made = RunIsql({QStringLiteral("-ch"), QStringLiteral("UTF8")}, make, lock);
    ASSERT_TRUE(QFile::exists(machineDb)) << made.Output.left(2000).toStdString();

    const auto machineRead = [&](const QString& file, const QString& charset) {
        const TIsqlRun run =
            RunIsql({QStringLiteral("-ch"), charset, QStringLiteral("-user"), QStringLiteral("SYSDBA"), file},
                    CollationReadScript(count), lock);
        return CollationSections(charset == QLatin1String("UTF8") ? QString::fromUtf8(run.Output)
                                                                  : QString::fromLatin1(run.Output));
    };
    const QMap<QString, QStringList> machine = machineRead(machineDb, QStringLiteral("UTF8"));
    ASSERT_EQ(machine.size(), count);
    for (auto it = machine.begin(); it != machine.end(); ++it)
        EXPECT_NE(it.value(), QStringList{QStringLiteral("FEHLER")}) << it.key().toStdString();
    EXPECT_EQ(machineRead(ownDb, QStringLiteral("UTF8")), machine) << "made by our engine, read by the machine's";
    EXPECT_EQ(OwnCollationSections(machineDb, QStringLiteral("UTF8"), count), machine)
        << "made by the machine's engine, read by ours";
    EXPECT_EQ(OwnCollationSections(machineDb, QStringLiteral("ISO8859_1"), count),
              machineRead(machineDb, QStringLiteral("ISO8859_1")));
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
