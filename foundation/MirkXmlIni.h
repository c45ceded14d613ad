#pragma once
// The XML back end of the settings file: an ini file kept as an XML document, beside the
// ini text file (TMirkMemIniFile) and the registry (TRegistryIniFile).
//
// XML layout: <?xml version="1.0" encoding="UTF-8" standalone="yes"?> and the root <ini>.
// A section name is a path split at "\" (one trailing "\" ignored); each part is an
// element <section name="part">, nested in order; the empty section is the root. A key is
// a child element of its section named by the key, "N" put before a whole number ("5" is
// <N5>); the value is the element's text. Names compare ignoring case. A key that is no
// valid XML name is written with every character that may not stand there replaced by
// "_xHHHH_" (its UTF-16 code in hexadecimal), and a "_" that would read as the start of
// such a form as "_x005F_": ".HasPrefix" is <_x002E_HasPrefix>, "a b" is <a_x0020_b>,
// and a key named "section" is <_x0073_ection>. Reading undoes the replacement.
//
// The document is loaded when the object is made and written whole by UpdateFile.

#include "platform/IniFiles.h"

#include <memory>

class QByteArray;
class QIODevice;
namespace pugi {
class xml_document;
}

class TMirkXmlIniFile : public TCustomIniFile {
public:
    // Loads FileName when it is an existing file; a malformed document raises.
    explicit TMirkXmlIniFile(const QString& fileName);
    ~TMirkXmlIniFile() override;

    // An empty Ident reads Def.
    QString ReadString(const QString& section, const QString& ident, const QString& def) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    // The names of the section element's children (keys as element names, sub-sections by
    // their name).
    void ReadSection(const QString& section, QStringList& strings) override;
    // The full paths of the sections that have no sub-section.
    void ReadSections(QStringList& strings) override;
    // Not supported (an error box says so).
    void ReadSections(const QString& section, QStringList& strings) override;
    void ReadSectionValues(const QString& section, QStringList& strings) override;
    // The empty section is the root: its content goes, the root stays.
    void EraseSection(const QString& section) override;
    // An empty Ident deletes nothing.
    void DeleteKey(const QString& section, const QString& ident) override;
    // Replaces FileName by the document (UTF-8); raises when that fails.
    void UpdateFile() override;
    bool ValueExists(const QString& section, const QString& ident) override;
    // Whether the section's element exists, even when it is empty.
    bool SectionExists(const QString& section);

    // Something was written or deleted since the document was loaded or saved.
    bool Modified() const { return FModified; }
    // The document as UTF-8 text.
    QByteArray DocumentBytes() const;
    // Replace the whole document (Modified is left as it is); a malformed one raises and
    // leaves the document as it was.
    void LoadFromStream(QIODevice& stream);
    void SetText(const QString& text);

private:
    std::unique_ptr<pugi::xml_document> FDoc;
    bool FModified = false;
};
