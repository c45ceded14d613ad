/*
 * Checks the integer and string list helpers through their public behaviour: boxed TString and
 * TInteger values, the string hash, parsing and writing number lists, index-based editing,
 * searches, missing and connected numbers, the sorted flag and string-object lookups. Most tests
 * build a TIntegerList with ListOf and compare its ToString output, so ToString's comma-separated
 * form is the common yardstick. Table-driven tests run each row on a fresh list and stream the
 * row's input into the failure message so a failing row can be identified. Several cases pin exact
 * exception classes and message texts.
 */
#include "foundation/MirkList.h"
#include "platform/Classes.h"

#include <gtest/gtest.h>

#include <climits>
#include <ostream>

// Appends each value in order, so duplicates and order are kept and the sorted flag stays cleared;
// tests that need a sorted list call Sort afterwards.
static TIntegerList ListOf(std::initializer_list<int> values)
{
    TIntegerList list;
    for (const int v : values)
        list.Add(v);
    return list;
}

TEST(MirkList, BoxedValues)
{
    // A default TString compares equal to an empty QString, and the int constructor writes the
    // number in decimal with its sign.
    EXPECT_EQ(TString().Value(), QString());
    EXPECT_EQ(TString(U("abc")).Value(), U("abc"));
    EXPECT_EQ(TString(-42).Value(), U("-42"));
    const TString original(U("x"));
    EXPECT_EQ(TString(original).Value(), U("x"));

    // Assign copies through a pointer to the source object, the same path that is refused below
    // for an incompatible source or nullptr.
    TString s;
    s.Assign(&original);
    EXPECT_EQ(s.Value(), U("x"));

    EXPECT_EQ(TInteger().Value(), 0);
    EXPECT_EQ(TInteger(7).Value(), 7);
    const TInteger seven(7);
    TInteger i;
    i.Assign(&seven);
    EXPECT_EQ(i.Value(), 7);
    EXPECT_EQ(TInteger(seven).Value(), 7);

    // Neither class knows the other: the platform's cannot-assign error.
    EXPECT_EQ(MessageOf<EConvertError>([&] { s.Assign(&seven); }),
              U("TInteger kann nicht zu TString zugewiesen werden"));
    // A null source is refused with EConvertError naming nil instead of leaving the value
    // unchanged.
    EXPECT_EQ(MessageOf<EConvertError>([&] { i.Assign(nullptr); }), U("nil kann nicht zu TInteger zugewiesen werden"));
}

TEST(MirkList, StringHashIsLookup3OfTheUtf16Bytes)
{
    // The hash of an empty string is pinned to a fixed constant, so any change to the start value
    // is caught.
    EXPECT_EQ(TString().GetHashCode(), int(0xdeadbeef));
    // The UTF-16 units whose little-endian bytes spell the published test text of
    // lookup3: hashlittle("Four score and seven years ago", 30, 0) = 0x17770551.
    const QByteArray bytes("Four score and seven years ago");
    // The 30 bytes become 15 QChar units (bytes.size() / 2), so hashing the string's UTF-16
    // storage hashes exactly those bytes; this holds on a little-endian host.
    const QString units(reinterpret_cast<const QChar*>(bytes.constData()), bytes.size() / 2);
    EXPECT_EQ(TString(units).GetHashCode(), int(0x17770551));
    // A minimal check that two distinct one-character strings do not collide.
    EXPECT_NE(TString(U("a")).GetHashCode(), TString(U("b")).GetHashCode());
}

