#pragma once
// The program's end on SIGINT and SIGTERM once the Firebird client is loaded. The client
// library takes both signals for itself, once a process, when its dispatcher is first
// entered (an attachment, also one that fails): its own thread shuts the engine down
// (every attachment ends, its transactions rolled back, a running statement fails) and
// leaves the program running without it; it does so for a signal the program was started
// ignoring as well; and that thread can miss its wake-up at its start and end at once, so
// that a signal does nothing at all. Hence the layer catches both signals itself before the
// library does (the library then calls this handler as well), shuts the engine down from a
// thread of its own, and hears of the end through the client's shutdown callback: the
// program is asked to end (ApplicationTerminate, on the thread of the application object),
// and its main loop ends. Before the client is loaded the signals keep their default
// action. A signal the program was started ignoring (a shell's background job ignores
// SIGINT) stays ignored for the life of the program: the layer lets the library take the
// signals when the client is loaded and gives such a signal its SIG_IGN back right after,
// and it refuses every shutdown for a signal that it did not catch itself.

// Waits while a signal takes the engine down, until it is down (at most a few seconds more
// than the shutdown may take); returns at once otherwise. Every Firebird call of the layer
// comes here first: the engine takes no call well while it goes down (a rollback after a
// statement the shutdown had ended crashed it), and once it is down the client refuses
// every call without going into it.
void WaitWhileEngineGoesDown();

// Sets this up for the loaded client library (the handle from dlopen), once a process; a
// library without fb_shutdown or fb_shutdown_callback is left as it is.
void WatchEngineShutdown(void* handle);

// The engine was shut down by SIGINT or SIGTERM, and the program was asked to end.
bool EngineStoppedBySignal();

// The exit code of a program whose main loop returned code: 128 + the number of the signal
// that stopped the engine (130 for SIGINT, 143 for SIGTERM, as a shell reports a program
// that the signal ended), else code itself.
int ExitCodeAfterEngineStop(int code);
