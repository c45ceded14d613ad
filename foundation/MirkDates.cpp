/*
 * Parses date-time texts by a letter format and reads and writes dates and floats in settings
 * files with fixed separators, and formats doubles by a small number pattern. Date parsing runs in
 * two steps: SplitByFormat cuts the value into digit strings keyed by component letter, then
 * AssembleDateTime turns them into a TDateTime with defaults for missing parts. Number output runs
 * ParsePattern for the pattern's limits and ExactDigits for the value's exact decimal digits. It
 * then rounds by string arithmetic in IncrementDigits, so no binary rounding error enters the
 * result.
 */
#include "foundation/MirkDates.h"

#include "foundation/MirkStrings.h"
#include "platform/Exceptions.h"
#include "platform/IniFiles.h"

#include <QHash>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace {
// Added to every year read as exactly two digits, so "07" becomes 2007.
constexpr int Pivot = 2000;

// Only a to z are folded; the format letters are ASCII.
QChar FoldLetter(QChar c)
{
    // Lower-case format letters act as their upper-case ones, so "hh" and "HH" read the same part.
    return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c;
}

bool IsComponentLetter(QChar c)
{
    // The letters stand for year, month, day, hour, minute, second and millisecond, as
    // AssembleDateTime reads them.
    return QStringView(u"YMDHNSZ").contains(c);
}

using TParts = QHash<QChar, QString>;

void SplitByFormat(const QString& format, const QString& value, TParts& parts)
{
    qsizetype f = 0;
    qsizetype v = 0;
    while (f < format.size()) {
        const QChar c = FoldLetter(format.at(f));
        if (IsComponentLetter(c)) {
            if (parts.contains(c))
                throw EConvertError(
                    QStringLiteral("Format \"%1\" enthält den Wert \"%2\" mehrfach.").arg(format, QString(c)));
            // A run of the same letter is one component, so "YYYY" needs one entry and a second
            // "Y" elsewhere is a duplicate.
            qsizetype run = 1;
            while (f + run < format.size() && FoldLetter(format.at(f + run)) == c)
                ++run;
            QString taken;
            // Two or more letters take exactly that many characters. A single letter takes one
            // character plus every digit after it: with format "H:N", value "9:05" gives H "9" and
            // N "05".
            if (run >= 2) {
                if (value.size() - v < run)
                    throw EConvertError(QStringLiteral("Format \"%1\" stimmt nicht mit der Eingabe \"%2\" überein.")
                                            .arg(format, value));
                taken = value.mid(v, run);
            } else if (v < value.size()) {
                qsizetype length = 1;
                // The first character is taken unchecked here; the digit test below rejects it if
                // it is not a digit.
                while (v + length < value.size() && IsAsciiDigit(value.at(v + length)))
                    ++length;
                taken = value.mid(v, length);
            }
            if (!std::all_of(taken.cbegin(), taken.cend(), IsAsciiDigit))
                throw EConvertError(
                    QStringLiteral("Extrahierter Wert \"%1\" ist keine Zahl (Format: \"%2\").").arg(taken, QString(c)));
            // An exhausted value leaves the part out, so Component falls back to its default.
            if (!taken.isEmpty())
                parts.insert(c, taken);
            f += run;
            v += taken.size();
        } else if (c == u'[') {
            // The group is the rest of the format with its first "]" removed, so a matching group
            // also consumes everything after the option.
            QString group = format.mid(f + 1);
            const qsizetype close = group.indexOf(u']');
            if (close < 0)
                throw EConvertError(QStringLiteral("Option in Format \"%1\" nicht abgeschlossen.").arg(format));
            group.remove(close, 1);
            TParts groupParts;
            try {
                SplitByFormat(group, value.mid(v), groupParts);
            } catch (const EConvertError&) {
                // The group does not fit: skip it and go on with the same value position.
                f += close + 2;
                continue;
            }
            // The group took the rest of the format with it.
            for (auto it = groupParts.cbegin(); it != groupParts.cend(); ++it)
                if (!parts.contains(it.key()))
                    parts.insert(it.key(), it.value());
            return;
        } else {
            // A literal format character skips one value character without comparing them.
            ++f;
            ++v;
        }
    }
}

int Component(const TParts& parts, QChar letter, int def)
{
    bool ok = false;
    // A missing or non-numeric part gives Def.
    const int value = parts.value(letter).toInt(&ok);
    return ok ? value : def;
}

void CheckWord(std::initializer_list<int> values)
{
    // Values above 65535 raise ERangeError before any encoding.
    for (int value : values)
        if (value > 65535)
            RaiseRangeError();
}

