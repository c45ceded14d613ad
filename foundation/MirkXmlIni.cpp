#include "foundation/MirkXmlIni.h"

#include "foundation/MirkStrings.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"

#include <QFileInfo>
#include <QIODevice>

#include <pugixml.hpp>

namespace {

const QString SectionTag = QStringLiteral("section");
const char RootName[] = "ini";
const char NameAttribute[] = "name";

// ---- XML names --------------------------------------------------------------------------

bool IsNameStartChar(char32_t c)
{
    // The XML 1.0 name rules, without ":" (which namespaces give a meaning).
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c)
{
    return IsNameStartChar(c) || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || c == 0x203F || c == 0x2040;
}

// "_x" and four hexadecimal digits at I; with Closed also the final "_".
bool HasEscapeAt(const QString& s, qsizetype i, bool closed)
{
    if (i + (closed ? 7 : 6) > s.size() || s[i] != u'_' || s[i + 1] != u'x' || (closed && s[i + 6] != u'_'))
        return false;
    for (qsizetype k = i + 2; k < i + 6; ++k)
        if (HexDigit(s[k]) < 0)
            return false;
    return true;
}

QString Escape(char16_t unit)
{
    return QStringLiteral("_x") + QString::number(unit, 16).toUpper().rightJustified(4, u'0') + u'_';
}

// Every character that may not stand at its place of an XML name becomes "_xHHHH_"; a "_"
// followed by "x" and four hexadecimal digits becomes "_x005F_", so no text of the name can
// be mistaken for a replacement and DecodeName gives back exactly the name.
QString EncodeName(const QString& name)
{
    QString result;
    for (qsizetype i = 0; i < name.size();) {
        char32_t c = name[i].unicode();
        qsizetype length = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[i], name[i + 1]);
            length = 2;
        }
        if (c == u'_' && HasEscapeAt(name, i, false))
            result += Escape(u'_');
        else if (i == 0 ? IsNameStartChar(c) : IsNameChar(c))
            result += name.mid(i, length);
        else
            for (qsizetype k = i; k < i + length; ++k)
                result += Escape(name[k].unicode());
        i += length;
    }
    return result;
}

QString DecodeName(const QString& name)
{
    QString result;
    for (qsizetype i = 0; i < name.size();) {
        if (HasEscapeAt(name, i, true)) {
            result += QChar(char16_t(name.mid(i + 2, 4).toUShort(nullptr, 16)));
            i += 7;
        } else {
            result += name[i++];
        }
    }
    return result;
}

// The name a key has in the document: "N" before a whole number.
QString KeyName(const QString& key)
{
    return IsInteger(key) ? u'N' + key : key;
}

// The element name of a key; a key named "section" is kept apart from the section elements.
QString KeyElementName(const QString& key)
{
    const QString name = KeyName(key);
    return SameText(name, SectionTag) ? Escape(name[0].unicode()) + name.mid(1) : EncodeName(name);
}

// ---- XML document -----------------------------------------------------------------------

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

bool IsSectionElement(const pugi::xml_node& node)
{
    return node.type() == pugi::node_element && SameText(Text(node.name()), SectionTag);
}

QStringList SectionParts(QString section)
{
    if (section.endsWith(u'\\'))
        section.chop(1);
    return section.isEmpty() ? QStringList() : section.split(u'\\');
}

// The section's element below the root (the root for the empty section); with Create the
// missing elements are added.
pugi::xml_node SectionNode(pugi::xml_document& doc, const QString& section, bool create)
{
    pugi::xml_node node = doc.document_element();
    for (const QString& part : SectionParts(section)) {
        pugi::xml_node found;
        for (pugi::xml_node child : node.children())
            if (IsSectionElement(child) && SameText(Text(child.attribute(NameAttribute).value()), part)) {
                found = child;
                break;
            }
        if (!found) {
            if (!create)
                return {};
            found = node.append_child(SectionTag.toStdString().c_str());
            found.append_attribute(NameAttribute).set_value(part.toStdString().c_str());
        }
        node = found;
    }
    return node;
}

