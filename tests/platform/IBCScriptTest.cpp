// The script executor: how a text is split into statements, and runs against a real
// embedded database with commits, rollbacks and its error handler.

#include "platform/IBCScript.h"
#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "tests/common/FirebirdTest.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

QString Describe(const QList<TIBCScriptStatement>& statements)
{
    QStringList parts;
    for (const TIBCScriptStatement& s : statements)
        parts.append(QString::number(s.Line) + QLatin1Char(':') + s.Text);
    return parts.join(QStringLiteral(" | "));
}

// The fixture runs each script against the database that FirebirdDbTest provides, with the script
// bound to that connection.
class IBCScriptTest : public FirebirdDbTest {
protected:
    void SetUp() override
    {
        FirebirdDbTest::SetUp();
        // With autocommit off, a transaction ends only through the script's own COMMIT or ROLLBACK
        // or the test's explicit calls, and the expected values depend on that.
        Db->SetAutoCommit(false);
        Script.SetConnection(Db.get());
    }
    // Reads column V in ascending order joined by commas. A table without rows yields an empty
    // string because an empty list joins to one.
    QString Values() { return Column(QStringLiteral("select V from T order by V")).join(QLatin1Char(',')); }
    TIBCScript Script;
};

}  // namespace

// The cases show that Line is where the statement's first text starts after skipped blanks and
// comments: "-- c;\na;" gives 2:a. Trailing blanks and the terminator are dropped and empty
// statements vanish. A comment inside a statement stays in its text. SET TERM yields no statement
// but sets the terminator, which may have several characters, such as "!!".
TEST(IBCScriptSplit, SplitsAtTheTerminatorOutsideLiteralsAndComments)
{
    const struct {
        const char* text;
        const char* statements;
    } cases[] = {
        {"a;b;c", "1:a | 1:b | 1:c"},
        {"a;\n\n b ;\n", "1:a | 3:b"},
        {"insert into T values ('x;y');", "1:insert into T values ('x;y')"},
        {"select \"a;b\" from T; x", "1:select \"a;b\" from T | 1:x"},
        {"-- c;\na; /* b; */ c", "2:a | 2:c"},
        {"a -- tail;\n;b", "1:a -- tail; | 2:b"},
        {"select q'{;}' from T;", "1:select q'{;}' from T"},
        {";;  ;\n-- only a comment\n", ""},
        {"set term ^ ;\ncreate procedure P as begin x; y; end^\nset term ; ^\nz;",
         "2:create procedure P as begin x; y; end | 4:z"},
        {"SET  TERM !! ;a!!b!!SET TERM ;!!c;", "1:a | 1:b | 1:c"},
        {"'it''s;' ; b", "1:'it''s;' | 1:b"},
    };
    // Streaming c.text names the failing case in the test output.
    for (const auto& c : cases)
        EXPECT_EQ(Describe(TIBCScript::Split(QString::fromUtf8(c.text))), QString::fromUtf8(c.statements)) << c.text;
}

// Split throws for any unclosed string, comment or quoted identifier, and the message gives the
// line where it began rather than where the text ends.
TEST(IBCScriptSplit, UnclosedLiteralsAndCommentsAreNamedWithTheirLine)
{
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"a;\ninsert into T values ('abc);\nb;", "SQL-Text: Die Zeichenkette ab Zeile 2 ist nicht abgeschlossen."},
        {"a;\n\n/* no end;\nb;", "SQL-Text: Der Kommentar ab Zeile 3 ist nicht abgeschlossen."},
        {"select \"x from T;", "SQL-Text: Der Bezeichner in Anführungszeichen ab Zeile 1 ist nicht abgeschlossen."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf<Exception>([&] { TIBCScript::Split(QString::fromUtf8(c.text)); }),
                  QString::fromUtf8(c.message))
            << c.text;
    }
}

// Traced through: 1 is committed, 2 is inserted then rolled back, and the select changes nothing.
// The final insert of 3 runs without a terminator, so after the test's commit the table holds 1,3.
// The ROLLBACK is still recognised with a long comment in front of it.
TEST_F(IBCScriptTest, RunsStatementsCommitsAndRollsBack)
{
    Script.SetSQL(
        QStringLiteral("create table T (V integer);\ncommit work;\n"
                       "insert into T values (1);\nCOMMIT;\n"
                       "insert into T values (2);\n"
                       "/* a long remark in front of the rollback, longer than the statement */ rollback work;\n"
                       "select * from T;\n"
                       "insert into T values (3)"));  // no terminator at the end
    Script.Execute();
    // The rollback ended the transaction, so an active one here can only have been opened again by
    // the last insert.
    EXPECT_TRUE(Db->InTransaction());  // the last insert started it again
    Db->Commit();
    EXPECT_EQ(Values(), QStringLiteral("1,3"));
}