TDateTime AssembleDateTime(const QString& format, const QString& value, int pivot)
{
    TParts parts;
    SplitByFormat(format, value, parts);
    int year = Component(parts, u'Y', 0);
    // Only a two-character year gets the pivot; "YYYY" with "0007" stays year 7.
    if (parts.value(u'Y').size() == 2)
        year += pivot;
    const int month = Component(parts, u'M', 1);
    const int day = Component(parts, u'D', 1);
    const int hour = Component(parts, u'H', 0);
    const int min = Component(parts, u'N', 0);
    const int sec = Component(parts, u'S', 0);
    const int msec = Component(parts, u'Z', 0);
    TDateTime date = 0;
    // Without a year the date part stays 0 and only the time is encoded, with month and day
    // defaulting to 1 unused.
    if (year > 0) {
        CheckWord({year, month, day});
        date = EncodeDate(year, month, day);
    }
    CheckWord({hour, min, sec, msec});
    return ComposeDateTime(date, EncodeTime(hour, min, sec, msec));
}

// ---- Numbers ------------------------------------------------------------------------

struct TNumberPattern {
    QString Prefix;
    QString Suffix;
    int MinIntDigits = 0;
    int MinDecimals = 0;
    int MaxDecimals = 0;
    bool Grouping = false;
};

// Reads "#,##0.0#" as Grouping, MinIntDigits 1, MinDecimals 1 and MaxDecimals 2. Quoted text and
// other characters go to Prefix before the first number character and to Suffix after it.
TNumberPattern ParsePattern(const QString& pattern)
{
    TNumberPattern p;
    bool seenNumber = false;
    bool afterPoint = false;
    int fracPlaces = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        QString literal;
        if (c == u'"' || c == u'\'') {
            const qsizetype end = pattern.indexOf(c, i + 1);
            const qsizetype stop = end < 0 ? pattern.size() : end;
            literal = pattern.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (c == u'0' || c == u'#' || c == u'.' || c == u',') {
            seenNumber = true;
            // A second "." matches no branch below and is ignored.
            if (c == u'.' && !afterPoint) {
                afterPoint = true;
            } else if (c == u',') {
                // A "," only switches grouping on before the point.
                p.Grouping = p.Grouping || !afterPoint;
            } else if (c != u'.') {
                if (!afterPoint) {
                    p.MinIntDigits += c == u'0';
                } else {
                    ++fracPlaces;
                    if (c == u'0')
                        p.MinDecimals = fracPlaces;
                }
            }
            continue;
        } else {
            literal = c;
        }
        (seenNumber ? p.Suffix : p.Prefix) += literal;
    }
    p.MaxDecimals = fracPlaces;
    return p;
}

// The exact decimal digits of |Value| (a double's binary fraction always ends in a
// finite decimal fraction), as integer digits and at least MinFraction fraction digits.
void ExactDigits(double value, int minFraction, std::string& intDigits, std::string& fracDigits)
{
    int exponent = 0;
    std::frexp(value, &exponent);
    // A double with binary exponent e has at most 53 - e fraction bits, hence at most that many
    // decimal fraction digits. For example, 0.1 has exponent -3 and needs 56.
    const int exactFraction = std::max(0, 53 - exponent);
    const int precision = std::min(1100, std::max(minFraction, exactFraction));
    // The extra 400 characters hold up to about 309 integer digits, the point and the terminator.
    std::string text(size_t(precision) + 400, '\0');
    const int n = std::snprintf(text.data(), text.size(), "%.*f", precision, std::fabs(value));
    text.resize(size_t(n));
    const size_t point = text.find('.');
    intDigits = text.substr(0, point);
    fracDigits = point == std::string::npos ? std::string() : text.substr(point + 1);
    fracDigits.resize(std::max(fracDigits.size(), size_t(minFraction)), '0');
}

// Adds one unit in the last place of Digits; returns true when a carry is left over.
bool IncrementDigits(std::string& digits)
{
    // Works from the right, turning 9s into 0s: "1299" becomes "1300". "999" becomes "000" with
    // the carry reported.
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            return false;
        }
        digits[i] = '0';
    }
    return true;
}
}  // namespace

TDateTime StrToDateTimeFmt(const QString& format, const QString& value, int pivot)
{
    try {
        return AssembleDateTime(format, value, pivot);
    } catch (Exception& e) {
        e.SetMessage(ConcatSep(QStringLiteral(" "), IncludeTrailingChar(u'.', e.Message()),
                               QStringLiteral("Erwartetes Format: ") + format));
        throw;  // the same object, class unchanged
    }
}

TDateTime StrToDateTimeFmtDef(const QString& format, const QString& value, TDateTime def)
{
    // Pivot is fixed at 2000 here; any parse error, whatever its class, gives Def.
    if (value.isEmpty())
        return def;
    try {
        return StrToDateTimeFmt(format, value, Pivot);
    } catch (const Exception&) {
        return def;
    }
}

