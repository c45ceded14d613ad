/*
 * Exercises TMirkMemIniFile, a store that holds INI sections in memory, through Google Test. Each
 * test builds a store from a file path, from an empty QString for a store with no file, or from
 * SetStrings. It reads and writes through the section and key calls, then calls UpdateFile and
 * compares the bytes on disk, read back with ReadAll, against the expected bytes.
 * TScriptedMessageBoxes and TActingMessageBoxes take the place of the real message boxes: an
 * Answers callback runs when a box appears and may change the file system before it returns a
 * button, which drives the retry and cancel paths of loading and saving. The helpers at the top
 * wrap the read calls that fill a list and build the expected error texts.
 */
#include "foundation/MirkMemIni.h"
#include "platform/AnsiCodec.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"
#include "tests/common/ActingMessageBoxes.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <csignal>
#include <ostream>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// QByteArray(const char*) stops at the first zero byte, so byte strings that hold a zero byte
// would need the constructor that takes a length.
QByteArray B(const char* s)
{
    return QByteArray(s);
}

QByteArray Utf16LE(const QString& text)
{
    // Builds the bytes the store is expected to write for TEncoding::Unicode(): the little-endian
    // mark followed by the text encoded by that same encoding.
    return QByteArray("\xFF\xFE", 2) + TEncoding::Unicode()->GetBytes(text);
}

// The list starts empty, so it holds only what ReadSection adds; returning it by value lets
// EXPECT_EQ compare it directly against a QStringList literal.
QStringList Section(TMirkMemIniFile& ini, const QString& name)
{
    QStringList names;
    ini.ReadSection(name, names);
    return names;
}

QStringList SectionValues(TMirkMemIniFile& ini, const QString& name)
{
    QStringList lines;
    ini.ReadSectionValues(name, lines);
    return lines;
}

QStringList Sections(TMirkMemIniFile& ini)
{
    QStringList names;
    ini.ReadSections(names);
    return names;
}

QString ReadFailedText(const QString& path)
{
    // Expected opening of the load-failure box; the tests append the system's own error text after
    // it.
    return U("Fehler beim Lesen der Einstellungs-Datei \"") + path +
           U("\".\r\n\r\nACHTUNG: Wenn Sie diese Meldung schließen oder Abbrechen wählen, werden Ihre "
             "Programm-Einstellungen auf den *Auslieferungszustand* zurückgesetzt.\r\n\r\n");
}

QString SaveFailedText(const QString& path)
{
    // Differs from the load text by the quoted "Abbrechen" and by warning that settings will not
    // be saved rather than reset.
    return U("Fehler beim Speichern der Einstellungs-Datei \"") + path +
           U("\".\r\n\r\nACHTUNG: Wenn Sie diese Meldung schließen oder \"Abbrechen\" wählen, werden Ihre "
             "Programm-Einstellungen nicht gespeichert.\r\n\r\n");
}

// A file that exists but cannot be read, even by root: the process's own memory map
// at address 0.
QString UnreadableFile(const TTestDir& dir, const QString& name)
{
    const QString path = dir.File(name);
    // EXPECT rather than ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value; if the link fails, later expectations on the load fail instead.
    EXPECT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), path));
    return path;
}

