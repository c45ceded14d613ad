/*
 * Checks the MirkStrings text helpers by giving them fixed inputs and comparing the results with
 * expected values. Most cases sit in tables that are looped with EXPECT_EQ, and each check streams
 * its input so a failing row names itself. The cases fix conventions that the helpers share:
 * positions are 1-based with 0 for not found, most searches and comparisons ignore case while some
 * character searches are exact, and empty arguments get fixed answers instead of errors. Later
 * tests cover splitting, extracting text between markers, number parsing with "$" and "0x"
 * hexadecimal forms and locale digit grouping, and conversion between line text and comma text.
 */
#include "foundation/MirkStrings.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// Case folding maps each character to exactly one character, so "ß" stays unchanged on
// upper-casing instead of growing to "SS". Positions found in folded text therefore stay valid in
// the original, as PosText finding "X" at 3 in "ßßx" shows.
TEST(MirkStrings, CaseFoldingKeepsLengthsAndPositions)
{
    EXPECT_EQ(UpperText(U("ßx")), U("ßX"));
    EXPECT_EQ(LowerText(U("ÄÖÜ")), U("äöü"));
    EXPECT_TRUE(SameText(U("Ärger"), U("äRGER")));
    // Because "ß" is not expanded, the two spellings differ in length and are unequal even when
    // case is ignored.
    EXPECT_FALSE(SameText(U("Strasse"), U("Straße")));
    EXPECT_EQ(PosText(U("X"), U("ßßx")), 3);
    EXPECT_EQ(PosText(U("ä"), U("aÄ")), 2);
    EXPECT_EQ(UpperText(U("\xF0\x90\x90\xA8x")), U("\xF0\x90\x90\x80X"));  // a surrogate pair maps as one
    EXPECT_EQ(LowerText(U("\xF0\x90\x90\x80")), U("\xF0\x90\x90\xA8"));
    // The pair still takes two positions in the string, so the "X" after it is found at 3, not 2.
    EXPECT_EQ(PosText(U("x"), U("\xF0\x90\x90\xA8X")), 3);
    // CompareText works like a comparator that ignores case: 0 for equal text, negative when the
    // first argument sorts first.
    EXPECT_EQ(CompareText(U("abc"), U("ABC")), 0);
    EXPECT_LT(CompareText(U("abc"), U("ABD")), 0);
}

TEST(MirkStrings, PrefixAndSuffixTests)
{
    // Each row gives a text, an affix and whether the text starts and ends with it. An empty affix
    // counts as both prefix and suffix, even of empty text, an affix longer than the text never
    // matches, and matching ignores case ("abc" against "ABC").
    const struct {
        const char* s;
        const char* affix;
        bool starts;
        bool ends;
    } cases[] = {
        {"Ärger", "", true, true},   {"Ärger", "äR", true, false}, {"Ärger", "ER", false, true},
        {"ab", "abc", false, false}, {"", "", true, true},         {"", "a", false, false},
        {"abc", "ABC", true, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StartsWithText(U(c.s), U(c.affix)), c.starts) << c.s << " / " << c.affix;
        EXPECT_EQ(EndsWithText(U(c.s), U(c.affix)), c.ends) << c.s << " / " << c.affix;
    }
    // The suffix list is also matched ignoring case, so ".FDB" matches ".fdb"; an empty list never
    // matches.
    EXPECT_TRUE(EndsWithAnyText(U("x.FDB"), {U(".gdb"), U(".fdb")}));
    EXPECT_FALSE(EndsWithAnyText(U("x.txt"), {U(".gdb"), U(".fdb")}));
    EXPECT_FALSE(EndsWithAnyText(U("x"), {}));
    // EndsWithChar ignores case as well; an empty text has no last character and gives false.
    EXPECT_TRUE(EndsWithChar(U("abÄ"), u'ä'));
    EXPECT_FALSE(EndsWithChar(U(""), u'a'));
}

