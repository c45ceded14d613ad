#include "platform/FileIO.h"

#include "platform/Exceptions.h"
#include "platform/OsError.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {
template <class E>
[[noreturn]] void Fail(QString (*text)(const QString&), const QString& fileName)
{
    const int code = CaptureErrno();
    throw E(text(QFileInfo(fileName).absoluteFilePath()) + SysErrorMessage(code));
}

QString FileErrorText(const QString& fileName, const char* what)
{
    return QStringLiteral("Datei \"%1\" kann nicht %2 werden. ").arg(fileName, QString::fromUtf8(what));
}

constexpr int DefaultStaleTempAge = 3600;
std::atomic<int> gStaleTempAge{DefaultStaleTempAge};
std::atomic<bool> gUnnamedFiles{true};

// The mark of the program's temporary files, which no user's file carries; a sweep that
// went by a plain ".tmp" would remove the user's own files.
constexpr std::string_view TempMark = ".tmp.sorvik.";

bool IsLowerAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
}

bool IsAlnum(char c)
{
    return IsLowerAlnum(c) || (c >= 'A' && c <= 'Z');
}

// A name of TempNameBeside: "." + a name + the mark + its random suffix (base 36, 32 bits),
// or libzip's temporary file beside such a one (an archive of ours written under it): that
// name + "." + six letters or digits.
bool IsOwnTempName(std::string_view name)
{
    const size_t mark = name.rfind(TempMark);
    if (name.size() < 2 || name.front() != '.' || mark == std::string_view::npos || mark < 2)
        return false;
    std::string_view suffix = name.substr(mark + TempMark.size());
    if (const size_t dot = suffix.find('.'); dot != std::string_view::npos) {
        const std::string_view libzip = suffix.substr(dot + 1);
        if (libzip.size() != 6 || !std::all_of(libzip.begin(), libzip.end(), IsAlnum))
            return false;
        suffix = suffix.substr(0, dot);
    }
    return !suffix.empty() && suffix.size() <= 7 && std::all_of(suffix.begin(), suffix.end(), IsLowerAlnum);
}

// The folders swept in the run open on this thread (none open: null), by device and inode.
struct TSweptFolders {
    std::set<std::pair<dev_t, ino_t>> Folders;
};
thread_local TSweptFolders* tSweptFolders = nullptr;

// The whole seconds from From to To.
time_t WholeSecondsBetween(const struct timespec& from, const struct timespec& to)
{
    return to.tv_sec - from.tv_sec - (to.tv_nsec < from.tv_nsec ? 1 : 0);
}

// Removes the temporary files in Folder that a crashed writer left: ours, regular, no
// longer locked by a writer and unchanged for the stale age. Errors are passed over.
void RemoveStaleTemps(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir);
    struct stat self {};
    if (tSweptFolders && ::fstat(dirFd, &self) == 0)
        tSweptFolders->Folders.insert({self.st_dev, self.st_ino});
    // The fine clock: time(2) reads a coarse one that may stand behind the stamps the file
    // system gives (a file changed just now would look changed in the future).
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsOwnTempName(entry->d_name))
            continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        struct stat named {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            WholeSecondsBetween(st.st_ctim, now) >= gStaleTempAge && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_ino == st.st_ino &&
            named.st_dev == st.st_dev)
            ::unlinkat(dirFd, entry->d_name, 0);
        ::close(fd);
    }
    ::closedir(dir);
}

// Sweeps Folder unless the run open on this thread has swept it already.
void RemoveStaleTempsOncePerRun(const QByteArray& folder)
{
    struct stat st {};
    if (tSweptFolders && ::stat(folder.constData(), &st) == 0 &&
        tSweptFolders->Folders.count({st.st_dev, st.st_ino}) > 0)
        return;
    RemoveStaleTemps(folder);
}
}  // namespace

TStaleTempSweepRun::TStaleTempSweepRun() : FOutermost(tSweptFolders == nullptr)
{
    if (FOutermost)
        tSweptFolders = new TSweptFolders;
}

TStaleTempSweepRun::~TStaleTempSweepRun()
{
    if (FOutermost) {
        delete tSweptFolders;
        tSweptFolders = nullptr;
    }
}

