#include "platform/NamedEvent.h"

#include "platform/FileIO.h"
#include "platform/UserFolders.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString SessionObjectBase(const QString& kind, const QString& name)
{
    const QString dir = SessionFolder();
    if (dir.isEmpty())
        return {};
    const QByteArray hash = QCryptographicHash::hash(name.toUtf8(), QCryptographicHash::Sha1).toHex();
    return dir + QStringLiteral("/velmora-") + kind + u'-' + QString::fromLatin1(hash);
}

TNamedEvent::TNamedEvent(const QString& name)
{
    const QString base = SessionObjectBase(QStringLiteral("event"), name);
    if (base.isEmpty())
        return;  // no folder of the user's own: the handle stays invalid
    FSetFile = base + QStringLiteral(".set");
    FHandle =
        ::open(QFile::encodeName(base + QStringLiteral(".handles")).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (FHandle < 0)
        return;
    // Nobody else holds a handle: this one creates the event, and a set state left by a
    // process that ended without closing belongs to no living event.
    FExisted = FlockRetrying(FHandle, LOCK_EX | LOCK_NB) != 0;
    if (!FExisted)
        Reset();
    FlockRetrying(FHandle, LOCK_SH);
}

TNamedEvent::~TNamedEvent()
{
    if (FHandle >= 0)
        ::close(FHandle);
}

void TNamedEvent::Set()
{
    const int fd = ::open(QFile::encodeName(FSetFile).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

void TNamedEvent::Reset()
{
    ::unlink(QFile::encodeName(FSetFile).constData());
}

bool TNamedEvent::Wait(int timeoutMs)
{
    const QByteArray setFile = QFile::encodeName(FSetFile);
    QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(timeoutMs));
    for (;;) {
        if (::unlink(setFile.constData()) == 0)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}