TEST(MirkStrings, PositionSearches)
{
    EXPECT_EQ(PosText(U("b"), U("ABC")), 2);
    // An empty search text gives 0 (not found), not 1, which is also why HasText with an empty
    // search text is false below.
    EXPECT_EQ(PosText(U(""), U("ABC")), 0);
    EXPECT_EQ(PosText(U("x"), U("ABC")), 0);
    EXPECT_TRUE(HasText(U("Hallo Welt"), U("WELT")));
    EXPECT_FALSE(HasText(U("Hallo"), U("")));

    // PosTextFrom searches from a 1-based start and ignores case: from 2, "a" finds the "A" at 4.
    // A start past the end (5 in "abcA") gives 0, start 0 acts like 1, and a match must fit inside
    // the text ("cab" from 3 fails).
    const struct {
        const char* sub;
        const char* s;
        int from;
        int pos;
    } from[] = {
        {"a", "abcA", 1, 1},  {"a", "abcA", 2, 4},   {"a", "abcA", 4, 4}, {"a", "abcA", 5, 0},
        {"ca", "abcA", 3, 3}, {"cab", "abcA", 3, 0}, {"", "abc", 1, 0},   {"A", "abc", 0, 1},
    };
    for (const auto& c : from)
        EXPECT_EQ(PosTextFrom(U(c.sub), U(c.s), c.from), c.pos) << c.sub << " in " << c.s << " from " << c.from;

    // CharPosFrom gives 0 for a start past the end and treats start 0 like 1.
    EXPECT_EQ(CharPosFrom(u'a', U("abA a"), 2), 5);  // exact: "A" does not count
    EXPECT_EQ(CharPosFrom(u'a', U("ab"), 3), 0);
    EXPECT_EQ(CharPosFrom(u'a', U("ab"), 0), 1);

    EXPECT_EQ(LastCharPos(u'/', U("a/b/c")), 4);
    EXPECT_EQ(LastCharPos(u'a', U("xAx")), 2);  // ignoring case
    EXPECT_EQ(LastCharPos(u'/', U("")), 0);
    // LastCharPosFrom searches backwards from the given position: from 3 in "a/b/c" the nearest
    // slash at or before 3 is at 2. Start 0, or a start past the end (6 in a 5-character text),
    // gives 0.
    EXPECT_EQ(LastCharPosFrom(u'/', U("a/b/c"), 3), 2);
    EXPECT_EQ(LastCharPosFrom(u'/', U("a/b/c"), 0), 0);
    EXPECT_EQ(LastCharPosFrom(u'/', U("a/b/c"), 6), 0);

    // NthLastCharPos counts matches from the end: n=1 gives the last slash at 4, n=2 the one at 2,
    // and n=3 finds no third one and gives 0. n=0 gives 0, and the search ignores case ("XaX": the
    // second x from the end is at 1).
    EXPECT_EQ(NthLastCharPos(u'/', U("a/b/c"), 1), 4);
    EXPECT_EQ(NthLastCharPos(u'/', U("a/b/c"), 2), 2);
    EXPECT_EQ(NthLastCharPos(u'/', U("a/b/c"), 3), 0);
    EXPECT_EQ(NthLastCharPos(u'/', U("a/b/c"), 0), 0);
    EXPECT_EQ(NthLastCharPos(u'x', U("XaX"), 2), 1);

    // The length counts from the character itself to the end: "name.txt" has its dot at 5 of 8
    // characters, so 8-5+1 = 4. Without the character the result is 0.
    EXPECT_EQ(LastCharTailLength(u'.', U("name.txt")), 4);
    EXPECT_EQ(LastCharTailLength(u'.', U("name")), 0);

    // NthCharPos(start, n, char, text) returns the n-th exact match at or after start. In "a;b;c;"
    // the semicolons are at 2, 4 and 6: from 1 the second is 4, and from 3 the second is 6. A
    // negative start acts like 1, and n=0 or an n beyond the number of matches gives 0.
    EXPECT_EQ(NthCharPos(1, 2, u';', U("a;b;c;")), 4);
    EXPECT_EQ(NthCharPos(3, 2, u';', U("a;b;c;")), 6);
    EXPECT_EQ(NthCharPos(-5, 1, u';', U("a;b")), 2);
    EXPECT_EQ(NthCharPos(1, 0, u';', U("a;b")), 0);
    EXPECT_EQ(NthCharPos(1, 3, u';', U("a;b;")), 0);
    EXPECT_EQ(NthCharPos(1, 1, u'a', U("Aa")), 2);  // exact

    // The result is the earliest position in the text that holds any character of the set: ';' at
    // 3 comes before ',' at 5. The set is matched exactly, so "A" does not find "a".
    EXPECT_EQ(FirstCharOfSetPos(U(",;"), U("ab;c,d")), 3);
    EXPECT_EQ(FirstCharOfSetPos(U(",;"), U("abc")), 0);
    EXPECT_EQ(FirstCharOfSetPos(U("A"), U("a")), 0);
}

