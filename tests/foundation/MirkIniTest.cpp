/*
 * Tests TMirkIni, one settings API over four back ends: Unicode and ANSI ini text files, XML files
 * and the registry. Parameterized suites run the same cases on all four back ends, or on the three
 * file ones. In them Target gives a registry key path or a file in the test folder, and Open
 * builds a fresh object, so an object opened after a save reads what the earlier one wrote.
 * Further cases cover when a save happens (only after a change, on UpdateFile or when freed unless
 * SaveAtFree is off), the boxes shown when a save fails, the XML element layout, loading from
 * streams and strings, the registry's DWORD values, and the refusal of XML nested too deeply.
 */
#include "foundation/MirkIni.h"

#include "foundation/MirkStrings.h"
#include "platform/AnsiCodec.h"
#include "platform/Exceptions.h"
#include "platform/Registry.h"
#include "platform/TextEncoding.h"
#include "tests/common/ActingMessageBoxes.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {
// Falls through to "?" for a value the switch does not name, since it has no default branch.
const char* FormatName(TMirkIniFormat format)
{
    switch (format) {
    case sifUnicode: return "Unicode";
    case sifXML: return "XML";
    case sifANSI: return "ANSI";
    case sifRegistry: return "Registry";
    }
    return "?";
}

// Lets each parameterized test name end in its back end's name.
std::string ParamName(const ::testing::TestParamInfo<TMirkIniFormat>& info)
{
    return FormatName(info.param);
}

// Each byte value 0 to 255 once, so a binary round trip covers every byte.
QByteArray AllBytes()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// Real files in a temporary folder, and both registry roots there too.
class MirkIni : public ::testing::Test {
protected:
    TTestDir Dir;
    // Follows Dir because it takes the folder to hold both registry roots.
    TTestRegistryRoots Roots{Dir};
};

class MirkIniFormats : public MirkIni, public ::testing::WithParamInterface<TMirkIniFormat> {
protected:
    bool IsRegistry() const { return GetParam() == sifRegistry; }
    // The registry gets a key path. XML gets a .xml file, and both text formats share
    // Settings.ini.
    QString Target() const
    {
        switch (GetParam()) {
        case sifRegistry: return U("Software\\Velmora\\MirkIniTest");
        case sifXML: return Dir.File(U("Settings.xml"));
        default: return Dir.File(U("Settings.ini"));
        }
    }
    // A new object each call, so a reopened object reads from storage and not from the old
    // object's memory.
    std::unique_ptr<TMirkIni> Open() const { return std::make_unique<TMirkIni>(Target(), GetParam()); }
};

// The formats that keep a file.
class MirkIniFiles : public MirkIniFormats {};

// Values of the platform's date-time type (literals: the encoder lives in another unit).
constexpr TDateTime Day = 45291;                  // 31 December 2023
// Seconds since midnight over seconds per day: 14·3600 + 5·60 + 9 = 50709.
constexpr TDateTime TimeOfDay = 50709.0 / 86400;  // 14:05:09
constexpr TDateTime Moment = 45251 + TimeOfDay;   // 21 November 2023 14:05:09

// Keys that are no valid XML names, or look like the replacement form, or clash with the
// layout's own names.
const char* const OddKeys[] = {".HasPrefix", "Key with blanks", "_x0041_", "7", "-3", "section", "a\\b", "Grüße:€"};
}  // namespace

INSTANTIATE_TEST_SUITE_P(AllBackEnds, MirkIniFormats, ::testing::Values(sifUnicode, sifXML, sifANSI, sifRegistry),
                         ParamName);
// The registry has no file, so the file cases run on three back ends only.
INSTANTIATE_TEST_SUITE_P(FileBackEnds, MirkIniFiles, ::testing::Values(sifUnicode, sifXML, sifANSI), ParamName);

