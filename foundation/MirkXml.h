#pragma once
// Ini-style access to XML settings documents (pugixml): typed reads and writes of element
// texts and attributes addressed by a path, string lists as repeated child elements, and
// typed attribute lists. Values are stored as text in the forms of the settings file:
// integers in decimal, booleans "1"/"0", colours as BBGGRR (or RRGGBB when asked),
// dates "YYYY-MM-DD" and times "HH:NN:SS".
//
// A node path names elements separated by "\" (or "/"), looked up ignoring case and
// resolved from the document's top level, so its first part names the root element;
// with AutoRoot the path is taken below the root element instead. Reads never create
// anything; writes create the elements they address when AutoCreate is on.

#include "foundation/MirkColors.h"
#include "platform/DateTime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <pugixml.hpp>

class TXMLFile {
public:
    TXMLFile() = default;

    bool AutoRoot() const { return FAutoRoot; }
    void SetAutoRoot(bool Value) { FAutoRoot = Value; }
    // Writes create missing elements (on by default); without it a write to a missing
    // element raises an error.
    bool AutoCreate = true;

    pugi::xml_document& Document() { return FDoc; }
    const pugi::xml_document& Document() const { return FDoc; }

    // Replace the document by the parsed text or file. A malformed document raises
    // "XML-Fehler an Position %d: %s" (a file that cannot be read the file error) and the
    // document stays as it was.
    void LoadFromBytes(const QByteArray& Bytes);
    void LoadFromFile(const QString& FileName);
    // The document as UTF-8 text; the file is replaced as a whole.
    QByteArray SaveToBytes() const;
    void SaveToFile(const QString& FileName) const;

    // With AutoRoot: the root element's name, "\" and Node (the root's name alone for an
    // empty Node); without: Node unchanged.
    QString GetFullNode(const QString& Node) const;
    // The element at the full path of Node; an empty node when there is none.
    pugi::xml_node FindNode(const QString& Node) const;

    QString ReadString(const QString& Node, const QString& Attribute, const QString& Default) const;
    QString ReadString(const QString& Node, const QString& Default) const;
    int ReadInteger(const QString& Node, const QString& Attribute, int Default) const;
    int ReadInteger(const QString& Node, int Default) const;
    bool ReadBool(const QString& Node, const QString& Attribute, bool Default) const;
    bool ReadBool(const QString& Node, bool Default) const;
    TColor ReadColor(const QString& Node, const QString& Attribute, TColor Default) const;
    TColor ReadColor(const QString& Node, TColor Default) const;

    void WriteString(const QString& Node, const QString& Attribute, const QString& Value);
    void WriteString(const QString& Node, const QString& Value);
    void WriteString(pugi::xml_node NodeObject, const QString& Attribute, const QString& Value);
    void WriteInteger(const QString& Node, const QString& Attribute, int Value);
    void WriteInteger(const QString& Node, int Value);
    void WriteInteger(pugi::xml_node NodeObject, const QString& Attribute, int Value);
    void WriteBool(const QString& Node, const QString& Attribute, bool Value);
    void WriteBool(const QString& Node, bool Value);
    void WriteBool(pugi::xml_node NodeObject, const QString& Attribute, bool Value);
    void WriteColor(const QString& Node, const QString& Attribute, TColor Value, bool BGR);
    void WriteColor(const QString& Node, TColor Value, bool BGR);

private:
    pugi::xml_node NodeForWrite(const QString& Node);

    pugi::xml_document FDoc;
    bool FAutoRoot = false;
};

// The child element at Path below Node (Node itself for an empty path); an empty node
// when there is none, or, with Create, the missing elements created.
pugi::xml_node XmlNodeAt(pugi::xml_node Node, const QString& Path, bool Create);

// For each string, in order, a new child element SubNodes with the string as its text is
// appended below the element at path Node seen from Parent (created when missing);
// children already there stay. The text form is split into lines first (CR LF, CR or LF).
void WriteStrings(pugi::xml_node Parent, const QString& Node, const QString& SubNodes, const QStringList& Strings);
void WriteStrings(pugi::xml_node Parent, const QString& Node, const QString& SubNodes, const QString& Strings);
// Strings := the texts, in document order, of the children of the element at path Name
// (seen from Parent) whose names start with SubNodes, ignoring case.
void ReadStrings(pugi::xml_node Parent, const QString& Name, const QString& SubNodes, QStringList& Strings);

// The attributes of one element, typed.
class TXMLAttributes {
public:
    explicit TXMLAttributes(pugi::xml_node Node) : FNode(Node) {}

    // Adds the attribute and returns its index; an attribute of that name (ignoring case)
    // that exists already raises 'Das Attribut "%s" ist bereits vorhanden.'.
    int WriteString(const QString& Name, const QString& Value);
    int WriteInteger(const QString& Name, int Value);
    int WriteBool(const QString& Name, bool Value);
    int WriteColor(const QString& Name, TColor Value);    // BBGGRR
    int WriteDate(const QString& Name, TDateTime Value);  // YYYY-MM-DD
    int WriteTime(const QString& Name, TDateTime Value);  // HH:NN:SS

    QString ReadString(const QString& Name, const QString& Default) const;
    int ReadInteger(const QString& Name, int Default) const;
    bool ReadBool(const QString& Name, bool Default) const;
    // Default for a missing attribute; clNone for one that is not a BBGGRR colour.
    TColor ReadColor(const QString& Name, TColor Default) const;
    TDateTime ReadDate(const QString& Name, TDateTime Default) const;
    TDateTime ReadTime(const QString& Name, TDateTime Default) const;

private:
    pugi::xml_attribute Find(const QString& Name) const;

    pugi::xml_node FNode;
};
