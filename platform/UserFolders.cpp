#include "platform/UserFolders.h"

#include <QDir>
#include <QFile>

#include <atomic>
#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// The folder variables that go when relative; a relative HOME is mended instead.
const char* const DroppedVariables[] = {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                        "TMPDIR"};

std::atomic<bool> gXdgRuleApplied{false};

bool IsRelativeValue(const char* name)
{
    const QByteArray value = qgetenv(name);
    return !value.isEmpty() && !value.startsWith('/');
}

// The lookups only check the rule: changing the environment here would race with the
// engine's and the audio's threads, which read it at any time.
void CheckXdgRule()
{
    if (!gXdgRuleApplied.load(std::memory_order_acquire))
        qFatal("ApplyXdgRule() must be the first call in main(), before the application object");
    for (const char* name : DroppedVariables)
        if (IsRelativeValue(name))
            qFatal("%s was set to a relative folder after ApplyXdgRule()", name);
    if (IsRelativeValue("HOME"))
        qFatal("HOME was set to a relative folder after ApplyXdgRule()");
}

// The home folder of the account, from the password database; empty when unknown.
QByteArray AccountHome()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir)
        return {};
    const QByteArray home(found->pw_dir);
    return home.startsWith('/') ? home : QByteArray();
}

bool IsPrivateFolderEntry(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}
}  // namespace

void ApplyXdgRule()
{
    // Changed only when a value breaks the rule, so the environment normally stays as it is.
    for (const char* name : DroppedVariables)
        if (IsRelativeValue(name))
            qunsetenv(name);
    if (IsRelativeValue("HOME")) {
        const QByteArray home = AccountHome();
        if (home.isEmpty())
            qunsetenv("HOME");
        else
            qputenv("HOME", home);
    }
    gXdgRuleApplied.store(true, std::memory_order_release);
}

QString UserLocation(QStandardPaths::StandardLocation location)
{
    CheckXdgRule();
    return QStandardPaths::writableLocation(location);
}

QString SystemTempPath()
{
    CheckXdgRule();
    return QDir::tempPath();
}

TTempFolderAccess TempFolderAccess(const QString& folder)
{
    // The folder the variable names, also when that is a link to it.
    struct stat st {};
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return TTempFolderAccess::Unusable;
    const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    if (st.st_uid == ::geteuid() && !othersWrite)
        return TTempFolderAccess::Own;
    // The sticky bit keeps entries from everyone but their owner, the folder's owner and root.
    if ((st.st_uid == ::geteuid() || st.st_uid == 0) && (!othersWrite || (st.st_mode & S_ISVTX) != 0))
        return TTempFolderAccess::Shared;
    return TTempFolderAccess::Unusable;
}

bool MakePrivateFolder(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    if (!native.startsWith('/') || (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST))
        return false;
    return IsPrivateFolderEntry(native);
}

bool IsPrivateFolder(const QString& path)
{
    return IsPrivateFolderEntry(QFile::encodeName(path));
}

QString RuntimeFolder()
{
    CheckXdgRule();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    return runtime.startsWith('/') && IsPrivateFolderEntry(runtime) ? QFile::decodeName(runtime) : QString();
}

QString SessionFolder()
{
    // Not the runtime folder: a run from cron, su or sudo has none, and it must meet the
    // desktop's processes of the same account in the same folder. Files in the shared
    // temporary folder itself could be planted by other users, and a folder there that
    // others may move away would split a lock between two processes.
    const QString temp = SystemTempPath();
    if (TempFolderAccess(temp) != TTempFolderAccess::Unusable) {
        const QString folder = temp + QStringLiteral("/velmora-%1").arg(::geteuid());
        if (MakePrivateFolder(folder))
            return folder;
    }
    const QString cache = UserLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {};
    QDir().mkpath(cache);
    const QString folder = cache + QStringLiteral("/velmora-session");
    return MakePrivateFolder(folder) ? folder : QString();
}
