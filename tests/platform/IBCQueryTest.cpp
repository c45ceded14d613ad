// The query of the data-access layer against real embedded databases: bound
// parameters, typed reads and the buffered data set.

#include "platform/IBCQuery.h"
#include "platform/FbClient.h"
#include "platform/IBCConnection.h"
#include "tests/common/FirebirdTest.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh PERSON table with three rows: Anna in Bonn with a date and a salary,
// Bernd in Köln with both null, and Clara in Bonn with salary 0. Query is bound to the test
// database and named qPerson.
class IBCQueryTest : public FirebirdDbTest {
protected:
    void SetUp() override
    {
        FirebirdDbTest::SetUp();
        Exec(QStringLiteral("create table PERSON (ID integer not null primary key, NAME varchar(30), "
                            "CITY char(10), BORN date, SALARY numeric(10,2)); commit;"
                            "insert into PERSON values (1, 'Anna', 'Bonn', '1980-02-29', 1234.5);"
                            "insert into PERSON values (2, 'Bernd', 'Köln', null, null);"
                            "insert into PERSON values (3, 'Clara', 'Bonn', '2001-12-31', 0); commit;"));
        Query.SetConnection(Db.get());
        Query.setObjectName(QStringLiteral("qPerson"));
    }
    // Reads NAME through Column, a separate statement, ordered by ID and joined with commas. It
    // shows what Query has written to the table, e.g. "Anna,Bernd,Clara" right after SetUp.
    QString Names(const QString& where = QString())
    {
        return Column(QStringLiteral("select NAME from PERSON ") + where + QStringLiteral(" order by ID"))
            .join(QLatin1Char(','));
    }
    TIBCQuery Query;
};

}  // namespace

TEST_F(IBCQueryTest, ParametersAreBoundNeverSpliced)
{
    Query.SetSQL(QStringLiteral("select NAME from PERSON where NAME = :Name or CITY = :CITY or NAME = :name"));
    // :Name and :name differ only in case and count as one parameter, so there are 2: NAME and
    // CITY.
    EXPECT_EQ(Query.ParamCount(), 2);
    // The quote-laden value is compared as a plain string and matches no name. Only CITY = 'Köln'
    // holds, which leaves Bernd.
    Query.ParamByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("x' or '1'='1"));
    Query.ParamByName(QStringLiteral("city")).SetAsString(QStringLiteral("Köln"));
    Query.Open();
    EXPECT_EQ(Query.RecordCount(), 1);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Bernd"));
    // Asking for a parameter the text does not contain throws EDatabaseError.
    EXPECT_THROW(Query.ParamByName(QStringLiteral("Missing")), EDatabaseError);
    // New text: parameters of the same name keep their values.
    Query.SetSQL(QStringLiteral("select count(*) from PERSON where CITY = :City"));
    // Setting new text closes the open query.
    EXPECT_FALSE(Query.Active());
    Query.Open();
    // :City kept 'Köln' from the previous text, so only Bernd is counted.
    EXPECT_EQ(Query.Fields(0).AsInteger(), 1);
}