void MakeReadable(const QString& path, const QByteArray& bytes)
{
    // Removing the link first makes the open below create a plain file in its place instead of
    // writing through the link.
    QFile::remove(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

TEST(MirkMemIni, ReadsTheDocumentedExample)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    // Blanks around the name and the value are trimmed, "y" has no "=", and both the comment and
    // the blank line are dropped.
    const QString path = dir.Write(QStringLiteral("a.ini"), B("[A]\r\n   x  =  1  \r\ny\r\n; comment\r\n\r\n"));
    TMirkMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(U("A"), U("x"), U("d")), U("1"));
    // ReadSection lists the text before "=", so the line "y" gives an empty name, while
    // ReadSectionValues keeps it whole.
    EXPECT_EQ(Section(ini, U("A")), QStringList({U("x"), U("")}));
    EXPECT_EQ(SectionValues(ini, U("A")), QStringList({U("x=1"), U("y")}));
    ini.UpdateFile();
    EXPECT_TRUE(ini.LastSaveOk());
    // Saving rewrites in the fixed layout: no blanks around "=", no comments, CRLF after every
    // line and one empty line closing each section.
    EXPECT_EQ(ReadAll(path), B("[A]\r\nx=1\r\ny\r\n\r\n"));
    // When load and save both succeed, no box is shown.
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkMemIni, LoadedTextIsSavedInTheCanonicalLayout)
{
    // In the cases below only ";" starts a comment, so "#x" survives; lines before the first
    // header are dropped; "[a]" after "[A]" stays a section of its own; and a file that is empty
    // or holds only comments saves as zero bytes, with no closing empty line.
    const struct {
        const char* name;
        const char* file;
        const char* saved;
    } cases[] = {
        {"lines before the first header and comments vanish",
         "junk\r\nk=v\r\n[S]\r\na=1\r\n;c=1\r\n  ; indented comment\r\n#x\r\n", "[S]\r\na=1\r\n#x\r\n\r\n"},
        {"lone CR and lone LF end lines too", "[S]\ra=1\nb=2\r\n\n\rc=3", "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n"},
        {"blanks, tabs and control characters are trimmed", "\t[ S ]\x01\r\n\t k \t= \tv w\t\r\n",
         "[S]\r\nk=v w\r\n\r\n"},
        {"the value keeps every further =", "[S]\r\nk = a = b\r\n", "[S]\r\nk=a = b\r\n\r\n"},
        {"an empty section name", "[]\r\nk=1\r\n", "[]\r\nk=1\r\n\r\n"},
        {"a half header is an ordinary line", "[S]\r\n[T\r\nT]\r\n", "[S]\r\n[T\r\nT]\r\n\r\n"},
        {"a line of only = has an empty name and value", "[S]\r\n=\r\n= v\r\n", "[S]\r\n=\r\n=v\r\n\r\n"},
        {"a repeated header makes a second section", "[A]\r\nx=1\r\n[B]\r\n[a]\r\nx=2\r\n",
         "[A]\r\nx=1\r\n\r\n[B]\r\n\r\n[a]\r\nx=2\r\n\r\n"},
        {"an empty file", "", ""},
        {"only comments", ";a\r\n;b\r\n", ""},
        {"a header with brackets inside", "[[x]]\r\n", "[[x]]\r\n\r\n"},
    };
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    for (const auto& c : cases) {
        const QString path = dir.Write(QStringLiteral("t.ini"), B(c.file));
        // A new store for each case, so nothing is carried over from the previous file.
        TMirkMemIniFile ini(path);
        ini.UpdateFile();
        EXPECT_EQ(ReadAll(path), B(c.saved)) << c.name;
        QStringList lines;
        ini.GetStrings(lines);
        // GetStrings yields lines without terminators, so they are joined with CRLF and given a
        // final CRLF unless empty, to match the file, where every line ends with CRLF.
        EXPECT_EQ(lines.join(U("\r\n")) + (lines.isEmpty() ? U("") : U("\r\n")), U(c.saved)) << c.name;
    }
}

TEST(MirkMemIni, SectionsAndKeysIgnoreCase)
{
    // An empty path gives a store that is only used in memory; this test never saves it.
    TMirkMemIniFile ini(QString{});
    ini.WriteString(U("Settings"), U("Name"), U("a"));
    EXPECT_EQ(ini.ReadString(U("SETTINGS"), U("NAME"), U("d")), U("a"));
    // Writing under differently cased names updates the existing line and takes the new key
    // spelling, while the header keeps its first spelling, as Sections shows.
    ini.WriteString(U("SETTINGS"), U("NAME"), U("b"));
    EXPECT_EQ(SectionValues(ini, U("settings")), QStringList({U("NAME=b")}));
    EXPECT_EQ(Sections(ini), QStringList({U("Settings")}));

    // Names match when they match after UpperText, whether ASCII or not.
    const struct {
        // The cases: "ß" does not match "SS" and "ä" does not match "a"; a trailing blank is not
        // trimmed on lookup, so "a " misses; the empty name finds itself.
        const char* written;
        const char* read;
        bool found;
    } names[] = {
        {"Größe", "GRÖßE", true},    {"Äpfel", "äPFEL", true}, {"ı", "i", true},   {"K", "k", true},
        {"Größe", "GROESSE", false}, {"ä", "a", false},        {"a", "a ", false}, {"", "", true},
    };
    for (const auto& n : names) {
        // Each pair gets its own store, so one case's key cannot answer another case's lookup.
        TMirkMemIniFile store(QString{});
        store.WriteString(U(n.written), U(n.written), U("v"));
        EXPECT_EQ(store.ReadString(U(n.read), U(n.read), U("d")), U(n.found ? "v" : "d")) << n.written;
    }
}

