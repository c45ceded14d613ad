/*
 * Walks folder trees with POSIX calls and builds a tree of TFolderInfo nodes under one root, with
 * one child per location. Execute prepares the masks and ignore lists, then SearchLocation opens
 * each start folder and SearchFolder recurses through it. Each folder's entries are read at once;
 * matching files, and folders if asked for, are reported through OnFound and Files, and subfolders
 * are entered with openat. Each node sums its own files and sizes and adds them to its parent on
 * the way back up. Nodes beyond the depth limit are counted but removed after the run, and a chain
 * of device and inode pairs stops link loops.
 */
#include "foundation/FindFile.h"

#include "foundation/MirkFiles.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "platform/Format.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

// ---- Locations ---------------------------------------------------------------------------

void TLocation::Assign(const TPersistent* Source)
{
    // Only another TLocation is copied field by field; any other source is handed to the base
    // class.
    if (const auto* location = dynamic_cast<const TLocation*>(Source)) {
        Dir = location->Dir;
        Depth = location->Depth;
    } else {
        TMirkPersistent::Assign(Source);
    }
}

int TLocations::Add(const QString& Dir, int Depth)
{
    auto* location = new TLocation;
    location->Dir = Dir;
    location->Depth = Depth;
    return Add(location);
}

// ---- The folder tree ---------------------------------------------------------------------

TFolderInfoList::TFolderInfoList() : TObjectList<TFolderInfo>(true) {}

TFolderInfoList::~TFolderInfoList() = default;

void TFolderInfoList::Sort()
{
    // Natural order ignoring case, so dir2 comes before dir10; each node's children are then
    // sorted the same way, down the whole tree.
    TObjectList<TFolderInfo>::Sort(
        [](const TFolderInfo* a, const TFolderInfo* b) { return CompareTextLogical(a->Dir, b->Dir); });
    for (TFolderInfo* node : *this)
        node->Childs.Sort();
}

TFolderInfo* TFolderInfo::GetNext() const
{
    // Pre-order step: the first child, else the next sibling of this node or of the nearest
    // ancestor that has one; nullptr after the last node.
    if (!Childs.IsEmpty())
        return Childs.First();
    for (const TFolderInfo* node = this; node; node = node->Parent)
        if (TFolderInfo* sibling = node->GetNextSibling())
            return sibling;
    return nullptr;
}

TFolderInfo* TFolderInfo::GetNextSibling() const
{
    if (!Parent)
        return nullptr;
    // IndexOf searches linearly, so walking a wide folder with GetNext takes time with the square
    // of its child count.
    const int index = Parent->Childs.IndexOf(this);
    return index + 1 < Parent->Childs.Count() ? Parent->Childs[index + 1] : nullptr;
}

bool TFolderInfo::IsFirstChild() const
{
    return Parent && !Parent->Childs.IsEmpty() && Parent->Childs.First() == this;
}

// ---- Folder entries ----------------------------------------------------------------------

namespace {

// ekUnresolved marks an entry whose kind has not been worked out yet; Kind stores its result in
// the entry.
enum TEntryKind : unsigned char { ekUnresolved, ekFile, ekFolder, ekSkip };

const QStringList RecyclerNames = {QStringLiteral("$Recycle.Bin"), QStringLiteral("RECYCLER"),
                                   QStringLiteral("RECYCLED")};

bool IsDotName(const char* Name)
{
    // True only for . and ..; names like .x or ... are ordinary names.
    return Name[0] == '.' && (Name[1] == 0 || (Name[1] == '.' && Name[2] == 0));
}

// File names on disk are UTF-8.
QString DecodeName(const char* Name)
{
    return QString::fromUtf8(Name, qsizetype(std::strlen(Name)));
}

}  // namespace

struct TFindFile::TEntry {
    // An offset into FNames rather than a pointer, because appending may move the string's buffer.
    size_t NameOffset;
    unsigned char Type;  // DT_ value of the folder listing
    TEntryKind Kind = ekUnresolved;
    bool IsLink = false;
};

