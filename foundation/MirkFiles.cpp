#include "foundation/MirkFiles.h"

#include "foundation/MirkMemIni.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "foundation/MirkTextFiles.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/MessageBoxes.h"
#include "platform/OsError.h"
#include "platform/TextEncoding.h"
#include "platform/TextFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Any entry under that name, a dangling link included.
bool EntryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

// rename that never replaces: renameat2 with RENAME_NOREPLACE, on file systems without
// it a hard link and the removal of the old name, and where even links are missing a
// test for the name just before the rename. 0 or the errno.
int RenameNoReplace(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return errno;
    if (::link(from.constData(), to.constData()) == 0) {
        ::unlink(from.constData());
        return 0;
    }
    if (errno != EPERM && errno != ENOTSUP && errno != ENOSYS)
        return errno;
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

// Copies the rest of In to Out: the kernel's copy where it can, else 1 MiB blocks; the
// written blocks are handed to the disk while the copy goes on, so the final flush has
// little left to do. Aborted, when given, is asked before each block. 0, ECANCELED when
// Aborted answered true, or the errno.
int CopyContent(int in, int out, const std::function<bool()>* aborted)
{
    constexpr size_t Step = size_t(64) << 20;
    off_t written = 0;
    off_t flushed = 0;
    bool kernelCopy = true;
    std::vector<char> buffer;
    for (;;) {
        if (aborted && (*aborted)())
            return ECANCELED;
        ssize_t n = -1;
        if (kernelCopy) {
            n = ::copy_file_range(in, nullptr, out, nullptr, Step, 0);
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                          errno == EBADF || errno == EPERM)) {
                kernelCopy = false;
                buffer.resize(size_t(1) << 20);
                continue;
            }
        } else {
            n = ::read(in, buffer.data(), buffer.size());
            if (n > 0 && !WriteAll(out, buffer.data(), n))
                return errno;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (n == 0)
            return 0;
        written += n;
        if (written - flushed >= off_t(Step)) {
            ::sync_file_range(out, flushed, written - flushed, SYNC_FILE_RANGE_WRITE);
            flushed = written;
        }
    }
}

// Copies Source into a new temporary file in the folder of Dest, flushed to the disk.
// The file is private while the data go in; Source's permission bits (or the owner's
// alone) and times it gets when complete. 0 or the errno; on failure or when stopped
// (see CopyContent) no temporary file is left. With RefusedKind only a regular file is
// read (OpenFileToCopy): another kind gives EINVAL and its type in RefusedKind. Without it
// Source is read as it comes; the tests hold a copy on the way through a FIFO.
int CopyToTemp(const QString& source, const QString& dest, QByteArray& tempName, bool privateFile = false,
               const std::function<bool()>* aborted = nullptr, mode_t* refusedKind = nullptr)
{
    struct stat st {};
    int in = -1;
    if (refusedKind) {
        in = OpenFileToCopy(source, *refusedKind, &st);
        if (in < 0)
            return *refusedKind != 0 ? EINVAL : errno;
    } else {
        in = ::open(Native(source).constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return errno;
        if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
            const int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
            ::close(in);
            return error;
        }
    }
    const mode_t mode = privateFile ? PrivateFileMode : st.st_mode & 07777;
    const int out = CreateTempBeside(dest, tempName);
    if (out < 0) {
        const int error = errno;
        ::close(in);
        return error;
    }
    int error = CopyContent(in, out, aborted);
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    if (error == 0 && (::fchmod(out, mode) != 0 || ::futimens(out, times) != 0 || ::fsync(out) != 0))
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0)
        ::unlink(tempName.constData());
    return error;
}

// Copies Source to Dest through a temporary file that is renamed onto Dest only when
// complete; NoReplace keeps an existing Dest. 0 or the errno (ECANCELED: stopped, see
// CopyContent).
int SafeCopyFile(const QString& source, const QString& dest, bool noReplace, bool privateFile = false,
                 const std::function<bool()>* aborted = nullptr, mode_t* refusedKind = nullptr)
{
    const QByteArray target = Native(dest);
    if (noReplace && EntryExists(dest))
        return EEXIST;  // spares copying a large file only to fail at the end
    QByteArray temp;
    int error = CopyToTemp(source, dest, temp, privateFile, aborted, refusedKind);
    if (error != 0)
        return error;
    error = noReplace ? RenameNoReplace(temp, target) : ::rename(temp.constData(), target.constData()) == 0 ? 0 : errno;
    if (error != 0) {
        ::unlink(temp.constData());
        return error;
    }
    SyncFolderOf(dest);
    return 0;
}

