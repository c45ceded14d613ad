/*
 * Implements connections that attach to a Firebird database through a loaded client library, and
 * the transactions that run on them. A process-wide list keeps connections in creation order, and
 * its first entry serves as the default. Attach builds a parameter block from the settings and
 * Params, then attaches to or creates the database. A transaction starts either explicitly or
 * lazily through Handle. Start adds it to its connection's FActiveTransactions, and End removes it
 * again, so Disconnect can end each one before it detaches.
 */
#include "platform/IBCConnection.h"

#include "platform/FbClient.h"
#include "platform/FbFileLock.h"

#include <firebird/Interface.h>

#include <QFileInfo>
#include <QScopeGuard>

using namespace Firebird;

namespace {

// Connections in the order they were created; the first one is the default connection.
QList<TIBCConnection*>& AllConnections()
{
    // A function-local static, built on first use; each connection appends itself on construction
    // and removes itself on destruction, so the first entry is the oldest live connection.
    static QList<TIBCConnection*> connections;
    return connections;
}

// True when Code is among the errors of Status.
bool StatusHasError(const IStatus* status, intptr_t code)
{
    // The vector is a run of tag/value entries ending in isc_arg_end; only isc_arg_gds entries
    // carry error codes, and a null vector yields false.
    for (const intptr_t* item = status->getErrors(); item && *item != isc_arg_end;) {
        if (item[0] == isc_arg_gds && item[1] == code)
            return true;
        item += item[0] == isc_arg_cstring ? 3 : 2;  // a counted string takes a slot more
    }
    return false;
}

}  // namespace

// ---- Connection -----------------------------------------------------------------------

TIBCConnection::TIBCConnection(QObject* owner) : QObject(owner)
{
    // Registering first makes the first connection constructed the default until it is destroyed.
    AllConnections().append(this);
    // The owned transaction is a QObject child, so Qt deletes it with the connection; binding it
    // here lets StartTransaction work without a connection being set.
    FOwnTransaction = new TIBCTransaction(this);
    FOwnTransaction->SetDefaultConnection(this);
}

TIBCConnection::~TIBCConnection()
{
    try {
        Disconnect();
    } catch (const std::exception&) {
        // A destructor cannot report; the engine drops the attachment with the process.
    }
    // Removal makes the next-oldest live connection the default.
    AllConnections().removeOne(this);
}

TIBCConnection* TIBCConnection::DefaultConnection()
{
    return AllConnections().isEmpty() ? nullptr : AllConnections().first();
}

TIBCConnection& ConnectionOrDefault(TIBCConnection* own)
{
    if (own)
        return *own;
    if (TIBCConnection* connection = TIBCConnection::DefaultConnection())
        return *connection;
    throw Exception(QStringLiteral("Es ist keine Datenbankverbindung vorhanden."));
}

TIBCTransaction* TIBCConnection::DefaultTransaction() const
{
    // FDefaultTransaction is a QPointer: once the transaction set here is deleted, it reads null
    // and the owned transaction serves again.
    return FDefaultTransaction ? FDefaultTransaction.data() : FOwnTransaction;
}

void TIBCConnection::SetDefaultTransaction(TIBCTransaction* transaction)
{
    FDefaultTransaction = transaction;
    // Only an unbound transaction is bound here; one already bound to another connection keeps it.
    if (transaction && !transaction->DefaultConnection())
        transaction->SetDefaultConnection(this);
}

QString TIBCConnection::ConnectionText() const
{
    if (FServer.isEmpty())
        return FDatabase.isEmpty() ? QString() : QFileInfo(FDatabase).absoluteFilePath();
    // A blank port falls back to 3050; e.g. Server "host", Port " ", Database "/d/a.fdb" gives
    // "host/3050:/d/a.fdb".
    const QString port = FPort.trimmed().isEmpty() ? QStringLiteral("3050") : FPort.trimmed();
    return FServer + QLatin1Char('/') + port + QLatin1Char(':') + FDatabase;
}

