/*
 * Keeps a registry-like tree of keys and typed values in one JSON file per root: a private one for
 * each user and a shared machine one. TRegistry does all its reads and writes through this tree.
 * Every read parses the whole file again through ReadTree and LoadTree. Every change goes through
 * ModifyTree, which takes an exclusive lock on a separate lock file, reloads the tree, runs the
 * caller's change and saves the result through QSaveFile. Key and value names match without regard
 * to case through Fold but keep the spelling they were first stored with. The machine file is read
 * only when both its folder and the file pass the owner checks. The root folders, the owner and
 * the denied flag are shared globals behind one mutex.
 */
#include "platform/Registry.h"

#include "platform/FileIO.h"
#include "platform/Format.h"
#include "platform/OsError.h"
#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Every member has an initialiser, so the writers name only the data of their type.
struct TRegStoredValue {
    QString Name{};
    // Type says which member carries the data: Text for rdString and rdExpandString, Number for
    // rdInteger and Bytes for rdBinary. ToJson and GetDataSize follow the same split.
    TRegDataType Type = rdUnknown;
    QString Text{};
    std::uint32_t Number = 0;
    QByteArray Bytes{};
};

namespace {

// Returned for a file that exists but cannot be parsed. ModifyTree then refuses the change rather
// than saving an empty tree over the stored data.
constexpr int ErrorBadStore = OsErr::BadRegistryDatabase;
// A file whose top-level format member differs from this text is treated as damaged.
const QString FormatTag = QStringLiteral("registry 1");

// Guards the globals below; each function takes it only for a short read or update of these
// values.
std::mutex gRootsMutex;
QString gUserDir;
QString gMachineDir;
// Set through SetMachineRegistryDenied. When it is true, RootWritable refuses every change to the
// machine root, while reads still go on.
bool gMachineDenied = false;
// The uid that must own the machine folder and file; it is 0 until SetMachineRegistryOwner sets
// another.
uid_t gMachineOwner = 0;
QSet<QString> gDistrustReported;  // machine folders already named in the log

// Folds each UTF-16 unit on its own, so "Software" and "SOFTWARE" give the same text. The result
// serves only for matching and is never shown as a name.
QString Fold(const QString& name)
{
    QString folded = name;
    for (QChar& c : folded)
        c = c.toCaseFolded();
    return folded;
}

struct TNode {
    // Keyed by the folded name, so lookups ignore case, and GetKeyNames and ToJson list the
    // children in folded order. The pair keeps the spelling the child was created with.
    std::map<QString, std::pair<QString, std::unique_ptr<TNode>>> Keys;  // folded name -> (name, key)
    // Kept in insertion order and searched linearly by FindValue; names stay unique after folding,
    // which both FromJson and WriteValue keep.
    std::vector<TRegStoredValue> Values;

