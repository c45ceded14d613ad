#include "foundation/MirkIniSections.h"

#include "foundation/MirkCrypt.h"
#include "foundation/MirkDates.h"
#include "foundation/MirkMemIni.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "platform/OsError.h"
#include "platform/Registry.h"
#include "platform/RegistryIniFile.h"

#include <QIODevice>

namespace {
const QString HasPrefixKey = QStringLiteral(".HasPrefix");

// Enciphered values are passwords, and the machine root is readable by the program's
// users. A registry store opened below the machine root (an administrator's run) keeps
// them below the user's root at the same key instead. The key from the root, or empty
// for every other store.
QString MachineStoreSection(TCustomIniFile& ini, const QString& section)
{
    auto* store = dynamic_cast<TRegistryIniFile*>(&ini);
    if (!store || store->RegIniFile().RootKey() != HKEY_LOCAL_MACHINE)
        return {};
    QString path = u'\\' + store->RegIniFile().CurrentPath();
    if (!section.isEmpty())
        path += u'\\' + section;
    return path;
}

QString ReadStoredCrypted(TCustomIniFile& ini, const QString& section, const QString& key)
{
    const QString userSection = MachineStoreSection(ini, section);
    if (!userSection.isEmpty()) {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_CURRENT_USER);
        if (reg.OpenKeyReadOnly(userSection) && reg.ValueExists(key))
            return reg.ReadString(key);
    }
    // Per-user and file stores, and what an earlier run left in the machine root.
    return ini.ReadString(section, key, QString());
}

void WriteStoredCrypted(TCustomIniFile& ini, const QString& section, const QString& key, const QString& value)
{
    const QString userSection = MachineStoreSection(ini, section);
    if (userSection.isEmpty()) {
        ini.WriteString(section, key, value);
        return;
    }
    TRegistry reg;
    reg.SetRootKey(HKEY_CURRENT_USER);
    if (!reg.OpenKey(userSection, true))
        throw ERegistryException(Format(QStringLiteral("Schlüssel %s konnte nicht erstellt werden"), {userSection}));
    reg.WriteString(key, value);
    ini.DeleteKey(section, key);  // a password stored there before leaves the machine root
}
}  // namespace

void SaveStringsToIni(TCustomIniFile& ini, const QString& section, const QStringList& strings, bool asCommaText)
{
    ini.EraseSection(section);
    ini.WriteBool(section, HasPrefixKey, true);
    for (qsizetype i = 0; i < strings.size(); ++i)
        ini.WriteString(section, QString::number(i),
                        u'"' + (asCommaText ? LinesToCommaText(strings.at(i)) : strings.at(i)));
}

void LoadStringsFromIni(TCustomIniFile& ini, const QString& section, QStringList& strings, bool asCommaText)
{
    strings.clear();
    const bool hasPrefix = ini.ReadBool(section, HasPrefixKey, false);
    for (int i = 0; ini.ValueExists(section, QString::number(i)); ++i) {
        QString value = ini.ReadString(section, QString::number(i), QString());
        if (hasPrefix)
            value.remove(0, 1);
        strings.append(asCommaText ? CommaTextToLines(value) : value);
    }
}

QString ReadCryptedString(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password)
{
    const QString value = ReadStoredCrypted(ini, section, key);
    return value.isEmpty() ? QString() : DecryptText(value, password);
}

QString ReadCryptedStringDef(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                             const QString& def)
{
    const QString value = ReadCryptedString(ini, section, key, password);
    return value.isEmpty() ? def : value;
}

void WriteCryptedString(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                        const QString& value)
{
    // A file that holds an enciphered value is nobody else's to read.
    ini.SetPrivateFile(true);
    WriteStoredCrypted(ini, section, key, value.isEmpty() ? QString() : EncryptText(value, password));
}

int ReadCryptedInteger(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                       int def)
{
    int value = def;
    return TryStrToInt(ReadCryptedStringDef(ini, section, key, password, QString::number(def)), value) ? value : def;
}

void WriteCryptedInteger(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                         int value)
{
    WriteCryptedString(ini, section, key, password, QString::number(value));
}

TDateTime ReadCryptedDate(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                          TDateTime def)
{
    const QString text = ReadCryptedStringDef(ini, section, key, password, FormatDateTime(IniDatePattern, def));
    return StrToDateTimeFmt(IniDatePattern, text, 2000);
}

void WriteCryptedDate(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                      TDateTime value)
{
    WriteCryptedString(ini, section, key, password, FormatDateTime(IniDatePattern, value));
}

QString StreamToBase64(QIODevice& stream)
{
    stream.seek(0);
    const QByteArray bytes = stream.readAll();
    return bytes.isEmpty() ? QString() : QString::fromLatin1(bytes.toBase64()) + QStringLiteral("\r\n");
}

void Base64ToStream(QIODevice& stream, const QString& text)
{
    stream.write(QByteArray::fromBase64(text.toLatin1()));
}

std::unique_ptr<TCustomIniFile> CreateRegistryProgData(const QString& key, bool portable)
{
    if (portable)
        return std::make_unique<TMirkMemIniFile>(IncludePath(GetTempFolder(), QStringLiteral("Temp.ini")));
    auto store = std::make_unique<TRegistryIniFile>(QStringLiteral("Software"));
    TRegistry& reg = store->RegIniFile();
    for (const HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        reg.SetRootKey(root);
        if (reg.OpenKey(key, true))
            return store;
    }
    const int error = GetLastOsError();
    MessageDlg(QStringLiteral("CreateRegistryProgData.OpenKey Fehler:\r\nKey: ") + key +
                   QStringLiteral("\r\n\r\nGetLastError (") + QString::number(error) + QStringLiteral("):") +
                   SysErrorMessage(error),
               TMsgDlgType::mtError, mbOK);
    return store;
}
