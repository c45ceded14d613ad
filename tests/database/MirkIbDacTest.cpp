// The scalar query and the unique-key test against a real embedded database.

#include "database/MirkIbDac.h"
#include "database/MirkIBDataSet.h"
#include "platform/FbClient.h"
#include "tests/common/FirebirdTest.h"

#include <gtest/gtest.h>

namespace {

// Fixture: VORGANG holds two rows whose BETRAG sum is 15.25, and the query is bound to the
// database with no SQL set.
class MirkIbDacTest : public FirebirdDbTest {
protected:
    void SetUp() override
    {
        FirebirdDbTest::SetUp();
        Exec(QStringLiteral("create table VORGANG (ID integer primary key, DATUM date, BETRAG numeric(12,2));"
                            "commit; insert into VORGANG values (1, '2020-03-01', 10.25);"
                            "insert into VORGANG values (2, '2019-12-31', 5); commit;"));
        Query.SetConnection(Db.get());
    }
    TMirkQuery Query;
};

}  // namespace

// QueryResultAsFloat runs the SQL on the given query and reads the column RESULT, matched in any
// letter case, from the first row. It gives 0 for a null value or no row and leaves the query
// closed each time. In the third case the descending order makes 2 the first row.
TEST_F(MirkIbDacTest, QueryResultAsFloatReadsTheFirstRowAndCloses)
{
    const struct {
        const char* sql;
        double result;
    } cases[] = {
        {"select sum(BETRAG) as result from VORGANG", 15.25},
        {"select min(Datum) as RESULT from Vorgang", 43830.0},  // 31.12.2019 as a date-time number
        {"select ID as Result from VORGANG order by ID desc", 2},
        {"select min(Datum) as result from Vorgang where ID > 5", 0},  // null
        {"select ID as result from VORGANG where ID > 5", 0},          // no row
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(QueryResultAsFloat(Query, QString::fromUtf8(c.sql)), c.result) << c.sql;
        EXPECT_FALSE(Query.Active());
    }
}

TEST_F(MirkIbDacTest, QueryResultAsFloatClosesTheQueryOnErrors)
{
    Query.SetSQL(QStringLiteral("select ID from VORGANG"));
    Query.Open();
    // The query is open before the call, and this select has no RESULT column. The call fails with
    // EDatabaseError and still leaves the query closed.
    EXPECT_THROW(QueryResultAsFloat(Query, QStringLiteral("select ID from VORGANG")), EDatabaseError);
    EXPECT_FALSE(Query.Active());
    // Server errors (unknown column) and conversion errors (text that is no number) also leave the
    // query closed.
    EXPECT_THROW(QueryResultAsFloat(Query, QStringLiteral("select NOPE as RESULT from VORGANG")), EIBCError);
    EXPECT_FALSE(Query.Active());
    EXPECT_THROW(QueryResultAsFloat(Query, QStringLiteral("select 'abc' as RESULT from RDB$DATABASE")), EConvertError);
    EXPECT_FALSE(Query.Active());
}

// Only an EIBCError carrying the server's duplicate-key code counts. The same message with another
// code, a plain Exception with that message, and other exception types whose text holds the code
// or the message all give false.
TEST_F(MirkIbDacTest, IsUniqueKeyViolationOnlyForFirebirdsCode)
{
    Query.SetSQL(QStringLiteral("insert into VORGANG (ID) values (:ID)"));
    Query.ParamByName(QStringLiteral("ID")).SetAsInteger(1);
    try {
        Query.ExecQuery();
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_TRUE(IsUniqueKeyViolation(e));
        const EIBCError sameTextOtherCode(dynamic_cast<const EIBCError&>(e).Message(), 335544349);
        EXPECT_FALSE(IsUniqueKeyViolation(sameTextOtherCode));
        const Exception sameTextNoFirebirdError(dynamic_cast<const EIBCError&>(e).Message());
        EXPECT_FALSE(IsUniqueKeyViolation(sameTextNoFirebirdError));
    }
    EXPECT_FALSE(IsUniqueKeyViolation(EConvertError(QStringLiteral("335544665"))));
    EXPECT_FALSE(IsUniqueKeyViolation(std::runtime_error("violation of PRIMARY or UNIQUE KEY constraint")));
}