TEST_P(MirkIniFormats, TypedValuesRoundTripAsTheSameTexts)
{
    {
        auto ini = Open();
        // An equals sign, quotes, a backslash and non-ASCII characters, which each back end must
        // store without change.
        ini->WriteString(U("Texte"), U("Name"), U("Grüße = \"zitiert\" \\ €"));
        ini->WriteString(U("Texte"), U("Leer"), QString());
        // Each odd key must survive every back end, including the XML name escaping.
        for (const char* key : OddKeys)
            ini->WriteString(U("Texte"), U(key), U("value of ") + U(key));
        ini->WriteInteger(U("Typed"), U("Int"), -42);
        ini->WriteBool(U("Typed"), U("True"), true);
        ini->WriteBool(U("Typed"), U("False"), false);
        // WriteDate keeps only the day, so the later read compares with Day alone.
        ini->WriteDate(U("Typed"), U("Date"), Day + TimeOfDay);
        ini->WriteDateTime(U("Typed"), U("DateTime"), Moment);
        ini->WriteTime(U("Typed"), U("Time"), TimeOfDay);
        // Floats are written with two decimals and a comma, so 3.14159 is stored as "3,14" and
        // reads back as 3.14.
        ini->WriteFloat(U("Typed"), U("Float"), 2.5);
        ini->WriteFloat(U("Typed"), U("Pi"), 3.14159);
        QByteArray bytes = AllBytes();
        QBuffer stream(&bytes);
        stream.open(QIODevice::ReadOnly);
        ini->WriteBinaryStream(U("Typed"), U("Stream"), stream);
        // The lookup below uses "a\\b" and "WIDTH", so section and key names are matched
        // regardless of case.
        ini->WriteString(U("A\\B"), U("Width"), U("10"));
        // Writing sets Changed, and UpdateFile clears it once the save succeeds.
        EXPECT_TRUE(ini->Changed);
        ini->UpdateFile();
        EXPECT_FALSE(ini->Changed);
    }

    auto ini = Open();
    const struct {
        const char* section;
        const char* key;
        const char* text;
    } stored[] = {
        {"Texte", "Name", "Grüße = \"zitiert\" \\ €"},
        {"Texte", "Leer", ""},
        {"Typed", "Int", "-42"},
        {"Typed", "True", "1"},
        {"Typed", "False", "0"},
        {"Typed", "Date", "2023-12-31"},
        {"Typed", "DateTime", "2023-11-21 14:05:09"},
        {"Typed", "Time", "14:05:09"},
        {"Typed", "Float", "2,50"},
        {"Typed", "Pi", "3,14"},
        {"a\\b", "WIDTH", "10"},
    };
    for (const auto& s : stored)
        EXPECT_EQ(ini->ReadString(U(s.section), U(s.key), U("<default>")), U(s.text)) << s.section << "/" << s.key;
    for (const char* key : OddKeys) {
        EXPECT_EQ(ini->ReadString(U("Texte"), U(key), U("<default>")), U("value of ") + U(key)) << key;
        // ValueExists also ignores the case of both names.
        EXPECT_TRUE(ini->ValueExists(U("TEXTE"), UpperText(U(key)))) << key;
    }
    // The stream is stored as base64 text, compared by prefix so a trailing line break does not
    // matter.
    EXPECT_TRUE(
        ini->ReadString(U("Typed"), U("Stream"), QString()).startsWith(QString::fromLatin1(AllBytes().toBase64())));

    EXPECT_EQ(ini->ReadInteger(U("Typed"), U("Int"), 0), -42);
    EXPECT_TRUE(ini->ReadBool(U("Typed"), U("True"), false));
    EXPECT_FALSE(ini->ReadBool(U("Typed"), U("False"), true));
    EXPECT_EQ(ini->ReadDate(U("Typed"), U("Date"), 0), Day);
    EXPECT_EQ(ini->ReadDateTime(U("Typed"), U("DateTime"), 0), Moment);
    EXPECT_EQ(ini->ReadTime(U("Typed"), U("Time"), 0), TimeOfDay);
    EXPECT_EQ(ini->ReadFloat(U("Typed"), U("Float"), 0), 2.5);
    EXPECT_EQ(ini->ReadFloat(U("Typed"), U("Pi"), 0), 3.14);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // Returns the number of bytes written into the stream.
    EXPECT_EQ(ini->ReadBinaryStream(U("Typed"), U("Stream"), stream), 256);
    EXPECT_EQ(stream.data(), AllBytes());

    // An empty key name never counts as existing.
    EXPECT_FALSE(ini->ValueExists(U("Texte"), QString()));
    EXPECT_TRUE(ini->SectionExists(U("A\\B")));
    EXPECT_FALSE(ini->SectionExists(U("Missing")));
    // Reads alone never set Changed.
    EXPECT_FALSE(ini->Changed);

    if (IsRegistry()) {
        // Every back end holds texts, the registry too.
        TRegistry reg(KEY_READ);
        // The typed integer was written to the registry as a string value, not as a DWORD.
        ASSERT_TRUE(reg.OpenKeyReadOnly(Target() + U("\\Typed")));
        EXPECT_EQ(reg.GetDataType(U("Int")), rdString);
    }
}

