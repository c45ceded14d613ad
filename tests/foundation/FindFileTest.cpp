/*
 * Tests the file finder against real folder trees built in a temporary folder. It covers location
 * handling, depth limits, masks and ignore lists, size, date and attribute filters, folder events,
 * the per-folder totals tree, aborting, link following and handler errors. The fixture builds
 * files and links, and its Run helper wires OnFound to collect hits relative to the temporary
 * root, falls back to the root as location, executes and sorts the hits so results do not depend
 * on directory order. Two free helpers build sorted expected lists and flatten the folder tree in
 * pre-order into one "path:files/size/filesWithSub/sizeWithSub" line per node.
 */
#include "foundation/FindFile.h"

#include "foundation/MirkFiles.h"
#include "foundation/MirkPaths.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Real trees in a temporary folder; hits are reported relative to it.
class FindFile : public ::testing::Test {
protected:
    QString Root() const { return Dir.Path(); }
    QString Path(const QString& name) const { return Dir.File(name); }
    // Drops the root plus one separator, so "<root>/sub1/c.ini" becomes "sub1/c.ini"; the root
    // itself maps to "." so events for the location stay distinguishable from its sub-folders.
    QString Rel(const QString& path) const { return path == Root() ? U(".") : path.mid(Root().size() + 1); }

    // Files of the given sizes; a name ending in "/" is an empty folder.
    void Make(const QList<std::pair<const char*, int>>& entries) const
    {
        for (const auto& [name, size] : entries) {
            // A trailing slash creates only the folder and ignores the size; every other name gets
            // exactly size bytes of 'x', so the sizes written in the tests are the byte counts the
            // finder sees.
            if (QString(U(name)).endsWith(u'/'))
                QDir().mkpath(Path(U(name)));
            else
                Dir.Write(U(name), QByteArray(size, 'x'));
        }
    }
    // a.ini, b.txt, README in the root; sub1/c.ini, sub1/deep/d.ini, sub2/e.TXT.
    void MakeStandardTree() const
    {
        // Sizes are distinct multiples of ten so a total names the files it includes, e.g. sub1
        // with its deep folder gives 40 + 50 = 90.
        Make({{"a.ini", 10},
              {"b.txt", 20},
              {"README", 30},
              {"sub1/c.ini", 40},
              {"sub1/deep/d.ini", 50},
              {"sub2/e.TXT", 60}});
    }
    void Symlink(const QString& target, const char* link) const
    {
        // The link path is resolved inside the temporary folder while the target is used as given;
        // ASSERT_EQ only leaves this helper on failure, so the calling test then runs on without
        // the link.
        ASSERT_EQ(::symlink(Native(target).constData(), Native(Path(U(link))).constData()), 0);
    }

    // Runs the finder on Root (unless it has locations) and returns the hits, sorted.
    QStringList Run(TFindFile& finder) const
    {
        QStringList hits;
        // Replaces any OnFound set earlier, which is why tests needing their own handler call
        // Execute directly instead of Run; the handler also checks the event comes from this
        // finder.
        finder.OnFound = [&](QObject* sender, const QString& folder, TSearchRec& rec, qint64) {
            EXPECT_EQ(sender, &finder);
            hits << Rel(IncludePath(folder, rec.Name));
        };
        // The root is set only when neither a location list nor a single location exists, so tests
        // that Add locations keep them, and a reused finder keeps the location of its first Run.
        if (finder.Locations().IsEmpty() && finder.Location().isEmpty())
            finder.SetLocation(Root());
        finder.Execute();
        // Linux returns directory entries in no fixed order, so hits are sorted before they are
        // compared with the equally sorted output of L.
        hits.sort();
        return hits;
    }

    TTestDir Dir;
};

// Sorted with the same case-sensitive default as Run's hits, so an expected list may be written in
// any order and still compare equal.
QStringList L(std::initializer_list<const char*> items)
{
    QStringList list;
    for (const char* item : items)
        list << U(item);
    list.sort();
    return list;
}

// The nodes of the tree in pre-order as "path:files/size/filesWithSub/sizeWithSub".
QStringList TreeLines(const TFolderInfo* root, const QString& base)
{
    QStringList lines;
    // Starts at the root's first child, so the root node itself is never listed; an empty root
    // yields no lines, and GetNext carries the walk through every level in pre-order.
    for (const TFolderInfo* node = root->Childs.IsEmpty() ? nullptr : root->Childs.First(); node;
         node = node->GetNext()) {
        // DirFull ends with a separator, so stripping the temporary root leaves lines like
        // "/sub1/" and the location root becomes "/"; paths outside the base are kept whole.
        const QString path = node->DirFull.startsWith(base) ? node->DirFull.mid(base.size()) : node->DirFull;
        lines << QStringLiteral("%1:%2/%3/%4/%5")
                     .arg(path)
                     .arg(node->Files)
                     .arg(node->Size)
                     .arg(node->FilesWithSubDirs)
                     .arg(node->SizeWithSubDirs);
    }
    return lines;
}
}  // namespace

