#pragma once
// Real Firebird databases for tests: new embedded databases in a test folder, and a
// private Firebird server on 127.0.0.1 with its own configuration, user database,
// port and password, started for a test and stopped with it.

#include "platform/IBCConnection.h"
#include "tests/common/TestFiles.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <memory>

// A connection to a new, empty database Path (embedded engine, user SYSDBA, UTF8),
// connected. The connection has no owner; the caller frees it.
std::unique_ptr<TIBCConnection> NewTestDatabase(const QString& path);

// Runs Sql (statements with terminators, commits included) with the script executor.
void ExecScript(TIBCConnection& connection, const QString& sql);
// The first column of every row of the query Sql, as texts.
QStringList QueryColumn(TIBCConnection& connection, const QString& sql);

// What isql-fb wrote (its errors merged in, in order) and its exit code.
struct TIsqlRun {
    int ExitCode = -1;
    QByteArray Output;
};
// isql-fb with Arguments and Input on its standard input, run under the machine's own
// engine (FIREBIRD unset) or, when Root is given, under the engine root Root, with the
// lock folder LockFolder (made private when missing): the reference the tests compare our
// engine with.
TIsqlRun RunIsql(const QStringList& arguments, const QByteArray& input, const QString& lockFolder,
                 const QString& root = QString());

// Tests on a new embedded database of their own: SetUp creates Db in Dir.
class FirebirdDbTest : public ::testing::Test {
protected:
    void SetUp() override { Db = NewTestDatabase(Dir.File(QStringLiteral("test.fdb"))); }
    void Exec(const QString& sql) { ExecScript(*Db, sql); }
    QStringList Column(const QString& sql) { return QueryColumn(*Db, sql); }

    TTestDir Dir;
    std::unique_ptr<TIBCConnection> Db;
};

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
    QString DataDir() const { return FDir.File(QStringLiteral("data")); }

private:
    bool Start();
    TTestDir FDir;
    QProcess FServer;
    int FPort = 0;
    QString FError;
};

// A port on 127.0.0.1 that nothing listens on right now.
int FreeLocalPort();