    TNode* Child(const QString& name) const
    {
        const auto it = Keys.find(Fold(name));
        return it == Keys.end() ? nullptr : it->second.second.get();
    }
    TNode* AddChild(const QString& name)
    {
        // operator[] makes an empty entry for a new name. An existing child is returned as it is
        // and keeps its first spelling.
        auto& entry = Keys[Fold(name)];
        if (!entry.second)
            entry = {name, std::make_unique<TNode>()};
        return entry.second.get();
    }
    std::vector<TRegStoredValue>::iterator FindValue(const QString& name)
    {
        const QString folded = Fold(name);
        return std::find_if(Values.begin(), Values.end(), [&](const auto& v) { return Fold(v.Name) == folded; });
    }
};

// An empty path yields the root itself, so DeleteKey's parent lookup for a one-part path lands on
// the root.
TNode* Find(TNode& root, const QStringList& path)
{
    TNode* node = &root;
    for (const QString& part : path)
        if (!(node = node->Child(part)))
            return nullptr;
    return node;
}

const char* TypeName(TRegDataType type)
{
    switch (type) {
    case rdString: return "string";
    case rdExpandString: return "expand";
    case rdInteger: return "dword";
    case rdBinary: return "binary";
    default: return "";
    }
}

// Empty keys or values members are left out, and FromJson accepts them as absent. A dword is
// written as a JSON number, which is exact for every 32-bit value. Binary data is written as
// lowercase hex, e.g. bytes 0x0A 0xFF become "0aff".
QJsonObject ToJson(const TNode& node)
{
    QJsonObject object;
    if (!node.Keys.empty()) {
        QJsonObject keys;
        for (const auto& [folded, entry] : node.Keys)
            keys.insert(entry.first, ToJson(*entry.second));
        object.insert(QStringLiteral("keys"), keys);
    }
    if (!node.Values.empty()) {
        QJsonArray values;
        for (const auto& v : node.Values) {
            QJsonObject value{{QStringLiteral("name"), v.Name},
                              {QStringLiteral("type"), QString::fromLatin1(TypeName(v.Type))}};
            if (v.Type == rdInteger)
                value.insert(QStringLiteral("data"), static_cast<double>(v.Number));
            else if (v.Type == rdBinary)
                value.insert(QStringLiteral("data"), QString::fromLatin1(v.Bytes.toHex()));
            else
                value.insert(QStringLiteral("data"), v.Text);
            values.append(value);
        }
        object.insert(QStringLiteral("values"), values);
    }
    return object;
}

// Fails on the first problem it meets, and LoadTree then reports the whole file as damaged.
// Problems are an unknown member, a child or value name that repeats another after folding, a key
// name that is empty or holds a backslash, and data of the wrong JSON type.
bool FromJson(const QJsonObject& object, TNode& node)
{
    for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String("keys") && it.key() != QLatin1String("values"))
            return false;
    const QJsonValue keys = object.value(QLatin1String("keys"));
    if (!keys.isUndefined()) {
        if (!keys.isObject())
            return false;
        const QJsonObject children = keys.toObject();
        for (auto it = children.begin(); it != children.end(); ++it) {
            // A backslash is refused because Resolve splits paths on it, so such a key could never
            // be reached.
            if (it.key().isEmpty() || it.key().contains(u'\\') || node.Child(it.key()) || !it.value().isObject() ||
                !FromJson(it.value().toObject(), *node.AddChild(it.key())))
                return false;
        }
    }
    const QJsonValue values = object.value(QLatin1String("values"));
    if (values.isUndefined())
        return true;
    if (!values.isArray())
        return false;
    for (const QJsonValue& entry : values.toArray()) {
        const QJsonObject o = entry.toObject();
        const QJsonValue name = o.value(QLatin1String("name")), data = o.value(QLatin1String("data"));
        const QString type = o.value(QLatin1String("type")).toString();
        if (!entry.isObject() || !name.isString() || node.FindValue(name.toString()) != node.Values.end())
            return false;
        TRegStoredValue v;
        v.Name = name.toString();
        if ((type == QLatin1String("string") || type == QLatin1String("expand")) && data.isString()) {
            v.Type = type == QLatin1String("string") ? rdString : rdExpandString;
            v.Text = data.toString();
        } else if (type == QLatin1String("dword") && data.isDouble()) {
            const double number = data.toDouble();
            // The range is tested before the cast because converting an out-of-range double to an
            // integer is undefined. The cast back then rejects fractions, e.g. 1.5 becomes 1 and
            // no longer equals 1.5.
            if (number < 0 || number > 4294967295.0 ||
                number != static_cast<double>(static_cast<std::uint32_t>(number)))
                return false;
            v.Type = rdInteger;
            v.Number = static_cast<std::uint32_t>(number);
        } else if (type == QLatin1String("binary") && data.isString()) {
            const QByteArray hex = data.toString().toLatin1().toLower();
            v.Type = rdBinary;
            v.Bytes = QByteArray::fromHex(hex);
            // fromHex skips characters it cannot decode, so only text that re-encodes to itself
            // passes. "AB" is lowered to "ab" and kept, while "a-b" decodes to one byte whose hex
            // "ab" differs and is refused.
            if (v.Bytes.toHex() != hex)
                return false;
        } else {
            return false;
        }
        node.Values.push_back(std::move(v));
    }
    return true;
}