TEST_P(MirkIniFormats, MissingValuesGiveTheDefaults)
{
    auto ini = Open();
    const TDateTime def = Day + TimeOfDay;
    EXPECT_EQ(ini->ReadString(U("S"), U("K"), U("def")), U("def"));
    EXPECT_EQ(ini->ReadInteger(U("S"), U("K"), 17), 17);
    EXPECT_TRUE(ini->ReadBool(U("S"), U("K"), true));
    EXPECT_FALSE(ini->ReadBool(U("S"), U("K"), false));
    EXPECT_EQ(ini->ReadDate(U("S"), U("K"), def), Day);  // through the date text: the time goes
    // ReadDateTime gives the default back unchanged.
    EXPECT_EQ(ini->ReadDateTime(U("S"), U("K"), def), def);
    // ReadTime keeps only the time of day from the default.
    EXPECT_EQ(ini->ReadTime(U("S"), U("K"), def), TimeOfDay);
    EXPECT_EQ(ini->ReadFloat(U("S"), U("K"), 1.5), 1.5);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    // A missing stream writes nothing and returns 0.
    EXPECT_EQ(ini->ReadBinaryStream(U("S"), U("K"), stream), 0);
    EXPECT_FALSE(ini->Changed);
}

TEST_P(MirkIniFormats, StoredTextsAreReadByTheirRules)
{
    auto ini = Open();
    // ReadBool gives true only for the exact text 1 among these; any other stored text, even
    // empty, is false rather than the default. For floats the dot is taken as a thousands
    // separator, so "3.14" is 314 and "1.234,50" is 1234.5. Integers accept a $ hex form, so "$1F"
    // is 31.
    const struct {
        const char* text;
        int integer;    // default 7
        bool boolean;   // default true
        double number;  // default -1
    } cases[] = {
        {"1", 1, true, 1},       {"0", 0, false, 0},       {"true", 7, false, -1},
        {" 1", 1, false, 1},     {"12a", 7, false, -1},    {"1.234,50", 7, false, 1234.5},
        {"3.14", 7, false, 314}, {"-0,5", 7, false, -0.5}, {"$1F", 31, false, -1},
        {"", 7, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ini->WriteString(U("V"), U("K"), U(c.text));
        EXPECT_EQ(ini->ReadInteger(U("V"), U("K"), 7), c.integer);
        EXPECT_EQ(ini->ReadBool(U("V"), U("K"), true), c.boolean);
        EXPECT_EQ(ini->ReadFloat(U("V"), U("K"), -1), c.number);
    }

    // ReadDate accepts both day forms with or without a time. ReadDateTime needs a time with
    // seconds for the ISO form, and gives the day alone for "14:05". A negative entry marks an
    // expected EConvertError.
    const struct {
        const char* text;
        TDateTime date;      // ReadDate
        TDateTime dateTime;  // ReadDateTime
    } dates[] = {
        {"31.12.2023", Day, Day},
        {"2023-12-31", Day, -1},  // no time: the date-time pattern fails
        {"31.12.2023 14:05:09", Day, Day + TimeOfDay},
        {"31.12.2023 14:05", Day, Day},
        {"2023-12-31 14:05:09", Day, Day + TimeOfDay},
        {"2023-1", -1, -1},
        {"", -1, -1},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.text);
        ini->WriteString(U("V"), U("D"), U(d.text));
        if (d.date < 0) {
            EXPECT_THROW(ini->ReadDate(U("V"), U("D"), 0), EConvertError);
        } else {
            EXPECT_EQ(ini->ReadDate(U("V"), U("D"), 0), d.date);
        }
        if (d.dateTime < 0) {
            EXPECT_THROW(ini->ReadDateTime(U("V"), U("D"), 0), EConvertError);
        } else {
            EXPECT_EQ(ini->ReadDateTime(U("V"), U("D"), 0), d.dateTime);
        }
    }
    try {
        ini->WriteString(U("V"), U("D"), U("2023-1"));
        // The message names the expected form, so a user can correct the stored text.
        ini->ReadDate(U("V"), U("D"), 0);
        ADD_FAILURE() << "a date text of another form must raise";
    } catch (const EConvertError& e) {
        EXPECT_TRUE(e.Message().endsWith(U(" Erwartetes Format: YYYY-MM-DD"))) << e.Message().toStdString();
    }

    // Precision 0 rounds 2.7 to "3".
    ini->SetFloatPrecision(0);
    ini->WriteFloat(U("V"), U("F"), 2.7);
    EXPECT_EQ(ini->ReadString(U("V"), U("F"), QString()), U("3"));
    ini->SetFloatPrecision(3);
    ini->WriteFloat(U("V"), U("F"), -1234.5);
    // With precision 3 the output has no thousands separator and a comma decimal.
    EXPECT_EQ(ini->ReadString(U("V"), U("F"), QString()), U("-1234,500"));
    // Keeps the freed object from writing its test file or key.
    ini->SetSaveAtFree(false);
}