QString FileOpenErrorText(const QString& fileName)
{
    return FileErrorText(fileName, "geöffnet");
}

QString FileReadErrorText(const QString& fileName)
{
    return FileErrorText(fileName, "gelesen");
}

QString FileCreateErrorText(const QString& fileName)
{
    return FileErrorText(fileName, "erstellt");
}

QString FileWriteErrorText(const QString& fileName)
{
    return FileErrorText(fileName, "geschrieben");
}

QByteArray ReadFileBytes(const QString& fileName)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        Fail<EFOpenError>(FileOpenErrorText, fileName);
    struct stat st {};
    QByteArray bytes;
    if (::fstat(fd, &st) == 0 && st.st_size > 0)
        bytes.reserve(qsizetype(st.st_size) + 1);
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int saved = errno;
            ::close(fd);
            errno = saved;
            Fail<EStreamError>(FileReadErrorText, fileName);
        }
        bytes.append(buffer, n);
    }
    ::close(fd);
    return bytes;
}

void WriteFileAtomic(const QString& fileName, const QByteArray& data, bool privateFile, bool replaceLink)
{
    if (fileName.isEmpty()) {
        errno = ENOENT;
        Fail<EFCreateError>(FileCreateErrorText, fileName);
    }
    const QString target = replaceLink ? QFileInfo(fileName).absoluteFilePath() : FollowLinks(fileName);
    const QByteArray targetName = QFile::encodeName(target);
    QByteArray tempName;
    const int fd = CreateTempBeside(target, tempName);
    if (fd < 0)
        Fail<EFCreateError>(FileCreateErrorText, fileName);

    int error = 0;
    if (!WriteAll(fd, data.constData(), data.size()))
        error = errno;
    // The final mode once the content is in (best effort: some file systems keep no
    // permission bits): a replaced file's, or a new file's under the umask.
    struct stat old {};
    if (privateFile)
        (void)::fchmod(fd, PrivateFileMode);
    else if ((replaceLink ? ::lstat(targetName.constData(), &old) : ::stat(targetName.constData(), &old)) == 0 &&
             S_ISREG(old.st_mode))
        (void)::fchmod(fd, old.st_mode & 07777);
    else
        (void)::fchmod(fd, 0666 & ~ProcessUmask());
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(tempName.constData(), targetName.constData()) != 0)
        error = errno;
    if (error == 0) {
        SyncFolderOf(target);
        return;
    }
    ::unlink(tempName.constData());
    errno = error;
    Fail<EStreamError>(FileWriteErrorText, fileName);
}

bool WriteAll(int fd, const char* data, qsizetype size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

QString FollowLinks(const QString& fileName)
{
    QFileInfo info(fileName);
    for (int depth = 0; info.isSymLink() && depth < 40; ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? QFileInfo(fileName).absoluteFilePath() : info.absoluteFilePath();
}

void RemoveStaleTempFiles(const QString& folder)
{
    RemoveStaleTemps(QFile::encodeName(folder));
}

void SetStaleTempFileAge(int seconds)
{
    gStaleTempAge = seconds < 0 ? DefaultStaleTempAge : seconds;
}

QString TempNameBeside(const QString& target)
{
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QLatin1String(TempMark.data(), TempMark.size()) +
           QString::number(QRandomGenerator::global()->generate(), 36);
}

int ProcessUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return int(mask & 0777);
            }
        }
    }
    // Without /proc: the strictest mask of the usual ones.
    return 077;
}

int CreateTempBeside(const QString& target, QByteArray& tempName)
{
    RemoveStaleTempsOncePerRun(QFile::encodeName(QFileInfo(target).path()));
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempName = QFile::encodeName(TempNameBeside(target));
        const int fd = ::open(tempName.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode_t(PrivateFileMode));
        if (fd >= 0) {
            // A new file of our own: no one else can hold it yet.
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        if (errno != EEXIST)
            return fd;
    }
    return -1;
}