// Missing still gives an empty tree that may be written. Damaged and Untrusted make ModifyTree
// refuse any change.
enum class TLoad { Ok, Missing, Damaged, Untrusted };

struct TRootFiles {
    QString Dir;
    bool Private;  // per-user: only the owner reads it
    QString Data() const { return Dir + QStringLiteral("/registry.json"); }
    QString Lock() const { return Dir + QStringLiteral("/registry.lock"); }
};

uid_t MachineOwner()
{
    std::lock_guard lock(gRootsMutex);
    return gMachineOwner;
}

// Only the owner can have changed it: owned by the owner, not writable by group or others.
bool OwnedSafely(const struct stat& st, uid_t owner)
{
    return st.st_uid == owner && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// The machine folder is a real folder that only its owner can change.
bool MachineDirTrusted(const QString& dir)
{
    // lstat does not follow links, so a link that points at a folder is not S_ISDIR and is
    // refused.
    struct stat st {};
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
           OwnedSafely(st, MachineOwner());
}

// Warns once per folder per process. The check and the insert happen under the lock, and the
// warning is written outside it.
void ReportDistrust(const QString& dir)
{
    {
        std::lock_guard lock(gRootsMutex);
        if (gDistrustReported.contains(dir))
            return;
        gDistrustReported.insert(dir);
    }
    qWarning().noquote()
        << QStringLiteral(
               "Die Einstellungen für alle Benutzer in %1 werden nicht gelesen: Ordner oder Datei gehören nicht dem "
               "Administrator, sind eine Verknüpfung oder sind für andere beschreibbar.")
               .arg(dir);
}

TLoad LoadTree(const TRootFiles& files, TNode& tree)
{
    const bool machine = !files.Private;
    // A machine folder that does not exist is simply missing. One that exists but fails the checks
    // is reported and refused.
    if (machine && !MachineDirTrusted(files.Dir)) {
        if (QFileInfo::exists(files.Dir)) {
            ReportDistrust(files.Dir);
            return TLoad::Untrusted;
        }
        return TLoad::Missing;
    }
    // The machine file is checked on the very file that is read, never through a link.
    const int fd = ::open(QFile::encodeName(files.Data()).constData(),
                          O_RDONLY | O_CLOEXEC | O_NOCTTY | (machine ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (errno == ENOENT)
            return TLoad::Missing;
        // With O_NOFOLLOW, a link as the file's last path part fails with ELOOP, which counts as
        // untrusted rather than damaged.
        if (machine && errno == ELOOP) {
            ReportDistrust(files.Dir);
            return TLoad::Untrusted;
        }
        return TLoad::Damaged;
    }
    struct stat st {};
    // fstat on the open descriptor checks the very file that will be read, leaving no gap in which
    // the path could be swapped.
    if (machine && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !OwnedSafely(st, MachineOwner()))) {
        ::close(fd);
        ReportDistrust(files.Dir);
        return TLoad::Untrusted;
    }
    QFile file;
    // With AutoCloseHandle, the QFile closes fd from here on; only a failed open leaves the
    // closing to this code.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return TLoad::Damaged;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    const QJsonObject top = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject() ||
        top.value(QLatin1String("format")).toString() != FormatTag || !top.value(QLatin1String("root")).isObject() ||
        !FromJson(top.value(QLatin1String("root")).toObject(), tree)) {
        // FromJson may have filled part of the tree before failing, so the tree is reset and a
        // damaged file always loads as empty.
        tree = TNode();
        return TLoad::Damaged;
    }
    return TLoad::Ok;
}

TRootFiles RootFiles(HKEY root)
{
    // Only HKEY_CURRENT_USER is private; every other root goes through the machine owner checks.
    return {RegistryRootDir(root), root == HKEY_CURRENT_USER};
}

