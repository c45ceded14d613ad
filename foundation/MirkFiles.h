#pragma once
// File routines: free file names, copies that create their folder, a recursive copy of
// files and folders, tests for locked files and writable folders, the overwrite
// questions, file sizes and times, the text of an in-memory ini file to and from a
// stream, and the replacement of a file by a freshly written temporary file.
//
// A copy never shows a half file under its real name: it is written to a temporary file
// in the target folder, flushed to the disk and only then renamed; a crash or a full
// disk leaves the old file or none. Copies keep the source's permission bits and its
// access and modification times.
//
// "File" means an existing entry that is not a folder (a symbolic link counts as what
// it points to).

#include "platform/DateTime.h"

#include <QString>

#include <ctime>
#include <functional>
#include <sys/stat.h>

class QIODevice;
class TMirkMemIniFile;

// FileName when no file of that name exists and Force is false; otherwise Base + Sep +
// N + Ext for the first N from Start on whose file does not exist, where Ext is the
// extension of FileName (with its point, maybe empty) and Base the rest.
// "x.fdb.copy", "-", 1 gives "x.fdb.copy", then "x.fdb-1.copy". Folders do not count.
QString UniqueFileName(const QString& FileName, const QString& Sep, int Start, bool Force);

// The kind of an entry that is no regular file, by the type bits of its status record, for
// messages: "eine benannte Pipe (FIFO)", "ein Socket", "eine Gerätedatei", "ein Ordner",
// "eine Verknüpfung"; empty for a regular file.
QString FileKindText(mode_t Mode);
// Opens FileName (links followed) for reading as the copies read it, and never waits: only a
// regular file is opened. A FIFO (whose reader would wait for a writer), a socket or a device
// is refused by its entry before anything opens it, and again by the status of the opened
// descriptor, since the name may lead elsewhere by then. The descriptor (blocking reads,
// closed on exec; Status, when given, its status record), or -1: for a FIFO, socket or
// device with Kind its type bits (S_IFIFO, ...), else with Kind 0 and errno set (EISDIR for
// a folder).
int OpenFileToCopy(const QString& FileName, mode_t& Kind, struct stat* Status = nullptr);

// Creates the folder of Target with ForceFolder (before anything else, so it exists
// even when the source is missing), raises Exception "Die Quelldatei "%s" existiert
// nicht." for a missing Source, then copies. FailIfExists: an existing Target is never
// replaced (EOSError 80). Copy failures raise EOSError with the system's error text and a
// line that names Source and Target.
// The copy gets Source's permission bits, or with PrivateFile the owner's alone (0600).
void ForceCopyFile(const QString& Source, const QString& Target, bool FailIfExists, bool PrivateFile = false);
// ForceCopyFile(Source, Target, false), except that a link at Target is replaced by the
// copy rather than written through (for names in a folder others may plant links in), and
// that only a regular file is copied (OpenFileToCopy, so the copy never waits): a FIFO, a
// socket or a device, also behind a link, raises Exception "Die Quelldatei "%s" ist keine
// gewöhnliche Datei, sondern %s." with its kind (FileKindText).
void ForceCopyFileReplacingLink(const QString& Source, const QString& Target);
// ForceCopyFile(Source, Target, FailIfExists) for a copy on another thread that may have to
// stop: Aborted is asked on the copying thread before each block (of up to 64 MiB), and once
// it answers true the copy stops, its temporary file is removed and EAbort is raised;
// nothing appears under Target.
void ForceCopyFileAbortable(const QString& Source, const QString& Target, bool FailIfExists,
                            const std::function<bool()>& Aborted);

// Flags of the shell's file operations that ShellCopyFiles honours; every other flag
// (progress and error display, undo, security attributes, ...) is accepted and ignored.
namespace ShellFlags {
constexpr int RenameOnCollision = 0x0008;  // an existing target name gets "Name - Kopie", "Name - Kopie (2)", ...
constexpr int NoConfirmation = 0x0010;     // existing files are replaced without asking
constexpr int NoRecursion = 0x1000;        // of a folder, only the files directly in it are copied
}  // namespace ShellFlags

