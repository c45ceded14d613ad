// The repair tool beside other engines and other accounts: an engine whose machine-wide
// firebird.conf says ServerMode = Classic (only a shared lock of the database file, the
// lock folder does the rest), and lock folders that other accounts may write. Each side
// runs in a process of its own, as users meet them: isql-fb and the tool's child program.

#include "platform/FbEnvironment.h"
#include "tests/app/SorvikTestProgram.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace sorviktest;

namespace {

const QString Refusal = QStringLiteral(
    "Die Datenbank ist von einem anderen Programm geöffnet und kann erst benutzt werden, wenn es sie geschlossen hat.");

// A copy of the machine's engine root (links to its files) whose firebird.conf sets
// ServerMode = Classic before the machine's own: what a machine set up so looks like.
QString MakeClassicRoot(const TTestDir& dir)
{
    const QString machine = MachineEngineRoot(qEnvironmentVariable("FIREBIRD"));
    const QString root = dir.File(QStringLiteral("classic"));
    QDir().mkpath(root);
    for (const QString& entry : QDir(machine).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
        if (entry != QLatin1String("firebird.conf"))
            QFile::link(machine + u'/' + entry, root + u'/' + entry);
    dir.Write(QStringLiteral("classic/firebird.conf"),
              "ServerMode = Classic\ninclude " + Native(machine) + "/firebird.conf\n");
    return root;
}

// The environment of a program started by the user: no lock folder, the test's own
// temporary folder (for the session folder), FIREBIRD only where a test sets it.
QProcessEnvironment UserEnvironment()
{
    QProcessEnvironment environment = BareEnvironment();
    for (const char* name : {"PATH", "HOME", "TMPDIR"})
        environment.insert(QString::fromLatin1(name), qEnvironmentVariable(name));
    environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    return environment;
}

struct TRun {
    int ExitCode = -1;
    QString Output;
};

TRun RunProgram(const QString& program, const QStringList& args, const QProcessEnvironment& environment,
                const QByteArray& input = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setProcessEnvironment(environment);
    child.start(program, args);
    if (!input.isEmpty())
        child.write(input);
    child.closeWriteChannel();
    if (!child.waitForFinished(240000)) {
        child.kill();
        child.waitForFinished();
    }
    return {child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1, QString::fromUtf8(child.readAll())};
}

// isql-fb under the Classic root, holding Database with an uncommitted change until Release.
class TClassicHolder {
public:
    TClassicHolder(const QString& classicRoot, const QString& lockFolder, const QString& database)
    {
        QProcessEnvironment environment = UserEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), classicRoot);
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder);
        FIsql.setProcessEnvironment(environment);
        FIsql.setProcessChannelMode(QProcess::MergedChannels);
        FIsql.start(QStringLiteral("isql-fb"), {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                                QStringLiteral("-ch"), QStringLiteral("UTF8"), database});
        FIsql.write("update Artikel set Bestand = Bestand + 1000 where ID = 2;\n"
                    "select 'GEHALTEN' from rdb$database;\n");
        while (!FOutput.contains("GEHALTEN") && FIsql.waitForReadyRead(60000))
            FOutput += FIsql.readAll();
    }
    ~TClassicHolder() { Release(); }
    bool Holds() const { return FOutput.contains("GEHALTEN"); }
    QByteArray Output() const { return FOutput; }
    void Release()
    {
        if (FIsql.state() == QProcess::NotRunning)
            return;
        FIsql.write("commit;\nexit;\n");
        FIsql.closeWriteChannel();
        if (!FIsql.waitForFinished(60000))
            FIsql.kill();
        FOutput += FIsql.readAll();
    }

private:
    QProcess FIsql;
    QByteArray FOutput;
};

// The engine's own validation of Database: empty when it finds nothing.
QString Validate(const QString& database)
{
    return RunProgram(QStringLiteral("gfix"),
                      {QStringLiteral("-v"), QStringLiteral("-full"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                       database},
                      QProcessEnvironment::systemEnvironment())
        .Output.trimmed();
}

class SecondEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClassicRoot = MakeClassicRoot(Dir);
        MachineLock = Dir.File(QStringLiteral("maschinen-sperren"));
        QDir().mkpath(MachineLock);
        Database = Dir.File(QStringLiteral("Bäckerei/Bäckerei.fdb"));
        MakeDemoTenant(Database);
        Before = ReadDemoState(Database);
    }

    TTestDir Dir;
    QString ClassicRoot;
    QString MachineLock;
    QString Database;
    TDemoState Before;
};

// The machine's engine runs Classic and holds the tenant with a change not yet committed:
// "Start" is refused in words, naming the file, and once the other side commits, its change
// is there, the tool's repair never ran, and the database is sound.
TEST_F(SecondEngineTest, ClassicEngineHoldingTheDatabaseRefusesTheRun)
{
    {
        TClassicHolder holder(ClassicRoot, MachineLock, Database);
        ASSERT_TRUE(holder.Holds()) << holder.Output().toStdString();
        QProcessEnvironment environment = UserEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), ClassicRoot);
        const TRun run = RunProgram(QStringLiteral(REPAIR_RUN_CHILD), {BuiltProgramDir(), Database}, environment);
        EXPECT_TRUE(run.Output.contains(Refusal)) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("Datenbank: ") + Database)) << run.Output.toStdString();
        EXPECT_FALSE(run.Output.contains(QStringLiteral("BOX Fertig."))) << run.Output.toStdString();
        holder.Release();
    }
    const TDemoState after = ReadDemoState(Database);
    EXPECT_EQ(after.Stock.value(2), Before.Stock.value(2) + 1000) << "the other side's change is kept";
    EXPECT_TRUE(HasDemoFaults(after)) << "the refused run changed nothing";
    EXPECT_EQ(Validate(Database), QString());
}

