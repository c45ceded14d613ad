#pragma once
// For tests whose code asks the program to end (ApplicationTerminate).

// Runs the program's main event loop as a program would after the request, and forgets
// the request afterwards, so the next test runs in a program that goes on. True when the
// loop ended at once; a guard ends it after 30 seconds and the answer is false.
bool MainLoopEndsAtOnce();
