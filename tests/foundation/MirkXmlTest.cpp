/*
 * Tests a settings-file XML wrapper, TXMLFile, together with the attribute wrapper TXMLAttributes
 * and the free list helpers WriteStrings and ReadStrings. Each test builds a document from bytes,
 * then reads or writes by element paths split at backslash or slash, optionally naming an
 * attribute, and compares typed results with their defaults. Path and attribute lookups ignore
 * case, and with auto-root on, paths start below the document element. Reads never change the
 * document; writes create missing elements only while AutoCreate holds; a refused write or a
 * failed load leaves the document as it was. Round trips through saved bytes or a file confirm
 * that what was written reloads.
 */
#include "foundation/MirkXml.h"

#include "platform/Exceptions.h"
#include "tests/common/TestFiles.h"

namespace {
// Builds a document from an 8-bit string; an exception from LoadFromBytes on malformed input
// reaches the calling test unchanged.
TXMLFile Parse(const char* xml)
{
    TXMLFile file;
    file.LoadFromBytes(QByteArray(xml));
    return file;
}

// One Settings element carries both attributes and child elements, so each typed read can be tried
// in both forms: a plain number, a non-number (Height), "true" instead of "1", a five-digit color
// (Kurz), a non-hex color (Kaputt), empty text (Leer) and an escaped ampersand.
const char* const Config =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<config><Settings width=\"640\" Visible=\"1\" Kind=\"true\" Farbe=\"0000FF\" Kurz=\"0000F\">"
    "<Width>800</Width><Height>abc</Height><Aktiv>1</Aktiv><Wahr>true</Wahr>"
    "<Color>0000FF</Color><Blau>FF0000</Blau><Kaputt>XYZXYZ</Kaputt><Leer></Leer><Name>Müller &amp; Söhne</Name>"
    "</Settings></config>";
}  // namespace

TEST(MirkXml, TypedReads)
{
    TXMLFile file = Parse(Config);
    // With auto-root on, "Settings\\Width" resolves below the root, as config\\Settings\\Width.
    file.SetAutoRoot(true);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings\\Width"), 1), 800);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("settings/width"), 1), 800);  // any case, either separator
    // "abc" is no integer, so the default 7 comes back, just as it does for a missing element.
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings\\Height"), 7), 7);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings\\Missing"), 7), 7);
    // The form with two names reads the attribute width="640" on Settings, found although asked
    // for as "WIDTH".
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings"), QStringLiteral("WIDTH"), 1), 640);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings"), QStringLiteral("Depth"), 3), 3);
    EXPECT_TRUE(file.ReadBool(QStringLiteral("Settings\\Aktiv"), false));
    EXPECT_FALSE(file.ReadBool(QStringLiteral("Settings\\Wahr"), true));  // only "1" is true
    EXPECT_TRUE(file.ReadBool(QStringLiteral("Settings\\Missing"), true));
    EXPECT_TRUE(file.ReadBool(QStringLiteral("Settings"), QStringLiteral("Visible"), false));
    // Kind="true" reads false as well, so attributes follow the same rule as element text.
    EXPECT_FALSE(file.ReadBool(QStringLiteral("Settings"), QStringLiteral("Kind"), true));
    // Element text 0000FF yields clRed and FF0000 yields clBlue, so a color is read with blue
    // first and red in the last two digits.
    EXPECT_EQ(file.ReadColor(QStringLiteral("Settings\\Color"), clGreen), clRed);
    EXPECT_EQ(file.ReadColor(QStringLiteral("Settings\\Blau"), clGreen), clBlue);
    // A non-hex text, empty text and, for the attribute, a five-digit value each give the default
    // color.
    EXPECT_EQ(file.ReadColor(QStringLiteral("Settings\\Kaputt"), clGreen), clGreen);
    EXPECT_EQ(file.ReadColor(QStringLiteral("Settings\\Leer"), clGreen), clGreen);
    EXPECT_EQ(file.ReadColor(QStringLiteral("Settings"), QStringLiteral("Farbe"), clGreen), clRed);
    EXPECT_EQ(file.ReadColor(QStringLiteral("Settings"), QStringLiteral("Kurz"), clGreen), clGreen);
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings\\Name"), QString()), U("Müller & Söhne"));
    // A present but empty element yields an empty string, not the default "x"; only a missing
    // element or attribute gives the default.
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings\\Leer"), QStringLiteral("x")), QString());
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings\\Nix"), QStringLiteral("x")), QStringLiteral("x"));
    EXPECT_EQ(file.ReadString(QStringLiteral("Settings"), QStringLiteral("Nix"), QStringLiteral("y")),
              QStringLiteral("y"));
}