// Setting a location strips one trailing separator except from "/", an empty string clears it, and
// a folder that does not exist raises EFindFileError.
TEST_F(FindFile, LocationIsStoredWithoutTrailingSeparatorAndMustExist)
{
    TFindFile finder;
    QDir().mkpath(Path(U("Data")));
    finder.SetLocation(Path(U("Data/")));
    EXPECT_EQ(finder.Location(), Path(U("Data")));
    finder.SetLocation(U("/"));
    EXPECT_EQ(finder.Location(), U("/"));
    finder.SetLocation(QString());
    EXPECT_EQ(finder.Location(), QString());
    try {
        // The ".." is resolved before the check, so the error message names "Fehlt" directly under
        // the temporary folder.
        finder.SetLocation(Path(U("Data/../Fehlt")));
        FAIL() << "no exception";
    } catch (const EFindFileError& e) {
        EXPECT_EQ(e.Message(), Path(U("Fehlt")) + U("\n\rdirectory does not exists"));
    }
    EXPECT_EQ(finder.Location(), QString());
}

// Depth 0 searches only the location, 1 adds one level of sub-folders and -1 has no limit; only -1
// reaches sub1/deep/d.ini.
TEST_F(FindFile, FolderDepthLimitsTheLevelsSearched)
{
    MakeStandardTree();
    const struct {
        int Depth;
        QStringList Hits;
    } cases[] = {
        {0, L({"a.ini", "b.txt", "README"})},
        {1, L({"a.ini", "b.txt", "README", "sub1/c.ini", "sub2/e.TXT"})},
        {-1, L({"a.ini", "b.txt", "README", "sub1/c.ini", "sub1/deep/d.ini", "sub2/e.TXT"})},
    };
    for (const auto& c : cases) {
        TFindFile finder;
        finder.FolderDepth = c.Depth;
        EXPECT_EQ(Run(finder), c.Hits) << "depth " << c.Depth;
        // GetSubDirs is true for depth -1 only, and SetSubDirs below maps true to -1 and false to
        // 0.
        EXPECT_EQ(finder.GetSubDirs(), c.Depth == -1);
    }
    TFindFile finder;
    finder.SetSubDirs(true);
    EXPECT_EQ(finder.FolderDepth, -1);
    finder.SetSubDirs(false);
    EXPECT_EQ(finder.FolderDepth, 0);
}

// Masks and exclusions are ";"-separated lists matched without regard to case: "*.txt" takes
// e.TXT, "?.INI" takes the one-letter .ini names, and IgnoreFile "A.INI" drops a.ini. That leaves
// sub1/c.ini once d* excludes d.ini. An empty mask accepts everything, and in these cases the
// "*.*" and "*" exclusions remove nothing while "*.txt" does.
TEST_F(FindFile, MasksExclusionsAndIgnoredNames)
{
    MakeStandardTree();
    const struct {
        const char* Mask;
        const char* Exclude;
        QStringList IgnoreFile;
        QStringList Hits;
    } cases[] = {
        {"*.ini;*.txt", "", {}, L({"a.ini", "b.txt", "sub1/c.ini", "sub1/deep/d.ini", "sub2/e.TXT"})},
        {"", "*.*", {}, L({"a.ini", "b.txt", "README", "sub1/c.ini", "sub1/deep/d.ini", "sub2/e.TXT"})},
        {"*.*", "*;*.txt", {}, L({"a.ini", "README", "sub1/c.ini", "sub1/deep/d.ini"})},
        {"?.INI", "d*", {U("A.INI")}, L({"sub1/c.ini"})},
        {"read*", "", {}, L({"README"})},
        {"*.", "", {}, L({"README"})},  // a name without extension is matched with a "." appended
    };
    for (const auto& c : cases) {
        TFindFile finder;
        finder.SetSubDirs(true);
        finder.FileMask = U(c.Mask);
        finder.FileMaskExclude = U(c.Exclude);
        finder.IgnoreFile = c.IgnoreFile;
        EXPECT_EQ(Run(finder), c.Hits) << c.Mask << " / " << c.Exclude;
    }
}

