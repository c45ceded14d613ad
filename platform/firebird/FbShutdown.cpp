#include "platform/FbShutdown.h"

#include "platform/Application.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <semaphore.h>

namespace {
using TShutdown = int (*)(unsigned int, int);
using TRegister = ISC_STATUS (*)(ISC_STATUS*, FB_SHUTDOWN_CALLBACK, int, void*);

// The time the client library's own shutdown on a signal gives the engine.
constexpr unsigned ShutdownTimeoutMs = 5000;

// Written in the signal handler, so it must not take a lock.
std::atomic<int> gSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
sem_t gSignalled;

// Set once the engine is down after a signal (or its shutdown gave up); calls waiting in
// WaitWhileEngineGoesDown go on then.
std::atomic<bool> gStoppedBySignal{false};
std::mutex gDownMutex;
std::condition_variable gDownChanged;

// The engine is down: the waiting calls go on, and the program is asked to end, once, by
// an event posted to the thread of the application object (posting is thread-safe, and it
// is never waited for).
void EngineDown()
{
    {
        const std::lock_guard<std::mutex> lock(gDownMutex);
        if (gStoppedBySignal.exchange(true))
            return;
    }
    gDownChanged.notify_all();
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { ApplicationTerminate(); }, Qt::QueuedConnection);
}

// Runs on the thread that shuts the engine down. Before it goes down (fb_shut_confirmation),
// a shutdown for a signal is refused unless it is one that the layer caught: the client
// library's own thread asks for one on any SIGINT or SIGTERM its handler sees, also one that
// the program was started ignoring. Once it is down (fb_shut_finish), while the thread of
// the application object may still be inside a run: a running statement has already
// failed, and a copy stops when the request arrives.
int OnEngineShutdown(const int reason, const int mask, void*)
{
    // What the callback returns: anything but 0 refuses a shutdown at its confirmation.
    constexpr int Agreed = 0, Refused = 1;
    if (reason != fb_shutrsn_signal)
        return Agreed;
    if (mask == fb_shut_confirmation)
        return gSignal.load() != 0 ? Agreed : Refused;
    EngineDown();
    return Agreed;
}

// The signal handler: only what is safe in one, a note of the first signal and a wake-up.
void OnSignal(int number)
{
    int none = 0;
    if (gSignal.compare_exchange_strong(none, number))
        sem_post(&gSignalled);
}

// Waits for the first signal, then shuts the engine down as the client library's own
// thread would; whichever comes second finds it down already.
void ShutDownOnSignal(TShutdown shutdown)
{
    while (sem_wait(&gSignalled) != 0 && errno == EINTR) {
    }
    shutdown(ShutdownTimeoutMs, fb_shutrsn_signal);
    // The callback asked already; a shutdown that failed before it still ends the program.
    EngineDown();
}

// Catches Number unless the program was started ignoring it.
void Catch(int number)
{
    struct sigaction old {};
    if (sigaction(number, nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
        return;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(number, &action, nullptr);
}

// Lets the client library take SIGINT and SIGTERM now instead of at the first database: it
// does so once a process, on entering its dispatcher, which an attachment without a file
// name enters and leaves at once with an error.
void LetTheLibraryTakeTheSignals(void* handle)
{
    using TGetMaster = Firebird::IMaster* (*)();
    auto getMaster = reinterpret_cast<TGetMaster>(dlsym(handle, "fb_get_master_interface"));
    Firebird::IMaster* master = getMaster ? getMaster() : nullptr;
    if (!master)
        return;
    Firebird::IStatus* status = master->getStatus();
    Firebird::CheckStatusWrapper wrapper(status);
    Firebird::IProvider* dispatcher = master->getDispatcher();
    if (Firebird::IAttachment* attachment = dispatcher->attachDatabase(&wrapper, nullptr, 0, nullptr))
        attachment->release();
    dispatcher->release();
    status->dispose();
}
}  // namespace

void WatchEngineShutdown(void* handle)
{
    static bool watching = false;
    if (watching)
        return;
    auto shutdown = reinterpret_cast<TShutdown>(dlsym(handle, "fb_shutdown"));
    auto registerCallback = reinterpret_cast<TRegister>(dlsym(handle, "fb_shutdown_callback"));
    if (!shutdown || !registerCallback)
        return;
    watching = true;
    ISC_STATUS_ARRAY status = {};
    registerCallback(status, OnEngineShutdown, fb_shut_confirmation | fb_shut_finish, nullptr);
    sem_init(&gSignalled, 0, 0);
    // Lives as long as the process, like the client's own threads.
    std::thread(ShutDownOnSignal, shutdown).detach();
    // Each signal as the program was started with it, before this layer or the library took it.
    const int numbers[] = {SIGINT, SIGTERM};
    struct sigaction atStart[2] = {};
    for (int i = 0; i < 2; ++i)
        sigaction(numbers[i], nullptr, &atStart[i]);
    Catch(SIGINT);
    Catch(SIGTERM);
    // The library's handler calls ours as well. A signal the program was started ignoring
    // gets its SIG_IGN back, which a program started from here inherits too; one arriving
    // before that reaches only the library's handler, whose shutdown is refused.
    LetTheLibraryTakeTheSignals(handle);
    for (int i = 0; i < 2; ++i)
        if (atStart[i].sa_handler == SIG_IGN)
            sigaction(numbers[i], &atStart[i], nullptr);
}

void WaitWhileEngineGoesDown()
{
    // Only a signal that the layer caught takes the engine down, and from its arrival on.
    if (gSignal.load() == 0)
        return;
    std::unique_lock<std::mutex> lock(gDownMutex);
    gDownChanged.wait_for(lock, std::chrono::milliseconds(2 * ShutdownTimeoutMs),
                          [] { return gStoppedBySignal.load(); });
}

bool EngineStoppedBySignal()
{
    return gStoppedBySignal.load();
}

int ExitCodeAfterEngineStop(int code)
{
    // Only a signal that the layer caught stops the engine, so its number is known.
    const int number = gSignal.load();
    if (!EngineStoppedBySignal() || number == 0)
        return code;
    return 128 + number;
}