bool RootWritable(HKEY root, const TRootFiles& files)
{
    {
        std::lock_guard lock(gRootsMutex);
        // The denied flag blocks only the machine root, and it is checked before any folder is
        // created.
        if (root == HKEY_LOCAL_MACHINE && gMachineDenied)
            return false;
    }
    QDir dir(files.Dir);
    if (!dir.exists()) {
        // mkpath creates missing parents with the default mode; only the last folder gets the mode
        // set below.
        if (!QDir().mkpath(files.Dir))
            return false;
        // Whatever the umask: the user's folder private, the machine's changeable by its owner only.
        ::chmod(QFile::encodeName(files.Dir).constData(), files.Private ? 0700 : 0755);
    }
    // Checked after creation too, so a machine folder made by a user other than the owner is
    // refused at once.
    if (!files.Private && !MachineDirTrusted(files.Dir)) {
        ReportDistrust(files.Dir);
        return false;
    }
    // Write and search rights on the folder are needed to create the lock file and QSaveFile's
    // temporary file.
    return access(QFile::encodeName(files.Dir).constData(), W_OK | X_OK) == 0;
}

int SaveTree(const TRootFiles& files, const TNode& tree)
{
    // QSaveFile writes a temporary file and renames it over the data file on commit, so a reader
    // sees either the old file or the new one, whole.
    QSaveFile file(files.Data());
    if (!file.open(QIODevice::WriteOnly))
        return OsErr::AccessDenied;
    const QJsonObject top{{QStringLiteral("format"), FormatTag}, {QStringLiteral("root"), ToJson(tree)}};
    // QSaveFile reports no error for a short write: a cut-off file must never replace
    // the stored one, so every byte is counted and flushed before the commit.
    const QByteArray bytes = QJsonDocument(top).toJson(QJsonDocument::Indented);
    errno = 0;
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        const int error = errno;
        file.cancelWriting();
        // A failed write that left errno at 0, such as a short count with no error set, is
        // reported as a full disk.
        return error ? WinErrorFromErrno(error) : OsErr::DiskFull;
    }
    // The machine file for the folder's group (the program's users) only; the group is set
    // before the mode lets it read.
    if (!files.Private) {
        struct stat dirStat {};
        if (::stat(QFile::encodeName(files.Dir).constData(), &dirStat) == 0)
            (void)::fchown(file.handle(), static_cast<uid_t>(-1), dirStat.st_gid);
    }
    ::fchmod(file.handle(), files.Private ? 0600 : 0640);
    errno = 0;
    if (!file.commit())
        return errno ? WinErrorFromErrno(errno) : OsErr::IoDevice;
    return 0;
}

// Loads the tree as it stands (a missing or damaged file gives an empty tree).
TNode ReadTree(HKEY root)
{
    // The load status is dropped: a missing, damaged or untrusted file all read as an empty tree.
    TNode tree;
    LoadTree(RootFiles(root), tree);
    return tree;
}

// Runs Change on the current tree under the root's lock and saves the tree when Change
// reports a change. Returns 0 or the error number.
int ModifyTree(HKEY root, const std::function<int(TNode&, bool&)>& change)
{
    const TRootFiles files = RootFiles(root);
    if (!RootWritable(root, files))
        return OsErr::AccessDenied;
    // The lock lives in its own file because QSaveFile replaces the data file by rename. A lock
    // held on the data file would stay on the replaced file.
    const int fd = ::open(QFile::encodeName(files.Lock()).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, files.Private ? 0600 : 0644);
    if (fd < 0)
        return WinErrorFromErrno(errno);
    // On failure, errno supplies the number that is returned.
    int result = FlockRetrying(fd, LOCK_EX);
    if (result != 0) {
        result = WinErrorFromErrno(errno);
    } else {
        TNode tree;
        // The tree is loaded only after the lock is held, so the change applies to what other
        // processes last committed and none of their saves is lost.
        const TLoad loaded = LoadTree(files, tree);
        if (loaded == TLoad::Untrusted) {
            result = OsErr::AccessDenied;
        } else if (loaded == TLoad::Damaged) {
            result = ErrorBadStore;
        } else {
            bool changed = false;
            // The change returns 0 or an error number and sets changed only when it altered the
            // tree; an unchanged tree is not saved.
            result = change(tree, changed);
            if (result == 0 && changed)
                result = SaveTree(files, tree);
        }
    }
    ::close(fd);  // releases the lock
    return result;
}

