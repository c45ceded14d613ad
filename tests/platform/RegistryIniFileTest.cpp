/*
 * Tests TRegistryIniFile, which offers the INI-file interface on top of a registry key. Each
 * section is a subkey below the key, with backslashes nesting deeper, and each ident is a value in
 * that subkey. The fixture points the registry roots at a temporary folder through
 * TTestRegistryRoots. Open gives a plain TRegistry on a section, so tests can check what the ini
 * object stored or plant values for it to read.
 */
#include "platform/RegistryIniFile.h"

#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

namespace {
// The store key shared by all tests here; each test gets fresh registry roots, so the key starts
// empty.
const QString KeyPath = U("Software\\Velmora\\IniTest");

class RegistryIniFile : public ::testing::Test {
protected:
    // A registry object with Path (below the store's key) open.
    static std::unique_ptr<TRegistry> Open(const QString& path, HKEY root = HKEY_CURRENT_USER)
    {
        auto reg = std::make_unique<TRegistry>();
        reg->SetRootKey(root);
        // An empty path opens the store key itself, and true lets OpenKey create missing keys.
        // EXPECT is used because ASSERT can't be used in a function that returns a value.
        EXPECT_TRUE(reg->OpenKey(path.isEmpty() ? KeyPath : KeyPath + u'\\' + path, true));
        return reg;
    }

    TTestDir Dir;
    // Declared after Dir so it is built after it; it redirects the registry roots into Dir for
    // this test.
    TTestRegistryRoots Roots{Dir};
};
}  // namespace