TEST(MirkXml, AutoRootDecidesWherePathsStart)
{
    TXMLFile file = Parse(Config);
    // Without auto-root the path is returned unchanged, so "Settings\\Width" looks for a top-level
    // Settings, misses and gives -1, while the full path finds 800.
    EXPECT_EQ(file.GetFullNode(QStringLiteral("Settings\\Width")), QStringLiteral("Settings\\Width"));
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings\\Width"), -1), -1);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("config\\Settings\\Width"), -1), 800);
    file.SetAutoRoot(true);
    EXPECT_EQ(file.GetFullNode(QStringLiteral("Settings\\Width")), QStringLiteral("config\\Settings\\Width"));
    // With auto-root an empty path names the document element itself.
    EXPECT_EQ(file.GetFullNode(QString()), QStringLiteral("config"));
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings\\Width"), -1), 800);
    EXPECT_FALSE(TXMLFile().AutoRoot());
}

TEST(MirkXml, TypedWritesInTheSettingsFileForms)
{
    TXMLFile file = Parse("<config/>");
    file.SetAutoRoot(true);
    // Each case pairs a write with the path, the attribute (empty means the element's text) and
    // the text expected back; the "?" default in the loop would show a write that did not land.
    const struct {
        std::function<void()> write;
        const char* path;
        const char* attribute;
        const char* text;
    } cases[] = {
        {[&] { file.WriteInteger(QStringLiteral("Form\\Width"), -12); }, "Form\\Width", "", "-12"},
        {[&] { file.WriteBool(QStringLiteral("Form\\Visible"), true); }, "Form\\Visible", "", "1"},
        {[&] { file.WriteBool(QStringLiteral("Form\\Hidden"), false); }, "Form\\Hidden", "", "0"},
        {[&] { file.WriteColor(QStringLiteral("Form\\Bgr"), clRed, true); }, "Form\\Bgr", "", "0000FF"},
        {[&] { file.WriteColor(QStringLiteral("Form\\Rgb"), clRed, false); }, "Form\\Rgb", "", "FF0000"},
        {[&] { file.WriteString(QStringLiteral("Form"), QStringLiteral("Name"), U("Ä<&>\"")); }, "Form", "Name",
         "Ä<&>\""},
        {[&] { file.WriteInteger(QStringLiteral("Form"), QStringLiteral("Top"), 5); }, "Form", "Top", "5"},
        {[&] { file.WriteBool(QStringLiteral("Form"), QStringLiteral("Max"), true); }, "Form", "Max", "1"},
        {[&] { file.WriteColor(QStringLiteral("Form"), QStringLiteral("Farbe"), clBlue, false); }, "Form", "Farbe",
         "0000FF"},
    };
    for (const auto& c : cases) {
        c.write();
        // Reading each value back as a string checks the stored form: integers in decimal, bools
        // as "1" or "0", colors as six hex digits in the order the flag chose.
        EXPECT_EQ(file.ReadString(U(c.path), U(c.attribute), QStringLiteral("?")), U(c.text)) << c.path << c.attribute;
    }
    // The document reads back the same after a round trip through its text.
    TXMLFile again;
    again.LoadFromBytes(file.SaveToBytes());
    again.SetAutoRoot(true);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Form\\Width"), 0), -12);
    // The color written with blue first reads back as clRed through the default read order.
    EXPECT_EQ(again.ReadColor(QStringLiteral("Form\\Bgr"), clNone), clRed);
    // The quote, angle brackets and ampersand in the attribute value survive saving and loading.
    EXPECT_EQ(again.ReadString(QStringLiteral("Form"), QStringLiteral("Name"), QString()), U("Ä<&>\""));
    // An existing element and attribute are rewritten, not doubled.
    again.WriteInteger(QStringLiteral("form\\width"), 3);
    again.WriteInteger(QStringLiteral("Form"), QStringLiteral("TOP"), 6);
    EXPECT_EQ(again.SaveToBytes().count("<Width>"), 1);
    EXPECT_EQ(again.SaveToBytes().count("Top="), 1);
    EXPECT_EQ(again.ReadInteger(QStringLiteral("Form"), QStringLiteral("Top"), 0), 6);
}

