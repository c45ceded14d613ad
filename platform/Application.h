#pragma once
// The program's terminating state, the stand-in for the platform application object's
// Terminate and Terminated. Every request to end the program comes here, so every part
// of the program (the tenant manager's login among them) sees the same state.

// Asks the program to end. From now on ApplicationTerminated() is true. The event loops
// that run now end (a modal dialog's exec returns), so does every loop started later, and
// the program's main event loop ends as soon as it starts: a request made before
// QApplication::exec is not lost.
void ApplicationTerminate();

// The program was asked to end.
bool ApplicationTerminated();

// Tests only: forgets a request, after the test has let the main loop take it (a request
// that no loop took would end the next test's loops).
void ResetApplicationTerminated();