TEST(MirkList, FromStringReadsRangesAndIllegalItems)
{
    // Items are split at commas and a trailing empty item is dropped, so "1,2," gives 1,2 while
    // "," gives one default; a-b expands to a..b and is empty when b < a; a blank or an empty
    // bound makes an item illegal; $ and x both read hexadecimal, so "x10-$12" expands to
    // 16,17,18.
    const struct {
        const char* text;
        // Value stored in place of each illegal item when ignore is false.
        int def;
        // When true, illegal items are dropped instead of being replaced by def.
        bool ignore;
        const char* values;
    } cases[] = {
        {"5-7,x,9", -1, false, "5,6,7,-1,9"},
        {"5-7,x,9", -1, true, "5,6,7,9"},
        {"7-5", -1, false, ""},
        {"1,,2", 0, false, "1,0,2"},
        {"1,2,", 0, false, "1,2"},
        {"", 0, false, ""},
        {",", 9, false, "9"},
        {"1,3,5-7", 0, false, "1,3,5,6,7"},
        {"-2", 0, false, "0"},  // a range with an empty lower bound
        {"-2", 0, true, ""},
        {" 1", 0, false, "0"},  // a blank before the digits
        {"1 ", 0, true, ""},
        {"1-", 0, false, "0"},
        {"1--3", 0, false, ""},                   // upper bound -3 lies below 1
        {"$A,x10-$12", 0, false, "10,16,17,18"},  // hexadecimal numbers are whole numbers too
    };
    for (const auto& c : cases) {
        // Starting from a non-empty sorted list shows that FromString replaces the old 99 and
        // clears the sorted flag.
        TIntegerList list = ListOf({99});
        list.Sort();
        list.FromString(U(c.text), c.def, c.ignore);
        EXPECT_EQ(list.ToString(), U(c.values)) << c.text;
        EXPECT_FALSE(list.Sorted()) << c.text;
    }
}

TEST(MirkList, ToStringWritesEveryNumberSingly)
{
    EXPECT_EQ(ListOf({5, 6, 7}).ToString(), U("5,6,7"));
    // An empty list writes an empty string, not a lone separator.
    EXPECT_EQ(ListOf({}).ToString(), QString());
    // Both ends of the int range are written in full, including the minimum whose magnitude has no
    // positive int.
    EXPECT_EQ(ListOf({-3, INT_MIN, INT_MAX}).ToString(), U("-3,-2147483648,2147483647"));
    // Round trip: reading ToString's form back gives a list that Equals the original.
    TIntegerList back;
    back.FromString(U("5,6,7"), 0, false);
    const TIntegerList expected = ListOf({5, 6, 7});
    EXPECT_TRUE(back.Equals(&expected));
}

TEST(MirkList, HugeRangesAreRefused)
{
    // The last text exceeds the limit only in sum (2 × 600,000 = 1,200,000 numbers), so the limit
    // counts the whole list, not each range.
    const char* const texts[] = {"1-2147483647", "0-2147483647", "0-1000000", "1-600000,1-600000"};
    for (const char* text : texts) {
        TIntegerList list;
        const QString message = MessageOf<EConvertError>([&] { list.FromString(U(text), 0, false); });
        EXPECT_TRUE(message.startsWith(U("Der Zahlenbereich \""))) << text;
        EXPECT_TRUE(message.endsWith(U("Eine Zahlenliste darf höchstens 1.000.000 Zahlen enthalten.")));
    }
    TIntegerList list;
    // Exactly 1,000,000 numbers is allowed; the last one sits at index 999999.
    list.FromString(U("1-1000000"), 0, false);  // the limit itself is fine
    EXPECT_EQ(list.Count(), 1000000);
    EXPECT_EQ(list.GetValue(999999), 1000000);

    // The range constructor applies the same limit.
    EXPECT_THROW(TIntegerList(0, INT_MAX), EConvertError);
    EXPECT_THROW(TIntegerList(INT_MIN, INT_MAX), EConvertError);
    // A range ending at INT_MAX is accepted, so stepping up to the upper bound must not wrap
    // around.
    EXPECT_EQ(TIntegerList(INT_MAX - 2, INT_MAX).ToString(), U("2147483645,2147483646,2147483647"));
    // A reversed range yields an empty list rather than an error.
    EXPECT_EQ(TIntegerList(5, 3).Count(), 0);
    // The range constructor leaves the sorted flag cleared even though its values ascend.
    EXPECT_FALSE(TIntegerList(1, 3).Sorted());

    TIntegerList small = ListOf({1});
    // Reaching index INT_MAX would need billions of padding zeros; the call throws and the list
    // keeps its single element.
    EXPECT_THROW(small.SetValueAdd(INT_MAX, 1), EConvertError);
    EXPECT_EQ(small.Count(), 1);
    TIntegerList missing;
    // Missing numbers over the whole int range would far exceed the limit, so this throws too.
    EXPECT_THROW(ListOf({5}).FindMissingNumbers(INT_MIN, INT_MAX, false, false, missing), EConvertError);
}

