/*
 * Maps ini calls onto registry keys: each section is a sub-key of the key open in FReg, and each
 * ini key is a value of that sub-key. Every call builds its own short-lived TRegistry, copies
 * FReg's root and opens the section by an absolute path. FReg's own open key therefore only fixes
 * where sections lie and is never moved by these calls. Reads use KEY_READ, while writes and
 * deletes use FReg's access.
 */
#include "platform/RegistryIniFile.h"

namespace {
// The value as text: strings as they are, a DWORD in decimal, anything else Default.
QString ValueText(const TRegistry& reg, const QString& name, const QString& def)
{
    // A missing value reports rdUnknown and a binary value reports rdBinary; both fall to the
    // default branch.
    switch (reg.GetDataType(name)) {
    case rdString:
    case rdExpandString: return reg.ReadString(name);
    case rdInteger: return QString::number(reg.ReadInteger(name));
    default: return def;
    }
}
}  // namespace

// FReg starts with no key open, so FileName is taken from the root; a failed open is not reported
// here.
TRegistryIniFile::TRegistryIniFile(const QString& fileName, TRegAccess access) : TCustomIniFile(fileName), FReg(access)
{
    FReg.SetRootKey(HKEY_CURRENT_USER);
    FReg.OpenKey(fileName, true);
}

QString TRegistryIniFile::SectionPath(const QString& section) const
{
    // From the root: the open key's path (none open: the root itself), then the section.
    QString path = u'\\' + FReg.CurrentPath();
    if (!section.isEmpty())
        path += u'\\' + section;
    return path;
}

bool TRegistryIniFile::OpenSection(TRegistry& reg, const QString& section, bool forWriting) const
{
    // Reg is a fresh object, so it must be given FReg's root before the absolute path can resolve
    // in the right tree.
    reg.SetRootKey(FReg.RootKey());
    return forWriting ? reg.OpenKey(SectionPath(section), true) : reg.OpenKeyReadOnly(SectionPath(section));
}

QString TRegistryIniFile::ReadString(const QString& section, const QString& ident, const QString& def)
{
    // KEY_READ lets reading work even when the root is read-only.
    TRegistry reg(KEY_READ);
    return OpenSection(reg, section, false) ? ValueText(reg, ident, def) : def;
}

void TRegistryIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    // A key that cannot be opened makes the write raise its ERegistryException.
    TRegistry reg(FReg.Access());
    // The result is ignored on purpose: with no writable key open, WriteString raises.
    OpenSection(reg, section, true);
    reg.WriteString(ident, value);
}

void TRegistryIniFile::WriteInteger(const QString& section, const QString& ident, int value)
{
    TRegistry reg(FReg.Access());
    OpenSection(reg, section, true);
    // Reads the type of the value already stored so that an existing text value stays text, e.g.
    // stored "5" plus WriteInteger 12 gives the text "12", not a DWORD.
    const TRegDataType type = reg.GetDataType(ident);
    if (type == rdString || type == rdExpandString)
        reg.WriteString(ident, QString::number(value));
    else
        reg.WriteInteger(ident, value);
}

void TRegistryIniFile::ReadSection(const QString& section, QStringList& strings)
{
    strings.clear();
    TRegistry reg(KEY_READ);
    if (OpenSection(reg, section, false))
        strings = reg.GetValueNames();
}

void TRegistryIniFile::ReadSections(QStringList& strings)
{
    strings.clear();
    TRegistry reg(KEY_READ);
    if (OpenSection(reg, QString(), false))
        strings = reg.GetKeyNames();
}

void TRegistryIniFile::ReadSectionValues(const QString& section, QStringList& strings)
{
    strings.clear();
    TRegistry reg(KEY_READ);
    if (!OpenSection(reg, section, false))
        return;
    for (const QString& name : reg.GetValueNames())
        strings.append(name + u'=' + ValueText(reg, name, QString()));
}

void TRegistryIniFile::EraseSection(const QString& section)
{
    TRegistry reg(FReg.Access());
    reg.SetRootKey(FReg.RootKey());
    // With an empty section the path is the open key itself, so that key and everything below it
    // are deleted.
    reg.DeleteKey(SectionPath(section));
}

void TRegistryIniFile::DeleteKey(const QString& section, const QString& ident)
{
    TRegistry reg(FReg.Access());
    reg.SetRootKey(FReg.RootKey());
    // Opening without creating means a missing section deletes nothing; with KEY_READ access the
    // open fails and nothing changes.
    if (reg.OpenKey(SectionPath(section), false))
        reg.DeleteValue(ident);
}