TEST_F(IBCQueryTest, TypedReadsAndNulls)
{
    Exec(QStringLiteral("create table V (I smallint, L bigint, D double precision, N numeric(15,4), B boolean, "
                        "DT date, TM time, TS timestamp, M blob sub_type text, BIN blob sub_type binary, "
                        "O varchar(4) character set octets); commit;"));
    Query.SetSQL(QStringLiteral("insert into V values (:I, :L, :D, :N, :B, :DT, :TM, :TS, :M, :BIN, :O)"));
    // 40000 'x' plus one 'ü' is too long for any varchar here and ends in a character that takes
    // two bytes in UTF-8, so the text blob must carry it whole.
    const QString longText = QString(40000, QLatin1Char('x')) + QStringLiteral("ü");
    Query.ParamByName(QStringLiteral("I")).SetAsInteger(-7);
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly. Reading it back unchanged
    // shows that it travelled as a 64-bit integer.
    Query.ParamByName(QStringLiteral("L")).SetAsLargeInt(9007199254740993LL);
    Query.ParamByName(QStringLiteral("D")).SetAsFloat(2.5);
    // The numeric value is given as text and converted by the parameter.
    Query.ParamByName(QStringLiteral("N")).SetAsString(QStringLiteral("12.3456"));
    Query.ParamByName(QStringLiteral("B")).SetAsBoolean(true);
    Query.ParamByName(QStringLiteral("DT")).SetAsDate(QDate(2024, 2, 29));
    Query.ParamByName(QStringLiteral("TM")).SetValue(QTime(13, 14, 15, 160));
    // 1899-12-30 18:00 is day zero of the float scale, which the read-back checks against 0.75.
    Query.ParamByName(QStringLiteral("TS")).SetAsDateTime(QDateTime(QDate(1899, 12, 30), QTime(18, 0)));
    Query.ParamByName(QStringLiteral("M")).SetAsString(longText);
    // The explicit length 3 keeps the zero byte and 0xff in the value instead of stopping at the
    // zero.
    Query.ParamByName(QStringLiteral("BIN")).SetValue(QByteArray("\x00\x01\xff", 3));
    Query.ParamByName(QStringLiteral("O")).SetValue(QByteArray("ab"));
    Query.Execute();
    // An insert has no result set, so Execute leaves the query inactive.
    EXPECT_FALSE(Query.Active());
    Query.SetSQL(QStringLiteral("insert into V (I) values (null)"));
    Query.Execute();

    // nulls last puts the filled row first.
    Query.SetSQL(QStringLiteral("select * from V order by I nulls last"));
    Query.Execute();  // a select opens
    ASSERT_TRUE(Query.Active());
    ASSERT_EQ(Query.RecordCount(), 2);
    auto f = [&](const char* name) -> TField& { return Query.FieldByName(QString::fromUtf8(name)); };
    EXPECT_EQ(f("I").DataType(), TFieldType::ftSmallint);
    EXPECT_EQ(f("I").AsInteger(), -7);
    EXPECT_EQ(f("I").AsString(), QStringLiteral("-7"));
    EXPECT_EQ(f("L").AsLargeInt(), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(f("D").AsFloat(), 2.5);
    // Floats turn into text with a comma as decimal separator (2.5 gives "2,5"), and dates as
    // day.month.year.
    EXPECT_EQ(f("D").AsString(), QStringLiteral("2,5"));
    // numeric(15,4) surfaces as ftFloat, not as an exact decimal type.
    EXPECT_EQ(f("N").DataType(), TFieldType::ftFloat);
    EXPECT_DOUBLE_EQ(f("N").AsFloat(), 12.3456);
    EXPECT_TRUE(f("B").AsBoolean());
    EXPECT_EQ(f("B").AsString(), QStringLiteral("True"));
    EXPECT_EQ(f("DT").Value().toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(f("DT").AsString(), QStringLiteral("29.02.2024"));
    // A date as float counts days from 1899-12-30. 2024-01-01 is day 45292, plus 31 for January
    // gives Feb 1 = 45323, plus 28 gives 45351.
    EXPECT_DOUBLE_EQ(f("DT").AsFloat(), 45351.0);
    EXPECT_EQ(f("TM").Value().toTime(), QTime(13, 14, 15, 160));
    EXPECT_EQ(f("TS").AsDateTime(), QDateTime(QDate(1899, 12, 30), QTime(18, 0)));
    // The time part is a fraction of a day: 18:00 is 18/24 = 0.75 on day 0.
    EXPECT_DOUBLE_EQ(f("TS").AsFloat(), 0.75);
    // A text blob becomes ftMemo and returns the long text whole.
    EXPECT_EQ(f("M").DataType(), TFieldType::ftMemo);
    EXPECT_EQ(f("M").AsString(), longText);
    EXPECT_EQ(f("BIN").Value().toByteArray(), QByteArray("\x00\x01\xff", 3));
    // A varchar in character set octets becomes ftBytes and reads as raw bytes.
    EXPECT_EQ(f("O").DataType(), TFieldType::ftBytes);
    EXPECT_EQ(f("O").Value().toByteArray(), QByteArray("ab"));
    // Converting memo text that is no number to an integer throws EConvertError.
    EXPECT_THROW(f("M").AsInteger(), EConvertError);

    // Moves to the null row and checks every field after I: each reads as an empty string, 0 and
    // an invalid date time.
    Query.Next();
    for (int i = 1; i < Query.FieldCount(); ++i) {
        TField& field = Query.Fields(i);
        EXPECT_TRUE(field.IsNull()) << field.FieldName().toStdString();
        EXPECT_EQ(field.AsString(), QString());
        EXPECT_EQ(field.AsFloat(), 0);
        EXPECT_FALSE(field.AsDateTime().isValid());
    }
    // A null boolean reads as false, and a null bigint read as integer gives 0.
    EXPECT_EQ(f("B").AsBoolean(), false);
    EXPECT_EQ(f("L").AsInteger(), 0);
}

TEST_F(IBCQueryTest, CharColumnsLoseTheirPaddingAndTextConvertsOnRequest)
{
    Query.SetSQL(QStringLiteral("select CITY, NAME, '12,5' as F, '17' as I from PERSON where ID = 2"));
    Query.Open();
    // CITY is char(10), so Firebird pads 'Köln' with blanks to 10 characters. AsString gives it
    // back without them.
    EXPECT_EQ(Query.FieldByName(QStringLiteral("CITY")).DataType(), TFieldType::ftFixedChar);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("CITY")).AsString(), QStringLiteral("Köln"));
    // Text converts on request: '12,5' reads as 12.5 with the comma as decimal separator, and '17'
    // as 17. 'Bernd' is no number and throws EConvertError.
    EXPECT_DOUBLE_EQ(Query.FieldByName(QStringLiteral("F")).AsFloat(), 12.5);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("I")).AsInteger(), 17);
    EXPECT_THROW(Query.FieldByName(QStringLiteral("NAME")).AsInteger(), EConvertError);
    // FieldByName throws on an unknown name, while FindField returns nullptr instead, again
    // ignoring case.
    EXPECT_THROW(Query.FieldByName(QStringLiteral("NOPE")), EDatabaseError);
    EXPECT_EQ(Query.FindField(QStringLiteral("nope")), nullptr);
}