TEST(MirkList, NextFreeValue)
{
    // Each row gives the sorted values, the start, and the first value above start that is not in
    // the list: {4,5} from 3 gives 6, {1,2,3,5} from 3 gives 4, duplicates are skipped
    // ({1,1,2,2,4} from 0 gives 3) and an empty list gives start + 1.
    const struct {
        std::initializer_list<int> values;
        int start;
        int next;
    } cases[] = {
        {{1, 2, 3, 5}, 0, 4}, {{4, 5}, 3, 6},     {{}, 9, 10},    {{1, 1, 2, 2, 4}, 0, 3},
        {{1, 2, 3}, 5, 6},    {{-3, -2}, -4, -1}, {{2, 3}, 0, 1}, {{1, 2, 3, 5}, 3, 4},
    };
    for (const auto& c : cases) {
        TIntegerList list = ListOf(c.values);
        // NextFreeValue requires the sorted flag, so each list is sorted first.
        list.Sort();
        int next = 0;
        EXPECT_TRUE(list.NextFreeValue(c.start, next));
        EXPECT_EQ(next, c.next) << list.ToString().toStdString() << " from " << c.start;
    }

    int next = 0;
    // ListOf leaves the flag cleared, so the call raises an Exception instead of answering.
    EXPECT_EQ(MessageOf<Exception>([&] { ListOf({2, 1}).NextFreeValue(0, next); }), U("TIntegerList must be sorted."));
    TIntegerList top = ListOf({INT_MAX - 1, INT_MAX});
    top.Sort();
    // From INT_MAX - 2 both INT_MAX - 1 and INT_MAX are taken, so the next candidate would
    // overflow; from INT_MAX there is no candidate at all.
    EXPECT_THROW(top.NextFreeValue(INT_MAX - 2, next), EIntOverflow);
    EXPECT_THROW(top.NextFreeValue(INT_MAX, next), EIntOverflow);
    // From INT_MAX - 3 the free INT_MAX - 2 is found before the taken pair is reached.
    EXPECT_TRUE(top.NextFreeValue(INT_MAX - 3, next));
    EXPECT_EQ(next, INT_MAX - 2);
}

TEST(MirkList, ValuesByIndex)
{
    TIntegerList list = ListOf({10, 20});
    // Past the end, SetValueAdd pads with zeros up to the index and returns false because the
    // index was new: 10,20 with index 5 gives 10,20,0,0,0,9.
    EXPECT_FALSE(list.SetValueAdd(5, 9));
    EXPECT_EQ(list.ToString(), U("10,20,0,0,0,9"));
    EXPECT_TRUE(list.SetValueAdd(0, 11));
    // A negative index appends at the end instead of throwing, and is also reported as false.
    EXPECT_FALSE(list.SetValueAdd(-1, 7));
    EXPECT_EQ(list.ToString(), U("11,20,0,0,0,9,7"));
    // IncValue returns the new value.
    EXPECT_EQ(list.IncValue(0), 12);
    EXPECT_EQ(list.IncValue(9), 1);  // outside: 0 + 1, appended after zeros
    EXPECT_EQ(list.ToString(), U("12,20,0,0,0,9,7,0,0,1"));

    int value = -1;
    // The two-argument GetValue reports a bad index by returning false; the one-argument form
    // throws EListError naming the index.
    EXPECT_TRUE(list.GetValue(1, value));
    EXPECT_EQ(value, 20);
    EXPECT_FALSE(list.GetValue(10, value));
    EXPECT_FALSE(list.GetValue(-1, value));
    EXPECT_EQ(list.GetValueDef(10, -5), -5);
    // Unlike SetValueAdd, SetValue neither grows the list nor throws for a bad index.
    EXPECT_FALSE(list.SetValue(10, 1));
    EXPECT_EQ(MessageOf<EListError>([&] { list.GetValue(10); }), U("Listenindex überschreitet das Maximum (10)"));
    EXPECT_THROW(list.Delete(-1), EListError);
    // Insert accepts index == Count (Insert(3, 4) on three elements below) but nothing beyond.
    EXPECT_THROW(list.Insert(11, 0), EListError);
    EXPECT_THROW(list.Exchange(0, 10), EListError);
    EXPECT_THROW(list.Move(10, 0), EListError);

    TIntegerList edit = ListOf({1, 2, 3});
    edit.Insert(3, 4);
    edit.Insert(0, 0);
    EXPECT_EQ(edit.ToString(), U("0,1,2,3,4"));
    // Move takes the value out of index 0 and reinserts it at 4, shifting the others left.
    edit.Move(0, 4);
    EXPECT_EQ(edit.ToString(), U("1,2,3,4,0"));
    edit.Exchange(0, 4);
    EXPECT_EQ(edit.ToString(), U("0,2,3,4,1"));
    // AddUniqueValue returns -1 when the value exists and otherwise the index of the appended
    // value.
    EXPECT_EQ(edit.AddUniqueValue(2), -1);
    EXPECT_EQ(edit.AddUniqueValue(7), 5);
}

