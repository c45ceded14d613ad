#pragma once
// Whole-file reading and the safe replacement of a file's content.

#include <QByteArray>
#include <QString>

// All bytes of the file. EFOpenError 'Datei "%s" kann nicht geöffnet werden. ' + the
// system's text when it cannot be opened; EStreamError 'Datei "%s" kann nicht gelesen
// werden. ' + the system's text when reading fails.
QByteArray ReadFileBytes(const QString& fileName);

// Makes Data the whole content of FileName: the bytes go to a new file in the same
// folder, are flushed to the disk and only then renamed onto the name, so a crash or a
// full disk leaves the old file (or none), never a partial one. A replaced file's
// permission bits are kept; with PrivateFile the file is readable and writable by its
// owner alone (0600) from its first byte on, whatever it was before (tenant data and
// enciphered secrets). A symbolic link is followed and stays a link; with ReplaceLink it
// is replaced by the file instead, never written through (for names in a folder others
// may plant links in), and a file's bits are kept only from a regular file at the name.
// EFCreateError 'Datei "%s" kann nicht erstellt werden. ' + the system's text when the
// new file cannot be made; EStreamError 'Datei "%s" kann nicht geschrieben werden. '
// + the system's text when writing or the final rename fails.
void WriteFileAtomic(const QString& fileName, const QByteArray& data, bool privateFile = false,
                     bool replaceLink = false);

// An existing entry that is not a folder; a link counts as what it points to.
bool FileExists(const QString& fileName);
// An existing folder (or a link to one).
bool DirectoryExists(const QString& folder);

// ---- the file error texts, one home for everything that reads or writes files ---------

// 'Datei "<FileName>" kann nicht geöffnet / gelesen / erstellt / geschrieben werden. ',
// with the name as given and a closing blank before the reason the caller appends.
QString FileOpenErrorText(const QString& fileName);
QString FileReadErrorText(const QString& fileName);
QString FileCreateErrorText(const QString& fileName);
QString FileWriteErrorText(const QString& fileName);

// ---- building blocks of safe file replacement, shared by the file routines ----------

// Writes all Size bytes (retrying after interrupts); false with errno set on failure.
bool WriteAll(int fd, const char* data, qsizetype size);

// The file a name really stands for, as an absolute path: the target of a symbolic link
// (followed through chains of links), else the name itself; a link loop gives the name.
QString FollowLinks(const QString& fileName);

// A name for a temporary file beside Target: "." + Target's name + ".tmp.sorvik." + a
// random suffix. The mark ".tmp.sorvik." is the program's own; the sweep of stale
// temporary files goes by it, so it never takes a user's file.
QString TempNameBeside(const QString& target);
// A new, empty file under a TempNameBeside name, readable and writable by its owner alone
// (the data it gets may be anyone's); the writer gives it its final mode once complete.
// The descriptor (for reading and writing), or -1 with errno set.
// The file is locked (flock) until the descriptor is closed. Before it is made, the
// temporary files in the folder that a writer left behind are removed: ours (marked),
// locked by no one, and unchanged for StaleTempFileAge seconds (within a
// TStaleTempSweepRun once per folder).
int CreateTempBeside(const QString& target, QByteArray& tempName);
// Read and write for the owner alone: files with tenant data or enciphered secrets.
constexpr int PrivateFileMode = 0600;
// The file mode creation mask of the process, read without changing it.
int ProcessUmask();
// Removes the temporary files in Folder that a killed writer left, by the rules above:
// every file under a TempNameBeside name (those of CreateTempBeside, an archive a backup
// writes before it takes its name), and libzip's "<such a name>.XXXXXX" beside an archive
// written under one (CreateTempBeside removes all of them in its folder too). Files that
// earlier versions left under other names stay: they cannot be told from the user's.
void RemoveStaleTempFiles(const QString& folder);
// A run that writes many files (a restore extracting thousands into one folder) opens one:
// while it is open on this thread, CreateTempBeside sweeps each folder before its first new
// file only, not before every one (where the run's own waiting files made it quadratic).
// Folders are told apart by the folder itself, however the path is written. A run opened
// inside another joins it; RemoveStaleTempFiles always sweeps and counts for the run.
class TStaleTempSweepRun {
public:
    TStaleTempSweepRun();
    ~TStaleTempSweepRun();
    TStaleTempSweepRun(const TStaleTempSweepRun&) = delete;
    TStaleTempSweepRun& operator=(const TStaleTempSweepRun&) = delete;

private:
    bool FOutermost;
};
// Seconds since its last change after which an unlocked temporary file counts as left
// behind (an hour; a finished file waits unlocked for its rename for a moment only).
// Negative restores the default (tests).
void SetStaleTempFileAge(int seconds);

// ---- files no other account can reach while they are written ------------------------
// In a folder others may write, and rename and remove in (one without the sticky bit), any
// name can be swapped for a file of theirs, and a file that anyone could open for a moment
// is read on through that descriptor. Data that is to become the file Target is therefore
// written into a file of the user's alone from its first byte on, reached only through the
// descriptor that made it, and named Target only when complete.

// That file, in Target's folder: without any name (O_TMPFILE), readable and writable by its
// owner alone, and locked (flock) against sweeps. Where the file system makes no unnamed
// files, a file as CreateTempBeside makes it, private from the start under a name of its
// own, which TempName then holds (else TempName is empty). The descriptor, or -1 with
// errno set.
int CreatePrivateFileBeside(const QString& target, QByteArray& tempName);
// Tests: false makes CreatePrivateFileBeside act as on a file system without unnamed files.
void SetUnnamedFilesUsed(bool used);
// Names the complete file Fd of CreatePrivateFileBeside (TempName as it set it) Target,
// linked from the descriptor: a new link where the name is free, else one rename onto it
// that replaces what stood there (a file of the same name is never written through); the
// file's own temporary name is removed where it still names it. Where the file system
// makes no hard links (FAT, exFAT, many network shares), that temporary name is renamed
// onto Target instead, if it still names the file (else EEXIST). The mode is the caller's
// to set before (fchmod), as is the flush of the data (fsync). Afterwards the name must
// hold this very file: where another account swapped a name meanwhile, the file stays
// wherever it was put and EEXIST is returned. 0 or the errno; TempName is cleared.
int PutFileInPlace(int fd, QByteArray& tempName, const QString& target);
// Removes the name TempName of an unfinished file Fd of CreatePrivateFileBeside where it
// still names that file, and clears it; the descriptor stays the caller's to close.
void ForgetPrivateFile(int fd, QByteArray& tempName);

// Flushes the entries of the folder holding Path, so a finished rename survives a crash.
void SyncFolderOf(const QString& path);

// flock(fd, Operation), started again when a signal interrupts it; 0, or -1 with errno.
int FlockRetrying(int fd, int operation);