// Unaliased columns of one name each keep their own value under a numbered name.
TEST_F(IBCQueryTest, ColumnsOfTheSameNameAreNumbered)
{
    // Firebird names all three unaliased sums SUM. The second and third become SUM_1 and SUM_2,
    // which for ID 2 hold 2, 20 and 200. The aliased min keeps ID.
    Query.SetSQL(QStringLiteral("select sum(ID), sum(ID * 10), sum(ID * 100), min(ID) as ID from PERSON where ID = 2"));
    Query.Open();
    EXPECT_EQ(Query.FieldByName(QStringLiteral("SUM")).AsInteger(), 2);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("SUM_1")).AsInteger(), 20);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("sum_2")).AsInteger(), 200);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
}

TEST_F(IBCQueryTest, OpenFetchesEverythingAndHoldsNothingInTheDatabase)
{
    Query.SetSQL(QStringLiteral("select ID, NAME from PERSON order by ID"));
    Query.Open();
    // Open fetches every row and ends the transaction it started, so nothing is left running.
    EXPECT_FALSE(Db->InTransaction());
    EXPECT_EQ(Query.RecordCount(), 3);
    EXPECT_TRUE(Query.Bof());
    EXPECT_EQ(Query.RecNo(), 1);
    QStringList seen;
    // Next past the last record sets Eof without moving further, so RecNo stays 3.
    for (Query.First(); !Query.Eof(); Query.Next())
        seen.append(Query.FieldByName(QStringLiteral("NAME")).AsString());
    EXPECT_EQ(seen.join(QLatin1Char(',')), QStringLiteral("Anna,Bernd,Clara"));
    EXPECT_EQ(Query.RecNo(), 3);
    Query.Prior();
    EXPECT_EQ(Query.FieldByName(QStringLiteral("ID")).AsInteger(), 2);
    Query.Prior();
    // Prior onto the first record does not yet set Bof. Only a Prior tried at the first record
    // does.
    EXPECT_FALSE(Query.Bof());
    Query.Prior();  // at the first record: stays there
    EXPECT_TRUE(Query.Bof());
    EXPECT_EQ(Query.RecNo(), 1);
    Query.Last();
    // Last sets Eof as well.
    EXPECT_TRUE(Query.Eof());
    // The table can be dropped while the query is open.
    Exec(QStringLiteral("drop table PERSON; commit;"));
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Clara"));
    Query.Close();
    // Close removes the fields that Open created from the result.
    EXPECT_EQ(Query.FieldCount(), 0);
}

