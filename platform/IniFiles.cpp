/*
 * Builds the typed readers and writers of TCustomIniFile on the two abstract string operations,
 * and the section queries on the abstract name lists. Each typed value is stored as text: integers
 * in decimal, booleans as 1 or 0, bytes as uppercase hexadecimal, floats with the German decimal
 * comma. Readers parse dates and times with the local helpers below. Empty or unreadable text
 * gives the caller's default.
 */
#include "platform/IniFiles.h"

#include "platform/Convert.h"

#include <QIODevice>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace {
bool SameName(const QString& a, const QString& b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

const QLocale& German()
{
    // Built once on first use. Group separators are neither written nor accepted, so "1.234,5"
    // fails to convert rather than reading as 1234.5.
    static const QLocale locale = [] {
        QLocale l(QLocale::German, QLocale::Germany);
        l.setNumberOptions(QLocale::OmitGroupSeparator | QLocale::RejectGroupSeparator);
        return l;
    }();
    return locale;
}

bool TryStrToDate(const QString& text, TDateTime& value)
{
    // One or two digits for day and month, four for the year, e.g. "1.2.2024". TryEncodeDate
    // decides whether that day exists.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})\\s*$"));
    const auto m = re.match(text);
    return m.hasMatch() && TryEncodeDate(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), value);
}

bool TryStrToTime(const QString& text, TDateTime& value)
{
    // Seconds are optional: the unmatched group captures an empty text, which toInt turns into 0,
    // so "8:05" reads as 08:05:00.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?\\s*$"));
    const auto m = re.match(text);
    return m.hasMatch() && TryEncodeTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), 0, value);
}

bool TryStrToDateTime(const QString& text, TDateTime& value)
{
    const QString t = text.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    TDateTime date = 0;
    TDateTime time = 0;
    // Without a blank the text may be a date or a time alone. With one, the part before the first
    // blank must be a date and the rest a time, e.g. "1.2.2024 13:30".
    if (blank < 0)
        return TryStrToDate(t, value) || TryStrToTime(t, value);
    if (!TryStrToDate(t.left(blank), date) || !TryStrToTime(t.mid(blank + 1), time))
        return false;
    value = ComposeDateTime(date, time);
    return true;
}

template <class Parse>
TDateTime ReadParsed(TCustomIniFile& ini, const QString& section, const QString& ident, TDateTime def, Parse parse)
{
    TDateTime value = def;
    const QString text = ini.ReadString(section, ident, QString());
    // Empty text never reaches the parser, and any parse failure returns def, whatever the parser
    // left in value.
    return !text.isEmpty() && parse(text, value) ? value : def;
}
}  // namespace

int TCustomIniFile::ReadInteger(const QString& section, const QString& ident, int def)
{
    int value = 0;
    // Empty text and any text TryStrToInt refuses both give def.
    return TryStrToInt(ReadString(section, ident, QString()), value) ? value : def;
}

void TCustomIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

bool TCustomIniFile::ReadBool(const QString& section, const QString& ident, bool def)
{
    // The default passes through as 1 or 0, so a missing key keeps it. Any other integer, e.g.
    // "-1", is true, while "true" is no integer and gives def.
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteInteger(section, ident, value ? 1 : 0);
}

int TCustomIniFile::ReadBinaryStream(const QString& section, const QString& ident, QIODevice& value)
{
    const QByteArray bytes = QByteArray::fromHex(ReadString(section, ident, QString()).toLatin1());
    value.write(bytes);
    // Counts the decoded bytes, not what the device accepted.
    return int(bytes.size());
}

TDateTime TCustomIniFile::ReadDate(const QString& section, const QString& ident, TDateTime def)
{
    return ReadParsed(*this, section, ident, def, TryStrToDate);
}

TDateTime TCustomIniFile::ReadDateTime(const QString& section, const QString& ident, TDateTime def)
{
    return ReadParsed(*this, section, ident, def, TryStrToDateTime);
}

double TCustomIniFile::ReadFloat(const QString& section, const QString& ident, double def)
{
    bool ok = false;
    const double value = German().toDouble(ReadString(section, ident, QString()).trimmed(), &ok);
    return ok ? value : def;
}

TDateTime TCustomIniFile::ReadTime(const QString& section, const QString& ident, TDateTime def)
{
    return ReadParsed(*this, section, ident, def, TryStrToTime);
}

void TCustomIniFile::WriteBinaryStream(const QString& section, const QString& ident, QIODevice& value)
{
    // Rewinds first, so the whole device is written whatever its position.
    value.seek(0);
    WriteString(section, ident, QString::fromLatin1(value.readAll().toHex().toUpper()));
}

void TCustomIniFile::WriteDate(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(QStringLiteral("dd/mm/yyyy"), value));
}

void TCustomIniFile::WriteDateTime(const QString& section, const QString& ident, TDateTime value)
{
    // A value without time of day is written as a date alone, as the platform does.
    const bool hasTime = FormatDateTime(QStringLiteral("hhnnsszzz"), value) != QStringLiteral("000000000");
    WriteString(section, ident,
                FormatDateTime(hasTime ? QStringLiteral("dd/mm/yyyy hh:nn:ss") : QStringLiteral("dd/mm/yyyy"), value));
}

void TCustomIniFile::WriteFloat(const QString& section, const QString& ident, double value)
{
    // Fifteen significant digits with a decimal comma, e.g. 0.5 becomes "0,5", the form ReadFloat
    // accepts.
    WriteString(section, ident, German().toString(value, 'g', 15));
}

void TCustomIniFile::WriteTime(const QString& section, const QString& ident, TDateTime value)
{
    WriteString(section, ident, FormatDateTime(QStringLiteral("hh:nn:ss"), value));
}

void TCustomIniFile::ReadSections(const QString& section, QStringList& strings)
{
    QStringList all;
    ReadSections(all);
    // Strings is appended to, never cleared. A section named "Print" matches "print", "PRINTER"
    // and "Printer.Setup".
    for (const QString& name : std::as_const(all))
        if (section.isEmpty() || (name.size() >= section.size() && SameName(name.left(section.size()), section)))
            strings.append(name);
}

bool TCustomIniFile::ValueExists(const QString& section, const QString& ident)
{
    QStringList names;
    ReadSection(section, names);
    // Only key names count: a key with an empty value exists.
    return std::any_of(names.cbegin(), names.cend(), [&](const QString& name) { return SameName(name, ident); });
}

bool TCustomIniFile::SectionExists(const QString& section)
{
    QStringList names;
    ReadSection(section, names);
    // A missing section and an empty one both give false.
    return !names.isEmpty();
}