TEST(MirkMemIni, ReadsAndWritesInMemory)
{
    TMirkMemIniFile ini(QString{});
    EXPECT_EQ(ini.ReadString(U("A"), U("x"), U("def")), U("def"));
    ini.WriteString(U("A"), U("x"), U("1"));
    ini.WriteString(U("B"), U("y"), U("2"));
    ini.WriteString(U("A"), U("z"), U(""));
    ini.WriteString(U("A"), U("x"), U(" 3 "));  // replaced in its place, not trimmed
    // Keys are added to their section in the order written, and z keeps its empty value.
    EXPECT_EQ(SectionValues(ini, U("A")), QStringList({U("x= 3 "), U("z=")}));
    EXPECT_EQ(ini.ReadString(U("A"), U("z"), U("def")), U(""));
    // The key is matched ignoring case, and an empty value still counts as existing.
    EXPECT_TRUE(ini.ValueExists(U("A"), U("Z")));
    EXPECT_FALSE(ini.ValueExists(U("A"), U("w")));
    EXPECT_FALSE(ini.ValueExists(U("C"), U("x")));
    EXPECT_EQ(Sections(ini), QStringList({U("A"), U("B")}));

    // An identifier holding "=": the line's key is the text before its first "=".
    ini.WriteString(U("B"), U("k=l"), U("m"));
    // The stored line "k=l=m" splits at its first "=", so key k reads "l=m" and the name "k=l" can
    // never be found again.
    EXPECT_EQ(ini.ReadString(U("B"), U("k"), U("d")), U("l=m"));
    EXPECT_EQ(ini.ReadString(U("B"), U("k=l"), U("d")), U("d"));
    EXPECT_EQ(Section(ini, U("B")), QStringList({U("y"), U("k")}));
}

TEST(MirkMemIni, RepeatedSectionsAndKeysAnswerWithTheFirst)
{
    TMirkMemIniFile ini(QString{});
    // Parsed as a file would be: x appears twice in A, and "[a]" forms a third section despite
    // matching "A" when case is ignored.
    ini.SetStrings({U("[A]"), U("x=1"), U("x=2"), U("[B]"), U("[a]"), U("x=3"), U("w=4")});
    EXPECT_EQ(ini.ReadString(U("A"), U("x"), U("d")), U("1"));
    // w lies in the later "[a]" section; lookups use only the first section that matches, so w
    // stays hidden until A is erased.
    EXPECT_EQ(ini.ReadString(U("A"), U("w"), U("d")), U("d"));
    EXPECT_EQ(Sections(ini), QStringList({U("A"), U("B"), U("a")}));

    ini.WriteString(U("a"), U("X"), U("9"));  // replaces the first line of the first section
    EXPECT_EQ(SectionValues(ini, U("A")), QStringList({U("X=9"), U("x=2")}));
    // DeleteKey removes only the first matching line, now "X=9", so the second x answers.
    ini.DeleteKey(U("A"), U("x"));
    EXPECT_EQ(ini.ReadString(U("A"), U("x"), U("d")), U("2"));

    // Only the first "A" section goes; the former "[a]" then answers for A, which makes w visible.
    ini.EraseSection(U("A"));
    EXPECT_EQ(Sections(ini), QStringList({U("B"), U("a")}));
    EXPECT_EQ(ini.ReadString(U("A"), U("w"), U("d")), U("4"));
    ini.EraseSection(U("A"));
    EXPECT_EQ(Sections(ini), QStringList({U("B")}));
    // A section created by WriteString is added after all existing ones.
    ini.WriteString(U("A"), U("n"), U("1"));
    EXPECT_EQ(Sections(ini), QStringList({U("B"), U("A")}));
}