TEST_F(IBCQueryTest, EditInsertDeleteWriteToTheTable)
{
    // UNAME is computed and has no column to write to, while the other fields belong to PERSON.
    Query.SetSQL(QStringLiteral("select ID, NAME, CITY, upper(NAME) as UNAME from PERSON order by ID"));
    Query.Open();
    Query.Next();
    Query.Edit();
    EXPECT_EQ(Query.State(), TDataSetState::dsEdit);
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Berta"));
    // OldValue keeps the value as read until Post.
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).OldValue().toString(), QStringLiteral("Bernd"));
    EXPECT_TRUE(Query.Modified());
    // Post writes the change to PERSON and returns to browse, as Names reads it from the table.
    Query.Post();
    EXPECT_EQ(Query.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(Names(), QStringLiteral("Anna,Berta,Clara"));

    // Append adds the record at the end, so it becomes number 4 and current.
    Query.Append();
    Query.FieldByName(QStringLiteral("ID")).SetAsInteger(4);
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Dora"));
    Query.Post();
    EXPECT_EQ(Query.RecordCount(), 4);
    EXPECT_EQ(Query.RecNo(), 4);
    EXPECT_EQ(Names(), QStringLiteral("Anna,Berta,Clara,Dora"));

    Query.First();
    // Deleting Anna removes her from table and buffer, and the next record, Berta, becomes
    // current.
    Query.Delete();
    EXPECT_EQ(Query.RecordCount(), 3);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Berta"));
    EXPECT_EQ(Names(), QStringLiteral("Berta,Clara,Dora"));

    // Cancel drops the edit and an inserted record.
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("X"));
    Query.Cancel();
    Query.Insert();
    Query.Cancel();
    EXPECT_EQ(Query.RecordCount(), 3);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Berta"));
    EXPECT_EQ(Names(), QStringLiteral("Berta,Clara,Dora"));
    // Values can only be set while editing.
    EXPECT_THROW(Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Y")), EDatabaseError);
    // Scrolling posts a pending change.
    Query.Edit();
    Query.FieldByName(QStringLiteral("CITY")).SetAsString(QStringLiteral("Essen"));
    Query.Next();
    // Next posted the CITY change, so the table now has Berta in Essen.
    EXPECT_EQ(Names(QStringLiteral("where CITY = 'Essen'")), QStringLiteral("Berta"));
}

TEST_F(IBCQueryTest, PostingARecordThatWasDeletedMeanwhileFails)
{
    Query.SetSQL(QStringLiteral("select ID, NAME from PERSON order by ID"));
    Query.Open();
    // The row is deleted by a separate statement after Open, while the buffer still holds it as
    // the current record.
    Exec(QStringLiteral("delete from PERSON where ID = 1; commit;"));
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Z"));
    // Post finds no row to update and throws. Delete after Cancel fails for the same reason.
    EXPECT_THROW(Query.Post(), EDatabaseError);
    Query.Cancel();
    EXPECT_THROW(Query.Delete(), EDatabaseError);
}

TEST_F(IBCQueryTest, KeyFieldsAndUpdatingTableCanBeGiven)
{
    Exec(QStringLiteral(
        "create table NOKEY (A integer, B varchar(5)); commit; insert into NOKEY values (1, 'a'); commit;"));
    Query.SetSQL(QStringLiteral("select A, B from NOKEY"));
    Query.Open();
    Query.Edit();
    Query.FieldByName(QStringLiteral("B")).SetAsString(QStringLiteral("b"));
    // NOKEY has no primary key, so Post cannot tell which row to write and throws. The edit stays
    // pending.
    EXPECT_THROW(Query.Post(), EDatabaseError);  // no primary key
    Query.SetKeyFields(QStringLiteral("A"));
    // With A named as key field, the same pending edit posts and writes B = 'b' into the row where
    // A matches.
    Query.Post();
    Query.Close();
    Query.SetSQL(QStringLiteral("select B from NOKEY"));
    Query.Open();
    EXPECT_EQ(Query.Fields(0).AsString(), QStringLiteral("b"));
}

TEST_F(IBCQueryTest, RefreshRereadsAndReturnsToTheSameRecord)
{
    Query.SetSQL(QStringLiteral("select ID, NAME from PERSON order by NAME"));
    Query.Open();
    // Ordered by name the rows are Anna, Bernd, Clara, and Last puts the query on Clara.
    Query.Last();  // Clara, ID 3
    Exec(QStringLiteral(
        "insert into PERSON (ID, NAME) values (0, 'Zoe'); update PERSON set NAME = 'Aaron' where ID = 3; commit;"));
    // Refresh rereads four rows (Zoe added) and finds ID 3 again. As Aaron it now sorts first,
    // hence RecNo 1.
    Query.Refresh();
    EXPECT_EQ(Query.RecordCount(), 4);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("ID")).AsInteger(), 3);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Aaron"));
    EXPECT_EQ(Query.RecNo(), 1);
}

