#pragma once
// Connection and transaction of the Firebird data-access layer.
//
// A connection reaches a database file through the embedded engine (no server) or a
// server over TCP (host, port 3050 by default). Statements run in a transaction; one
// that finds its transaction inactive starts it, and with auto-commit on, a transaction
// started that way is committed as soon as the statement is done. Queries buffer their
// whole result and free their statement at once, and transactions wait for locks only
// up to a timeout, so nothing one connection leaves behind can make another
// connection's work wait forever.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

namespace Firebird {
class IAttachment;
class ITransaction;
}  // namespace Firebird

class TFbClient;
class TIBCTransaction;

enum class TTransactionAction { taCommit, taRollback };

class TIBCConnection : public QObject {
public:
    explicit TIBCConnection(QObject* owner = nullptr);
    ~TIBCConnection() override;

    // The first connection created that still exists: it serves every query and script
    // that has no connection of its own. nullptr when there is none.
    static TIBCConnection* DefaultConnection();

    // Settings. Changing one of them while connected disconnects first.
    // A local file (Server empty) or the database's path on the server.
    const QString& Database() const { return FDatabase; }
    void SetDatabase(const QString& value) { ChangeSetting(FDatabase, value); }
    // Host name or address of the server; empty: the local file through the embedded engine.
    const QString& Server() const { return FServer; }
    void SetServer(const QString& value) { ChangeSetting(FServer, value); }
    const QString& Port() const { return FPort; }  // "3050" by default
    void SetPort(const QString& value) { ChangeSetting(FPort, value); }
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& value) { ChangeSetting(FUsername, value); }
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& value) { ChangeSetting(FPassword, value); }
    // Further connection parameters, one "name=value" a line: lc_ctype, sql_role_name.
    const QStringList& Params() const { return FParams; }
    void SetParams(const QStringList& value) { ChangeSetting(FParams, value); }
    // The connection's character set ("UTF8" by default), used unless Params names one.
    const QString& Charset() const { return FCharset; }
    void SetCharset(const QString& value) { ChangeSetting(FCharset, value); }
    // Texts are Unicode; hosts choose the connection character set by it.
    bool UseUnicode() const { return FUseUnicode; }
    void SetUseUnicode(bool value) { FUseUnicode = value; }
    // The client library file; empty: DefaultClientLibrary().
    const QString& ClientLibrary() const { return FClientLibrary; }
    void SetClientLibrary(const QString& value) { ChangeSetting(FClientLibrary, value); }
    // Seconds to wait for a server to answer a connect; 0: the client's own default.
    int ConnectTimeout() const { return FConnectTimeout; }
    void SetConnectTimeout(int seconds) { FConnectTimeout = seconds; }

    // On (the default): statements that start their transaction themselves commit it.
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool value) { FAutoCommit = value; }

    // The transaction of queries and scripts that name none: the one set here, else one
    // the connection owns (which commits when it is closed).
    TIBCTransaction* DefaultTransaction() const;
    void SetDefaultTransaction(TIBCTransaction* transaction);

    // Raises EIBCError (Firebird's text) or Exception (library, refused file name).
    void Connect();
    // Ends every transaction on this connection by its DefaultCloseAction and detaches,
    // so the engine lets go of the database file. Harmless when not connected.
    void Disconnect();
    bool Connected() const { return FAttachment != nullptr; }
    void SetConnected(bool value);

    // Creates the database named by the settings (the file must not exist yet) and stays
    // connected to it.
    void CreateDatabase();

    // The default transaction's operations.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool InTransaction() const;

    // What is handed to Firebird: the absolute file name, or "host/port:path".
    QString ConnectionText() const;

    // Used by transactions and statements: the attachment (connecting first when needed),
    // the loaded client, the character set of texts.
    Firebird::IAttachment* Attachment();
    TFbClient& Client() const;
    int CharSetId() const;

private:
    friend class TIBCTransaction;
    void Attach(bool create);
    // A setting that changes while connected disconnects first.
    template <typename T>
    void ChangeSetting(T& field, const T& value)
    {
        if (value != field) {
            Disconnect();
            field = value;
        }
    }
    QString EffectiveCharset() const;

    QString FDatabase;
    QString FServer;
    QString FPort = QStringLiteral("3050");
    QString FUsername;
    QString FPassword;
    QStringList FParams;
    QString FCharset = QStringLiteral("UTF8");
    bool FUseUnicode = true;
    QString FClientLibrary;
    int FConnectTimeout = 15;
    bool FAutoCommit = true;

    Firebird::IAttachment* FAttachment = nullptr;
    TFbClient* FClient = nullptr;
    int FCharSetId = 0;
    TIBCTransaction* FOwnTransaction = nullptr;
    QPointer<TIBCTransaction> FDefaultTransaction;
    QList<QPointer<TIBCTransaction>> FActiveTransactions;
};

class TIBCTransaction : public QObject {
public:
    explicit TIBCTransaction(QObject* owner = nullptr);
    // Ends an active transaction by DefaultCloseAction (errors are dropped).
    ~TIBCTransaction() override;

    // The connection the transaction runs on; one without takes that of the first
    // statement that uses it.
    TIBCConnection* DefaultConnection() const { return FConnection; }
    void SetDefaultConnection(TIBCConnection* connection);

    // How the transaction ends when its connection disconnects or it is freed.
    TTransactionAction DefaultCloseAction() const { return FDefaultCloseAction; }
    void SetDefaultCloseAction(TTransactionAction value) { FDefaultCloseAction = value; }

    // Seconds a statement waits for a lock held by another transaction before it fails
    // with Firebird's lock-conflict error; applies to transactions started afterwards.
    int LockTimeout() const { return FLockTimeout; }
    void SetLockTimeout(int seconds) { FLockTimeout = seconds; }

    // Starting an active transaction raises Exception; committing or rolling back an
    // inactive one does nothing.
    void StartTransaction();
    void Commit();
    void Rollback();
    bool Active() const { return FHandle != nullptr; }

    // Used by statements: the handle, starting the transaction on the statement's
    // Connection when it is inactive (a transaction without a connection takes this one
    // as its own); an active transaction of another connection raises Exception.
    // StartedByStatement tells whether it was started this way, not by StartTransaction.
    Firebird::ITransaction* Handle(TIBCConnection* connection);
    bool StartedByStatement() const { return FStartedByStatement; }
    // Commits when the transaction was started by a statement and auto-commit applies.
    void AutoCommitIfStartedByStatement(bool autoCommit);

private:
    friend class TIBCConnection;
    void Start(TIBCConnection* connection);
    void End(TTransactionAction action);

    QPointer<TIBCConnection> FConnection;
    TTransactionAction FDefaultCloseAction = TTransactionAction::taCommit;
    int FLockTimeout = 30;
    Firebird::ITransaction* FHandle = nullptr;
    QPointer<TIBCConnection> FHandleConnection;
    bool FStartedByStatement = false;
};

// The connection of a query or script: its own, else the default connection; raises
// Exception when there is none.
TIBCConnection& ConnectionOrDefault(TIBCConnection* own);