TEST(MirkXml, WritesOnNodeObjects)
{
    TXMLFile file = Parse("<config><Item/></config>");
    // FindNode returns a pugi node, and the assertion stops the test before writes on a null node.
    const pugi::xml_node item = file.FindNode(QStringLiteral("config\\Item"));
    ASSERT_TRUE(item);
    file.WriteString(item, QStringLiteral("Name"), QStringLiteral("A"));
    file.WriteInteger(item, QStringLiteral("Nr"), 4);
    // An empty attribute name writes the node's text, so the bool becomes the content "1" of Item.
    file.WriteBool(item, QString(), true);
    // The saved text still ends with the closing root tag, so writes on a node change it in place
    // and add nothing after the root.
    EXPECT_EQ(file.SaveToBytes().trimmed().split('\n').last(), QByteArray("</config>"));
    EXPECT_TRUE(file.SaveToBytes().contains("<Item Name=\"A\" Nr=\"4\">1</Item>"));
}

TEST(MirkXml, ReadsNeverCreateWritesDoOnlyWithAutoCreate)
{
    TXMLFile file = Parse("<config/>");
    const QByteArray before = file.SaveToBytes();
    // Reading a missing element path or attribute must not create it; comparing the saved bytes
    // with the snapshot proves nothing was added.
    file.ReadString(QStringLiteral("config\\A\\B"), QString());
    file.ReadInteger(QStringLiteral("config\\A"), QStringLiteral("x"), 0);
    EXPECT_EQ(file.SaveToBytes(), before);

    // AutoCreate is a public field; while it is false, a write to a missing path throws with that
    // path in the message and the bytes stay as they were.
    file.AutoCreate = false;
    EXPECT_EQ(MessageOf<Exception>([&] { file.WriteString(QStringLiteral("config\\A\\B"), QStringLiteral("v")); }),
              QStringLiteral("Der XML-Knoten \"config\\A\\B\" ist nicht vorhanden."));
    EXPECT_EQ(file.SaveToBytes(), before);
    file.AutoCreate = true;
    file.WriteString(QStringLiteral("config\\A\\B"), QStringLiteral("v"));
    // With AutoCreate on, the same write creates both missing levels A and B.
    EXPECT_EQ(file.ReadString(QStringLiteral("config\\A\\B"), QString()), QStringLiteral("v"));
    // A second root element would make the document unreadable.
    EXPECT_EQ(MessageOf<Exception>([&] { file.WriteString(QStringLiteral("other\\X"), QStringLiteral("v")); }),
              QStringLiteral("Das XML-Dokument hat bereits das Wurzelelement \"config\"."));
}

TEST(MirkXml, AnEmptyDocumentGetsItsRootFromTheFirstWrite)
{
    TXMLFile file;
    // The document has no root yet, so the first element of the path, config, becomes it;
    // auto-root is switched on only afterwards and then finds Settings below it.
    file.WriteInteger(QStringLiteral("config\\Settings\\Width"), 5);
    file.SetAutoRoot(true);
    EXPECT_EQ(file.ReadInteger(QStringLiteral("Settings\\Width"), 0), 5);
}