// Files of 10, 11, 19 and 20 bytes against bounds 10 and 20: an active minimum drops the 10-byte
// file and an active maximum drops the 20-byte file, so both bounds are exclusive.
TEST_F(FindFile, SizeBoundsAreExclusive)
{
    Make({{"10", 10}, {"11", 11}, {"19", 19}, {"20", 20}});
    const struct {
        bool MinUse, MaxUse;
        QStringList Hits;
    } cases[] = {
        {true, false, L({"11", "19", "20"})},
        {false, true, L({"10", "11", "19"})},
        {true, true, L({"11", "19"})},
        {false, false, L({"10", "11", "19", "20"})},
    };
    for (const auto& c : cases) {
        TFindFile finder;
        finder.FileSizeMin = 10;
        finder.FileSizeMax = 20;
        finder.FileSizeMinUse = c.MinUse;
        finder.FileSizeMaxUse = c.MaxUse;
        EXPECT_EQ(Run(finder), c.Hits) << c.MinUse << c.MaxUse;
    }
}

// Let T be the base second: mtimes are T+2000, T+1000 and T for old, mid and new, while access
// times are T, T+1000 and T+2000.
TEST_F(FindFile, DateBoundsAreInclusiveOnTheChosenFileTime)
{
    Make({{"old", 1}, {"mid", 1}, {"new", 1}});
    // Modification times 1000 s apart; the access times run the other way round.
    const char* names[] = {"old", "mid", "new"};
    for (int i = 0; i < 3; ++i) {
        // utimensat takes the access time first and the modification time second; flag 0 sets the
        // times on the file a link would point to.
        const struct timespec times[2] = {{1700002000 - i * 1000, 0}, {1700000000 + i * 1000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, Native(Path(U(names[i]))).constData(), times, 0), 0);
    }
    // Bounds are built from whole seconds through FileTimeToLocalDateTime, so an inclusive bound
    // can equal a file time exactly.
    const auto at = [](time_t seconds) { return FileTimeToLocalDateTime({seconds, 0}); };
    const struct {
        TFileDateType Type;
        bool MinUse, MaxUse;
        QStringList Hits;
    } cases[] = {
        {ftModified, true, true, L({"mid", "new"})},         {ftModified, true, false, L({"mid", "new"})},
        {ftModified, false, true, L({"old", "mid", "new"})}, {ftLastAccess, true, true, L({"old", "mid"})},
        {ftUnknown, true, true, L({"old", "mid", "new"})},
    };
    for (const auto& c : cases) {
        TFindFile finder;
        finder.FileDateType = c.Type;
        // Modified in [T+1000, T+2000] selects mid and new; last access in the same range selects
        // old and mid, and ftUnknown applies no date filter at all.
        finder.FileDateMin = at(1700001000);  // exactly "mid"
        finder.FileDateMax = at(1700002000);
        finder.FileDateMinUse = c.MinUse;
        finder.FileDateMaxUse = c.MaxUse;
        EXPECT_EQ(Run(finder), c.Hits) << c.Type << c.MinUse << c.MaxUse;
    }

    // The creation time of a file made just now lies after yesterday and not before it.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The three files were created seconds ago, so a minimum one day back passes all of them and a
    // maximum one day back passes none.
    TFindFile finder;
    finder.FileDateType = ftCreated;
    finder.FileDateMin = at(now.tv_sec - 86400);
    finder.FileDateMinUse = true;
    EXPECT_EQ(Run(finder).size(), 3);
    finder.FileDateMinUse = false;
    finder.FileDateMax = at(now.tv_sec - 86400);
    finder.FileDateMaxUse = true;
    EXPECT_EQ(Run(finder), QStringList());
}