// The key's element in the section's element (the section element itself for an empty key).
pugi::xml_node KeyNode(pugi::xml_node section, const QString& key, bool create)
{
    if (!section || key.isEmpty())
        return section;
    const QString name = KeyName(key);
    for (pugi::xml_node child : section.children())
        if (child.type() == pugi::node_element && !IsSectionElement(child) &&
            SameText(DecodeName(Text(child.name())), name))
            return child;
    return create ? section.append_child(KeyElementName(key).toStdString().c_str()) : pugi::xml_node();
}

// A child's entry in a section listing: a key by its name, a sub-section by its name attribute.
QString ChildName(const pugi::xml_node& child)
{
    return IsSectionElement(child) ? Text(child.attribute(NameAttribute).value()) : DecodeName(Text(child.name()));
}

void AddLeafSections(const pugi::xml_node& node, const QString& path, bool top, QStringList& strings)
{
    for (pugi::xml_node child : node.children()) {
        if (!IsSectionElement(child))
            continue;
        const QString childPath = top ? Text(child.attribute(NameAttribute).value())
                                      : path + u'\\' + Text(child.attribute(NameAttribute).value());
        // A section with sub-sections adds at least one path below it; a leaf adds its own.
        const qsizetype count = strings.size();
        AddLeafSections(child, childPath, false, strings);
        if (strings.size() == count)
            strings.append(childPath);
    }
}

// A document has the root "ini" when it has none, and begins with the declaration of the
// layout. The content is held and written as UTF-8, so a declared encoding says so.
void NormalizeDocument(pugi::xml_document& doc)
{
    if (!doc.document_element()) {
        doc.reset();
        doc.append_child(RootName);
    }
    pugi::xml_node declaration = doc.first_child();
    if (declaration.type() != pugi::node_declaration) {
        declaration = doc.prepend_child(pugi::node_declaration);
        declaration.append_attribute("version").set_value("1.0");
        declaration.append_attribute("encoding").set_value("UTF-8");
        declaration.append_attribute("standalone").set_value("yes");
    } else if (pugi::xml_attribute encoding = declaration.attribute("encoding")) {
        encoding.set_value("UTF-8");
    }
}

// Whitespace-only values are kept, and line ends stay as they were written.
constexpr unsigned ParseOptions =
    (pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata_single) & ~pugi::parse_eol;

// No settings file nests its sections this deep; the tree is walked per level elsewhere,
// so a deeper document is refused before anything reads it.
constexpr int MaxDepth = 1000;

void CheckDepth(const pugi::xml_document& doc)
{
    int depth = 0;
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.first_child()) {
            node = node.first_child();
            if (++depth > MaxDepth)
                throw Exception(Format(QStringLiteral("XML-Fehler: Die Abschnitte sind tiefer als %d Ebenen "
                                                      "verschachtelt."),
                                       {MaxDepth}));
            continue;
        }
        while (node && !node.next_sibling()) {
            node = node.parent();
            --depth;
        }
        if (node)
            node = node.next_sibling();
    }
}

// Replaces Doc by the parsed bytes; on a parse error Doc stays as it was and the error is raised.
void ParseXml(pugi::xml_document& doc, const QByteArray& bytes, pugi::xml_encoding encoding)
{
    pugi::xml_document parsed;
    const pugi::xml_parse_result result =
        parsed.load_buffer(bytes.constData(), size_t(bytes.size()), ParseOptions, encoding);
    // A document without any element is no error: it gets the root.
    if (!result && result.status != pugi::status_no_document_element)
        throw Exception(Format(QStringLiteral("XML-Fehler an Position %d: %s"),
                               {qlonglong(result.offset), Text(result.description())}));
    CheckDepth(parsed);
    NormalizeDocument(parsed);
    doc = std::move(parsed);
}

struct TByteWriter : pugi::xml_writer {
    QByteArray Bytes;
    void write(const void* data, size_t size) override
    {
        Bytes.append(static_cast<const char*>(data), qsizetype(size));
    }
};