// A refresh that fails keeps the records it had, and the current one stays readable.
TEST_F(IBCQueryTest, AFailingRefreshKeepsTheRecords)
{
    Query.SetSQL(QStringLiteral("select ID, NAME from PERSON order by ID"));
    Query.Open();
    Query.Last();
    Exec(QStringLiteral("delete from PERSON where ID > 1; commit;"));
    // The hook aborts while the new rows are filled in, so the refresh fails partway.
    Query.OnCalcFields = [](TIBCQuery&) { Abort(); };
    EXPECT_THROW(Query.Refresh(), EAbort);
    // The buffer still holds the three old rows, with Clara current.
    EXPECT_EQ(Query.RecordCount(), 3);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Clara"));
    Query.OnCalcFields = nullptr;
    Query.Refresh();
    // Without the hook, the refresh reads only Anna. Clara is gone, so Anna becomes current.
    EXPECT_EQ(Query.RecordCount(), 1);
    EXPECT_EQ(Query.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("Anna"));
}

TEST_F(IBCQueryTest, LocateFindsByOneOrMoreFields)
{
    Query.SetSQL(QStringLiteral("select ID, NAME, CITY from PERSON order by ID"));
    Query.Open();
    int scrolls = 0;
    // Counts scrolls so that each case can check a found record fires exactly one and a miss none.
    Query.AfterScroll = [&](TIBCQuery&) { ++scrolls; };
    const struct {
        const char* fields;
        QVariant values;
        TLocateOptions options;
        int id;  // 0: not found
    } cases[] = {
        {"NAME", QStringLiteral("Clara"), 0, 3},
        {"name", QStringLiteral("clara"), 0, 0},
        {"NAME", QStringLiteral("clara"), loCaseInsensitive, 3},
        {"NAME", QStringLiteral("Ber"), loPartialKey, 2},
        {"CITY;ID", QVariantList{QStringLiteral("Bonn"), 3}, 0, 3},
        {"ID", QStringLiteral("2"), 0, 2},
        {"ID", 9, 0, 0},
    };
    for (const auto& c : cases) {
        Query.First();
        // Reset after First, since moving to the first record may itself scroll.
        scrolls = 0;
        const bool found = Query.Locate(QString::fromUtf8(c.fields), c.values, c.options);
        EXPECT_EQ(found, c.id != 0) << c.fields;
        EXPECT_EQ(scrolls, found ? 1 : 0) << c.fields;
        if (found) {
            EXPECT_EQ(Query.FieldByName(QStringLiteral("ID")).AsInteger(), c.id) << c.fields;
        }
    }
}

TEST_F(IBCQueryTest, EventsFireAtTheirMoments)
{
    QStringList events;
    // Returns a hook that appends the given event name to events.
    auto log = [&](const char* name) {
        return [&events, name](TIBCQuery&) { events.append(QString::fromUtf8(name)); };
    };
    Query.BeforeOpen = log("BeforeOpen");
    Query.AfterOpen = log("AfterOpen");
    Query.AfterScroll = log("AfterScroll");
    Query.BeforeEdit = log("BeforeEdit");
    Query.BeforePost = log("BeforePost");
    Query.AfterPost = log("AfterPost");
    Query.AfterInsert = log("AfterInsert");
    Query.BeforeCancel = log("BeforeCancel");
    Query.AfterCancel = log("AfterCancel");
    Query.BeforeDelete = log("BeforeDelete");
    Query.AfterDelete = log("AfterDelete");
    Query.AfterRefresh = log("AfterRefresh");
    Query.AfterClose = log("AfterClose");
    // With Min = 2 the result holds only Clara. Open scrolls onto her, Insert scrolls onto the new
    // record, and Delete of Clara scrolls once more, as the expected list traces.
    Query.SetSQL(QStringLiteral("select ID, NAME from PERSON where ID > :Min order by ID"));
    Query.ParamByName(QStringLiteral("Min")).SetAsInteger(2);
    Query.Open();
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("C"));
    Query.Post();
    Query.Insert();
    Query.Cancel();
    Query.Delete();
    Query.Refresh();
    Query.Close();
    EXPECT_EQ(events.join(QLatin1Char(' ')),
              QStringLiteral("BeforeOpen AfterOpen AfterScroll BeforeEdit BeforePost AfterPost AfterInsert AfterScroll "
                             "BeforeCancel AfterCancel BeforeDelete AfterDelete AfterScroll AfterRefresh AfterClose"));
    // An empty result: no scroll.
    events.clear();
    Query.ParamByName(QStringLiteral("Min")).SetAsInteger(99);
    Query.Open();
    // With Min = 99 the result is empty, so Open fires no AfterScroll and the query is both empty
    // and at Eof.
    EXPECT_EQ(events.join(QLatin1Char(' ')), QStringLiteral("BeforeOpen AfterOpen"));
    EXPECT_TRUE(Query.IsEmpty());
    EXPECT_TRUE(Query.Eof());
    // An aborting hook stops the operation.
    Query.Close();
    // A hook that calls Abort throws EAbort out of Open, and the query stays inactive.
    Query.BeforeOpen = [](TIBCQuery&) { Abort(); };
    EXPECT_THROW(Query.Open(), EAbort);
    EXPECT_FALSE(Query.Active());
}