// All entries of an open folder, read at once; the folder stays open for the status
// calls relative to it until the object goes.
class TFindFile::TDirEntries {
public:
    // Takes over Fd (-1: a folder that cannot be read, which has no entries).
    explicit TDirEntries(int Fd) : FFd(Fd) {}
    // Reads the entries; the folder stays open.
    void Read()
    {
        // An Fd of -1 leaves Items empty, so the folder is passed over without listing.
        if (FFd < 0)
            return;
        // After fdopendir the DIR owns the descriptor and closedir closes it, which is why the
        // destructor closes FFd itself only when fdopendir failed.
        FDir = ::fdopendir(FFd);
        if (!FDir)
            return;
        while (const dirent* entry = ::readdir(FDir)) {
            Items.push_back({FNames.size(), entry->d_type});
            // Names are stored back to back, each with its terminating zero, so Name can return a
            // C string.
            FNames.append(entry->d_name, std::strlen(entry->d_name) + 1);
        }
    }
    ~TDirEntries()
    {
        if (FDir)
            ::closedir(FDir);
        else if (FFd >= 0)
            ::close(FFd);
    }
    TDirEntries(const TDirEntries&) = delete;
    TDirEntries& operator=(const TDirEntries&) = delete;

    // -1 unless the listing was opened, so a folder that could not be read has no descriptor for
    // status calls or openat.
    int Fd() const { return FDir ? FFd : -1; }
    const char* Name(const TEntry& Entry) const { return FNames.data() + Entry.NameOffset; }

    // Whether the entry is a file, a folder or to be skipped, links followed.
    TEntryKind Kind(TEntry& Entry) const
    {
        if (Entry.Kind != ekUnresolved)
            return Entry.Kind;
        // The listing's type settles regular files and folders without a system call; links and
        // DT_UNKNOWN need fstatat, and every other type is skipped.
        switch (Entry.Type) {
        case DT_REG: return Entry.Kind = ekFile;
        case DT_DIR: return Entry.Kind = ekFolder;
        case DT_LNK:
        case DT_UNKNOWN: break;
        default: return Entry.Kind = ekSkip;
        }
        struct stat st {};
        // The first status call does not follow links, to learn whether the entry is one; the
        // second follows it, so a link to a folder counts as a folder and a dangling link is
        // skipped.
        if (::fstatat(Fd(), Name(Entry), &st, AT_SYMLINK_NOFOLLOW) != 0)
            return Entry.Kind = ekSkip;
        if (S_ISLNK(st.st_mode)) {
            Entry.IsLink = true;
            if (::fstatat(Fd(), Name(Entry), &st, 0) != 0)
                return Entry.Kind = ekSkip;
        }
        return Entry.Kind = S_ISDIR(st.st_mode) ? ekFolder : S_ISREG(st.st_mode) ? ekFile : ekSkip;
    }

    std::vector<TEntry> Items;

private:
    int FFd;
    DIR* FDir = nullptr;
    std::string FNames;
};

// ---- The finder --------------------------------------------------------------------------

TFindFile::TFindFile(QObject* AOwner) : QObject(AOwner), FRoot(std::make_unique<TFolderInfo>())
{
    // The root is a placeholder above the location nodes, not a real folder.
    FRoot->DirFull = QStringLiteral("ROOT");
}

TFindFile::~TFindFile() = default;

void TFindFile::SetLocation(const QString& Value)
{
    // An empty value is accepted; SearchLocation then uses the current folder.
    if (!Value.isEmpty() && !QFileInfo(Value).isDir())
        throw EFindFileError(Format(QStringLiteral("%s\n\rdirectory does not exists"), {ExpandFileName(Value)}));
    FLocation = ExcludeTrailingBackslashKeepRoot(Value);
}

void TFindFile::ClearIgnore()
{
    IgnoreFile.clear();
    IgnoreFolder.clear();
    IgnoreFolderPath.clear();
    IgnoreFilePath.clear();
}

bool TFindFile::QueryAbort()
{
    if (OnQueryAbort) {
        bool doIt = false;
        OnQueryAbort(this, doIt);
        return doIt;
    }
    // Without a handler only FAborted counts, which SearchLocation resets for each location.
    return FAborted;
}

