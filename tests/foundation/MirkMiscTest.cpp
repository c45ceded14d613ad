/*
 * Tests free helper functions: prefix and case-insensitive searches in string lists, deleting
 * listed items, tree item columns, natural text comparison, character-set scans, rounding and time
 * parts, counts with a noun, version parsing and comparison, GUID text, the TExecRight mappings,
 * user and locale information, image emptiness and finding a running development environment. Most
 * tests are tables whose rows hold the inputs and the expected result, and each row is streamed
 * into the failure message so a failing case names itself. Tests whose output depends on the
 * locale set it with TLocaleScope, and the development environment check uses TFakeDevEnvProcess.
 */
#include "foundation/MirkMisc.h"
#include "foundation/MirkList.h"
#include "platform/Classes.h"
#include "tests/common/FakeDevEnv.h"
#include "tests/common/TestFiles.h"

#include <QFile>
#include <QImage>
#include <QLocale>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include <ostream>

// Sets the default locale for one test and restores the previous one.
TEST(MirkMisc, ListSearches)
{
    const QStringList prefixes = {U("/data/"), U("/Daten/Alt"), U("")};
    // Prefixes match ignoring case, and the first matching index wins.
    EXPECT_EQ(IndexOfLeadingItem(U("/DATA/x"), prefixes), 0);
    EXPECT_EQ(IndexOfLeadingItem(U("/daten/alt/x"), prefixes), 1);
    EXPECT_EQ(IndexOfLeadingItem(U("/other"), prefixes), 2);  // the empty item matches every text
    EXPECT_EQ(IndexOfLeadingItem(U("/other"), {U("/data/")}), -1);
    EXPECT_EQ(IndexOfLeadingItem(U("x"), {}), -1);

    // The whole text must match ignoring case, umlauts included; the first match, index 0, wins
    // over index 2.
    EXPECT_EQ(IndexOfText({U("Äpfel"), U("Birnen"), U("äpfel")}, U("ÄPFEL")), 0);
    EXPECT_EQ(IndexOfText({U("Äpfel")}, U("Äpfe")), -1);

    // An index outside the list, above or below, gives the default.
    EXPECT_EQ(StringsItemDef({U("a"), U("b")}, 1, U("d")), U("b"));
    EXPECT_EQ(StringsItemDef({U("a"), U("b")}, 2, U("d")), U("d"));
    EXPECT_EQ(StringsItemDef({U("a"), U("b")}, -1, U("d")), U("d"));
}

TEST(MirkMisc, DeleteListedItems)
{
    QStringList list = {U("a"), U("B"), U("c"), U("b"), U("A")};
    // Every item equal to a listed one, ignoring case, is removed, here "B" and "b"; "x" matches
    // nothing, and the result is true because something was removed.
    EXPECT_TRUE(DeleteListedItems(list, {U("b"), U("x")}));
    EXPECT_EQ(list, (QStringList{U("a"), U("c"), U("A")}));

    list = {U("a"), U("B"), U("b")};
    // With the third argument true, only the exact "b" goes and "B" stays.
    EXPECT_TRUE(DeleteListedItems(list, {U("b")}, true));
    EXPECT_EQ(list, (QStringList{U("a"), U("B")}));
    EXPECT_FALSE(DeleteListedItems(list, {U("x")}));
    // Nothing to remove gives false and leaves the list alone.
    EXPECT_FALSE(DeleteListedItems(list, {}));
    EXPECT_EQ(list.size(), 2);
}

TEST(MirkMisc, SetSubItemTextAddsEmptySubItems)
{
    QTreeWidgetItem item;
    item.setText(0, U("Caption"));
    // Index 3 lands in column 4, one past the caption column; columns 1 to 3 are created empty, so
    // the item ends with 5 columns.
    SetSubItemText(&item, 3, U("vierter"));
    EXPECT_EQ(item.columnCount(), 5);
    for (int column = 1; column <= 3; ++column)
        EXPECT_EQ(item.text(column), QString());
    EXPECT_EQ(item.text(4), U("vierter"));
    SetSubItemText(&item, 0, U("erster"));
    EXPECT_EQ(item.text(1), U("erster"));
    EXPECT_EQ(item.text(0), U("Caption"));
    // A negative index throws EListError.
    EXPECT_THROW(SetSubItemText(&item, -1, U("x")), EListError);
}