TEST(MirkList, SearchesAndCounts)
{
    TIntegerList list = ListOf({3, 1, 3, 5, 3});
    EXPECT_EQ(list.IndexOf(3), 0);
    // The second argument is a 1-based occurrence number, not a start index: the 2nd 3 is at index
    // 2, the 3rd at 4, there is no 4th, and 0 matches nothing.
    EXPECT_EQ(list.IndexOf(3, 2), 2);
    EXPECT_EQ(list.IndexOf(3, 3), 4);
    EXPECT_EQ(list.IndexOf(3, 4), -1);
    EXPECT_EQ(list.IndexOf(3, 0), -1);
    EXPECT_EQ(list.IndexOf(9), -1);
    int last = 0;
    // CountValue also reports the last index holding the value, or -1 when it is absent.
    EXPECT_EQ(list.CountValue(3, last), 3);
    EXPECT_EQ(last, 4);
    EXPECT_EQ(list.CountValue(9, last), 0);
    EXPECT_EQ(last, -1);

    int v = 0;
    EXPECT_TRUE(list.MinValue(v));
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(list.MaxValue(v));
    EXPECT_EQ(v, 5);
    EXPECT_EQ(list.MaxValueDef(-1), 5);
    EXPECT_EQ(ListOf({}).MaxValueDef(-1), -1);
    EXPECT_FALSE(ListOf({}).MinValue(v));
    // NextValue gives the smallest value above the argument without needing a sorted list: after 3
    // comes 5, after 0 comes 1, and nothing follows the maximum 5.
    EXPECT_TRUE(list.NextValue(3, v));
    EXPECT_EQ(v, 5);
    EXPECT_TRUE(list.NextValue(0, v));
    EXPECT_EQ(v, 1);
    EXPECT_FALSE(list.NextValue(5, v));

    // Only the first occurrence is removed.
    EXPECT_TRUE(list.DeleteValue(3));
    EXPECT_EQ(list.ToString(), U("1,3,5,3"));
    EXPECT_FALSE(list.DeleteValue(9));
}

TEST(MirkList, MissingNumbers)
{
    int number = 0;
    // The first number in [0, 100] that the list lacks is 2.
    EXPECT_TRUE(ListOf({0, 1, 3}).GetFirstMissingNumber(0, 100, false, false, number));
    EXPECT_EQ(number, 2);
    // A list holding the whole range has no missing number.
    EXPECT_FALSE(TIntegerList(0, 100).GetFirstMissingNumber(0, 100, false, false, number));
    // An empty interval (5 > 4) yields false.
    EXPECT_FALSE(ListOf({}).GetFirstMissingNumber(5, 4, false, false, number));
    EXPECT_TRUE(ListOf({7, 5}).GetFirstMissingNumber(0, 100, true, false, number));  // from the minimum 5
    EXPECT_EQ(number, 6);
    // The only candidate INT_MAX is present, so the search ends with false instead of stepping
    // past INT_MAX.
    EXPECT_FALSE(ListOf({INT_MAX}).GetFirstMissingNumber(INT_MAX, INT_MAX, false, false, number));
    EXPECT_TRUE(ListOf({}).GetFirstMissingNumber(3, 3, true, true, number));  // flags need a value
    EXPECT_EQ(number, 3);

    TIntegerList dest = ListOf({42});
    // Duplicates do not matter and 8 lies outside [0, 6]; dest's old 42 is replaced, not appended
    // to.
    EXPECT_TRUE(ListOf({5, 2, 2, 8}).FindMissingNumbers(0, 6, false, false, dest));
    EXPECT_EQ(dest.ToString(), U("0,1,3,4,6"));
    // With both flags the bounds become the list's minimum 2 and maximum 8, so the given 0, 0 is
    // ignored.
    EXPECT_TRUE(ListOf({5, 2, 8}).FindMissingNumbers(0, 0, true, true, dest));
    EXPECT_EQ(dest.ToString(), U("3,4,6,7"));
    // When nothing is missing the result is false and dest is left empty.
    EXPECT_FALSE(TIntegerList(1, 4).FindMissingNumbers(1, 4, false, false, dest));
    EXPECT_EQ(dest.Count(), 0);
    EXPECT_FALSE(ListOf({}).FindMissingNumbers(5, 4, false, false, dest));
}

