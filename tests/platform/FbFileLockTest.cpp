// The engine's lock of a database file, taken by us: against real engines, in this process
// and in other programs (isql-fb), in the engine's default mode and under Classic.

#include "platform/FbFileLock.h"
#include "platform/Exceptions.h"
#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/TestFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

const QString IsqlProgram = QStringLiteral("/usr/bin/isql-fb");

// The refusal as the user reads it.
QString HeldText(const QString& path)
{
    return QStringLiteral("Die Datenbank ist von einem anderen Programm geöffnet und kann erst benutzt werden, "
                          "wenn es sie geschlossen hat.\r\nDatenbank: ") +
           path;
}

// isql-fb in a process of its own: with ServerMode its engine runs in that mode (a
// configuration folder of its own), else as the machine configures it.
class TOtherProgram {
public:
    explicit TOtherProgram(const QString& serverMode)
    {
        FIsql.setProcessChannelMode(QProcess::MergedChannels);
        if (serverMode.isEmpty())
            return;
        const QString root = FDir.File(QStringLiteral("root"));
        FDir.Write(QStringLiteral("root/firebird.conf"), QStringLiteral("ServerMode = %1\n").arg(serverMode).toUtf8());
        QFile::link(QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0/firebird.msg"),
                    root + QStringLiteral("/firebird.msg"));
        QFile::link(QStringLiteral("/etc/firebird/3.0/plugins.conf"), root + QStringLiteral("/plugins.conf"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("FIREBIRD"), root);
        FIsql.setProcessEnvironment(environment);
    }
    ~TOtherProgram()
    {
        if (FIsql.state() == QProcess::NotRunning)
            return;
        FIsql.write("rollback;\nquit;\n");
        FIsql.closeWriteChannel();
        if (!FIsql.waitForFinished(30000)) {
            FIsql.kill();
            FIsql.waitForFinished();
        }
    }
    TOtherProgram(const TOtherProgram&) = delete;
    TOtherProgram& operator=(const TOtherProgram&) = delete;

    // Opens Path and writes a row in a transaction left open; true once the row is written
    // (the program then holds the file), false with the program's output when it failed.
    bool OpenAndWrite(const QString& path)
    {
        // Bailing out on an error, it ends when it cannot open the file.
        FIsql.start(IsqlProgram, {QStringLiteral("-b"), QStringLiteral("-q"), QStringLiteral("-user"),
                                  QStringLiteral("SYSDBA"), path});
        FIsql.write("insert into T values (2);\nselect 'GESCHRIEBEN' from rdb$database;\n");
        QElapsedTimer waited;
        waited.start();
        while (!Output.contains("GESCHRIEBEN") && FIsql.state() != QProcess::NotRunning && waited.elapsed() < 30000) {
            FIsql.waitForReadyRead(100);
            Output += FIsql.readAll();
        }
        if (Output.contains("GESCHRIEBEN"))
            return true;
        FIsql.closeWriteChannel();
        FIsql.waitForFinished(30000);
        Output += FIsql.readAll();
        return false;
    }

    QByteArray Output;

private:
    TTestDir FDir;
    QProcess FIsql;
};

class FbFileLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Path = Dir.File(QStringLiteral("Firma.fdb"));
        auto db = NewTestDatabase(Path);
        ExecScript(*db, QStringLiteral("create table T (ID integer);\ncommit;\ninsert into T values (1);\ncommit;\n"));
        db->Disconnect();
    }
    int Rows()
    {
        TIBCConnection db;
        db.SetDatabase(Path);
        db.SetUsername(QStringLiteral("SYSDBA"));
        return QueryColumn(db, QStringLiteral("select count(*) from T")).value(0).toInt();
    }

    TTestDir Dir;
    QString Path;
};

