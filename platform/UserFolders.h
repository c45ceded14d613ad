#pragma once
// The user's folders as the environment names them, and private folders.
//
// The XDG rule holds for every folder variable the system reads: a value of
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME, TMPDIR or HOME that is
// not a full path is ignored, so no file lands relative to the current folder. Every
// program applies it first thing in main() (ApplyXdgRule), before the application object,
// whose start already makes folders from these variables, and before any other thread
// reads the environment. Everything else reads folders through the routines here (Qt's
// own lookups, QStandardPaths and QDir, take what the environment holds).

#include <QStandardPaths>
#include <QString>

// Removes the relative values of the folder variables from the environment; a relative
// HOME becomes the account's home folder from the password database (or goes). The first
// call in main(): it changes the environment, which no other thread may read meanwhile.
// The lookups below end the program when it was not made, so no program can forget it.
void ApplyXdgRule();

// QStandardPaths' writable location after the XDG rule.
QString UserLocation(QStandardPaths::StandardLocation location);
// The temporary folder the environment names after the XDG rule ($TMPDIR, else /tmp),
// without trailing "/". Often shared with other accounts: see TempFolderAccess.
QString SystemTempPath();

// Who besides the user can change what the user keeps in a temporary folder.
enum class TTempFolderAccess {
    // The user's, and no one else may write to it: usable as it is.
    Own,
    // Others may write to it, but the sticky bit keeps the user's entries theirs (or only
    // root may write to it): fit for a private folder of the user's inside it.
    Shared,
    // Others may move or remove the user's entries (writable without the sticky bit, or
    // another account's folder), or no folder at all: not to be used.
    Unusable,
};
TTempFolderAccess TempFolderAccess(const QString& folder);

// A folder only this user can enter: created with mode 0700 when missing, and accepted
// only when it is a real folder (no link) owned by the user with no rights for others.
bool MakePrivateFolder(const QString& path);
// Path is such a folder already: a real folder (no link) of the user's with no rights for others.
bool IsPrivateFolder(const QString& path);
// $XDG_RUNTIME_DIR when it is the user's own private folder; empty otherwise.
QString RuntimeFolder();
// Where the processes of one account meet (named locks and events, the engine's lock
// files): the private "velmora-<uid>" in the temporary folder (unless that is Unusable),
// else the private "velmora-session" in the user's cache folder. Never the runtime folder,
// which a desktop session has and a run from cron, su or sudo has not: both find the same
// folder. Empty when none of them can be used safely. Without trailing "/".
QString SessionFolder();
