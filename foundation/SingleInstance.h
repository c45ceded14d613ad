#pragma once
// One process at a time per name: a program holds a name while it works on something
// only one process of the user may use (the tenant framework: one tenant database), and
// a second process that asks for the same name brings the holder's main window to the
// front instead.
//
// A name is an exclusive flock on a file in the user's session folder (SessionFolder: a
// folder only the user can enter, so no other account can plant the file), named by a hash
// of the name, so the kernel gives it up when the holder ends in any way. The holder
// also listens on a local socket of the same hash (only the user may connect); a second
// process sends its window text there and the holder raises its matching window. A
// socket file left by a holder that was killed is replaced by the next holder.
//
// The main window searched for is every top-level widget of the class TMainDlg (its Qt
// class name, ignoring case); when there is none, every top-level QMainWindow. It is
// raised when its title, trimmed, is not empty and holds the window text, ignoring case.

#include <QString>

// True when this process now holds UniqueName with every "\", "," and "+" removed
// (an empty result is an assertion failure "An empty UniqueAppName is not allowed"); its
// main window, when shown, then comes to the front.
// False when it is held already, by another process or by this one (a check does not
// nest); with ActivateOther the holder's matching window then comes to the front.
// A lock file that cannot be opened or locked raises EFOpenError with the system's reason
// (never counted as held); a user without a folder of their own for it, Exception.
bool CheckSingleInstance(const QString& UniqueName, const QString& WindowText, bool ActivateOther);

// Gives up every name this process took with CheckSingleInstance; nothing when none.
void ReleaseSingleInstance();