TEST(MirkMemIni, DeletingKeysAndErasingSections)
{
    TMirkMemIniFile ini(QString{});
    // "raw" has no "=" and is kept as a line of A.
    ini.SetStrings({U("[A]"), U("x=1"), U("raw"), U("[B]"), U("y=2")});
    // Deleting a missing key, or a key in a missing section, and erasing a missing section all
    // leave the content unchanged.
    ini.DeleteKey(U("A"), U("missing"));
    ini.DeleteKey(U("C"), U("x"));
    ini.EraseSection(U("C"));
    // The case-insensitive match removes "x=1" and leaves only "raw".
    ini.DeleteKey(U("A"), U("X"));
    EXPECT_EQ(SectionValues(ini, U("A")), QStringList({U("raw")}));
    ini.DeleteKey(U("B"), U("y"));
    // An emptied section stays and is saved, but counts as not existing.
    EXPECT_FALSE(ini.SectionExists(U("B")));
    // A still exists because "raw" counts as content.
    EXPECT_TRUE(ini.SectionExists(U("A")));
    // GetStrings appends after what the list already holds; each section, even an empty one, is
    // followed by an empty line.
    QStringList lines{U("before")};
    ini.GetStrings(lines);
    EXPECT_EQ(lines, QStringList({U("before"), U("[A]"), U("raw"), U(""), U("[B]"), U("")}));

    // Clear drops every section.
    ini.Clear();
    EXPECT_TRUE(Sections(ini).isEmpty());
    EXPECT_EQ(ini.ReadString(U("A"), U("x"), U("d")), U("d"));
}

TEST(MirkMemIni, ReadSectionsOfASectionListsItAndThoseBeginningWithIt)
{
    TMirkMemIniFile ini(QString{});
    ini.SetStrings({U("[Main]"), U("[main\\Sub]"), U("[Other]"), U("[Main\\Sub\\Deep]")});
    QStringList found{U("kept")};
    // Matching ignores case, results come in file order, "[Other]" is left out, and the list's
    // earlier item is kept.
    ini.ReadSections(U("MAIN"), found);
    EXPECT_EQ(found, QStringList({U("kept"), U("Main"), U("main\\Sub"), U("Main\\Sub\\Deep")}));
}