QString TIBCConnection::EffectiveCharset() const
{
    // The first lc_ctype line wins over Charset, with the name matched case-insensitively and the
    // value trimmed: "LC_CTYPE = WIN1252" gives "WIN1252". A line starting with "=" is not
    // matched.
    for (const QString& line : FParams) {
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq > 0 && line.left(eq).trimmed().compare(QLatin1String("lc_ctype"), Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).trimmed();
    }
    return FCharset;
}

TFbClient& TIBCConnection::Client() const
{
    // While connected, the library that made the attachment is used, so transactions never reach
    // another one; otherwise it is loaded by the current setting.
    if (FClient && Connected())
        return *FClient;
    return TFbClient::Load(FClientLibrary.isEmpty() ? DefaultClientLibrary() : FClientLibrary);
}

int TIBCConnection::CharSetId() const
{
    // While connected, this is the id fixed at Attach; before that, it is derived from the current
    // settings.
    return Connected() ? FCharSetId : FbCharSetId(EffectiveCharset());
}

void TIBCConnection::Connect()
{
    if (!Connected())
        Attach(false);
}

void TIBCConnection::CreateDatabase()
{
    Disconnect();
    Attach(true);
}

void TIBCConnection::SetConnected(bool value)
{
    if (value)
        Connect();
    else
        Disconnect();
}

void TIBCConnection::Attach(bool create)
{
    const QString text = ConnectionText();
    if (FDatabase.trimmed().isEmpty())
        throw Exception(QStringLiteral("Es ist keine Datenbank angegeben."));
    // Firebird reads a colon in a file name as "host:path" and would go to a server.
    if (FServer.isEmpty() && text.contains(QLatin1Char(':')))
        throw Exception(QStringLiteral("Der Name der lokalen Datenbankdatei \"%1\" enthält einen Doppelpunkt; "
                                       "Firebird würde ihn als Serveradresse lesen. Die Datei wird nicht geöffnet.")
                            .arg(FDatabase));

    TFbClient* loaded = nullptr;
    try {
        // A load failure is rethrown with the connection text appended, so the message names the
        // database.
        loaded = &Client();
    } catch (const Exception& e) {
        throw Exception(e.Message() + QStringLiteral("\r\nDatenbank: ") + text);
    }
    TFbClient& client = *loaded;
    TFbStatus status(client);
    const QString charset = EffectiveCharset();
    try {
        IXpbBuilder* dpb = client.Util()->getXpbBuilder(status.get(), IXpbBuilder::DPB, nullptr, 0);
        // The guard disposes the builder on every exit, including the throws below.
        const auto disposeDpb = qScopeGuard([dpb] { dpb->dispose(); });
        // Declares the file name UTF-8, matching the text.toUtf8() handed to the provider below.
        dpb->insertTag(status.get(), isc_dpb_utf8_filename);
        if (!FUsername.isEmpty())
            dpb->insertString(status.get(), isc_dpb_user_name, FUsername.toUtf8().constData());
        if (!FPassword.isEmpty())
            dpb->insertString(status.get(), isc_dpb_password, FPassword.toUtf8().constData());
        if (!charset.isEmpty())
            dpb->insertString(status.get(), isc_dpb_lc_ctype, charset.toUtf8().constData());
        // Names are trimmed and lower-cased, and a line without "=" gets an empty value. lc_ctype
        // is skipped because EffectiveCharset already supplied it. Any name other than the three
        // below raises.
        for (const QString& line : FParams) {
            const int eq = line.indexOf(QLatin1Char('='));
            const QString name = (eq < 0 ? line : line.left(eq)).trimmed().toLower();
            const QByteArray value = (eq < 0 ? QString() : line.mid(eq + 1).trimmed()).toUtf8();
            if (name.isEmpty() || name == QLatin1String("lc_ctype"))
                continue;
            if (name == QLatin1String("sql_role_name"))
                dpb->insertString(status.get(), isc_dpb_sql_role_name, value.constData());
            else if (name == QLatin1String("user_name"))
                dpb->insertString(status.get(), isc_dpb_user_name, value.constData());
            else if (name == QLatin1String("password"))
                dpb->insertString(status.get(), isc_dpb_password, value.constData());
            else
                throw Exception(QStringLiteral("Unbekannter Verbindungsparameter \"%1\".").arg(line));
        }
        // A local file goes to the embedded engine only, a server name to the network
        // only: neither falls back to the other.
        dpb->insertString(status.get(), isc_dpb_config, FServer.isEmpty() ? "Providers=Engine12" : "Providers=Remote");
        // The timeout goes only to a server connection, and only when positive; 0 leaves the
        // client's own default.
        if (!FServer.isEmpty() && FConnectTimeout > 0)
            dpb->insertInt(status.get(), isc_dpb_connect_timeout, FConnectTimeout);
        // A new database gets SQL dialect 3; an attach takes the database's own dialect.
        if (create)
            dpb->insertInt(status.get(), isc_dpb_sql_dialect, 3);

        const QByteArray name = text.toUtf8();
        const unsigned length = dpb->getBufferLength(status.get());
        const unsigned char* buffer = dpb->getBuffer(status.get());
        // FAttachment is assigned only when the call returns, so a failure leaves the connection
        // disconnected.
        FAttachment = create ? client.Provider()->createDatabase(status.get(), name.constData(), length, buffer)
                             : client.Provider()->attachDatabase(status.get(), name.constData(), length, buffer);
    } catch (const FbException& error) {
        // Another process's engine holds the file: said in words, the engine's text stays above.
        client.Raise(error, StatusHasError(error.getStatus(), isc_already_opened)
                                ? DatabaseHeldText(text)
                                : QStringLiteral("Datenbank: ") + text);
    }
    // These are set only after success. Client() and CharSetId() read them only while connected.
    FClient = &client;
    FCharSetId = FbCharSetId(charset);
}