TEST_P(MirkIniFormats, ListingsErasingAndDeleting)
{
    auto ini = Open();
    ini->WriteString(U("Alpha"), U("One"), U("1"));
    ini->WriteString(U("Alpha"), U("Two"), U("2"));
    ini->WriteString(U("Beta"), U("Three"), U("3"));
    QStringList list;
    // Looked up in lower case, and keys come back in the order written.
    ini->ReadSection(U("alpha"), list);
    EXPECT_EQ(list, QStringList({U("One"), U("Two")}));
    ini->ReadSectionValues(U("Alpha"), list);
    EXPECT_EQ(list, QStringList({U("One=1"), U("Two=2")}));
    ini->ReadSections(list);
    EXPECT_EQ(list, QStringList({U("Alpha"), U("Beta")}));

    // Clears Changed first, so the checks after it show what DeleteKey itself sets.
    ini->UpdateFile();
    // The key is deleted although it is named in upper case.
    ini->DeleteKey(U("Alpha"), U("ONE"));
    EXPECT_TRUE(ini->Changed);
    EXPECT_FALSE(ini->ValueExists(U("Alpha"), U("One")));
    EXPECT_TRUE(ini->ValueExists(U("Alpha"), U("Two")));

    ini->UpdateFile();
    ini->EraseSection(U("Nothing here"));
    EXPECT_TRUE(ini->Changed);  // even when there was nothing to erase
    // Erasing takes every key of the section along with it.
    ini->EraseSection(U("BETA"));
    EXPECT_FALSE(ini->SectionExists(U("Beta")));
    EXPECT_EQ(ini->ReadString(U("Beta"), U("Three"), U("gone")), U("gone"));
    ini->ReadSections(list);
    EXPECT_EQ(list, QStringList({U("Alpha")}));
    ini->SetSaveAtFree(false);
}

TEST_P(MirkIniFiles, SavedOnRequestAndWhenFreedAfterAChange)
{
    const QString file = Target();
    {
        auto ini = Open();
        EXPECT_EQ(ini->ReadString(U("S"), U("K"), U("def")), U("def"));
    }
    // Reading alone never creates the file.
    EXPECT_FALSE(QFile::exists(file)) << "an unchanged object writes nothing";
    {
        auto ini = Open();
        ini->SetSaveAtFree(false);
        ini->WriteString(U("S"), U("K"), U("v"));
    }
    EXPECT_FALSE(QFile::exists(file)) << "SaveAtFree off";
    {
        auto ini = Open();
        ini->WriteString(U("S"), U("K"), U("v"));
    }
    ASSERT_TRUE(QFile::exists(file));
    // A temporary object reads the saved file afresh.
    EXPECT_EQ(TMirkIni(file, GetParam()).ReadString(U("S"), U("K"), QString()), U("v"));

    // The first constructor creates a Unicode ini text file on first use.
    if (GetParam() == sifUnicode) {
        // The file starts with the UTF-16 little-endian byte order mark and "[S]" in two-byte
        // units.
        EXPECT_TRUE(ReadAll(file).startsWith(QByteArray("\xFF\xFE[\0S\0]\0", 8)));
        // Built without a format, it detects the Unicode file from its content.
        TMirkIni lazy(file);
        EXPECT_EQ(lazy.IniFormat(), sifUnicode);
        EXPECT_EQ(lazy.ReadString(U("S"), U("K"), QString()), U("v"));
    }
    if (GetParam() == sifANSI) {
        // ANSI lines end in CR LF, with a blank line after each section.
        EXPECT_EQ(ReadAll(file), QByteArray("[S]\r\nK=v\r\n\r\n"));
    }
}

// With ReplaceLink, set before or after the back end is made, a link at the file's name is
// replaced by the saved file; what it led to was read and stays as it was.
TEST_P(MirkIniFiles, ALinkAtTheNameIsReplacedWhenAsked)
{
    // Runs once with ReplaceLink set before the first read and once with it set after.
    for (const bool early : {true, false}) {
        SCOPED_TRACE(early ? "set first" : "set after reading");
        const QString linked = Dir.File(U("linked"));
        {
            TMirkIni ini(linked, GetParam());
            ini.WriteString(U("S"), U("K"), U("alt"));
        }
        const QByteArray before = ReadAll(linked);
        const QString file = Target();
        QFile::remove(file);
        // The target name is made a link to the file written just before.
        ASSERT_TRUE(QFile::link(linked, file));
        {
            TMirkIni ini(file, GetParam());
            if (early)
                ini.SetReplaceLink(true);
            // Reading goes through the link to the linked file's content.
            EXPECT_EQ(ini.ReadString(U("S"), U("K"), QString()), U("alt"));
            if (!early)
                ini.SetReplaceLink(true);
            ini.WriteString(U("S"), U("K"), U("neu"));
        }
        // After the save a regular file stands at the name.
        EXPECT_FALSE(QFileInfo(file).isSymLink());
        EXPECT_EQ(TMirkIni(file, GetParam()).ReadString(U("S"), U("K"), QString()), U("neu"));
        // The file the link led to keeps its bytes.
        EXPECT_EQ(ReadAll(linked), before);
    }
}

