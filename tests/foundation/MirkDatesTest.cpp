/*
 * Tests the date and number text helpers. StrToDateTimeFmt reads values by format, with optional
 * groups and typed errors, and its default variant never raises. Date-times and floats are written
 * to and read from ini values in a fixed pattern with a decimal comma, and FloatToStrSep rounding
 * and formatting are checked. Further tests cover SecondsToDays and round trips of date-times on
 * both sides of 30 December 1899, through a memory ini and through settings files in three file
 * forms. DT builds the expected TDateTime values, and Kind tells which exception type a failing
 * case expects.
 */
#include "foundation/MirkDates.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkMemIni.h"
#include "platform/Exceptions.h"
#include "tests/common/TestFiles.h"

#include <gtest/gtest.h>

#include <QDateTime>

#include <cmath>
#include <limits>
#include <ostream>

namespace {
// Adds the encoded date and time; a year of 0 or less skips EncodeDate, so DT(0, 0, 0, 10, 11, 12)
// is only the day fraction for 10:11:12.
TDateTime DT(int y, int m, int d, int h = 0, int n = 0, int s = 0, int z = 0)
{
    return (y > 0 ? EncodeDate(y, m, d) : 0) + EncodeTime(h, n, s, z);
}

// Convert means the case expects EConvertError, Range means ERangeError.
enum class Kind { Convert, Range };
}  // namespace

TEST(MirkDates, StrToDateTimeFmtReadsByFormat)
{
    // Format letters are read regardless of case, and literal characters only skip positions
    // without being compared. Trailing input is ignored, and bracketed groups are optional and
    // skipped whole when incomplete. Missing month and day default to 1. With 2000 as the last
    // argument, two-digit years map to 2000 to 2099, and empty or overflowing fields give 0.
    const struct {
        const char* format;
        const char* value;
        TDateTime expected;
    } cases[] = {
        {"YYYY-MM-DD", "2024-03-07", DT(2024, 3, 7)},
        {"yyyy-mm-dd", "2024-03-07", DT(2024, 3, 7)},
        {"YYYY-MM-DD", "2024/03/07", DT(2024, 3, 7)},  // literals are not compared
        {"YYYY-MM-DD", "2024-03-07 and more", DT(2024, 3, 7)},
        {"YYYYMMDD", "20240307", DT(2024, 3, 7)},
        {"D.M.YYYY", "7.3.2024", DT(2024, 3, 7)},
        {"D.M.YYYY", "17.12.2024", DT(2024, 12, 17)},
        {"DD.MM.YYYY [HH:NN:SS]", "07.03.2024", DT(2024, 3, 7)},
        {"DD.MM.YYYY [HH:NN:SS]", "07.03.2024 10:11:12", DT(2024, 3, 7, 10, 11, 12)},
        {"DD.MM.YYYY [HH:NN:SS]", "07.03.2024 10:11", DT(2024, 3, 7)},  // incomplete group skipped whole
        {"YYYY[-MM[-DD]]", "2024-03", DT(2024, 3, 1)},
        {"YYYY[-MM][-DD]", "2024", DT(2024, 1, 1)},
        {"HH:NN:SS", "10:11:12", DT(0, 0, 0, 10, 11, 12)},  // a pure time
        {"HH:NN", "10:11:12", DT(0, 0, 0, 10, 11)},
        {"YYYY-MM-DDTHH:NN:SS.ZZZ", "2023-11-21T14:05:09.123", DT(2023, 11, 21, 14, 5, 9, 123)},
        {"DD.MM.YY", "01.02.99", DT(2099, 2, 1)},
        {"DD.MM.YY", "01.02.00", DT(2000, 2, 1)},
        {"D.M.Y", "1.2.24", DT(2024, 2, 1)},  // a single Y taking two digits is a two-digit year
        {"D.M.Y", "1.2.124", DT(124, 2, 1)},
        {"D.M.Y", "1.2.", DT(0, 0, 0)},  // nothing left for Y: the year defaults to 0
        {"H", "", 0},
        {"Y", "99999999999", 0},          // beyond the integer range: the default 0
        {"YYYY-MM-DD", "0000-13-45", 0},  // year 0: month and day are not encoded
        {"HH:NN:SS", "23:59:59", DT(0, 0, 0, 23, 59, 59)},
        {"", "anything", 0},
    };
    for (const auto& c : cases) {
        try {
            // The exception is caught so that a failing case is reported with its input and the
            // loop goes on with the remaining cases.
            EXPECT_EQ(StrToDateTimeFmt(U(c.format), U(c.value), 2000), c.expected) << c.format << " / " << c.value;
        } catch (const Exception& e) {
            ADD_FAILURE() << c.format << " / " << c.value << ": " << e.what();
        }
    }
}

