#pragma once
// The platform's registry ini class: an ini object over a registry key. Sections are
// sub-keys of the open key (the empty section is the key itself), keys are its values.
// Every write goes to the registry at once, so UpdateFile has nothing to do.
//
// Values of other kinds than text: a DWORD reads as its decimal text, so ReadInteger and
// ReadBool accept a DWORD as well as a text holding a number; binary data has no text
// form and reads as the default. WriteInteger and WriteBool write a DWORD, except over an
// existing text value, which stays text.

#include "platform/IniFiles.h"
#include "platform/Registry.h"

class TRegistryIniFile : public TCustomIniFile {
public:
    // Opens the key path FileName below HKEY_CURRENT_USER, creating it when missing.
    explicit TRegistryIniFile(const QString& fileName, TRegAccess access = KEY_ALL_ACCESS);

    // The registry object whose root and open key the sections lie below; callers may
    // change both (with no key open the sections lie directly below the root).
    TRegistry& RegIniFile() { return FReg; }

    QString ReadString(const QString& section, const QString& ident, const QString& def) override;
    void WriteString(const QString& section, const QString& ident, const QString& value) override;
    void WriteInteger(const QString& section, const QString& ident, int value) override;
    // The value names of the section's key.
    void ReadSection(const QString& section, QStringList& strings) override;
    // The sub-keys of the open key.
    void ReadSections(QStringList& strings) override;
    using TCustomIniFile::ReadSections;
    void ReadSectionValues(const QString& section, QStringList& strings) override;
    // Deletes the section's key with everything below it.
    void EraseSection(const QString& section) override;
    void DeleteKey(const QString& section, const QString& ident) override;
    void UpdateFile() override {}

private:
    // "\" + the open key's path + "\" + Section, a path from the root.
    QString SectionPath(const QString& section) const;
    // Opens the section's key in Reg (for writing: created when missing).
    bool OpenSection(TRegistry& reg, const QString& section, bool forWriting) const;

    TRegistry FReg;
};