TEST_P(MirkIniFiles, UpdateFileNeedsTheFolder)
{
    TScriptedMessageBoxes boxes;
    const QString missing = Dir.File(U("missing/Settings.ini"));
    {
        TMirkIni ini(missing, GetParam());
        ini.WriteString(U("S"), U("K"), U("v"));
        // A missing folder makes UpdateFile skip quietly: no box, and Changed stays set.
        ini.UpdateFile();
        EXPECT_TRUE(ini.Changed);
        EXPECT_TRUE(boxes.Shown.isEmpty());
        // Freed with the change: XML keeps the folder test, the text file tries and asks.
        if (GetParam() != sifXML)
            boxes.Answer(mrCancel);
    }
    // When freed, the XML back end again checks the folder and skips; the text back ends try, fail
    // and show one Cancel/Retry box, here answered Cancel.
    EXPECT_EQ(boxes.Shown.size(), GetParam() == sifXML ? 0 : 1);
    EXPECT_FALSE(QFile::exists(missing));

    // No file name: nothing is saved, nothing is asked.
    TMirkIni unnamed(QString(), GetParam());
    unnamed.WriteString(U("S"), U("K"), U("v"));
    unnamed.UpdateFile();
    EXPECT_TRUE(unnamed.Changed);
}

// A save that fails keeps Changed; one the user gave up in the Cancel/Retry box clears
// it, so freeing the object does not ask again.
TEST_P(MirkIniFiles, AFailingSaveKeepsChangedAGivenUpOneIsNotAskedAgain)
{
    // The file name is taken by a folder, so the file cannot be written.
    const QString file = Target();
    // A folder takes the file's name, so every write fails.
    ASSERT_TRUE(QDir().mkpath(file));
    const bool text = GetParam() != sifXML;
    TScriptedMessageBoxes given;
    {
        TMirkIni ini(file, GetParam());
        ini.WriteString(U("S"), U("K"), U("v"));
        // Text back ends ask Cancel/Retry: Retry fails again, then Cancel gives up. XML shows one
        // OK box.
        if (text)
            given.Answer(mrRetry).Answer(mrCancel);
        else
            given.Answer(mrOk);
        ini.UpdateFile();
        // Giving up clears Changed for text, while XML keeps it.
        EXPECT_EQ(ini.Changed, !text);
        ASSERT_EQ(given.Shown.size(), text ? 2 : 1);
        const TMessageRequest& box = given.Shown.last();
        EXPECT_EQ(box.Kind, TMsgDlgType::mtError);
        if (text) {
            EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbCancel | mbRetry));
            EXPECT_TRUE(box.Text.startsWith(U("Fehler beim Speichern der Einstellungs-Datei")));
        } else {
            EXPECT_EQ(box.Buttons, TMsgDlgButtons(mbOK));
            EXPECT_TRUE(box.Text.startsWith(U("Fehler beim Speichern der Konfigurationdatei:\r\nDatei ")))
                << box.Text.toStdString();
        }
        if (!text)
            ini.SetSaveAtFree(false);
    }
    // No further box came when the objects were freed.
    EXPECT_EQ(given.Shown.size(), text ? 2 : 1);

    // Retry succeeds once the obstacle is gone.
    if (text) {
        TActingMessageBoxes boxes;
        // The one answer removes the blocking folder and then chooses Retry, so the second attempt
        // succeeds.
        boxes.Answers.append([&] {
            QDir(file).removeRecursively();
            return int(mrRetry);
        });
        TMirkIni ini(file, GetParam());
        ini.WriteString(U("S"), U("K"), U("saved"));
        ini.UpdateFile();
        EXPECT_EQ(boxes.Shown.size(), 1);
        EXPECT_FALSE(ini.Changed);
        EXPECT_EQ(TMirkIni(file, GetParam()).ReadString(U("S"), U("K"), QString()), U("saved"));
    }
}