// On Linux a leading dot means hidden, mode 0444 means read-only and a symbolic link means reparse
// point.
TEST_F(FindFile, AttributesHaveTheirNearestLinuxMeaning)
{
    Make({{"plain.txt", 5}, {".hidden.txt", 6}, {"locked.txt", 7}, {"target.txt", 8}});
    ASSERT_EQ(::chmod(Native(Path(U("locked.txt"))).constData(), 0444), 0);
    Symlink(Path(U("target.txt")), "link.txt");
    const QStringList all = L({"plain.txt", ".hidden.txt", "locked.txt", "target.txt", "link.txt"});
    const struct {
        // A member pointer lets one table drive every attribute filter; each case sets exactly one
        // filter and leaves the others at their defaults.
        TBoolean3 TFindFile::*Filter;
        TBoolean3 Value;
        QStringList Hits;
    } cases[] = {
        {&TFindFile::AttrHidden, blFalse, L({"plain.txt", "locked.txt", "target.txt", "link.txt"})},
        {&TFindFile::AttrHidden, blTrue, L({".hidden.txt"})},
        {&TFindFile::AttrReadOnly, blTrue, L({"locked.txt"})},
        {&TFindFile::AttrReparsePoint, blTrue, L({"link.txt"})},
        {&TFindFile::AttrReparsePoint, blFalse, L({"plain.txt", ".hidden.txt", "locked.txt", "target.txt"})},
        // Bits without a Linux meaning are always clear.
        {&TFindFile::AttrArchive, blTrue, {}},
        {&TFindFile::AttrSystem, blTrue, {}},
        {&TFindFile::AttrCompressed, blFalse, all},
        {&TFindFile::AttrEncrypted, blFalse, all},
        {&TFindFile::AttrTemporary, blFalse, all},
        {&TFindFile::AttrOffline, blFalse, all},
        {&TFindFile::AttrSparseFile, blFalse, all},
        {&TFindFile::AttrArchive, blUnknown, all},
    };
    for (const auto& c : cases) {
        TFindFile finder;
        finder.*c.Filter = c.Value;
        // blTrue keeps only entries with the bit, blFalse only those without, and blUnknown keeps
        // all.
        EXPECT_EQ(Run(finder), c.Hits) << int(c.Value);
    }

    // A link reports its target's size and status; the record carries the bits.
    TFindFile finder;
    QMap<QString, std::pair<int, qint64>> seen;
    finder.SetLocation(Root());
    // The size argument always equals rec.Size, and the whole Attr value is recorded, so the
    // checks below also prove that no other bit is set, e.g. a plain file has 0.
    finder.OnFound = [&](QObject*, const QString&, TSearchRec& rec, qint64 size) {
        EXPECT_EQ(rec.Size, size);
        seen[rec.Name] = {rec.Attr, size};
    };
    finder.Execute();
    // The link is reported with the target's 8 bytes but only the reparse-point bit, not the
    // target's attributes.
    EXPECT_EQ(seen[U("link.txt")], std::make_pair(faReparsePoint, qint64(8)));
    EXPECT_EQ(seen[U(".hidden.txt")], std::make_pair(faHidden, qint64(6)));
    EXPECT_EQ(seen[U("locked.txt")], std::make_pair(faReadOnly, qint64(7)));
    EXPECT_EQ(seen[U("plain.txt")], std::make_pair(0, qint64(5)));
}

// A named pipe and a link to a missing target are neither file nor folder, so even with folder
// listing on only file.txt is reported.
TEST_F(FindFile, EntriesOtherThanFilesAndFoldersAreSkipped)
{
    Make({{"file.txt", 1}});
    ASSERT_EQ(::mkfifo(Native(Path(U("pipe"))).constData(), 0644), 0);
    Symlink(Path(U("nowhere")), "dangling");
    TFindFile finder;
    finder.ListFolders = lfSearched;
    EXPECT_EQ(Run(finder), L({"file.txt"}));
}

// Folder-path ignores match whole path components without case (TEMP drops Temp and all below it,
// but not Temporary). Folder-name ignores match at any depth ("cache" drops x/Cache), and the
// three recycle-bin names are skipped by default.
TEST_F(FindFile, IgnoredFolderPathsNamesAndRecycleBins)
{
    Make({{"Temp/t.txt", 1},
          {"Temp/below/b.txt", 1},
          {"Temporary/y.txt", 1},
          {"x/Cache/c.txt", 1},
          {"RECYCLER/r.txt", 1},
          {"$Recycle.Bin/s.txt", 1},
          {"recycled/u.txt", 1}});
    TFindFile finder;
    finder.SetSubDirs(true);
    // The empty entry checks that an empty ignore path is kept but matches no folder.
    finder.IgnoreFolderPath = QStringList{Path(U("TEMP")), QString()};
    finder.IgnoreFolder = QStringList{U("cache")};
    EXPECT_EQ(Run(finder), L({"Temporary/y.txt"}));
    // The entries got their trailing separator; the empty one stays empty and ignores nothing.
    EXPECT_EQ(finder.IgnoreFolderPath, (QStringList{Path(U("TEMP/")), QString()}));

    // With the recycle-bin rule off, only the path and name ignores remain, so the three bins come
    // back.
    finder.IgnoreRecycler = false;
    EXPECT_EQ(Run(finder), L({"Temporary/y.txt", "RECYCLER/r.txt", "$Recycle.Bin/s.txt", "recycled/u.txt"}));

    // ClearIgnore empties all four ignore lists; the second call shows it also empties
    // IgnoreFilePath set after the first.
    finder.ClearIgnore();
    finder.IgnoreFilePath = QStringList{U("x")};
    finder.ClearIgnore();
    EXPECT_TRUE(finder.IgnoreFile.isEmpty() && finder.IgnoreFolder.isEmpty() && finder.IgnoreFolderPath.isEmpty() &&
                finder.IgnoreFilePath.isEmpty());
    // With nothing ignored, all 7 files of the tree are found.
    EXPECT_EQ(Run(finder).size(), 7);
}

