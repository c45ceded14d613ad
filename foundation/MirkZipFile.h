#pragma once
// The ZIP archive of tenant backups and restores, on libzip: stored and deflate
// entries, Zip64 for large files, whole folder trees, one entry into a stream, and
// pictures and image lists kept in an archive.
//
// Entry names are stored with "/" and in UTF-8 (flagged as such, so other ZIP readers
// read them right); callers may pass names with "\" (ToZipName). Names read from an
// archive of a Windows tool are taken as they are meant: "\" separators become "/", and
// names without the UTF-8 flag that are no UTF-8 are decoded as code page 437.
//
// Memory stays flat for archives of any size: files and large streams are read and
// written in blocks. Entries added in a write mode are taken into the archive when it is
// closed; the archive is written to a file of its own beside it that has no name (where
// the file system allows; else a private temporary one) and is put in place then, so
// nothing appears under the archive's name before it is complete: a failed write, or a
// writer killed on the way, leaves no empty or half archive there, and an archive that
// stood there stays whole. On file systems without hard links (FAT, exFAT, many network
// shares) the temporary file is renamed onto the name.
// A new archive is readable by its owner alone (0600) where the file system keeps modes.
// No name is ever written through, and the data go into nothing but files of the user's
// alone, reached only through their descriptors: in a folder others may write and rename
// in, another account may swap any name (a temporary file) for a file of its own, or open
// a file the moment it appears. An archive added to keeps its mode when it is the user's
// own; every other one is 0600.
// Files given to Add are read at that time and must stay until Close.
//
// Extracting into a folder never writes outside it: entry names that are absolute,
// carry a drive letter or a ".." part, and entries that are symbolic links, are refused
// with an EZipException before anything is written, and no link already inside the
// target folder is followed. An extracted file appears only when complete.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <sys/types.h>
#include <vector>

class QIODevice;
class QImage;
class TImageList;
struct zip;

MIRK_EXCEPTION_CLASS(EZipException, Exception)

enum TZipMode { zmClosed, zmRead, zmReadWrite, zmWrite };
enum TZipCompression { zcStored, zcDeflate };

class TMirkZipFile {
public:
    TMirkZipFile();
    // Closes an open archive; a write that fails here is lost, so writers call Close.
    ~TMirkZipFile();
    TMirkZipFile(const TMirkZipFile&) = delete;
    TMirkZipFile& operator=(const TMirkZipFile&) = delete;

    // Every "\" replaced by "/", and the reverse.
    static QString ToZipName(const QString& Name);
    static QString ToWinName(const QString& Name);

    // Whether the file reads back as a ZIP archive whose directory and entry headers agree.
    static bool IsValid(const QString& ZipFileName);

    // Read: an existing archive. ReadWrite: an existing archive to add to, or a new one.
    // Write: a new archive, replacing a file of that name on Close. An open archive is
    // closed first. EZipException when the file is missing or no ZIP archive.
    void Open(const QString& AZipFileName, TZipMode OpenMode);
    // Writes the entries added (Write, ReadWrite) and closes; EZipException when the
    // archive cannot be written (the file then stays as it was).
    void Close();
    TZipMode Mode() const { return FMode; }
    // The file name last given to Open.
    const QString& ZipFileName() const { return FZipFileName; }
    // Kept only: the archives are written and read without encryption.
    QString Password;

    int FileCount() const { return int(FNames.size()); }
    // The entry name (with "/") of Index.
    QString FileName(int Index) const;
    // The entry name of Index with "\".
    QString GetFileNameWin(int Index) const { return ToWinName(FileName(Index)); }
    // The uncompressed size the archive states for Index; EZipException (damaged) for a
    // size beyond the signed 64-bit range.
    qint64 UncompressedSize(int Index) const;
    // Index of the entry ToZipName(FileName), exact case; -1 when none.
    int IndexOf(const QString& FileName) const;
    bool ZippedFilesExists(const QString& FileName) const { return IndexOf(FileName) >= 0; }

    // Adds the file under ToZipName(ArchiveFileName), or under its own name without folder
    // when that is empty. EFOpenError when the file cannot be read; EZipException for an
    // archive not open for writing, an empty name or a name already in the archive.
    void Add(const QString& FileName, const QString& ArchiveFileName = QString(),
             TZipCompression Compression = zcDeflate);
    // Adds the rest of the stream from its current position.
    void Add(QIODevice& Data, const QString& ArchiveFileName, TZipCompression Compression = zcDeflate);
    void Add(const QByteArray& Data, const QString& ArchiveFileName, TZipCompression Compression = zcDeflate);
    // Every file below Path whose name matches FileMask (masks separated by ";"), in all
    // sub-folders, deflated, under DestDir + "/" + its path relative to Path (only the
    // non-empty one of the two). Empty folders give no entry.
    void AddDir(const QString& Path, const QString& DestDir, const QString& FileMask);