// The overwrite question with the given buttons; returns the pressed one.
int AskOverwrite(const QString& fileName, TMsgDlgButtons buttons)
{
    return MessageDlg(QStringLiteral("Die Datei \"%1\" ist bereits vorhanden.\r\n\r\nÜberschreiben?").arg(fileName),
                      TMsgDlgType::mtWarning, buttons);
}

// The absolute form of a path with every existing part resolved, so two names of the
// same folder compare equal even when the path does not exist yet.
QString ResolvedPath(const QString& path)
{
    QString existing = QFileInfo(path).absoluteFilePath();
    QString rest;
    while (!QFileInfo::exists(existing) && existing != QStringLiteral("/")) {
        rest = u'/' + QFileInfo(existing).fileName() + rest;
        existing = QFileInfo(existing).absolutePath();
    }
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

// The name the shell gives a copy beside an existing entry: "a - Kopie.txt", then
// "a - Kopie (2).txt"; a folder's name keeps its points.
QString CopyName(const QString& dest, bool isFolder)
{
    const QString base = isFolder ? dest : RemoveFileExt(dest);
    const QString ext = dest.mid(base.size());
    QString name = base + QStringLiteral(" - Kopie") + ext;
    for (int n = 2; EntryExists(name); ++n)
        name = base + QStringLiteral(" - Kopie (%1)").arg(n) + ext;
    return name;
}

// The recursive copy of ShellCopyFiles.
class TShellCopy {
public:
    explicit TShellCopy(int flags) : FFlags(flags) {}

    bool CopyFolder(const QString& source, const QString& dest);
    bool CopyFile(const QString& source, const QString& dest);
    bool CopyLink(const QString& source, const QString& dest);

private:
    enum class TCollision { Replace, Keep, NewName, Cancel };
    // What to do with an existing Dest; NewName sets Dest to the new name.
    TCollision Collide(QString& dest);

    int FFlags;
    quint8 FChoice = 0;
};

TShellCopy::TCollision TShellCopy::Collide(QString& dest)
{
    if (!EntryExists(dest))
        return TCollision::Replace;
    if (FFlags & ShellFlags::RenameOnCollision) {
        dest = CopyName(dest, false);
        return TCollision::NewName;
    }
    if ((FFlags & ShellFlags::NoConfirmation) || FChoice == 1)
        return TCollision::Replace;
    if (FChoice == 2)
        return TCollision::Keep;
    switch (AskOverwrite(dest, mbYes | mbNo | mbNoToAll | mbYesToAll | mbCancel)) {
    case mrYes: return TCollision::Replace;
    case mrYesToAll: FChoice = 1; return TCollision::Replace;
    case mrNo: return TCollision::Keep;
    case mrNoToAll: FChoice = 2; return TCollision::Keep;
    default: return TCollision::Cancel;
    }
}

bool TShellCopy::CopyFile(const QString& source, const QString& dest)
{
    QString target = dest;
    if (DirectoryExists(target) && !(FFlags & ShellFlags::RenameOnCollision))
        return false;  // a file cannot replace a folder
    const TCollision collision = Collide(target);
    if (collision == TCollision::Keep)
        return true;
    if (collision == TCollision::Cancel)
        return false;
    const int error = collision == TCollision::NewName ? SafeCopyFile(source, target, true)
                                                       : SafeCopyFile(source, FollowLinks(target), false);
    if (error != 0)
        SetLastOsError(WinErrorFromErrno(error));
    return error == 0;
}

bool TShellCopy::CopyLink(const QString& source, const QString& dest)
{
    QByteArray content(PATH_MAX, '\0');
    const ssize_t n = ::readlink(Native(source).constData(), content.data(), size_t(content.size()));
    if (n < 0)
        return false;
    content.truncate(n);
    QString target = dest;
    if (DirectoryExists(target) && !QFileInfo(target).isSymLink())
        return false;
    switch (Collide(target)) {
    case TCollision::Keep: return true;
    case TCollision::Cancel: return false;
    default: break;
    }
    // The new link is made under a free temporary name and renamed into place.
    const QFileInfo info(target);
    const QByteArray temp =
        Native(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".lnk") +
               QString::number(QRandomGenerator::global()->generate(), 36));
    if (::symlink(content.constData(), temp.constData()) != 0)
        return false;
    if (::rename(temp.constData(), Native(target).constData()) != 0) {
        ::unlink(temp.constData());
        return false;
    }
    return true;
}

