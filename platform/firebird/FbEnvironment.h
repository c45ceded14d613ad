#pragma once
// What the embedded engine needs from the process before the client library is loaded,
// prepared once at the start of main(), before any thread reads the environment:
//
// - A configuration of its own: the machine's firebird.conf may set ServerMode = Classic
//   or SuperClassic, where an engine takes only a shared lock of the database file and
//   meets other engines through their common lock folder alone. Our engine reads a root
//   folder made for it ("FIREBIRD"): links to the machine's engine files and a firebird.conf
//   that sets ServerMode = Super before it includes the machine's file. So it always locks
//   the database file exclusively, and no other engine, whatever its settings, writes the
//   file meanwhile; it is refused instead (the connection says so in words). The engine
//   loads its character-set module (intl/libfbintl.so: every set but UTF8, NONE, ASCII,
//   OCTETS and UNICODE_FSS) only from a path without a link on its way, so "intl" is a
//   real folder holding copies of the machine's modules, and FIREBIRD is the root's real path.
// - A lock folder nobody else can write ("FIREBIRD_LOCK"): with the file locked by the
//   engine no folder needs sharing, and in a folder others may write they could plant
//   links at the names of the engine's files.
// - A character type whose character set is UTF-8: the engine converts every UTF-8 file
//   name to the character set of the locale, and fails on a name beyond ASCII under "C"
//   or a Latin-1 locale.

#include <QByteArray>
#include <QString>

// True when Folder is a real folder (no link) this account may read, write and enter,
// owned by root, the engine's account or this account, in which no other account may
// write: not others, and not a group with a member beside root, the engine's account
// and this account.
bool LockFolderSafe(const QString& folder);

// The engine's lock folder for this process: FIREBIRD_LOCK when set (made private when
// missing; Error set when others may write in it); else the private folder "firebird" in
// the session folder (SessionFolder), the same for every process of the account. Empty
// with Error set when there is none.
QString EngineLockFolder(QString& error);

// The engine's root folder as the client library at Library finds it without FIREBIRD
// (asked in a child process, so this process's engine reads nothing yet), without
// trailing "/"; empty with Error set when the library cannot be loaded.
QString DefaultEngineRoot(const QString& library, QString& error);

// The folder in which the engine's root is made: Session, unless its file system is
// mounted noexec (a hardened /tmp), where the engine could not load the copied module;
// then the private "velmora-engine" in the user's cache folder, where that allows it.
QString EngineRootFolder(const QString& session);

// The root folder made for our engine from MachineRoot (see above) in Folder, by Folder's
// real path: the same folder for every process with the same machine root, entries and
// character-set modules, made once (in a temporary folder renamed whole) and then taken as
// it is. Its name changes with the layout of such roots and with the modules' content, so
// neither a root of an earlier version nor a copy of a replaced module is taken; a root
// under the name whose intl folder is not a real one with the modules is made anew. Empty
// with Error set when it cannot be made.
QString OwnEngineRoot(const QString& machineRoot, const QString& folder, QString& error);

// The machine's root behind a root folder made by OwnEngineRoot; Root itself for any other.
QString MachineEngineRoot(const QString& root);

// The locale with the language of Name whose character set is UTF-8: Name itself when it
// is one, else "<language>[_<territory>].UTF-8[@<modifier>]" where that locale exists,
// else "C.UTF-8".
QByteArray Utf8LocaleFor(const QByteArray& name);

// The part of PrepareEngineEnvironment for the character type: LC_CTYPE becomes the UTF-8
// locale of the user's language in the environment and in the process (a LC_ALL moves to
// LANG, so the other categories keep it).
void PrepareEngineCharacterType();

// The errors of a client library that cannot be loaded, or is no Firebird client.
QString ClientNotLoadedText(const QString& library, const QString& reason);
QString NotAClientText(const QString& library);

// Gives the process and the environment (for the engine and for child processes) the
// engine's own root folder, the lock folder and a UTF-8 character type, keeping the
// language of the user's locale. Library: the client library whose default root the
// machine's is (empty: "Firebird/libfbclient.so" beside the program). Once per process,
// in main() after ApplyXdgRule() and before any thread starts; what fails is reported
// when the client is loaded.
void PrepareEngineEnvironment(const QString& library = QString());

// Called by the client loader: ends the program when PrepareEngineEnvironment was not
// called, and raises the error of a preparation that failed.
void CheckEngineEnvironment();