void TFindFile::Execute()
{
    FLevel = 0;
    Files.clear();
    FWithFolders = ListFolders == lfSearched;
    // Entries are changed in place so each ends in a slash; then /a/b matches /a/b/ and its
    // subfolders but not /a/bc/.
    for (QString& path : IgnoreFolderPath)
        path = IncludeTrailingChar(u'/', path);
    FIgnorePaths.clear();
    for (const QString& path : IgnoreFolderPath)
        if (!path.isEmpty())  // an empty entry would be a prefix of every folder
            FIgnorePaths.append(path);
    SplitToList(&FMasks, FileMask, u';');
    if (FMasks.isEmpty())
        FMasks.append(QStringLiteral("*.*"));
    SplitToList(&FExcludeMasks, FileMaskExclude, u';');
    // An exclude mask that matches everything would drop every file, so it is removed.
    FExcludeMasks.removeIf([](const QString& mask) { return mask == u"*" || mask == u"*.*"; });

    TLocations work;
    // Without a location list, the single Location is searched with FolderDepth.
    if (FLocations.IsEmpty())
        work.Add(FLocation, FolderDepth);
    else
        work.Assign(&FLocations);
    FHiddenNodes.clear();
    for (int i = 0; i < work.Count(); ++i) {
        FLocationIndex = i;
        // Only the first location clears the root, so later ones add their nodes beside it.
        SearchLocation(*work[i], i == 0);
    }
    // Children were noted after their parents, so removing from the end never meets a
    // node that went with its parent already.
    for (auto it = FHiddenNodes.rbegin(); it != FHiddenNodes.rend(); ++it)
        (*it)->Parent->Childs.Remove(*it);
    FHiddenNodes.clear();
}

