#pragma once
// The lock the embedded engine takes on a database file, held by us while we work on the
// file outside the engine (the repair's safety copy), so that no engine opens it meanwhile.
//
// Firebird 3's engine (libEngine12) locks a database file it opens with flock(2) on its own
// open file, exclusive in its default mode (Super), shared under Classic and SuperClassic;
// it takes no fcntl record locks. Another engine that cannot take the lock refuses to open
// the file ("Database already opened with engine instance, incompatible with current").
// The lock ends when the last attachment of the process detaches, before detach returns.
// flock locks belong to an open file, so our lock also keeps this process's own engine out.

#include <QString>

// The refusal for a database that another program's engine holds, in words, with a line
// naming the file: "Die Datenbank ist von einem anderen Programm geöffnet ..." CRLF
// "Datenbank: <File>".
QString DatabaseHeldText(const QString& file);

class TFbFileLock {
public:
    // Takes the engine's lock of FileName, exclusively and without waiting. Raises
    // Exception with DatabaseHeldText (the absolute file name) when an engine or another
    // program holds the file, EFOpenError when it cannot be opened.
    explicit TFbFileLock(const QString& fileName);
    // Lets go of the lock.
    ~TFbFileLock();
    TFbFileLock(const TFbFileLock&) = delete;
    TFbFileLock& operator=(const TFbFileLock&) = delete;

private:
    int FHandle = -1;
};