TDateTime IniReadDateTime(TCustomIniFile& ini, const QString& section, const QString& key, TDateTime def)
{
    // A missing key reads as empty and so gives Def; the same pattern is written by
    // IniWriteDateTime.
    return StrToDateTimeFmtDef(IniDateTimePattern, ini.ReadString(section, key, QString()), def);
}

void IniWriteDateTime(TCustomIniFile& ini, const QString& section, const QString& key, TDateTime value)
{
    ini.WriteString(section, key, FormatDateTime(IniDateTimePattern, value));
}

double IniReadFloat(TCustomIniFile& ini, const QString& section, const QString& key, double def)
{
    // Uses the separators of IniWriteFloat: "3,14" reads as 3.14.
    return StrToFloatSep(ini.ReadString(section, key, QString()), u'.', u',', def);
}

void IniWriteFloat(TCustomIniFile& ini, const QString& section, const QString& key, int decimals, double value)
{
    // Decimals 3 gives "0.000", which always writes three decimals. Zero or fewer gives whole
    // numbers.
    const QString pattern = decimals > 0 ? QStringLiteral("0.") + QString(decimals, u'0') : QStringLiteral("0");
    ini.WriteString(section, key, FloatToStrSep(pattern, u'.', u',', value));
}

double StrToFloatSep(const QString& text, QChar thousandSep, QChar decimalSep, double def)
{
    // The user's number format of this German program: "," is its decimal separator
    // and no other separator is accepted.
    std::string number;
    number.reserve(size_t(text.size()));
    for (QChar c : text) {
        // Mapping the decimal separator first lets "." serve as one, while any other "." then ends
        // parsing with Def.
        if (c == decimalSep)
            c = u',';
        else if (c == thousandSep)
            continue;
        if (c.unicode() >= 0x80 || c == u'.')
            return def;
        number += c == u',' ? '.' : char(c.unicode());
    }
    const size_t first = number.find_first_not_of(' ');
    if (first == std::string::npos)
        return def;
    number = number.substr(first, number.find_last_not_of(' ') + 1 - first);
    // A sign, then what the C++ parse takes: digits with at most one decimal separator
    // and an optional exponent (but neither a second sign nor "inf" or "nan").
    const bool negative = number[0] == '-';
    const size_t start = number[0] == '-' || number[0] == '+' ? 1 : 0;
    // from_chars accepts no leading "+", so the sign is stripped here and applied after parsing.
    if (start == number.size() || !((number[start] >= '0' && number[start] <= '9') || number[start] == '.'))
        return def;
    double value = 0;
    const char* end = number.data() + number.size();
    const auto [stop, error] = std::from_chars(number.data() + start, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return def;
    return negative ? -value : value;
}

QString FloatToStrSep(const QString& pattern, QChar thousandSep, QChar decimalSep, double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    const TNumberPattern p = ParsePattern(pattern);
    std::string intDigits;
    std::string fracDigits;
    // One digit past the last kept place is always produced, so the index below is in range.
    ExactDigits(value, p.MaxDecimals + 1, intDigits, fracDigits);
    // Half away from zero: the digit after the last place decides alone.
    const bool roundUp = fracDigits[size_t(p.MaxDecimals)] >= '5';
    std::string digits = intDigits + fracDigits.substr(0, size_t(p.MaxDecimals));
    // A carry out of all digits adds a leading 1. For example, 999.96 with "0.0" gives digits
    // "9999", which become "10000" and then "1000.0".
    if (roundUp && IncrementDigits(digits))
        digits.insert(digits.begin(), '1');
    std::string whole = digits.substr(0, digits.size() - size_t(p.MaxDecimals));
    std::string decimals = digits.substr(whole.size());
    // A value rounded to all zeros gets no minus sign, so -0.004 with "0.00" gives "0.00".
    const bool zero = digits.find_first_not_of('0') == std::string::npos;

    // Leading zeros go first, then MinIntDigits puts back as many as the pattern needs, so 0.5
    // with "#.0" gives ".5".
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    if (whole.size() < size_t(p.MinIntDigits))
        whole.insert(0, size_t(p.MinIntDigits) - whole.size(), '0');
    while (decimals.size() > size_t(p.MinDecimals) && decimals.back() == '0')
        decimals.pop_back();

    QString result = value < 0 && !zero ? QStringLiteral("-") : QString();
    result += p.Prefix;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A separator goes before each digit that starts a group of three counted from the right.
        if (p.Grouping && i > 0 && (whole.size() - i) % 3 == 0)
            result += thousandSep;
        result += QChar(whole[i]);
    }
    if (!decimals.empty()) {
        result += decimalSep;
        result += QString::fromLatin1(decimals.data(), qsizetype(decimals.size()));
    }
    return result + p.Suffix;
}

double SecondsToDays(int seconds)
{
    // 86400 seconds make one day, so 43200 gives 0.5.
    return seconds / 86400.0;
}