TEST_F(RegistryIniFile, OpensItsKeyBelowTheUserRootAndKeepsSectionsAsSubKeys)
{
    TRegistryIniFile ini(KeyPath);
    // The constructor opens KeyPath on HKEY_CURRENT_USER and creates the key at once.
    EXPECT_EQ(ini.RegIniFile().RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(ini.RegIniFile().CurrentPath(), KeyPath);
    EXPECT_TRUE(TRegistry().KeyExists(KeyPath));

    ini.WriteString(U("Proxy\\Server"), U("Host"), U("proxy.example"));
    // An empty section writes the value on the store key itself.
    ini.WriteString(QString(), U("Top"), U("at the key itself"));
    EXPECT_EQ(Open(U("Proxy\\Server"))->ReadString(U("Host")), U("proxy.example"));
    EXPECT_EQ(Open(QString())->ReadString(U("Top")), U("at the key itself"));
    // Section and ident names match without regard to case.
    EXPECT_EQ(ini.ReadString(U("proxy\\SERVER"), U("HOST"), U("-")), U("proxy.example"));

    // Reading a missing section neither creates it nor fails.
    EXPECT_EQ(ini.ReadString(U("Missing"), U("Host"), U("def")), U("def"));
    EXPECT_FALSE(TRegistry().KeyExists(KeyPath + U("\\Missing")));
    // A section that exists but lacks the ident also gives the default.
    EXPECT_EQ(ini.ReadString(U("Proxy\\Server"), U("Port"), U("def")), U("def"));
}

TEST_F(RegistryIniFile, NumbersReadFromDwordsAndFromTexts)
{
    {
        const auto reg = Open(U("S"));
        reg->WriteInteger(U("Debug"), 1);
        reg->WriteInteger(U("Negative"), -5);
        reg->WriteInteger(U("ZeroDword"), 0);
        reg->WriteString(U("Text"), U("7"));
        reg->WriteString(U("Hex"), U("$1F"));
        reg->WriteString(U("ZeroText"), U("0"));
        reg->WriteString(U("Word"), U("true"));
        reg->WriteBinaryData(U("Blob"), QByteArray("\x01\x02", 2));
    }
    TRegistryIniFile ini(KeyPath);
    const struct {
        const char* name;
        int integer;       // ReadInteger with default 42
        bool boolean;      // ReadBool with default true
        const char* text;  // ReadString with default "def"
    } cases[] = {
        {"Debug", 1, true, "1"},    {"Negative", -5, true, "-5"}, {"ZeroDword", 0, false, "0"},
        {"Text", 7, true, "7"},     {"Hex", 31, true, "$1F"},     {"ZeroText", 0, false, "0"},
        {"Word", 42, true, "true"}, {"Blob", 42, true, "def"},    {"Missing", 42, true, "def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // DWORDs and decimal or $-hex texts read as integers; non-numeric text and binary data
        // give the default 42.
        EXPECT_EQ(ini.ReadInteger(U("S"), U(c.name), 42), c.integer);
        // ReadBool is false only for a zero reading, whether stored as a DWORD or as text; the
        // other rows can't be told apart from the default true.
        EXPECT_EQ(ini.ReadBool(U("S"), U(c.name), true), c.boolean);
        // ReadString turns a DWORD into its decimal text, but binary data reads as the default.
        EXPECT_EQ(ini.ReadString(U("S"), U(c.name), U("def")), U(c.text));
    }
    EXPECT_FALSE(ini.ReadBool(U("S"), U("Missing"), false));
}

TEST_F(RegistryIniFile, IntegersAndBooleansAreWrittenAsDwordsUnlessTheValueIsText)
{
    Open(U("S"))->WriteString(U("WasText"), U("1"));
    TRegistryIniFile ini(KeyPath);
    ini.WriteInteger(U("S"), U("New"), 12);
    ini.WriteBool(U("S"), U("Flag"), true);
    // An existing string value keeps its type, so the integer is written as the text "34".
    ini.WriteInteger(U("S"), U("WasText"), 34);

    const auto reg = Open(U("S"));
    // New integers and booleans are stored as DWORDs, with true stored as 1.
    EXPECT_EQ(reg->GetDataType(U("New")), rdInteger);
    EXPECT_EQ(reg->ReadInteger(U("New")), 12);
    EXPECT_EQ(reg->GetDataType(U("Flag")), rdInteger);
    EXPECT_EQ(reg->ReadInteger(U("Flag")), 1);
    EXPECT_EQ(reg->GetDataType(U("WasText")), rdString);
    EXPECT_EQ(reg->ReadString(U("WasText")), U("34"));
}

TEST_F(RegistryIniFile, SectionListingsErasingAndDeleting)
{
    TRegistryIniFile ini(KeyPath);
    ini.WriteString(U("B"), U("Name"), U("x"));
    ini.WriteInteger(U("B"), U("Count"), 3);
    ini.WriteString(U("A\\Deep"), U("Key"), U("y"));

    QStringList list;
    ini.ReadSections(list);
    // Only direct subkeys are listed, so A\Deep shows up as A.
    EXPECT_EQ(list, QStringList({U("A"), U("B")}));
    ini.ReadSection(U("B"), list);
    // Idents come in the order they were written, not sorted.
    EXPECT_EQ(list, QStringList({U("Name"), U("Count")}));
    ini.ReadSectionValues(U("B"), list);
    // ReadSectionValues gives Name=Value lines, with the DWORD shown as decimal text.
    EXPECT_EQ(list, QStringList({U("Name=x"), U("Count=3")}));
    ini.ReadSection(U("Missing"), list);
    // The list is replaced rather than appended to, and a missing section gives an empty list.
    EXPECT_TRUE(list.isEmpty());

    EXPECT_TRUE(ini.ValueExists(U("b"), U("NAME")));
    EXPECT_TRUE(ini.SectionExists(U("B")));
    ini.DeleteKey(U("B"), U("Name"));
    EXPECT_FALSE(ini.ValueExists(U("B"), U("Name")));
    ini.DeleteKey(U("Missing"), U("Name"));  // nothing to do, no failure

    // Erasing a section removes its subkeys too.
    ini.EraseSection(U("A"));
    EXPECT_FALSE(TRegistry().KeyExists(KeyPath + U("\\A\\Deep")));
    EXPECT_FALSE(TRegistry().KeyExists(KeyPath + U("\\A")));
    ini.ReadSections(list);
    EXPECT_EQ(list, QStringList({U("B")}));
    ini.UpdateFile();  // writes are stored at once; nothing to do
    EXPECT_EQ(Open(U("B"))->ReadInteger(U("Count")), 3);
}

TEST_F(RegistryIniFile, FollowsTheRootAndKeyTheCallerChooses)
{
    // The key opened by the constructor need not stay: the caller reopens the TRegistry on another
    // root and key, and the ini object uses whatever is open.
    TRegistryIniFile ini(U("Software"));
    TRegistry& reg = ini.RegIniFile();
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(KeyPath, true));
    ini.WriteString(U("S"), U("Where"), U("machine"));
    EXPECT_EQ(Open(U("S"), HKEY_LOCAL_MACHINE)->ReadString(U("Where")), U("machine"));
    // The write went to the machine root only.
    EXPECT_FALSE(TRegistry().KeyExists(KeyPath + U("\\S")));

    // With no key open the sections lie directly below the root.
    reg.SetRootKey(HKEY_CURRENT_USER);
    ini.WriteString(U("TopSection"), U("Where"), U("user root"));
    TRegistry check;
    // A default TRegistry uses HKEY_CURRENT_USER, so TopSection is found straight below that root.
    ASSERT_TRUE(check.OpenKeyReadOnly(U("TopSection")));
    EXPECT_EQ(check.ReadString(U("Where")), U("user root"));
    EXPECT_EQ(ini.ReadString(U("TopSection"), U("Where"), QString()), U("user root"));
}

TEST_F(RegistryIniFile, WritingToAReadOnlyRootRaises)
{
    TRegistryIniFile ini(U("Software"));
    // From here on the machine root behaves as it would for a user without write rights there.
    SetMachineRegistryDenied(true);
    ini.RegIniFile().SetRootKey(HKEY_LOCAL_MACHINE);
    // A failed write raises ERegistryException, while a read on the same path just gives the
    // default.
    EXPECT_THROW(ini.WriteString(U("S"), U("Name"), U("x")), ERegistryException);
    EXPECT_EQ(ini.ReadString(U("S"), U("Name"), U("def")), U("def"));
}
