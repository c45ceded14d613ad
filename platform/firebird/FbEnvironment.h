#pragma once
// What the embedded engine needs from the process before the client library is loaded:
// a lock folder this account may use, and a character type whose character set is UTF-8
// (the engine converts every UTF-8 file name to the character set of the locale, and
// fails on a name beyond ASCII under "C" or a Latin-1 locale).
//
// The engine opens a database file with an exclusive lock of the file itself, so two
// processes never write one database, whatever lock folders their engines use.

#include <QByteArray>
#include <QString>

// Where Debian's packages keep the engine's lock files for the whole machine (owned by
// the engine's account, mode 0770).
inline constexpr char MachineLockFolder[] = "/tmp/firebird";

// True when this account can keep its engine's lock files in Folder: a real folder (no
// link) that it may read, write and enter, owned by root, the engine's account or this
// account (a folder another user planted in the shared temporary folder is not used).
bool LockFolderUsable(const QString& folder);

// The engine's lock folder for this process: FIREBIRD_LOCK when set; else MachineFolder
// when this account can use it, so processes of the accounts sharing it coordinate; else
// the private folder "firebird" in the user's session folder. Empty when none of them
// can be used (the engine then reports the machine folder itself).
QString EngineLockFolder(const QString& machineFolder = QString::fromLatin1(MachineLockFolder));

// The locale with the language of Name whose character set is UTF-8: Name itself when it
// is one, else "<language>[_<territory>].UTF-8[@<modifier>]" where that locale exists,
// else "C.UTF-8".
QByteArray Utf8LocaleFor(const QByteArray& name);

// Gives the process and the environment (for the engine and for child processes) the
// lock folder of EngineLockFolder and a UTF-8 character type, keeping the language of
// the user's locale. Done once; the client loader calls it before the first library is
// loaded, so no program can forget it.
void PrepareEngineEnvironment();
