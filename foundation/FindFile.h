#pragma once
// The file finder: searches one or more folders recursively for files that match masks
// and filters, reports every hit through OnFound, can collect the hits' full paths and
// builds a tree of the folders it visited with file counts and byte totals rolled up to
// every ancestor. It runs on the calling thread and returns when done or aborted.
//
// Folders are full paths; the events get them without a trailing "/", the tree's nodes
// with one. Names, masks and ignored paths compare ignoring case.
//
// Folder entries as the search sees them: regular files and folders, symbolic links by
// their target (and flagged faReparsePoint); other entries (devices, pipes, sockets,
// links that lead nowhere) are skipped. A link that leads back to a folder the search is
// inside of is not followed, so links never make it loop. The attribute filters test
// the bits of TSearchRec (hidden: a leading "."; read-only: the owner may not write;
// reparse point: a symbolic link); the bits without a Linux meaning are always clear.
// The creation time is the file system's birth time where it keeps one, else the time
// of the last status change.

#include "foundation/MirkPersistent.h"
#include "platform/DateTime.h"
#include "platform/Exceptions.h"
#include "platform/SearchRec.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

// A three-way filter value: no test, must be set, must be clear.
enum TBoolean3 { blUnknown, blTrue, blFalse };
using TBoolVarEvent = std::function<void(QObject* Sender, bool& DoIt)>;

// Which folders are reported as hits: never, every sub-folder met (unfiltered), or those
// that pass the file filters like files do.
enum TListFolders { lfNone, lfAll, lfSearched };
// Which file time the date filter tests; ftUnknown: no date filter.
enum TFileDateType { ftUnknown, ftCreated, ftModified, ftLastAccess };

using TFoundEvent = std::function<void(QObject* Sender, const QString& Folder, TSearchRec& FileInfo, qint64 FileSize)>;
using TNewFolderEvent = std::function<void(QObject* Sender, const QString& Folder, bool& IgnoreFolder)>;
using TNewFolderUpEvent = std::function<void(QObject* Sender, const QString& Folder, bool FolderIsIgnored)>;
using TFolderEvent = std::function<void(QObject* Sender, const QString& Folder)>;

MIRK_EXCEPTION_CLASS(EFindFileError, Exception)

// A folder to search and how many levels below it (-1: all, 0: the folder alone). It
// stores nothing in settings files.
class TLocation : public TMirkPersistent {
public:
    QString Dir;
    int Depth = 0;

    // From a TLocation both values; anything else goes to the base class.
    void Assign(const TPersistent* Source) override;
};

class TLocations : public TMirkObjectList<TLocation> {
public:
    TLocations() : TMirkObjectList<TLocation>(true) {}

    int DefaultDepth = 0;

    using TMirkObjectList<TLocation>::Add;
    // Appends a new location and returns its index.
    int Add(const QString& Dir) { return Add(Dir, DefaultDepth); }
    int Add(const QString& Dir, int Depth);
};

class TFolderInfo;

// The child nodes of a folder; owning. Destroying a node frees its whole subtree.
class TFolderInfoList : public TObjectList<TFolderInfo> {
public:
    TFolderInfoList();
    ~TFolderInfoList() override;
    // By Dir in natural order (CompareTextLogical), then every node's Childs the same way.
    void Sort();
};

// One node of the folder tree.
class TFolderInfo {
public:
    TFolderInfo() = default;
    TFolderInfo(const TFolderInfo&) = delete;
    TFolderInfo& operator=(const TFolderInfo&) = delete;

    qint64 Files = 0;  // hits counted in this folder itself
    qint64 Size = 0;   // their sizes in bytes
    QString Dir;       // free text for the user; the search leaves it alone
    QString DirFull;   // full path with trailing "/"; "ROOT" for the root
    int Depth = 0;     // level below its location (the location: 0)
    TFolderInfo* Parent = nullptr;
    TFolderInfoList Childs;
    qint64 SizeWithSubDirs = 0;   // Size plus that of all descendants
    qint64 FilesWithSubDirs = 0;  // Files plus those of all descendants
    bool Visible = true;          // within the depth limit

    // The next node in pre-order; nullptr at the end.
    TFolderInfo* GetNext() const;
    // The node after this one in the parent's Childs; nullptr for the last and the root.
    TFolderInfo* GetNextSibling() const;
    bool IsFirstChild() const;
};

class TFindFile : public QObject {
public:
    explicit TFindFile(QObject* AOwner = nullptr);
    ~TFindFile() override;

    // Root of the folder tree ("ROOT"): one child per searched location.
    TFolderInfo* Root() const { return FRoot.get(); }
    // The node of the folder being searched; valid inside the events.
    TFolderInfo* ActFolder() const { return FActFolder; }

    QStringList Files;  // the hits' full paths when FillFiles is on
    bool FillFiles = false;

