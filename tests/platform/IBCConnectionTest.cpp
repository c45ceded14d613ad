// The connection and transaction of the data-access layer against real databases:
// embedded files in a test folder and a private Firebird server on 127.0.0.1.

#include "platform/IBCConnection.h"
#include "platform/FbClient.h"
#include "platform/IBCQuery.h"
#include "platform/IBCScript.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Runs count(*) on the given connection and returns the first column of the first row as an int.
// With a second connection, the count shows only the rows the first one has committed.
int CountRows(TIBCConnection& connection, const QString& table)
{
    return QueryColumn(connection, QStringLiteral("select count(*) from ") + table).value(0).toInt();
}

// Whether this process holds a file descriptor on Path.
bool ProcessHoldsFile(const QString& path)
{
    // canonicalFilePath resolves symlinks and relative parts. This makes the target comparable
    // with the absolute paths the kernel shows for each open descriptor.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // Each entry of /proc/self/fd is a symlink named by a descriptor number, and its target is the
    // path of the file open under that number.
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
        if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

// Another program (isql) opens the database and counts the rows of T.
QString CountFromOtherProcess(const QString& path)
{
    // Merged channels put isql's error text into the same output. A refused attach therefore shows
    // up in the compared string instead of leaving it empty.
    QProcess isql;
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(QStringLiteral("isql-fb"),
               {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
    // The query goes to isql's standard input. Closing the write channel ends that input, so isql
    // finishes after exit.
    isql.write("select count(*) from T;\nexit;\n");
    isql.closeWriteChannel();
    // Waits at most 30 seconds. A hung isql is killed and "timeout" is returned, so the comparison
    // fails with a readable value.
    if (!isql.waitForFinished(30000)) {
        isql.kill();
        return QStringLiteral("timeout");
    }
    // simplified() folds the column header, its underline and the value onto one line with single
    // spaces, which gives "COUNT ===================== 1".
    return QString::fromLocal8Bit(isql.readAll()).simplified();
}

}  // namespace

// Writes a non-ASCII value, then drops the attachment and reattaches, so the read comes from the
// file. The lower-case field name shows that FieldByName ignores case.
TEST(IBCConnection, CreatesWritesAndReadsBackALocalDatabase)
{
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("Firma.fdb"));
    auto db = NewTestDatabase(path);
    EXPECT_TRUE(db->Connected());
    // For a local file with no server set, the connection text is the path exactly as given.
    EXPECT_EQ(db->ConnectionText(), path);
    ExecScript(*db, QStringLiteral("create table T (ID integer primary key, NAME varchar(20));\ncommit;\n"
                                   "insert into T values (1, 'Äpfel');\ncommit;"));
    db->Disconnect();
    EXPECT_FALSE(db->Connected());
    db->Connect();
    TIBCQuery query;
    query.SetConnection(db.get());
    query.SetSQL(QStringLiteral("select NAME from T"));
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Äpfel"));
}

TEST(IBCConnection, DisconnectLetsGoOfTheFile)
{
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("a.fdb"));
    auto db = NewTestDatabase(path);
    ExecScript(*db, QStringLiteral("create table T (ID integer); commit; insert into T values (1);"));
    // While attached, the file is among this process's open descriptors. After Disconnect it must
    // no longer be.
    EXPECT_TRUE(ProcessHoldsFile(path));
    db->Disconnect();
    EXPECT_FALSE(ProcessHoldsFile(path));
    // The embedded engine locks the file while attached; another program gets in now,
    // and sees the row the default transaction committed when it was closed.
    EXPECT_EQ(CountFromOtherProcess(path), QStringLiteral("COUNT ===================== 1"));
}

TEST(IBCConnection, ChangingASettingDisconnects)
{
    TTestDir dir;
    auto db = NewTestDatabase(dir.File(QStringLiteral("a.fdb")));
    // Setting the database to the value it already has keeps the attachment. A different name, or
    // new parameters as below, ends it, so the next Connect uses the new settings.
    db->SetDatabase(db->Database());
    EXPECT_TRUE(db->Connected());
    db->SetDatabase(dir.File(QStringLiteral("b.fdb")));
    EXPECT_FALSE(db->Connected());
    db->SetDatabase(dir.File(QStringLiteral("a.fdb")));
    // Reattaches so that the SetParams check starts from a live connection.
    db->Connect();
    db->SetParams({QStringLiteral("lc_ctype=UTF8")});
    EXPECT_FALSE(db->Connected());
}