TEST(MirkMemIni, TypedValuesOfTheBaseClass)
{
    TMirkMemIniFile ini(QString{});
    // Decimal, "0x" and "$" hex and leading blanks parse, but trailing blanks, letters, the empty
    // text and values beyond int give the default; "0xFFFFFFFF" reads as -1. In every row the
    // ReadBool result equals value != 0.
    const struct {
        const char* text;
        int def;
        int value;
        bool flag;
    } ints[] = {
        {"12", 7, 12, true}, {"-3", 7, -3, true},        {"0x1F", 7, 31, true},       {"$10", 7, 16, true},
        {" 5", 7, 5, true},  {"5 ", 7, 7, true},         {"abc", 7, 7, true},         {"", 1, 1, true},
        {"0", 1, 0, false},  {"2147483648", 7, 7, true}, {"0xFFFFFFFF", 7, -1, true},
    };
    for (const auto& c : ints) {
        // The same key is rewritten each time, so each case reads only its own text.
        ini.WriteString(U("T"), U("k"), U(c.text));
        EXPECT_EQ(ini.ReadInteger(U("T"), U("k"), c.def), c.value) << c.text;
        EXPECT_EQ(ini.ReadBool(U("T"), U("k"), c.def != 0), c.flag) << c.text;
    }
    // WriteBool stores true as "1" and WriteInteger stores plain decimal.
    ini.WriteBool(U("T"), U("b"), true);
    ini.WriteInteger(U("T"), U("i"), -42);
    EXPECT_EQ(ini.ReadString(U("T"), U("b"), U("")), U("1"));
    EXPECT_EQ(ini.ReadString(U("T"), U("i"), U("")), U("-42"));

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // The write leaves the position at the end, yet both bytes are stored as hex, two uppercase
    // digits per byte.
    stream.write(QByteArray("\x01\xAB", 2));
    ini.WriteBinaryStream(U("T"), U("s"), stream);
    EXPECT_EQ(ini.ReadString(U("T"), U("s"), U("")), U("01AB"));
    QBuffer back;
    back.open(QIODevice::ReadWrite);
    // ReadBinaryStream returns the number of bytes it wrote back, here 2.
    EXPECT_EQ(ini.ReadBinaryStream(U("T"), U("s"), back), 2);
    EXPECT_EQ(back.data(), QByteArray("\x01\xAB", 2));

    // Stored as day.month.year with a four-digit year, followed by hours, minutes and seconds,
    // each two digits.
    ini.WriteDateTime(U("T"), U("d"), EncodeDate(2023, 11, 21) + EncodeTime(14, 5, 9, 0));
    EXPECT_EQ(ini.ReadString(U("T"), U("d"), U("")), U("21.11.2023 14:05:09"));
    EXPECT_EQ(ini.ReadDateTime(U("T"), U("d"), 0), EncodeDate(2023, 11, 21) + EncodeTime(14, 5, 9, 0));
    // A value with a time part does not parse as a date, so the default -1 comes back.
    EXPECT_EQ(ini.ReadDate(U("T"), U("d"), -1), -1);
    ini.WriteDate(U("T"), U("d"), EncodeDate(2023, 1, 2));
    EXPECT_EQ(ini.ReadString(U("T"), U("d"), U("")), U("02.01.2023"));
    EXPECT_EQ(ini.ReadDate(U("T"), U("d"), 0), EncodeDate(2023, 1, 2));
    ini.WriteFloat(U("T"), U("f"), 2.5);
    // Floats are written with a comma as the decimal separator, and reading parses that form back
    // to 2.5.
    EXPECT_EQ(ini.ReadString(U("T"), U("f"), U("")), U("2,5"));
    EXPECT_EQ(ini.ReadFloat(U("T"), U("f"), 0), 2.5);
}