TEST(MirkXml, MalformedDocumentsRaiseAndKeepTheDocument)
{
    // Each case gives malformed bytes and the exact message, including the offset where parsing
    // stopped; the last case is refused with a message of its own for a second root element.
    const struct {
        const char* bytes;
        const char* message;
    } cases[] = {
        {"<config><Width>800</config>", "XML-Fehler an Position 20: Start-end tags mismatch"},
        {"<config", "XML-Fehler an Position 6: Error parsing start element tag"},
        {"", "XML-Fehler an Position 0: No document element found"},
        {"<a/><b/>", "XML-Fehler an Position 4: Mehr als ein Wurzelelement"},
    };
    for (const auto& c : cases) {
        // A fresh valid document for each case: after the failed load, Width still reads 640, so a
        // load either replaces the whole document or nothing.
        TXMLFile file = Parse("<config><Width>640</Width></config>");
        const QString message = MessageOf<Exception>([&] { file.LoadFromBytes(QByteArray(c.bytes)); });
        EXPECT_EQ(message, U(c.message));
        EXPECT_EQ(file.ReadInteger(QStringLiteral("config\\Width"), 0), 640) << c.bytes;
    }
}

TEST(MirkXml, FilesLoadAndSaveWhole)
{
    TTestDir dir;
    TXMLFile file;
    file.WriteString(QStringLiteral("config\\Pfad"), U("/home/anwender/Daten"));
    const QString path = dir.File(QStringLiteral("Settings.xml"));
    // The document is written to a file and read into a second object to show the file holds all
    // of it.
    file.SaveToFile(path);
    TXMLFile loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded.ReadString(QStringLiteral("config\\Pfad"), QString()), U("/home/anwender/Daten"));
    dir.Write(QStringLiteral("bad.xml"), QByteArray("<config>"));
    // A truncated file throws and, as with bytes, keeps the loaded content; a missing file throws
    // as well.
    EXPECT_THROW(loaded.LoadFromFile(dir.File(QStringLiteral("bad.xml"))), Exception);
    EXPECT_EQ(loaded.ReadString(QStringLiteral("config\\Pfad"), QString()), U("/home/anwender/Daten"));
    EXPECT_THROW(loaded.LoadFromFile(dir.File(QStringLiteral("missing.xml"))), Exception);
}

TEST(MirkXml, StringListsAsRepeatedChildren)
{
    TXMLFile file = Parse("<config><Items><Items2>z</Items2></Items></config>");
    // Document() exposes the pugi document, and the list helpers work on raw nodes below it.
    const pugi::xml_node root = file.Document().document_element();
    // A single string is split at its line breaks into one child per line; the second call adds to
    // the existing Items list instead of replacing it, empty strings included.
    WriteStrings(root, QStringLiteral("Items"), QStringLiteral("Item"), QStringLiteral("a\r\nb\nc"));
    WriteStrings(root, QStringLiteral("Items"), QStringLiteral("Item"),
                 QStringList{U("ä"), QString(), QStringLiteral("f")});
    // The list starts with "alt" to show that ReadStrings replaces its contents instead of
    // appending.
    QStringList strings{QStringLiteral("alt")};
    // The read returns each child's text in document order, the existing Items2 child first,
    // although the child name is given in lower case.
    ReadStrings(root, QStringLiteral("Items"), QStringLiteral("item"), strings);
    EXPECT_EQ(strings, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                    U("ä"), QString(), QStringLiteral("f")}));
    // A missing list element leaves the list empty.
    ReadStrings(root, QStringLiteral("Missing"), QStringLiteral("Item"), strings);
    EXPECT_TRUE(strings.isEmpty());
    // Created when missing, below the given node.
    WriteStrings(root, QStringLiteral("Neu\\Liste"), QStringLiteral("L"), QStringLiteral("x\ry"));
    // The lone carriage return also splits, and the path is found in any case.
    ReadStrings(root, QStringLiteral("neu\\liste"), QStringLiteral("L"), strings);
    EXPECT_EQ(strings, (QStringList{QStringLiteral("x"), QStringLiteral("y")}));
}

