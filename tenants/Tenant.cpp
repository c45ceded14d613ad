/*
 * Stores a tenant's login and connection settings in one ini section and keeps a list of tenants
 * with lookups and name or image-index allocation. LoadFromIni and SaveToIni mirror each other key
 * for key; the three passwords pass through the cipher, each under its own key from a set that is
 * a function-local static reset per field by SetTenantCryptKeys. ReadPassword turns a failed
 * decipher into an empty password so the rest of the section still loads. Assign copies the
 * settings and the rights list from another tenant. List lookups compare text ignoring case and
 * return the first match.
 */
#include "tenants/Tenant.h"

#include "foundation/MirkDates.h"
#include "foundation/MirkIniSections.h"
#include "foundation/MirkList.h"
#include "foundation/MirkStrings.h"

namespace {
const QString KeyName = QStringLiteral("Name");
const QString KeyImageIndex = QStringLiteral("ImageIndex");
const QString KeyInfoMsg = QStringLiteral("InfoMsg");
const QString KeyOpenedBefore = QStringLiteral("OpenedBefore");
const QString KeyLastBackup = QStringLiteral("LastBackup");
const QString KeyUsername = QStringLiteral("Username");
const QString KeyPassword = QStringLiteral("Password");
const QString KeyUseServer = QStringLiteral("UseServer");
const QString KeyServerIP = QStringLiteral("ServerIP");
const QString KeyServerPort = QStringLiteral("ServerPort");
const QString KeyServerDBFile = QStringLiteral("ServerDBFile");
const QString KeyLocalDBFile = QStringLiteral("LocalDBFile");
const QString KeyDBUserName = QStringLiteral("DBUserName");
const QString KeyDBPassword = QStringLiteral("DBPassword");
const QString KeyServicePort = QStringLiteral("ServicePort");
const QString KeyServicePassword = QStringLiteral("ServicePassword");

constexpr int DefaultServerPort = 3050;
constexpr int DefaultServicePort = 5433;
// Image indexes GetNotUsedImageIndex hands out.
constexpr int MaxImageIndex = 100;

TTenantCryptKeys& CryptKeys()
{
    static TTenantCryptKeys keys = DefaultTenantCryptKeys();
    return keys;
}

// A password that cannot be deciphered (another key, a damaged text) is lost, not the
// tenant: the user types it again at the next login.
QString ReadPassword(TCustomIniFile& Ini, const QString& Section, const QString& Key, const QString& CryptKey)
{
    // Only std::exception is caught; anything else still escapes LoadFromIni.
    try {
        return ReadCryptedString(Ini, Section, Key, CryptKey);
    } catch (const std::exception&) {
        return QString();
    }
}
}  // namespace

TTenantCryptKeys DefaultTenantCryptKeys()
{
    // The order is Password, DBPassword, ServicePassword, the same order SetTenantCryptKeys
    // builds.
    return {QStringLiteral("Tq4Wz9mRb2Lx"), QStringLiteral("Hd6Ps3Kv8Ye1"), QStringLiteral("Wn2Gf7Jc5Ru0")};
}

const TTenantCryptKeys& TenantCryptKeys()
{
    return CryptKeys();
}

void SetTenantCryptKeys(const TTenantCryptKeys& Keys)
{
    const TTenantCryptKeys defaults = DefaultTenantCryptKeys();
    // Each field falls back on its own: setting only Password keeps the default keys of the other
    // two.
    CryptKeys() = {IfEmpty(Keys.Password, defaults.Password), IfEmpty(Keys.DBPassword, defaults.DBPassword),
                   IfEmpty(Keys.ServicePassword, defaults.ServicePassword)};
}

void TTenant::Assign(const TPersistent* Source)
{
    const auto* source = dynamic_cast<const TTenant*>(Source);
    // Null or a non-tenant source goes to the base Assign.
    if (!source) {
        TMirkPersistent::Assign(Source);
        return;
    }
    FName = source->FName;
    FImageIndex = source->FImageIndex;
    FInfoMsg = source->FInfoMsg;
    FOpenedBefore = source->FOpenedBefore;
    FLastBackup = source->FLastBackup;
    FDbCreatedAt = source->FDbCreatedAt;
    FUsername = source->FUsername;
    FPassword = source->FPassword;
    FUserID = source->FUserID;
    FUseServer = source->FUseServer;
    FServerIP = source->FServerIP;
    FServerPort = source->FServerPort;
    FServerDBFile = source->FServerDBFile;
    FLocalDBFile = source->FLocalDBFile;
    FDBUserName = source->FDBUserName;
    FDBPassword = source->FDBPassword;
    FServicePort = source->FServicePort;
    FServicePassword = source->FServicePassword;
    // The rights list's Assign takes rights and crypt key but keeps this tenant's PasswordHash.
    FRights.Assign(source->FRights);
}