// Between the SET TERM lines the terminator is ^, so the semicolons in the body stay part of
// CREATE PROCEDURE. ADD_V(5) then inserts 5 and 6.
TEST_F(IBCScriptTest, RunsProceduresBetweenSetTerm)
{
    Script.SetSQL(QStringLiteral("create table T (V integer);\n"
                                 "set term ^ ;\n"
                                 "create procedure ADD_V (X integer) as\nbegin\n  insert into T values (:X);\n"
                                 "  insert into T values (:X + 1);\nend^\n"
                                 "set term ; ^\n"
                                 "commit;\n"
                                 "execute procedure ADD_V(5);\n"
                                 "commit;\n"));
    Script.Execute();
    EXPECT_EQ(Values(), QStringLiteral("5,6"));
}

// With eaContinue, the duplicate key 1 and the missing table both fail and reach the handler, each
// with its text without the terminator. The other statements still run, so 1 and 2 are committed.
TEST_F(IBCScriptTest, TheErrorHandlerDecidesForEachFailingStatement)
{
    Script.SetSQL(QStringLiteral("create table T (V integer primary key); commit;\n"
                                 "insert into T values (1);\n"
                                 "insert into T values (1);\n"
                                 "insert into NO_TABLE values (1);\n"
                                 "insert into T values (2);\ncommit;"));
    QStringList failed;
    Script.OnError = [&](const Exception& e, const QString& sql) {
        failed.append(sql);
        // Errors raised by the database reach the handler as EIBCError.
        EXPECT_NE(dynamic_cast<const EIBCError*>(&e), nullptr);
        return TErrorAction::eaContinue;
    };
    Script.Execute();
    EXPECT_EQ(failed.join(QLatin1Char('|')),
              QStringLiteral("insert into T values (1)|insert into NO_TABLE values (1)"));
    EXPECT_EQ(Values(), QStringLiteral("1,2"));

    // Fail: the run stops at the statement, the error names it and keeps Firebird's code.
    Script.SetSQL(QStringLiteral("insert into T values (3);\n\n-- the duplicate:\ninsert into T values (2);\n"
                                 "insert into T values (4);"));
    Script.OnError = [](const Exception&, const QString&) { return TErrorAction::eaFail; };
    try {
        Script.Execute();
        FAIL();
    } catch (const EIBCError& e) {
        EXPECT_EQ(e.ErrorCode(), FbUniqueKeyViolation);
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("violation of PRIMARY or UNIQUE KEY constraint")));
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("\r\nAnweisung ab Zeile 4:\r\ninsert into T values (2)")))
            << e.Message().toStdString();
    }
    // The insert of 3 ran before the failure and stays pending in the open transaction. Rolling it
    // back leaves 1,2.
    EXPECT_TRUE(Db->InTransaction());
    Db->Rollback();
    EXPECT_EQ(Values(), QStringLiteral("1,2"));

    // Without a handler every error fails the run.
    Script.OnError = nullptr;
    Script.SetSQL(QStringLiteral("insert into NO_TABLE values (1)"));
    EXPECT_THROW(Script.Execute(), EIBCError);
}

// The unclosed literal at the end makes the split fail before anything runs. So even the CREATE
// TABLE and COMMIT ahead of it leave no table T behind.
TEST_F(IBCScriptTest, ABrokenScriptRunsNothing)
{
    Script.SetSQL(QStringLiteral("create table T (V integer); commit; insert into T values (1); 'open"));
    EXPECT_THROW(Script.Execute(), Exception);
    EXPECT_EQ(Column(QStringLiteral("select count(*) from RDB$RELATIONS where RDB$RELATION_NAME = 'T'")),
              QStringList{QStringLiteral("0")});
}

// The first run creates T. Then both the connection and the script commit each statement, so after
// two inserts no transaction is left open.
TEST_F(IBCScriptTest, AutoCommitCommitsAfterEachStatement)
{
    Script.SetSQL(QStringLiteral("create table T (V integer); commit;"));
    Script.Execute();
    Db->SetAutoCommit(true);
    Script.SetAutoCommit(true);
    Script.SetSQL(QStringLiteral("insert into T values (1); insert into T values (2)"));
    Script.Execute();
    EXPECT_FALSE(Db->InTransaction());
    // An own transaction of the script.
    TIBCTransaction transaction;
    transaction.SetDefaultConnection(Db.get());
    // With a transaction of its own, the script's insert of 3 goes there and not into the
    // connection's default transaction. Rolling that transaction back removes 3 and keeps 1,2.
    Script.SetTransaction(&transaction);
    Script.SetAutoCommit(false);
    Script.SetSQL(QStringLiteral("insert into T values (3)"));
    Script.Execute();
    EXPECT_TRUE(transaction.Active());
    EXPECT_FALSE(Db->InTransaction());
    transaction.Rollback();
    EXPECT_EQ(Values(), QStringLiteral("1,2"));
}