TEST(IBCConnection, RefusesLocalNamesThatFirebirdReadsAsServerAddresses)
{
    TTestDir dir;
    const QString names[] = {QStringLiteral("localhost:") + dir.File(QStringLiteral("x.fdb")),
                             dir.File(QStringLiteral("a:b.fdb")), QStringLiteral("inet://127.0.0.1/x.fdb")};
    for (const QString& name : names) {
        TIBCConnection db;
        db.SetDatabase(name);
        db.SetUsername(QStringLiteral("SYSDBA"));
        const QString message = MessageOf<Exception>([&] { db.Connect(); });
        EXPECT_TRUE(message.contains(QStringLiteral("Doppelpunkt")) && message.contains(name)) << message.toStdString();
        EXPECT_FALSE(db.Connected());
    }
    // The folder stays empty, so none of the refused names led to a file being created.
    EXPECT_TRUE(QDir(dir.Path()).isEmpty());
}

TEST(IBCConnection, BadFilesGiveFirebirdsErrorNamingTheFile)
{
    TTestDir dir;
    // 20000 bytes of 'x' make a file that exists but is no database. The second path does not
    // exist at all. Both must fail with a nonzero Firebird code and a message that contains the
    // path.
    const QString garbage = dir.Write(QStringLiteral("kaputt.fdb"), QByteArray(20000, 'x'));
    const QString missing = dir.File(QStringLiteral("fehlt.fdb"));
    for (const QString& path : {garbage, missing}) {
        TIBCConnection db;
        db.SetDatabase(path);
        db.SetUsername(QStringLiteral("SYSDBA"));
        // code stays 0 and message stays empty if Connect succeeds or throws something other than
        // EIBCError. In either case the expectations below fail.
        int code = 0;
        QString message;
        try {
            db.Connect();
        } catch (const EIBCError& e) {
            code = e.ErrorCode();
            message = e.Message();
        }
        EXPECT_NE(code, 0) << path.toStdString();
        EXPECT_TRUE(message.contains(path)) << message.toStdString();
        EXPECT_FALSE(db.Connected());
    }
    // A failed Connect on a missing file must not create it.
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(IBCConnection, AMissingClientLibraryIsNamed)
{
    TTestDir dir;
    TIBCConnection db;
    db.SetDatabase(dir.File(QStringLiteral("a.fdb")));
    // The library path points into the test folder, where no such file exists, so loading fails.
    // The message must begin with the quoted name that ClientLibrary returns.
    db.SetClientLibrary(dir.File(QStringLiteral("Firebird/libfbclient.so")));
    const QString message = MessageOf<Exception>([&] { db.Connect(); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Die Firebird-Clientbibliothek \"") + db.ClientLibrary() + "\""))
        << message.toStdString();
    // A file that is a library but no Firebird client.
    db.SetClientLibrary(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"));
    EXPECT_TRUE(
        MessageOf<Exception>([&] { db.Connect(); }).contains(QStringLiteral("keine Firebird-Clientbibliothek")));
}

TEST(IBCConnection, TheFirstConnectionServesQueriesWithoutOne)
{
    TTestDir dir;
    auto first = NewTestDatabase(dir.File(QStringLiteral("first.fdb")));
    auto second = NewTestDatabase(dir.File(QStringLiteral("second.fdb")));
    // The connection made first becomes DefaultConnection. Queries and scripts given no connection
    // run on it.
    EXPECT_EQ(TIBCConnection::DefaultConnection(), first.get());
    ExecScript(*second, QStringLiteral("create table ONLY_IN_SECOND (I integer)"));
    TIBCQuery query;
    query.SetSQL(QStringLiteral("select mon$database_name as F from mon$database"));
    query.Open();
    // mon$database reports the attached file, which shows the unbound query ran on first and not
    // on second.
    EXPECT_EQ(query.FieldByName(QStringLiteral("F")).AsString(), first->Database());
    // A script without connection uses it too.
    TIBCScript script;
    script.SetSQL(QStringLiteral("create table IN_FIRST (I integer); commit;"));
    script.Execute();
    // Counting the new table through first succeeds with zero rows, so the unbound script created
    // it there.
    EXPECT_EQ(CountRows(*first, QStringLiteral("IN_FIRST")), 0);
    // Destroying first hands the default role to the remaining connection.
    first.reset();
    EXPECT_EQ(TIBCConnection::DefaultConnection(), second.get());
}

TEST(IBCConnection, AutoCommitCommitsWhatAStatementStarted)
{
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("a.fdb"));
    auto db = NewTestDatabase(path);
    ExecScript(*db, QStringLiteral("create table T (I integer); commit;"));
    // other is a separate attachment to the same file. Its counts therefore show only what db has
    // committed.
    TIBCConnection other;
    other.SetDatabase(path);
    other.SetUsername(QStringLiteral("SYSDBA"));

    TIBCQuery insert;
    insert.SetConnection(db.get());
    insert.SetSQL(QStringLiteral("insert into T values (1)"));
    // With auto-commit on, Execute starts a transaction for the single statement and commits it.
    // None is left open, and other already sees the row.
    insert.Execute();
    EXPECT_EQ(insert.RowsAffected(), 1);
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(CountRows(other, QStringLiteral("T")), 1);

    // Off: the statement starts the transaction and leaves it open.
    db->SetAutoCommit(false);
    insert.Execute();
    EXPECT_TRUE(db->InTransaction());
    // The second row is not yet committed, so other still counts 1.
    EXPECT_EQ(CountRows(other, QStringLiteral("T")), 1);
    db->Commit();
    EXPECT_FALSE(db->InTransaction());
    EXPECT_EQ(CountRows(other, QStringLiteral("T")), 2);

    // An explicitly started transaction is never committed by a statement.
    db->SetAutoCommit(true);
    db->StartTransaction();
    insert.Execute();
    EXPECT_TRUE(db->InTransaction());
    db->Rollback();
    // The rollback discards the third insert, so other still counts the 2 committed rows.
    EXPECT_EQ(CountRows(other, QStringLiteral("T")), 2);
}