TEST(MirkDates, StrToDateTimeFmtErrors)
{
    // Every message names the failing part and ends with the expected format. Impossible dates or
    // times such as month 13, 29 February 2023 or minute 60 are convert errors. Values too large
    // to encode, year 70000 or hour 65536, are range errors.
    const struct {
        const char* format;
        const char* value;
        Kind kind;
        const char* message;
    } cases[] = {
        {"YYYY-MM-DD", "2023-1", Kind::Convert,
         "Format \"YYYY-MM-DD\" stimmt nicht mit der Eingabe \"2023-1\" überein. Erwartetes Format: YYYY-MM-DD"},
        {"YYYY-MM-DD HH:NN:SS", "2024-03-07", Kind::Convert,
         "Format \"YYYY-MM-DD HH:NN:SS\" stimmt nicht mit der Eingabe \"2024-03-07\" überein. "
         "Erwartetes Format: YYYY-MM-DD HH:NN:SS"},
        {"DD.MM.YYYY", "7.3.2024", Kind::Convert,
         "Extrahierter Wert \"7.\" ist keine Zahl (Format: \"D\"). Erwartetes Format: DD.MM.YYYY"},
        {"y", "x", Kind::Convert, "Extrahierter Wert \"x\" ist keine Zahl (Format: \"Y\"). Erwartetes Format: y"},
        {"YYYY-MM-DD YYYY", "2024-03-07 2024", Kind::Convert,
         "Format \"YYYY-MM-DD YYYY\" enthält den Wert \"Y\" mehrfach. Erwartetes Format: YYYY-MM-DD YYYY"},
        {"[YYYY", "2024", Kind::Convert, "Option in Format \"[YYYY\" nicht abgeschlossen. Erwartetes Format: [YYYY"},
        {"YYYY-MM-DD", "2024-13-01", Kind::Convert,
         "Ungültiges Argument für Datumscodierung. Erwartetes Format: YYYY-MM-DD"},
        {"YYYY-MM-DD", "2023-02-29", Kind::Convert,
         "Ungültiges Argument für Datumscodierung. Erwartetes Format: YYYY-MM-DD"},
        {"YYYYY-MM-DD", "10000-01-01", Kind::Convert,
         "Ungültiges Argument für Datumscodierung. Erwartetes Format: YYYYY-MM-DD"},
        {"HH:NN:SS", "24:00:00", Kind::Convert, "Ungültiges Argument für Zeitcodierung. Erwartetes Format: HH:NN:SS"},
        {"HH:NN:SS", "10:60:00", Kind::Convert, "Ungültiges Argument für Zeitcodierung. Erwartetes Format: HH:NN:SS"},
        {"ZZZZ", "1000", Kind::Convert, "Ungültiges Argument für Zeitcodierung. Erwartetes Format: ZZZZ"},
        {"YYYYY-MM-DD", "70000-01-01", Kind::Range, "Fehler bei Bereichsprüfung. Erwartetes Format: YYYYY-MM-DD"},
        {"HHHHH", "65536", Kind::Range, "Fehler bei Bereichsprüfung. Erwartetes Format: HHHHH"},
    };
    for (const auto& c : cases) {
        try {
            // Each case must throw; reaching the next line counts as a failure.
            StrToDateTimeFmt(U(c.format), U(c.value), 2000);
            ADD_FAILURE() << "no error for " << c.format << " / " << c.value;
        } catch (const ERangeError& e) {
            EXPECT_EQ(c.kind, Kind::Range) << c.format;
            EXPECT_EQ(e.Message(), U(c.message));
        } catch (const EConvertError& e) {
            EXPECT_EQ(c.kind, Kind::Convert) << c.format;
            EXPECT_EQ(e.Message(), U(c.message));
        }
    }
}