bool TShellCopy::CopyFolder(const QString& source, const QString& dest)
{
    struct stat st {};
    if (::stat(Native(source).constData(), &st) != 0)
        return false;
    if (EntryExists(dest) && !DirectoryExists(dest))
        return false;
    if (!QDir().mkpath(dest))
        return false;
    const QDir folder(source);
    const QStringList names =
        folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& name : names) {
        const QString from = source + u'/' + name;
        const QString to = dest + u'/' + name;
        struct stat entry {};
        if (::lstat(Native(from).constData(), &entry) != 0)
            return false;
        bool ok = true;
        if (S_ISLNK(entry.st_mode))
            ok = CopyLink(from, to);
        else if (S_ISDIR(entry.st_mode))
            ok = (FFlags & ShellFlags::NoRecursion) || CopyFolder(from, to);
        else if (S_ISREG(entry.st_mode))
            ok = CopyFile(from, to);
        else
            ok = false;  // devices, pipes and sockets are not copied
        if (!ok)
            return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::chmod(Native(dest).constData(), st.st_mode & 07777);
    ::utimensat(AT_FDCWD, Native(dest).constData(), times, 0);
    return true;
}
}  // namespace

// ---- Free names and copies ------------------------------------------------------------

QString UniqueFileName(const QString& FileName, const QString& Sep, int Start, bool Force)
{
    if (!Force && !FileExists(FileName))
        return FileName;
    const QString base = RemoveFileExt(FileName);
    const QString ext = FileName.mid(base.size());
    for (qint64 n = Start;; ++n) {
        const QString name = base + Sep + QString::number(n) + ext;
        if (!FileExists(name))
            return name;
    }
}

namespace {
// ForceCopyFile's steps; Dest is what the copy is renamed onto (Target, or where a link at
// it leads). Aborted, when given, may stop the copy (EAbort).
// RegularOnly: only a regular file is copied (OpenFileToCopy).
void ForceCopyFileTo(const QString& Source, const QString& Target, const QString& Dest, bool FailIfExists,
                     bool PrivateFile, const std::function<bool()>* aborted = nullptr, bool regularOnly = false)
{
    // A name without a folder means the current folder: nothing to create.
    if (const QString folder = ExtractFilePath(Target); !folder.isEmpty())
        ForceFolder(folder);
    if (!FileExists(Source))
        throw Exception(QStringLiteral("Die Quelldatei \"%1\" existiert nicht.").arg(Source));
    mode_t refused = 0;
    const int error = SafeCopyFile(Source, Dest, FailIfExists, PrivateFile, aborted, regularOnly ? &refused : nullptr);
    if (refused != 0) {
        throw Exception(QString::fromUtf8("Die Quelldatei \"%1\" ist keine gewöhnliche Datei, sondern %2.")
                            .arg(Source, FileKindText(refused)));
    }
    if (error == ECANCELED && aborted)
        Abort();
    if (error != 0) {
        // The system's text alone does not say which file it means.
        const int code = error == EEXIST && FailIfExists ? OsErr::FileExists : WinErrorFromErrno(error);
        throw EOSError(
            OSErrorText(code) +
                QStringLiteral("\r\nDie Datei \"%1\" kann nicht nach \"%2\" kopiert werden.").arg(Source, Target),
            code);
    }
}
}  // namespace

void ForceCopyFile(const QString& Source, const QString& Target, bool FailIfExists, bool PrivateFile)
{
    ForceCopyFileTo(Source, Target, FailIfExists ? Target : FollowLinks(Target), FailIfExists, PrivateFile);
}

void ForceCopyFileReplacingLink(const QString& Source, const QString& Target)
{
    ForceCopyFileTo(Source, Target, Target, false, false, nullptr, true);
}

void ForceCopyFileAbortable(const QString& Source, const QString& Target, bool FailIfExists,
                            const std::function<bool()>& Aborted)
{
    ForceCopyFileTo(Source, Target, FailIfExists ? Target : FollowLinks(Target), FailIfExists, false, &Aborted);
}