namespace {
// Whether Name (not followed) is the file Own.
bool NamesFile(const QByteArray& name, const struct stat& own)
{
    struct stat st {};
    return ::lstat(name.constData(), &st) == 0 && st.st_dev == own.st_dev && st.st_ino == own.st_ino;
}

// A new link Name to the file of Fd, which may have none (the kernel's link of a descriptor,
// through /proc or, without it, AT_EMPTY_PATH). 0 or the errno.
int LinkDescriptor(int fd, const QByteArray& name)
{
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) == 0)
        return 0;
    if (errno != ENOENT)
        return errno;
    return ::linkat(fd, "", AT_FDCWD, name.constData(), AT_EMPTY_PATH) == 0 ? 0 : errno;
}
}  // namespace

int CreatePrivateFileBeside(const QString& target, QByteArray& tempName)
{
    tempName.clear();
    // An unnamed file gets its name through /proc (AT_EMPTY_PATH needs a privilege).
    if (gUnnamedFiles && ::access("/proc/self/fd", X_OK) == 0) {
        const QByteArray folder = QFile::encodeName(QFileInfo(target).path());
        const int fd = ::open(folder.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode_t(PrivateFileMode));
        if (fd >= 0) {
            (void)::flock(fd, LOCK_EX | LOCK_NB);
            return fd;
        }
        // A file system (or kernel) without unnamed files (a network share): one that is
        // private from the start.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return -1;
    }
    return CreateTempBeside(target, tempName);
}

void SetUnnamedFilesUsed(bool used)
{
    gUnnamedFiles = used;
}

namespace {
// Errors of link(2) that say the file system makes no hard links at all (FAT, exFAT, many
// network shares and FUSE file systems: EPERM from the kernel's file systems, EOPNOTSUPP or
// ENOSYS from others; EXDEV where the names lie on different mounts, where a link cannot
// join them), not that this one was refused: a file of our own may always be linked where
// links exist, so a refusal (EACCES, EROFS, ENOSPC...) is reported, never gone around.
bool NoHardLinks(int error)
{
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EXDEV;
}
}  // namespace

int PutFileInPlace(int fd, QByteArray& tempName, const QString& target)
{
    const QByteArray name = QFile::encodeName(target);
    struct stat own {};
    if (::fstat(fd, &own) != 0)
        return errno;
    // The file is linked from its descriptor, not from a name of its own, which another
    // account may have swapped meanwhile.
    const QByteArray named = tempName;
    tempName.clear();
    int error = LinkDescriptor(fd, name);
    if (error == EEXIST) {
        // The name is taken: the file gets a new name of its own beside it, which replaces
        // the taken one in a single rename.
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray beside = QFile::encodeName(TempNameBeside(target));
            error = LinkDescriptor(fd, beside);
            if (error == EEXIST)
                continue;
            if (error == 0 && ::rename(beside.constData(), name.constData()) != 0) {
                error = errno;
                ForgetPrivateFile(fd, beside);
            }
            break;
        }
    }
    // No hard links on this file system, or no link from a descriptor (no /proc): the file's
    // own name is renamed onto the name, free or taken, if it still names the file (else
    // another account swapped it, and what stands there now must not get the name).
    if (error != 0 && !named.isEmpty() && (NoHardLinks(error) || error == ENOENT)) {
        if (!NamesFile(named, own))
            return EEXIST;
        error = ::rename(named.constData(), name.constData()) == 0 ? 0 : errno;
    }
    QByteArray rest = named;
    ForgetPrivateFile(fd, rest);
    if (error != 0)
        return error;
    if (!NamesFile(name, own))
        return EEXIST;
    SyncFolderOf(target);
    return 0;
}

void ForgetPrivateFile(int fd, QByteArray& tempName)
{
    struct stat own {};
    if (!tempName.isEmpty() && ::fstat(fd, &own) == 0 && NamesFile(tempName, own))
        ::unlink(tempName.constData());
    tempName.clear();
}

void SyncFolderOf(const QString& path)
{
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int FlockRetrying(int fd, int operation)
{
    int result;
    while ((result = ::flock(fd, operation)) != 0 && errno == EINTR) {
    }
    return result;
}

bool FileExists(const QString& fileName)
{
    struct stat st {};
    return ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const QString& folder)
{
    struct stat st {};
    return ::stat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}