TEST_F(MirkIni, XmlLayout)
{
    const QString file = Dir.File(U("Layout.xml"));
    {
        TMirkIni ini(file, sifXML);
        // The backslash nests sections A and B. The key 7 becomes the element N7, since an XML
        // name cannot start with a digit.
        ini.WriteString(U("A\\B"), U("7"), U("x"));
        // A trailing backslash names the same section as without it.
        ini.WriteString(U("A\\B\\"), U("Width"), U("10"));
        ini.WriteString(U("C"), U(".HasPrefix"), U("1"));
        ini.WriteString(U("C"), U("a b"), U("2"));
        ini.WriteString(U("C"), U("_x0041_"), U("3"));
        ini.WriteString(U("C"), U("section"), U("4"));
        // A lone blank and line breaks are stored as they are, unlike in the trimmed text files.
        ini.WriteString(U("C"), U("Blank"), U(" "));
        ini.WriteString(U("C"), U("Lines"), U("a\r\nb\n"));
    }
    const QString text = QString::fromUtf8(ReadAll(file));
    EXPECT_TRUE(text.startsWith(U("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>")))
        << text.toStdString();
    // Escaped characters appear as _xHHHH_ with their hex code. That applies even to the
    // underscore of a key that already looks like that form, and to the first letter of "section",
    // so it cannot clash with the layout's element.
    for (const char* part : {"<ini>", "<section name=\"A\">", "<section name=\"B\">", "<N7>x</N7>", "<Width>10</Width>",
                             "<_x002E_HasPrefix>1</_x002E_HasPrefix>", "<a_x0020_b>2</a_x0020_b>",
                             "<_x005F_x0041_>3</_x005F_x0041_>", "<_x0073_ection>4</_x0073_ection>"})
        EXPECT_TRUE(text.contains(U(part))) << part << "\n" << text.toStdString();

    TMirkIni ini(file, sifXML);
    EXPECT_EQ(ini.ReadString(U("A\\B"), U("7"), QString()), U("x"));
    // A key given as "n7" finds element N7.
    EXPECT_EQ(ini.ReadString(U("A\\B"), U("n7"), QString()), U("x"));
    EXPECT_EQ(ini.ReadString(U("C"), U("Blank"), U("def")), U(" "));
    EXPECT_EQ(ini.ReadString(U("C"), U("Lines"), U("def")), U("a\r\nb\n"));
    QStringList list;
    ini.ReadSection(U("A\\B"), list);
    // A digit-led key lists with its N prefix, while the escaped names below are listed decoded.
    EXPECT_EQ(list, QStringList({U("N7"), U("Width")}));
    ini.ReadSection(U("A"), list);
    // A child section appears among the keys of its parent, and with an empty value.
    EXPECT_EQ(list, QStringList({U("B")}));
    ini.ReadSectionValues(U("A"), list);
    EXPECT_EQ(list, QStringList({U("B=")}));
    ini.ReadSection(U("C"), list);
    EXPECT_EQ(list, QStringList({U(".HasPrefix"), U("a b"), U("_x0041_"), U("section"), U("Blank"), U("Lines")}));
    ini.ReadSections(list);
    // Nested sections are listed by full path; A appears only inside A\\B.
    EXPECT_EQ(list, QStringList({U("A\\B"), U("C")}));

    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    list = QStringList{U("kept")};
    // With a prefix, the XML back end shows one error box and leaves the list as given, which
    // "kept" shows.
    ini.ReadSections(U("A"), list);
    EXPECT_EQ(list, QStringList{U("kept")});
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Text, U("TODO TMirkIni.ReadSections (XML)"));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);

    // The empty section is the root: erasing it empties the document, which stays usable.
    ini.EraseSection(U("A"));
    // Erasing A took its child section B along with it.
    ini.ReadSections(list);
    EXPECT_EQ(list, QStringList{U("C")});
    ini.EraseSection(QString());
    ini.ReadSections(list);
    EXPECT_TRUE(list.isEmpty());
    ini.WriteString(U("D"), U("K"), U("after"));
    // The written value is found again regardless of case.
    EXPECT_EQ(ini.ReadString(U("d"), U("k"), QString()), U("after"));
    ini.SetSaveAtFree(false);
}

TEST_F(MirkIni, XmlFilesOfOtherShapes)
{
    TScriptedMessageBoxes boxes;
    // An empty file and a bare declaration read as empty documents. Another root element and a
    // declared ISO-8859-1 encoding are accepted. Comments, CDATA and the case of element names and
    // the name attribute are passed over.
    const struct {
        const char* content;
        const char* key;  // in section S
        const char* value;
    } files[] = {
        {"", "K", "def"},
        {"<?xml version=\"1.0\"?>", "K", "def"},
        {"<config><section name=\"S\"><K>v</K></section></config>", "K", "v"},
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<ini><section name=\"S\"><K>\xE4</K></section></ini>", "K",
         "ä"},
        {"<ini><!-- note --><SECTION name=\"s\"><![CDATA[x]]><k>cdata</k></SECTION></ini>", "K", "cdata"},
    };
    for (const auto& f : files) {
        SCOPED_TRACE(f.content);
        const QString file = Dir.Write(U("Shape.xml"), QByteArray(f.content));
        {
            TMirkIni ini(file, sifXML);
            EXPECT_EQ(ini.ReadString(U("S"), U(f.key), U("def")), U(f.value));
            // A write forces a save, which shows that every shape is saved again as UTF-8.
            ini.WriteString(U("S"), U("New"), U("ü"));
        }
        const QByteArray saved = ReadAll(file);
        EXPECT_TRUE(saved.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"")) << saved.constData();
        EXPECT_TRUE(saved.contains("<New>\xC3\xBC</New>")) << saved.constData();
        // The value read before the save is still there after it.
        EXPECT_EQ(TMirkIni(file, sifXML).ReadString(U("S"), U(f.key), U("def")), U(f.value));
    }
    EXPECT_TRUE(boxes.Shown.isEmpty());

    // A malformed file raises the library's error and is left alone.
    const QString bad = Dir.Write(U("Bad.xml"), "<ini><open></ini>");
    // Construction raises on the bad file and does not write over it.
    EXPECT_THROW({ TMirkIni ini(bad, sifXML); }, Exception);
    EXPECT_EQ(ReadAll(bad), QByteArray("<ini><open></ini>"));
}