TEST(MirkMemIni, EncodingsAndByteOrderMarks)
{
    // ansi holds the same text in the single-byte code page that StringToAnsi writes; the saved
    // form adds the empty line that closes the section.
    const QString text = U("[Ä]\r\nk=äö€\r\n");
    const QByteArray ansi = B("[\xC4]\r\nk=\xE4\xF6\x80\r\n");
    const QByteArray utf8 = B("\xEF\xBB\xBF") + text.toUtf8();
    const QByteArray utf16le = Utf16LE(text);
    const QByteArray utf16be = B("\xFE\xFF") + TEncoding::BigEndianUnicode()->GetBytes(text);
    const QString saved = U("[Ä]\r\nk=äö€\r\n\r\n");
    // given is the encoding passed to the constructor, kept is what Encoding() reports after
    // loading, and written is the expected file. With no encoding given and no mark, Encoding()
    // stays null and saving writes ANSI; a mark sets the encoding; an unmarked file given Unicode
    // still reads correctly and saves as UTF-16LE.
    const struct {
        const char* name;
        const TEncoding* given;
        QByteArray file;
        const TEncoding* kept;
        QByteArray written;
    } cases[] = {
        {"ANSI without encoding stays ANSI", nullptr, ansi, nullptr, StringToAnsi(saved)},
        {"UTF-8 mark", nullptr, utf8, TEncoding::UTF8(), B("\xEF\xBB\xBF") + saved.toUtf8()},
        {"UTF-16LE mark", nullptr, utf16le, TEncoding::Unicode(), Utf16LE(saved)},
        {"UTF-16BE mark", nullptr, utf16be, TEncoding::BigEndianUnicode(),
         B("\xFE\xFF") + TEncoding::BigEndianUnicode()->GetBytes(saved)},
        {"ANSI read as Unicode is written back as UTF-16LE", TEncoding::Unicode(), ansi, TEncoding::Unicode(),
         Utf16LE(saved)},
        {"UTF-16LE read as Unicode", TEncoding::Unicode(), utf16le, TEncoding::Unicode(), Utf16LE(saved)},
        {"ANSI format keeps ANSI", TEncoding::ANSI(), ansi, TEncoding::ANSI(), StringToAnsi(saved)},
        {"UTF-8 read as UTF-8", TEncoding::UTF8(), utf8, TEncoding::UTF8(), B("\xEF\xBB\xBF") + saved.toUtf8()},
        // Written on Linux: UTF-8 without a mark is read as UTF-8, written as configured.
        {"unmarked UTF-8 is written back as ANSI", nullptr, text.toUtf8(), nullptr, StringToAnsi(saved)},
        {"unmarked UTF-8 in the ANSI format", TEncoding::ANSI(), text.toUtf8(), TEncoding::ANSI(), StringToAnsi(saved)},
        {"unmarked UTF-8 in the Unicode format", TEncoding::Unicode(), text.toUtf8(), TEncoding::Unicode(),
         Utf16LE(saved)},
    };
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    for (const auto& c : cases) {
        const QString path = dir.Write(QStringLiteral("e.ini"), c.file);
        TMirkMemIniFile ini(path, c.given);
        EXPECT_EQ(ini.Encoding(), c.kept) << c.name;
        // Looking up "ä" and "K" against "[Ä]" and "k" checks both the decoding and
        // case-insensitive matching of non-ASCII letters.
        EXPECT_EQ(ini.ReadString(U("ä"), U("K"), U("d")), U("äö€")) << c.name;
        ini.UpdateFile();
        EXPECT_EQ(ReadAll(path), c.written) << c.name;
    }
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkMemIni, AForeignMarkSpoilsTheFirstHeader)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    const QString path = dir.Write(QStringLiteral("u.ini"), B("\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\nm=2\r\n"));
    TMirkMemIniFile ini(path, TEncoding::Unicode());
    // Read as Unicode, the UTF-8 mark stays in front of "[A]", so that line is no header; A and
    // its key fall with the text before the first header and are lost on save.
    EXPECT_EQ(Sections(ini), QStringList({U("B")}));
    ini.UpdateFile();
    EXPECT_EQ(ReadAll(path), Utf16LE(U("[B]\r\nm=2\r\n\r\n")));
}

TEST(MirkMemIni, CharactersOutsideTheAnsiCodePageBecomeQuestionMarks)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("q.ini"));
    TMirkMemIniFile ini(path);
    ini.WriteString(U("S"), U("k"), U("α€"));
    ini.UpdateFile();
    // α is outside the code page and is written as "?", while € is written as its code-page byte.
    EXPECT_EQ(ReadAll(path), B("[S]\r\nk=?\x80\r\n\r\n"));
}

TEST(MirkMemIni, MissingFileStartsEmptyAndIsCreatedOnSave)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("new.ini"));
    {
        // A missing file is not a failure: the store starts empty and no box appears.
        TMirkMemIniFile ini(path, TEncoding::Unicode());
        EXPECT_TRUE(Sections(ini).isEmpty());
        EXPECT_FALSE(ini.LoadFailed());
        ini.UpdateFile();
        EXPECT_EQ(ReadAll(path), B("\xFF\xFE"));  // no sections: only the mark
    }
    {
        TMirkMemIniFile ini(path, TEncoding::Unicode());
        ini.WriteString(U("S"), U("k"), U("v"));
        ini.UpdateFile();
    }
    {
        // A store with no encoding and no sections still creates the file, with no bytes at all.
        TMirkMemIniFile ini(dir.File(QStringLiteral("ansi.ini")));
        ini.UpdateFile();
        EXPECT_TRUE(QFileInfo::exists(dir.File(QStringLiteral("ansi.ini"))));
        EXPECT_EQ(ReadAll(dir.File(QStringLiteral("ansi.ini"))), QByteArray());
    }
    // Opened with no encoding, the mark written above is found and the key is matched ignoring
    // case.
    TMirkMemIniFile ini(path);
    EXPECT_EQ(ini.ReadString(U("s"), U("K"), U("d")), U("v"));
    EXPECT_TRUE(boxes.Shown.isEmpty());
    // Nothing is left behind in the folder but the two files.
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

