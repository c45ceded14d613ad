#pragma once
// File access as the platform's text-file routines and file streams do it.
//
// Windows refuses to open a file that another program holds open exclusively (error 32,
// sharing violation). Linux has no such mandatory lock, so here a file counts as "in use"
// when another open file holds a conflicting advisory lock on it (flock or fcntl): a
// write lock blocks readers and writers, a read lock blocks writers. Our own readers take
// a shared and our writers an exclusive flock for as long as the file is open.
// Busy files (EBUSY, ETXTBSY) count as in use too (WinErrorFromErrno).

#include <QByteArray>
#include <QString>
#include <QStringList>

enum class TFileAccess { Read, Append, Write };

// Opens FileName: Read opens an existing file, Append opens it for writing at its end
// and creates it when missing, Write opens an existing file for writing (never creates). Returns the descriptor, or -1 with Error set to the
// Windows error number (a folder gives access denied 5, a missing folder on Append
// path not found 3, a conflicting lock sharing violation 32).
int OpenFileShared(const QString& fileName, TFileAccess access, int& error);
// The test of OpenFileShared on a file opened otherwise: whether another open file holds a
// lock that conflicts with reading (or with Writing); a reader's own shared flock stays on Fd.
bool LockedByOthers(int fd, bool writing);

// Closes the descriptor when it goes out of scope.
class TFileHandle {
public:
    explicit TFileHandle(int fd = -1) : FFd(fd) {}
    ~TFileHandle();
    TFileHandle(const TFileHandle&) = delete;
    TFileHandle& operator=(const TFileHandle&) = delete;
    int Fd() const { return FFd; }

private:
    int FFd;
};

// ---- the run-time library's text files (failures raise EInOutError) ----------------

// The library's message for an in/out error number: a few have their own text, every
// other number reads "E/A-Fehler %d" (so a sharing violation is "E/A-Fehler 32").
QString InOutErrorText(int code);
[[noreturn]] void RaiseInOutError(int code);

// All lines of the file in the ANSI code page. A line ends at a line feed, with or
// without a carriage return before it; a final line feed starts no further line.
QStringList ReadTextFileLines(const QString& fileName);

// Appends Text in the ANSI code page at the end of the file, creating it when missing.
// A write that fails (a full disk gives error 112) leaves the file as it was.
void AppendToTextFile(const QString& fileName, const QString& text);

// ---- file streams (open failures raise EFOpenError) --------------------------------

// EFOpenError "Datei "%s" kann nicht geöffnet werden. " (the full path) + the system's
// text for the Windows error number Code.
[[noreturn]] void RaiseFileOpenError(const QString& fileName, int code);

// Reads the whole file, or its first MaxCount bytes when MaxCount is 0 or more, opened
// as OpenFileShared opens it for reading; read failures raise EStreamError.
QByteArray ReadFileShared(const QString& fileName, qint64 maxCount = -1);

// Reads up to Size bytes into Data (fewer only at the end of the file); read
// failures raise EStreamError.
qint64 ReadFromFile(int fd, char* data, qint64 size);
