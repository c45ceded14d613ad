/*
 * Keeps an ini file in memory as a list of sections, each a list of lines, with case-insensitive
 * hash indexes for finding names. The constructor reads and parses the whole file once. After
 * that, reads and writes touch only memory, and UpdateFile writes every section back in one go.
 * The section index and each section's key index are built lazily on the first lookup after
 * loading, or after a change that shifts line positions; flags record whether each index is
 * current. Read and save errors are caught and shown in Cancel/Retry boxes, and a read that was
 * given up sets a flag that stops later saves over the file.
 */
#include "foundation/MirkMemIni.h"

#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// Fixed texts of the boxes: "%s" takes the absolute file name, and each text ends with an empty
// line so the error's message follows on its own.
const char ReadFailed[] = "Fehler beim Lesen der Einstellungs-Datei \"%s\".\r\n\r\n"
                          "ACHTUNG: Wenn Sie diese Meldung schließen oder Abbrechen wählen, werden Ihre "
                          "Programm-Einstellungen auf den *Auslieferungszustand* zurückgesetzt.\r\n\r\n";
const char SaveFailed[] = "Fehler beim Speichern der Einstellungs-Datei \"%s\".\r\n\r\n"
                          "ACHTUNG: Wenn Sie diese Meldung schließen oder \"Abbrechen\" wählen, werden Ihre "
                          "Programm-Einstellungen nicht gespeichert.\r\n\r\n";
const char UnreadFile[] = "Die Datei konnte beim Laden nicht gelesen werden; sie wird nicht überschrieben, "
                          "damit ihr Inhalt erhalten bleibt.";

// Cancel/Retry box of the error kind: the fixed text with the full file name, followed
// directly by the error's own message.
bool AskRetry(const char* fixedText, const QString& fileName, const Exception& error)
{
    const QString text =
        Format(QString::fromUtf8(fixedText), {QFileInfo(fileName).absoluteFilePath()}) + error.Message();
    // True only for Retry; Cancel or closing the box counts as giving up.
    return MessageDlg(text, TMsgDlgType::mtError, mbCancel | mbRetry) == mrRetry;
}

bool IsAscii(QStringView s)
{
    // Below 0x80 is 7-bit ASCII, where upper-casing is a plain shift that keeps the length.
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

char16_t AsciiUpper(char16_t c)
{
    // 'k' (107) becomes 'K' (75); characters outside a-z pass unchanged.
    return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c;
}

// Keeps the entry of an existing key: the first section or line of a name answers.
template <class H, class V>
void InsertFirst(H& hash, const TIniName& key, V value)
{
    // QHash::insert would replace the value of an existing key, so it is called only for a name
    // not yet present.
    if (hash.find(key) == hash.end())
        hash.insert(key, value);
}

// Strings becomes one entry per line of the section (none when it does not exist).
template <class TSection, class F>
void ListLines(const TSection* section, QStringList& strings, F entry)
{
    strings.clear();
    if (!section)
        return;
    strings.reserve(qsizetype(section->Lines.size()));
    for (const auto& line : section->Lines)
        strings.append(entry(line));
}

// FNV-1a over the upper-cased characters; ASCII names, the usual case, need no copy.
size_t NameHash(QStringView name, size_t seed)
{
    // The seed is mixed into the offset so QHash's per-table seed changes every hash. Each
    // character is upper-cased before mixing, so names that differ only in case hash alike.
    size_t h = 1469598103934665603ull ^ seed;
    const auto add = [&](char16_t c) { h = (h ^ c) * 1099511628211ull; };
    if (IsAscii(name)) {
        for (QChar c : name)
            add(AsciiUpper(c.unicode()));
    } else {
        for (QChar c : UpperText(name.toString()))
            add(c.unicode());
    }
    return h;
}
}  // namespace

