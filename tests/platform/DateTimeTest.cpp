/*
 * Tests date-time values stored as a day count from 30 December 1899, with the time of day as the
 * fraction, along with text formatting, QDateTime conversion and the replaceable clock.
 */
#include "platform/DateTime.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <ostream>

TEST(DateTime, EncodesDaysSince30December1899)
{
    const struct {
        int y, m, d;
        double days;
    } cases[] = {
        {1899, 12, 30, 0},     {1899, 12, 29, -1}, {1900, 1, 1, 2},         {2000, 2, 29, 36585},
        {2023, 11, 21, 45251}, {1, 1, 1, -693593}, {9999, 12, 31, 2958465},
    };
    // Worked number: 1899-12-31 is day 1, so 1900-01-01 is day 2. Years 1 and 9999 bound the
    // range, and the bad years 0 and 10000 confirm it.
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeDate(c.y, c.m, c.d), c.days) << c.y << "-" << c.m << "-" << c.d;
        int y = 0, m = 0, d = 0;
        DecodeDate(c.days, y, m, d);
        EXPECT_EQ(y * 10000 + m * 100 + d, c.y * 10000 + c.m * 100 + c.d);
    }
    const struct {
        int y, m, d;
    } bad[] = {{0, 1, 1}, {10000, 1, 1}, {2023, 2, 29}, {2023, 13, 1}, {2023, 4, 31}, {2023, 1, 0}};
    // TryEncodeDate returns false and EncodeDate throws with the same message, including for 29
    // February in a non-leap year, month 13, 31 April and day 0.
    for (const auto& b : bad) {
        TDateTime value = 0;
        EXPECT_FALSE(TryEncodeDate(b.y, b.m, b.d, value));
        EXPECT_EQ(MessageOf<EConvertError>([&] { EncodeDate(b.y, b.m, b.d); }),
                  QStringLiteral("Ungültiges Argument für Datumscodierung"));
    }
}

TEST(DateTime, EncodesAndDecodesTimes)
{
    EXPECT_EQ(EncodeTime(12, 0, 0, 0), 0.5);
    EXPECT_EQ(EncodeTime(6, 0, 0, 0), 0.25);
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    const struct {
        double value;
        int h, n, s, z;
    } cases[] = {
        {EncodeTime(23, 59, 59, 999), 23, 59, 59, 999},
        {-1.25, 6, 0, 0, 0},         // negative values keep the fraction as time of day
        {0.9999999999, 0, 0, 0, 0},  // rounded to milliseconds: the next day begins
        {EncodeTime(10, 11, 12, 13), 10, 11, 12, 13},
    };
    // Worked number: -1.25 is 29 December 1899 at 06:00. The integer part gives the day, and the
    // fraction's magnitude gives the time.
    for (const auto& c : cases) {
        int h = 0, n = 0, s = 0, z = 0;
        DecodeTime(c.value, h, n, s, z);
        EXPECT_EQ((((h * 100 + n) * 100 + s) * 1000 + z), (((c.h * 100 + c.n) * 100 + c.s) * 1000 + c.z)) << c.value;
    }
}

TEST(DateTime, FormatDateTime)
{
    const TDateTime v = EncodeDate(2024, 3, 7) + EncodeTime(4, 5, 6, 78);
    const struct {
        const char* format;
        const char* text;
    } cases[] = {
        {"YYYY-MM-DD HH:NN:SS", "2024-03-07 04:05:06"},
        {"yyyy-mm-dd hh:nn:ss", "2024-03-07 04:05:06"},
        {"d.m.yy", "7.3.24"},
        {"dd/mm/yyyy", "07.03.2024"},
        {"hh:mm", "04:05"},  // m right after an hour is the minute
        {"h:m:s.zzz", "4:5:6.078"},
        {"HHNNSS", "040506"},
        {"\"Tag\" d 'um' h", "Tag 7 um 4"},
        {"YYYY-MM-DD HHNNSS", "2024-03-07 040506"},
    };
    // Letters match in either case, a z is a millisecond digit, quoted text is printed as it
    // stands, and "/" prints as a point here.
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTime(QString::fromUtf8(c.format), v), QString::fromUtf8(c.text)) << c.format;
}

TEST(DateTime, BridgesToQDateTimeAndTheClock)
{
    const QDateTime q(QDate(2023, 11, 21), QTime(14, 5, 9, 250));
    const TDateTime v = QDateTimeToDateTime(q);
    EXPECT_EQ(v, EncodeDate(2023, 11, 21) + EncodeTime(14, 5, 9, 250));
    EXPECT_EQ(DateTimeToQDateTime(v), q);
    const QDateTime early(QDate(1899, 12, 29), QTime(6, 0));
    EXPECT_EQ(QDateTimeToDateTime(early), -1.25);
    EXPECT_EQ(DateTimeToQDateTime(-1.25), early);

    // NowDateTime follows the function passed in, returning q here. It is reset with an empty
    // function afterwards.
    SetNowFunction([&] { return q; });
    EXPECT_EQ(NowDateTime(), v);
    SetNowFunction({});
}