TEST_F(MirkIni, StreamsAndStringsOfTheTextBackEnd)
{
    TMirkIni ini(Dir.File(U("Stream.ini")), sifUnicode);
    ini.WriteString(U("S"), U("Name"), U("Grüße"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    // This stream holds one byte per character here, unlike the UTF-16 file.
    ini.SaveToStream(out);
    EXPECT_EQ(out.data(), QByteArray("[S]\r\nName=Gr\xFC\xDF"
                                     "e\r\n\r\n"));

    // Clears Changed, so the check after loading shows that loading itself does not set it.
    ini.UpdateFile();
    QByteArray utf8("\xEF\xBB\xBF[N]\r\nK = \xC3\xBC\r\n");
    QBuffer in(&utf8);
    in.open(QIODevice::ReadOnly);
    // The UTF-8 byte order mark is recognised, blanks around "=" are trimmed, and the old content
    // is replaced, so S is gone.
    ini.LoadFromStream(in);
    EXPECT_FALSE(ini.Changed);
    EXPECT_EQ(ini.ReadString(U("N"), U("K"), QString()), U("ü"));
    EXPECT_FALSE(ini.SectionExists(U("S")));

    // Without a byte order mark the byte 0xE4 is read as ä, and LF-only line ends are accepted.
    QByteArray ansi("[A]\nK=\xE4");
    QBuffer ansiIn(&ansi);
    ansiIn.open(QIODevice::ReadOnly);
    ini.LoadFromStream(ansiIn);
    EXPECT_EQ(ini.ReadString(U("A"), U("K"), QString()), U("ä"));

    ini.SetStrings(QStringList{U("[L]"), U("K=list")});
    EXPECT_EQ(ini.ReadString(U("L"), U("K"), QString()), U("list"));
    // A lone CR also ends a line, so X=y is a key of its own.
    ini.SetStrings(U("[T]\r\nK=text\rX=y"));
    EXPECT_EQ(ini.ReadString(U("T"), U("X"), QString()), U("y"));
    EXPECT_FALSE(ini.Changed);

    // Sub-sections of the text back end: every section whose name starts with the text.
    ini.SetStrings(QStringList{U("[Tenant1]"), U("[Tenant2]"), U("[Other]")});
    QStringList list;
    // The prefix matches regardless of case, so Other is left out.
    ini.ReadSections(U("tenant"), list);
    EXPECT_EQ(list, QStringList({U("Tenant1"), U("Tenant2")}));
}

TEST_F(MirkIni, StreamsAndStringsOfTheXmlBackEnd)
{
    // Without a file name the XML object works in memory only.
    TMirkIni source(QString(), sifXML);
    source.WriteString(U("S"), U("K"), U("Grüße"));
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    source.SaveToStream(out);
    EXPECT_TRUE(out.data().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\""));
    EXPECT_TRUE(out.data().contains("<K>Gr\xC3\xBC\xC3\x9F"
                                    "e</K>"));

    TMirkIni target(QString(), sifXML);
    QByteArray bytes = out.data();
    QBuffer in(&bytes);
    in.open(QIODevice::ReadOnly);
    target.LoadFromStream(in);
    EXPECT_FALSE(target.Changed);
    EXPECT_EQ(target.ReadString(U("S"), U("K"), QString()), U("Grüße"));

    // The lines are joined into one document.
    target.SetStrings(QStringList{U("<ini>"), U("<section name=\"L\"><K>list</K></section>"), U("</ini>")});
    EXPECT_EQ(target.ReadString(U("L"), U("K"), QString()), U("list"));
    target.SetStrings(U("<ini><K>root</K></ini>"));
    // The empty section name reads from the root element.
    EXPECT_EQ(target.ReadString(QString(), U("K"), QString()), U("root"));
    EXPECT_THROW(target.SetStrings(U("<ini><broken></ini>")), Exception);
    EXPECT_EQ(target.ReadString(QString(), U("K"), QString()), U("root"));  // the old document stays
}

TEST_F(MirkIni, RegistryBackEnd)
{
    const QString key = U("Software\\Velmora\\RegistryIni");
    {
        TMirkIni ini(key, sifRegistry);
        // The constructor creates the key at once.
        EXPECT_TRUE(TRegistry().KeyExists(key));
        ini.WriteString(U("S"), U("K"), U("v"));
        ini.WriteInteger(U("S"), U("N"), 5);
        EXPECT_TRUE(ini.Changed);
        ini.UpdateFile();
        EXPECT_FALSE(ini.Changed);
    }
    TRegistry reg(KEY_READ);
    ASSERT_TRUE(reg.OpenKeyReadOnly(key + U("\\S")));
    EXPECT_EQ(reg.ReadString(U("K")), U("v"));
    // The integer was written as the text "5".
    EXPECT_EQ(reg.ReadString(U("N")), U("5"));

    // The registry keeps what the Debug flag and others store as DWORDs readable.
    {
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey(key + U("\\S"), true));
        // A DWORD value is written past TMirkIni to check that such values can be read too.
        writer.WriteInteger(U("Dword"), 1);
    }
    TMirkIni ini(key, sifRegistry);
    EXPECT_EQ(ini.ReadInteger(U("S"), U("Dword"), 0), 1);
    // The DWORD 1 reads both as the integer 1 and as true.
    EXPECT_TRUE(ini.ReadBool(U("S"), U("Dword"), false));

    TScriptedMessageBoxes boxes;
    // One OK answer is queued for each of the four boxes.
    boxes.Answer(mrOk).Answer(mrOk).Answer(mrOk).Answer(mrOk);
    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    ini.SaveToStream(stream);
    ini.LoadFromStream(stream);
    ini.SetStrings(QStringList{U("[X]")});
    ini.SetStrings(U("[X]"));
    // Each of these four calls showed one box. None changed anything: the stream stays empty and
    // the stored value remains.
    ASSERT_EQ(boxes.Shown.size(), 4);
    EXPECT_EQ(boxes.Shown[0].Text, U("TODO TMirkIni.SaveToStream"));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtCustom);
    EXPECT_EQ(boxes.Shown[1].Text, U("TODO TMirkIni.LoadFromStream"));
    EXPECT_EQ(boxes.Shown[1].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[2].Text, U("TODO TMirkIni.SetStrings"));
    EXPECT_EQ(boxes.Shown[3].Text, U("TODO TMirkIni.SetStrings"));
    EXPECT_EQ(stream.size(), 0);
    EXPECT_EQ(ini.ReadString(U("S"), U("K"), QString()), U("v"));
}