// SET TERM is recognised across comments and line breaks, and line counting goes on through them.
// In the last case ^ is the terminator, so "a;b" stays one statement.
TEST(IBCScriptSplit, SetTermIsFoundWithCommentsAndLineBreaksBetweenItsWords)
{
    const struct {
        const char* text;
        const char* statements;
    } cases[] = {
        {"set term ^ /* comment */ ;\nexecute block as begin x; y; end^\nset term ; ^\nz;",
         "2:execute block as begin x; y; end | 4:z"},
        {"SET\nTERM\n^ ;\nexecute block as begin x; end^\nset /* back */ term -- now\n; ^\nz;",
         "4:execute block as begin x; end | 7:z"},
        {"/* head */ set term ^;a;b^set term ;^c;", "1:a;b | 1:c"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Describe(TIBCScript::Split(QString::fromUtf8(c.text))), QString::fromUtf8(c.statements)) << c.text;
}

// Statements with output values that are no queries run as isql runs them.
TEST_F(IBCScriptTest, StatementsThatReturnValuesRun)
{
    Exec(QStringLiteral("create table T (V integer); commit;\n"
                        "set term ^ ;\n"
                        "create procedure TWICE (X integer) returns (Y integer) as begin Y = 2 * X; "
                        "insert into T values (:Y); end^\n"
                        "set term ; ^\ncommit;"));
    // Traced through: the first block inserts 1 and the second inserts 2. The third inserts 3 only
    // after two suspends, so it must run to its end. The RETURNING statements insert 10, turn it
    // into 11 and delete it. TWICE(6) inserts 12, giving 1,2,3,12.
    Script.SetSQL(QStringLiteral(
        "set term ^ ;\n"
        "execute block returns (N integer) as begin N = 1; insert into T values (1); suspend; end^\n"
        "execute block returns (N integer) as begin N = 2; insert into T values (2); end^\n"
        "execute block returns (N integer) as begin N = 3; suspend; N = 4; suspend; insert into T values (3); end^\n"
        "set term ; ^\n"
        "insert into T values (10) returning V;\n"
        "update T set V = 11 where V = 10 returning old.V, new.V;\n"
        "delete from T where V = 11 returning V;\n"
        "execute procedure TWICE(6);\n"
        "commit;"));
    Script.Execute();
    EXPECT_EQ(Values(), QStringLiteral("1,2,3,12"));
}

TEST_F(IBCScriptTest, CreateDatabaseIsRefusedWithItsLine)
{
    const QString target = Dir.File(QStringLiteral("neu.fdb"));
    Script.SetSQL(QStringLiteral("create table T (V integer);\ncommit;\n\n/* new one */ CREATE\n DATABASE '%1';\n"
                                 "insert into T values (1);")
                      .arg(target));
    const QString message = MessageOf<Exception>([&] { Script.Execute(); });
    EXPECT_TRUE(message.contains(QStringLiteral("\r\nAnweisung ab Zeile 4:\r\n"))) << message.toStdString();
    EXPECT_TRUE(message.startsWith(QStringLiteral("CREATE DATABASE"))) << message.toStdString();
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(Values(), QString());

    // Passed over like any other failing statement when the handler says so.
    QStringList failed;
    Script.OnError = [&](const Exception&, const QString& sql) {
        failed.append(sql);
        return TErrorAction::eaContinue;
    };
    // CREATE SCHEMA is refused as well, and with eaContinue it is the only failed statement. The
    // insert and commit after it still run, leaving 2.
    Script.SetSQL(QStringLiteral("create schema '%1'; insert into T values (2); commit;").arg(target));
    Script.Execute();
    EXPECT_EQ(failed, QStringList{QStringLiteral("create schema '%1'").arg(target)});
    EXPECT_EQ(Values(), QStringLiteral("2"));
}

// The work of a COMMIT that failed and was passed over is rolled back: left pending it
// would make the next commit fail again.
TEST_F(IBCScriptTest, APassedOverFailedCommitRollsBackItsWork)
{
    // The setup commits two rows with value 1. The unique index statement then passes, but its
    // commit fails on those duplicates.
    Exec(QStringLiteral(
        "create table T (V integer); commit; insert into T values (1); insert into T values (1); commit;"));
    QStringList failed;
    Script.OnError = [&](const Exception&, const QString& sql) {
        failed.append(sql);
        return TErrorAction::eaContinue;
    };
    Script.SetSQL(QStringLiteral("create unique index T_V on T (V);\ncommit;\ninsert into T values (5);\ncommit;"));
    // The handler passes over the failed commit. The pending index is rolled back, so the insert
    // of 5 and the last commit succeed, no transaction remains and T_V does not exist.
    Script.Execute();
    EXPECT_EQ(failed, QStringList{QStringLiteral("commit")});
    EXPECT_FALSE(Db->InTransaction());
    EXPECT_EQ(Values(), QStringLiteral("1,1,5"));
    EXPECT_EQ(Column(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = 'T_V'")),
              QStringList{QStringLiteral("0")});
}
