// TMirkQuery against a real embedded database: its questions (through the scripted
// message boxes), snapshot, events, counters and refresh protocol.

#include "database/MirkIBDataSet.h"
#include "tests/common/FirebirdTest.h"
#include "tests/common/ScriptedMessageBoxes.h"

#include <gtest/gtest.h>

namespace {

const QString DeleteQuestion = QStringLiteral("ACHTUNG!\r\n\r\nAktuellen Datensatz aus %1 unwiderruflich LÖSCHEN?");
const QString CancelQuestion = QStringLiteral("Änderungen an \"%1\" verwerfen?");

// Fixture for the query tests. Each test gets a fresh database with three KUNDE rows (IDs 1 to 3)
// and a query bound to it. The query's events are logged into Events as short words, so a test can
// check their order as one string.
class MirkQueryTest : public FirebirdDbTest {
protected:
    void SetUp() override
    {
        FirebirdDbTest::SetUp();
        // Three rows, so the parameter Min = 1 selects all of them and Min = 99 selects none.
        Exec(QStringLiteral("create table KUNDE (ID integer not null primary key, NAME varchar(30)); commit;"
                            "insert into KUNDE values (1, 'Anna'); insert into KUNDE values (2, 'Bernd');"
                            "insert into KUNDE values (3, 'Clara'); commit;"));
        // The delete question shows this object name when no nice table name is set, as
        // DeleteAsksAndOnlyYesDeletes checks.
        Query.setObjectName(QStringLiteral("qKunde"));
        Query.SetConnection(Db.get());
        Query.SetSQL(QStringLiteral("select ID, NAME from KUNDE where ID >= :Min order by ID"));
        // With Min = 1 the select returns all three rows ordered by ID, so the first record after
        // Open is Anna.
        Query.ParamByName(QStringLiteral("Min")).SetAsInteger(1);
        // The log words are: Count for a change of the record count, Changed+ or Changed- for a
        // record change with or without modification, and Question+ or Question- for the answer to
        // the cancel question.
        Query.OnRecordCountChanged = [this](TMirkQuery&) { Events.append(QStringLiteral("Count")); };
        Query.OnRecordChanged = [this](TMirkQuery&, bool modified) {
            Events.append(modified ? QStringLiteral("Changed+") : QStringLiteral("Changed-"));
        };
        Query.OnAfterCancelQuestion = [this](TMirkQuery&, bool doIt) {
            Events.append(doIt ? QStringLiteral("Question+") : QStringLiteral("Question-"));
        };
    }
    // Returns the events logged since the last call, joined by blanks, and empties the log so the
    // next check sees only new events.
    QString TakeEvents()
    {
        const QString text = Events.join(QLatin1Char(' '));
        Events.clear();
        return text;
    }
    TMirkQuery Query;
    // Records each message box the query shows in Shown (text, kind, buttons) and answers it with
    // the value given to Answer.
    TScriptedMessageBoxes Boxes;
    QStringList Events;
};

}  // namespace

// Cancel asks only when a field differs from its value at Edit. Writing back the same value, Anna,
// counts as no change. CanceledNewRecord stays false because no record was inserted.
TEST_F(MirkQueryTest, CancellingAnUnchangedEditAsksNothing)
{
    Query.Open();
    Query.Edit();
    Query.Cancel();
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    // Setting a field to the value it had is no change either.
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Anna"));
    Query.Cancel();
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_FALSE(Query.CanceledNewRecord);
}

