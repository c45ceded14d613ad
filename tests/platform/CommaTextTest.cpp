/*
 * Tests writing a string list as comma-separated text and reading it back. The writer quotes an
 * item only when it holds blanks, commas, quotes or tabs, or is a lone empty item, and doubles any
 * quote inside an item. The reader splits on blanks and commas alike.
 */
#include "platform/CommaText.h"

#include <gtest/gtest.h>
#include <ostream>

TEST(CommaText, WritesItemsQuotedOnlyWhenNeeded)
{
    const struct {
        QStringList items;
        const char* text;
    } cases[] = {
        {{}, ""},
        {{U("")}, "\"\""},
        {{U("a"), U(""), U("b")}, "a,,b"},
        {{U("a b"), U("c,d"), U("e\"f"), U("g\th"), U("ä")}, "\"a b\",\"c,d\",\"e\"\"f\",\"g\th\",ä"},
        {{U(""), U("")}, ","},
    };
    // A single empty item needs the quotes to be read back as one item, while two empty items are
    // written as a bare comma.
    for (const auto& c : cases)
        EXPECT_EQ(StringsToCommaText(c.items), U(c.text)) << c.text;
}

TEST(CommaText, ReadsItems)
{
    const struct {
        const char* text;
        QStringList items;
    } cases[] = {
        {"", {}},
        {"a,b", {U("a"), U("b")}},
        {"a b", {U("a"), U("b")}},  // blanks separate as commas do
        {"  a , b  ", {U("a"), U("b")}},
        {"a,,b", {U("a"), U(""), U("b")}},
        {"a,", {U("a"), U("")}},  // a final comma stands for an empty item
        {"a, ", {U("a")}},
        {"\"a b\",\"c\"\"d\"", {U("a b"), U("c\"d")}},
        {"\"\"", {U("")}},
        {"\"ab\"cd", {U("ab"), U("cd")}},
        {"\"open", {U("open")}},  // no closing quote: the rest of the text
        {"x\ty", {U("x"), U("y")}},
    };
    // A trailing comma yields an empty last item only when nothing follows it: "a, " reads as the
    // single item "a".
    for (const auto& c : cases)
        EXPECT_EQ(CommaTextToStrings(U(c.text)), c.items) << c.text;
}

TEST(CommaText, RoundTrips)
{
    const QStringList lists[] = {
        {U("a"), U("b c"), U(""), U("\"q\""), U(",")},
        {U("")},
        {U(" lead"), U("trail ")},
    };
    // Blanks at the edge of an item and lone empty items survive the round trip only because the
    // writer quotes them.
    for (const auto& items : lists)
        EXPECT_EQ(CommaTextToStrings(StringsToCommaText(items)), items);
}