TEST(MirkDates, StrToDateTimeFmtDefNeverRaises)
{
    // An empty value returns the default before the format is looked at, which is why the unclosed
    // bracket raises nothing here; every error on a non-empty value also yields the default 5.
    EXPECT_EQ(StrToDateTimeFmtDef(U("[YYYY"), U(""), 5), 5);  // empty: not even parsed
    EXPECT_EQ(StrToDateTimeFmtDef(U("[YYYY"), U("2024"), 5), 5);
    EXPECT_EQ(StrToDateTimeFmtDef(U("YYYY-MM-DD"), U("2024-02-30"), 5), 5);
    EXPECT_EQ(StrToDateTimeFmtDef(U("YYYYY"), U("99999"), 5), 5);
    EXPECT_EQ(StrToDateTimeFmtDef(U("DD.MM.YY"), U("01.02.03"), 5), DT(2003, 2, 1));
}

TEST(MirkDates, IniDateTimeRoundTrip)
{
    TMirkMemIniFile ini(QString{});
    // Written values come out in the pattern yyyy-mm-dd hh:nn:ss at whole seconds. 23:59:59.999
    // plus 0.6 ms carries over into 1 March. -1.25 is the day before the epoch at 06:00, because
    // the day counts down while the time counts up.
    const struct {
        TDateTime value;
        const char* text;
    } writes[] = {
        {DT(2023, 11, 21, 14, 5, 9), "2023-11-21 14:05:09"},
        {0, "1899-12-30 00:00:00"},
        {-1.25, "1899-12-29 06:00:00"},
        {DT(2024, 2, 29, 23, 59, 59, 999) + 0.6 / MSecsPerDay, "2024-03-01 00:00:00"},
        {DT(1, 1, 1), "0001-01-01 00:00:00"},
    };
    for (const auto& w : writes) {
        IniWriteDateTime(ini, U("S"), U("k"), w.value);
        EXPECT_EQ(ini.ReadString(U("S"), U("k"), U("")), U(w.text));
    }
    // Reading accepts only the full date-and-time pattern; a date alone, another order, an hour of
    // 25 or a two-digit year all return the default -7.
    const struct {
        const char* stored;
        TDateTime expected;
    } reads[] = {
        {"2023-11-21 14:05:09", DT(2023, 11, 21, 14, 5, 9)},
        {"2024-03-07", -7},  // a date without time does not fit the pattern
        {"", -7},
        {"21.11.2023 14:05:09", -7},
        {"2023-11-21 25:00:00", -7},
        {"23-11-21 14:05:09", -7},
    };
    for (const auto& r : reads) {
        ini.WriteString(U("S"), U("k"), U(r.stored));
        EXPECT_EQ(IniReadDateTime(ini, U("S"), U("k"), -7), r.expected) << r.stored;
    }
    EXPECT_EQ(IniReadDateTime(ini, U("S"), U("missing"), -7), -7);
}