// Without flags neither the location nor the recycle bin raises events, and a folder ignored by
// the handler gets no "up". NewFolderAtIgnore adds both events for ignored folders with the flag
// set, and NewFolderAtLocation adds them for the location as ".".
TEST_F(FindFile, FolderEventsForIgnoredFoldersAndTheLocation)
{
    Make({{"RECYCLER/r.txt", 1}, {"keep/k.txt", 1}, {"skip/s.txt", 1}});
    const struct {
        bool AtIgnore, AtLocation;
        QStringList Events;
    } cases[] = {
        {false, false, L({"new keep", "up keep 0", "new skip"})},
        {true, false, L({"new RECYCLER", "up RECYCLER 1", "new keep", "up keep 0", "new skip", "up skip 1"})},
        {false, true, L({"new .", "up . 0", "new keep", "up keep 0", "new skip"})},
    };
    for (const auto& c : cases) {
        TFindFile finder;
        finder.SetSubDirs(true);
        finder.NewFolderAtIgnore = c.AtIgnore;
        finder.NewFolderAtLocation = c.AtLocation;
        QStringList events;
        finder.OnNewFolder = [&](QObject*, const QString& folder, bool& ignore) {
            events << U("new ") + Rel(folder);
            // The handler's flag starts false; setting it skips "skip", so in every case the only
            // hit is keep/k.txt.
            if (folder.endsWith(U("/skip"))) {
                EXPECT_FALSE(ignore);
                ignore = true;  // the handler may ignore a folder
            }
        };
        finder.OnNewFolderUp = [&](QObject*, const QString& folder, bool ignored) {
            events << U("up ") + Rel(folder) + (ignored ? U(" 1") : U(" 0"));
        };
        const QStringList hits = Run(finder);
        events.sort();
        EXPECT_EQ(events, c.Events) << c.AtIgnore << c.AtLocation;
        EXPECT_EQ(hits, L({"keep/k.txt"}));
    }
}

// Three locations: sub1 and other/ take the default depth -1, and the root is limited to depth 0.
// Each becomes a child of a "ROOT" node in Add order, and its totals roll up: 2 + 2 + 3 files and
// 90 + 10 + 60 = 160 bytes.
TEST_F(FindFile, TheTreeRollsUpTotalsToEveryAncestorAndTheRoot)
{
    MakeStandardTree();
    Make({{"other/x.bin", 7}, {"other/y/z.bin", 3}});
    TFindFile finder;
    finder.Locations().DefaultDepth = -1;
    finder.Locations().Add(Path(U("sub1")));
    finder.Locations().Add(Path(U("other/")));
    finder.Locations().Add(Root(), 0);
    // A depth given to Add overrides DefaultDepth.
    EXPECT_EQ(finder.Locations()[2]->Depth, 0);
    // A second run must rebuild the tree, not add to it; doubled totals would show there.
    for (int run = 0; run < 2; ++run) {  // a second run starts afresh
        Run(finder);
        EXPECT_EQ(TreeLines(finder.Root(), Root()),
                  (QStringList{U("/sub1/:1/40/2/90"), U("/sub1/deep/:1/50/1/50"), U("/other/:1/7/2/10"),
                               U("/other/y/:1/3/1/3"), U("/:3/60/3/60")}));
        const TFolderInfo* root = finder.Root();
        EXPECT_EQ(root->DirFull, U("ROOT"));
        EXPECT_EQ(root->FilesWithSubDirs, 7);
        EXPECT_EQ(root->SizeWithSubDirs, 160);
        ASSERT_EQ(root->Childs.Count(), 3);
        const TFolderInfo* deep = root->Childs[0]->Childs[0];
        // Depth is counted from the node's own location, so sub1/deep is 1 and not 2.
        EXPECT_EQ(deep->Depth, 1);
        EXPECT_EQ(deep->Parent, root->Childs[0]);
        EXPECT_EQ(root->Childs[0]->Parent, root);
        // After the run LocationIndex points at the last location searched.
        EXPECT_EQ(finder.LocationIndex(), 2);
    }
}