TEST(MirkMemIni, ReadFailureRetryLoadsAgain)
{
    TTestDir dir;
    // Loading fails on this file, so the constructor shows the read-error box.
    const QString path = UnreadableFile(dir, QStringLiteral("r.ini"));
    TActingMessageBoxes boxes;
    // The callback makes the file readable before choosing Retry, so the constructor's second load
    // succeeds.
    boxes.Answers.append([&] {
        MakeReadable(path, Utf16LE(U("[S]\r\nk=v\r\n")));
        return int(mrRetry);
    });
    TMirkMemIniFile ini(path);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbCancel | mbRetry));
    // The box text is the fixed prefix followed by the system's description of the read error.
    EXPECT_EQ(boxes.Shown[0].Text,
              ReadFailedText(path) + U("Datei \"") + path +
                  U("\" kann nicht gelesen werden. Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht "
                    "ausgeführt werden"));
    EXPECT_FALSE(ini.LoadFailed());
    // The encoding comes from the mark found on the retry, even though none was given.
    EXPECT_EQ(ini.Encoding(), TEncoding::Unicode());
    EXPECT_EQ(ini.ReadString(U("S"), U("k"), U("d")), U("v"));
}

TEST(MirkMemIni, CancelledReadNeverLetsASaveOverwriteTheUnreadFile)
{
    TTestDir dir;
    const QString path = UnreadableFile(dir, QStringLiteral("c.ini"));
    TActingMessageBoxes boxes;
    boxes.Answers.append([] { return int(mrCancel); });
    // Cancel leaves the store empty and sets LoadFailed, which later guards saving.
    TMirkMemIniFile ini(path, TEncoding::Unicode());
    EXPECT_TRUE(ini.LoadFailed());
    EXPECT_TRUE(Sections(ini).isEmpty());
    EXPECT_EQ(ini.Encoding(), TEncoding::Unicode());  // the given encoding holds after a failure

    // The file becomes readable later: its content must survive the save of the defaults.
    const QByteArray original = Utf16LE(U("[S]\r\nk=precious\r\n"));
    MakeReadable(path, original);
    // Shown[0] was the load box; the save is refused twice, once for Retry and once for the final
    // Cancel, giving three boxes in all.
    ini.WriteString(U("S"), U("k"), U("default"));
    boxes.Answers.append([] { return int(mrRetry); });
    boxes.Answers.append([] { return int(mrCancel); });
    ini.UpdateFile();
    ASSERT_EQ(boxes.Shown.size(), 3);
    EXPECT_EQ(boxes.Shown[1].Text,
              SaveFailedText(path) +
                  U("Die Datei konnte beim Laden nicht gelesen werden; sie wird nicht überschrieben, damit "
                    "ihr Inhalt erhalten bleibt."));
    // Retry repeats the same refusal while the unread file still exists.
    EXPECT_EQ(boxes.Shown[2].Text, boxes.Shown[1].Text);
    EXPECT_FALSE(ini.LastSaveOk());
    EXPECT_EQ(ReadAll(path), original);
    // The refused save leaves memory unchanged.
    EXPECT_EQ(ini.ReadString(U("S"), U("k"), U("d")), U("default"));

    // Once the file is gone there is nothing to lose: Retry saves.
    boxes.Answers.append([&] {
        QFile::remove(path);
        return int(mrRetry);
    });
    ini.UpdateFile();
    EXPECT_TRUE(ini.LastSaveOk());
    EXPECT_EQ(ReadAll(path), Utf16LE(U("[S]\r\nk=default\r\n\r\n")));
}

TEST(MirkMemIni, ContentSetOnPurposeMaySaveOverAnUnreadFile)
{
    TTestDir dir;
    const QString path = UnreadableFile(dir, QStringLiteral("s.ini"));
    TActingMessageBoxes boxes;
    boxes.Answers.append([] { return int(mrCancel); });
    TMirkMemIniFile ini(path);
    MakeReadable(path, B("[Old]\r\n"));
    // SetStrings clears LoadFailed, so the save replaces the file without asking again.
    ini.SetStrings({U("[New]"), U("k=1")});
    EXPECT_FALSE(ini.LoadFailed());
    ini.UpdateFile();
    // Only the load box was shown.
    EXPECT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(ReadAll(path), B("[New]\r\nk=1\r\n\r\n"));
}

