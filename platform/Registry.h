#pragma once
// The registry: a tree of keys with typed values under two roots, a per-user root
// (HKEY_CURRENT_USER) and a machine-wide root (HKEY_LOCAL_MACHINE). Key and value names
// compare without regard to case and keep the case they were created with; key paths are
// separated by "\".
//
// Storage: one file "registry.json" per root in that root's folder, written whole on every
// change to a temporary file that then replaces it (a crash leaves the old or the new tree).
// Changes run under an exclusive lock on "registry.lock" beside it and re-read the file
// first, so two processes writing at once lose nothing; reads take the file as it stands.
// Layout (UTF-8 JSON, indented):
//   { "format": "registry 1",
//     "root": { "keys":   { "<name>": <key>, ... },
//               "values": [ { "name": "<name>", "type": "string", "data": "<text>" },
//                           { "name": "<name>", "type": "expand", "data": "<text>" },
//                           { "name": "<name>", "type": "dword",  "data": <0..4294967295> },
//                           { "name": "<name>", "type": "binary", "data": "<hex digits>" } ] } }
// where every <key> has the same shape as "root" ("keys" and "values" may be absent).
// A file that cannot be read as this layout is left alone: its root reads as empty and every
// change to it fails.
//
// Folders: the user root lies in $XDG_CONFIG_HOME/velmora-registry, the machine root in
// /var/lib/velmora-registry. A root whose folder cannot be created or written is read-only,
// like HKEY_LOCAL_MACHINE for a user without administrator rights: opening a key there for
// writing fails with "access denied" (error 5).
//
// Every user's programs trust the machine root, so it counts only while nobody but its
// owner (root, see SetMachineRegistryOwner) can have written it: folder and file owned by
// the owner, neither a link, neither writable by group or others. Otherwise it reads as
// empty, every change fails with "access denied", and the log says so once. Its file is
// written 0640 with the folder's group, so an administrator gives the program's users read
// access by giving the folder their group; other local accounts read nothing. The lock
// files of both roots are never opened through a link.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <initializer_list>
#include <sys/types.h>

enum HKEY { HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Access wanted when opening keys (the platform's KEY_READ and KEY_ALL_ACCESS).
enum TRegAccess { KEY_READ, KEY_ALL_ACCESS };

MIRK_EXCEPTION_CLASS(ERegistryException, Exception)

// Points the two roots at other folders (tests; an empty text restores the default).
void SetRegistryRoots(const QString& userDir, const QString& machineDir);
// Makes the machine root refuse all writing, as for a user without administrator rights
// (tests run as root, so folder permissions cannot do it).
void SetMachineRegistryDenied(bool denied);
// The account that owns the machine root (root unless set; tests run as another user).
void SetMachineRegistryOwner(uid_t owner);
// The folder that holds a root's file.
QString RegistryRootDir(HKEY root);

struct TRegStoredValue;  // a value as the store keeps it

class TRegistry {
public:
    explicit TRegistry(TRegAccess access = KEY_ALL_ACCESS);
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    HKEY RootKey() const { return FRoot; }
    // Changing the root closes the open key.
    void SetRootKey(HKEY root);
    TRegAccess Access() const { return FAccess; }
    void SetAccess(TRegAccess access) { FAccess = access; }
    // Path of the open key below the root, without leading "\"; empty when none is open.
    QString CurrentPath() const;
    bool HasCurrentKey() const { return FOpen; }
    // The thread's error number of the last failed call (also in GetLastOsError).
    int LastError() const { return FLastError; }

    // Key paths starting with "\" are taken from the root, others from the open key (or
    // from the root when none is open). OpenKey makes the key the open one; with CanCreate it
    // creates the missing keys. Both fail for writing access on a read-only root.
    bool OpenKey(const QString& key, bool canCreate);
    bool OpenKeyReadOnly(const QString& key);
    void CloseKey();
    // Creates the key (not opening it); raises ERegistryException when that fails.
    bool CreateKey(const QString& key);
    // Deletes the key with everything below it.
    bool DeleteKey(const QString& key);
    bool KeyExists(const QString& key) const;

    // The open key's sub-keys (sorted without regard to case) and values (in creation order).
    QStringList GetKeyNames() const;
    QStringList GetValueNames() const;
    bool HasSubKeys() const;

    bool ValueExists(const QString& name) const;
    bool DeleteValue(const QString& name);
    // rdUnknown for a missing value.
    TRegDataType GetDataType(const QString& name) const;
    // Size in bytes as the platform reports it (strings in UTF-16 with terminator); -1 if missing.
    int GetDataSize(const QString& name) const;

    // Readers: a missing string reads as empty; a missing integer or binary value raises
    // "... konnten nicht gelesen werden"; a value of another type raises "Ungültiger
    // Datentyp für '%s'". Writers replace the value and its type; they raise
    // ERegistryException when no writable key is open.
    QString ReadString(const QString& name) const;
    void WriteString(const QString& name, const QString& value);
    void WriteExpandString(const QString& name, const QString& value);
    int ReadInteger(const QString& name) const;
    void WriteInteger(const QString& name, int value);
    bool ReadBool(const QString& name) const { return ReadInteger(name) != 0; }
    void WriteBool(const QString& name, bool value) { WriteInteger(name, value ? 1 : 0); }
    QByteArray ReadBinaryData(const QString& name) const;
    void WriteBinaryData(const QString& name, const QByteArray& data);

private:
    bool Fail(int error) const;
    QStringList Resolve(const QString& key) const;
    bool ReadValue(const QString& name, TRegStoredValue& value) const;
    // The value of one of Types (else "Ungültiger Datentyp"); a missing one is empty, or
    // raises "... konnten nicht gelesen werden" when Required.
    TRegStoredValue ReadTyped(const QString& name, std::initializer_list<TRegDataType> types, bool required) const;
    void WriteValue(const TRegStoredValue& value);
    bool Open(const QString& key, bool canCreate, TRegAccess access);

    HKEY FRoot = HKEY_CURRENT_USER;
    TRegAccess FAccess;
    bool FOpen = false;
    bool FOpenWritable = false;
    QStringList FPath;
    mutable int FLastError = 0;
};