TEST_F(IBCQueryTest, CalculatedFieldsAreFilledForEachRecord)
{
    Query.SetSQL(QStringLiteral("select ID, NAME from PERSON order by ID"));
    // UpdateFieldDefs describes the columns without opening. NAME comes from PERSON with size 30,
    // taken from varchar(30).
    Query.UpdateFieldDefs();
    ASSERT_EQ(Query.FieldDefs().size(), 2);
    EXPECT_EQ(Query.FieldDefs()[1].Relation, QStringLiteral("PERSON"));
    EXPECT_EQ(Query.FieldDefs()[1].Size, 30);
    // CreateFields makes the fields ahead of Open, which lets a calculated field be added next to
    // them.
    Query.CreateFields();
    Query.AddCalculatedField(QStringLiteral("LABEL"), TFieldType::ftString);
    // The hook runs for each record that becomes current and again after Post, as the LABEL checks
    // show.
    Query.OnCalcFields = [](TIBCQuery& q) {
        q.FieldByName(QStringLiteral("LABEL"))
            .SetAsString(q.FieldByName(QStringLiteral("ID")).AsString() + "-" +
                         q.FieldByName(QStringLiteral("NAME")).AsString());
    };
    Query.Open();
    EXPECT_EQ(Query.FieldByName(QStringLiteral("LABEL")).AsString(), QStringLiteral("1-Anna"));
    Query.Last();
    EXPECT_EQ(Query.FieldByName(QStringLiteral("LABEL")).AsString(), QStringLiteral("3-Clara"));
    Query.Edit();
    Query.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("Cleo"));
    Query.Post();
    EXPECT_EQ(Query.FieldByName(QStringLiteral("LABEL")).AsString(), QStringLiteral("3-Cleo"));
    // Fields made before opening stay after closing.
    Query.Close();
    // Fields made before opening survive Close: two columns plus LABEL.
    EXPECT_EQ(Query.FieldCount(), 3);
    // A failing hook leaves the data set closed, not computing.
    Query.OnCalcFields = [](TIBCQuery&) { Abort(); };
    // Aborting in the hook fails Open, and the state returns to dsInactive instead of staying in
    // calculation.
    EXPECT_THROW(Query.Open(), EAbort);
    EXPECT_EQ(Query.State(), TDataSetState::dsInactive);
}

TEST_F(IBCQueryTest, ExecuteReturnsRowsOfReturningClauses)
{
    // A returning clause gives Execute a one-row result, so the query becomes active and reads
    // "Anna!".
    Query.SetSQL(QStringLiteral("update PERSON set NAME = NAME || '!' where ID = :ID returning NAME"));
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    Query.Execute();
    ASSERT_TRUE(Query.Active());
    EXPECT_EQ(Query.Fields(0).AsString(), QStringLiteral("Anna!"));
    Query.SetSQL(QStringLiteral("delete from PERSON where CITY = :C"));
    Query.ParamByName(QStringLiteral("C")).SetAsString(QStringLiteral("Bonn"));
    Query.Execute();
    EXPECT_FALSE(Query.Active());
    // Anna and Clara live in Bonn, so the delete affects 2 rows and leaves the query inactive.
    EXPECT_EQ(Query.RowsAffected(), 2);
    // Open on a statement without a result set throws EDatabaseError.
    EXPECT_THROW(Query.Open(), EDatabaseError);  // no result set
}