TEST(MirkMisc, CompareTextLogical)
{
    // Digit runs compare as numbers, so File2 comes before File10 and "007" equals "7"; case is
    // ignored; a text that is a prefix of another sorts first; a digit sorts before a letter;
    // digit runs too long for 64 bits still compare.
    const struct {
        const char* a;
        const char* b;
        int sign;
    } cases[] = {
        {"File2", "File10", -1},
        {"File10", "File2", 1},
        {"file10", "FILE10", 0},
        {"a", "b", -1},
        {"abc", "abc1", -1},
        {"abc1", "abc", 1},
        {"x2y3", "x2y12", -1},
        {"007", "7", 0},
        {"a1", "ab", -1},
        {"1a", "a", -1},
        {"", "", 0},
        {"", "a", -1},
        {"Bild 99999999999999999999", "Bild 100000000000000000000", -1},
        {"Äpfel 3", "äpfel 20", -1},
    };
    for (const auto& c : cases) {
        const int result = CompareTextLogical(U(c.a), U(c.b));
        // Only the sign of the result is checked.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " / " << c.b;
    }
}

TEST(MirkMisc, CharSets)
{
    TCharSet digits;
    for (char c = '0'; c <= '9'; ++c)
        digits.set(uchar(c));
    int pos = -1;
    EXPECT_EQ(FirstCharNotInSet(U("123"), digits), 0);
    // The result is a 1-based position, here the "a" at 3, and 0 when every character is in the
    // set or the text is empty.
    EXPECT_EQ(FirstCharNotInSet(U("12a3"), digits), 3);
    EXPECT_EQ(FirstCharNotInSet(U(""), digits), 0);
    // pos is set to 0 when no character lies outside the set.
    EXPECT_FALSE(HasCharNotInSet(U("42"), digits, pos));
    EXPECT_EQ(pos, 0);
    EXPECT_TRUE(HasCharNotInSet(U("4€"), digits, pos));
    // "€" is outside the set and lies at 1-based position 2.
    EXPECT_EQ(pos, 2);

    TCharSet all;
    all.set();
    EXPECT_EQ(FirstCharNotInSet(U("ÿ"), all), 0);   // code 255 is in the set
    EXPECT_EQ(FirstCharNotInSet(U("aĀ"), all), 2);  // code 256 never is
}