bool operator==(const TIniName& a, const TIniName& b)
{
    const QStringView x = a.View();
    const QStringView y = b.View();
    // Different lengths end the test at once; the character loop below relies on equal sizes.
    if (x.size() != y.size())
        return false;
    // With both names ASCII they are compared in place without allocating; otherwise upper-cased
    // copies are compared.
    if (IsAscii(x) && IsAscii(y)) {
        for (qsizetype i = 0; i < x.size(); ++i)
            if (AsciiUpper(x[i].unicode()) != AsciiUpper(y[i].unicode()))
                return false;
        return true;
    }
    return UpperText(x.toString()) == UpperText(y.toString());
}

size_t qHash(const TIniName& key, size_t seed)
{
    return NameHash(key.View(), seed);
}

TMirkMemIniFile::TMirkMemIniFile(const QString& fileName, const TEncoding* encoding)
    : TCustomIniFile(fileName),
      FEncoding(encoding)
{
    // Reading happens here, so a read failure shows its box during construction and leaves
    // LoadFailed set instead of throwing.
    LoadValues();
}

TMirkMemIniFile::~TMirkMemIniFile() = default;

void TMirkMemIniFile::Clear()
{
    FSections.clear();
    FSectionIndex.clear();
    // An empty index matches the empty section list, so it counts as current and AddSection can
    // keep it up to date.
    FSectionIndexValid = true;
}

void TMirkMemIniFile::LoadValues()
{
    // No name or no file means nothing to read: the content stays empty and LoadFailed stays
    // false, so a later save may create the file.
    if (FileName().isEmpty() || !FileExists(FileName()))
        return;
    // Repeats until the read succeeds or the user cancels; each try reads the file anew.
    for (;;) {
        try {
            const QByteArray bytes = ReadFileBytes(FileName());
            const TEncoding* decoding = TEncoding::ANSI();
            qsizetype skip = 0;
            // Without a configured encoding, a file with a mark gives skip > 0, and that encoding
            // is kept in FEncoding for saving.
            if (!FEncoding) {
                skip = TEncoding::GetBufferEncoding(bytes, decoding);
                if (skip > 0)
                    FEncoding = decoding;
            } else if (const QByteArray mark = FEncoding->GetPreamble(); !mark.isEmpty() && bytes.startsWith(mark)) {
                decoding = FEncoding;
                skip = mark.size();
            }
            // Without a mark the file may come from Linux in UTF-8; it is written back as configured.
            const QByteArrayView body = QByteArrayView(bytes).sliced(skip);
            // Unmarked bytes go to DecodeUnmarkedText with ANSI as its fallback; marked bytes are
            // decoded by the encoding the mark chose.
            Parse(skip == 0 ? DecodeUnmarkedText(body, TEncoding::ANSI()) : decoding->GetString(body));
            FLoadFailed = false;
            return;
        } catch (const Exception& e) {
            if (!AskRetry(ReadFailed, FileName(), e)) {
                // Remembered so SaveOnce refuses to overwrite the unread file with empty content.
                FLoadFailed = true;
                return;
            }
        }
    }
}

