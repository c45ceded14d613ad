/*
 * Runs a private Firebird 3.0 server for tests and offers small helpers around the database
 * classes and isql-fb. TFbTestServer lays out its own root folder under FDir, with a generated
 * firebird.conf, links to the system's message and plugin files, and its own security database. It
 * then starts the system's server binary on a free loopback port. Start must succeed before
 * clients use the port; the destructor stops the server.
 */
#include "tests/common/FirebirdTest.h"

#include "platform/IBCQuery.h"
#include "platform/IBCScript.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const QString ServerProgram = QStringLiteral("/usr/sbin/firebird");
const QString IsqlProgram = QStringLiteral("/usr/bin/isql-fb");
const QString FirebirdLib = QStringLiteral("/usr/lib/x86_64-linux-gnu/firebird/3.0");
const QString FirebirdConf = QStringLiteral("/etc/firebird/3.0");

// True when something accepts a TCP connection on loopback at Port; each call opens and closes its
// own socket.
bool PortAnswers(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

}  // namespace

// Creates a new database file at Path as SYSDBA with the UTF8 character set; the caller owns the
// returned connection.
std::unique_ptr<TIBCConnection> NewTestDatabase(const QString& path)
{
    auto connection = std::make_unique<TIBCConnection>();
    connection->SetDatabase(path);
    connection->SetUsername(QStringLiteral("SYSDBA"));
    connection->SetCharset(QStringLiteral("UTF8"));
    connection->CreateDatabase();
    return connection;
}

void ExecScript(TIBCConnection& connection, const QString& sql)
{
    TIBCScript script;
    script.SetConnection(&connection);
    script.SetSQL(sql);
    script.Execute();
}

// Collects the first column of every row as text, in the order the query delivers them; a query
// without rows gives an empty list.
QStringList QueryColumn(TIBCConnection& connection, const QString& sql)
{
    TIBCQuery query;
    query.SetConnection(&connection);
    query.SetSQL(sql);
    query.Open();
    QStringList values;
    for (; !query.Eof(); query.Next())
        values.append(query.Fields(0).AsString());
    return values;
}

// Input goes to isql-fb on standard input, after -q and -m and before the caller's arguments. An
// empty Root removes FIREBIRD so that no inherited root reaches isql.
TIsqlRun RunIsql(const QStringList& arguments, const QByteArray& input, const QString& lockFolder, const QString& root)
{
    QDir().mkpath(lockFolder);
    // The lock folder is made if it is missing, and set to owner read, write and search, whatever
    // it had before.
    QFile::setPermissions(lockFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), lockFolder);
    if (root.isEmpty())
        environment.remove(QStringLiteral("FIREBIRD"));
    else
        environment.insert(QStringLiteral("FIREBIRD"), root);
    QProcess isql;
    isql.setProcessEnvironment(environment);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(IsqlProgram, QStringList{QStringLiteral("-q"), QStringLiteral("-m")} + arguments);
    isql.write(input);
    isql.closeWriteChannel();
    TIsqlRun run;
    // After a 120-second timeout the child is killed, and Output names the hang before whatever
    // isql wrote; ExitCode stays as TIsqlRun starts it.
    if (!isql.waitForFinished(120000)) {
        isql.kill();
        isql.waitForFinished();
        run.Output = "isql-fb did not end: " + isql.readAll();
        return run;
    }
    // A crash gives -1, so a signal is never taken for an exit code.
    run.ExitCode = isql.exitStatus() == QProcess::NormalExit ? isql.exitCode() : -1;
    run.Output = isql.readAll();
    return run;
}

// Binding port 0 lets the kernel pick a free loopback port, which is read back; the result is 0
// when bind or getsockname fails. The port is only known to be free at this moment.
int FreeLocalPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

// Start fills FError on each failure path it has; this fallback makes sure that any failure leaves
// a message.
TFbTestServer::TFbTestServer()
{
    if (!Start() && FError.isEmpty())
        FError = QStringLiteral("Der Firebird-Testserver konnte nicht gestartet werden.");
}