// Copies the file or the whole folder Source. When Target is an existing folder the
// copy is made inside it under Source's name, else under the name Target (missing
// folders are created). Existing files are replaced after the overwrite question (Yes,
// No, No to all, Yes to all, Cancel) unless NoConfirmation or RenameOnCollision is set;
// Cancel stops the copy. Symbolic links inside a folder are copied as links. A folder
// is never copied into itself. True when everything asked for was copied (files the
// user chose to keep count as done); false at the first failure or on Cancel. Flags
// beyond 16 bits raise ERangeError.
bool ShellCopyFiles(const QString& Source, const QString& Target, int Flags);

// Whether another process holds FileName: false when the file does not exist.
// Otherwise the owner's write permission is added (a lasting change, as clearing the
// read-only attribute would be) and the file is opened for reading and writing; true
// when that fails or when another open file holds a lock on it (a flock or fcntl lock
// of any kind, the "in use" meaning of the text-file routines).
bool IsFileLocked(const QString& FileName);

// Creates and deletes a new test file "WaTest.tmp" (or "WaTest 1.tmp", ... when that
// exists) in Folder. False with Message "Sie besitzen keine Schreibrechte auf den Ordner
// "%s"." when that fails; nothing is shown.
bool CheckFolderWritable(const QString& Folder, QString& Message);

// True when FileName does not exist, else the warning "Die Datei "%s" ist bereits
// vorhanden.\r\n\r\nÜberschreiben?" with Yes and No: true on Yes.
bool ConfirmOverwrite(const QString& FileName);
// The overwrite question for a batch. Choice (0 ask, 1 yes to all, 2 no to all) is
// the caller's, set to 0 before the batch; it is tested before the file.
bool ConfirmOverwriteAll(const QString& FileName, quint8& Choice);

// The size of the file or folder entry FileName (0 for a folder); -1 when there is none.
qint64 GetFileSizeByName(const QString& FileName);
// The size from a file's status record (0 for a folder).
qint64 FindDataFileSize(const struct stat& FindData);
// A POSIX file time (UTC, seconds and nanoseconds since 1970, as in a status record's
// st_mtim) as a local date-time value; EConvertError when it lies outside the years
// 1 to 9999.
TDateTime FileTimeToLocalDateTime(const struct timespec& FileTime);

// Replaces the whole content of Ini by the text read from Stream's current position
// (a byte-order mark decides the encoding, without one the ANSI code page).
void MemIniLoadFromStream(TMirkMemIniFile& Ini, QIODevice& Stream);
// Writes the text of Ini at Stream's position: ANSI code page, no byte-order mark, every
// line ended by CR LF.
void MemIniSaveToStream(TMirkMemIniFile& Ini, QIODevice& Stream);

// Puts a freshly written temporary file in place of a real file. The caller writes
// TempFileName, chooses OverwriteRealFile, calls Rename and from then on uses
// UsedRealFileName.
class TTempFileRenamer {
public:
    // With AutoCreateTempFileName the temporary name is derived from the real one
    // (RealFileName + ".tmp", or a free numbered form of it) and may not be set.
    TTempFileRenamer(const QString& ARealFileName, bool AutoCreateTempFileName);

    const QString& RealFileName() const { return FRealFileName; }
    void SetRealFileName(const QString& Value);
    const QString& TempFileName() const { return FTempFileName; }
    // Raises Exception when the name is derived automatically.
    void SetTempFileName(const QString& Value);
    // True after creation: an existing real file is replaced; false: the temporary
    // file goes to a free "_Kopie" name instead ("Setup_Kopie1.exe").
    bool OverwriteRealFile() const { return FOverwriteRealFile; }
    void SetOverwriteRealFile(bool Value) { FOverwriteRealFile = Value; }
    // The name the last Rename moved the temporary file to.
    const QString& UsedRealFileName() const { return FUsedRealFileName; }

    // Moves the temporary file to RealFileName (or the "_Kopie" name). Replacing is one
    // atomic rename, so the old file stays whole until the new one is in place; a new
    // name is never taken from a file that appeared meanwhile. False when the move
    // fails; the temporary file and any old file then stay as they were.
    bool Rename();

private:
    bool FAutoCreateTempFileName;
    QString FRealFileName;
    QString FTempFileName;
    bool FOverwriteRealFile = true;
    QString FUsedRealFileName;
};
