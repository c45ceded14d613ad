/*
 * Helpers for special file entries. TFifoWatchdog's thread starts in the constructor and waits on
 * FWake, and the destructor sets FDone under FMutex, wakes the thread and joins it. TBoundSocket
 * binds in its constructor and closes its descriptor in its destructor.
 */
#include "tests/common/SpecialFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

TFifoWatchdog::TFifoWatchdog(const QString& fifo) : FFifo(QFile::encodeName(fifo)), FThread([this] { Watch(); }) {}

TFifoWatchdog::~TFifoWatchdog()
{
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        FDone = true;
    }
    FWake.notify_all();
    FThread.join();
}

void TFifoWatchdog::Watch()
{
    std::unique_lock<std::mutex> lock(FMutex);
    const auto done = [this] { return FDone; };
    if (FWake.wait_for(lock, std::chrono::seconds(30), done))
        return;
    while (!FWake.wait_for(lock, std::chrono::milliseconds(100), done)) {
        // A nonblocking open for writing fails on a FIFO that has no reader, so it succeeds, and
        // sets FFired, only while someone is waiting to read.
        const int fd = ::open(FFifo.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            FFired = true;
            ::close(fd);
        }
    }
}

TBoundSocket::TBoundSocket(const QString& path) : FFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    EXPECT_LT(size_t(name.size()), sizeof address.sun_path) << name.constData();
    // Copies at most sun_path minus one bytes, so the zeroed last byte stays as the terminator; a
    // longer name has already failed the check above.
    std::copy_n(name.constData(), std::min(size_t(name.size()), sizeof address.sun_path - 1), address.sun_path);
    EXPECT_EQ(::bind(FFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << name.constData();
}

TBoundSocket::~TBoundSocket()
{
    ::close(FFd);
}
