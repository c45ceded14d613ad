#pragma once
// The platform's date-time value: a double counting days since 30 December 1899, the
// time of day as its fraction. Encoding, decoding, the formatter and the bridge to Qt.

#include <QDateTime>
#include <QString>

using TDateTime = double;

constexpr int HoursPerDay = 24;
constexpr int MinsPerHour = 60;
constexpr int SecsPerMin = 60;
constexpr int MSecsPerSec = 1000;
constexpr int MSecsPerDay = HoursPerDay * MinsPerHour * SecsPerMin * MSecsPerSec;

// Year 1..9999 and a valid month and day; otherwise false, or EConvertError
// "Ungültiges Argument für Datumscodierung".
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
TDateTime EncodeDate(int year, int month, int day);
// Hour 0..23, minute and second 0..59, millisecond 0..999; otherwise false, or
// EConvertError "Ungültiges Argument für Zeitcodierung".
bool TryEncodeTime(int hour, int min, int sec, int msec, TDateTime& time);
TDateTime EncodeTime(int hour, int min, int sec, int msec);
// A date (whole days) and a time of day as one value. Before 30 December 1899 the day
// counts down while the time of day still counts up, so the time is subtracted there.
TDateTime ComposeDateTime(TDateTime date, TDateTime time);

// The value is first rounded to whole milliseconds; a negative value keeps its time of
// day as the absolute fraction (-1.25 is 29 December 1899, 06:00), as the platform does.
void DecodeDate(TDateTime value, int& year, int& month, int& day);
void DecodeTime(TDateTime value, int& hour, int& min, int& sec, int& msec);

// Local time, no time zone conversion.
QDateTime DateTimeToQDateTime(TDateTime value);
TDateTime QDateTimeToDateTime(const QDateTime& value);
// Now() of the clock seam as a date-time value.
TDateTime NowDateTime();

// The platform's formatter, letters in either case: y/yy (two-digit year), yyy or
// more (four digits), m/mm (month; minutes when the last letter before was an hour),
// d/dd, h/hh, n/nn, s/ss, z/zzz; ":" is the time separator ":", "/" the date
// separator "."; text in double or single quotes is copied; every other character
// stands for itself.
QString FormatDateTime(const QString& format, TDateTime value);