bool ShellCopyFiles(const QString& Source, const QString& Target, int Flags)
{
    if (Flags < 0 || Flags > 0xFFFF)
        RaiseRangeError();
    const QString source = ExcludeTrailingBackslashKeepRoot(Source);
    QString target = ExcludeTrailingBackslashKeepRoot(Target);
    if (source.isEmpty() || target.isEmpty() || !EntryExists(source))
        return false;
    if (DirectoryExists(target))
        target = IncludePath(target, ExtractFileName(source));
    TShellCopy copy(Flags);
    if (!DirectoryExists(source)) {
        QDir().mkpath(ExtractFilePath(target));
        return copy.CopyFile(source, target);
    }
    if ((Flags & ShellFlags::RenameOnCollision) && EntryExists(target))
        target = CopyName(target, true);
    const QString from = ResolvedPath(source);
    const QString to = ResolvedPath(target);
    if (to == from || to.startsWith(from + u'/'))
        return false;  // a folder cannot hold a copy of itself
    return copy.CopyFolder(source, target);
}

// ---- Kinds of files -------------------------------------------------------------------

QString FileKindText(mode_t Mode)
{
    switch (Mode & S_IFMT) {
    case S_IFREG: return QString();
    case S_IFIFO: return QStringLiteral("eine benannte Pipe (FIFO)");
    case S_IFSOCK: return QStringLiteral("ein Socket");
    case S_IFCHR:
    case S_IFBLK: return QString::fromUtf8("eine Gerätedatei");
    case S_IFDIR: return QStringLiteral("ein Ordner");
    case S_IFLNK: return QString::fromUtf8("eine Verknüpfung");
    default: return QStringLiteral("eine Datei besonderer Art");
    }
}

int OpenFileToCopy(const QString& FileName, mode_t& Kind, struct stat* Status)
{
    Kind = 0;
    struct stat st {};
    // A folder keeps the error that opening it as a file gives; every other kind but a
    // regular file is refused by its type.
    const auto refused = [&Kind](mode_t mode) {
        if (S_ISDIR(mode))
            errno = EISDIR;
        else if (!S_ISREG(mode))
            Kind = mode & S_IFMT;
        return !S_ISREG(mode);
    };
    const QByteArray name = Native(FileName);
    // By the entry first, so that no device is even opened (opening one can act on it), then
    // by the descriptor itself: the name may lead elsewhere by then. O_NONBLOCK keeps that
    // open from waiting for a FIFO's writer, O_NOCTTY from taking a terminal.
    if (::stat(name.constData(), &st) != 0 || refused(st.st_mode))
        return -1;
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket put at the name meanwhile cannot be opened at all: say what it is.
        const int error = errno;
        if (error == ENXIO && ::stat(name.constData(), &st) == 0 && refused(st.st_mode))
            return -1;
        errno = error;
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (::fstat(fd, &st) != 0 || refused(st.st_mode) || flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    if (Status)
        *Status = st;
    return fd;
}

// ---- Tests and questions --------------------------------------------------------------

bool IsFileLocked(const QString& FileName)
{
    const QByteArray name = Native(FileName);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0 || S_ISDIR(st.st_mode))
        return false;
    if (!(st.st_mode & S_IWUSR))
        ::chmod(name.constData(), (st.st_mode & 07777) | S_IWUSR);
    int error = 0;
    const TFileHandle file(OpenFileShared(FileName, TFileAccess::Write, error));
    return file.Fd() < 0 && error != OsErr::FileNotFound;  // a file gone meanwhile is not locked
}

bool CheckFolderWritable(const QString& Folder, QString& Message)
{
    Message.clear();
    const QString name =
        UniqueFileName(IncludePath(Folder, QStringLiteral("WaTest.tmp"), true), QStringLiteral(" "), 1, false);
    const QByteArray path = Native(name);
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
        ::close(fd);
        ::unlink(path.constData());
        return true;
    }
    Message = QStringLiteral("Sie besitzen keine Schreibrechte auf den Ordner \"%1\".").arg(Folder);
    return false;
}

bool ConfirmOverwrite(const QString& FileName)
{
    return !FileExists(FileName) || AskOverwrite(FileName, mbYes | mbNo) == mrYes;
}

bool ConfirmOverwriteAll(const QString& FileName, quint8& Choice)
{
    if (Choice == 1)
        return true;
    if (Choice == 2)
        return false;
    if (!FileExists(FileName))
        return true;
    switch (AskOverwrite(FileName, mbYes | mbNo | mbNoToAll | mbYesToAll)) {
    case mrYes: return true;
    case mrNoToAll: Choice = 2; return false;
    case mrYesToAll: Choice = 1; return true;
    default: return false;
    }
}