void TIBCConnection::Disconnect()
{
    if (!FAttachment)
        return;
    // Transactions end first, each by its own close action.
    const auto transactions = FActiveTransactions;
    // The loop runs over a copy, because End removes each transaction from FActiveTransactions.
    for (const QPointer<TIBCTransaction>& transaction : transactions) {
        // The QPointer reads null for a transaction deleted since it started.
        if (!transaction)
            continue;
        try {
            // FAttachment is still set here, so a commit or rollback reaches the live attachment.
            transaction->End(transaction->DefaultCloseAction());
        } catch (const EIBCError&) {
            // A failed commit must not keep the file open: the engine rolls it back.
            transaction->End(TTransactionAction::taRollback);
        }
    }
    FActiveTransactions.clear();
    IAttachment* attachment = FAttachment;
    // Cleared before detaching, so even a failing detach leaves the connection disconnected and a
    // repeated Disconnect does nothing.
    FAttachment = nullptr;
    TFbStatus status(*FClient);
    try {
        attachment->detach(status.get());
    } catch (const FbException&) {
        // The attachment is gone or unusable; releasing it frees the engine's side.
        WaitWhileEngineGoesDown();
        attachment->release();
    }
}

IAttachment* TIBCConnection::Attachment()
{
    // Connects on demand, so starting a transaction attaches a disconnected connection.
    Connect();
    return FAttachment;
}

void TIBCConnection::StartTransaction()
{
    DefaultTransaction()->StartTransaction();
}

void TIBCConnection::Commit()
{
    DefaultTransaction()->Commit();
}

void TIBCConnection::Rollback()
{
    DefaultTransaction()->Rollback();
}

bool TIBCConnection::InTransaction() const
{
    // Reports the default transaction, which may be the owned one.
    return DefaultTransaction()->Active();
}

// ---- Transaction ----------------------------------------------------------------------

TIBCTransaction::TIBCTransaction(QObject* owner) : QObject(owner) {}

TIBCTransaction::~TIBCTransaction()
{
    if (!FHandle)
        return;
    try {
        // If the close action fails (a commit raises before ending anything), a rollback is tried;
        // both errors are dropped.
        End(FDefaultCloseAction);
    } catch (const std::exception&) {
        try {
            End(TTransactionAction::taRollback);
        } catch (const std::exception&) {
        }
    }
}