TEST(IBCConnection, DisconnectEndsTransactionsByTheirCloseAction)
{
    TTestDir dir;
    auto db = NewTestDatabase(dir.File(QStringLiteral("a.fdb")));
    ExecScript(*db, QStringLiteral("create table T (I integer); commit;"));
    db->SetAutoCommit(false);
    TIBCTransaction own;
    own.SetDefaultCloseAction(TTransactionAction::taRollback);
    // own replaces the connection's default transaction. Linking it also sets own's
    // DefaultConnection to db.
    db->SetDefaultTransaction(&own);
    EXPECT_EQ(own.DefaultConnection(), db.get());
    ExecScript(*db, QStringLiteral("insert into T values (1)"));
    // With auto-commit off, the script's insert leaves own running.
    EXPECT_TRUE(own.Active());
    db->Disconnect();
    EXPECT_FALSE(own.Active());
    // Disconnect ended own with its close action, taRollback, so the inserted row is gone.
    EXPECT_EQ(CountRows(*db, QStringLiteral("T")), 0);

    own.SetDefaultCloseAction(TTransactionAction::taCommit);
    ExecScript(*db, QStringLiteral("insert into T values (1)"));
    db->Disconnect();
    // With taCommit, the same sequence keeps the row.
    EXPECT_EQ(CountRows(*db, QStringLiteral("T")), 1);
    // Transactions: starting twice is refused; ending an inactive one does nothing.
    own.Commit();
    own.StartTransaction();
    EXPECT_THROW(own.StartTransaction(), Exception);
    own.Rollback();
    own.Rollback();
}