    TBoolean3 AttrArchive = blUnknown;
    TBoolean3 AttrHidden = blUnknown;
    TBoolean3 AttrReadOnly = blUnknown;
    TBoolean3 AttrSystem = blUnknown;
    TBoolean3 AttrCompressed = blUnknown;
    TBoolean3 AttrEncrypted = blUnknown;
    TBoolean3 AttrTemporary = blUnknown;
    TBoolean3 AttrOffline = blUnknown;
    TBoolean3 AttrReparsePoint = blUnknown;
    TBoolean3 AttrSparseFile = blUnknown;

    // Size bounds in bytes, both exclusive, each applied when its Use flag is set.
    qint64 FileSizeMin = 0;
    qint64 FileSizeMax = 0;
    bool FileSizeMinUse = false;
    bool FileSizeMaxUse = false;
    // Date bounds (local time), both inclusive, on the file time FileDateType names.
    TDateTime FileDateMin = 0;
    TDateTime FileDateMax = 0;
    bool FileDateMinUse = false;
    bool FileDateMaxUse = false;
    TFileDateType FileDateType = ftUnknown;

    QString FileMask;          // masks separated by ";"; empty: "*.*"
    QString FileMaskExclude;   // masks separated by ";" of names to leave out
    QStringList IgnoreFile;    // file names to leave out
    QStringList IgnoreFolder;  // names of folders not to search
    // Folders below which nothing is searched (a prefix test); Execute gives every entry
    // a trailing "/". Empty entries are never consulted.
    QStringList IgnoreFolderPath;
    QStringList IgnoreFilePath;  // kept and cleared with the others; the search does not use it
    bool IgnoreRecycler = true;  // recycle-bin folders are not searched

    // The folder searched when Locations is empty, without trailing "/". A value that is
    // no existing folder raises EFindFileError.
    const QString& Location() const { return FLocation; }
    void SetLocation(const QString& Value);
    TLocations& Locations() { return FLocations; }
    // Copies the given list.
    void SetLocations(const TLocations& Value) { FLocations.Assign(&Value); }
    int LocationIndex() const { return FLocationIndex; }

    TListFolders ListFolders = lfNone;
    bool ListFolderFirst = false;  // a folder's sub-folders before its files
    // Count files and sizes in all sub-folders, also below the depth limit.
    bool CountSizeFilesInAllSubdirs = false;
    int FolderDepth = 0;               // depth of Location: -1 all, 0 the folder alone, n levels below
    bool NewFolderAtLocation = false;  // the folder events fire for the location too
    bool NewFolderAtIgnore = false;    // the folder events fire for ignored folders too

    TFoundEvent OnFound;
    TNewFolderEvent OnNewFolder;      // a folder is about to be searched; may ignore it
    TNewFolderUpEvent OnNewFolderUp;  // a folder is finished (or was ignored)
    TFolderEvent OnFilesListed;       // the entries of a folder have been listed
    TBoolVarEvent OnQueryAbort;       // asked whether to stop; its answer replaces Abort

    bool Aborted() const { return FAborted; }
    QPointer<QObject> TagObj;  // free for the user; cleared when that object goes

    bool GetSubDirs() const { return FolderDepth == -1; }
    void SetSubDirs(bool SubDirs) { FolderDepth = SubDirs ? -1 : 0; }

    void Execute();
    // Stops the location being searched; the next location is searched still.
    void Abort() { FAborted = true; }
    // Empties IgnoreFile, IgnoreFolder, IgnoreFolderPath and IgnoreFilePath.
    void ClearIgnore();

private:
    struct TEntry;
    class TDirEntries;

    bool QueryAbort();
    void SearchLocation(const TLocation& Location, bool First);
    // Searches the folder P (trailing "/") of node N with the location's depth D. Fd is
    // the open folder or -1 when it cannot be read; it is closed here.
    void SearchFolder(const QString& P, TFolderInfo* N, int D, int Fd);
    bool IsFolderIgnored(const QString& P, const QString& F) const;
    void ListFiles(const QString& F, TFolderInfo* N, int D, TDirEntries& Entries);
    void ListSubFolders(const QString& P, const QString& F, TFolderInfo* N, int D, TDirEntries& Entries);
    // Fills the status, size and attributes of an entry; false when it is gone.
    bool FillSearchRec(const TDirEntries& Entries, const TEntry& Entry, TSearchRec& Rec) const;
    // The size, date and attribute filters.
    bool PassesFilters(const TDirEntries& Entries, const TEntry& Entry, const TSearchRec& Rec) const;
    bool MatchesName(const QString& Name) const;

    std::unique_ptr<TFolderInfo> FRoot;
    TFolderInfo* FActFolder = nullptr;
    QString FLocation;
    TLocations FLocations;
    int FLocationIndex = 0;
    bool FAborted = false;
    // Run state of Execute.
    QStringList FMasks;
    QStringList FExcludeMasks;
    QStringList FIgnorePaths;   // the non-empty entries of IgnoreFolderPath
    bool FWithFolders = false;  // folders take part in the file search
    int FLevel = 0;
    std::vector<TFolderInfo*> FHiddenNodes;             // nodes below the depth limit, removed afterwards
    std::vector<std::pair<dev_t, ino_t>> FOpenFolders;  // the folders being searched, outermost first
};
