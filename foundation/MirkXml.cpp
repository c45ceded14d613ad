/*
 * Keeps settings in a pugixml document and addresses elements by paths of names separated by "\"
 * or "/", matched ignoring case. TXMLFile loads and saves the whole document as bytes. It puts the
 * root element's name in front of each path when FAutoRoot is set, reads through FindNode, which
 * never changes the tree, and writes through NodeForWrite, which creates missing elements when
 * AutoCreate is set. Every element or attribute name the code adds must pass the XML Name check
 * first, and loading refuses more than one root, so a saved document can be read again.
 * TXMLAttributes reads and appends the attributes of its node FNode, and WriteStrings and
 * ReadStrings store a list as child elements.
 */
#include "foundation/MirkXml.h"

#include "foundation/MirkDates.h"
#include "foundation/MirkStrings.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/Format.h"

#include <QRegularExpression>

#include <algorithm>

namespace {
// pugixml is used with char strings holding UTF-8; Text and Utf8 convert at each crossing, since
// QString::toStdString yields UTF-8.
QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

std::string Utf8(const QString& text)
{
    return text.toStdString();
}

// Split without a regular expression, which matches nothing in a text of broken UTF-16:
// the name check must see each part on its own.
QStringList PathParts(QString path)
{
    // "a//b\c" gives "a", "b" and "c" because empty parts are skipped; an empty path gives no part
    // at all.
    return path.replace(u'/', u'\\').split(u'\\', Qt::SkipEmptyParts);
}

// The Name production of XML 1.0 (fifth edition): a start character, then name characters.
bool IsNameStartChar(char32_t c)
{
    // Surrogate code points and U+FFFE and U+FFFF fall outside every range here.
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsXmlName(const QString& name)
{
    // toUcs4 would make a surrogate without its partner U+FFFD, a name character, and
    // the saved document would hold "?" instead.
    if (!name.isValidUtf16())
        return false;
    // toUcs4 gives one value per character, so a surrogate pair is tested as a single code point
    // above 0xFFFF.
    const QList<uint> chars = name.toUcs4();
    // An empty name fails here.
    if (chars.isEmpty() || !IsNameStartChar(chars.first()))
        return false;
    return std::all_of(chars.cbegin() + 1, chars.cend(), [](uint c) { return IsNameChar(c); });
}

// A name that is no XML name would make the saved document unreadable.
void CheckElementName(const QString& name)
{
    if (!IsXmlName(name))
        throw Exception(Format(QStringLiteral("\"%s\" ist kein gültiger XML-Elementname."), {name}));
}

void CheckAttributeName(const QString& name)
{
    if (!IsXmlName(name))
        throw Exception(Format(QStringLiteral("\"%s\" ist kein gültiger XML-Attributname."), {name}));
}

// Text, comment and other non-element children are passed over. The first element whose name
// matches ignoring case wins, so of two siblings "Item" and "item" the later one is never found.
pugi::xml_node ChildElement(pugi::xml_node parent, const QString& name)
{
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && SameText(Text(child.name()), name))
            return child;
    return pugi::xml_node();
}

// Both checks run before append_child, so a refused call leaves the tree unchanged.
pugi::xml_node AppendElement(pugi::xml_node parent, const QString& name)
{
    // A document holds one root element; a second one would make it unreadable.
    if (parent.type() == pugi::node_document)
        for (pugi::xml_node child : parent.children())
            if (child.type() == pugi::node_element)
                throw Exception(Format(QStringLiteral("Das XML-Dokument hat bereits das Wurzelelement \"%s\"."),
                                       {Text(child.name())}));
    CheckElementName(name);
    return parent.append_child(Utf8(name).c_str());
}

QString IntText(int value)
{
    return QString::number(value);
}

QString BoolText(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

int ToInt(const QString& text, int def)
{
    int value = 0;
    return TryStrToInt(text, value) ? value : def;
}

// parse_declaration keeps the "<?xml ...?>" node so it is saved again. parse_ws_pcdata_single
// keeps whitespace-only text that is an element's only child. Leaving out parse_eol keeps line
// breaks in values as they are in the bytes.
constexpr unsigned ParseOptions =
    (pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol;

// Collects whatever pugixml writes, over one or more calls, into Bytes for SaveToBytes.
struct TByteWriter : pugi::xml_writer {
    QByteArray Bytes;
    void write(const void* data, size_t size) override
    {
        Bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};
}  // namespace

// ---- Paths ------------------------------------------------------------------------------

pugi::xml_node XmlNodeAt(pugi::xml_node Node, const QString& Path, bool Create)
{
    const QStringList parts = PathParts(Path);
    if (Create)  // all before the first element is made, so a refused path leaves nothing behind
        for (const QString& part : parts)
            CheckElementName(part);
    // An empty Path has no parts and returns Node itself. AppendElement's root check can fire only
    // at the first part, while node is still the document, so it also fires before anything is
    // added.
    pugi::xml_node node = Node;
    for (const QString& part : parts) {
        pugi::xml_node child = ChildElement(node, part);
        if (!child) {
            // Without Create, a missing part ends the walk with a null node, and names are never
            // checked.
            if (!Create)
                return pugi::xml_node();
            child = AppendElement(node, part);
        }
        node = child;
    }
    return node;
}

// ---- Document ---------------------------------------------------------------------------

void TXMLFile::LoadFromBytes(const QByteArray& Bytes)
{
    // Parsing into a local document leaves FDoc as it was when either check below refuses the
    // bytes; reset copies the parsed tree in only after both pass.
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(Bytes.constData(), size_t(Bytes.size()), ParseOptions, pugi::encoding_auto);
    // result.offset is a 0-based byte offset into Bytes.
    if (!result)
        throw Exception(Format(QStringLiteral("XML-Fehler an Position %d: %s"),
                               {qlonglong(result.offset), Text(result.description())}));
    // pugixml reads several top-level elements; a settings document has exactly one.
    int roots = 0;
    for (pugi::xml_node child : parsed.children())
        if (child.type() == pugi::node_element && ++roots > 1)
            throw Exception(Format(QStringLiteral("XML-Fehler an Position %d: Mehr als ein Wurzelelement"),
                                   {qlonglong(child.offset_debug()) - 1}));  // the "<" before its name
    FDoc.reset(parsed);
}

void TXMLFile::LoadFromFile(const QString& FileName)
{
    LoadFromBytes(ReadFileBytes(FileName));
}

QByteArray TXMLFile::SaveToBytes() const
{
    TByteWriter writer;
    // Elements are indented one tab per level and written as UTF-8.
    FDoc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return writer.Bytes;
}

void TXMLFile::SaveToFile(const QString& FileName) const
{
    WriteFileAtomic(FileName, SaveToBytes());
}

QString TXMLFile::GetFullNode(const QString& Node) const
{
    if (!FAutoRoot)
        return Node;
    const QString root = Text(FDoc.document_element().name());
    if (root.isEmpty())
        return Node;
    // Example: with root "Settings", Node "Window\Size" becomes "Settings\Window\Size" and an
    // empty Node becomes "Settings". In a document without a root, Node stays as it is.
    return Node.isEmpty() ? root : root + u'\\' + Node;
}

pugi::xml_node TXMLFile::FindNode(const QString& Node) const
{
    // Create is false, so reading never adds elements.
    return XmlNodeAt(FDoc, GetFullNode(Node), false);
}

pugi::xml_node TXMLFile::NodeForWrite(const QString& Node)
{
    const QString path = GetFullNode(Node);
    // An empty path leads back to FDoc itself; this happens with an empty Node when FAutoRoot is
    // off or the document has no root. The second check refuses writing there.
    pugi::xml_node node = XmlNodeAt(FDoc, path, AutoCreate);
    if (!node)
        throw Exception(Format(QStringLiteral("Der XML-Knoten \"%s\" ist nicht vorhanden."), {path}));
    if (node == FDoc)
        throw Exception(QStringLiteral("Es wurde kein XML-Knoten angegeben."));
    return node;
}

QString TXMLFile::ReadString(const QString& Node, const QString& Attribute, const QString& Default) const
{
    const pugi::xml_node node = FindNode(Node);
    // The document node gives Default as well, but an element that exists and has no text gives an
    // empty text, not Default.
    if (!node || node == FDoc)
        return Default;
    // child_value is the value of the first text child, so with mixed content only the first piece
    // of text is returned.
    if (Attribute.isEmpty())
        return Text(node.child_value());
    for (pugi::xml_attribute a : node.attributes())
        if (SameText(Text(a.name()), Attribute))
            return Text(a.value());
    return Default;
}

QString TXMLFile::ReadString(const QString& Node, const QString& Default) const
{
    return ReadString(Node, QString(), Default);
}

int TXMLFile::ReadInteger(const QString& Node, const QString& Attribute, int Default) const
{
    // Default goes in as text, so a missing value parses back to it; a value that is no integer
    // also gives Default.
    return ToInt(ReadString(Node, Attribute, IntText(Default)), Default);
}

int TXMLFile::ReadInteger(const QString& Node, int Default) const
{
    return ReadInteger(Node, QString(), Default);
}

bool TXMLFile::ReadBool(const QString& Node, const QString& Attribute, bool Default) const
{
    // Only the exact text "1" reads as true; "true" or " 1" read as false. A missing value gives
    // Default through BoolText.
    return ReadString(Node, Attribute, BoolText(Default)) == u"1";
}

bool TXMLFile::ReadBool(const QString& Node, bool Default) const
{
    return ReadBool(Node, QString(), Default);
}

TColor TXMLFile::ReadColor(const QString& Node, const QString& Attribute, TColor Default) const
{
    return BGRTextToColorDef(ReadString(Node, Attribute, QString()), Default);
}

TColor TXMLFile::ReadColor(const QString& Node, TColor Default) const
{
    return ReadColor(Node, QString(), Default);
}

void TXMLFile::WriteString(const QString& Node, const QString& Attribute, const QString& Value)
{
    WriteString(NodeForWrite(Node), Attribute, Value);
}

void TXMLFile::WriteString(const QString& Node, const QString& Value)
{
    WriteString(Node, QString(), Value);
}

void TXMLFile::WriteString(pugi::xml_node NodeObject, const QString& Attribute, const QString& Value)
{
    if (!NodeObject)
        throw Exception(QStringLiteral("Es wurde kein XML-Knoten angegeben."));
    if (Attribute.isEmpty()) {
        // text().set replaces the element's first text or adds one, and child elements stay in
        // place.
        NodeObject.text().set(Utf8(Value).c_str());
        return;
    }
    // An existing attribute is matched ignoring case and keeps its spelling; only a new name needs
    // the XML name check.
    for (pugi::xml_attribute a : NodeObject.attributes())
        if (SameText(Text(a.name()), Attribute)) {
            a.set_value(Utf8(Value).c_str());
            return;
        }
    CheckAttributeName(Attribute);
    NodeObject.append_attribute(Utf8(Attribute).c_str()).set_value(Utf8(Value).c_str());
}

void TXMLFile::WriteInteger(const QString& Node, const QString& Attribute, int Value)
{
    WriteString(Node, Attribute, IntText(Value));
}

void TXMLFile::WriteInteger(const QString& Node, int Value)
{
    WriteString(Node, IntText(Value));
}

void TXMLFile::WriteInteger(pugi::xml_node NodeObject, const QString& Attribute, int Value)
{
    WriteString(NodeObject, Attribute, IntText(Value));
}

void TXMLFile::WriteBool(const QString& Node, const QString& Attribute, bool Value)
{
    WriteString(Node, Attribute, BoolText(Value));
}

void TXMLFile::WriteBool(const QString& Node, bool Value)
{
    WriteString(Node, BoolText(Value));
}

void TXMLFile::WriteBool(pugi::xml_node NodeObject, const QString& Attribute, bool Value)
{
    WriteString(NodeObject, Attribute, BoolText(Value));
}

void TXMLFile::WriteColor(const QString& Node, const QString& Attribute, TColor Value, bool BGR)
{
    // BGR chooses which of the two color texts is stored.
    WriteString(Node, Attribute, BGR ? ColorToBGRText(Value) : ColorToRGBText(Value));
}

void TXMLFile::WriteColor(const QString& Node, TColor Value, bool BGR)
{
    WriteColor(Node, QString(), Value, BGR);
}

// ---- String lists -----------------------------------------------------------------------

void WriteStrings(pugi::xml_node Parent, const QString& Node, const QString& SubNodes, const QStringList& Strings)
{
    // The sub-element name is checked only when there is something to append, and before XmlNodeAt
    // creates Node, so a refused name adds nothing. Children already under Node stay, and the new
    // ones follow them.
    if (!Strings.isEmpty())
        CheckElementName(SubNodes);
    pugi::xml_node node = XmlNodeAt(Parent, Node, true);
    for (const QString& s : Strings)
        AppendElement(node, SubNodes).text().set(Utf8(s).c_str());
}

void WriteStrings(pugi::xml_node Parent, const QString& Node, const QString& SubNodes, const QString& Strings)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    // Example: "a\r\nb\r\n" gives "a" and "b". An empty text gives one empty line, which is
    // removed below, so Node is created with no children.
    QStringList lines = Strings.split(lineBreak);
    // A final line break ends the last line; it does not start an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    WriteStrings(Parent, Node, SubNodes, lines);
}

void ReadStrings(pugi::xml_node Parent, const QString& Name, const QString& SubNodes, QStringList& Strings)
{
    // Strings is emptied first, so a missing Name leaves an empty list.
    Strings.clear();
    const pugi::xml_node node = XmlNodeAt(Parent, Name, false);
    if (!node)
        return;
    // Names are compared as prefixes ignoring case, so with SubNodes "Item" the children "item",
    // "Item2" and "Items" are all read.
    for (pugi::xml_node child : node.children())
        if (child.type() == pugi::node_element && StartsWithText(Text(child.name()), SubNodes))
            Strings.append(Text(child.child_value()));
}

// ---- Attribute lists --------------------------------------------------------------------

pugi::xml_attribute TXMLAttributes::Find(const QString& Name) const
{
    // The first attribute whose name matches ignoring case is returned; a null attribute means
    // none matched.
    for (pugi::xml_attribute a : FNode.attributes())
        if (SameText(Text(a.name()), Name))
            return a;
    return pugi::xml_attribute();
}

int TXMLAttributes::WriteString(const QString& Name, const QString& Value)
{
    if (!FNode)
        throw Exception(QStringLiteral("Es wurde kein XML-Knoten angegeben."));
    // A name that is already present, ignoring case, is refused rather than overwritten.
    if (Find(Name))
        throw Exception(Format(QStringLiteral("Das Attribut \"%s\" ist bereits vorhanden."), {Name}));
    CheckAttributeName(Name);
    FNode.append_attribute(Utf8(Name).c_str()).set_value(Utf8(Value).c_str());
    // Counts the steps from the first attribute to the last, which is the new one. With two
    // attributes before the call it returns 2, the new attribute's 0-based index.
    int index = 0;
    for (pugi::xml_attribute a = FNode.first_attribute(); a.next_attribute(); a = a.next_attribute())
        ++index;
    return index;
}

int TXMLAttributes::WriteInteger(const QString& Name, int Value)
{
    return WriteString(Name, IntText(Value));
}

int TXMLAttributes::WriteBool(const QString& Name, bool Value)
{
    return WriteString(Name, BoolText(Value));
}

int TXMLAttributes::WriteColor(const QString& Name, TColor Value)
{
    return WriteString(Name, ColorToBGRText(Value));
}

int TXMLAttributes::WriteDate(const QString& Name, TDateTime Value)
{
    return WriteString(Name, FormatDateTime(QStringLiteral("yyyy-mm-dd"), Value));
}

int TXMLAttributes::WriteTime(const QString& Name, TDateTime Value)
{
    return WriteString(Name, FormatDateTime(QStringLiteral("hh:nn:ss"), Value));
}

QString TXMLAttributes::ReadString(const QString& Name, const QString& Default) const
{
    const pugi::xml_attribute a = Find(Name);
    return a ? Text(a.value()) : Default;
}

int TXMLAttributes::ReadInteger(const QString& Name, int Default) const
{
    // Default goes in as text, so a missing attribute parses back to it, and any text that is no
    // integer also gives Default.
    return ToInt(ReadString(Name, IntText(Default)), Default);
}

bool TXMLAttributes::ReadBool(const QString& Name, bool Default) const
{
    return ReadString(Name, BoolText(Default)) == u"1";
}

TColor TXMLAttributes::ReadColor(const QString& Name, TColor Default) const
{
    const pugi::xml_attribute a = Find(Name);
    // A present attribute is converted with clNone as the fallback, so Default applies only when
    // the attribute is missing.
    return a ? BGRTextToColorDef(Text(a.value()), clNone) : Default;
}

TDateTime TXMLAttributes::ReadDate(const QString& Name, TDateTime Default) const
{
    // A missing attribute hands StrToDateTimeFmtDef an empty text together with Default.
    return StrToDateTimeFmtDef(QStringLiteral("YYYY-MM-DD"), ReadString(Name, QString()), Default);
}

TDateTime TXMLAttributes::ReadTime(const QString& Name, TDateTime Default) const
{
    return StrToDateTimeFmtDef(QStringLiteral("HH:NN:SS"), ReadString(Name, QString()), Default);
}
