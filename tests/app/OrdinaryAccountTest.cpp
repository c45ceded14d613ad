// The tool as an ordinary account and in any locale uses it, in child processes started
// the way a user starts the program: an account of its own (no member of the engine's
// group) without FIREBIRD_LOCK, with the machine's lock folder as Debian's packages leave
// it; and environments whose locale has no UTF-8 character type.

#include "platform/FbEnvironment.h"
#include "platform/FileIO.h"
#include "tests/app/SorvikTestProgram.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <locale.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorviktest;

namespace {

const QString AccountName = QStringLiteral("sorvik-konto");

struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
};

// The test's ordinary account, created the first time (no home folder, no login, no
// supplementary groups, so no member of the engine's group).
bool EnsureAccount(TAccount& account)
{
    // The tests of this program run in parallel, and two useradd at once both write the
    // account, the second over the first (its uid is gone from the files for a moment): the
    // look and the creation go under a lock on this test program's own file (root's).
    const int self = ::open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (self < 0 || FlockRetrying(self, LOCK_EX) != 0) {
        if (self >= 0)
            ::close(self);
        return false;
    }
    if (!::getpwnam(qPrintable(AccountName)))
        QProcess::execute(QStringLiteral("useradd"), {QStringLiteral("--system"), QStringLiteral("--user-group"),
                                                      QStringLiteral("--no-create-home"), QStringLiteral("--shell"),
                                                      QStringLiteral("/usr/sbin/nologin"), AccountName});
    const struct passwd* entry = ::getpwnam(qPrintable(AccountName));
    if (entry)
        account = {entry->pw_uid, entry->pw_gid};
    ::close(self);
    return entry != nullptr;
}

// The machine's lock folder as the packages' tmpfiles rule makes it, where nothing made it
// yet (a machine without systemd-tmpfiles, such as a container).
bool MachineLockFolderAsPackaged()
{
    const struct passwd* engine = ::getpwnam("firebird");
    if (!engine)
        return false;
    const QByteArray folder("/tmp/firebird");
    if (::mkdir(folder.constData(), 0770) == 0) {
        if (::chown(folder.constData(), engine->pw_uid, engine->pw_gid) != 0)
            return false;
        ::chmod(folder.constData(), 0770);
    }
    struct stat st {};
    return ::lstat(folder.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void Own(const QString& path, const TAccount& account)
{
    EXPECT_EQ(::chown(Native(path).constData(), account.Uid, account.Gid), 0) << path.toStdString();
}

struct TChildRun {
    int ExitCode = -1;
    QString Output;
};

TChildRun RunChild(const QString& program, const QStringList& args, const QProcessEnvironment& environment,
                   const TAccount* account = nullptr)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProcessEnvironment(environment);
    if (account) {
        child.start(QStringLiteral("setpriv"),
                    QStringList{QStringLiteral("--reuid=%1").arg(account->Uid),
                                QStringLiteral("--regid=%1").arg(account->Gid), QStringLiteral("--init-groups"),
                                QStringLiteral("--"), program} +
                        args);
    } else {
        child.start(program, args);
    }
    if (!child.waitForStarted() || !child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
        return {-1, QStringLiteral("child did not end: ") + QString::fromUtf8(child.readAll())};
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, QString::fromUtf8(child.readAll())};
}

// The lines of Output that start with Tag and a blank, without them.
QStringList Lines(const QString& output, const QString& tag)
{
    QStringList found;
    for (const QString& line : output.split(u'\n'))
        if (line.startsWith(tag + u' '))
            found.append(line.mid(tag.size() + 1));
    return found;
}

// An account's child: the program folder (with the child program in it) and the account's
// own folder with its home and the tenant, all reachable by the account.
class OrdinaryAccountTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!CanSwitchUser())
            GTEST_SKIP() << "needs root to create and act as an ordinary account";
        ASSERT_TRUE(EnsureAccount(Account)) << "useradd failed";
        ASSERT_TRUE(MachineLockFolderAsPackaged()) << "no engine account \"firebird\"";
        ProgDir = Dir.File(QStringLiteral("Programm"));
        LayOutProgramFolder(ProgDir);
        Child = ProgDir + QStringLiteral("/RepairRunChild");
        ASSERT_TRUE(QFile::copy(QStringLiteral(REPAIR_RUN_CHILD), Child));
        QDirIterator it(ProgDir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDirIterator::Subdirectories);
        ::chmod(Native(ProgDir).constData(), 0755);
        while (it.hasNext()) {
            const QFileInfo entry(it.next());
            if (!entry.isSymLink())
                ::chmod(Native(entry.filePath()).constData(), entry.isDir() || entry.isExecutable() ? 0755 : 0644);
        }
        LetOtherUserReach(ProgDir);

        Home = Dir.File(QStringLiteral("Konto"));
        for (const QString& sub : {QString(), QStringLiteral("/home"), QStringLiteral("/Bäckerei Müller"),
                                   QStringLiteral("/Sicherung"), QStringLiteral("/Zurück")}) {
            QDir().mkpath(Home + sub);
            Own(Home + sub, Account);
        }
        Database = Home + QStringLiteral("/Bäckerei Müller/Bäckerei Müller.fdb");
        MakeDemoTenant(Database);
        Own(Database, Account);
    }

    // The environment a user's session gives a program: no lock folder, no runtime folder.
    QProcessEnvironment AccountEnvironment() const
    {
        QProcessEnvironment environment = BareEnvironment();
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), Home + QStringLiteral("/home"));
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        return environment;
    }

    TTestDir Dir;
    TAccount Account;
    QString ProgDir;
    QString Child;
    QString Home;
    QString Database;
};