    // Copies the uncompressed content of the entry into Dest at its position, in blocks
    // of 1 MiB, exactly the size the archive states (UncompressedSize: callers check it
    // against what they accept before); false, with Dest untouched, when there is no such
    // entry. EZipException for a damaged entry, also one whose data ends before that size
    // or goes on after it (after what was read so far). Extract and ExtractToFiles read
    // the same way; an extracted file is private while it is written, then gets the mode
    // stored with Unix attributes, or without one the user's alone (0600), masked by the
    // umask.
    bool ExtractToStream(const QString& FileName, QIODevice& Dest);
    // The same for the entry Index (which must exist).
    void ExtractToStream(int Index, QIODevice& Dest);
    // The entry is a symbolic link (stored with Unix attributes).
    bool IsLink(int Index) const;
    // Extracts the entry into the folder Path, under its archive path (CreateSubdirs) or
    // under its name alone; folders are created as needed, an existing file is replaced.
    void Extract(int Index, const QString& Path, bool CreateSubdirs = true);
    void Extract(const QString& FileName, const QString& Path, bool CreateSubdirs = true);
    // Every entry into Path with its archive path; all names are checked first.
    void ExtractAll(const QString& Path);
    // Extracts each entry (Index, full file name) into that file, folders created as
    // needed; the names are the caller's, already checked. All are written first, flushed
    // to the disk together (the file system of SyncFolder) and then renamed into place; on
    // a failure no further one appears. Progress gets each entry's index once written.
    void ExtractToFiles(const QList<QPair<int, QString>>& Targets, const QString& SyncFolder,
                        const std::function<void(int Index)>& Progress = {});

    bool IsPasswordProteced(const QString& FileName) const;
    bool IsFilePasswordValid(const QString& FileName, const QString& APassword) const;

    // Stores the picture under FileName, in the format its extension names (PNG when
    // none or unknown); nothing for an empty picture.
    void GraphicToZip(const QString& FileName, const QImage& Graphic);
    // Loads the picture of the entry; nothing when there is no such entry. EZipException
    // for an entry above 64 MiB, EInvalidGraphic for one that is no readable picture.
    void GraphicFromZip(const QString& FileName, QImage& Graphic);
    // Fills Images from the image strip IconsFile and the mask strip MasksFile of the
    // archive (a missing entry gives an empty picture), see ImageListFromStrips.
    void IL_LoadFromZipBmpMap(TImageList& Images, const QString& IconsFile, const QString& MasksFile);

private:
    // The archive's file as libzip reads and writes it.
    class TArchiveFile;

    void RequireOpen(bool forWriting) const;
    // Puts the archive Close wrote (Count entries) in place under its name.
    void CommitArchive(int count);
    void AddSource(struct zip_source* source, const QString& ArchiveFileName, TZipCompression Compression,
                   quint32 unixMode);
    [[noreturn]] void RaiseEntryError(int Index, const QString& reason) const;
    // The entry's file below Path, after the safety checks; empty for a folder entry
    // that is not to be created.
    QString SafeTarget(int Index, const QString& Path, bool CreateSubdirs) const;
    void ReadNames();
    // An extracted file under a temporary name beside its target (no name for a folder).
    struct TPendingFile {
        QString Target;
        QByteArray TempName;
    };
    // Mask: the process's umask, read once by the caller.
    TPendingFile ExtractToTemp(int Index, const QString& target, bool flush, mode_t mask) const;
    // The size the archive states for Index, checked to lie in the signed range.
    qint64 StatedSize(int Index) const;
    // Passes the entry's content to Sink in blocks, exactly the size the archive states;
    // EZipException when the data ends before that size or goes on after it.
    void ReadEntry(int Index, const std::function<void(const char* Data, qint64 Size)>& Sink) const;
    // The permission bits of an entry stored with Unix attributes as a regular file; -1 when none.
    int StoredMode(int Index) const;
    // Renames the files into place; on a failure the rest are removed.
    void CommitPending(const std::vector<TPendingFile>& pending) const;

    zip* FZip = nullptr;
    TZipMode FMode = zmClosed;
    std::unique_ptr<TArchiveFile> FFile;  // a write mode's, until Close
    QString FZipFileName;
    QStringList FNames;
    QHash<QString, int> FIndex;
};