TEST(MirkXml, AttributeListsTyped)
{
    TXMLFile file = Parse("<config><Item Alt=\"x\"/></config>");
    // The wrapper works on one element that already has the attribute Alt; each write returns a
    // number rising by one, 1 to 6 here.
    TXMLAttributes attributes(file.FindNode(QStringLiteral("config\\Item")));
    EXPECT_EQ(attributes.WriteString(QStringLiteral("Name"), QStringLiteral("A")), 1);
    EXPECT_EQ(attributes.WriteInteger(QStringLiteral("Nr"), -3), 2);
    EXPECT_EQ(attributes.WriteBool(QStringLiteral("An"), true), 3);
    EXPECT_EQ(attributes.WriteColor(QStringLiteral("Farbe"), clRed), 4);
    // Dates and times are stored as text in the forms 2024-02-29 and 07:05:09.
    EXPECT_EQ(attributes.WriteDate(QStringLiteral("Datum"), EncodeDate(2024, 2, 29)), 5);
    EXPECT_EQ(attributes.WriteTime(QStringLiteral("Zeit"), EncodeTime(7, 5, 9, 0)), 6);
    EXPECT_TRUE(file.SaveToBytes().contains(
        "<Item Alt=\"x\" Name=\"A\" Nr=\"-3\" An=\"1\" Farbe=\"0000FF\" Datum=\"2024-02-29\" Zeit=\"07:05:09\" />"));
    // Unlike TXMLFile's writes, which rewrite an existing attribute, the wrapper refuses a name
    // already present, matched in any case, and the old value stays.
    EXPECT_EQ(MessageOf<Exception>([&] { attributes.WriteString(QStringLiteral("name"), QStringLiteral("B")); }),
              QStringLiteral("Das Attribut \"name\" ist bereits vorhanden."));
    EXPECT_EQ(attributes.ReadString(QStringLiteral("Name"), QString()), QStringLiteral("A"));

    EXPECT_EQ(attributes.ReadInteger(QStringLiteral("Nr"), 0), -3);
    // Alt holds "x", no number, so the default comes back; for bools any value other than "1"
    // reads false.
    EXPECT_EQ(attributes.ReadInteger(QStringLiteral("Alt"), 9), 9);
    EXPECT_EQ(attributes.ReadInteger(QStringLiteral("Fehlt"), 9), 9);
    EXPECT_TRUE(attributes.ReadBool(QStringLiteral("An"), false));
    EXPECT_FALSE(attributes.ReadBool(QStringLiteral("Alt"), true));
    EXPECT_TRUE(attributes.ReadBool(QStringLiteral("Fehlt"), true));
    EXPECT_EQ(attributes.ReadColor(QStringLiteral("Farbe"), clGreen), clRed);
    EXPECT_EQ(attributes.ReadColor(QStringLiteral("Fehlt"), clGreen), clGreen);
    // A second wrapper on the same node writes Xyz, and the first one sees it, so a wrapper reads
    // the node as it is at the time of the read.
    TXMLAttributes(file.FindNode(QStringLiteral("config\\Item")))
        .WriteString(QStringLiteral("Xyz"), QStringLiteral("xyzxyz"));
    // Unlike TXMLFile.ReadColor, an unparsable value here yields clNone instead of the default.
    EXPECT_EQ(attributes.ReadColor(QStringLiteral("Xyz"), clGreen), clNone);
    EXPECT_EQ(attributes.ReadDate(QStringLiteral("Datum"), 0), EncodeDate(2024, 2, 29));
    // Dates and times are doubles; an unparsable or missing value returns the given default, 1.5
    // or 0.25.
    EXPECT_EQ(attributes.ReadDate(QStringLiteral("Alt"), 1.5), 1.5);
    EXPECT_EQ(attributes.ReadTime(QStringLiteral("Zeit"), 0), EncodeTime(7, 5, 9, 0));
    EXPECT_EQ(attributes.ReadTime(QStringLiteral("Fehlt"), 0.25), 0.25);
}