TEST(MirkList, ConnectedNumbers)
{
    // Each run of values rising by exactly one becomes "first-last (count)" and a single value
    // stands alone; any other step starts a new line, so a repeated 1, descending values and
    // INT_MAX followed by INT_MIN each break the run.
    const struct {
        std::initializer_list<int> values;
        QStringList lines;
    } cases[] = {
        {{1, 2, 3, 7, 9, 10}, {U("1-3 (3)"), U("7"), U("9-10 (2)")}},
        {{1, 1, 2}, {U("1"), U("1-2 (2)")}},
        {{5}, {U("5")}},
        {{3, 2, 1}, {U("3"), U("2"), U("1")}},
        {{INT_MAX, INT_MIN}, {U("2147483647"), U("-2147483648")}},
    };
    for (const auto& c : cases) {
        // The stale entry shows that the call replaces the output.
        QStringList lines = {U("old")};
        ListOf(c.values).GetConnectedNumbers(lines);
        EXPECT_EQ(lines, c.lines);
    }
    QStringList lines = {U("old")};
    // An empty list throws EListError, but only after the output has been cleared.
    EXPECT_THROW(ListOf({}).GetConnectedNumbers(lines), EListError);
    EXPECT_TRUE(lines.isEmpty());
}

TEST(MirkList, SortedFlag)
{
    TIntegerList list = ListOf({3, 1, 2});
    EXPECT_FALSE(list.Sorted());
    // SetSorted(true) sorts the values at once, not just the flag.
    list.SetSorted(true);
    EXPECT_TRUE(list.Sorted());
    EXPECT_EQ(list.ToString(), U("1,2,3"));

    TIntegerList copy = ListOf({9});
    // Assign copies the values and the sorted flag.
    copy.Assign(&list);
    EXPECT_TRUE(copy.Sorted());
    EXPECT_TRUE(copy.Equals(&list));
    // Add clears the flag even though 0 could have been placed in order.
    copy.Add(0);
    EXPECT_FALSE(copy.Sorted());

    // Changes that may break the order clear the flag; removals keep it.
    const struct {
        const char* name;
        void (*change)(TIntegerList&);
        bool keeps;
    } changes[] = {
        {"Delete", [](TIntegerList& l) { l.Delete(0); }, true},
        {"DeleteValue", [](TIntegerList& l) { l.DeleteValue(2); }, true},
        {"Clear", [](TIntegerList& l) { l.Clear(); }, true},
        {"Insert", [](TIntegerList& l) { l.Insert(0, 5); }, false},
        {"SetValue", [](TIntegerList& l) { l.SetValue(0, 5); }, false},
        {"SetValueAdd", [](TIntegerList& l) { l.SetValueAdd(9, 5); }, false},
        {"IncValue", [](TIntegerList& l) { l.IncValue(0); }, false},
        {"Exchange", [](TIntegerList& l) { l.Exchange(0, 1); }, false},
        {"Move", [](TIntegerList& l) { l.Move(0, 1); }, false},
        {"FromStringList", [](TIntegerList& l) { l.FromStringList({U("1")}, 0, false); }, false},
        {"AddUniqueValue", [](TIntegerList& l) { l.AddUniqueValue(7); }, false},
    };
    // Each change runs on a freshly sorted 1,2,3; the flag follows possible disorder, not actual
    // order, so IncValue (2,2,3) and AddUniqueValue (1,2,3,7) clear it although the result is
    // still ascending.
    for (const auto& c : changes) {
        TIntegerList l = ListOf({1, 2, 3});
        l.Sort();
        c.change(l);
        EXPECT_EQ(l.Sorted(), c.keeps) << c.name;
    }
    // SetSorted(false) clears only the flag and leaves the order as it is.
    list.SetSorted(false);
    EXPECT_FALSE(list.Sorted());
    EXPECT_EQ(list.ToString(), U("1,2,3"));

    TIntegerList dups = ListOf({5, 1, 5, -1, 1});
    // Negative values and duplicates sort in ascending order with duplicates kept.
    dups.Sort();
    EXPECT_EQ(dups.ToString(), U("-1,1,1,5,5"));
}