void TMirkMemIniFile::Parse(QStringView text)
{
    Clear();
    // Clear marked the index current, but loading adds many sections, so the index is left for
    // FindSection to build once.
    FSectionIndexValid = false;  // built on the first lookup, not while loading
    TSection* current = nullptr;
    qsizetype start = 0;
    const qsizetype n = text.size();
    const char16_t* data = text.utf16();
    // i runs up to n inclusive so the last line is handled even without a line break: "a\r\nb"
    // gives "a" and "b". A trailing break yields an empty final slice that ParseLine ignores.
    for (qsizetype i = 0; i <= n; ++i) {
        if (i < n && data[i] != u'\r' && data[i] != u'\n')
            continue;
        ParseLine(text.sliced(start, i - start), current);
        // CR LF counts as one break, and a lone CR or LF also ends a line, so "a\r\rb" gives "a",
        // an empty line and "b".
        if (i < n && data[i] == u'\r' && i + 1 < n && data[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
}

void TMirkMemIniFile::ParseLine(QStringView line, TSection*& current)
{
    line = TrimView(line);
    // Empty lines and ";" comments are not stored, so they are lost on saving.
    if (line.isEmpty() || line.front() == u';')
        return;
    // A header needs both brackets, and the name inside is trimmed: "[ Net ]" opens section "Net".
    // A repeated name adds another section.
    if (line.size() >= 2 && line.front() == u'[' && line.back() == u']') {
        current = &AddSection(TrimView(line.sliced(1, line.size() - 2)).toString());
        return;
    }
    // Lines before the first header have no section to go to and are dropped.
    if (!current)
        return;
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0) {
        // A line without "=" is kept as text with NameLength -1, so key lookups skip it.
        current->Lines.push_back({line.toString(), -1});
        return;
    }
    // Name and value are trimmed separately and rejoined without blanks: "Port = 80" is stored as
    // "Port=80" with NameLength 4.
    const QStringView name = TrimView(line.left(eq));
    const QStringView value = TrimView(line.sliced(eq + 1));
    QString text;
    text.reserve(name.size() + 1 + value.size());
    text.append(name).append(u'=').append(value);
    current->Lines.push_back({std::move(text), name.size()});
}

TMirkMemIniFile::TSection& TMirkMemIniFile::AddSection(const QString& name)
{
    auto section = std::make_unique<TSection>();
    section->Name = name;
    TSection* added = section.get();
    FSections.push_back(std::move(section));
    // While the index is current it gets the new section; a name already present keeps pointing at
    // its first section.
    if (FSectionIndexValid)
        InsertFirst(FSectionIndex, TIniName{name, name.size()}, added);
    return *added;
}

TMirkMemIniFile::TSection* TMirkMemIniFile::FindSection(const QString& name)
{
    // First lookup since loading: every section is indexed in list order, so the first of each
    // name wins.
    if (!FSectionIndexValid) {
        FSectionIndex.clear();
        FSectionIndex.reserve(qsizetype(FSections.size()));
        for (const auto& section : FSections)
            InsertFirst(FSectionIndex, TIniName{section->Name, section->Name.size()}, section.get());
        FSectionIndexValid = true;
    }
    return FSectionIndex.value(TIniName{name, name.size()}, nullptr);
}

qsizetype TMirkMemIniFile::FindKey(TSection& section, const QString& ident)
{
    // Keys hold line indexes, so they are rebuilt after a deletion shifts the lines; lines without
    // "=" never become keys.
    if (!section.KeysValid) {
        section.Keys.clear();
        section.Keys.reserve(qsizetype(section.Lines.size()));
        for (qsizetype i = 0; i < qsizetype(section.Lines.size()); ++i) {
            const TLine& line = section.Lines[i];
            if (line.NameLength >= 0)
                InsertFirst(section.Keys, TIniName{line.Text, line.NameLength}, i);
        }
        section.KeysValid = true;
    }
    return section.Keys.value(TIniName{ident, ident.size()}, -1);
}

QString TMirkMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def)
{
    TSection* found = FindSection(section);
    if (!found)
        return def;
    const qsizetype index = FindKey(*found, ident);
    if (index < 0)
        return def;
    const TLine& line = found->Lines[index];
    // The value is everything after the first "=": "Port=80" with NameLength 4 gives "80".
    return line.Text.mid(line.NameLength + 1);
}

void TMirkMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    TSection* found = FindSection(section);
    // Writing to a missing section creates it at the end of the file.
    if (!found)
        found = &AddSection(section);
    QString text;
    text.reserve(ident.size() + 1 + value.size());
    text.append(ident).append(u'=').append(value);
    // The key of the line is what precedes its first "=", even when Ident holds one.
    const qsizetype nameLength = text.indexOf(u'=');
    const qsizetype index = FindKey(*found, ident);
    if (index >= 0) {
        // An existing key is replaced in place, keeping its position in the file; its entry in
        // Keys still holds the right index.
        found->Lines[index] = {std::move(text), nameLength};
        return;
    }
    // A new key goes to the end of the section. FindKey has just made Keys current, so adding this
    // one entry keeps it current.
    found->Lines.push_back({text, nameLength});
    InsertFirst(found->Keys, TIniName{std::move(text), nameLength}, qsizetype(found->Lines.size()) - 1);
}

void TMirkMemIniFile::ReadSection(const QString& section, QStringList& strings)
{
    // Lines without "=" give an empty name, so Strings has one item per line, not one per key.
    ListLines(FindSection(section), strings,
              [](const TLine& line) { return line.NameLength < 0 ? QString() : line.Text.left(line.NameLength); });
}