void TFindFile::SearchLocation(const TLocation& Location, bool First)
{
    if (First) {
        FRoot->Childs.Clear();
        FRoot->Files = FRoot->Size = FRoot->FilesWithSubDirs = FRoot->SizeWithSubDirs = 0;
    }
    const QString folder =
        IncludeTrailingChar(u'/', ExpandFileName(Location.Dir.isEmpty() ? QDir::currentPath() : Location.Dir));
    FAborted = false;
    auto* node = new TFolderInfo;
    node->Parent = FRoot.get();
    node->DirFull = folder;
    FRoot->Childs.Add(node);
    FLevel = 0;
    FOpenFolders.clear();
    // open may return -1; SearchFolder then finds no entries but still raises the folder events.
    SearchFolder(folder, node, Location.Depth,
                 ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool TFindFile::IsFolderIgnored(const QString& P, const QString& F) const
{
    if (IndexOfLeadingItem(P, FIgnorePaths) >= 0)
        return true;
    const QString name = LastParts(F, u'/', 1);
    return IndexOfText(IgnoreFolder, name) >= 0 || (IgnoreRecycler && IndexOfText(RecyclerNames, name) >= 0);
}

void TFindFile::SearchFolder(const QString& P, TFolderInfo* N, int D, int Fd)
{
    TDirEntries entries(Fd);
    FActFolder = N;
    const QString F = ExcludeTrailingBackslashKeepRoot(P);
    bool ignored = IsFolderIgnored(P, F);
    // The start folder, at level 0, gets folder events only when NewFolderAtLocation is set.
    const bool folderEvents = NewFolderAtLocation || FLevel > 0;
    if (OnNewFolder && folderEvents && (!ignored || NewFolderAtIgnore))
        OnNewFolder(this, F, ignored);
    if (ignored) {
        if (NewFolderAtIgnore && OnNewFolderUp && folderEvents)
            OnNewFolderUp(this, F, true);
        // An ignored folder is neither listed nor counted; its descriptor closes when entries goes
        // out of scope.
        return;
    }

    entries.Read();
    // The chain is started afresh for every location, so an error that leaves it unbalanced
    // does no harm.
    struct stat st {};
    // inChain records whether this call pushed a pair, so only that call pops one.
    const bool inChain = entries.Fd() >= 0 && ::fstat(entries.Fd(), &st) == 0;
    if (inChain)
        FOpenFolders.emplace_back(st.st_dev, st.st_ino);

    if (ListFolderFirst) {
        ListSubFolders(P, F, N, D, entries);
        // The recursion changed FActFolder, so it is set back to this node before its files are
        // listed.
        FActFolder = N;
    }
    if (!QueryAbort())
        ListFiles(F, N, D, entries);
    if (OnFilesListed)
        OnFilesListed(this, F);
    if (!ListFolderFirst)
        ListSubFolders(P, F, N, D, entries);

    FActFolder = N;
    // Children have already added their totals during the recursion, so adding this node's own
    // counts and then passing the sum up gives each node its whole subtree; e.g. 2 own files and
    // children with 3 and 4 give 9.
    N->SizeWithSubDirs += N->Size;
    N->FilesWithSubDirs += N->Files;
    if (N->Parent) {
        N->Parent->SizeWithSubDirs += N->SizeWithSubDirs;
        N->Parent->FilesWithSubDirs += N->FilesWithSubDirs;
    }
    if (inChain)
        FOpenFolders.pop_back();
    if (OnNewFolderUp && folderEvents)
        OnNewFolderUp(this, F, false);
}

bool TFindFile::MatchesName(const QString& Name) const
{
    if (!IgnoreFile.isEmpty() && IndexOfText(IgnoreFile, Name) >= 0)
        return false;
    // An empty exclude list excludes nothing.
    return FileMatchesMaskList(FMasks, Name) && (FExcludeMasks.isEmpty() || !FileMatchesMaskList(FExcludeMasks, Name));
}

bool TFindFile::FillSearchRec(const TDirEntries& Entries, const TEntry& Entry, TSearchRec& Rec) const
{
    const char* name = Entries.Name(Entry);
    // This status call follows links, so size and mode are those of the target.
    if (::fstatat(Entries.Fd(), name, &Rec.FindData, 0) != 0)
        return false;
    Rec.Size = FindDataFileSize(Rec.FindData);
    Rec.Attr = 0;
    if (S_ISDIR(Rec.FindData.st_mode))
        Rec.Attr |= faDirectory;
    // A leading dot gives the hidden bit; read-only means the owner has no write permission.
    if (name[0] == '.')
        Rec.Attr |= faHidden;
    if (!(Rec.FindData.st_mode & S_IWUSR))
        Rec.Attr |= faReadOnly;
    if (Entry.IsLink)
        Rec.Attr |= faReparsePoint;
    return true;
}

bool TFindFile::PassesFilters(const TDirEntries& Entries, const TEntry& Entry, const TSearchRec& Rec) const
{
    // Size bounds are exclusive: with FileSizeMin 100 a file of 100 bytes is dropped and one of
    // 101 passes; the date bounds below are inclusive.
    if (FileSizeMinUse && !(Rec.Size > FileSizeMin))
        return false;
    if (FileSizeMaxUse && !(Rec.Size < FileSizeMax))
        return false;
    if (FileDateType != ftUnknown) {
        struct timespec time = Rec.FindData.st_mtim;
        if (FileDateType == ftLastAccess) {
            time = Rec.FindData.st_atim;
        } else if (FileDateType == ftCreated) {
            // Birth time comes from statx when the file system reports it, otherwise the
            // status-change time is used.
            time = Rec.FindData.st_ctim;
            struct statx birth {};
            if (::statx(Entries.Fd(), Entries.Name(Entry), 0, STATX_BTIME, &birth) == 0 &&
                (birth.stx_mask & STATX_BTIME))
                time = {birth.stx_btime.tv_sec, long(birth.stx_btime.tv_nsec)};
        }
        const TDateTime date = FileTimeToLocalDateTime(time);
        if (FileDateMinUse && !(FileDateMin <= date))
            return false;
        if (FileDateMaxUse && !(date <= FileDateMax))
            return false;
    }
    // blTrue requires the bit and blFalse forbids it; FillSearchRec sets only the directory,
    // hidden, read-only and reparse-point bits.
    const std::pair<TBoolean3, int> attributes[] = {{AttrArchive, faArchive},       {AttrReadOnly, faReadOnly},
                                                    {AttrHidden, faHidden},         {AttrSystem, faSysFile},
                                                    {AttrCompressed, faCompressed}, {AttrEncrypted, faEncrypted},
                                                    {AttrOffline, faOffline},       {AttrTemporary, faTemporary},
                                                    {AttrSparseFile, faSparseFile}, {AttrReparsePoint, faReparsePoint}};
    for (const auto& [filter, bit] : attributes)
        if ((filter == blTrue && !(Rec.Attr & bit)) || (filter == blFalse && (Rec.Attr & bit)))
            return false;
    return true;
}

void TFindFile::ListFiles(const QString& F, TFolderInfo* N, int D, TDirEntries& Entries)
{
    // Beyond the depth limit, files are counted into the sizes but not reported; e.g. with D 1,
    // files at FLevel 2 are only counted.
    const bool report = !(CountSizeFilesInAllSubdirs && D >= 0 && FLevel > D);
    for (TEntry& entry : Entries.Items) {
        if (QueryAbort())
            break;
        const char* rawName = Entries.Name(entry);
        const TEntryKind kind = Entries.Kind(entry);
        // Folders reach the matching here only with lfSearched, and then pass through the same
        // masks and filters as files.
        if (kind == ekSkip || (kind == ekFolder && !FWithFolders) || IsDotName(rawName))
            continue;
        TSearchRec rec;
        rec.Name = DecodeName(rawName);
        if (!MatchesName(rec.Name) || !FillSearchRec(Entries, entry, rec) || !PassesFilters(Entries, entry, rec))
            continue;
        N->Size += rec.Size;
        N->Files += 1;
        if (report) {
            if (OnFound)
                OnFound(this, F, rec, rec.Size);
            if (FillFiles)
                Files.append(IncludePath(F, rec.Name));
        }
    }
}

void TFindFile::ListSubFolders(const QString& P, const QString& F, TFolderInfo* N, int D, TDirEntries& Entries)
{
    // CountSizeFilesInAllSubdirs carries the walk past the depth limit so that the sizes cover
    // everything; nodes found there get Visible false.
    const bool descend = D < 0 || FLevel < D || CountSizeFilesInAllSubdirs;
    if (QueryAbort() || !(ListFolders == lfAll || descend))
        return;
    for (TEntry& entry : Entries.Items) {
        if (QueryAbort())
            break;
        const char* rawName = Entries.Name(entry);
        if (Entries.Kind(entry) != ekFolder || IsDotName(rawName))
            continue;
        const QString name = DecodeName(rawName);
        // A recycle bin in a drive root is never listed or entered, whatever IgnoreRecycler says.
        if (SameText(name, QStringLiteral("$RECYCLE.BIN")) && IsDriveRoot(F))
            continue;
        if (ListFolders == lfAll) {
            TSearchRec rec;
            rec.Name = name;
            if (FillSearchRec(Entries, entry, rec)) {
                if (OnFound)
                    OnFound(this, F, rec, 0);
                if (FillFiles)
                    Files.append(IncludePath(F, name));
            }
        }
        if (!descend)
            continue;
        // Opened relative to the parent's descriptor, so the path is neither rebuilt nor resolved
        // again.
        const int fd = ::openat(Entries.Fd(), rawName, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (struct stat st{}; fd >= 0 && ::fstat(fd, &st) == 0 &&
                              std::find(FOpenFolders.begin(), FOpenFolders.end(),
                                        std::make_pair(st.st_dev, st.st_ino)) != FOpenFolders.end()) {
            // A link back to a folder being searched: following it would never end.
            ::close(fd);
            continue;
        }
        auto* node = new TFolderInfo;
        // The node's depth is FLevel plus one, so with D 2 nodes at depth 1 and 2 stay, and those
        // at depth 3 are noted for removal.
        node->Visible = D < 0 || FLevel < D;
        if (!node->Visible)
            FHiddenNodes.push_back(node);
        ++FLevel;
        node->Parent = N;
        node->DirFull = P + name + u'/';
        node->Depth = FLevel;
        N->Childs.Add(node);
        SearchFolder(node->DirFull, node, D, fd);
        // FLevel is set back after each child, so the siblings get the same depth.
        --FLevel;
        FActFolder = N;
    }
}