TEST(MirkStrings, BuildingTexts)
{
    // Empty text stays empty instead of becoming "/", and the existing-char test ignores case, so
    // "aX" already ends in 'x'.
    EXPECT_EQ(IncludeTrailingChar(u'/', U("")), U(""));
    EXPECT_EQ(IncludeTrailingChar(u'/', U("a")), U("a/"));
    EXPECT_EQ(IncludeTrailingChar(u'/', U("a/")), U("a/"));
    EXPECT_EQ(IncludeTrailingChar(u'x', U("aX")), U("aX"));
    EXPECT_EQ(IncludeLeadingChar(u'/', U("")), U(""));
    EXPECT_EQ(IncludeLeadingChar(u'/', U("a")), U("/a"));
    EXPECT_EQ(IncludeLeadingChar(u'/', U("/a")), U("/a"));

    // AppendIfMissing adds the suffix unless the text already ends with it, ignoring case
    // ("COMMIT;" counts as "commit;"). Empty text gets the suffix, and an empty suffix changes
    // nothing.
    const struct {
        const char* text;
        const char* suffix;
        const char* result;
    } append[] = {
        {"/daten", "/", "/daten/"},
        {"/daten/", "/", "/daten/"},
        {"delete from x", "; commit;", "delete from x; commit;"},
        {"delete from x; COMMIT;", "; commit;", "delete from x; COMMIT;"},
        {"abc", "", "abc"},
        {"", "x", "x"},
    };
    for (const auto& c : append)
        EXPECT_EQ(AppendIfMissing(U(c.text), U(c.suffix)), U(c.result)) << c.text;

    // The suffix comes first and the text second in the argument order.
    EXPECT_EQ(AppendIfNotEmpty(U(": "), U("a")), U("a: "));
    EXPECT_EQ(AppendIfNotEmpty(U(": "), U("")), U(""));
    // The bool decides whether wrapping happens at all; empty text stays empty even when it is
    // true.
    EXPECT_EQ(SurroundIfNotEmpty(U("("), U(")"), U("a"), true), U("(a)"));
    EXPECT_EQ(SurroundIfNotEmpty(U("("), U(")"), U("a"), false), U("a"));
    EXPECT_EQ(SurroundIfNotEmpty(U("("), U(")"), U(""), true), U(""));

    // The separator goes in only when both parts are non-empty.
    const struct {
        const char* a;
        const char* b;
        const char* result;
    } concat[] = {
        {"a", "b", "a, b"},
        {"", "b", "b"},
        {"a", "", "a"},
        {"", "", ""},
    };
    for (const auto& c : concat)
        EXPECT_EQ(ConcatSep(U(", "), U(c.a), U(c.b)), U(c.result)) << c.a << "|" << c.b;
    // Empty middle or leading parts are dropped the same way, so no doubled or leading "-"
    // appears.
    EXPECT_EQ(ConcatSep3(U("-"), U("a"), U(""), U("c")), U("a-c"));
    EXPECT_EQ(ConcatSep3(U("-"), U(""), U("b"), U("c")), U("b-c"));
    // Every empty element is skipped, including the first and last; an empty array gives empty
    // text.
    EXPECT_EQ(ConcatSepArray(U(";"), {U(""), U("a"), U(""), U("b"), U("")}), U("a;b"));
    EXPECT_EQ(ConcatSepArray(U(";"), {}), U(""));
    EXPECT_EQ(ConcatBlank(U("Max"), U("Muster")), U("Max Muster"));

    // Counts of zero or below give empty text.
    EXPECT_EQ(RepeatStr(U("ab"), 3), U("ababab"));
    EXPECT_EQ(RepeatStr(U("ab"), 0), U(""));
    EXPECT_EQ(RepeatStr(U("ab"), -1), U(""));
    // PadLeft fills on the left up to the width and never shortens longer text.
    EXPECT_EQ(PadLeft(U("7"), 3, u'0'), U("007"));
    EXPECT_EQ(PadLeft(U("1234"), 3, u'0'), U("1234"));
    QString s = U("42");
    PadLeftInPlace(s, 4, u' ');
    EXPECT_EQ(s, U("  42"));
    // Each occurrence is doubled, so the "&&" at the end becomes four characters.
    EXPECT_EQ(DoubleChar(U("A&B&&"), u'&'), U("A&&B&&&&"));
    EXPECT_EQ(IfEmpty(U(""), U("b")), U("b"));
    EXPECT_EQ(IfEmpty(U("a"), U("b")), U("a"));
    EXPECT_EQ(IfThenStr(true, U("a"), U("b")), U("a"));
    EXPECT_EQ(IfThenStr(false, U("a"), U("b")), U("b"));
    EXPECT_EQ(BoolTo01(true), U("1"));
    EXPECT_EQ(BoolTo01(false), U("0"));
    EXPECT_EQ(BoolToInt(true), 1);
    EXPECT_EQ(BoolToInt(false), 0);
}

