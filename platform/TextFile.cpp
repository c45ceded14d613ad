/*
 * Opens files under the header's sharing rules and builds the text-file and stream routines on
 * them. OpenFileShared opens a descriptor, then closes and refuses it when it names a folder or
 * LockedByOthers finds a conflicting lock. TFileHandle closes an accepted descriptor at scope end.
 * ReadFully and ReadAll gather the bytes, and each public routine turns a failure into its own
 * exception: EInOutError for text files, EFOpenError or EStreamError for streams.
 */
#include "platform/TextFile.h"

#include "platform/AnsiCodec.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/OsError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool LockedByOthers(int fd, bool writing)
{
    // A non-blocking flock of the matching kind; EWOULDBLOCK means another open file holds a
    // conflicting flock. On success the lock stays on Fd until it is closed. Any other failure
    // falls through to the fcntl test.
    if (::flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return true;
    // Zero start and length cover the whole file.
    struct flock query {};
    query.l_type = writing ? F_WRLCK : F_RDLCK;
    query.l_whence = SEEK_SET;
    // F_GETLK leaves F_UNLCK when nothing conflicts; a failing fcntl counts as unlocked.
    return ::fcntl(fd, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
}

namespace {
// Reads until Size bytes are in or the file ends; -1 with errno on failure.
qint64 ReadFully(int fd, char* data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        // Short reads are continued, EINTR is retried, and 0 ends at end of file.
        const ssize_t got = ::read(fd, data + done, size_t(size - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

// The whole file (or its first MaxCount bytes); false with errno on a read failure.
bool ReadAll(int fd, qint64 maxCount, QByteArray& bytes)
{
    bytes.clear();
    struct stat st {};
    // The file size sets the first read; a size of 0 or a failed fstat starts with 64 KiB.
    qint64 want = (::fstat(fd, &st) == 0 && st.st_size > 0) ? st.st_size : 64 * 1024;
    for (;;) {
        // Example: MaxCount 100 on a 1000-byte file reads 100 bytes, and the next pass wants 0 and
        // stops.
        if (maxCount >= 0)
            want = qMin(want, maxCount - bytes.size());
        if (want <= 0)
            return true;
        const qsizetype old = bytes.size();
        bytes.resize(old + want);
        const qint64 got = ReadFully(fd, bytes.data() + old, want);
        if (got < 0)
            return false;
        bytes.resize(old + got);
        // A short read means end of file.
        if (got < want)
            return true;
        want = 64 * 1024;  // the file grew since fstat
    }
}
}  // namespace

int OpenFileShared(const QString& fileName, TFileAccess access, int& error)
{
    const bool writing = access != TFileAccess::Read;
    // Append and Write both write, but only Append creates the file.
    const bool creating = access == TFileAccess::Append;
    const QByteArray path = QFile::encodeName(fileName);
    const int fd = creating  ? ::open(path.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666)
                   : writing ? ::open(path.constData(), O_WRONLY | O_CLOEXEC)
                             : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // With O_CREAT a missing entry can only be a missing folder.
        error = (creating && errno == ENOENT) ? OsErr::PathNotFound : WinErrorFromErrno(errno);
        return -1;
    }
    struct stat st {};
    error = OsErr::Success;
    // On Linux a folder opens for reading, so it is refused here, before any lock test.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        error = OsErr::AccessDenied;  // as Windows answers for a folder opened as a file
    else if (LockedByOthers(fd, writing))
        error = OsErr::SharingViolation;
    // Closing also drops a flock that LockedByOthers just took.
    if (error != OsErr::Success) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TFileHandle::~TFileHandle()
{
    if (FFd >= 0)
        ::close(FFd);
}

QString InOutErrorText(int code)
{
    switch (code) {
    case OsErr::FileNotFound: return QStringLiteral("Datei nicht gefunden");
    case OsErr::PathNotFound: return QStringLiteral("Pfad nicht gefunden");
    case OsErr::TooManyOpenFiles: return QStringLiteral("Zu viele geöffnete Dateien");
    case OsErr::AccessDenied: return QStringLiteral("Dateizugriff verweigert");
    case 100: return QStringLiteral("Lesen über Dateiende hinaus");
    case 101: return QStringLiteral("Festplatte voll");
    default: return QStringLiteral("E/A-Fehler %1").arg(code);
    }
}

void RaiseInOutError(int code)
{
    throw EInOutError(InOutErrorText(code), code);
}

QStringList ReadTextFileLines(const QString& fileName)
{
    int error = 0;
    // The handle closes the descriptor on every exit, including a raise.
    const TFileHandle file(OpenFileShared(fileName, TFileAccess::Read, error));
    if (file.Fd() < 0)
        RaiseInOutError(error);
    QByteArray bytes;
    if (!ReadAll(file.Fd(), -1, bytes))
        RaiseInOutError(WinErrorFromErrno(errno));

    QStringList lines;
    qsizetype start = 0;
    while (start < bytes.size()) {
        // Example: "a\r\nb\n" gives "a" and "b", and "a\n\nb" gives "a", "" and "b". A '\r' not
        // followed by '\n' stays in the line.
        const qsizetype lineFeed = bytes.indexOf('\n', start);
        qsizetype stop = lineFeed < 0 ? bytes.size() : lineFeed;
        if (lineFeed >= 0 && stop > start && bytes.at(stop - 1) == '\r')
            --stop;
        lines.append(AnsiToString(bytes.constData() + start, stop - start));
        if (lineFeed < 0)
            break;
        start = lineFeed + 1;
    }
    return lines;
}

void AppendToTextFile(const QString& fileName, const QString& text)
{
    int error = 0;
    const TFileHandle file(OpenFileShared(fileName, TFileAccess::Append, error));
    if (file.Fd() < 0)
        RaiseInOutError(error);
    const QByteArray bytes = StringToAnsi(text);
    struct stat st {};
    // The length before writing is the point to truncate back to.
    if (::fstat(file.Fd(), &st) != 0)
        RaiseInOutError(WinErrorFromErrno(errno));
    if (!WriteAll(file.Fd(), bytes.constData(), bytes.size())) {
        // A write cut short (a full disk) would leave half a line that the next one is
        // glued to: the file goes back to its length before. Our writers hold the file
        // exclusively, so nothing else was appended meanwhile.
        error = errno;
        // Only EINTR is retried; a failed truncation still raises the write's error.
        while (::ftruncate(file.Fd(), st.st_size) != 0 && errno == EINTR) {
        }
        RaiseInOutError(WinErrorFromErrno(error));
    }
}

void RaiseFileOpenError(const QString& fileName, int code)
{
    throw EFOpenError(FileOpenErrorText(QFileInfo(fileName).absoluteFilePath()) + SysErrorMessage(code));
}

QByteArray ReadFileShared(const QString& fileName, qint64 maxCount)
{
    int error = 0;
    const TFileHandle file(OpenFileShared(fileName, TFileAccess::Read, error));
    if (file.Fd() < 0)
        RaiseFileOpenError(fileName, error);
    QByteArray bytes;
    // MaxCount below 0 reads the whole file.
    if (!ReadAll(file.Fd(), maxCount, bytes))
        throw EStreamError(QStringLiteral("Stream-Lesefehler"));
    return bytes;
}

qint64 ReadFromFile(int fd, char* data, qint64 size)
{
    const qint64 got = ReadFully(fd, data, size);
    if (got < 0)
        throw EStreamError(QStringLiteral("Stream-Lesefehler"));
    return got;
}
