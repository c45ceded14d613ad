#pragma once
// The file updater: keeps a program folder up to date from a shared source folder.
//
// Product side (SearchNewFiles): compares the source folder with the program folder and
// writes the files to copy into "Updater.ini" in the program folder, for the separate
// updater program (which is not part of this system). Updater side: ReadSettingsForUpdate
// reads "Updater.ini" back, MustUpdateItself copies a new version of the running updater
// beside it with "New" before the extension, and UpdateFiles copies the files, saving
// every file it replaces in "Updater Backup YYYY-MM-DD HHNNSS" in the program folder first
// (the run's own folder: where that name is taken, by a run in the same second, it gets
// " (2)", " (3)", ...).
//
// "Updater.ini": [Settings] ProgExe, SrcRoot (the searched folder), Prog (the program's
// name); the string-list section "NewFiles" (full source paths) and "IgnoreFiles" (file
// names the administrator never wants taken; the program never writes it).
//
// Every copy goes through the safe copy: a file in the program folder is replaced only
// by a complete one. SrcRoot must be a full path, source paths from "Updater.ini" must lie
// inside it and every file the updater writes (targets, backups, the "New" copy and
// "Updater.ini") inside the program folder, so a changed file or a planted link cannot make
// the updater write outside the program folder; a link at such a name is replaced, never
// written through. UpdateFiles checks all names, and that every source can be read, before
// it copies the first file; only regular files are read (a FIFO, a socket or a device at a
// source or target name is refused, and never waited for). When a copy fails all the same it
// puts back what the run had changed, so the program folder is either wholly updated or as
// it was; it removes only what the run itself made, never another run's backup.

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class TMirkUpdater;
using TUpdaterProgressStartEvent = std::function<void(TMirkUpdater* Sender, qint64 ProgressMax)>;
using TUpdaterProgressEvent = std::function<void(TMirkUpdater* Sender, qint64 Progress)>;

class TMirkUpdater {
public:
    TMirkUpdater();
    virtual ~TMirkUpdater();
    TMirkUpdater(const TMirkUpdater&) = delete;
    TMirkUpdater& operator=(const TMirkUpdater&) = delete;

    QString SrcDir;           // the source folder to search (product side)
    QString FileMaskExclude;  // masks of files never taken, separated by ";"
    QString ProgName;         // the program's name, in "Updater.ini" and in messages
    QString ProgExe;          // file name (without folder) of the program to update
    // The program folder; the running program's folder unless set.
    QString ProgDir;

    TUpdaterProgressStartEvent OnProgressStart;  // once before copying, with the number of files
    TUpdaterProgressEvent OnProgress;            // after each copied file, its position from 0

    bool Aborted() const { return FAborted; }
    bool IsUpdating() const { return FIsUpdating; }
    // The files to copy (full source paths), as ReadSettingsForUpdate read them.
    const QStringList& Files() const { return FFiles; }
    void SetFiles(const QStringList& Value) { FFiles = Value; }

    // "Updater.ini" in the program folder.
    QString UpdaterIni() const;

    // Writes every file of SrcDir (all sub-folders) that is missing in the program folder
    // or whose modification time differs by 6 seconds or more into "Updater.ini"; true
    // when there is one. False at once for an empty SrcDir; the file finder's error for
    // a source folder that does not exist.
    bool SearchNewFiles();
    // Reads "Updater.ini"; without it an error box asks to start the program first and
    // the result is false.
    bool ReadSettingsForUpdate();
    // Copies the first of Files named like the running program to its target with "New"
    // before the extension; false when there is none.
    bool MustUpdateItself();
    // Copies Files over the program folder; true when all were copied. A failure stops
    // the run with an error box and false, after the files already replaced are put back
    // from the backup folder and those added removed; the box ends with whether the program
    // folder is as before. Abort stops it after the current file with false and no box,
    // leaving the files copied so far.
    bool UpdateFiles();
    // Stops UpdateFiles after the file being copied; it is never reset.
    void Abort() { FAborted = true; }

protected:
    QString SrcRoot;  // the source folder as "Updater.ini" names it
    bool SettingsRead = false;

    // Takes the found file when it is new or changed.
    void NewFileFound(const QString& Folder, const QString& Name);
    // The program folder, with trailing "/".
    QString ProgFolder() const;
    // The target of Source in the program folder: its path relative to Root joined to the
    // program folder. Exception when Root is no full path, when Source does not lie
    // inside Root, or when the target would not lie inside the program folder.
    QString TargetOf(const QString& Source, const QString& Root) const;
    // Exception when Target does not lie inside the program folder, by its text or, through
    // a link, by where its folder really is.
    void CheckInProgFolder(const QString& Target) const;
    // Copies Source to Target after checking Target with CheckInProgFolder; a link at Target
    // is replaced by the copy, never written through.
    void CopyToProgFolder(const QString& Source, const QString& Target) const;
    // SrcDir as a full path: "Updater.ini" names it so the updater can check against it.
    QString SearchRoot() const;

private:
    struct TWrittenFile;
    // Adds to Folders each folder above File in the program folder that does not exist yet.
    void NoteNewFolders(const QString& File, QStringList& Folders) const;
    // Puts back what UpdateFiles wrote, the last first: a replaced file from its backup, a
    // link as it was, an added file removed; then removes the backups and the folders the
    // run made. True when the program folder is as before the run.
    bool PutBack(const std::vector<TWrittenFile>& Written, QStringList NewFolders, const QString& BackupDir) const;

    QStringList FFiles;
    QStringList FNewFiles;
    bool FAborted = false;
    bool FIsUpdating = false;
};