QByteArray DocumentText(const pugi::xml_document& doc)
{
    TByteWriter writer;
    doc.save(writer, "\t", pugi::format_default, pugi::encoding_utf8);
    return writer.Bytes;
}

}  // namespace

TMirkXmlIniFile::TMirkXmlIniFile(const QString& fileName)
    : TCustomIniFile(fileName),
      FDoc(std::make_unique<pugi::xml_document>())
{
    if (!fileName.isEmpty() && QFileInfo(fileName).isFile())
        ParseXml(*FDoc, ReadFileBytes(fileName), pugi::encoding_auto);
    else
        NormalizeDocument(*FDoc);
}

TMirkXmlIniFile::~TMirkXmlIniFile() = default;

QString TMirkXmlIniFile::ReadString(const QString& section, const QString& ident, const QString& def)
{
    if (ident.isEmpty())
        return def;
    const pugi::xml_node node = KeyNode(SectionNode(*FDoc, section, false), ident, false);
    return node ? Text(node.text().get()) : def;
}

void TMirkXmlIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    KeyNode(SectionNode(*FDoc, section, true), ident, true).text().set(value.toStdString().c_str());
    FModified = true;
}

void TMirkXmlIniFile::ReadSection(const QString& section, QStringList& strings)
{
    strings.clear();
    for (pugi::xml_node child : SectionNode(*FDoc, section, false).children())
        if (child.type() == pugi::node_element)
            strings.append(ChildName(child));
}

void TMirkXmlIniFile::ReadSections(QStringList& strings)
{
    strings.clear();
    AddLeafSections(FDoc->document_element(), QString(), true, strings);
}

void TMirkXmlIniFile::ReadSections(const QString&, QStringList&)
{
    MessageDlg(QStringLiteral("TODO TMirkIni.ReadSections (XML)"), TMsgDlgType::mtError, mbOK);
}

void TMirkXmlIniFile::ReadSectionValues(const QString& section, QStringList& strings)
{
    strings.clear();
    for (pugi::xml_node child : SectionNode(*FDoc, section, false).children())
        if (child.type() == pugi::node_element)
            strings.append(ChildName(child) + u'=' + (IsSectionElement(child) ? QString() : Text(child.text().get())));
}

void TMirkXmlIniFile::EraseSection(const QString& section)
{
    pugi::xml_node node = SectionNode(*FDoc, section, false);
    if (!node)
        return;
    if (node == FDoc->document_element()) {
        while (node.first_child())
            node.remove_child(node.first_child());
    } else {
        node.parent().remove_child(node);
    }
    FModified = true;
}

void TMirkXmlIniFile::DeleteKey(const QString& section, const QString& ident)
{
    if (ident.isEmpty())
        return;
    if (pugi::xml_node node = KeyNode(SectionNode(*FDoc, section, false), ident, false)) {
        node.parent().remove_child(node);
        FModified = true;
    }
}

void TMirkXmlIniFile::UpdateFile()
{
    WriteFileAtomic(FileName(), DocumentText(*FDoc), PrivateFile(), ReplaceLink());
    FModified = false;
}

bool TMirkXmlIniFile::ValueExists(const QString& section, const QString& ident)
{
    return !ident.isEmpty() && bool(KeyNode(SectionNode(*FDoc, section, false), ident, false));
}

bool TMirkXmlIniFile::SectionExists(const QString& section)
{
    return bool(SectionNode(*FDoc, section, false));
}

QByteArray TMirkXmlIniFile::DocumentBytes() const
{
    return DocumentText(*FDoc);
}

void TMirkXmlIniFile::LoadFromStream(QIODevice& stream)
{
    ParseXml(*FDoc, stream.readAll(), pugi::encoding_auto);
}

void TMirkXmlIniFile::SetText(const QString& text)
{
    ParseXml(*FDoc, text.toUtf8(), pugi::encoding_utf8);
}