// The machine root has a fixed system folder; the user's root lies in the generic configuration
// location.
QString DefaultDir(HKEY root)
{
    if (root == HKEY_LOCAL_MACHINE)
        return QStringLiteral("/var/lib/velmora-registry");
    return UserLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/velmora-registry");
}

}  // namespace

// An empty string brings back the default folder for that root, as RegistryRootDir shows.
void SetRegistryRoots(const QString& userDir, const QString& machineDir)
{
    std::lock_guard lock(gRootsMutex);
    gUserDir = userDir;
    gMachineDir = machineDir;
}

void SetMachineRegistryOwner(uid_t owner)
{
    std::lock_guard lock(gRootsMutex);
    gMachineOwner = owner;
}

void SetMachineRegistryDenied(bool denied)
{
    std::lock_guard lock(gRootsMutex);
    gMachineDenied = denied;
}

QString RegistryRootDir(HKEY root)
{
    std::lock_guard lock(gRootsMutex);
    const QString& set = root == HKEY_LOCAL_MACHINE ? gMachineDir : gUserDir;
    return set.isEmpty() ? DefaultDir(root) : set;
}

TRegistry::TRegistry(TRegAccess access) : FAccess(access) {}

void TRegistry::SetRootKey(HKEY root)
{
    // The open path belonged to the old root, so the key is closed first.
    CloseKey();
    FRoot = root;
}

QString TRegistry::CurrentPath() const
{
    return FPath.join(u'\\');
}

// Always returns false, so callers can write return Fail(error). The number also becomes the
// thread's last OS error.
bool TRegistry::Fail(int error) const
{
    FLastError = error;
    SetLastOsError(error);
    return false;
}

QStringList TRegistry::Resolve(const QString& key) const
{
    // A leading backslash, or no open key, makes the path start at the root; otherwise the key
    // extends the open path. With "Software\A" open, "B\C" gives Software, A, B, C, and empty
    // parts from doubled backslashes are skipped.
    QStringList path = key.startsWith(u'\\') || !FOpen ? QStringList() : FPath;
    for (const QString& part : key.split(u'\\', Qt::SkipEmptyParts))
        path << part;
    return path;
}

bool TRegistry::Open(const QString& key, bool canCreate, TRegAccess access)
{
    const QStringList path = Resolve(key);
    // Only KEY_ALL_ACCESS counts as writable; any other access opens the key for reading only.
    const bool writable = access == KEY_ALL_ACCESS;
    int error = 0;
    if (canCreate || writable) {
        // Creating keys and opening them for writing both need a writable root.
        error = ModifyTree(FRoot, [&](TNode& tree, bool& changed) {
            TNode* node = &tree;
            for (const QString& part : path) {
                TNode* child = node->Child(part);
                if (!child) {
                    // Without canCreate a missing part fails here, so opening an absent key for
                    // writing reports FileNotFound.
                    if (!canCreate)
                        return int(OsErr::FileNotFound);
                    child = node->AddChild(part);
                    changed = true;
                }
                node = child;
            }
            return 0;
        });
    } else {
        TNode tree = ReadTree(FRoot);
        if (!Find(tree, path))
            error = OsErr::FileNotFound;
    }
    if (error)
        return Fail(error);
    // On failure the key that was open before, if any, stays open unchanged.
    FOpen = true;
    FOpenWritable = writable;
    FPath = path;
    FLastError = 0;
    return true;
}

