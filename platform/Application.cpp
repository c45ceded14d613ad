#include "platform/Application.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

namespace {
bool gTerminated = false;

// Qt's own quit is a no-op before QCoreApplication::exec runs, and exec forgets an exit
// asked for before it. So the request is posted again and again: at loop level 0 (only
// processEvents, no loop runs yet) it waits; inside a loop it ends every loop that runs,
// and it stays posted for the loop that comes next.
void EndLoopsWhenTheyRun()
{
    if (!QCoreApplication::instance())
        return;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        if (!gTerminated)
            return;
        if (QThread::currentThread()->loopLevel() > 0)
            QCoreApplication::exit(0);
        EndLoopsWhenTheyRun();
    });
}
}  // namespace

void ApplicationTerminate()
{
    const bool first = !gTerminated;
    gTerminated = true;
    // Ends the loops that run now and makes every later one but the main loop return at once.
    QCoreApplication::exit(0);
    if (first)
        EndLoopsWhenTheyRun();
}

bool ApplicationTerminated()
{
    return gTerminated;
}

void ResetApplicationTerminated()
{
    gTerminated = false;
}
