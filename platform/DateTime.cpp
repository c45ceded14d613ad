/*
 * Converts between the day-count value and calendar fields with integer civil-calendar arithmetic
 * counted from 1970-01-01 and shifted by the compile-time Epoch. Decoding goes through Split,
 * which rounds to milliseconds once and hands whole days to CivilFromDays and the day's
 * milliseconds to the time fields. DateTimeToQDateTime and FormatDateTime both decode this way.
 * Encoding and the QDateTime bridge subtract Epoch from DaysFromCivil, so 1 January 1900 becomes
 * -25567 - (-25569) = 2.
 */
#include "platform/DateTime.h"

#include "platform/Clock.h"
#include "platform/Exceptions.h"

#include <cmath>

namespace {
// Days from 0000-03-01 based civil calendar (proleptic Gregorian).
constexpr qint64 DaysFromCivil(qint64 y, int m, int d)
{
    // Years counted from March put February last, so a leap day needs no special case; January and
    // February belong to the year before.
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const qint64 yoe = y - era * 400;
    const qint64 doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const qint64 doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // This offset makes 1970-01-01 give 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(qint64 z, int& year, int& month, int& day)
{
    // This is the inverse of DaysFromCivil: the offset returns to the March-based count, and era
    // rounds down for days before a cycle starts.
    z += 719468;
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(yoe + era * 400 + (month <= 2));
}

// Computed at compile time, so no other file's start-up code can see it unset.
constexpr qint64 Epoch = DaysFromCivil(1899, 12, 30);

// Whole days and milliseconds of the day after rounding to milliseconds.
void Split(TDateTime value, qint64& days, qint64& msOfDay)
{
    const qint64 ms = std::llround(value * MSecsPerDay);
    days = ms / MSecsPerDay;  // towards zero, as the platform does
    // The absolute value keeps the time of day positive. For example, -1.25 rounds to -108000000
    // ms, days becomes -1, and 108000000 % 86400000 gives 21600000 ms, which is 06:00.
    msOfDay = std::llabs(ms) % MSecsPerDay;
}

QString Pad(int value, int width)
{
    return QString::number(value).rightJustified(width, u'0');
}

QChar Upper(QChar c)
{
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool IsLeapYear(int year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return days[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
}
}  // namespace

bool TryEncodeDate(int year, int month, int day, TDateTime& date)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return false;
    // Days since 1970-01-01 minus Epoch's own count gives the days since 30 December 1899.
    date = double(DaysFromCivil(year, month, day) - Epoch);
    return true;
}

TDateTime EncodeDate(int year, int month, int day)
{
    TDateTime result = 0;
    if (!TryEncodeDate(year, month, day, result))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumscodierung"));
    return result;
}

bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time)
{
    if (hour < 0 || hour >= HoursPerDay || min < 0 || min >= MinsPerHour || sec < 0 || sec >= SecsPerMin || msec < 0 ||
        msec >= MSecsPerSec)
        return false;
    // The time is counted in whole milliseconds before dividing, so 12:00:00.000 gives 43200000 /
    // 86400000 = 0.5.
    time = double(((hour * MinsPerHour + min) * SecsPerMin + sec) * MSecsPerSec + msec) / MSecsPerDay;
    return true;
}

TDateTime EncodeTime(int hour, int min, int sec, int msec)
{
    TDateTime result = 0;
    if (!TryEncodeTime(hour, min, sec, msec, result))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Zeitcodierung"));
    return result;
}

TDateTime ComposeDateTime(TDateTime date, TDateTime time)
{
    // Date -1 (29 December 1899) with time 0.25 gives -1.25, which Split decodes back to that day
    // at 06:00.
    return date < 0 ? date - time : date + time;
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    qint64 days = 0;
    qint64 ms = 0;
    Split(value, days, ms);
    CivilFromDays(days + Epoch, year, month, day);
}

void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec)
{
    qint64 days = 0;
    qint64 ms = 0;
    Split(value, days, ms);
    msec = int(ms % MSecsPerSec);
    ms /= MSecsPerSec;
    sec = int(ms % SecsPerMin);
    ms /= SecsPerMin;
    min = int(ms % MinsPerHour);
    // The hours are what remains after the minutes, and they stay below 24 because Split keeps the
    // milliseconds under one day.
    hour = int(ms / MinsPerHour);
}

QDateTime DateTimeToQDateTime(TDateTime value)
{
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0, z = 0;
    DecodeDate(value, y, m, d);
    DecodeTime(value, h, n, s, z);
    // No time spec is given, so the QDateTime takes the fields as local time.
    return QDateTime(QDate(y, m, d), QTime(h, n, s, z));
}

TDateTime QDateTimeToDateTime(const QDateTime& value)
{
    const QDate date = value.date();
    const QTime time = value.time();
    const TDateTime day = double(DaysFromCivil(date.year(), date.month(), date.day()) - Epoch);
    const TDateTime fraction = double(time.msecsSinceStartOfDay()) / MSecsPerDay;
    // Before the epoch the fraction counts forwards from the day, as the platform keeps it.
    return day < 0 && fraction > 0 ? day - fraction : day + fraction;
}

TDateTime NowDateTime()
{
    return QDateTimeToDateTime(Now());
}

QString FormatDateTime(const QString& format, TDateTime value)
{
    int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, min, sec, msec);
    QString result;
    bool afterHour = false;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar c = format.at(i);
        const QChar u = Upper(c);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = format.indexOf(c, i + 1);
            // A quote without its partner copies the rest of the format as text.
            const qsizetype stop = end < 0 ? format.size() : end;
            result += QStringView(format).mid(i + 1, stop - i - 1);
            i = stop + 1;
            continue;
        }
        qsizetype run = 1;
        // Letters are grouped regardless of case, so "Mm" is one run of two.
        while (i + run < format.size() && Upper(format.at(i + run)) == u)
            ++run;
        switch (u.unicode()) {
        // Two letters or fewer give the year modulo 100 in two digits, so 2005 gives "05".
        case u'Y': result += run <= 2 ? Pad(year % 100, 2) : Pad(year, 4); break;
        case u'M':
            if (afterHour)
                result += Pad(min, run == 1 ? 1 : 2);
            else
                result += Pad(month, run == 1 ? 1 : 2);
            break;
        case u'D': result += Pad(day, run == 1 ? 1 : 2); break;
        case u'H': result += Pad(hour, run == 1 ? 1 : 2); break;
        case u'N': result += Pad(min, run == 1 ? 1 : 2); break;
        case u'S': result += Pad(sec, run == 1 ? 1 : 2); break;
        // One or two z show milliseconds unpadded, three or more show three digits, so 7 ms gives
        // "7" or "007".
        case u'Z': result += Pad(msec, run < 3 ? 1 : 3); break;
        case u':': result += QString(run, u':'); break;
        case u'/': result += QString(run, u'.'); break;
        // Any other run, letters without a meaning included, is copied as it stands.
        default: result += QStringView(format).mid(i, run); break;
        }
        // Only letters count: "hh:mm" shows minutes.
        if (u >= u'A' && u <= u'Z')
            afterHour = u == u'H';
        i += run;
    }
    return result;
}