bool TRegistry::OpenKey(const QString& key, bool canCreate)
{
    return Open(key, canCreate, FAccess);
}

bool TRegistry::OpenKeyReadOnly(const QString& key)
{
    return Open(key, false, KEY_READ);
}

void TRegistry::CloseKey()
{
    FOpen = false;
    FOpenWritable = false;
    FPath.clear();
}

bool TRegistry::CreateKey(const QString& key)
{
    const QStringList path = Resolve(key);
    // An empty path, such as "\" or an empty key with no key open, names the root and succeeds
    // without touching the file.
    const int error = path.isEmpty() ? 0 : ModifyTree(FRoot, [&](TNode& tree, bool& changed) {
        TNode* node = &tree;
        for (const QString& part : path) {
            TNode* child = node->Child(part);
            changed = changed || !child;
            node = child ? child : node->AddChild(part);
        }
        return 0;
    });
    if (error) {
        Fail(error);
        // Unlike most methods here, a failure throws after recording the error instead of
        // returning false.
        throw ERegistryException(Format(QStringLiteral("Schlüssel %s konnte nicht erstellt werden"), {key}));
    }
    return true;
}

bool TRegistry::DeleteKey(const QString& key)
{
    const QStringList path = Resolve(key);
    // The root itself cannot be deleted.
    if (path.isEmpty())
        return Fail(OsErr::AccessDenied);
    const int error = ModifyTree(FRoot, [&](TNode& tree, bool& changed) {
        TNode* parent = Find(tree, path.mid(0, path.size() - 1));
        if (!parent || !parent->Child(path.last()))
            return int(OsErr::FileNotFound);
        // Erasing the entry frees the whole subtree along with its values.
        parent->Keys.erase(Fold(path.last()));
        changed = true;
        return 0;
    });
    return error ? Fail(error) : true;
}

bool TRegistry::KeyExists(const QString& key) const
{
    TNode tree = ReadTree(FRoot);
    return Find(tree, Resolve(key)) != nullptr;
}

QStringList TRegistry::GetKeyNames() const
{
    QStringList names;
    TNode tree = ReadTree(FRoot);
    // With no key open the list is empty; names come in folded order with their stored spelling.
    if (const TNode* node = FOpen ? Find(tree, FPath) : nullptr)
        for (const auto& [folded, entry] : node->Keys)
            names << entry.first;
    return names;
}

QStringList TRegistry::GetValueNames() const
{
    QStringList names;
    TNode tree = ReadTree(FRoot);
    if (const TNode* node = FOpen ? Find(tree, FPath) : nullptr)
        for (const auto& v : node->Values)
            names << v.Name;
    return names;
}

bool TRegistry::HasSubKeys() const
{
    return !GetKeyNames().isEmpty();
}

bool TRegistry::ReadValue(const QString& name, TRegStoredValue& value) const
{
    TNode tree = ReadTree(FRoot);
    TNode* node = FOpen ? Find(tree, FPath) : nullptr;
    // No open key gives InvalidHandle; an open key deleted since it was opened gives FileNotFound.
    if (!node)
        return Fail(FOpen ? OsErr::FileNotFound : OsErr::InvalidHandle);
    const auto it = node->FindValue(name);
    if (it == node->Values.end())
        return Fail(OsErr::FileNotFound);
    value = *it;
    return true;
}

bool TRegistry::ValueExists(const QString& name) const
{
    TRegStoredValue value;
    return ReadValue(name, value);
}

TRegDataType TRegistry::GetDataType(const QString& name) const
{
    TRegStoredValue value;
    return ReadValue(name, value) ? value.Type : rdUnknown;
}

int TRegistry::GetDataSize(const QString& name) const
{
    TRegStoredValue value;
    if (!ReadValue(name, value))
        return -1;
    switch (value.Type) {
    case rdInteger: return 4;
    case rdBinary: return static_cast<int>(value.Bytes.size());
    // Strings count UTF-16 units plus a terminator, at two bytes each: "abc" gives (3 + 1) * 2 =
    // 8.
    default: return static_cast<int>(value.Text.size() + 1) * 2;
    }
}