void TMirkMemIniFile::ReadSections(QStringList& strings)
{
    strings.clear();
    strings.reserve(qsizetype(FSections.size()));
    for (const auto& section : FSections)
        strings.append(section->Name);
}

void TMirkMemIniFile::ReadSectionValues(const QString& section, QStringList& strings)
{
    ListLines(FindSection(section), strings, [](const TLine& line) { return line.Text; });
}

void TMirkMemIniFile::EraseSection(const QString& section)
{
    TSection* found = FindSection(section);
    if (!found)
        return;
    // The pointer from the index is mapped back to the section's place in the list.
    const auto at = std::find_if(FSections.begin(), FSections.end(), [&](const auto& s) { return s.get() == found; });
    const TIniName key{found->Name, found->Name.size()};
    // A later section of the same name now answers the lookups.
    const auto next = std::find_if(at + 1, FSections.end(), [&](const auto& s) {
        return TIniName{s->Name, s->Name.size()} == key;
    });
    // The index is corrected before the erase, while the section still exists; the erase then
    // destroys it.
    if (next != FSections.end())
        FSectionIndex.insert(key, next->get());
    else
        FSectionIndex.remove(key);
    FSections.erase(at);
}

void TMirkMemIniFile::DeleteKey(const QString& section, const QString& ident)
{
    TSection* found = FindSection(section);
    if (!found)
        return;
    const qsizetype index = FindKey(*found, ident);
    if (index < 0)
        return;
    // Later lines move up by one, so the key index is marked stale rather than patched.
    found->Lines.erase(found->Lines.begin() + index);
    found->KeysValid = false;
}

template <class F>
void TMirkMemIniFile::ForEachTextLine(F&& add) const
{
    for (const auto& section : FSections) {
        add(QStringLiteral("[") + section->Name + u']');
        for (const TLine& line : section->Lines)
            add(line.Text);
        add(QString());
    }
}

void TMirkMemIniFile::GetStrings(QStringList& list) const
{
    ForEachTextLine([&](const QString& line) { list.append(line); });
}

void TMirkMemIniFile::SetStrings(const QStringList& list)
{
    Clear();
    // Same lazy index as Parse; each list item is taken as one line, with no further splitting at
    // breaks.
    FSectionIndexValid = false;
    TSection* current = nullptr;
    for (const QString& line : list)
        ParseLine(line, current);
    // Content set explicitly replaces whatever the unread file held, so saving is allowed again.
    FLoadFailed = false;
}

QString TMirkMemIniFile::BuildText() const
{
    qsizetype size = 0;
    // A first pass counts the characters plus 2 for each CR LF, so the second pass appends into
    // one reserved buffer.
    ForEachTextLine([&](const QString& line) { size += line.size() + 2; });
    QString text;
    text.reserve(size);
    ForEachTextLine([&](const QString& line) { text.append(line).append(u"\r\n"); });
    return text;
}

void TMirkMemIniFile::SaveOnce()
{
    // Refused only while the file still exists; if it has gone, writing loses nothing.
    if (FLoadFailed && FileExists(FileName()))
        throw Exception(QString::fromUtf8(UnreadFile));
    // An encoding never set, as for an unmarked file opened without one, means ANSI; the chosen
    // encoding's mark leads the bytes.
    const TEncoding* encoding = FEncoding ? FEncoding : TEncoding::ANSI();
    WriteFileAtomic(FileName(), encoding->GetPreamble() + encoding->GetBytes(BuildText()), PrivateFile(),
                    ReplaceLink());
}

void TMirkMemIniFile::UpdateFile()
{
    // Cleared first so every way out except success leaves it false.
    FLastSaveOk = false;
    for (;;) {
        try {
            SaveOnce();
            FLastSaveOk = true;
            return;
        } catch (const Exception& e) {
            // Cancel returns with LastSaveOk false, and the exception goes no further.
            if (!AskRetry(SaveFailed, FileName(), e))
                return;
        }
    }
}