TEST(MirkStrings, RemovingParts)
{
    // RemoveAtIfMatches(text, index, sub) deletes sub at the 1-based index only when the text
    // there matches it ignoring case, and returns whether it did. A match running past the end
    // ("fg" at 6) fails and index 0 never matches, but an empty sub reports success even past the
    // end.
    const struct {
        const char* s;
        int index;
        const char* sub;
        bool removed;
        const char* after;
    } at[] = {
        {"abcdef", 3, "CD", true, "abef"},   {"abcdef", 3, "cx", false, "abcdef"}, {"abcdef", 6, "fg", false, "abcdef"},
        {"abcdef", 0, "a", false, "abcdef"}, {"abc", 4, "", true, "abc"},
    };
    for (const auto& c : at) {
        // A fresh copy per row, because the call changes its argument.
        QString s = U(c.s);
        EXPECT_EQ(RemoveAtIfMatches(s, c.index, U(c.sub)), c.removed) << c.s << " @" << c.index;
        EXPECT_EQ(s, U(c.after));
    }

    // RemoveSuffix edits in place and WithoutSuffix writes a separate result, and both share this
    // table. Both ignore case, treat an empty suffix as removed, and leave empty text when the
    // suffix is the whole text ("ab" against "AB").
    const struct {
        const char* s;
        const char* suffix;
        bool removed;
        const char* after;
    } suffix[] = {
        {"Name.FDB", ".fdb", true, "Name"},
        {"Name.fdb", ".gdb", false, "Name.fdb"},
        {"abc", "", true, "abc"},
        {"ab", "xab", false, "ab"},
        {"ab", "AB", true, ""},
    };
    for (const auto& c : suffix) {
        QString s = U(c.s);
        EXPECT_EQ(RemoveSuffix(s, U(c.suffix)), c.removed) << c.s;
        EXPECT_EQ(s, U(c.after));
        // Result gets the unchanged text when nothing is removed, as the rows with false show.
        QString result;
        EXPECT_EQ(WithoutSuffix(U(c.s), U(c.suffix), result), c.removed);
        EXPECT_EQ(result, U(c.after));
    }
    QString p = U("Mandant 12");
    // RemovePrefix also ignores case; when it returns false the text stays "12".
    EXPECT_TRUE(RemovePrefix(p, U("MANDANT ")));
    EXPECT_EQ(p, U("12"));
    EXPECT_FALSE(RemovePrefix(p, U("x")));

    // Every non-digit is dropped, including the sign, the brackets and the blanks.
    EXPECT_EQ(DigitsOnly(U("+49 (0) 30-123")), U("49030123"));
    EXPECT_EQ(DigitsOnly(U("abc")), U(""));

    // CollapseBlanks trims and turns each run of spaces into one; RemoveBlanks drops every space.
    // Neither treats a tab as a blank.
    const struct {
        const char* s;
        const char* collapsed;
        const char* noBlanks;
    } blanks[] = {
        {"  a   b ", "a b", "ab"}, {"   ", "", ""}, {"x ", "x", "x"}, {"a\tb", "a\tb", "a\tb"}, {"", "", ""},
    };
    for (const auto& c : blanks) {
        EXPECT_EQ(CollapseBlanks(U(c.s)), U(c.collapsed)) << "[" << c.s << "]";
        EXPECT_EQ(RemoveBlanks(U(c.s)), U(c.noBlanks)) << "[" << c.s << "]";
    }

    // One call removes only the innermost bracket pairs: "a(b(x)d)e" loses "(x)" but keeps the
    // outer pair. A bracket without a partner, or a ")" before its "(", is left as is, and blanks
    // around removed parts stay, which gives the double blank in the last row.
    const struct {
        const char* s;
        const char* result;
    } bracketed[] = {
        {"a(b)z", "az"}, {"a(b(x)d)e", "a(bd)e"},          {"a(b", "a(b"}, {"(a)(b)c", "c"}, {"x)y(z", "x)y(z"},
        {"", ""},        {"Meier (Kopie) (2)", "Meier  "},
    };
    for (const auto& c : bracketed)
        EXPECT_EQ(RemoveBracketed(U(c.s), u'(', u')'), U(c.result)) << c.s;
}

