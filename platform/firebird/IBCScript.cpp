#include "platform/IBCScript.h"

#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "platform/SqlText.h"

#include <firebird/Interface.h>

#include <QRegularExpression>

#include <vector>

using namespace Firebird;

namespace {

// skPrepared: a statement that may return values (RETURNING, EXECUTE PROCEDURE or BLOCK),
// run through a prepared statement with an output buffer; skSql runs in one call.
enum class TStatementKind { skSql, skPrepared, skQuery, skCommit, skRollback, skCreateDatabase };

// The statement without comments and with single blanks, for recognising the few
// statements the executor handles itself.
QString Bare(const QString& text)
{
    QString result;
    int i = 0;
    while (i < text.size()) {
        if (const int len = SqlSpecialLength(text, i)) {
            const bool comment = text[i] == QLatin1Char('-') || text[i] == QLatin1Char('/');
            result += comment ? QStringLiteral(" ") : text.mid(i, len);
            i += len;
        } else {
            result += text[i++];
        }
    }
    return result.simplified();
}

TStatementKind KindOf(const QString& text)
{
    static const QRegularExpression commit(QStringLiteral("^commit( work)?$"),
                                           QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression rollback(QStringLiteral("^rollback( work)?$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression createDatabase(QStringLiteral("^create (database|schema)\\b"),
                                                   QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression execute(QStringLiteral("^execute\\b"), QRegularExpression::CaseInsensitiveOption);
    // Only statements that mention the words are stripped of comments and compared, so
    // long scripts of inserts stay fast and a commit with a long comment is still found.
    if (text.contains(QLatin1String("commit"), Qt::CaseInsensitive) ||
        text.contains(QLatin1String("rollback"), Qt::CaseInsensitive)) {
        const QString bare = Bare(text);
        if (commit.match(bare).hasMatch())
            return TStatementKind::skCommit;
        if (rollback.match(bare).hasMatch())
            return TStatementKind::skRollback;
    }
    if (text.startsWith(QLatin1String("create"), Qt::CaseInsensitive) &&
        (text.contains(QLatin1String("database"), Qt::CaseInsensitive) ||
         text.contains(QLatin1String("schema"), Qt::CaseInsensitive)) &&
        createDatabase.match(Bare(text)).hasMatch())
        return TStatementKind::skCreateDatabase;
    if (SqlIsQuery(text))
        return TStatementKind::skQuery;
    // A word in a comment or literal only costs the prepared path, which runs everything.
    if (execute.match(text).hasMatch() || text.contains(QLatin1String("returning"), Qt::CaseInsensitive))
        return TStatementKind::skPrepared;
    return TStatementKind::skSql;
}

// "SET TERM x", with comments and line breaks anywhere between the words: the new
// terminator, else empty.
QString NewTerminator(const QString& statement)
{
    static const QRegularExpression setTerm(QStringLiteral("^set term (\\S+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    if (!statement.startsWith(QLatin1String("set"), Qt::CaseInsensitive))
        return QString();
    const QRegularExpressionMatch match = setTerm.match(Bare(statement));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Runs a statement through a prepared statement and drops what it returns: the rows of
// a query or selectable block, the one output row of any other statement.
void RunPrepared(IAttachment* attachment, ITransaction* transaction, TFbThrowStatus* status, const QByteArray& sql)
{
    IStatement* statement = attachment->prepare(status, transaction, unsigned(sql.size()), sql.constData(), 3,
                                                IStatement::PREPARE_PREFETCH_METADATA);
    TFbReleaseGuard<IStatement> statementGuard{statement};
    IMessageMetadata* output = statement->getOutputMetadata(status);
    TFbReleaseGuard<IMessageMetadata> outputGuard{output};
    const bool hasOutput = output->getCount(status) > 0;
    std::vector<unsigned char> row(hasOutput ? output->getMessageLength(status) : 0);
    if (statement->getFlags(status) & IStatement::FLAG_HAS_CURSOR) {
        IResultSet* cursor = statement->openCursor(status, transaction, nullptr, nullptr, output, 0);
        TFbReleaseGuard<IResultSet> cursorGuard{cursor};
        while (cursor->fetchNext(status, row.data()) == IStatus::RESULT_OK) {
        }
        // Closing releases the interface itself.
        cursor->close(status);
        cursor = nullptr;
    } else {
        statement->execute(status, transaction, nullptr, nullptr, hasOutput ? output : nullptr,
                           hasOutput ? row.data() : nullptr);
    }
    statement->free(status);
    statement = nullptr;
}

}  // namespace

TIBCScript::TIBCScript(QObject* owner) : QObject(owner) {}

QList<TIBCScriptStatement> TIBCScript::Split(const QString& text, const QString& delimiter)
{
    QList<TIBCScriptStatement> statements;
    QString terminator = delimiter;
    int start = 0;
    // Line numbers counted on the way: statements come in order of their position.
    int countedTo = 0;
    int line = 1;
    auto lineAt = [&](int pos) {
        line += int(QStringView(text).mid(countedTo, pos - countedTo).count(QLatin1Char('\n')));
        countedTo = pos;
        return line;
    };
    auto take = [&](int end) {
        const QString raw = text.mid(start, end - start);
        const QString statement = SqlSkipLeadingComments(raw);
        // Empty once leading blanks and comments are skipped: nothing to run.
        const QString trimmed = QStringView(statement).trimmed().toString();
        if (trimmed.isEmpty())
            return;
        const QString newTerminator = NewTerminator(trimmed);
        if (!newTerminator.isEmpty()) {
            terminator = newTerminator;
            return;
        }
        statements.append({trimmed, lineAt(start + int(raw.size() - statement.size()))});
    };
    int i = 0;
    while (i < text.size()) {
        if (const int len = SqlSpecialLength(text, i)) {
            i += len;
            continue;
        }
        if (QStringView(text).mid(i).startsWith(terminator)) {
            const int end = i;
            i += int(terminator.size());  // before take(), which may change the terminator
            take(end);
            start = i;
            continue;
        }
        ++i;
    }
    take(int(text.size()));
    return statements;
}

void TIBCScript::Execute()
{
    const QList<TIBCScriptStatement> statements = Split(FSQL, FDelimiter);
    TIBCConnection& connection = ConnectionOrDefault(FConnection);
    TIBCTransaction& transaction = FTransaction ? *FTransaction : *connection.DefaultTransaction();
    const bool autoCommit = FAutoCommit && connection.AutoCommit();
    IAttachment* attachment = connection.Attachment();
    TFbClient& client = connection.Client();
    const int charSet = connection.CharSetId();
    TFbStatus status(client);

    for (const TIBCScriptStatement& statement : statements) {
        const TStatementKind kind = KindOf(statement.Text);
        try {
            try {
                switch (kind) {
                case TStatementKind::skCommit: transaction.Commit(); break;
                case TStatementKind::skRollback: transaction.Rollback(); break;
                case TStatementKind::skCreateDatabase:
                    // On an open connection the engine takes it as a no-op: nothing would be created.
                    throw EIBCError(QStringLiteral("CREATE DATABASE kann nicht in einem Script ausgeführt werden: "
                                                   "das Script läuft in einer bestehenden Datenbank."),
                                    0);
                case TStatementKind::skQuery:
                case TStatementKind::skPrepared:
                    RunPrepared(attachment, transaction.Handle(&connection), status.get(),
                                FbEncodeText(statement.Text, charSet));
                    transaction.AutoCommitIfStartedByStatement(autoCommit);
                    break;
                case TStatementKind::skSql: {
                    const QByteArray sql = FbEncodeText(statement.Text, charSet);
                    attachment->execute(status.get(), transaction.Handle(&connection), unsigned(sql.size()),
                                        sql.constData(), 3, nullptr, nullptr, nullptr, nullptr);
                    transaction.AutoCommitIfStartedByStatement(autoCommit);
                    break;
                }
                }
            } catch (const FbException& error) {
                throw client.Error(error.getStatus());
            }
        } catch (EIBCError& error) {
            const QString shown =
                statement.Text.size() > 1000 ? statement.Text.left(1000) + QStringLiteral(" ...") : statement.Text;
            error.SetMessage(error.Message() +
                             QStringLiteral("\r\nAnweisung ab Zeile %1:\r\n%2").arg(statement.Line).arg(shown));
            const TErrorAction action = OnError ? OnError(error, statement.Text) : TErrorAction::eaFail;
            if (action != TErrorAction::eaContinue)
                throw;
            // Work that could not be committed stays pending after a failed COMMIT and
            // would fail the next one too: going on means giving it up.
            if (kind == TStatementKind::skCommit && transaction.Active())
                transaction.Rollback();
        }
    }
}