bool TRegistry::DeleteValue(const QString& name)
{
    // Only a key opened for writing may change, and DeleteValue reports a failure by returning
    // false.
    if (!FOpen || !FOpenWritable)
        return Fail(FOpen ? OsErr::AccessDenied : OsErr::InvalidHandle);
    const int error = ModifyTree(FRoot, [&](TNode& tree, bool& changed) {
        TNode* node = Find(tree, FPath);
        if (!node)
            return int(OsErr::FileNotFound);
        const auto it = node->FindValue(name);
        if (it == node->Values.end())
            return int(OsErr::FileNotFound);
        node->Values.erase(it);
        changed = true;
        return 0;
    });
    return error ? Fail(error) : true;
}

void TRegistry::WriteValue(const TRegStoredValue& value)
{
    int error = !FOpen ? OsErr::InvalidHandle : !FOpenWritable ? OsErr::AccessDenied : 0;
    if (!error)
        error = ModifyTree(FRoot, [&](TNode& tree, bool& changed) {
            TNode* node = Find(tree, FPath);
            if (!node)
                return int(OsErr::FileNotFound);  // the key was deleted meanwhile
            const auto it = node->FindValue(value.Name);
            if (it == node->Values.end()) {
                node->Values.push_back(value);
            } else {
                const QString name = it->Name;  // an existing value keeps its spelling
                *it = value;
                it->Name = name;
            }
            // Set even when the data is the same, so every successful write saves the file.
            changed = true;
            return 0;
        });
    if (error) {
        Fail(error);
        throw ERegistryException(
            Format(QStringLiteral("Daten für '%s' konnten nicht geschrieben werden"), {value.Name}));
    }
    // Only FLastError is cleared; the thread's last OS error keeps whatever it held.
    FLastError = 0;
}

TRegStoredValue TRegistry::ReadTyped(const QString& name, std::initializer_list<TRegDataType> types,
                                     bool required) const
{
    TRegStoredValue value;
    if (!ReadValue(name, value)) {
        // A missing value throws only when required; otherwise the empty value is returned, so
        // ReadString gives an empty string.
        if (required)
            throw ERegistryException(Format(QStringLiteral("Daten für '%s' konnten nicht gelesen werden"), {name}));
        return {};
    }
    // A value of another type always throws, whether required or not.
    if (std::find(types.begin(), types.end(), value.Type) == types.end())
        throw ERegistryException(Format(QStringLiteral("Ungültiger Datentyp für '%s'"), {name}));
    return value;
}

QString TRegistry::ReadString(const QString& name) const
{
    return ReadTyped(name, {rdString, rdExpandString}, false).Text;
}

void TRegistry::WriteString(const QString& name, const QString& value)
{
    WriteValue({.Name = name, .Type = rdString, .Text = value});
}

void TRegistry::WriteExpandString(const QString& name, const QString& value)
{
    WriteValue({.Name = name, .Type = rdExpandString, .Text = value});
}

int TRegistry::ReadInteger(const QString& name) const
{
    // The stored 32-bit number converts back modulo 2^32, so 4294967295 reads as -1.
    return static_cast<int>(ReadTyped(name, {rdInteger}, true).Number);
}

void TRegistry::WriteInteger(const QString& name, int value)
{
    // A negative int is kept modulo 2^32, e.g. -1 is stored as 4294967295.
    WriteValue({.Name = name, .Type = rdInteger, .Number = static_cast<std::uint32_t>(value)});
}

QByteArray TRegistry::ReadBinaryData(const QString& name) const
{
    return ReadTyped(name, {rdBinary}, true).Bytes;
}

void TRegistry::WriteBinaryData(const QString& name, const QByteArray& data)
{
    WriteValue({.Name = name, .Type = rdBinary, .Bytes = data});
}