TEST(MirkDates, FloatToStrSepRoundsHalfAwayFromZeroOnTheExactValue)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Rounding goes half away from zero on the exact binary value of the double. So 2.5 gives 3
    // and -2.5 gives -3, while 1.005, stored just below, gives 1,00. The pattern's comma and point
    // are replaced by the given grouping and decimal characters. A result that rounds to zero
    // carries no minus sign.
    const struct {
        const char* pattern;
        double value;
        const char* text;
    } cases[] = {
        {"0.00", 3.14159, "3,14"},
        {"0.00", -0.5, "-0,50"},
        {"0.00", 1234.5, "1234,50"},
        {"0", 2.7, "3"},
        {"0", 2.5, "3"},
        {"0", -2.5, "-3"},
        {"0", 0.5, "1"},
        {"0", 1.5, "2"},
        {"0", 0.49999999999999994, "0"},
        {"0.00", 0.125, "0,13"},  // exactly half
        {"0.00", -0.125, "-0,13"},
        {"0.00", 1.005, "1,00"},  // the double is 1.00499999999999989...
        {"0.00", 2.675, "2,67"},  // 2.67499999999999982...
        {"0.00", 2.345, "2,35"},  // 2.34500000000000019...
        {"0.00", 0.005, "0,01"},  // 0.00500000000000000010...
        {"0.00", 0.015, "0,01"},  // 0.01499999999999999944...
        {"0.0", 0.25, "0,3"},
        {"0.0", 0.35, "0,3"},     // 0.34999999999999997779...
        {"0.0", 0.45, "0,5"},     // 0.45000000000000001110...
        {"0.00", 9.995, "9,99"},  // 9.99499999999999921840...
        {"0.00", 99.999, "100,00"},
        {"0.00", -0.001, "0,00"},  // rounds to zero: no sign
        {"0.00", -0.0, "0,00"},
        {"0.00", 0, "0,00"},
        {"0.000", 1e-7, "0,000"},
        {"0.00", 5e-324, "0,00"},
        {"0.00", 1e15, "1000000000000000,00"},
        {"0", 123456789012.0, "123456789012"},
        {"0.00", 1.0000000000000002, "1,00"},
        {"#,##0.00", 1234567.891, "1.234.567,89"},
        {"#,##0.00", -999.999, "-1.000,00"},
        {"0.##", 2.0, "2"},
        {"0.##", 2.5, "2,5"},
        {"#.00", 0.5, ",50"},
        {"000", 7, "007"},
        {"\"EUR \"0.00' €'", 3.5, "EUR 3,50 €"},
        {"0.00", nan, "NAN"},
        {"0.00", inf, "INF"},
        {"0.00", -inf, "-INF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FloatToStrSep(U(c.pattern), u'.', u',', c.value), U(c.text)) << c.pattern << " " << c.value;
    // Swapping the two characters swaps the output: the first character passed is used for
    // grouping and the second as decimal separator.
    EXPECT_EQ(FloatToStrSep(U("#,##0.00"), u',', u'.', 1234.5), U("1,234.50"));
}

TEST(MirkDates, IniWriteFloatUsesADecimalCommaAndNoGrouping)
{
    TMirkMemIniFile ini(QString{});
    // decimals sets the digits after the comma; 0 and -1 both give a whole number here, and no
    // grouping appears, as 1234,50 and 10000000,00 show.
    const struct {
        int decimals;
        double value;
        const char* text;
    } cases[] = {
        {2, 3.14159, "3,14"}, {2, 2.5, "2,50"},        {2, 1234.5, "1234,50"}, {2, -0.5, "-0,50"},      {0, 2.7, "3"},
        {-1, 2.7, "3"},       {3, 1234.5, "1234,500"}, {2, 0.125, "0,13"},     {2, 1e7, "10000000,00"},
    };
    for (const auto& c : cases) {
        IniWriteFloat(ini, U("S"), U("f"), c.decimals, c.value);
        EXPECT_EQ(ini.ReadString(U("S"), U("f"), U("")), U(c.text)) << c.value;
    }
}

TEST(MirkDates, IniReadFloatTakesCommaAndDropsPoints)
{
    TMirkMemIniFile ini(QString{});
    // Points are dropped as grouping before parsing, so 3.14 reads as 314 and 1.2.3 as 123; the
    // comma is the decimal separator. Surrounding spaces are allowed but a leading tab is not, and
    // an exponent is accepted. Extra text, a second comma, overflow, nan, inf or hex give the
    // default -9.
    const struct {
        const char* stored;
        double expected;
    } cases[] = {
        {"2,50", 2.5},    {"1.234,50", 1234.5},
        {"3.14", 314},    {"3", 3},
        {"-0,5", -0.5},   {"+1,5", 1.5},
        {" 2,5 ", 2.5},   {"2,", 2},
        {",5", 0.5},      {"1,5e3", 1500},
        {"1,5E-1", 0.15}, {"", -9},
        {"abc", -9},      {"1,2,3", -9},
        {"1e", -9},       {"1e400", -9},
        {",", -9},        {"-", -9},
        {"2,5x", -9},     {"2 5", -9},
        {"1.2.3", 123},   {"٣", -9},
        {"nan", -9},      {"inf", -9},
        {"+-5", -9},      {"--5", -9},
        {"-,5", -0.5},    {"0x10", -9},
        {"1,5e+3", 1500}, {"\t2", -9},
    };
    for (const auto& c : cases) {
        ini.WriteString(U("S"), U("f"), U(c.stored));
        EXPECT_EQ(IniReadFloat(ini, U("S"), U("f"), -9), c.expected) << c.stored;
    }
    EXPECT_EQ(IniReadFloat(ini, U("S"), U("missing"), -9), -9);
    // Written with six decimals, these values read back as the same double within the 4-ULP
    // tolerance of EXPECT_DOUBLE_EQ.
    for (double value : {0.1, 2.675, -1234.56, 1e-3})
        EXPECT_DOUBLE_EQ(StrToFloatSep(FloatToStrSep(U("0.000000"), u'.', u',', value), u'.', u',', 0), value);
    // With the characters swapped, the English form is read: the comma groups and the point is the
    // decimal separator.
    EXPECT_EQ(StrToFloatSep(U("1,234.5"), u',', u'.', 0), 1234.5);
}

TEST(MirkDates, SecondsToDays)
{
    EXPECT_EQ(SecondsToDays(86400), 1.0);
    EXPECT_EQ(SecondsToDays(0), 0.0);
    EXPECT_DOUBLE_EQ(SecondsToDays(3600), 1.0 / 24);
    // 3723 seconds are 1 hour, 2 minutes and 3 seconds, so the day fraction formats as 01:02:03.
    EXPECT_EQ(FormatDateTime(U("HH:NN:SS"), SecondsToDays(3723)), U("01:02:03"));
}

TEST(MirkDates, DateTimesBeforeAndAfterTheEpochComeBackUnchanged)
{
    // Before 30 December 1899 the day counts down while the time of day counts up.
    const char* texts[] = {
        "1850-06-01 06:00:00", "1850-06-01 18:30:15", "0001-01-01 12:00:00", "1899-12-29 06:00:00",
        "1899-12-29 23:59:59", "1899-12-30 00:00:01", "1899-12-30 18:00:00", "1899-12-31 06:00:00",
        "1900-01-01 00:00:00", "2023-11-21 14:05:09",
    };
    TMirkMemIniFile ini(QString{});
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        // QDateTime parses the same text on its own and gives the reference for both conversion
        // directions.
        const QDateTime moment = QDateTime::fromString(U(text), U("yyyy-MM-dd HH:mm:ss"));
        ASSERT_TRUE(moment.isValid());
        const TDateTime value = StrToDateTimeFmt(IniDateTimePattern, U(text), 2000);
        EXPECT_EQ(value, QDateTimeToDateTime(moment));
        EXPECT_EQ(DateTimeToQDateTime(value), moment);

        ini.WriteString(U("S"), U("k"), U(text));
        TDateTime read = IniReadDateTime(ini, U("S"), U("k"), -7);
        // Several write and read rounds show that the text stays stable across repeated saves,
        // including for times before the epoch.
        for (int round = 0; round < 3; ++round) {
            IniWriteDateTime(ini, U("S"), U("k"), read);
            EXPECT_EQ(ini.ReadString(U("S"), U("k"), U("")), U(text));
            read = IniReadDateTime(ini, U("S"), U("k"), -7);
        }
        EXPECT_EQ(read, value);
    }
    // The settings file's typed values, saved and loaded again in each of its file forms.
    TTestDir dir;
    for (const TMirkIniFormat format : {sifUnicode, sifANSI, sifXML}) {
        // Each file form gets its own file, named by the form's integer value, so the forms cannot
        // read each other's output.
        const QString file = dir.File(QStringLiteral("typed%1.ini").arg(int(format)));
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            const TDateTime value = StrToDateTimeFmt(IniDateTimePattern, U(text), 2000);
            TDateTime read = value;
            for (int round = 0; round < 2; ++round) {
                {
                    // The writer lives in its own scope, so the reader opened next sees what the
                    // writer left in the file.
                    TMirkIni writer(file, format);
                    writer.WriteDateTime(U("S"), U("k"), read);
                }
                TMirkIni reader(file, format);
                EXPECT_EQ(reader.ReadString(U("S"), U("k"), QString()), U(text));
                read = reader.ReadDateTime(U("S"), U("k"), -7);
            }
            EXPECT_EQ(read, value);
        }
    }
    // A pure date and a pure time are unchanged by the rule.
    EXPECT_EQ(StrToDateTimeFmt(IniDatePattern, U("1850-06-01"), 2000), EncodeDate(1850, 6, 1));
    EXPECT_EQ(StrToDateTimeFmt(IniTimePattern, U("06:00:00"), 2000), 0.25);
}
