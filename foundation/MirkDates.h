#pragma once
// Dates, times and floating-point numbers as text: a format-driven date parser with
// German error texts, and the readers and writers of the settings files' text forms
// (date-times "YYYY-MM-DD HH:NN:SS", floats with a decimal comma and no grouping).

#include "platform/DateTime.h"

#include <QString>

class TCustomIniFile;

// The fixed text forms of dates, date-times and times in settings files.
inline const QString IniDatePattern = QStringLiteral("YYYY-MM-DD");
inline const QString IniDateTimePattern = QStringLiteral("YYYY-MM-DD HH:NN:SS");
inline const QString IniTimePattern = QStringLiteral("HH:NN:SS");

// Splits Value by Format and assembles the date-time. Format letters (either case):
// Y year, M month, D day, H hour, N minute, S second, Z millisecond. A run of two or
// more letters takes exactly that many digits, a single letter one character and the
// digits after it; "[...]" is an optional group, skipped whole when it does not fit;
// every other character skips one character of Value without comparing it. A
// two-digit year gets Pivot added; year 0 or none gives a pure time.
// EConvertError (or ERangeError for a component above 65535) whose message ends with
// " Erwartetes Format: " + Format.
TDateTime StrToDateTimeFmt(const QString& format, const QString& value, int pivot);
// Default for an empty Value or any failure (pivot 2000).
TDateTime StrToDateTimeFmtDef(const QString& format, const QString& value, TDateTime def);

// "YYYY-MM-DD HH:NN:SS"; Default for a missing, empty or unreadable value.
TDateTime IniReadDateTime(TCustomIniFile& ini, const QString& section, const QString& key, TDateTime def);
void IniWriteDateTime(TCustomIniFile& ini, const QString& section, const QString& key, TDateTime value);
// "," is the decimal separator, every "." is dropped; Default when the text does not convert.
double IniReadFloat(TCustomIniFile& ini, const QString& section, const QString& key, double def);
// Decimals places with a decimal comma (none and no comma for 0 or less), no grouping.
void IniWriteFloat(TCustomIniFile& ini, const QString& section, const QString& key, int decimals, double value);

// Text with every DecimalSep taken as the decimal separator and every ThousandSep
// dropped, parsed as a number (blanks around it, a sign, digits, decimals, an
// exponent); Default when that fails.
double StrToFloatSep(const QString& text, QChar thousandSep, QChar decimalSep, double def);
// Value by the platform's number pattern: "0" a digit always shown, "#" a digit shown
// when needed, the first "." the decimal point, "," anywhere before it groups the
// integer digits by three; quoted text and other characters around the digits are
// copied. Rounded half away from zero on the exact decimal value of the double.
QString FloatToStrSep(const QString& pattern, QChar thousandSep, QChar decimalSep, double value);

// Seconds as a date-time duration.
double SecondsToDays(int seconds);
