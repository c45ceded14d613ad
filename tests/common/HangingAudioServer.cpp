#include "tests/common/HangingAudioServer.h"

#include <QFile>
#include <QSocketNotifier>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

THangingAudioServer::THangingAudioServer(const QString& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= qsizetype(sizeof(address.sun_path)))
        return;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(FListener, 8) != 0) {
        Close();
        return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FListener, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        const int connection = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection >= 0)
            FConnections.push_back(connection);
    });
}

THangingAudioServer::~THangingAudioServer()
{
    Close();
}

void THangingAudioServer::Close()
{
    FNotifier.reset();
    for (const int connection : FConnections)
        ::close(connection);
    FConnections.clear();
    if (FListener >= 0)
        ::close(FListener);
    FListener = -1;
}