TEST(IBCConnection, ATransactionRunsOnOneConnectionAtATime)
{
    TTestDir dir;
    auto a = NewTestDatabase(dir.File(QStringLiteral("a.fdb")));
    auto b = NewTestDatabase(dir.File(QStringLiteral("b.fdb")));
    TIBCTransaction transaction;
    TIBCQuery query;
    query.SetTransaction(&transaction);
    // Auto-commit off keeps the transaction running after Open, so the later switch of connection
    // can be checked against it.
    query.SetAutoCommit(false);
    query.SetSQL(QStringLiteral("select mon$database_name from mon$database"));
    query.SetConnection(b.get());
    query.Open();
    EXPECT_EQ(transaction.DefaultConnection(), b.get());
    query.SetConnection(a.get());
    // While the transaction still runs on b, opening the query on a throws.
    EXPECT_THROW(query.Open(), Exception);
    transaction.Commit();
    query.Open();  // inactive again: it starts on the query's connection
    EXPECT_EQ(query.Fields(0).AsString(), a->Database());
}

TEST(IBCConnection, UniqueKeyViolationCarriesFirebirdsCodeAndText)
{
    TTestDir dir;
    auto db = NewTestDatabase(dir.File(QStringLiteral("a.fdb")));
    // Key 1 is committed first, so inserting it again through the parameter breaks the primary
    // key.
    ExecScript(*db, QStringLiteral("create table T (ID integer primary key); commit;"
                                   "insert into T values (1); commit;"));
    TIBCQuery insert;
    insert.SetConnection(db.get());
    insert.SetSQL(QStringLiteral("insert into T values (:ID)"));
    insert.ParamByName(QStringLiteral("id")).SetAsInteger(1);
    try {
        insert.Execute();
        FAIL() << "no error";
    } catch (const EIBCError& e) {
        // FbUniqueKeyViolation is Firebird's code for this error, and the message starts with
        // Firebird's own text.
        EXPECT_EQ(e.ErrorCode(), FbUniqueKeyViolation);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint")))
            << e.Message().toStdString();
    }
    // The failed statement's own transaction was ended.
    EXPECT_FALSE(db->InTransaction());
}

// Nothing that one connection leaves open makes another connection's DDL wait forever.
TEST(IBCConnection, WorkLeftOpenByOneConnectionNeverBlocksAnotherForever)
{
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("a.fdb"));
    auto main = NewTestDatabase(path);
    ExecScript(*main, QStringLiteral("create table T (ID integer primary key, N integer); commit;"
                                     "insert into T values (1, 0); commit;"));
    // The main connection reads the table and keeps its query open and its transaction
    // running (auto-commit off), as a host does between its statements.
    main->SetAutoCommit(false);
    TIBCQuery open;
    open.SetConnection(main.get());
    open.SetSQL(QStringLiteral("select * from T"));
    open.Open();
    ASSERT_TRUE(main->InTransaction());

    TIBCConnection second;
    second.SetDatabase(path);
    second.SetUsername(QStringLiteral("SYSDBA"));
    second.SetAutoCommit(false);
    // The ALTER, CREATE and DROP on second succeed while main keeps a query open on T and its
    // transaction running.
    ExecScript(second, QStringLiteral("alter table T add EXTRA integer; commit;"
                                      "create table U (I integer); commit; drop table U; commit;"));

    // A row the main connection changed and did not commit: the other connection waits
    // at most its lock timeout, then fails with Firebird's update conflict.
    ExecScript(*main, QStringLiteral("update T set N = 1 where ID = 1"));
    // With a lock timeout of 1 second, second's update of the row main changed waits at most that
    // long and then fails.
    second.DefaultTransaction()->SetLockTimeout(1);
    TIBCScript update;
    update.SetConnection(&second);
    update.SetSQL(QStringLiteral("update T set N = 2 where ID = 1"));
    try {
        update.Execute();
        FAIL() << "no lock conflict";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.ErrorCode(), 335544336) << e.Message().toStdString();  // "deadlock"
        EXPECT_TRUE(e.Message().contains(QStringLiteral("update conflicts with concurrent update")));
    }
    // Ends second's failed transaction so the next attempt starts a fresh one.
    second.Rollback();
    // The same for DDL on the table whose row is locked.
    try {
        // Dropping T fails while main's uncommitted update still holds a row of it.
        ExecScript(second, QStringLiteral("drop table T; commit;"));
        FAIL() << "drop went through";
    } catch (const EIBCError& e) {
        EXPECT_NE(e.ErrorCode(), 0);
    }
    second.Rollback();
    // main's commit releases the row, after which the same drop succeeds.
    main->Commit();
    ExecScript(second, QStringLiteral("drop table T; commit;"));
}

