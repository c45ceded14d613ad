#include "platform/FbShutdown.h"

#include "platform/Application.h"

#include <ibase.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <cerrno>
#include <csignal>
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
std::atomic<bool> gStoppedBySignal{false};
sem_t gSignalled;

// Asks the program to end, once: posted to the thread of the application object (posting
// an event is thread-safe), never waited for.
void AskProgramToEnd()
{
    if (gStoppedBySignal.exchange(true))
        return;
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(
            app, [] { ApplicationTerminate(); }, Qt::QueuedConnection);
}

// Runs on the thread that shut the engine down, once it is down (fb_shut_finish), while
// the thread of the application object may still be inside a run: a running statement has
// already failed, and a copy stops when the request arrives.
int OnEngineShutdown(const int reason, const int, void*)
{
    if (reason == fb_shutrsn_signal)
        AskProgramToEnd();
    return 0;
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
    AskProgramToEnd();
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
    registerCallback(status, OnEngineShutdown, fb_shut_finish, nullptr);
    sem_init(&gSignalled, 0, 0);
    // Lives as long as the process, like the client's own threads.
    std::thread(ShutDownOnSignal, shutdown).detach();
    Catch(SIGINT);
    Catch(SIGTERM);
}

bool EngineStoppedBySignal()
{
    return gStoppedBySignal.load();
}

int ExitCodeAfterEngineStop(int code)
{
    if (!EngineStoppedBySignal())
        return code;
    // The client library's own thread may have stopped it for a signal we did not catch.
    const int number = gSignal.load();
    return 128 + (number != 0 ? number : SIGTERM);
}
