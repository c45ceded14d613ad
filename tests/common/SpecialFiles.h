#pragma once
// Entries that are no regular files, for tests of code that must refuse them without waiting:
// a UNIX socket bound for a while, and a guard against a reader that waits on a FIFO.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// Keeps a test from hanging for good where the code under test waits on a FIFO for a writer
// that never comes: after a long grace (30 s) it opens the FIFO's write side again and again
// until the object ends, so a waiting reader gets its end of file and the test goes on to
// fail instead. Fired tells whether it had to.
class TFifoWatchdog {
public:
    explicit TFifoWatchdog(const QString& fifo);
    ~TFifoWatchdog();
    TFifoWatchdog(const TFifoWatchdog&) = delete;
    TFifoWatchdog& operator=(const TFifoWatchdog&) = delete;
    bool Fired() const { return FFired; }

private:
    void Watch();

    QByteArray FFifo;
    std::mutex FMutex;
    std::condition_variable FWake;
    bool FDone = false;
    std::atomic<bool> FFired{false};
    std::thread FThread;
};

// A UNIX socket bound at Path while the object lives (the entry stays after it).
class TBoundSocket {
public:
    explicit TBoundSocket(const QString& path);
    ~TBoundSocket();
    TBoundSocket(const TBoundSocket&) = delete;
    TBoundSocket& operator=(const TBoundSocket&) = delete;

private:
    int FFd;
};
