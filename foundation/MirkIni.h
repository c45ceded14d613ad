#pragma once
// The settings file of the whole system: an ini object that keeps its content in one of
// four back ends, an ini text file in UTF-16 LE (the default) or in the ANSI code page,
// an XML document, or a registry key. Typed values are stored as text in fixed forms, so
// every back end holds the same texts:
//   integer  decimal; the default when the text is no integer
//   boolean  "1"/"0"; only exactly "1" reads as true
//   date     "YYYY-MM-DD"; also read as "DD.MM.YYYY" (3rd and 6th characters ".")
//   date-time "YYYY-MM-DD HH:NN:SS"; also read as "DD.MM.YYYY [HH:NN:SS]"
//   time     "HH:NN:SS"
//   float    decimal comma, FloatPrecision decimals, no grouping ("." is dropped on reading)
//   stream   Base64 of the whole stream, then CR LF
// A stored date or time text of another form raises the date parser's EConvertError.
//
// The XML layout is described with its back end, TMirkXmlIniFile (MirkXmlIni.h).
//
// Changes are saved by UpdateFile and, with SaveAtFree (the default), when the object is
// destroyed after a change. Changed stays set when a save fails; a save that the user
// gave up in the Cancel/Retry box of a text file clears it.

#include "platform/IniFiles.h"

#include <memory>

class TMirkMemIniFile;
class TMirkXmlIniFile;

enum TMirkIniFormat { sifUnicode, sifXML, sifANSI, sifRegistry };

class TMirkIni : public TCustomIniFile {
public:
    // Format sifUnicode; the back end is created on first use.
    explicit TMirkIni(const QString& FileName);
    // The back end is created at once: the text formats and XML load FileName when it
    // exists (a malformed XML file raises); sifRegistry opens the key path FileName below
    // HKEY_CURRENT_USER, creating it when missing.
    TMirkIni(const QString& FileName, TMirkIniFormat Format);
    ~TMirkIni() override;

    TMirkIniFormat IniFormat() const { return FIniFormat; }
    bool SaveAtFree() const { return FSaveAtFree; }
    void SetSaveAtFree(bool Value) { FSaveAtFree = Value; }
    int FloatPrecision() const { return FFloatPrecision; }
    void SetFloatPrecision(int Value) { FFloatPrecision = Value; }

    // Both passed on to the back end.
    void SetPrivateFile(bool Value) override;
    void SetReplaceLink(bool Value) override;

    // Something was written or deleted since the last successful save.
    bool Changed = false;

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) override;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value) override;
    int ReadInteger(const QString& Section, const QString& Ident, int Default) override;
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) override;
    // Decodes the stored Base64 text into Value at its position; returns Value's size.
    int ReadBinaryStream(const QString& Section, const QString& Ident, QIODevice& Value) override;
    TDateTime ReadDate(const QString& Section, const QString& Ident, TDateTime Default) override;
    TDateTime ReadDateTime(const QString& Section, const QString& Ident, TDateTime Default) override;
    double ReadFloat(const QString& Section, const QString& Ident, double Default) override;
    TDateTime ReadTime(const QString& Section, const QString& Ident, TDateTime Default) override;
    void WriteBinaryStream(const QString& Section, const QString& Ident, QIODevice& Value) override;
    void WriteDate(const QString& Section, const QString& Ident, TDateTime Value) override;
    void WriteDateTime(const QString& Section, const QString& Ident, TDateTime Value) override;
    void WriteFloat(const QString& Section, const QString& Ident, double Value) override;
    void WriteTime(const QString& Section, const QString& Ident, TDateTime Value) override;
    // XML: the names of the section element's children (keys as element names, sub-sections
    // by their name).
    void ReadSection(const QString& Section, QStringList& Strings) override;
    // XML: the full paths of the sections that have no sub-section.
    void ReadSections(QStringList& Strings) override;
    // Not supported for XML (an error box says so).
    void ReadSections(const QString& Section, QStringList& Strings) override;
    void ReadSectionValues(const QString& Section, QStringList& Strings) override;
    // Only a section that exists is erased; Changed is set in any case.
    void EraseSection(const QString& Section) override;
    void DeleteKey(const QString& Section, const QString& Ident) override;
    // Nothing happens when FileName is empty or its folder does not exist (registry: the
    // writes are stored already). A failure is shown in a box and leaves Changed set,
    // unless the user gave up the save in the text file's Cancel/Retry box.
    void UpdateFile() override;
    // False for an empty Ident.
    bool ValueExists(const QString& Section, const QString& Ident) override;
    bool SectionExists(const QString& Section);

    // The text formats write the ini text in the ANSI code page, XML its document in
    // UTF-8; the registry shows a box instead.
    void SaveToStream(QIODevice& Stream);
    // Replaces the whole content (Changed is not set): ini text with the encoding of its
    // byte-order mark (none: ANSI), or an XML document.
    void LoadFromStream(QIODevice& Stream);
    void SetStrings(const QStringList& Strings);
    void SetStrings(const QString& Text);

private:
    void Init();
    // The back end, created on first use: TMirkMemIniFile, TMirkXmlIniFile or TRegistryIniFile.
    TCustomIniFile& Backend();
    TMirkMemIniFile& TextIni();
    TMirkXmlIniFile& Xml();

    std::unique_ptr<TCustomIniFile> FBackend;
    TMirkIniFormat FIniFormat = sifUnicode;
    bool InitDone = false;
    bool FSaveAtFree = true;
    int FFloatPrecision = 2;
};