// With CountSizeFilesInAllSubdirs, hits and nodes stop at depth 1 but the totals include deeper
// files: a has 1 own file of 1 byte and 4 files of 1+2+4+8 = 15 bytes with sub-folders. b has no
// own files but 16 bytes two levels down, and no node exists for l2 or below.
TEST_F(FindFile, CountingBelowTheDepthLimitKeepsHitsAndNodesWithinIt)
{
    Make({{"a/top.txt", 1},
          {"a/l1/one.txt", 2},
          {"a/l1/l2/two.txt", 4},
          {"a/l1/l2/l3/three.txt", 8},
          {"b/l1/l2/two.txt", 16}});
    TFindFile finder;
    finder.CountSizeFilesInAllSubdirs = true;
    finder.Locations().DefaultDepth = 1;
    finder.Locations().Add(Path(U("a")));
    finder.Locations().Add(Path(U("b")));
    EXPECT_EQ(Run(finder), L({"a/top.txt", "a/l1/one.txt"}));
    EXPECT_EQ(TreeLines(finder.Root(), Root()),
              (QStringList{U("/a/:1/1/4/15"), U("/a/l1/:1/2/3/14"), U("/b/:0/0/1/16"), U("/b/l1/:0/0/1/16")}));
    for (const TFolderInfo* node = finder.Root()->Childs.First(); node; node = node->GetNext())
        EXPECT_TRUE(node->Visible);
}

// With ListFolderFirst the sub-folder is searched and reported before the folder's own files, and
// OnFilesListed fires for sub before the location. own.txt still counts in the location's own
// totals (1 file, 5 bytes) and not in sub's.
TEST_F(FindFile, ListingSubFoldersFirstStillCountsOwnFilesInTheOwnNode)
{
    Make({{"own.txt", 5}, {"sub/inner.txt", 7}});
    TFindFile finder;
    finder.SetSubDirs(true);
    finder.ListFolderFirst = true;
    QStringList order;
    finder.SetLocation(Root());
    finder.OnFound = [&](QObject*, const QString& folder, TSearchRec& rec, qint64) {
        order << rec.Name;
        // ActFolder is the node of the folder whose entry is reported.
        EXPECT_EQ(finder.ActFolder()->DirFull, folder + u'/');
    };
    QStringList listed;
    finder.OnFilesListed = [&](QObject*, const QString& folder) { listed << Rel(folder); };
    finder.Execute();
    EXPECT_EQ(order, (QStringList{U("inner.txt"), U("own.txt")}));
    EXPECT_EQ(listed, (QStringList{U("sub"), U(".")}));
    EXPECT_EQ(TreeLines(finder.Root(), Root()), (QStringList{U("/:1/5/2/12"), U("/sub/:1/7/1/7")}));
}

// With lfAll a folder is reported and put into Files like a file, with size 0, but at depth 0 it
// is not searched, so no child nodes appear under the location.
TEST_F(FindFile, ListingFolders)
{
    Make({{"f.txt", 3}, {"sub/g.txt", 4}, {"sub/deeper/h.txt", 5}, {"other/", 0}});
    // lfAll with depth 0: the sub-folders are reported with size 0 but not searched.
    TFindFile all;
    all.ListFolders = lfAll;
    all.FillFiles = true;
    QList<qint64> sizes;
    all.SetLocation(Root());
    all.OnFound = [&](QObject*, const QString&, TSearchRec& rec, qint64 size) {
        if (rec.Attr & faDirectory)
            sizes << size;
    };
    all.Execute();
    QStringList files = all.Files;
    files.sort();
    EXPECT_EQ(files, (QStringList{Path(U("f.txt")), Path(U("other")), Path(U("sub"))}));
    EXPECT_EQ(sizes, (QList<qint64>{0, 0}));
    EXPECT_EQ(all.Root()->Childs.First()->Childs.Count(), 0);

    // lfSearched: folders pass the file filters like files and are still searched.
    TFindFile searched;
    // With lfSearched a folder hit must pass FileMask too and is searched anyway: sub matches s*
    // and deeper matches d*, and h.txt matches h*, while g.txt and f.txt do not. The two folder
    // hits count into the totals, giving 3.
    searched.ListFolders = lfSearched;
    searched.SetSubDirs(true);
    searched.FileMask = U("s*;d*;h*");
    EXPECT_EQ(Run(searched), L({"sub", "sub/deeper", "sub/deeper/h.txt"}));
    EXPECT_EQ(searched.Root()->FilesWithSubDirs, 3);
}

// Files is emptied at the start of each run, so "stale" is gone, and it stays empty when FillFiles
// is off; entries are full paths.
TEST_F(FindFile, FillFilesCollectsFullPathsOfEachRun)
{
    Make({{"a.txt", 1}, {"s/b.txt", 1}});
    TFindFile finder;
    finder.SetSubDirs(true);
    finder.FillFiles = true;
    finder.Files = QStringList{U("stale")};
    Run(finder);
    QStringList files = finder.Files;
    files.sort();
    EXPECT_EQ(files, (QStringList{Path(U("a.txt")), Path(U("s/b.txt"))}));
    finder.FillFiles = false;
    Run(finder);
    EXPECT_TRUE(finder.Files.isEmpty());
}