TEST(MirkStrings, ReplaceTextEx)
{
    // ReplaceTextEx(text, old, new, max, ignoreCase, start): max -1 and max 0 both replace every
    // match, while 1 replaces only the first. Matches are taken left to right without overlap
    // ("aaa" with "aa" gives "ba"). Start 2 skips the first "ab", start 0 acts like 1, and
    // inserted text is not searched again, so replacing "ab" by "ab" ends. An empty old text
    // changes nothing, and case-free matching treats "ßE" as "ße".
    const struct {
        const char* s;
        const char* old;
        const char* now;
        int max;
        bool ignoreCase;
        int start;
        const char* result;
    } cases[] = {
        {"xABCx", "abc", "Neu", -1, true, 1, "xNeux"},
        {"xABCx", "abc", "Neu", -1, false, 1, "xABCx"},
        {"abcABC", "abc", "-", 1, true, 1, "-ABC"},
        {"abcABC", "abc", "-", 0, true, 1, "--"},
        {"aaa", "aa", "b", -1, false, 1, "ba"},
        {"abab", "ab", "x", -1, false, 2, "abx"},
        {"abab", "ab", "x", -1, false, 0, "xx"},
        {"abab", "ab", "ab", -1, false, 1, "abab"},
        {"", "a", "b", -1, false, 1, ""},
        {"abc", "", "x", -1, false, 1, "abc"},
        {"a.b.c", ".", "", -1, false, 1, "abc"},
        {"STRAßE", "ße", "sse", -1, true, 1, "STRAsse"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceTextEx(U(c.s), U(c.old), U(c.now), c.max, c.ignoreCase, c.start), U(c.result))
            << c.s << " " << c.old << " -> " << c.now;
    // The default arguments replace every match from the start.
    EXPECT_EQ(ReplaceTextEx(U("a-b-c"), U("-"), U("+")), U("a+b+c"));
}

TEST(MirkStrings, ReplaceMulti)
{
    // The last argument turns on exact case: with true, "AB" stays unchanged, and with false, both
    // letters are replaced.
    const QStringList oldAB{U("a"), U("b")};
    const QStringList newBC{U("b"), U("c")};
    EXPECT_EQ(ReplaceMulti(U("ab"), oldAB, newBC, true), U("bc"));  // replacements not rescanned
    EXPECT_EQ(ReplaceMulti(U("AB"), oldAB, newBC, false), U("bc"));
    EXPECT_EQ(ReplaceMulti(U("AB"), oldAB, newBC, true), U("AB"));
    // Array order, not length, breaks ties.
    EXPECT_EQ(ReplaceMulti(U("abc"), {U("a"), U("ab")}, {U("1"), U("2")}, true), U("1bc"));
    EXPECT_EQ(ReplaceMulti(U("abc"), {U("ab"), U("a")}, {U("2"), U("1")}, true), U("2c"));
    // All patterns are replaced in one pass, so the "&" inside an inserted "&lt;" is not escaped a
    // second time.
    EXPECT_EQ(ReplaceMulti(U("&<>"), {U("&"), U("<"), U(">")}, {U("&amp;"), U("&lt;"), U("&gt;")}, true),
              U("&amp;&lt;&gt;"));
    // Lists of different length leave the text unchanged, and so do empty lists.
    EXPECT_EQ(ReplaceMulti(U("ab"), oldAB, {U("x")}, true), U("ab"));
    EXPECT_EQ(ReplaceMulti(U("ab"), {}, {}, true), U("ab"));
    EXPECT_EQ(ReplaceMulti(U(""), oldAB, newBC, true), U(""));
    EXPECT_NO_THROW(ReplaceMulti(U("ab"), {U("")}, {U("x")}, true));
}

TEST(MirkStrings, SplitAtAndSplitToList)
{
    QString left, right;
    // SplitAt splits at the first separator only, so "value=x" keeps its second "=". When nothing
    // is found, left gets the whole text and right becomes empty, and an empty separator counts as
    // not found.
    EXPECT_TRUE(SplitAt(U("key=value=x"), left, right, U("=")));
    EXPECT_EQ(left, U("key"));
    EXPECT_EQ(right, U("value=x"));
    EXPECT_FALSE(SplitAt(U("keyvalue"), left, right, U("=")));
    EXPECT_EQ(left, U("keyvalue"));
    EXPECT_EQ(right, U(""));
    EXPECT_TRUE(SplitAt(U("a::b"), left, right, U("::")));
    EXPECT_EQ(right, U("b"));
    EXPECT_FALSE(SplitAt(U("ab"), left, right, U("")));
    EXPECT_EQ(left, U("ab"));

    // SplitToList clears the list first (the "old" entry never survives). One trailing separator
    // adds no empty element, but "a;;" keeps one, a leading separator gives a leading empty
    // element, and empty text gives an empty list.
    const struct {
        const char* s;
        QStringList parts;
    } lists[] = {
        {"*.fdb;*.gdb;", {U("*.fdb"), U("*.gdb")}},
        {"", {}},
        {"a;;b", {U("a"), U(""), U("b")}},
        {";a", {U(""), U("a")}},
        {"a;;", {U("a"), U("")}},
        {"a", {U("a")}},
    };
    for (const auto& c : lists) {
        QStringList list{U("old")};
        SplitToList(&list, U(c.s), u';');
        EXPECT_EQ(list, c.parts) << c.s;
    }
    SplitToList(nullptr, U("a;b"), u';');  // nothing happens
}

TEST(MirkStrings, LastParts)
{
    // LastParts joins the last count parts with the separator and ignores one trailing separator.
    // A count larger than the number of parts returns all of them without the trailing "/", and
    // "/" alone gives empty text.
    const struct {
        const char* s;
        int count;
        const char* result;
    } cases[] = {
        {"a/b/c/", 1, "c"}, {"a/b/c/", 2, "b/c"}, {"a/b/c/", 5, "a/b/c"}, {"a/b/c", 1, "c"}, {"abc", 1, "abc"},
        {"/", 1, ""},       {"", 1, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LastParts(U(c.s), u'/', c.count), U(c.result)) << c.s << " " << c.count;
}

TEST(MirkStrings, ExtractBetween)
{
    const QString entry = U("Backup/Mandant 12/Backup.ini");
    // Start and end markers match ignoring case. The default ("-") comes back when the start
    // marker is missing or the end marker is empty.
    EXPECT_EQ(ExtractBetween(entry, U("mandant "), U("/backup.INI"), U("-"), 1), U("12"));
    EXPECT_EQ(ExtractBetween(entry, U("Kunde "), U("/Backup.ini"), U("-"), 1), U("-"));
    EXPECT_EQ(ExtractBetween(entry, U("Mandant "), U(""), U("-"), 1), U("-"));
    EXPECT_EQ(ExtractBetween(entry, U(""), U("/"), U("-"), 5), U("Backup"));  // empty start: position 1

    const QString s = U("<b>eins</b><b>zwei</b>");
    int startPos = -1, nextPos = -1;
    // startPos is the position of the start marker, and nextPos is the position just after the end
    // marker, where the next search can begin: "<b>eins</b>" has 11 characters, so nextPos is 12.
    // The markers also match ignoring case here.
    EXPECT_EQ(ExtractBetweenPos(s, U("<B>"), U("</b>"), U("?"), 1, startPos, nextPos), U("eins"));
    EXPECT_EQ(startPos, 1);
    EXPECT_EQ(nextPos, 12);
    EXPECT_EQ(ExtractBetweenPos(s, U("<b>"), U("</b>"), U("?"), nextPos, startPos, nextPos), U("zwei"));
    EXPECT_EQ(startPos, 12);
    // After the last match nextPos is one past the end of the text.
    EXPECT_EQ(nextPos, s.size() + 1);
    // When no further start marker exists, both positions are 0 and the default comes back.
    EXPECT_EQ(ExtractBetweenPos(s, U("<b>"), U("</b>"), U("?"), nextPos, startPos, nextPos), U("?"));
    EXPECT_EQ(startPos, 0);
    EXPECT_EQ(nextPos, 0);
    // When the start marker is found but the end marker is not, startPos keeps the marker's
    // position and nextPos is 0.
    EXPECT_EQ(ExtractBetweenPos(s, U("<b>"), U("</i>"), U("?"), 1, startPos, nextPos), U("?"));
    EXPECT_EQ(startPos, 1);
    EXPECT_EQ(nextPos, 0);
    // An empty start marker takes the text from position 1 up to "<", which is empty here, and
    // nextPos 2 lies just after the "<".
    EXPECT_EQ(ExtractBetweenPos(s, U(""), U("<"), U("?"), 1, startPos, nextPos), U(""));
    EXPECT_EQ(startPos, 1);
    EXPECT_EQ(nextPos, 2);
    nextPos = -1;
    EXPECT_EQ(ExtractBetweenNext(U("[a]"), U("["), U("]"), U(""), 1, nextPos), U("a"));
    EXPECT_EQ(nextPos, 4);
    // With the default arguments a missing end marker gives empty text.
    EXPECT_EQ(ExtractBetween(U("x["), U("["), U("]")), U(""));
}

TEST(MirkStrings, NumbersInTexts)
{
    // ExtractVersionText takes the first run that starts with a digit and goes on with digits and
    // dots. The dot after "v" is not included, a trailing dot is kept, and text without digits
    // gives empty text.
    const struct {
        const char* s;
        const char* version;
    } versions[] = {
        {"Version 1.2.3 (Build 4)", "1.2.3"},
        {"v.1.2.", "1.2."},
        {"keine", ""},
        {"12", "12"},
    };
    for (const auto& c : versions)
        EXPECT_EQ(ExtractVersionText(U(c.s)), U(c.version)) << c.s;

    // With minus true, a "-" just before the digits belongs to the number (pos 3, length 3 in
    // "ab-12x"); without it only the digits count (pos 4, length 2). On failure pos is -1 and len
    // is 0, overwriting the 99s. Only the first run counts ("a1b22" gives pos 2, length 1).
    const struct {
        const char* s;
        bool minus;
        bool found;
        int pos;
        int len;
    } numbers[] = {
        {"ab-12x", true, true, 3, 3}, {"ab-12x", false, true, 4, 2}, {"-7", true, true, 1, 2},
        {"x", true, false, -1, 0},    {"", false, false, -1, 0},     {"a1b22", false, true, 2, 1},
    };
    for (const auto& c : numbers) {
        int pos = 99, len = 99;
        EXPECT_EQ(FindFirstNumber(U(c.s), pos, len, c.minus), c.found) << c.s;
        EXPECT_EQ(pos, c.pos) << c.s;
        EXPECT_EQ(len, c.len) << c.s;
    }

    // FirstIntegerInText(text, default, allowMinus) accepts leading zeros and keeps the sign only
    // when the flag is set. A number beyond the int range returns the default, while INT_MAX still
    // parses.
    EXPECT_EQ(FirstIntegerInText(U("Mandant 0042"), -1, false), 42);
    EXPECT_EQ(FirstIntegerInText(U("Wert -5"), 0, true), -5);
    EXPECT_EQ(FirstIntegerInText(U("Wert -5"), 0, false), 5);
    EXPECT_EQ(FirstIntegerInText(U("nichts"), 7, false), 7);
    EXPECT_EQ(FirstIntegerInText(U("x 99999999999"), 7, false), 7);
    EXPECT_EQ(FirstIntegerInText(U("2147483647"), 7, false), 2147483647);

    // Hex digits match in either case, and eight digits fill the 32-bit value with wraparound
    // ("FFFFFFFF" gives -1). Leading zeros beyond eight digits are fine while the value fits
    // ("00000000FF").
    const struct {
        const char* s;
        int value;
    } hex[] = {
        {"FF", 255}, {"ff", 255}, {"0", 0}, {"7FFFFFFF", 2147483647}, {"FFFFFFFF", -1}, {"00000000FF", 255}, {"41", 65},
    };
    for (const auto& c : hex)
        EXPECT_EQ(HexStrToInt(U(c.s)), c.value) << c.s;
    // Each bad input raises EConvertError whose message quotes the input with a "$" before it. The
    // rejected inputs are empty text, non-hex letters, a trailing blank, a sign, a value above 32
    // bits, an explicit "$" and a non-ASCII digit.
    for (const char* bad : {"", "G1", "1 ", "-1", "100000000", "$1", "１"})
        EXPECT_EQ(MessageOf<EConvertError>([&] { HexStrToInt(U(bad)); }),
                  U("'$%1' ist kein gültiger Integerwert").arg(U(bad)))
            << bad;
}

TEST(MirkStrings, IsInteger)
{
    // IsInteger accepts an optional sign, the "$", "0x" or "x" hexadecimal prefixes, and the full
    // 32-bit range, with hexadecimal wrapping ("$FFFFFFFF" gives -1). It rejects blanks anywhere
    // (even leading), a decimal point, a bare sign or prefix, trailing letters, non-ASCII digits,
    // and values one past the range.
    const struct {
        const char* s;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},
        {"-7", true, -7},
        {"+7", true, 7},
        {"$1F", true, 31},
        {"0x1f", true, 31},
        {"x10", true, 16},
        {"-$10", true, -16},
        {"$FFFFFFFF", true, -1},
        {"2147483647", true, INT_MAX},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"4 2", false, 0},
        {"", false, 0},
        {"4.2", false, 0},
        {" 42", false, 0},
        {"-", false, 0},
        {"$", false, 0},
        {"12a", false, 0},
        {"١٢", false, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInteger(U(c.s)), c.ok) << c.s;
        int value = 0;
        if (c.ok) {
            // TryStrToInt is checked only on rows IsInteger accepts, and it must yield the same
            // value.
            EXPECT_TRUE(TryStrToInt(U(c.s), value)) << c.s;
            EXPECT_EQ(value, c.value) << c.s;
        }
    }
    int value = 0;
    EXPECT_TRUE(TryStrToInt(U("  12"), value));  // the parse itself skips leading blanks
    EXPECT_EQ(value, 12);

    // In the German locale "." groups thousands. The second argument allows grouping, and a blank
    // does not count as a group separator there.
    const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(IsInteger(U("1.234"), true));
    EXPECT_FALSE(IsInteger(U("1.234"), false));
    EXPECT_TRUE(IsInteger(U("1.234.567"), true));
    EXPECT_FALSE(IsInteger(U("1 234"), true));
}

