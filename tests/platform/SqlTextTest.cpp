// The SQL reader: parameters and query statements recognised outside literals and
// comments.

#include "platform/SqlText.h"

#include <gtest/gtest.h>

TEST(SqlText, ReplacesParametersOutsideLiteralsAndComments)
{
    const struct {
        const char* sql;
        const char* marked;
        const char* names;
    } cases[] = {
        {"select * from T where A = :A and B = :b_2", "select * from T where A = ? and B = ?", "A,b_2"},
        {"select ':X', \":Y\" from T where A = :A -- :Z\n", "select ':X', \":Y\" from T where A = ? -- :Z\n", "A"},
        {"/* :X */ select q'{:Y'}' from T where A=:A", "/* :X */ select q'{:Y'}' from T where A=?", "A"},
        {"select 'It''s :no' from T where :A = :A", "select 'It''s :no' from T where ? = ?", "A,A"},
        {"select a::integer from T", "select a::integer from T", ""},
    };
    for (const auto& c : cases) {
        QStringList names;
        EXPECT_EQ(SqlReplaceParams(QString::fromUtf8(c.sql), names), QString::fromUtf8(c.marked)) << c.sql;
        EXPECT_EQ(names.join(QLatin1Char(',')), QString::fromUtf8(c.names)) << c.sql;
    }
}

TEST(SqlText, TellsQueriesBehindLeadingComments)
{
    const struct {
        const char* sql;
        bool query;
    } cases[] = {
        {"select 1 from RDB$DATABASE", true},
        {"  -- note\n /* more */\n WITH a as (select 1 x from RDB$DATABASE) select x from a", true},
        {"Select\n*", true},
        {"selected", false},
        {"insert into T select * from U", false},
        {"-- select\nupdate T set A = 1", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlIsQuery(QString::fromUtf8(c.sql)), c.query) << c.sql;
}