// Whoever has the database open, however its engine locks the file, keeps our lock out:
// refused at once with the layer's words and the file; once they let go, it is taken.
TEST_F(FbFileLockTest, IsRefusedWhileAnEngineHoldsTheFile)
{
    struct THolder {
        const char* Name;
        std::function<std::shared_ptr<void>(const QString& path)> Hold;
    };
    const QList<THolder> holders = {
        {"an attachment of this process with a writing transaction",
         [](const QString& path) -> std::shared_ptr<void> {
             auto db = std::make_shared<TIBCConnection>();
             db->SetDatabase(path);
             db->SetUsername(QStringLiteral("SYSDBA"));
             db->DefaultTransaction()->SetDefaultCloseAction(TTransactionAction::taRollback);
             db->StartTransaction();
             ExecScript(*db, QStringLiteral("insert into T values (2);"));
             return db;
         }},
        {"another program, the engine in its default mode (exclusive lock)",
         [](const QString& path) -> std::shared_ptr<void> {
             auto other = std::make_shared<TOtherProgram>(QString());
             EXPECT_TRUE(other->OpenAndWrite(path)) << other->Output.toStdString();
             return other;
         }},
        {"another program, the engine under Classic (shared lock)",
         [](const QString& path) -> std::shared_ptr<void> {
             auto other = std::make_shared<TOtherProgram>(QStringLiteral("Classic"));
             EXPECT_TRUE(other->OpenAndWrite(path)) << other->Output.toStdString();
             return other;
         }},
    };
    for (const THolder& holder : holders) {
        SCOPED_TRACE(holder.Name);
        {
            const std::shared_ptr<void> held = holder.Hold(Path);
            EXPECT_EQ(MessageOf<Exception>([this] { TFbFileLock lock(Path); }), HeldText(Path));
            EXPECT_EQ(DatabaseHeldText(Path), HeldText(Path));
        }
        EXPECT_NO_THROW(TFbFileLock lock(Path));
        EXPECT_EQ(Rows(), 1) << "the holder's row was rolled back";
    }
}

// While we hold the lock, no engine opens the file: neither this process's own nor another
// program's in either mode; each is refused with the engine's lock error, and gets in once
// the lock ends.
TEST_F(FbFileLockTest, KeepsEveryEngineOutWhileHeld)
{
    {
        const TFbFileLock lock(Path);
        TIBCConnection db;
        db.SetDatabase(Path);
        db.SetUsername(QStringLiteral("SYSDBA"));
        QString message;
        try {
            db.Connect();
        } catch (const EIBCError& e) {
            message = e.Message();
        }
        EXPECT_FALSE(db.Connected());
        EXPECT_TRUE(message.contains(QStringLiteral("already opened"))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(QStringLiteral("\r\n") + HeldText(Path))) << message.toStdString();
        for (const QString& mode : {QString(), QStringLiteral("Classic")}) {
            SCOPED_TRACE(mode.toStdString());
            TOtherProgram other(mode);
            EXPECT_FALSE(other.OpenAndWrite(Path)) << other.Output.toStdString();
            EXPECT_TRUE(other.Output.contains("already opened")) << other.Output.toStdString();
        }
    }
    TOtherProgram other{QString()};
    EXPECT_TRUE(other.OpenAndWrite(Path)) << other.Output.toStdString();
}

// The engine lets go of the file before the last detach returns, so the lock taken right
// after a disconnect never meets the engine's; an attachment still open keeps it.
TEST_F(FbFileLockTest, IsFreeAsSoonAsTheLastAttachmentDetaches)
{
    TIBCConnection first;
    TIBCConnection second;
    for (TIBCConnection* db : {&first, &second}) {
        db->SetDatabase(Path);
        db->SetUsername(QStringLiteral("SYSDBA"));
    }
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        first.Connect();
        second.Connect();
        ExecScript(first, QStringLiteral("update T set ID = ID + 1;\ncommit;\n"));
        first.Disconnect();
        EXPECT_EQ(MessageOf<Exception>([this] { TFbFileLock lock(Path); }), HeldText(Path));
        ExecScript(second, QStringLiteral("update T set ID = ID + 1;"));
        second.Disconnect();  // commits the default transaction
        EXPECT_NO_THROW(TFbFileLock lock(Path));
    }
    EXPECT_EQ(QueryColumn(first, QStringLiteral("select ID from T")), QStringList{QStringLiteral("41")});
}

// A file that cannot be opened is named with the system's reason, and nothing is made.
TEST_F(FbFileLockTest, AFileThatCannotBeOpenedIsNamed)
{
    const QString missing = Dir.File(QStringLiteral("fehlt.fdb"));
    const QString message = MessageOf<EFOpenError>([&] { TFbFileLock lock(missing); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Datei \"") + missing + QStringLiteral("\" kann nicht geöffnet")))
        << message.toStdString();
    EXPECT_FALSE(QFile::exists(missing));
}

}  // namespace