// Abort from the first hit in "one" ends that location, including its sub-folder, and the finder
// goes on with "two". "one" still gets its up event and its total of 1 file.
TEST_F(FindFile, AbortStopsTheLocationAndTheNextOneIsSearched)
{
    Make({{"one/a.txt", 1}, {"one/b.txt", 1}, {"one/sub/c.txt", 1}, {"two/d.txt", 1}, {"two/e.txt", 1}});
    TFindFile finder;
    finder.Locations().DefaultDepth = -1;
    finder.Locations().Add(Path(U("one")));
    finder.Locations().Add(Path(U("two")));
    QStringList hits;
    QStringList up;
    finder.OnFound = [&](QObject*, const QString& folder, TSearchRec& rec, qint64) {
        hits << Rel(IncludePath(folder, rec.Name));
        if (folder.endsWith(U("/one")))
            finder.Abort();
    };
    finder.OnNewFolderUp = [&](QObject*, const QString& folder, bool) { up << Rel(folder); };
    finder.NewFolderAtLocation = true;
    finder.Execute();
    // One hit of "one", none of its sub-folder; both of "two". The aborted folder still
    // finished its events and totals.
    ASSERT_EQ(hits.size(), 3);
    EXPECT_TRUE(hits[0].startsWith(U("one/"))) << hits[0].toStdString();
    EXPECT_TRUE(hits[1].startsWith(U("two/")) && hits[2].startsWith(U("two/")));
    EXPECT_EQ(up, (QStringList{U("one"), U("two")}));
    EXPECT_EQ(finder.Root()->Childs[0]->FilesWithSubDirs, 1);
    EXPECT_EQ(finder.Root()->FilesWithSubDirs, 3);
    EXPECT_FALSE(finder.Aborted());  // cleared for the second location, which ran to the end
}

// A query-abort handler that sets its flag, which starts false, ends the whole search with no
// hits; OnFilesListed still fires once per location.
TEST_F(FindFile, AQueryAbortHandlerDecidesAloneAndCanStopEverything)
{
    Make({{"one/a.txt", 1}, {"two/b.txt", 1}});
    TFindFile finder;
    finder.Locations().DefaultDepth = -1;
    finder.Locations().Add(Path(U("one")));
    finder.Locations().Add(Path(U("two")));
    int asked = 0;
    finder.OnQueryAbort = [&](QObject*, bool& doIt) {
        EXPECT_FALSE(doIt);
        ++asked;
        doIt = true;
    };
    int listed = 0;
    finder.OnFilesListed = [&](QObject*, const QString&) { ++listed; };
    EXPECT_EQ(Run(finder), QStringList());
    EXPECT_GT(asked, 0);
    EXPECT_EQ(listed, 2);

    // The handler's "go on" wins over Abort.
    finder.OnQueryAbort = [](QObject*, bool&) {};
    QStringList hits;
    finder.OnFound = [&](QObject*, const QString&, TSearchRec& rec, qint64) {
        hits << rec.Name;
        finder.Abort();
    };
    finder.Execute();
    EXPECT_EQ(hits, (QStringList{U("a.txt"), U("b.txt")}));
}

// A link back to an ancestor is not entered, while links to a sibling or to another tree are
// followed, so sub's b.txt is found twice under two paths.
TEST_F(FindFile, LinksToFoldersAreFollowedButNeverLoop)
{
    Make({{"tree/a.txt", 1}, {"tree/sub/b.txt", 1}, {"shared/s.txt", 1}});
    Symlink(Path(U("tree")), "tree/sub/back");  // leads to an ancestor
    Symlink(Path(U("tree/sub")), "tree/self");  // leads to a sibling, searched again
    Symlink(Path(U("shared")), "tree/shared");  // leads elsewhere
    TFindFile finder;
    finder.SetSubDirs(true);
    finder.SetLocation(Path(U("tree")));
    EXPECT_EQ(Run(finder), L({"tree/a.txt", "tree/sub/b.txt", "tree/self/b.txt", "tree/shared/s.txt"}));

    // Listed as folders, the links carry the reparse-point bit.
    TFindFile folders;
    // At depth 0 only tree itself is read, so the back link inside sub is not listed; self and
    // shared carry the reparse-point bit.
    folders.ListFolders = lfAll;
    folders.SetLocation(Path(U("tree")));
    QStringList links;
    folders.OnFound = [&](QObject*, const QString&, TSearchRec& rec, qint64) {
        if (rec.Attr & faReparsePoint)
            links << rec.Name;
    };
    folders.Execute();
    links.sort();
    EXPECT_EQ(links, (QStringList{U("self"), U("shared")}));
}