// Without being in the engine's group and without anything set up for it, the account
// opens, repairs, backs up and restores its tenant; its engine's lock files are in a
// private folder of its own.
TEST_F(OrdinaryAccountTest, OpensRepairsBacksUpAndRestoresWithoutTheEnginesGroup)
{
    const TChildRun run = RunChild(Child,
                                   {QStringLiteral("all"), ProgDir, Database, Home + QStringLiteral("/Sicherung"),
                                    Home + QStringLiteral("/Zurück")},
                                   AccountEnvironment(), &Account);
    ASSERT_EQ(run.ExitCode, 0) << run.Output.toStdString();
    EXPECT_EQ(Lines(run.Output, QStringLiteral("OPEN")), QStringList{QStringLiteral("DWW-4711")})
        << run.Output.toStdString();
    EXPECT_EQ(Lines(run.Output, QStringLiteral("BOX")), QStringList{QStringLiteral("Fertig.")})
        << run.Output.toStdString();
    EXPECT_TRUE(IsMended(ReadDemoState(Database)));

    const QStringList lock = Lines(run.Output, QStringLiteral("LOCK"));
    ASSERT_EQ(lock.size(), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(Native(lock[0]).constData(), &st), 0) << lock[0].toStdString();
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_uid, Account.Uid);
    EXPECT_EQ(st.st_mode & 077, 0u) << "the lock folder is the account's alone";

    const QStringList restored = Lines(run.Output, QStringLiteral("RESTORED"));
    ASSERT_EQ(restored.size(), 1) << run.Output.toStdString();
    EXPECT_TRUE(restored[0].startsWith(Home + QStringLiteral("/Zurück/"))) << restored[0].toStdString();
    EXPECT_TRUE(IsMended(ReadDemoState(restored[0])));
}

