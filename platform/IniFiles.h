#pragma once
// The platform's abstract ini-file class: a file name, the abstract string operations
// of a store of sections and keys, and typed readers and writers built on them.
// Descendants keep their content where they like (text file, XML, registry).

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

class QIODevice;

class TCustomIniFile {
public:
    explicit TCustomIniFile(QString fileName) : FFileName(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const QString& FileName() const { return FFileName; }
    // The file is saved readable by its owner alone (0600): it holds tenant data or
    // enciphered secrets. Stores that are no files of their own ignore it.
    bool PrivateFile() const { return FPrivateFile; }
    virtual void SetPrivateFile(bool value) { FPrivateFile = value; }
    // A symbolic link at the file's name is replaced by the saved file, never written
    // through: for names in a folder others may plant links in. Stores that are no files
    // of their own ignore it.
    bool ReplaceLink() const { return FReplaceLink; }
    virtual void SetReplaceLink(bool value) { FReplaceLink = value; }

    virtual QString ReadString(const QString& section, const QString& ident, const QString& def) = 0;
    virtual void WriteString(const QString& section, const QString& ident, const QString& value) = 0;
    // Decimal, or hexadecimal after "$" or "0x"; Default when the text does not convert.
    virtual int ReadInteger(const QString& section, const QString& ident, int def);
    virtual void WriteInteger(const QString& section, const QString& ident, int value);
    // An integer text other than 0 is true; written as the integer 1 or 0 ("1"/"0").
    virtual bool ReadBool(const QString& section, const QString& ident, bool def);
    virtual void WriteBool(const QString& section, const QString& ident, bool value);
    // Hexadecimal text of the bytes; reading writes them into Value at its position
    // and returns their number.
    virtual int ReadBinaryStream(const QString& section, const QString& ident, QIODevice& value);
    // The user's forms of the German locale: dates "dd.mm.yyyy", times "hh:nn:ss",
    // floats with a decimal comma; Default for an empty or unreadable text.
    virtual TDateTime ReadDate(const QString& section, const QString& ident, TDateTime def);
    virtual TDateTime ReadDateTime(const QString& section, const QString& ident, TDateTime def);
    virtual double ReadFloat(const QString& section, const QString& ident, double def);
    virtual TDateTime ReadTime(const QString& section, const QString& ident, TDateTime def);
    // The whole device from its start.
    virtual void WriteBinaryStream(const QString& section, const QString& ident, QIODevice& value);
    virtual void WriteDate(const QString& section, const QString& ident, TDateTime value);
    virtual void WriteDateTime(const QString& section, const QString& ident, TDateTime value);
    virtual void WriteFloat(const QString& section, const QString& ident, double value);
    virtual void WriteTime(const QString& section, const QString& ident, TDateTime value);
    // The key names of a section.
    virtual void ReadSection(const QString& section, QStringList& strings) = 0;
    // All section names.
    virtual void ReadSections(QStringList& strings) = 0;
    // Appends the names of all sections whose name begins with Section (ignoring
    // case), Section itself included; an empty Section gives all.
    virtual void ReadSections(const QString& section, QStringList& strings);
    // The lines of a section ("name=value").
    virtual void ReadSectionValues(const QString& section, QStringList& strings) = 0;
    virtual void EraseSection(const QString& section) = 0;
    virtual void DeleteKey(const QString& section, const QString& ident) = 0;
    virtual void UpdateFile() = 0;
    // Whether the section's key names hold Ident (ignoring case).
    virtual bool ValueExists(const QString& section, const QString& ident);
    // Whether the section has at least one entry.
    bool SectionExists(const QString& section);

private:
    QString FFileName;
    bool FPrivateFile = false;
    bool FReplaceLink = false;
};