// Sections nested deeper than any settings file has them are refused with a clear error
// instead of running out of stack; a file of ordinary depth reads as before.
TEST_F(MirkIni, DeeplyNestedXmlSectionsAreRefused)
{
    TScriptedMessageBoxes boxes;
    // Builds a file with depth nested sections, each named "a", around one key.
    const auto nested = [](int depth) {
        QByteArray xml = "<ini>";
        for (int i = 0; i < depth; ++i)
            xml += "<section name=\"a\">";
        xml += "<K>v</K>";
        for (int i = 0; i < depth; ++i)
            xml += "</section>";
        return xml + "</ini>";
    };
    const QString deep = Dir.Write(U("Tief.xml"), nested(50000));
    // The depth is refused either while opening or while listing, with the message naming the
    // limit of 1000 levels.
    EXPECT_EQ(MessageOf<Exception>([&] {
                  TMirkIni ini(deep, sifXML);
                  QStringList sections;
                  ini.ReadSections(sections);
              }),
              U("XML-Fehler: Die Abschnitte sind tiefer als 1000 Ebenen verschachtelt."));
    TMirkIni loaded(QString(), sifXML);
    QBuffer buffer;
    buffer.setData(nested(50000));
    buffer.open(QIODevice::ReadOnly);
    // Loading from a stream applies the same limit.
    EXPECT_THROW(loaded.LoadFromStream(buffer), Exception);

    // 990 levels stay below the limit and must read normally.
    const QString ordinary = Dir.Write(U("Normal.xml"), nested(990));
    TMirkIni ini(ordinary, sifXML);
    QStringList sections;
    ini.ReadSections(sections);
    ASSERT_EQ(sections.size(), 1);
    // Full path of 990 names "a" joined by 989 backslashes: 990 + 989 = 1979 characters.
    EXPECT_EQ(sections[0].size(), 1979);
    EXPECT_EQ(ini.ReadString(sections[0], U("K"), QString()), U("v"));
    // Nothing was changed, but this keeps the freed object from writing the file.
    ini.SetSaveAtFree(false);
}