void TIBCTransaction::SetDefaultConnection(TIBCConnection* connection)
{
    FConnection = connection;
}

void TIBCTransaction::StartTransaction()
{
    // Starting twice raises, while ending an inactive transaction returns quietly from End.
    if (FHandle)
        throw Exception(QStringLiteral("Die Transaktion ist bereits aktiv."));
    if (!FConnection)
        throw Exception(QStringLiteral("Die Transaktion hat keine Datenbankverbindung."));
    Start(FConnection);
    // An explicit start is never auto-committed by AutoCommitIfStartedByStatement.
    FStartedByStatement = false;
}

void TIBCTransaction::Commit()
{
    End(TTransactionAction::taCommit);
}

void TIBCTransaction::Rollback()
{
    End(TTransactionAction::taRollback);
}

ITransaction* TIBCTransaction::Handle(TIBCConnection* connection)
{
    if (!FHandle) {
        // An unbound transaction binds to the first statement's connection, but the handle always
        // starts on the connection passed in.
        if (!FConnection)
            FConnection = connection;
        Start(connection);
        FStartedByStatement = true;
    } else if (FHandleConnection != connection) {
        throw Exception(QStringLiteral("Die Transaktion ist auf einer anderen Datenbankverbindung aktiv."));
    }
    return FHandle;
}

void TIBCTransaction::AutoCommitIfStartedByStatement(bool autoCommit)
{
    // Only a lazily started, still-active transaction is committed; an explicit one stays open.
    if (FHandle && FStartedByStatement && autoCommit)
        Commit();
}

void TIBCTransaction::Start(TIBCConnection* connection)
{
    IAttachment* attachment = connection->Attachment();
    TFbClient& client = connection->Client();
    TFbStatus status(client);
    // Read committed with row versions: readers never wait for writers, and a writer
    // waits for another's lock at most LockTimeout seconds.
    unsigned char tpb[] = {isc_tpb_version3,
                           isc_tpb_write,
                           isc_tpb_read_committed,
                           isc_tpb_rec_version,
                           isc_tpb_wait,
                           isc_tpb_lock_timeout,
                           4,
                           0,
                           0,
                           0,
                           0};
    // The timeout is at least 1 second, so 0 or negative becomes 1. Its 32 bits fill bytes 7 to
    // 10, low byte first, after the length 4: 30 gives 30, 0, 0, 0.
    const quint32 timeout = quint32(qMax(1, FLockTimeout));
    for (int i = 0; i < 4; ++i)
        tpb[7 + i] = static_cast<unsigned char>((timeout >> (8 * i)) & 0xFF);
    try {
        FHandle = attachment->startTransaction(status.get(), sizeof tpb, tpb);
    } catch (const FbException& error) {
        client.Raise(error);
    }
    // The transaction is registered only after a successful start, so a failed start leaves
    // nothing for Disconnect to end.
    FHandleConnection = connection;
    connection->FActiveTransactions.append(this);
}

void TIBCTransaction::End(TTransactionAction action)
{
    if (!FHandle)
        return;
    TIBCConnection* connection = FHandleConnection;
    // FHandleConnection is a QPointer and reads null once the connection object is deleted.
    if (!connection) {
        // The connection is gone and took the transaction with it.
        FHandle = nullptr;
        return;
    }
    TFbClient& client = connection->Client();
    TFbStatus status(client);
    try {
        if (action == TTransactionAction::taCommit)
            FHandle->commit(status.get());
        else
            FHandle->rollback(status.get());
    } catch (const FbException& error) {
        // A failed commit leaves the transaction active (it may be rolled back); a failed
        // rollback has ended it on the engine's side anyway.
        if (action == TTransactionAction::taCommit)
            client.Raise(error);
        // Raise throws, so a failed commit skips what follows and stays registered for a later
        // rollback; only a failed rollback reaches this point.
        WaitWhileEngineGoesDown();
        FHandle->release();
    }
    FHandle = nullptr;
    FStartedByStatement = false;
    // Unregistering here is what lets Disconnect's loop over its copy find each transaction ended.
    connection->FActiveTransactions.removeOne(this);
}
