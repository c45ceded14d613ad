#pragma once
// A tenant ("Mandant"): one company's product database, a local database file or a
// database on a Firebird server, with what is needed to log in to it; and the list of all
// tenants of a product, stored in "Tenants.ini" as the numbered sections Tenant1, Tenant2...
//
// A tenant section holds these keys, in this order (integers decimal, booleans "1"/"0"):
//   Name, ImageIndex (0), InfoMsg, OpenedBefore (0), LastBackup ("YYYY-MM-DD HH:NN:SS",
//   never: 1899-12-30 00:00:00), Username, Password*, UseServer (0), ServerIP,
//   ServerPort (3050), ServerDBFile, LocalDBFile, DBUserName, DBPassword*,
//   ServicePort (5433), ServicePassword*
// The values in brackets are read for a missing key. The keys marked * hold the encrypted
// text (EncryptText) of the password under the key of that entry (TenantCryptKeys); an
// empty password is an empty value. A value that cannot be deciphered reads as an empty
// password and the rest of the section is read as usual.

#include "foundation/MirkPersistent.h"
#include "platform/DateTime.h"
#include "tenants/MirkUserRights.h"

#include <QString>

// The keys that encipher a tenant section's three passwords. They are settings of the
// installation; the defaults are the keys every tenant list so far was written with.
struct TTenantCryptKeys {
    QString Password;
    QString DBPassword;
    QString ServicePassword;
};
TTenantCryptKeys DefaultTenantCryptKeys();
const TTenantCryptKeys& TenantCryptKeys();
// An empty key keeps its default.
void SetTenantCryptKeys(const TTenantCryptKeys& Keys);

class TTenant : public TMirkPersistent {
public:
    // Empty texts, false flags, zero numbers (both ports too) and an empty rights list.
    TTenant() = default;

    // From another tenant: every property, the rights copied into the own list. Any other
    // source is the base's conversion error and changes nothing.
    void Assign(const TPersistent* Source) override;
    // Reads the sixteen stored keys; DbCreatedAt, UserID and Rights stay as they are.
    void LoadFromIni(TCustomIniFile& Ini, const QString& Section) override;
    // Writes the sixteen stored keys in their order.
    void SaveToIni(TCustomIniFile& Ini, const QString& Section) override;

    // Names the database: ServerIP/ServerPort:ServerDBFile for a server tenant, else
    // LocalDBFile.
    QString GetConnectionInfo() const;

    // The display name, the tenant's identity within its list (ignoring case).
    const QString& Name() const { return FName; }
    void SetName(const QString& Value) { FName = Value; }
    // Picture in the login dialog's image list.
    int ImageIndex() const { return FImageIndex; }
    void SetImageIndex(int Value) { FImageIndex = Value; }
    const QString& InfoMsg() const { return FInfoMsg; }
    void SetInfoMsg(const QString& Value) { FInfoMsg = Value; }
    // Opened successfully at least once.
    bool OpenedBefore() const { return FOpenedBefore; }
    void SetOpenedBefore(bool Value) { FOpenedBefore = Value; }
    // 0: never backed up.
    TDateTime LastBackup() const { return FLastBackup; }
    void SetLastBackup(TDateTime Value) { FLastBackup = Value; }
    // Creation date of the database, filled when the tenant is opened; not stored.
    TDateTime DbCreatedAt() const { return FDbCreatedAt; }
    void SetDbCreatedAt(TDateTime Value) { FDbCreatedAt = Value; }
    // The login user last used.
    const QString& Username() const { return FUsername; }
    void SetUsername(const QString& Value) { FUsername = Value; }
    // The login password, plain in memory.
    const QString& Password() const { return FPassword; }
    void SetPassword(const QString& Value) { FPassword = Value; }
    // ID of the logged-in user (table Benutzer); not stored.
    int UserID() const { return FUserID; }
    void SetUserID(int Value) { FUserID = Value; }
    bool UseServer() const { return FUseServer; }
    void SetUseServer(bool Value) { FUseServer = Value; }
    const QString& ServerIP() const { return FServerIP; }
    void SetServerIP(const QString& Value) { FServerIP = Value; }
    int ServerPort() const { return FServerPort; }
    void SetServerPort(int Value) { FServerPort = Value; }
    // Database path or alias on the server.
    const QString& ServerDBFile() const { return FServerDBFile; }
    void SetServerDBFile(const QString& Value) { FServerDBFile = Value; }
    const QString& LocalDBFile() const { return FLocalDBFile; }
    void SetLocalDBFile(const QString& Value) { FLocalDBFile = Value; }
    // Empty: the administrator user when connecting.
    const QString& DBUserName() const { return FDBUserName; }
    void SetDBUserName(const QString& Value) { FDBUserName = Value; }
    // Empty: the administrator's default password when connecting.
    const QString& DBPassword() const { return FDBPassword; }
    void SetDBPassword(const QString& Value) { FDBPassword = Value; }
    // Port and password of the tenant's companion service; only kept.
    int ServicePort() const { return FServicePort; }
    void SetServicePort(int Value) { FServicePort = Value; }
    const QString& ServicePassword() const { return FServicePassword; }
    void SetServicePassword(const QString& Value) { FServicePassword = Value; }
    // The logged-in user's rights, owned by the tenant; not stored. Setting copies.
    TMirkUserRights& Rights() { return FRights; }
    const TMirkUserRights& Rights() const { return FRights; }
    void SetRights(const TMirkUserRights& Value) { FRights.Assign(Value); }

private:
    QString FName;
    int FImageIndex = 0;
    QString FInfoMsg;
    bool FOpenedBefore = false;
    TDateTime FLastBackup = 0;
    TDateTime FDbCreatedAt = 0;
    QString FUsername;
    QString FPassword;
    int FUserID = 0;
    bool FUseServer = false;
    QString FServerIP;
    int FServerPort = 0;
    QString FServerDBFile;
    QString FLocalDBFile;
    QString FDBUserName;
    QString FDBPassword;
    int FServicePort = 0;
    QString FServicePassword;
    TMirkUserRights FRights;
};

// The owning list of a product's tenants; its sections use the prefix "Tenant".
class TTenantList : public TMirkObjectList<TTenant> {
public:
    TTenantList() : TMirkObjectList<TTenant>(true) {}

    // The list differs from its stored form. Set by the list's users; the list itself never
    // resets it.
    bool Changed() const { return FChanged; }
    void SetChanged(bool Value) { FChanged = Value; }

    // The first tenant of that name (ignoring case); -1 when none.
    int IndexOfName(const QString& Name) const;
    // The first tenant of that local database file, compared as text ignoring case (paths
    // are not normalised); -1 when none.
    int IndexOfLocalDBFile(const QString& LocalDBFile) const;
    bool HasNameMoreThanOnce(const QString& Name) const;
    // Name itself when no tenant carries it, else the first free of "Name 1", "Name 2"...
    QString GetUniqueName(const QString& Name) const;
    // The smallest image index from 0 to 100 that no tenant uses; -1 when all are taken.
    int GetNotUsedImageIndex() const;

private:
    bool FChanged = false;
};