TEST(MirkMisc, RoundingAndParts)
{
    // Halves round away from zero in both directions; 1e15 + 0.5 is exactly representable as a
    // double, so the half is not lost.
    const struct {
        double x;
        qint64 rounded;
    } cases[] = {
        {0.49, 0}, {0.5, 1},   {-0.5, -1},
        {2.5, 3},  {-2.5, -3}, {0.0, 0},
        {1.4, 1},  {-1.6, -2}, {1e15 + 0.5, qint64(1e15) + 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RoundAwayFromZero(c.x), c.rounded) << c.x;
    // Values beyond qint64 and NaN throw EIntOverflow instead of returning a value.
    EXPECT_THROW(RoundAwayFromZero(1e19), EIntOverflow);
    EXPECT_THROW(RoundAwayFromZero(-1e19), EIntOverflow);
    EXPECT_THROW(RoundAwayFromZero(std::nan("")), EIntOverflow);

    // IntPart truncates toward zero for negative numbers too.
    EXPECT_EQ(IntPart(-2.7), -2.0);
    EXPECT_EQ(IntPart(2.7), 2.0);
    EXPECT_EQ(RectWidthAbs(QRect(QPoint(10, 0), QPoint(3, 5))), 6);  // left 10, right 4 (exclusive)
    // A rectangle with a positive width gives that width.
    EXPECT_EQ(RectWidthAbs(QRect(4, 0, 6, 5)), 6);

    const TDateTime t = EncodeDate(2024, 5, 17) + EncodeTime(13, 45, 30, 999);
    // Milliseconds are dropped: 13 * 3600 + 45 * 60 + 30 = 49530 seconds.
    EXPECT_EQ(SecondsOfDay(t), 13 * 3600 + 45 * 60 + 30);
    EXPECT_EQ(HourOfTime(t), 13);
    EXPECT_EQ(SecondsOfDay(EncodeDate(2024, 5, 17)), 0);
}

TEST(MirkMisc, CountWithNoun)
{
    const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    // The singular is used only for exactly 1, so 0 and -1 take the plural; sep adds the German
    // thousands separator ".".
    const struct {
        qint64 n;
        bool sep;
        const char* text;
    } cases[] = {
        {1, false, "1 Datei"},
        {0, false, "0 Dateien"},
        {2, true, "2 Dateien"},
        {1250, true, "1.250 Dateien"},
        {1250, false, "1250 Dateien"},
        {-1, false, "-1 Dateien"},
        {1234567890123, true, "1.234.567.890.123 Dateien"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CountWithNoun(U("Datei"), U("Dateien"), c.sep, c.n), U(c.text)) << c.n;
}

TEST(MirkMisc, ParseVersionParts)
{
    // Blanks around the dots are ignored and the empty text adds nothing; "1.0" and "3.00" both
    // end with -200, so a zero part is not stored as 0.
    const struct {
        const char* s;
        const char* parts;
    } cases[] = {
        {"1.0", "1,-200"}, {"2.10b", "2,10,-25"}, {"12a", "12,-26"},  {"beta3", "-25"}, {"1. 2 .3", "1,2,3"},
        {"", ""},          {"1..2", "1,-77"},     {"3.00", "3,-200"},
    };
    for (const auto& c : cases) {
        TIntegerList list;
        ParseVersionParts(U(c.s), list);
        EXPECT_EQ(list.ToString(), U(c.parts)) << c.s;
    }
    TIntegerList list;
    list.Add(7);
    ParseVersionParts(U("1"), list);  // appends
    EXPECT_EQ(list.ToString(), U("7,1"));
}

TEST(MirkMisc, IsNewerVersion)
{
    // Parts compare as numbers, so "2.0" is older than "10.0"; a letter suffix makes a version
    // newer than none, and letter case is ignored; "1.2" and "1.2.0" each count as newer than the
    // other; an empty current version is older than any other, but not older than an empty one.
    const struct {
        const char* current;
        const char* candidate;
        bool newer;
    } cases[] = {
        {"1.9", "1.10", true},  {"1.10", "1.9", false},  {"1.2", "1.2", false},  {"1.2a", "1.2", false},
        {"1.2", "1.2a", true},  {"", "1.0", true},       {"1.0", "", false},     {"1.2", "1.2.0", true},
        {"1.2.0", "1.2", true}, {"1.2A", "1.2a", false}, {"1.2a", "1.2b", true}, {"1.2", "1.2.1", true},
        {"2.0", "10.0", true},  {"1.2b", "1.2.1", true}, {"", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNewerVersion(U(c.current), U(c.candidate)), c.newer) << c.current << " -> " << c.candidate;
}

TEST(MirkMisc, NewGUIDString)
{
    const QString braced = NewGUIDString(true);
    const QString plain = NewGUIDString(false);
    // The braced form holds uppercase hex in 8-4-4-4-12 groups.
    EXPECT_TRUE(QRegularExpression(U("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"))
                    .match(braced)
                    .hasMatch())
        << braced.toStdString();
    EXPECT_EQ(plain.size(), 36);
    EXPECT_FALSE(plain.contains(u'{'));
    // Two calls give different values.
    EXPECT_NE(NewGUIDString(false), plain);
}

TEST(MirkMisc, ExecRightMappings)
{
    // Stored codes: erAlways is 0, erPassword is 2 and every other right is 1. Ranks: 3 for
    // always, 2 for password, 1 for never and 0 for the inherited rights and undefined.
    const struct {
        TExecRight right;
        int stored;
        int rank;
    } cases[] = {
        {erAlways, 0, 3},          {erNever, 1, 1},          {erPassword, 2, 2},
        {erInheritedAlways, 1, 0}, {erInheritedNever, 1, 0}, {erInheritedPassword, 1, 0},
        {erUndefined, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExecRightToInt(c.right), c.stored) << c.right;
        EXPECT_EQ(ExecRightRank(c.right), c.rank) << c.right;
    }
    const struct {
        int n;
        TExecRight right;
    } codes[] = {
        {0, erAlways}, {2, erPassword}, {1, erNever}, {3, erNever}, {-1, erNever},
    };
    // Codes other than 0 and 2, including negative ones, map to erNever.
    for (const auto& c : codes)
        EXPECT_EQ(IntToExecRight(c.n), c.right) << c.n;
}

TEST(MirkMisc, UserName)
{
    QProcess id;
    id.start(U("id"), {U("-un")});
    ASSERT_TRUE(id.waitForFinished());
    // The output of "id -un" ends in a newline, which trimmed() removes before the comparison.
    EXPECT_EQ(GetWinUserName(), QString::fromLocal8Bit(id.readAllStandardOutput()).trimmed());
}

TEST(MirkMisc, UserLocaleInfo)
{
    // German in Belgium falls back to the German-Germany code, the C locale gives the US English
    // code, and a locale with no entry gives an empty text.
    const struct {
        QLocale locale;
        const char* id;
    } cases[] = {
        {QLocale(QLocale::German, QLocale::Germany), "0407"},
        {QLocale(QLocale::German, QLocale::Austria), "0C07"},
        {QLocale(QLocale::German, QLocale::Switzerland), "0807"},
        {QLocale(QLocale::German, QLocale::Belgium), "0407"},  // no id of its own: the language's main id
        {QLocale(QLocale::English, QLocale::UnitedStates), "0409"},
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "0809"},
        {QLocale(QLocale::French, QLocale::France), "040C"},
        {QLocale::c(), "0409"},
        {QLocale(QLocale::Swahili, QLocale::Kenya), ""},
    };
    for (const auto& c : cases) {
        const TLocaleScope scope(c.locale);
        EXPECT_EQ(GetUserLocaleInfo(LCType::ILanguage), U(c.id)) << c.locale.name().toStdString();
    }
    const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SDecimal), U(","));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SThousand), U("."));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SISO639LangName), U("de"));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SISO3166CtryName), U("DE"));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SName), U("de-DE"));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SNativeLangName), U("Deutsch"));
    EXPECT_EQ(GetUserLocaleInfo(LCType::SEngLanguage), U("German"));
    // An unknown information type gives a null QString.
    EXPECT_EQ(GetUserLocaleInfo(0x7777), QString());
}

TEST(MirkMisc, PictureEmptiness)
{
    // A null pointer and a default QImage both count as empty, but an allocated 3x2 image does
    // not.
    EXPECT_TRUE(IsPictureEmpty(nullptr));
    const QImage none;
    EXPECT_TRUE(IsPictureEmpty(&none));
    const QImage picture(3, 2, QImage::Format_ARGB32);
    EXPECT_FALSE(IsPictureEmpty(&picture));
}

TEST(MirkMisc, DevEnvIsFoundByItsProcessName)
{
    // False before the fake process exists, and true while devEnv is alive.
    EXPECT_FALSE(IsDevEnvRunning());
    TFakeDevEnvProcess devEnv;
    EXPECT_TRUE(IsDevEnvRunning());
}