// A process whose engine keeps its locks elsewhere (another account) is refused while this
// one holds the database, in words and naming the file; the database stays sound.
TEST_F(OrdinaryAccountTest, SecondEngineWithItsOwnLockFolderIsRefusedWhileTheFirstHoldsTheDatabase)
{
    {
        TIBCConnection holder;
        Connect(holder, Database);
        holder.Connect();
        holder.StartTransaction();
        TIBCQuery write;
        write.SetConnection(&holder);
        write.SetSQL(QStringLiteral("update Artikel set Bestand = Bestand + 1 where ID = 1"));
        write.Execute();

        const TChildRun refused = RunChild(Child, {QStringLiteral("open"), Database}, AccountEnvironment(), &Account);
        EXPECT_EQ(refused.ExitCode, 1) << refused.Output.toStdString();
        EXPECT_FALSE(Lines(refused.Output, QStringLiteral("ERROR")).isEmpty()) << refused.Output.toStdString();
        EXPECT_TRUE(refused.Output.contains(
            QStringLiteral("Die Datenbank ist von einem anderen Programm geöffnet und kann erst benutzt werden, "
                           "wenn es sie geschlossen hat.")))
            << refused.Output.toStdString();
        EXPECT_TRUE(refused.Output.contains(QStringLiteral("Datenbank: ") + Database)) << refused.Output.toStdString();

        holder.Commit();
        holder.Disconnect();
    }
    // Once released, the account opens it.
    const TChildRun opened = RunChild(Child, {QStringLiteral("open"), Database}, AccountEnvironment(), &Account);
    EXPECT_EQ(opened.ExitCode, 0) << opened.Output.toStdString();
    EXPECT_EQ(ReadDemoState(Database).Stock.value(1), 100);

    // The engine's own validation finds nothing.
    QProcess gfix;
    gfix.setProcessChannelMode(QProcess::MergedChannels);
    gfix.start(QStringLiteral("gfix"), {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"),
                                        QStringLiteral("SYSDBA"), Database});
    ASSERT_TRUE(gfix.waitForFinished(120000));
    EXPECT_EQ(gfix.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(gfix.readAll()).trimmed(), QString());
}

// A lock folder set for the engine that the account cannot use: refused before the engine
// starts, naming the folder and the database.
TEST_F(OrdinaryAccountTest, AnUnusableLockFolderIsRefusedNamingItAndTheDatabase)
{
    const QString locked = Dir.File(QStringLiteral("Sperren"));
    QDir().mkpath(locked);
    ::chmod(Native(locked).constData(), 0700);
    QProcessEnvironment environment = AccountEnvironment();
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), locked);
    const TChildRun run = RunChild(Child, {QStringLiteral("open"), Database}, environment, &Account);
    EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("Der Ordner \"%1\" für die Sperrdateien").arg(locked)))
        << run.Output.toStdString();
    EXPECT_TRUE(run.Output.contains(QStringLiteral("Datenbank: ") + Database)) << run.Output.toStdString();
}

// A repair of a tenant whose folder and file names go beyond ASCII, in environments whose
// locale has no UTF-8 character type: LANG unset, "C", a German locale without a
// character set, and a UTF-8 locale that is not installed (common over ssh).
TEST(TenantNameBeyondAscii, RepairsInEveryLocale)
{
    const struct {
        const char* Name;
        const char* Variable;
        const char* Value;
    } cases[] = {
        {"LANG unset", nullptr, nullptr},
        {"LANG=C", "LANG", "C"},
        {"LANG=de_DE", "LANG", "de_DE"},
        {"LANG=de_DE.UTF-8 not installed", "LANG", "de_DE.UTF-8"},
        {"LC_ALL=de_DE@euro", "LC_ALL", "de_DE@euro"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.Value && QByteArray(c.Value).contains("UTF-8")) {
            if (locale_t installed = ::newlocale(LC_CTYPE_MASK, c.Value, static_cast<locale_t>(nullptr))) {
                ::freelocale(installed);
                std::printf("%s is installed here: the case runs with it\n", c.Value);
            }
        }
        const TTestDir dir;
        const QString db = dir.File(QStringLiteral("Bäckerei Müller/Bäckerei Müller.fdb"));
        MakeDemoTenant(db);
        QProcessEnvironment environment = BareEnvironment();
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
        environment.insert(QStringLiteral("HOME"), qEnvironmentVariable("HOME"));
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), qEnvironmentVariable("FIREBIRD_LOCK"));
        if (c.Variable)
            environment.insert(QString::fromLatin1(c.Variable), QString::fromLatin1(c.Value));
        const TChildRun run = RunChild(QStringLiteral(REPAIR_RUN_CHILD), {BuiltProgramDir(), db}, environment);
        EXPECT_EQ(run.ExitCode, 0) << run.Output.toStdString();
        EXPECT_EQ(Lines(run.Output, QStringLiteral("BOX")), QStringList{QStringLiteral("Fertig.")})
            << run.Output.toStdString();
        EXPECT_TRUE(IsMended(ReadDemoState(db)));
    }
}

}  // namespace