void TTenant::LoadFromIni(TCustomIniFile& Ini, const QString& Section)
{
    // The base reads its part of the section first.
    TMirkPersistent::LoadFromIni(Ini, Section);
    const TTenantCryptKeys& keys = TenantCryptKeys();
    FName = Ini.ReadString(Section, KeyName, QString());
    FImageIndex = Ini.ReadInteger(Section, KeyImageIndex, 0);
    FInfoMsg = Ini.ReadString(Section, KeyInfoMsg, QString());
    FOpenedBefore = Ini.ReadBool(Section, KeyOpenedBefore, false);
    // A missing LastBackup gives 0.
    FLastBackup = IniReadDateTime(Ini, Section, KeyLastBackup, 0);
    FUsername = Ini.ReadString(Section, KeyUsername, QString());
    // FDbCreatedAt, FUserID and the rights are neither read nor written here, so loading leaves
    // their values untouched.
    FPassword = ReadPassword(Ini, Section, KeyPassword, keys.Password);
    FUseServer = Ini.ReadBool(Section, KeyUseServer, false);
    FServerIP = Ini.ReadString(Section, KeyServerIP, QString());
    FServerPort = Ini.ReadInteger(Section, KeyServerPort, DefaultServerPort);
    FServerDBFile = Ini.ReadString(Section, KeyServerDBFile, QString());
    FLocalDBFile = Ini.ReadString(Section, KeyLocalDBFile, QString());
    FDBUserName = Ini.ReadString(Section, KeyDBUserName, QString());
    FDBPassword = ReadPassword(Ini, Section, KeyDBPassword, keys.DBPassword);
    FServicePort = Ini.ReadInteger(Section, KeyServicePort, DefaultServicePort);
    FServicePassword = ReadPassword(Ini, Section, KeyServicePassword, keys.ServicePassword);
}

void TTenant::SaveToIni(TCustomIniFile& Ini, const QString& Section)
{
    TMirkPersistent::SaveToIni(Ini, Section);
    const TTenantCryptKeys& keys = TenantCryptKeys();
    Ini.WriteString(Section, KeyName, FName);
    Ini.WriteInteger(Section, KeyImageIndex, FImageIndex);
    Ini.WriteString(Section, KeyInfoMsg, FInfoMsg);
    Ini.WriteBool(Section, KeyOpenedBefore, FOpenedBefore);
    IniWriteDateTime(Ini, Section, KeyLastBackup, FLastBackup);
    Ini.WriteString(Section, KeyUsername, FUsername);
    // A password lost on reading is written back as an enciphered empty string.
    WriteCryptedString(Ini, Section, KeyPassword, keys.Password, FPassword);
    Ini.WriteBool(Section, KeyUseServer, FUseServer);
    Ini.WriteString(Section, KeyServerIP, FServerIP);
    Ini.WriteInteger(Section, KeyServerPort, FServerPort);
    Ini.WriteString(Section, KeyServerDBFile, FServerDBFile);
    Ini.WriteString(Section, KeyLocalDBFile, FLocalDBFile);
    Ini.WriteString(Section, KeyDBUserName, FDBUserName);
    WriteCryptedString(Ini, Section, KeyDBPassword, keys.DBPassword, FDBPassword);
    Ini.WriteInteger(Section, KeyServicePort, FServicePort);
    WriteCryptedString(Ini, Section, KeyServicePassword, keys.ServicePassword, FServicePassword);
}

QString TTenant::GetConnectionInfo() const
{
    // Server "host", port 3050 and file "data.fdb" give "host/3050:data.fdb".
    if (FUseServer)
        return FServerIP + QLatin1Char('/') + QString::number(FServerPort) + QLatin1Char(':') + FServerDBFile;
    return FLocalDBFile;
}

int TTenantList::IndexOfName(const QString& Name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->Name(), Name))
            return i;
    return -1;
}

// Compared ignoring case even where the file system distinguishes case.
int TTenantList::IndexOfLocalDBFile(const QString& LocalDBFile) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(Items(i)->LocalDBFile(), LocalDBFile))
            return i;
    return -1;
}

bool TTenantList::HasNameMoreThanOnce(const QString& Name) const
{
    // Returns at the second match without scanning the rest.
    int found = 0;
    for (const TTenant* tenant : *this)
        if (SameText(tenant->Name(), Name) && ++found == 2)
            return true;
    return false;
}

QString TTenantList::GetUniqueName(const QString& Name) const
{
    QString candidate = Name;
    // With "Shop" and "Shop 1" taken, "Shop" gives "Shop 2"; a free name comes back unchanged.
    // Each try appends to Name, never to the previous candidate.
    for (int n = 1; IndexOfName(candidate) >= 0; ++n)
        candidate = Name + QLatin1Char(' ') + QString::number(n);
    return candidate;
}

int TTenantList::GetNotUsedImageIndex() const
{
    TIntegerList used;
    for (const TTenant* tenant : *this)
        used.Add(tenant->ImageIndex());
    // Tries 0 to 100 inclusive, 101 values; -1 when all are taken. Indexes in use outside this
    // range block nothing.
    for (int index = 0; index <= MaxImageIndex; ++index)
        if (used.IndexOf(index) < 0)
            return index;
    return -1;
}