TEST(MirkMemIni, SaveFailureCancelAndRetry)
{
    TTestDir dir;
    const QString folder = dir.File(QStringLiteral("later"));
    // The folder does not exist yet, so creating the file fails.
    const QString path = folder + QStringLiteral("/x.ini");
    TActingMessageBoxes boxes;
    TMirkMemIniFile ini(path);
    ini.WriteString(U("S"), U("k"), U("v"));

    boxes.Answers.append([] { return int(mrCancel); });
    ini.UpdateFile();
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbCancel | mbRetry));
    EXPECT_EQ(boxes.Shown[0].Text, SaveFailedText(path) + U("Datei \"") + path +
                                       U("\" kann nicht erstellt werden. Das System kann die angegebene "
                                         "Datei nicht finden"));
    EXPECT_FALSE(ini.LastSaveOk());
    // A failed save keeps the values in memory.
    EXPECT_EQ(ini.ReadString(U("S"), U("k"), U("d")), U("v"));

    // The callback creates the folder before choosing Retry, so the second attempt succeeds with
    // one more box.
    boxes.Answers.append([&] {
        QDir().mkpath(folder);
        return int(mrRetry);
    });
    ini.UpdateFile();
    EXPECT_EQ(boxes.Shown.size(), 2);
    EXPECT_TRUE(ini.LastSaveOk());
    EXPECT_EQ(ReadAll(path), B("[S]\r\nk=v\r\n\r\n"));
}

TEST(MirkMemIni, AFailedWriteLeavesTheOldFileWhole)
{
    TTestDir dir;
    const QByteArray old = B("[S]\r\nk=old\r\n\r\n");
    const QString path = dir.Write(QStringLiteral("big.ini"), old);
    TActingMessageBoxes boxes;
    TMirkMemIniFile ini(path);
    // 2000 lines of this length make the saved file far larger than the 4096-byte limit set below.
    for (int i = 0; i < 2000; ++i)
        ini.WriteString(U("S"), QStringLiteral("Key%1").arg(i), U("a value that makes the file large"));

    // A file-size limit makes the write fail part-way, as a full disk would.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit small = saved;
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    boxes.Answers.append([] { return int(mrCancel); });
    ini.UpdateFile();
    // Limit and signal handler are restored before any ASSERT can return early, so later tests are
    // not affected.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(SaveFailedText(path) + U("Datei \"") + path +
                                               U("\" kann nicht geschrieben werden. ")));
    EXPECT_FALSE(ini.LastSaveOk());
    // The old content is intact, and no other file remains in the folder.
    EXPECT_EQ(ReadAll(path), old);
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({U("big.ini")}));
}

TEST(MirkMemIni, SavingKeepsPermissionsAndLinks)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    const QString real = dir.Write(QStringLiteral("real.ini"), B("[S]\r\n"));
    // An unusual mode, so the test can see whether saving keeps it.
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    const QString link = dir.File(QStringLiteral("link.ini"));
    ASSERT_TRUE(QFile::link(real, link));
    // The store is opened through the symbolic link, not through the real file.
    TMirkMemIniFile ini(link);
    ini.WriteString(U("S"), U("k"), U("v"));
    ini.UpdateFile();
    // After saving, the link is still a link, the target holds the new content, and its mode is
    // unchanged.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), B("[S]\r\nk=v\r\n\r\n"));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(MirkMemIni, AFolderNamedLikeTheFileIsNotReadAndCannotBeReplaced)
{
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("folder.ini"));
    // A folder sits where the file should be.
    QDir().mkpath(path);
    TScriptedMessageBoxes boxes;
    TMirkMemIniFile ini(path);
    // Loading treats the folder like a missing file: no box and no load failure.
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_FALSE(ini.LoadFailed());
    // Queues Cancel as the answer to the save-error box that follows.
    boxes.Answer(mrCancel);
    ini.UpdateFile();
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_TRUE(boxes.Shown[0].Text.startsWith(SaveFailedText(path)));
    // The folder survives, and no file was created next to it.
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden).size(), 0);
}
