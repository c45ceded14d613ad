/*
 * Opens the database file read-only and takes an exclusive, non-blocking flock on it, so an engine
 * that locks the same file is refused while this object lives. The destructor closes the
 * descriptor, which releases the lock. Each failure raises: EFOpenError when the file cannot be
 * opened, DatabaseHeldText when the lock is held elsewhere, and a lock message with the system
 * text for any other flock error.
 */
#include "platform/FbFileLock.h"

#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/OsError.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString DatabaseHeldText(const QString& file)
{
    return QStringLiteral("Die Datenbank ist von einem anderen Programm geöffnet und kann erst benutzt werden, "
                          "wenn es sie geschlossen hat.\r\nDatenbank: ") +
           file;
}

TFbFileLock::TFbFileLock(const QString& fileName)
{
    // Named as the connection names it, so both refusals read the same.
    const QString name = QFileInfo(fileName).absoluteFilePath();
    // Not inherited: a child program must not keep the lock beyond us.
    FHandle = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_CLOEXEC);
    if (FHandle < 0) {
        const int code = CaptureErrno();
        throw EFOpenError(FileOpenErrorText(name) + SysErrorMessage(code));
    }
    if (FlockRetrying(FHandle, LOCK_EX | LOCK_NB) == 0)
        return;
    // errno is read here and by CaptureErrno before ::close runs, because close may overwrite it.
    const bool held = errno == EWOULDBLOCK;
    const int code = CaptureErrno();
    ::close(FHandle);
    FHandle = -1;
    if (held)
        throw Exception(DatabaseHeldText(name));
    throw Exception(QStringLiteral("Datei \"%1\" kann nicht gesperrt werden. ").arg(name) + SysErrorMessage(code));
}

TFbFileLock::~TFbFileLock()
{
    if (FHandle >= 0)
        ::close(FHandle);
}