TEST_F(MirkQueryTest, CancellingAChangeAsksAndNoKeepsTheEdit)
{
    Query.SetNiceTableName(QStringLiteral("Kunden"));
    Query.Open();
    TakeEvents();
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Anne"));
    // Answering No makes Cancel raise EAbort, which stops the cancel. The record stays in dsEdit
    // and keeps the new value Anne.
    Boxes.Answer(mrNo);
    EXPECT_THROW(Query.Cancel(), EAbort);
    ASSERT_EQ(Boxes.Shown.size(), 1);
    EXPECT_EQ(Boxes.Shown[0].Text, CancelQuestion.arg(QStringLiteral("Kunden")));
    EXPECT_EQ(Boxes.Shown[0].Kind, TMsgDlgType::mtConfirmation);
    EXPECT_EQ(Boxes.Shown[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    EXPECT_EQ(Query.State(), TDataSetState::dsEdit);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Anne"));
    // With Yes the cancel goes through: the state returns to dsBrowse and the old value Anna is
    // back.
    Boxes.Answer(mrYes);
    Query.Cancel();
    EXPECT_EQ(Query.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Anna"));
    // One event per question, in answer order: first the No, then the Yes.
    EXPECT_EQ(TakeEvents(), QStringLiteral("Question- Question+"));
    // Switched off: no question.
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Anne"));
    // CancelSilent skips the question, so the box count stays at the two shown before.
    // AskCancelCount is back at 0 afterwards, so the question is on again.
    Query.CancelSilent();
    EXPECT_EQ(Boxes.Shown.size(), 2);
    EXPECT_EQ(Query.AskCancelCount, 0);
}

TEST_F(MirkQueryTest, InsertedRecordsCountAndCancelAsksOnlyAfterAChange)
{
    Query.Open();
    TakeEvents();
    // Append reports the new count first, then the scroll to the new record, unmodified. OldValues
    // holds one entry for each of the two fields.
    Query.Append();
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count Changed-"));
    EXPECT_EQ(Query.OldValues.size(), 2);
    // An untouched insert is cancelled without asking. It sets CanceledNewRecord and reports
    // Count, since the appended row goes away.
    Query.Cancel();
    EXPECT_TRUE(Boxes.Shown.isEmpty());
    EXPECT_TRUE(Query.CanceledNewRecord);
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count"));

    Query.Append();
    // Setting ID counts as a change, so this Cancel asks once; the box is answered Yes.
    Query.FieldByName(QStringLiteral("ID")).SetAsInteger(4);
    Boxes.Answer(mrYes);
    Query.Cancel();
    EXPECT_EQ(Boxes.Shown.size(), 1);
    Query.Append();
    Query.FieldByName(QStringLiteral("ID")).SetAsInteger(4);
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Dora"));
    TakeEvents();
    // Posting the insert reports only Changed+, since the count was already reported by Append;
    // RecordCount is then 4.
    Query.Post();
    EXPECT_EQ(TakeEvents(), QStringLiteral("Changed+"));
    EXPECT_EQ(Query.RecordCount(), 4);
}

TEST_F(MirkQueryTest, DeleteAsksAndOnlyYesDeletes)
{
    Query.Open();
    TakeEvents();
    // Any answer other than Yes, here No and Cancel, makes Delete raise EAbort and leaves all
    // three rows.
    for (const int answer : {int(mrNo), int(mrCancel)}) {
        Boxes.Answer(answer);
        EXPECT_THROW(Query.Delete(), EAbort);
    }
    EXPECT_EQ(Query.RecordCount(), 3);
    ASSERT_EQ(Boxes.Shown.size(), 2);
    EXPECT_EQ(Boxes.Shown[0].Text, DeleteQuestion.arg(QStringLiteral("qKunde")));  // no NiceTableName
    EXPECT_EQ(Boxes.Shown[0].Buttons, TMsgDlgButtons(mbYes | mbNo));
    Boxes.Answer(mrYes);
    Query.Delete();
    EXPECT_EQ(Query.RecordCount(), 2);
    // A delete reports Count, then Changed- from the scroll to the record that follows.
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count Changed-"));
    // The scroll that follows the delete clears the flag again.
    EXPECT_FALSE(Query.RecDeleted);

    // Two switches off and one on: still no question.
    Query.NoAskDeleteBegin();
    Query.NoAskDeleteBegin();
    Query.NoAskDeleteEnd();
    EXPECT_FALSE(Query.AskDelete());
    Query.Delete();
    EXPECT_EQ(Boxes.Shown.size(), 3);
    Query.NoAskDeleteEnd();
    EXPECT_TRUE(Query.AskDelete());
    // DeleteSilent removes the last remaining row without a box and leaves AskDeleteCount at 0.
    Query.DeleteSilent();
    EXPECT_EQ(Boxes.Shown.size(), 3);
    EXPECT_EQ(Query.AskDeleteCount, 0);
    EXPECT_TRUE(Query.IsEmpty());
}

// The switches that silent operations and the field hook set are reset on errors too.
TEST_F(MirkQueryTest, FailingSilentOperationsAndFieldHooksResetTheirSwitches)
{
    Query.ParamByName(QStringLiteral("Min")).SetAsInteger(99);
    Query.Open();
    // Min = 99 gives an empty result, so DeleteSilent fails with EDatabaseError. The switch it set
    // is still reset to 0.
    EXPECT_THROW(Query.DeleteSilent(), EDatabaseError);  // nothing to delete
    EXPECT_EQ(Query.AskDeleteCount, 0);
    Query.Close();
    // The hook aborts inside Open. IsInCreateCalculatedFields must be false afterwards, or later
    // opens would still see the hook as running.
    Query.OnCreateCalculatedFields = [](TMirkQuery&) { Abort(); };
    EXPECT_THROW(Query.Open(), EAbort);
    EXPECT_FALSE(Query.IsInCreateCalculatedFields);
}

TEST_F(MirkQueryTest, RecDeletedIsSetByADeleteAndClearedByTheScrollAfterIt)
{
    Query.Open();
    TakeEvents();
    // These handlers read RecDeleted during the events. It is true in the count event and in the
    // scroll that follows the delete, and false once DeleteSilent has returned.
    Query.OnRecordCountChanged = [this](TMirkQuery& q) { Events.append(q.RecDeleted ? "deleted" : "-"); };
    Query.OnRecordChanged = [this](TMirkQuery& q, bool) { Events.append(q.RecDeleted ? "scroll+" : "scroll-"); };
    Query.DeleteSilent();
    EXPECT_EQ(TakeEvents(), QStringLiteral("deleted scroll+"));
    EXPECT_FALSE(Query.RecDeleted);
}

TEST_F(MirkQueryTest, OpeningAnEmptyResultReportsCountAndNoRecord)
{
    Query.ParamByName(QStringLiteral("Min")).SetAsInteger(99);
    Query.Open();
    // An empty result still reports the count and one record change.
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count Changed-"));
    Query.Close();
    Query.ParamByName(QStringLiteral("Min")).SetAsInteger(1);
    Query.Open();
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count Changed-"));  // from the first scroll
    // With AllowOnRecordChanged off, neither Next nor a reopen reports a record change; the switch
    // survives Close and Open, and only Count is logged.
    Query.SetAllowOnRecordChanged(false);
    Query.Next();
    Query.Close();
    Query.Open();
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count"));
}

TEST_F(MirkQueryTest, ScrollPostAndRefreshEvents)
{
    Query.Open();
    TakeEvents();
    Query.Next();
    // A plain scroll reports Changed- only, with no count.
    EXPECT_EQ(TakeEvents(), QStringLiteral("Changed-"));
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Bea"));
    Query.Post();
    EXPECT_EQ(TakeEvents(), QStringLiteral("Changed+"));
    // Refresh reports only Count and keeps the value that Post wrote to the database.
    Query.Refresh();
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count"));
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Bea"));
}

TEST_F(MirkQueryTest, TheHostAddsCalculatedFieldsBeforeEachOpen)
{
    int created = 0;
    // The hook runs on each Open while IsInCreateCalculatedFields is true, after the two selected
    // fields exist. The field it adds is filled for each record by OnCalcFields.
    Query.OnCreateCalculatedFields = [&](TMirkQuery& q) {
        ++created;
        EXPECT_TRUE(q.IsInCreateCalculatedFields);
        EXPECT_EQ(q.FieldCount(), 2);
        q.AddCalculatedField(QStringLiteral("UPPER_NAME"), TFieldType::ftString);
    };
    Query.OnCalcFields = [](TIBCQuery& q) {
        q.FieldByName(QStringLiteral("UPPER_NAME"))
            .SetAsString(q.FieldByName(QStringLiteral("NAME")).AsString().toUpper());
    };
    Query.Open();
    EXPECT_EQ(Query.FieldByName(QStringLiteral("UPPER_NAME")).AsString(), QStringLiteral("ANNA"));
    EXPECT_FALSE(Query.IsInCreateCalculatedFields);
    Query.Close();
    Query.Open();
    // After two opens the hook has run twice, yet there are 3 fields, so the calculated field from
    // the first open is not kept next to the new one.
    EXPECT_EQ(created, 2);
    EXPECT_EQ(Query.FieldCount(), 3);
}

TEST_F(MirkQueryTest, RefreshSmartDoesWhatTheHostAskedFor)
{
    Query.Open();
    Query.Last();
    TakeEvents();
    int opens = 0;
    Query.BeforeOpen = [&](TIBCQuery&) { ++opens; };
    // With no refresh flag set, RefreshSmart neither reopens the query nor reports Count.
    Query.RefreshSmart();
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(TakeEvents().count(QStringLiteral("Count")), 0);

    Query.SetRefreshNeededMini(true);
    // With only RefreshNeededMini set, the data is refreshed without reopening (Count, no
    // BeforeOpen) and the flag is cleared.
    Query.RefreshSmart();
    EXPECT_FALSE(Query.RefreshNeededMini());
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(TakeEvents(), QStringLiteral("Count"));

    Query.SetRefreshNeeded(true);
    Query.SetRefreshNeededMini(true);
    Query.SetLastActiveRecIDBeforeClose(QStringLiteral("2"));
    int locates = 0;
    Query.OnBeforeLocate = [&](TMirkQuery&) { ++locates; };
    // With RefreshNeeded set, the query is reopened once and OnBeforeLocate runs before it moves
    // back to the remembered key, so ID 2 gives Bernd. Both flags are cleared.
    Query.RefreshSmart();
    EXPECT_FALSE(Query.RefreshNeeded());
    EXPECT_FALSE(Query.RefreshNeededMini());
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(locates, 1);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Bernd"));

    // Without a remembered key the reopened query stays on its first record.
    Query.SetLastActiveRecIDBeforeClose(QString());
    // With an empty key ReActivate skips the locate, so the record number is 1.
    Query.ReActivate(true);
    EXPECT_EQ(locates, 1);
    EXPECT_EQ(Query.RecNo(), 1);
}

TEST_F(MirkQueryTest, CountersAndNames)
{
    // Defaults: both questions on, no update running, no refresh flags set, and the nice table
    // name falls back to the object name until one is set.
    EXPECT_TRUE(Query.AskCancel());
    EXPECT_TRUE(Query.AskDelete());
    EXPECT_FALSE(Query.IsUpdating());
    // BeginUpdate and EndUpdate nest: IsUpdating stays true until the last EndUpdate.
    Query.BeginUpdate();
    Query.BeginUpdate();
    Query.EndUpdate();
    EXPECT_TRUE(Query.IsUpdating());
    Query.EndUpdate();
    EXPECT_FALSE(Query.IsUpdating());
    EXPECT_EQ(Query.GetNiceTableName(), QStringLiteral("qKunde"));
    Query.SetNiceTableName(QStringLiteral("Kunden"));
    EXPECT_EQ(Query.GetNiceTableName(), QStringLiteral("Kunden"));
    EXPECT_TRUE(Query.AllowOnRecordChanged());
    EXPECT_FALSE(Query.RefreshNeeded());
    EXPECT_FALSE(Query.RefreshNeededMini());
}