// ---- Server -------------------------------------------------------------------------

class IBCServerConnection : public ::testing::Test {
protected:
    // One server is started for the whole suite and deleted after its last test. SetUp stops each
    // test at once if the server did not start, and shows its error.
    static void SetUpTestSuite() { Server = new TFbTestServer; }
    static void TearDownTestSuite()
    {
        delete Server;
        Server = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(Server->Started()) << Server->Error().toStdString(); }

    // Points a connection over TCP at the loopback address and the suite server's port, using a
    // file in its data directory. It also sets the server's SYSDBA password and UTF8 as the
    // connection character set.
    static void Configure(TIBCConnection& db, const QString& file)
    {
        db.SetServer(QStringLiteral("127.0.0.1"));
        db.SetPort(QString::number(Server->Port()));
        db.SetDatabase(Server->DataDir() + QLatin1Char('/') + file);
        db.SetUsername(QStringLiteral("SYSDBA"));
        db.SetPassword(Server->Password());
        db.SetParams({QStringLiteral("lc_ctype=UTF8")});
    }
    static TFbTestServer* Server;
};
TFbTestServer* IBCServerConnection::Server = nullptr;

TEST_F(IBCServerConnection, WorksOverTcp)
{
    TIBCConnection db;
    Configure(db, QStringLiteral("server.fdb"));
    EXPECT_EQ(db.ConnectionText(),
              QStringLiteral("127.0.0.1/%1:%2/server.fdb").arg(Server->Port()).arg(Server->DataDir()));
    db.CreateDatabase();
    ExecScript(db, QStringLiteral("create table T (S varchar(10)); commit;"));
    TIBCQuery query;
    query.SetConnection(&db);
    query.SetSQL(QStringLiteral("insert into T values (:S)"));
    query.ParamByName(QStringLiteral("S")).SetAsString(QStringLiteral("Größe"));
    query.Execute();
    query.SetSQL(QStringLiteral("select S, (select mon$remote_protocol from mon$attachments "
                                "where mon$attachment_id = current_connection) as P from T"));
    query.Open();
    EXPECT_EQ(query.FieldByName(QStringLiteral("S")).AsString(), QStringLiteral("Größe"));
    // The current attachment's mon$remote_protocol is TCPv4, so the connection went over the
    // network. The umlaut text also survives the round trip through the server.
    EXPECT_EQ(query.FieldByName(QStringLiteral("P")).AsString(), QStringLiteral("TCPv4"));
}

TEST_F(IBCServerConnection, AWrongPasswordIsRefused)
{
    TIBCConnection db;
    Configure(db, QStringLiteral("pw.fdb"));
    db.CreateDatabase();
    // Detaches after creating the file, so the next Connect logs in again with the wrong password.
    db.Disconnect();
    db.SetPassword(QStringLiteral("falsch"));
    try {
        db.Connect();
        FAIL() << "connected";
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.ErrorCode(), 335544472) << e.Message().toStdString();  // login refused
    }
}

TEST(IBCServerAddress, AServerThatDoesNotAnswerGivesAnErrorInTime)
{
    // Something that accepts the connection but never says a word.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // A zeroed address has port 0, so bind lets the kernel choose a free loopback port, and
    // getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // listen queues incoming connections, but nothing ever accepts or answers them. A client gets
    // connected and then hears nothing.
    ASSERT_EQ(listen(fd, 4), 0);
    ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int silentPort = ntohs(address.sin_port);

    for (const int port : {silentPort, FreeLocalPort()}) {
        TIBCConnection db;
        db.SetServer(QStringLiteral("127.0.0.1"));
        db.SetPort(QString::number(port));
        db.SetDatabase(QStringLiteral("/data/x.fdb"));
        db.SetUsername(QStringLiteral("SYSDBA"));
        db.SetPassword(QStringLiteral("x"));
        db.SetConnectTimeout(2);
        const QString message = MessageOf<EIBCError>([&] { db.Connect(); });
        EXPECT_TRUE(message.contains(QStringLiteral("127.0.0.1/%1:/data/x.fdb").arg(port))) << message.toStdString();
    }
    // The listener is closed only after both passes, so the first one really hit an open but
    // silent port.
    close(fd);
}
