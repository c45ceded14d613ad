#pragma once
// Real Firebird databases for tests: new embedded databases in a test folder, and a
// private Firebird server on 127.0.0.1 with its own configuration, user database,
// port and password, started for a test and stopped with it.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class TIBCConnection;

// A connection to a new, empty database Path (embedded engine, user SYSDBA, UTF8),
// connected. The connection has no owner; the caller frees it.
std::unique_ptr<TIBCConnection> NewTestDatabase(const QString& path);

class TFbTestServer {
public:
    // Starts the server; Started() tells whether it answers, Error() why not.
    TFbTestServer();
    // Stops the server.
    ~TFbTestServer();

    bool Started() const { return FError.isEmpty(); }
    const QString& Error() const { return FError; }
    int Port() const { return FPort; }
    QString Password() const { return QStringLiteral("Pr1vat-Test"); }
    // A folder for databases of this server.
    QString DataDir() const { return FDir.path() + QStringLiteral("/data"); }

private:
    bool Start();
    QTemporaryDir FDir;
    QProcess FServer;
    int FPort = 0;
    QString FError;
};

// A port on 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();