// An exception thrown in a handler leaves Execute unchanged; the next Execute runs normally and
// fills Files.
TEST_F(FindFile, EventHandlerErrorsTravelOutOfExecute)
{
    Make({{"a.txt", 1}});
    TFindFile finder;
    finder.SetLocation(Root());
    finder.OnFound = [](QObject*, const QString&, TSearchRec&, qint64) { throw Exception(U("Halt")); };
    EXPECT_THROW(finder.Execute(), Exception);
    finder.OnFound = nullptr;
    finder.FillFiles = true;
    finder.Execute();  // the finder is usable again
    EXPECT_EQ(finder.Files, QStringList{Path(U("a.txt"))});
}

// A location added to the list is not checked, unlike SetLocation; a folder that cannot be read
// gives no hits but still a node under the root.
TEST_F(FindFile, AFolderThatCannotBeReadYieldsNothing)
{
    TFindFile finder;
    finder.Locations().Add(Path(U("missing")));
    EXPECT_EQ(Run(finder), QStringList());
    EXPECT_EQ(finder.Root()->Childs.Count(), 1);
}

// TagObj becomes null once its object is deleted; a finder made with a parent is a child of that
// QObject and is deleted with it.
TEST_F(FindFile, TagObjIsClearedWhenItsObjectGoes)
{
    TFindFile finder;
    auto* tag = new QObject;
    finder.TagObj = tag;
    EXPECT_EQ(finder.TagObj.data(), tag);
    delete tag;
    EXPECT_TRUE(finder.TagObj.isNull());
    // An owner frees the finder with itself.
    QObject owner;
    QPointer<TFindFile> owned = new TFindFile(&owner);
    EXPECT_EQ(owned->parent(), &owner);
}

// Add returns the new entry's index and uses DefaultDepth when no depth is given.
TEST(FindFileLocations, CopiesAndAssignment)
{
    TLocations locations;
    locations.DefaultDepth = 3;
    EXPECT_EQ(locations.Add(U("/a")), 0);
    EXPECT_EQ(locations.Add(U("/b"), -1), 1);
    EXPECT_EQ(locations[0]->Depth, 3);

    TFindFile finder;
    // SetLocations copies each entry into a new object, so the pointers differ while Dir and Depth
    // match.
    finder.SetLocations(locations);
    ASSERT_EQ(finder.Locations().Count(), 2);
    EXPECT_NE(finder.Locations()[0], locations[0]);
    EXPECT_EQ(finder.Locations()[1]->Dir, U("/b"));
    EXPECT_EQ(finder.Locations()[1]->Depth, -1);

    TLocation location;
    location.Assign(finder.Locations()[1]);
    EXPECT_EQ(location.Dir, U("/b"));
    EXPECT_EQ(location.Depth, -1);
    // Assign accepts only another location; any other persistent object or nullptr raises
    // EConvertError.
    TMirkPersistent other;
    EXPECT_THROW(location.Assign(&other), EConvertError);
    EXPECT_THROW(location.Assign(nullptr), EConvertError);
}

// Sort orders every level naturally and without case, so Folder1 < folder2 < Folder10 and X3 <
// x11, and GetNext walks in pre-order, going from Folder10 into its children.
TEST(FolderInfoList, SortsNaturallyAtEveryLevelAndWalksInPreOrder)
{
    TFolderInfo root;
    const auto add = [](TFolderInfo& parent, const char* dir) {
        auto* node = new TFolderInfo;
        node->Dir = U(dir);
        node->Parent = &parent;
        parent.Childs.Add(node);
        return node;
    };
    TFolderInfo* ten = add(root, "Folder10");
    add(root, "folder2");
    add(root, "Folder1");
    add(*ten, "x11");
    add(*ten, "X3");
    root.Childs.Sort();

    QStringList order;
    for (const TFolderInfo* node = root.Childs.First(); node; node = node->GetNext())
        order << node->Dir;
    EXPECT_EQ(order, (QStringList{U("Folder1"), U("folder2"), U("Folder10"), U("X3"), U("x11")}));
    EXPECT_TRUE(root.Childs.First()->IsFirstChild());
    EXPECT_FALSE(ten->IsFirstChild());
    // The root has no parent, so it is no first child and has no next sibling; a last child also
    // has none.
    EXPECT_FALSE(root.IsFirstChild());
    EXPECT_EQ(root.GetNextSibling(), nullptr);
    EXPECT_EQ(ten->GetNextSibling(), nullptr);
    EXPECT_EQ(root.Childs.First()->GetNextSibling()->Dir, U("folder2"));
    EXPECT_EQ(ten->Childs.Last()->GetNext(), nullptr);
}