TEST(MirkXml, NamesThatAreNoXmlNamesAreRefused)
{
    // Accepted names include a leading underscore, non-ASCII letters, hyphen, dot and digit after
    // the first character, and a colon.
    const char* good[] = {"a", "_x", "Größe", "a-b.c1", "ns:a", "x\xC2\xB7y", "\xF0\x90\x80\x80"};
    // Refused names include a space or tab, a leading digit, hyphen or dot, markup characters and
    // an equals sign.
    const char* bad[] = {"a b", "1x", "-a", ".a", "a<b", "a&b", "x\"y", "a\tb", "\xC2\xB7x", "a=b", "\xE2\x80\x83x"};
    for (const char* name : good) {
        SCOPED_TRACE(name);
        TXMLFile file = Parse("<config/>");
        file.SetAutoRoot(true);
        file.WriteString(U("Settings\\") + U(name), U("v"));
        file.WriteString(U("Settings"), U(name), U("w"));
        // The appended "2" keeps this attribute distinct from the one written through TXMLFile
        // just before.
        TXMLAttributes(file.FindNode(U("Settings"))).WriteString(U(name) + U("2"), U("z"));
        TXMLFile reloaded;
        reloaded.LoadFromBytes(file.SaveToBytes());
        reloaded.SetAutoRoot(true);
        EXPECT_EQ(reloaded.ReadString(U("Settings\\") + U(name), QString()), U("v"));
        EXPECT_EQ(reloaded.ReadString(U("Settings"), U(name), QString()), U("w"));
    }
    for (const char* name : bad) {
        SCOPED_TRACE(name);
        TXMLFile file = Parse("<config><Settings/></config>");
        file.SetAutoRoot(true);
        const QByteArray before = file.SaveToBytes();
        // The bad name sits between a missing Neu and Tief, so the name must be refused before Neu
        // is created; the byte comparison afterwards checks that.
        const QString element = U("Neu\\") + U(name) + U("\\Tief");
        EXPECT_EQ(MessageOf<Exception>([&] { file.WriteString(element, U("v")); }),
                  U("\"%1\" ist kein gültiger XML-Elementname.").arg(U(name)));
        EXPECT_EQ(MessageOf<Exception>([&] { file.WriteString(U("Settings"), U(name), U("v")); }),
                  U("\"%1\" ist kein gültiger XML-Attributname.").arg(U(name)));
        EXPECT_EQ(
            MessageOf<Exception>([&] { TXMLAttributes(file.FindNode(U("Settings"))).WriteString(U(name), U("v")); }),
            U("\"%1\" ist kein gültiger XML-Attributname.").arg(U(name)));
        EXPECT_EQ(MessageOf<Exception>(
                      [&] { WriteStrings(file.FindNode(U("Settings")), U("Liste"), U(name), QStringList{U("a")}); }),
                  U("\"%1\" ist kein gültiger XML-Elementname.").arg(U(name)));
        EXPECT_EQ(file.SaveToBytes(), before) << "nothing is written before the name is refused";
        TXMLFile reloaded;
        // After all four refusals the saved document still loads.
        EXPECT_NO_THROW(reloaded.LoadFromBytes(file.SaveToBytes()));
    }
}