TEST_F(IBCQueryTest, SqlErrorsCarryFirebirdsText)
{
    Query.SetSQL(QStringLiteral("select NOPE from PERSON"));
    // The prepare fails, and the message carries Firebird's text and the unknown column's name.
    const QString message = MessageOf<EIBCError>([&] { Query.Open(); });
    EXPECT_TRUE(message.contains(QStringLiteral("Column unknown"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("NOPE")));
    EXPECT_FALSE(Query.Active());
    // The failed statement leaves no transaction running.
    EXPECT_FALSE(Db->InTransaction());
}

// Text in the character sets and collations of Windows products, over each connection
// character set the system uses: read back as written, and stored as the column's own
// bytes, also where the column has a collation of its own (which the engine describes in
// the high byte of the character set's id) and in text blobs.
TEST(IBCQueryCharsets, TextKeepsItsCharactersInEveryCharacterSetAndCollation)
{
    const TTestDir dir;
    auto db = NewTestDatabase(dir.File(QStringLiteral("zeichen.fdb")));
    // Each column fixes its own character set. V1, V2, M1 and M2 also carry a collation, DE_DE or
    // PXW_INTL.
    const QStringList columns = {
        QStringLiteral("V1 varchar(30) character set ISO8859_1 collate DE_DE"),
        QStringLiteral("V2 varchar(30) character set WIN1252 collate PXW_INTL"),
        QStringLiteral("V3 varchar(30) character set WIN1252"),
        QStringLiteral("M1 blob sub_type text character set WIN1252 collate PXW_INTL"),
        QStringLiteral("M2 blob sub_type text character set ISO8859_1 collate DE_DE"),
        QStringLiteral("M3 blob sub_type text character set DOS850"),
    };
    ExecScript(*db, QStringLiteral("create table Z (ID integer, %1); commit;").arg(columns.join(QStringLiteral(", "))));
    // Detaches so that each pass attaches anew with its own connection character set.
    db->Disconnect();
    const QString text = QStringLiteral("Grüße, Maß & Ärger");
    const char* const charsets[] = {"UTF8", "ISO8859_1", "WIN1252"};
    // id both picks the charset and serves as the row's ID, so each pass reads back only its own
    // row.
    for (int id = 0; id < 3; ++id) {
        const QString charset = QString::fromLatin1(charsets[id]);
        SCOPED_TRACE(charsets[id]);
        TIBCConnection connection;
        connection.SetDatabase(dir.File(QStringLiteral("zeichen.fdb")));
        connection.SetUsername(QStringLiteral("SYSDBA"));
        // The connection character set decides how text is sent and received, while each column
        // stores it in its own set.
        connection.SetCharset(charset);
        TIBCQuery q;
        q.SetConnection(&connection);
        q.SetSQL(QStringLiteral("insert into Z values (:ID, :V1, :V2, :V3, :M1, :M2, :M3)"));
        q.ParamByName(QStringLiteral("ID")).SetAsInteger(id);
        for (const QString& name : {QStringLiteral("V1"), QStringLiteral("V2"), QStringLiteral("V3"),
                                    QStringLiteral("M1"), QStringLiteral("M2"), QStringLiteral("M3")})
            q.ParamByName(name).SetAsString(text);
        q.Execute();
        connection.Commit();
        q.SetSQL(QStringLiteral("select V1, V2, V3, M1, M2, M3 from Z where ID = %1").arg(id));
        q.Open();
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(q.Fields(i).AsString(), text) << columns[i].toStdString();
        q.Close();
        // The bytes in the database: Windows-1252 and Latin-1 agree on these characters.
        q.SetSQL(QStringLiteral("select cast(V1 as varchar(30) character set octets), cast(V2 as varchar(30) "
                                "character set octets), cast(V3 as varchar(30) character set octets), cast(M1 as "
                                "varchar(30) character set octets), cast(M2 as varchar(30) character set octets) "
                                "from Z where ID = %1")
                     .arg(id));
        q.Open();
        // Only five columns are compared: M3 is DOS850, whose bytes for ü, ß and Ä differ from
        // Latin-1.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(q.Fields(i).Value().toByteArray(), text.toLatin1()) << columns[i].toStdString();
        q.Close();
        connection.Disconnect();
    }
}