TFbTestServer::~TFbTestServer()
{
    // There is nothing to stop when Start failed before launching the server, or when the server
    // has already ended.
    if (FServer.state() == QProcess::NotRunning)
        return;
    // Firebird's own shutdown now and then hangs; the server's files are thrown away, so
    // a short grace period and then a hard stop are enough.
    FServer.terminate();
    if (!FServer.waitForFinished(2000)) {
        FServer.kill();
        FServer.waitForFinished(5000);
    }
}

bool TFbTestServer::Start()
{
    for (const QString& program : {ServerProgram, IsqlProgram})
        if (!QFile::exists(program)) {
            FError = QStringLiteral("%1 fehlt (Pakete firebird3.0-server und firebird3.0-utils).").arg(program);
            return false;
        }
    const QString root = FDir.File(QStringLiteral("root"));
    const QString lock = FDir.File(QStringLiteral("lock"));
    const QString security = FDir.File(QStringLiteral("security.fdb"));
    QDir().mkpath(lock);
    QDir().mkpath(DataDir());
    // Written into firebird.conf and passed with -p, so the config and the command line name the
    // same port.
    FPort = FreeLocalPort();

    // The server reads its configuration and messages from its own root folder; the
    // engine and plugins stay where the system installed them.
    const QByteArray conf = QStringLiteral("RemoteServicePort = %1\n"
                                           "RemoteBindAddress = 127.0.0.1\n"
                                           "SecurityDatabase = %2\n"
                                           "AuthServer = Srp\n"
                                           "UserManager = Srp\n")
                                .arg(FPort)
                                .arg(security)
                                .toUtf8();
    FDir.Write(QStringLiteral("root/firebird.conf"), conf);
    FDir.Write(QStringLiteral("root/databases.conf"), {});
    // These are symbolic links, not copies. QFile::link fails when the link name already exists.
    if (!QFile::link(FirebirdLib + QStringLiteral("/firebird.msg"), root + QStringLiteral("/firebird.msg")) ||
        !QFile::link(FirebirdConf + QStringLiteral("/plugins.conf"), root + QStringLiteral("/plugins.conf"))) {
        FError = QStringLiteral("Die Konfiguration des Testservers in %1 konnte nicht angelegt werden.").arg(root);
        return false;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("FIREBIRD"), root);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), lock);

    // The user database with the administrator's password of this server.
    QProcess isql;
    isql.setProcessEnvironment(environment);
    isql.setProcessChannelMode(QProcess::MergedChannels);
    isql.start(IsqlProgram, {QStringLiteral("-q")});
    // Made before the server starts, with the same FIREBIRD and FIREBIRD_LOCK that the server
    // gets, so both use the same root and lock folder.
    isql.write(QStringLiteral("create database '%1' user 'SYSDBA';\n"
                              "create user SYSDBA password '%2' using plugin Srp;\n"
                              "commit;\nexit;\n")
                   .arg(security, Password())
                   .toUtf8());
    isql.closeWriteChannel();
    // All three must hold: isql ended in time, exited with 0, and the file exists. Kill does
    // nothing if isql has already ended.
    if (!isql.waitForFinished(60000) || isql.exitCode() != 0 || !QFile::exists(security)) {
        isql.kill();
        FError = QStringLiteral("Die Benutzerdatenbank des Testservers konnte nicht angelegt werden:\n") +
                 QString::fromLocal8Bit(isql.readAll());
        return false;
    }

    FServer.setProcessEnvironment(environment);
    FServer.setProcessChannelMode(QProcess::MergedChannels);
    FServer.start(ServerProgram, {QStringLiteral("-p"), QString::number(FPort)});
    if (!FServer.waitForStarted(10000)) {
        FError = QStringLiteral("%1 startet nicht: %2").arg(ServerProgram, FServer.errorString());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // A started process may not accept connections yet. This polls every 50 ms until the port
    // answers, for up to 30 seconds, and gives up at once if the server exits.
    while (!PortAnswers(FPort)) {
        if (FServer.state() == QProcess::NotRunning || waited.elapsed() > 30000) {
            FError = QStringLiteral("Der Testserver antwortet nicht auf Port %1:\n%2")
                         .arg(FPort)
                         .arg(QString::fromLocal8Bit(FServer.readAll()));
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}