TEST(MirkList, EqualsAssignAndStringList)
{
    const TIntegerList same = ListOf({1, 2});
    const TIntegerList differs = ListOf({1, 3});
    const TIntegerList longer = ListOf({1, 2, 3});
    EXPECT_TRUE(ListOf({1, 2}).Equals(&same));
    EXPECT_FALSE(ListOf({1, 2}).Equals(&differs));
    EXPECT_FALSE(ListOf({1, 2}).Equals(&longer));
    const TInteger other(1);
    // A list never equals an object of another class.
    EXPECT_FALSE(ListOf({1}).Equals(&other));
    // A null argument gives false instead of throwing.
    EXPECT_FALSE(ListOf({1}).Equals(nullptr));

    TIntegerList list = ListOf({4});
    list.Assign(&other);  // other sources are ignored
    EXPECT_EQ(list.ToString(), U("4"));

    // Each string is one item with no range support: "2-3" and " 4" become the default, "$10" is
    // hexadecimal 16, and the results are appended after the existing 4.
    list.FromStringList({U("1"), U("x"), U("2-3"), U(" 4"), U("$10")}, -1, false);
    EXPECT_EQ(list.ToString(), U("4,1,-1,-1,-1,16"));
    // With ignore set, "x" is dropped and only 5 is appended.
    list.FromStringList({U("x"), U("5")}, -1, true);
    EXPECT_EQ(list.ToString(), U("4,1,-1,-1,-1,16,5"));
}

TEST(MirkList, RandomValuesAreTakenOnce)
{
    TIntegerList list(1, 50);
    QList<int> taken;
    int value = 0;
    // Each call removes one randomly chosen element and returns it, until the list is empty and
    // the call returns false.
    while (list.GetValueRandomUnique(value))
        taken.append(value);
    EXPECT_EQ(list.Count(), 0);
    // Sorting the taken values shows each of 1..50 came out exactly once.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken.size(), 50);
    for (int i = 0; i < taken.size(); ++i)
        EXPECT_EQ(taken[i], i + 1);
    EXPECT_FALSE(list.GetValueRandomUnique(value));
}

TEST(MirkList, StringObjectValues)
{
    TString progId(U("VEL"));
    TInteger number(3);
    TStringList items;
    items.AddObject(U("Velmora Kasse"), &progId);
    items.AddObject(U("Zahl"), &number);
    items.Add(U("leer"));

    // Only a TString object yields a value; the TInteger at 1, the entry without an object at 2
    // and out-of-range indices all report false and set value to an empty string.
    const struct {
        int index;
        bool found;
        const char* value;
    } byIndex[] = {
        {0, true, "VEL"}, {1, false, ""}, {2, false, ""}, {3, false, ""}, {-1, false, ""},
    };
    for (const auto& c : byIndex) {
        QString value = U("old");
        EXPECT_EQ(GetStringObjValue(items, c.index, value), c.found) << c.index;
        EXPECT_EQ(value, U(c.value)) << c.index;
    }
    QString value;
    EXPECT_TRUE(FindStringObjValue(items, U("velmora KASSE"), value));  // the list ignores case
    EXPECT_EQ(value, U("VEL"));
    // "Zahl" holds a TInteger, so the default comes back just as for a missing name.
    EXPECT_EQ(GetStringObjValueDef(items, U("Zahl"), U("def")), U("def"));
    EXPECT_EQ(GetStringObjValueDef(items, U("fehlt"), U("def")), U("def"));
    // With case sensitivity on, only the exact spelling finds the entry.
    items.SetCaseSensitive(true);
    EXPECT_FALSE(FindStringObjValue(items, U("velmora KASSE"), value));
    EXPECT_EQ(GetStringObjValueDef(items, U("Velmora Kasse"), U("def")), U("VEL"));

    EXPECT_EQ(items.Count(), 3);
    items.Delete(0);
    EXPECT_EQ(items.Strings(0), U("Zahl"));
    // Objects throws EListError for an index past the end.
    EXPECT_THROW(items.Objects(5), EListError);
}