// ---- Sizes and times ------------------------------------------------------------------

qint64 GetFileSizeByName(const QString& FileName)
{
    struct stat st {};
    if (FileName.isEmpty() || ::stat(Native(FileName).constData(), &st) != 0)
        return -1;
    return FindDataFileSize(st);
}

qint64 FindDataFileSize(const struct stat& FindData)
{
    return S_ISDIR(FindData.st_mode) ? 0 : qint64(FindData.st_size);
}

TDateTime FileTimeToLocalDateTime(const struct timespec& FileTime)
{
    struct tm local {};
    const time_t seconds = FileTime.tv_sec;
    if (!::localtime_r(&seconds, &local))
        throw EConvertError(QStringLiteral("Ungültiges Argument für Datumscodierung"));
    const TDateTime date = EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    const TDateTime time =
        EncodeTime(local.tm_hour, local.tm_min, qMin(local.tm_sec, 59), int(FileTime.tv_nsec / 1000000));
    // Before 30 December 1899 the day counts down while the time of day still counts up.
    return date >= 0 ? date + time : date - time;
}

// ---- In-memory ini and streams --------------------------------------------------------

void MemIniLoadFromStream(TMirkMemIniFile& Ini, QIODevice& Stream)
{
    const QByteArray bytes = Stream.readAll();
    const TEncoding* encoding = TEncoding::ANSI();
    const int markLength = TEncoding::GetBufferEncoding(bytes, encoding);
    const QByteArrayView body = QByteArrayView(bytes).sliced(markLength);
    Ini.SetStrings(SplitTextLines(markLength == 0 ? DecodeUnmarkedText(body, encoding) : encoding->GetString(body)));
}

void MemIniSaveToStream(TMirkMemIniFile& Ini, QIODevice& Stream)
{
    QStringList lines;
    Ini.GetStrings(lines);
    QString text;
    for (const QString& line : lines)
        text += line + QStringLiteral("\r\n");
    const QByteArray bytes = TEncoding::ANSI()->GetBytes(text);
    if (Stream.write(bytes) != bytes.size())
        throw EStreamError(QStringLiteral("Stream-Schreibfehler"));
}

// ---- TTempFileRenamer -----------------------------------------------------------------

TTempFileRenamer::TTempFileRenamer(const QString& ARealFileName, bool AutoCreateTempFileName)
    : FAutoCreateTempFileName(AutoCreateTempFileName)
{
    SetRealFileName(ARealFileName);
}

void TTempFileRenamer::SetRealFileName(const QString& Value)
{
    FRealFileName = Value;
    if (!FAutoCreateTempFileName)
        return;
    FTempFileName = UniqueFileName(Value + QStringLiteral(".tmp"), QStringLiteral(" "), 1, false);
    const QString folder = ExtractFilePath(FTempFileName);
    if (!folder.isEmpty())
        QDir().mkpath(folder);  // a failure shows when the caller writes the file
}

void TTempFileRenamer::SetTempFileName(const QString& Value)
{
    if (FAutoCreateTempFileName)
        throw Exception(
            QStringLiteral("TTempFileRenamer.SetTempFileName not allowed if FAutoCreateTempFileName = true"));
    FTempFileName = Value;
}

bool TTempFileRenamer::Rename()
{
    FUsedRealFileName = FRealFileName;
    bool replace = false;
    if (FileExists(FRealFileName)) {
        if (FOverwriteRealFile)
            replace = true;
        else
            FUsedRealFileName = UniqueFileName(FRealFileName, QStringLiteral("_Kopie"), 1, false);
    }
    const QByteArray temp = Native(FTempFileName);
    const QByteArray target = Native(FUsedRealFileName);

    // The caller's data must be on the disk before it takes the real name.
    const int fd = ::open(temp.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    int error =
        replace ? (::rename(temp.constData(), target.constData()) == 0 ? 0 : errno) : RenameNoReplace(temp, target);
    if (error == EXDEV) {
        // Another file system: a safe copy in the target folder, then the temporary file goes.
        error = SafeCopyFile(FTempFileName, FUsedRealFileName, !replace);
        if (error == 0)
            ::unlink(temp.constData());
    }
    if (error != 0) {
        SetLastOsError(WinErrorFromErrno(error));
        return false;
    }
    SyncFolderOf(FUsedRealFileName);
    return true;
}
