#pragma once
// The script executor of the Firebird data-access layer: runs a text of many SQL
// statements, the way isql reads a script. Statements end at the terminator (";" until
// "SET TERM" changes it) outside string literals, quoted identifiers and comments; the
// last one needs no terminator; empty ones are skipped; "COMMIT [WORK]" and
// "ROLLBACK [WORK]" end the transaction, and the next statement starts it again.

#include "platform/Exceptions.h"
#include "platform/IBCConnection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// What happens after a statement failed: go on with the next one, or stop and raise.
enum class TErrorAction { eaFail, eaContinue };

// One statement of a script and the line where it begins.
struct TIBCScriptStatement {
    QString Text;
    int Line = 0;
};

class TIBCScript : public QObject {
public:
    // Receives the error (Firebird's text, then the statement's line and text) and the
    // statement; its answer decides.
    using TErrorHandler = std::function<TErrorAction(const Exception& error, const QString& sql)>;

    explicit TIBCScript(QObject* owner = nullptr);

    const QString& SQL() const { return FSQL; }
    void SetSQL(const QString& value) { FSQL = value; }
    // None: the default connection; none: the connection's default transaction.
    TIBCConnection* Connection() const { return FConnection; }
    void SetConnection(TIBCConnection* value) { FConnection = value; }
    TIBCTransaction* Transaction() const { return FTransaction; }
    void SetTransaction(TIBCTransaction* value) { FTransaction = value; }
    // On (off by default) and the connection's auto-commit on: a transaction that a
    // statement started is committed after that statement.
    bool AutoCommit() const { return FAutoCommit; }
    void SetAutoCommit(bool value) { FAutoCommit = value; }
    // The terminator at the start of every run.
    const QString& Delimiter() const { return FDelimiter; }
    void SetDelimiter(const QString& value) { FDelimiter = value; }
    // Without a handler every failing statement stops the run.
    TErrorHandler OnError;

    // Reads the whole text first: a literal, identifier or comment that is not closed
    // raises before any statement runs. Then runs the statements in order.
    void Execute();

    // The statements of Text, SET TERM applied and left out.
    static QList<TIBCScriptStatement> Split(const QString& text, const QString& delimiter = QStringLiteral(";"));

private:
    QString FSQL;
    QPointer<TIBCConnection> FConnection;
    QPointer<TIBCTransaction> FTransaction;
    bool FAutoCommit = false;
    QString FDelimiter = QStringLiteral(";");
};
