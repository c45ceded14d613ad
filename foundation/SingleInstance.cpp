#include "foundation/SingleInstance.h"

#include "foundation/MirkStrings.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/NamedEvent.h"
#include "platform/OsError.h"
#include "platform/TextFile.h"

#include <QApplication>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QWidget>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// A request longer than this is no window text; the connection is dropped.
constexpr qint64 MaxRequest = 64 * 1024;
constexpr int RequestTimeoutMs = 3000;

struct THeldName {
    int Fd = -1;
    QString LockFile;
    std::unique_ptr<QLocalServer> Server;  // only while the lock is ours
};

QString gWindowText;
std::vector<THeldName>& Held()
{
    static std::vector<THeldName> held;
    return held;
}

// The main window is found by its class, TMainDlg, as the window system knows a window
// by its class; a program without one has its QMainWindow instead.
bool IsMainWindowCandidate(const QWidget* w, bool byClass)
{
    if (!w->isWindow())
        return false;
    if (byClass)
        return SameText(QString::fromLatin1(w->metaObject()->className()), QStringLiteral("TMainDlg"));
    return qobject_cast<const QMainWindow*>(w) != nullptr;
}

QList<QWidget*> MainWindows()
{
    const QWidgetList all = QApplication::topLevelWidgets();
    bool byClass = false;
    for (const QWidget* w : all)
        byClass = byClass || IsMainWindowCandidate(w, true);
    QList<QWidget*> found;
    for (QWidget* w : all)
        if (IsMainWindowCandidate(w, byClass))
            found << w;
    return found;
}

// Out of the task bar (a maximised window stays maximised) and to the front.
void BringToFront(QWidget* w)
{
    if (w->windowState() & Qt::WindowMinimized)
        w->setWindowState(w->windowState() & ~Qt::WindowMinimized);
    w->show();
    w->raise();
    w->activateWindow();
}

// Raises every main window of this process whose title holds Text; all are tried.
void ActivateWindows(const QString& text)
{
    for (QWidget* w : MainWindows()) {
        const QString title = w->windowTitle().trimmed();
        if (!title.isEmpty() && PosText(text, title) > 0)
            BringToFront(w);
    }
}

// The program that now holds its name comes to the front with its main window, when that
// shows already.
void ActivateOwnMainWindow()
{
    for (QWidget* w : MainWindows())
        if (w->isVisible())
            BringToFront(w);
}

bool PeerIsThisUser(QLocalSocket* socket)
{
    struct ucred cred {};
    socklen_t len = sizeof(cred);
    if (::getsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::getuid();
}

void ServeRequest(QLocalSocket* socket)
{
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    if (!PeerIsThisUser(socket)) {
        socket->abort();
        return;
    }
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxRequest)
                socket->abort();
            return;
        }
        const QByteArray line = socket->readLine(MaxRequest).chopped(1);
        ActivateWindows(QString::fromUtf8(line));
        socket->write("OK\n");
        socket->flush();
        socket->disconnectFromServer();
    });
}

std::unique_ptr<QLocalServer> Listen(const QString& socketFile)
{
    // The lock is ours, so a socket file here was left by a holder that ended.
    QLocalServer::removeServer(socketFile);
    auto server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(socketFile))
        return nullptr;
    QLocalServer* s = server.get();
    QObject::connect(s, &QLocalServer::newConnection, s, [s] {
        while (QLocalSocket* socket = s->nextPendingConnection())
            ServeRequest(socket);
    });
    return server;
}

// Asks the holder of the socket to raise its window; gives up after a few seconds so a
// holder that hangs never holds this process up.
void AskHolderToActivate(const QString& socketFile, const QString& text)
{
    QLocalSocket socket;
    socket.connectToServer(socketFile);
    if (!socket.waitForConnected(RequestTimeoutMs))
        return;
    socket.write(text.toUtf8().replace('\n', ' ') + '\n');
    if (!socket.waitForBytesWritten(RequestTimeoutMs))
        return;
    socket.waitForReadyRead(RequestTimeoutMs);
    socket.disconnectFromServer();
}

}  // namespace

bool CheckSingleInstance(const QString& UniqueName, const QString& WindowText, bool ActivateOther)
{
    gWindowText = WindowText;
    QString name = UniqueName;
    name.remove(QLatin1Char('\\')).remove(QLatin1Char(',')).remove(QLatin1Char('+'));
    MirkAssert(!name.isEmpty(), QStringLiteral("An empty UniqueAppName is not allowed"));

    const QString base = SessionObjectBase(QStringLiteral("instance"), name);
    if (base.isEmpty())
        throw Exception(QStringLiteral("Für die Sperrdatei gibt es keinen Ordner, den nur Ihr Benutzerkonto "
                                       "verwenden kann."));
    THeldName entry;
    entry.LockFile = base + QStringLiteral(".lock");
    // A lock that cannot be opened is no sign of another holder: its reason is the error.
    entry.Fd = ::open(QFile::encodeName(entry.LockFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (entry.Fd < 0)
        RaiseFileOpenError(entry.LockFile, WinErrorFromErrno(errno));
    const QString socketFile = base + QStringLiteral(".socket");
    if (FlockRetrying(entry.Fd, LOCK_EX | LOCK_NB) == 0) {
        // Without a socket the name is held all the same; only the activation is lost.
        entry.Server = Listen(socketFile);
        Held().push_back(std::move(entry));
        ActivateOwnMainWindow();
        return true;
    }
    const int error = errno;
    if (error != EWOULDBLOCK) {
        ::close(entry.Fd);
        RaiseFileOpenError(entry.LockFile, WinErrorFromErrno(error));
    }
    // The open file stays with the process until ReleaseSingleInstance, as a handle of
    // the existing name would.
    Held().push_back(std::move(entry));
    if (ActivateOther) {
        bool ownName = false;
        for (const THeldName& held : Held())
            ownName = ownName || (held.Server && held.LockFile == base + QStringLiteral(".lock"));
        if (ownName)
            ActivateWindows(gWindowText);
        else
            AskHolderToActivate(socketFile, gWindowText);
    }
    return false;
}

void ReleaseSingleInstance()
{
    for (THeldName& held : Held()) {
        if (held.Server)
            held.Server->close();
        held.Server.reset();
        ::close(held.Fd);
    }
    Held().clear();
}