// The other way round: while the tool's engine holds the tenant, a Classic engine of the
// machine is refused, and only the tool's change is in the database afterwards.
TEST_F(SecondEngineTest, ToolHoldingTheDatabaseRefusesAClassicEngine)
{
    TIBCConnection db;
    Connect(db, Database);
    db.Connect();
    db.StartTransaction();
    TIBCQuery write;
    write.SetConnection(&db);
    write.SetSQL(QStringLiteral("update Artikel set Bestand = Bestand + 1 where ID = 2"));
    write.Execute();

    QProcessEnvironment environment = UserEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), ClassicRoot);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), MachineLock);
    const TRun classic = RunProgram(
        QStringLiteral("isql-fb"),
        {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), Database},
        environment, "update Artikel set Bestand = Bestand + 1000 where ID = 2;\ncommit;\n");
    EXPECT_NE(classic.ExitCode, 0) << classic.Output.toStdString();
    EXPECT_TRUE(classic.Output.contains(QStringLiteral("lock"))) << classic.Output.toStdString();

    db.Commit();
    db.Disconnect();
    EXPECT_EQ(ReadDemoState(Database).Stock.value(2), Before.Stock.value(2) + 1);
    EXPECT_EQ(Validate(Database), QString());
}

// Another account plants links at the names of the engine's files in a lock folder it may
// write (open to all, or through a group it belongs to). A run of root's that is given
// that folder refuses it in words and writes nothing; without one, root's engine works in
// a private folder and never in the machine's.
TEST_F(SecondEngineTest, LinksPlantedInALockFolderNeverReachRootsFiles)
{
    if (!CanSwitchUser() || ::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another account";
    const QString secrets = Dir.File(QStringLiteral("geheim"));
    ASSERT_TRUE(QDir().mkpath(secrets));
    ::chmod(Native(secrets).constData(), 0700);
    const QStringList names{QStringLiteral("fb_init"), QStringLiteral("fb12_trace"), QStringLiteral("fb_user_mapping")};
    for (const QString& name : names) {
        Dir.Write(QStringLiteral("geheim/") + name, "root's own " + name.toUtf8());
        ::chmod(Native(secrets + u'/' + name).constData(), 0600);
    }
    const struct {
        const char* Name;
        gid_t Group;
        mode_t Mode;
    } folders[] = {{"alle", 0, 0777}, {"gruppe", OtherGroupId, 0770}};
    for (const auto& f : folders) {
        SCOPED_TRACE(f.Name);
        const QString lock = Dir.File(QString::fromLatin1(f.Name));
        ASSERT_TRUE(QDir().mkpath(lock));
        ASSERT_EQ(::chown(Native(lock).constData(), 0, f.Group), 0);
        ASSERT_EQ(::chmod(Native(lock).constData(), f.Mode), 0);
        LetOtherUserReach(lock);
        const QByteArray planted = RunAsOtherUser([&] {
            for (const QString& name : names)
                if (::symlink(Native(secrets + u'/' + name).constData(), Native(lock + u'/' + name).constData()) != 0)
                    return QByteArray("refused");
            return QByteArray("planted");
        });
        ASSERT_EQ(planted, QByteArray("planted"));

        QProcessEnvironment environment = UserEnvironment();
        environment.insert(QStringLiteral("FIREBIRD_LOCK"), lock);
        const TRun run = RunProgram(QStringLiteral(REPAIR_RUN_CHILD), {QStringLiteral("open"), Database}, environment);
        EXPECT_EQ(run.ExitCode, 1) << run.Output.toStdString();
        EXPECT_TRUE(run.Output.contains(QStringLiteral("Der Ordner \"%1\" für die Sperrdateien").arg(lock)))
            << run.Output.toStdString();
        for (const QString& name : names) {
            struct stat st {};
            ASSERT_EQ(::stat(Native(secrets + u'/' + name).constData(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u) << name.toStdString();
            EXPECT_EQ(st.st_mode & 07777, 0600u) << name.toStdString();
            EXPECT_EQ(ReadAll(secrets + u'/' + name), "root's own " + name.toUtf8());
        }
    }

    const TRun own =
        RunProgram(QStringLiteral(REPAIR_RUN_CHILD), {QStringLiteral("open"), Database}, UserEnvironment());
    ASSERT_EQ(own.ExitCode, 0) << own.Output.toStdString();
    const QString expected = qEnvironmentVariable("TMPDIR") + QStringLiteral("/velmora-0/firebird");
    EXPECT_TRUE(own.Output.contains(QStringLiteral("LOCK ") + expected + u'\n')) << own.Output.toStdString();
    struct stat st {};
    ASSERT_EQ(::lstat(Native(expected).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

}  // namespace