// A name of UTF-16 code units that pair up wrongly has no UTF-8 form: were it written, the
// saved document would hold "?" in its place, or no longer load.
TEST(MirkXml, NamesOfBrokenUtf16AreRefused)
{
    // Lone or reversed surrogates have no UTF-8 form, so each of the four write paths must refuse
    // them.
    const QChar high(char16_t(0xD800)), low(char16_t(0xDC00));
    const struct {
        const char* label;
        QString name;
    } bad[] = {
        {"lone high surrogate", QStringLiteral("a") + high + QStringLiteral("b")},
        {"lone high surrogate at the end", QStringLiteral("ab") + high},
        {"lone high surrogate alone", QString(high)},
        {"lone low surrogate", QStringLiteral("a") + low + QStringLiteral("b")},
        {"lone low surrogate first", low + QStringLiteral("ab")},
        {"reversed pair", QStringLiteral("a") + low + high},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.label);
        TXMLFile file = Parse("<config><Settings/></config>");
        file.SetAutoRoot(true);
        const QByteArray before = file.SaveToBytes();
        EXPECT_EQ(MessageOf<Exception>([&] { file.WriteString(U("Neu\\") + c.name, U("v")); }),
                  U("\"%1\" ist kein gültiger XML-Elementname.").arg(c.name));
        EXPECT_EQ(MessageOf<Exception>([&] { file.WriteString(U("Settings"), c.name, U("v")); }),
                  U("\"%1\" ist kein gültiger XML-Attributname.").arg(c.name));
        EXPECT_EQ(
            MessageOf<Exception>([&] { TXMLAttributes(file.FindNode(U("Settings"))).WriteString(c.name, U("v")); }),
            U("\"%1\" ist kein gültiger XML-Attributname.").arg(c.name));
        EXPECT_EQ(MessageOf<Exception>(
                      [&] { WriteStrings(file.FindNode(U("Settings")), U("Liste"), c.name, QStringList{U("a")}); }),
                  U("\"%1\" ist kein gültiger XML-Elementname.").arg(c.name));
        // As with the bad ASCII names, nothing was written before the refusal.
        EXPECT_EQ(file.SaveToBytes(), before);
    }

    // Characters beyond the BMP, written as proper pairs, are name characters.
    TTestDir dir;
    const QString good[] = {U("\xF0\x9D\x94\x98"), U("a\xF0\x9F\x98\x80"), U("x\xF0\x90\x80\x80y\xF3\xAF\xBF\xBF")};
    for (const QString& name : good) {
        SCOPED_TRACE(name.toStdString());
        // The test names are checked as proper UTF-16 first, so an acceptance failure cannot come
        // from a broken test string.
        ASSERT_TRUE(name.isValidUtf16());
        TXMLFile file = Parse("<config/>");
        file.SetAutoRoot(true);
        file.WriteString(U("Settings\\") + name, U("v"));
        file.WriteString(U("Settings"), name, U("w"));
        TXMLAttributes(file.FindNode(U("Settings"))).WriteString(name + U("2"), U("z"));
        WriteStrings(file.FindNode(U("Settings")), U("Liste"), name, QStringList{U("a"), U("b")});
        const QString path = dir.File(QStringLiteral("Namen.xml"));
        // Saving to a real file and reloading it sends the names through UTF-8 on disk and back.
        file.SaveToFile(path);
        TXMLFile reloaded;
        reloaded.LoadFromFile(path);
        reloaded.SetAutoRoot(true);
        EXPECT_EQ(reloaded.ReadString(U("Settings\\") + name, QString()), U("v"));
        EXPECT_EQ(reloaded.ReadString(U("Settings"), name, QString()), U("w"));
        EXPECT_EQ(TXMLAttributes(reloaded.FindNode(U("Settings"))).ReadString(name + U("2"), QString()), U("z"));
        QStringList strings;
        // The list children carry the name itself, so reading them back proves element names
        // beyond the basic plane round-trip too.
        ReadStrings(reloaded.FindNode(U("Settings")), U("Liste"), name, strings);
        EXPECT_EQ(strings, (QStringList{U("a"), U("b")}));
    }
}