TEST(MirkStrings, LinesAndCommaText)
{
    // CR LF, LF and a lone CR each end a line, so "a\r\r\nb" yields "a", an empty line, and "b". A
    // single "\n" gives one empty line, and empty text gives none.
    const struct {
        const char* text;
        QStringList lines;
    } split[] = {
        {"a\r\nb\nc\rd", {U("a"), U("b"), U("c"), U("d")}},
        {"a\r\r\nb\n", {U("a"), U(""), U("b")}},  // a final break adds no line
        {"\n", {U("")}},
        {"", {}},
    };
    for (const auto& c : split)
        EXPECT_EQ(SplitTextLines(U(c.text)), c.lines) << c.text;

    // Lines are joined with commas, and an entry containing a blank, comma or quote is put in
    // quotes with inner quotes doubled. An empty line becomes an empty entry, and a trailing break
    // adds none.
    const struct {
        const char* text;
        const char* comma;
    } cases[] = {
        {"a\r\nb", "a,b"}, {"a\nb c\rd", "a,\"b c\",d"}, {"a\r\n", "a"},
        {"", ""},          {"a\r\n\r\nb", "a,,b"},       {"say \"hi\", ok", "\"say \"\"hi\"\", ok\""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LinesToCommaText(U(c.text)), U(c.comma)) << c.text;

    EXPECT_EQ(CommaTextToLines(U("a,b")), U("a\r\nb"));
    EXPECT_EQ(CommaTextToLines(U("a,\"b c\",d")), U("a\r\nb c\r\nd"));
    // An unquoted blank splits entries as well as a comma, so "a b" gives two lines. The result
    // joins lines with CR LF.
    EXPECT_EQ(CommaTextToLines(U("a b")), U("a\r\nb"));
    EXPECT_EQ(CommaTextToLines(U("")), U(""));
    // The round trip restores text whose lines contain quotes, a comma and a blank.
    EXPECT_EQ(CommaTextToLines(LinesToCommaText(U("x\r\n\"y\", z"))), U("x\r\n\"y\", z"));
}
