/*
 * Exercises the file helpers in real temporary folders made by TTestDir, checking contents, modes,
 * times and folder listings after each call. POSIX calls build the awkward cases: FIFOs, device
 * nodes, sockets, symbolic links, flock and fcntl locks held by a child process, a lowered file
 * size limit, and a second account reached through RunAsOtherUser. TScriptedMessageBoxes records
 * every question and supplies queued answers, so the overwrite dialogs can be checked without a
 * user. Entries and StatOf read results back, and SetMTime gives files nanosecond times so copies
 * can be checked for full precision.
 */
#include "foundation/MirkFiles.h"
#include "foundation/MirkMemIni.h"
#include "platform/Exceptions.h"
#include "platform/OsError.h"
#include "tests/common/FolderWatch.h"
#include "tests/common/OtherUser.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/SpecialFiles.h"
#include "tests/common/TestFiles.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <ostream>

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. On failure the
// zero-initialised struct comes back, so the caller's checks fail instead of reading garbage.
static struct stat StatOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(Native(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Sets a file's modification time to a fixed moment with nanoseconds.
static void SetMTime(const QString& path, time_t seconds, long nanos)
{
    // The two entries are the access and modification times, both set to the same moment. Flag 0
    // makes utimensat follow a symbolic link.
    const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(path).constData(), times, 0), 0);
}

// The entries of a folder, sorted, hidden ones included.
static QStringList Entries(const QString& folder)
{
    // Sorting by name makes the list comparable with a fixed QStringList. The Hidden and System
    // flags bring in dot files, FIFOs and sockets, so a leftover temporary file of any kind would
    // show up.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The question text shared by ConfirmOverwrite, ConfirmOverwriteAll and the ShellCopyFiles
// questions; %1 receives the full path of the existing file.
static const QString Overwrite = U("Die Datei \"%1\" ist bereits vorhanden.\r\n\r\nÜberschreiben?");

// ---- UniqueFileName ---------------------------------------------------------------------

TEST(MirkFiles, UniqueFileName)
{
    // With force false, UniqueFileName returns the name unchanged when no file has it; with force
    // true a number is always added, starting at start. For example, with Daten.fdb and Daten
    // 1.fdb present, separator " " and start 1, the search skips 1 and returns Daten 2.fdb.
    const TTestDir dir;
    const QString daten = dir.File(U("Daten.fdb"));
    EXPECT_EQ(UniqueFileName(daten, U(" "), 1, false), daten);
    EXPECT_EQ(UniqueFileName(daten, U(" "), 1, true), dir.File(U("Daten 1.fdb")));
    dir.Write(U("Daten.fdb"), "x");
    EXPECT_EQ(UniqueFileName(daten, U(" "), 1, false), dir.File(U("Daten 1.fdb")));
    dir.Write(U("Daten 1.fdb"), "x");
    EXPECT_EQ(UniqueFileName(daten, U(" "), 1, false), dir.File(U("Daten 2.fdb")));
    // Start 5 with force true returns number 5 at once, because that name is free.
    EXPECT_EQ(UniqueFileName(daten, U(" "), 5, true), dir.File(U("Daten 5.fdb")));

    // The number goes before the last extension of the last path part only, so a dot inside a
    // folder name does not count. A name that begins with a dot counts wholly as extension, so
    // ".hidden" becomes "-1.hidden". The separator may be several characters long or empty.
    const struct {
        const char* name;
        const char* sep;
        int start;
        bool force;
        const char* result;
    } cases[] = {
        {"README", "_", 1, true, "README_1"},  // no extension: the number goes to the end
        {"a.b/c", "-", 1, true, "a.b/c-1"},    // the only point lies in a folder
        {"x.fdb.copy", "-", 1, false, "x.fdb.copy"},
        {"Setup.exe", "_Kopie", 1, true, "Setup_Kopie1.exe"},
        {"VelmoraTeamViewer.tmp", "", 1, true, "VelmoraTeamViewer1.tmp"},
        {".hidden", "-", 1, true, "-1.hidden"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UniqueFileName(dir.File(U(c.name)), U(c.sep), c.start, c.force), dir.File(U(c.result))) << c.name;

    dir.Write(U("x.fdb.copy"), "x");
    // Only the last extension moves aside: the existing x.fdb.copy yields x.fdb-1.copy.
    EXPECT_EQ(UniqueFileName(dir.File(U("x.fdb.copy")), U("-"), 1, false), dir.File(U("x.fdb-1.copy")));

    // Only files count: a folder of that name leaves the name free.
    QDir().mkpath(dir.File(U("Ordner.fdb")));
    EXPECT_EQ(UniqueFileName(dir.File(U("Ordner.fdb")), U(" "), 1, false), dir.File(U("Ordner.fdb")));
}

// ---- ForceCopyFile ----------------------------------------------------------------------

TEST(MirkFiles, ForceCopyFileKeepsContentTimeAndPermissions)
{
    const TTestDir dir;
    // A size of 3 MiB plus 17 bytes forces a final partial block. The pattern i * 7 % 251 repeats
    // every 251 bytes, a prime, so a block copied twice or to the wrong place would not compare
    // equal.
    QByteArray content(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 % 251);
    const QString source = dir.Write(U("src/Daten.fdb"), content);
    ::chmod(Native(source).constData(), 0640);
    // Setting nanoseconds lets the tv_nsec check prove the time is copied at full precision, not
    // rounded to whole seconds.
    SetMTime(source, 1500000000, 123456789);

    const QString target = dir.File(U("neu/tief/Daten.fdb.copy"));
    // The folders neu/tief do not exist yet and are created by the copy. Passing true asks the
    // copy to refuse an existing target, which is harmless here because there is none.
    ForceCopyFile(source, target, true);
    EXPECT_EQ(ReadAll(target), content);
    const struct stat st = StatOf(target);
    // Masking with 07777 compares only the permission bits (setuid, setgid and sticky included)
    // against the source's 0640.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1500000000);
    EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
    // The copy is written under another name and then moved into place, so any extra entry here
    // would be that temporary file left behind.
    EXPECT_EQ(Entries(dir.File(U("neu/tief"))), QStringList{U("Daten.fdb.copy")});  // no temporary file left

    // Replacing an existing file.
    const QString other = dir.Write(U("other.bin"), "neu");
    // Passing false permits replacing the target copied above.
    ForceCopyFile(other, target, false);
    EXPECT_EQ(ReadAll(target), QByteArray("neu"));

    // An empty file.
    const QString empty = dir.Write(U("empty"), "");
    // A zero-length source must still produce a file rather than skipping the copy.
    ForceCopyFile(empty, dir.File(U("empty.copy")), true);
    EXPECT_EQ(QFileInfo(dir.File(U("empty.copy"))).size(), 0);
}

TEST(MirkFiles, ForceCopyFileRefusesToReplaceWhenAsked)
{
    const TTestDir dir;
    const QString source = dir.Write(U("a.fdb"), "neu");
    const QString target = dir.Write(U("a.fdb.copy"), "alt");
    // With true and an existing target, the copy raises EOSError with the FileExists code. The
    // message puts the system text first, then CRLF and a line naming source and target.
    // Afterwards the old content and the folder listing are untouched.
    try {
        ForceCopyFile(source, target, true);
        FAIL() << "no error";
    } catch (const EOSError& e) {
        EXPECT_EQ(e.ErrorCode(), OsErr::FileExists);
        EXPECT_EQ(e.Message(),
                  OSErrorText(OsErr::FileExists) +
                      U("\r\nDie Datei \"%1\" kann nicht nach \"%2\" kopiert werden.").arg(source, target));
    }
    EXPECT_EQ(ReadAll(target), QByteArray("alt"));
    EXPECT_EQ(Entries(dir.Path()), (QStringList{U("a.fdb"), U("a.fdb.copy")}));
}

// The system's error alone does not say which file is meant: the message names both.
TEST(MirkFiles, ForceCopyFileErrorsNameSourceAndTarget)
{
    // RunAsOtherUser runs the lambda under a second account and hands back the bytes it returns.
    // That is why the exception's message travels back as UTF-8 and is decoded before comparing.
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as another user";
    const TTestDir dir;
    // Each case gives the second account exactly one failure. privat.dat is 0600, so it cannot
    // read that source; zu is 0755, so it cannot create files there. frei is 0777 and made
    // reachable, so the other side of each copy works.
    const QString unreadable = dir.Write(U("privat.dat"), "geheim");
    ::chmod(QFile::encodeName(unreadable).constData(), 0600);
    const QString readable = dir.Write(U("offen.dat"), "offen");
    ::chmod(QFile::encodeName(readable).constData(), 0644);
    QDir().mkpath(dir.File(U("frei")));
    ::chmod(QFile::encodeName(dir.File(U("frei"))).constData(), 0777);
    QDir().mkpath(dir.File(U("zu")));
    ::chmod(QFile::encodeName(dir.File(U("zu"))).constData(), 0755);
    LetOtherUserReach(dir.File(U("frei")));
    const struct {
        QString Source;
        QString Target;
    } cases[] = {
        {unreadable, dir.File(U("frei/kopie.dat"))},  // the source cannot be read
        {readable, dir.File(U("zu/kopie.dat"))},      // the target folder cannot be written
    };
    for (const auto& c : cases) {
        // Both cases must fail with AccessDenied, and the message must still name both paths.
        const QByteArray message = RunAsOtherUser([&] {
            try {
                ForceCopyFile(c.Source, c.Target, true);
            } catch (const EOSError& e) {
                return e.Message().toUtf8();
            }
            return QByteArray("no error");
        });
        EXPECT_EQ(QString::fromUtf8(message),
                  OSErrorText(OsErr::AccessDenied) +
                      U("\r\nDie Datei \"%1\" kann nicht nach \"%2\" kopiert werden.").arg(c.Source, c.Target));
    }
}

TEST(MirkFiles, ForceCopyFileWithMissingSourceCreatesTheFolderFirst)
{
    const TTestDir dir;
    const QString source = dir.File(U("fehlt.fdb"));
    // Handlers are tried in order, so an EOSError is reported as the wrong kind before the general
    // Exception handler can accept it. A missing source must raise a plain Exception whose text
    // names it.
    try {
        ForceCopyFile(source, dir.File(U("ziel/x.fdb")), false);
        FAIL() << "no error";
    } catch (const EOSError&) {
        FAIL() << "wrong kind";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Die Quelldatei \"%1\" existiert nicht.").arg(source));
    }
    // The target folder exists afterwards because it is made before the source is checked.
    EXPECT_TRUE(QFileInfo(dir.File(U("ziel"))).isDir());

    // A folder is no source file either.
    EXPECT_THROW(ForceCopyFile(dir.File(U("ziel")), dir.File(U("y")), false), Exception);
    // The folder rule of ForceFolder holds.
    EXPECT_THROW(ForceCopyFile(source, dir.File(U("a /x")), false), Exception);
    // Nothing is created for the rejected folder name "a ", with its trailing space.
    EXPECT_FALSE(QFileInfo::exists(dir.File(U("a "))));
}

// The copy for names others may plant things at takes only a regular file: the reader of a
// FIFO would wait for a writer, a socket cannot be opened and a device gives what it likes
// (without end, for some). It refuses them, also behind a link, without waiting, and the
// target stays as it was.
TEST(MirkFiles, ForceCopyFileReplacingLinkCopiesOnlyRegularFiles)
{
    const TTestDir dir;
    const QString fifo = dir.File(U("rohr"));
    // A FIFO, a character device node, a bound socket, and links to a FIFO and to /dev/null make
    // up the non-regular sources.
    ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0644), 0);
    const QString device = dir.File(U("nichts"));
    ASSERT_EQ(::mknod(Native(device).constData(), S_IFCHR | 0644, makedev(1, 3)), 0);
    const QString socketName = dir.File(U("buchse"));
    // The socket stays bound at socketName for as long as this object lives, which covers the
    // whole loop.
    const TBoundSocket socket(socketName);
    const QString linkToFifo = dir.File(U("zum-rohr"));
    ASSERT_TRUE(QFile::link(fifo, linkToFifo));
    const QString linkToNull = dir.File(U("zu-dev-null"));
    ASSERT_TRUE(QFile::link(U("/dev/null"), linkToNull));
    const struct {
        QString source;
        const char* kind;
    } cases[] = {
        {fifo, "eine benannte Pipe (FIFO)"}, {linkToFifo, "eine benannte Pipe (FIFO)"}, {socketName, "ein Socket"},
        {device, "eine Gerätedatei"},        {linkToNull, "eine Gerätedatei"},
    };
    const QString target = dir.Write(U("ziel/alt.txt"), "alt");
    // Each case gets a fresh watchdog on the FIFO. Fired() being true means the copy blocked
    // waiting for a writer, which fails the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source.toStdString());
        QString message = U("kein Fehler");
        {
            const TFifoWatchdog watchdog(fifo);
            try {
                ForceCopyFileReplacingLink(c.source, target);
            } catch (const Exception& e) {
                message = e.Message();
            }
            EXPECT_FALSE(watchdog.Fired()) << "the copy waited for a writer";
        }
        // The message names the source as given, even when it is the link, together with the kind
        // of object the link leads to.
        EXPECT_EQ(message, U("Die Quelldatei \"%1\" ist keine gewöhnliche Datei, sondern %2.")
                               .arg(c.source, QString::fromUtf8(c.kind)));
        // After each refusal the old target keeps its content and no temporary file is left in
        // ziel.
        EXPECT_EQ(ReadAll(target), "alt");
        EXPECT_EQ(Entries(dir.File(U("ziel"))), QStringList{U("alt.txt")});
    }
}

// Copying onto a symbolic link writes through it: the link itself remains, and the file it points
// to receives the new content.
TEST(MirkFiles, ForceCopyFileFollowsALinkItReplaces)
{
    const TTestDir dir;
    const QString real = dir.Write(U("real.txt"), "alt");
    const QString link = dir.File(U("link.txt"));
    ASSERT_EQ(::symlink(Native(real).constData(), Native(link).constData()), 0);
    ForceCopyFile(dir.Write(U("src.txt"), "neu"), link, false);
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadAll(real), QByteArray("neu"));
}

TEST(MirkFiles, AFailedCopyLeavesTheOldFileWhole)
{
    // A file size limit stands in for a full disk: the write fails half way.
    const TTestDir dir;
    // The source is 2 MiB and the limit set below is 64 KiB, so writing the copy fails part way
    // through. The 3-byte old target fits under the limit.
    const QString source = dir.Write(U("gross.bin"), QByteArray(2 * 1024 * 1024, 'n'));
    const QString target = dir.Write(U("ziel.bin"), "alt");
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Going past RLIMIT_FSIZE raises SIGXFSZ, which would end the process. With the signal
    // ignored, the write fails with an error instead and the copy raises EOSError.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool raised = false;
    try {
        ForceCopyFile(source, target, false);
    } catch (const EOSError&) {
        raised = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    // The limit and the handler are restored before the checks, so ReadAll and later tests run
    // without the limit.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(raised);
    EXPECT_EQ(ReadAll(target), QByteArray("alt"));
    // The half-written temporary file is gone, and the old target keeps its content.
    EXPECT_EQ(Entries(dir.Path()), (QStringList{U("gross.bin"), U("ziel.bin")}));
}

// A copy that may be stopped: asked before each block and once more before it ends, it
// stops at the answer true, removes its temporary file and raises EAbort; nothing appears
// under the target's name, and a file there stays as it was.
TEST(MirkFiles, ForceCopyFileAbortableStopsAndLeavesNothing)
{
    // StopAtAsk is the number of the call to aborted that answers true. The case names tie ask 1
    // to the point before the first block and ask 2 to the point after the last block of this
    // file.
    const struct {
        const char* Name;
        int StopAtAsk;  // 0: never
        bool OldTarget;
    } cases[] = {
        {"never stopped", 0, false},
        {"stopped before the first block", 1, false},
        {"stopped after the last block", 2, false},
        {"stopped over an old file", 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TTestDir dir;
        QByteArray content(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = char(i * 13 % 251);
        const QString source = dir.Write(U("Daten.fdb"), content);
        const QString target = dir.File(U("Daten.fdb.copy"));
        if (c.OldTarget)
            dir.Write(U("Daten.fdb.copy"), "alt");
        const QStringList before = Entries(dir.Path());
        int asked = 0;
        QStringList whileStopped;
        // Counts each call and, at the chosen one, records the folder listing before answering
        // true. This lets the test see the temporary file that existed at that moment.
        const std::function<bool()> aborted = [&] {
            if (++asked != c.StopAtAsk)
                return false;
            whileStopped = Entries(dir.Path());
            return true;
        };
        bool raised = false;
        try {
            // The third argument refuses an existing target. It is false only when an old file is
            // planted, so that case tests stopping a replacement.
            ForceCopyFileAbortable(source, target, !c.OldTarget, aborted);
        } catch (const EAbort&) {
            raised = true;
        }
        if (c.StopAtAsk == 0) {
            // A full run asks at least twice (before a block and before finishing) and leaves
            // exactly the source and the finished copy.
            EXPECT_GE(asked, 2);
            EXPECT_FALSE(raised);
            EXPECT_EQ(ReadAll(target), content);
            EXPECT_EQ(Entries(dir.Path()), (QStringList{U("Daten.fdb"), U("Daten.fdb.copy")}));
            continue;
        }
        EXPECT_TRUE(raised);
        EXPECT_EQ(asked, c.StopAtAsk);
        // The copy was under way in its temporary file when it stopped.
        EXPECT_EQ(whileStopped.size(), before.size() + 1) << whileStopped.join(u' ').toStdString();
        // After EAbort the listing matches the one taken before, so the temporary file was removed
        // and nothing appeared under the target name.
        EXPECT_EQ(Entries(dir.Path()), before);
        if (c.OldTarget) {
            EXPECT_EQ(ReadAll(target), QByteArray("alt"));
        }
    }
}

// ---- ShellCopyFiles ---------------------------------------------------------------------

// A folder with two files, a hidden file, a sub-folder and a link.
static QString MakeTree(const TTestDir& dir, const QString& name)
{
    // The link target is the relative "a.txt", so a copied link should point at the copy's own
    // a.txt. b.txt gets a fixed time so the copy can be checked for it.
    dir.Write(name + U("/a.txt"), "A");
    dir.Write(name + U("/.hidden"), "H");
    dir.Write(name + U("/sub/b.txt"), "B");
    dir.Write(name + U("/sub/deeper/c.txt"), "C");
    ::symlink("a.txt", Native(dir.File(name + U("/link"))).constData());
    SetMTime(dir.File(name + U("/sub/b.txt")), 1400000000, 0);
    return dir.File(name);
}

TEST(MirkFiles, ShellCopyFilesCopiesAFolderWithItsContent)
{
    const TTestDir dir;
    const QString source = MakeTree(dir, U("Mandant"));
    TScriptedMessageBoxes boxes;

    // A new target name receives the content itself.
    EXPECT_TRUE(ShellCopyFiles(source + u'/', dir.File(U("Kopie")), 0));
    EXPECT_EQ(Entries(dir.File(U("Kopie"))), (QStringList{U(".hidden"), U("a.txt"), U("link"), U("sub")}));
    EXPECT_EQ(ReadAll(dir.File(U("Kopie/sub/deeper/c.txt"))), QByteArray("C"));
    EXPECT_EQ(QFileInfo(dir.File(U("Kopie/link"))).symLinkTarget(), dir.File(U("Kopie/a.txt")));
    EXPECT_EQ(StatOf(dir.File(U("Kopie/sub/b.txt"))).st_mtim.tv_sec, 1400000000);

    // An existing folder receives a folder of the source's name.
    QDir().mkpath(dir.File(U("Ziel")));
    // Ziel exists, so the source folder is placed inside it as Ziel/Mandant. No box appears
    // because nothing is overwritten.
    EXPECT_TRUE(ShellCopyFiles(source, dir.File(U("Ziel")), 0));
    EXPECT_EQ(ReadAll(dir.File(U("Ziel/Mandant/a.txt"))), QByteArray("A"));
    EXPECT_TRUE(boxes.Shown.isEmpty());

    // A single file, into a folder or under a new name in a new folder.
    EXPECT_TRUE(ShellCopyFiles(dir.File(U("Mandant/a.txt")), dir.File(U("Ziel")), 0));
    EXPECT_EQ(ReadAll(dir.File(U("Ziel/a.txt"))), QByteArray("A"));
    // Copying a file to a path whose folder does not exist creates neu and gives the copy the new
    // name x.txt.
    EXPECT_TRUE(ShellCopyFiles(dir.File(U("Mandant/a.txt")), dir.File(U("neu/x.txt")), 0));
    EXPECT_EQ(ReadAll(dir.File(U("neu/x.txt"))), QByteArray("A"));

    // No recursion: only the files directly in the folder.
    EXPECT_TRUE(ShellCopyFiles(source, dir.File(U("Flach")), ShellFlags::NoRecursion));
    EXPECT_EQ(Entries(dir.File(U("Flach"))), (QStringList{U(".hidden"), U("a.txt"), U("link")}));
}

TEST(MirkFiles, ShellCopyFilesOverwriteQuestions)
{
    const TTestDir dir;
    dir.Write(U("Q/a.txt"), "A");
    dir.Write(U("Q/b.txt"), "B");
    dir.Write(U("Q/c.txt"), "C");
    const QString source = dir.File(U("Q"));
    // T/Q exists, so the copy of Q goes into it and meets the old files.
    const auto prepare = [&] {
        // T is rebuilt with old copies of all three files before each case, so every case meets
        // the same three collisions.
        QDir(dir.File(U("T"))).removeRecursively();
        dir.Write(U("T/Q/a.txt"), "alt");
        dir.Write(U("T/Q/b.txt"), "alt");
        dir.Write(U("T/Q/c.txt"), "alt");
    };
    // Answers are used in the order a, b, c, and the number of boxes must equal the number of
    // answers, so a to-all answer ends the questions. "No, Yes to all" keeps a and replaces b and
    // c after two boxes. Cancel returns false and leaves the rest, and a closed box (mrNone) acts
    // like Cancel.
    const struct {
        const char* name;
        QList<int> answers;
        bool result;
        const char* a;
        const char* b;
        const char* c;
    } cases[] = {
        {"No, Yes to all", {mrNo, mrYesToAll}, true, "alt", "B", "C"},
        {"Yes, No to all", {mrYes, mrNoToAll}, true, "A", "alt", "alt"},
        {"Cancel stops", {mrYes, mrCancel}, false, "A", "alt", "alt"},
        {"Closed box", {mrNone}, false, "alt", "alt", "alt"},
    };
    for (const auto& c : cases) {
        prepare();
        TScriptedMessageBoxes boxes;
        for (const int answer : c.answers)
            boxes.Answer(answer);
        EXPECT_EQ(ShellCopyFiles(source, dir.File(U("T")), 0), c.result) << c.name;
        EXPECT_EQ(ReadAll(dir.File(U("T/Q/a.txt"))), QByteArray(c.a)) << c.name;
        EXPECT_EQ(ReadAll(dir.File(U("T/Q/b.txt"))), QByteArray(c.b)) << c.name;
        EXPECT_EQ(ReadAll(dir.File(U("T/Q/c.txt"))), QByteArray(c.c)) << c.name;
        ASSERT_GE(boxes.Shown.size(), 1) << c.name;
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtWarning);
        EXPECT_EQ(boxes.Shown[0].Text, Overwrite.arg(dir.File(U("T/Q/a.txt"))));
        // Here the buttons include Cancel, unlike ConfirmOverwriteAll, which offers only the four
        // yes and no choices.
        EXPECT_EQ(boxes.Shown[0].Buttons, mbYes | mbNo | mbNoToAll | mbYesToAll | mbCancel);
        EXPECT_EQ(boxes.Shown.size(), c.answers.size()) << c.name;
    }

    // Without confirmation everything is replaced without a box; on collision a new name.
    prepare();
    TScriptedMessageBoxes boxes;
    // NoConfirmation replaces every file without showing a box.
    EXPECT_TRUE(ShellCopyFiles(source, dir.File(U("T")), ShellFlags::NoConfirmation));
    EXPECT_EQ(ReadAll(dir.File(U("T/Q/a.txt"))), QByteArray("A"));
    // RenameOnCollision never overwrites. The first folder copy becomes "Q - Kopie" and the next
    // "Q - Kopie (2)"; for a file the suffix goes before the extension, as in "a - Kopie.txt".
    EXPECT_TRUE(ShellCopyFiles(source, dir.File(U("T")), ShellFlags::RenameOnCollision));
    EXPECT_TRUE(ShellCopyFiles(source, dir.File(U("T")), ShellFlags::RenameOnCollision));
    EXPECT_EQ(Entries(dir.File(U("T"))), (QStringList{U("Q"), U("Q - Kopie"), U("Q - Kopie (2)")}));
    EXPECT_EQ(ReadAll(dir.File(U("T/Q - Kopie (2)/c.txt"))), QByteArray("C"));
    EXPECT_TRUE(ShellCopyFiles(dir.File(U("Q/a.txt")), dir.File(U("T/Q")), ShellFlags::RenameOnCollision));
    EXPECT_TRUE(ShellCopyFiles(dir.File(U("Q/a.txt")), dir.File(U("T/Q")), ShellFlags::RenameOnCollision));
    EXPECT_EQ(ReadAll(dir.File(U("T/Q/a - Kopie.txt"))), QByteArray("A"));
    EXPECT_EQ(ReadAll(dir.File(U("T/Q/a - Kopie (2).txt"))), QByteArray("A"));
    EXPECT_EQ(ReadAll(dir.File(U("T/Q/a.txt"))), QByteArray("A"));
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkFiles, ShellCopyFilesFailures)
{
    const TTestDir dir;
    const QString source = MakeTree(dir, U("M"));
    TScriptedMessageBoxes boxes;
    // These failures return false rather than throw: a missing source, a copy into the source's
    // own sub-folder (nothing is created there), a copy onto itself written as M/../M (the source
    // stays whole), and a target below a plain file.
    EXPECT_FALSE(ShellCopyFiles(dir.File(U("fehlt")), dir.File(U("x")), 0));
    EXPECT_FALSE(ShellCopyFiles(source, source + U("/sub/Kopie"), 0));  // into itself
    EXPECT_FALSE(QFileInfo::exists(source + U("/sub/Kopie")));
    EXPECT_FALSE(ShellCopyFiles(source, dir.File(U("M/../M")), 0));
    EXPECT_EQ(Entries(source), (QStringList{U(".hidden"), U("a.txt"), U("link"), U("sub")}));
    const QString file = dir.Write(U("datei"), "x");
    EXPECT_FALSE(ShellCopyFiles(source, file + U("/y"), 0));  // a file where a folder must go
    // Flags outside 0 to 0xFFFF raise ERangeError before anything is copied, so x still does not
    // exist afterwards.
    EXPECT_THROW(ShellCopyFiles(source, dir.File(U("x")), 0x10000), ERangeError);
    EXPECT_THROW(ShellCopyFiles(source, dir.File(U("x")), -1), ERangeError);
    EXPECT_FALSE(QFileInfo::exists(dir.File(U("x"))));
    // A value with every flag bit set except RenameOnCollision is accepted, and the copy succeeds.
    EXPECT_TRUE(ShellCopyFiles(source, dir.File(U("x")), 0xFFFF & ~ShellFlags::RenameOnCollision));
}

// ---- Locked files and writable folders --------------------------------------------------

TEST(MirkFiles, IsFileLocked)
{
    const TTestDir dir;
    // A missing file and a folder both count as not locked.
    EXPECT_FALSE(IsFileLocked(dir.File(U("fehlt"))));
    QDir().mkpath(dir.File(U("ordner")));
    EXPECT_FALSE(IsFileLocked(dir.File(U("ordner"))));

    // A read-only file nobody holds: not locked, and writable afterwards.
    const QString file = dir.Write(U("db.fdb"), "x");
    ::chmod(Native(file).constData(), 0444);
    // The file is 0444. The test expects the check to leave the owner write bit set afterwards and
    // the content intact.
    EXPECT_FALSE(IsFileLocked(file));
    EXPECT_TRUE(StatOf(file).st_mode & S_IWUSR);
    EXPECT_EQ(ReadAll(file), QByteArray("x"));

    // A file merely open elsewhere is not locked; a lock of either kind is.
    for (const int kind : {LOCK_SH, LOCK_EX}) {
        // Merely holding the file open is not a lock, but a shared or exclusive flock is. Closing
        // the descriptor drops the flock, so the file reads as free again.
        const int fd = ::open(Native(file).constData(), O_RDONLY);
        ASSERT_GE(fd, 0);
        EXPECT_FALSE(IsFileLocked(file));
        ASSERT_EQ(::flock(fd, kind), 0);
        EXPECT_TRUE(IsFileLocked(file)) << kind;
        ::close(fd);
        EXPECT_FALSE(IsFileLocked(file));
    }

    // A record lock of another process (as the database server takes them).
    int ready[2];
    // POSIX record locks never conflict with other locks of the same process, so the lock is taken
    // in a forked child. The ready pipe carries the child's success flag to the parent; the
    // release pipe keeps the child holding the lock until the parent has checked.
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(Native(file).constData(), O_RDWR);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        // With l_start left at 0 and SEEK_SET, l_len 1 locks only the first byte, which is enough
        // for the file to count as locked.
        lock.l_len = 1;
        // '1' tells the parent the lock was granted, '0' that it was not.
        const char ok = ::fcntl(fd, F_SETLK, &lock) == 0 ? '1' : '0';
        (void)::write(ready[1], &ok, 1);
        // The child blocks reading release until the parent writes, then leaves through _exit so
        // none of the parent's test machinery runs in the child.
        char buffer;
        (void)::read(release[0], &buffer, 1);
        ::_exit(0);
    }
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    EXPECT_EQ(ok, '1');
    EXPECT_TRUE(IsFileLocked(file));
    (void)::write(release[1], "x", 1);
    ::waitpid(child, nullptr, 0);
    // Once the child has exited, its record lock is gone.
    EXPECT_FALSE(IsFileLocked(file));
    for (const int fd : {ready[0], ready[1], release[0], release[1]})
        ::close(fd);
}

TEST(MirkFiles, CheckFolderWritable)
{
    const TTestDir dir;
    QString message = U("old");
    // On success the message is emptied and no test file remains in the folder.
    EXPECT_TRUE(CheckFolderWritable(dir.Path(), message));
    EXPECT_EQ(message, QString());
    EXPECT_TRUE(Entries(dir.Path()).isEmpty());

    // An existing test file is left alone; the check uses the next free name.
    dir.Write(U("WaTest.tmp"), "mine");
    // A trailing slash is accepted. The existing WaTest.tmp keeps its content, and the check works
    // under another name that it removes afterwards.
    EXPECT_TRUE(CheckFolderWritable(dir.Path() + u'/', message));
    EXPECT_EQ(Entries(dir.Path()), QStringList{U("WaTest.tmp")});
    EXPECT_EQ(ReadAll(dir.File(U("WaTest.tmp"))), QByteArray("mine"));

    const QString missing = dir.File(U("fehlt"));
    // A missing folder fails, with the no-write-rights text naming that folder.
    EXPECT_FALSE(CheckFolderWritable(missing, message));
    EXPECT_EQ(message, U("Sie besitzen keine Schreibrechte auf den Ordner \"%1\".").arg(missing));

    if (::geteuid() != 0) {  // the superuser may write everywhere
        const QString locked = dir.File(U("nurlesen"));
        QDir().mkpath(locked);
        ::chmod(Native(locked).constData(), 0555);
        // A 0555 folder must fail. Its mode is set back to 0755 afterwards so the test folder can
        // be removed.
        EXPECT_FALSE(CheckFolderWritable(locked, message));
        ::chmod(Native(locked).constData(), 0755);
    }
}

// ---- Overwrite questions ----------------------------------------------------------------

TEST(MirkFiles, ConfirmOverwrite)
{
    const TTestDir dir;
    TScriptedMessageBoxes boxes;
    // With no file there is no question: the result is true and no box is shown.
    EXPECT_TRUE(ConfirmOverwrite(dir.File(U("fehlt"))));
    EXPECT_TRUE(boxes.Shown.isEmpty());

    const QString file = dir.Write(U("da.txt"), "x");
    const struct {
        int answer;
        bool result;
    } cases[] = {{mrYes, true}, {mrNo, false}, {mrNone, false}};
    for (const auto& c : cases) {
        boxes.Shown.clear();
        boxes.Answer(c.answer);
        EXPECT_EQ(ConfirmOverwrite(file), c.result) << c.answer;
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtWarning);
        EXPECT_EQ(boxes.Shown[0].Text, Overwrite.arg(file));
        EXPECT_EQ(boxes.Shown[0].Buttons, mbYes | mbNo);
    }
}

TEST(MirkFiles, ConfirmOverwriteAll)
{
    const TTestDir dir;
    const QString file = dir.Write(U("da.txt"), "x");
    const QString missing = dir.File(U("fehlt"));
    // choice carries a decision across calls; from these cases, 0 means ask, 1 yes to all and 2 no
    // to all. For example, choice 0, an existing file and the answer mrNoToAll return false and
    // set choice to 2, after which calls return false without a box. With choice 2 even a missing
    // file gives false, while choice 0 on a missing file gives true without a box. Cancel returns
    // false and leaves choice at 0.
    const struct {
        quint8 choice;
        bool exists;
        int answer;  // mrNone: no box expected
        bool result;
        quint8 choiceAfter;
    } cases[] = {
        {1, true, mrNone, true, 1},     {2, true, mrNone, false, 2},    {2, false, mrNone, false, 2},
        {0, false, mrNone, true, 0},    {0, true, mrYes, true, 0},      {0, true, mrNo, false, 0},
        {0, true, mrNoToAll, false, 2}, {0, true, mrYesToAll, true, 1}, {0, true, mrCancel, false, 0},
    };
    for (const auto& c : cases) {
        TScriptedMessageBoxes boxes;
        if (c.answer != mrNone)
            boxes.Answer(c.answer);
        quint8 choice = c.choice;
        EXPECT_EQ(ConfirmOverwriteAll(c.exists ? file : missing, choice), c.result) << int(c.choice) << c.answer;
        EXPECT_EQ(choice, c.choiceAfter);
        EXPECT_EQ(boxes.Shown.size(), c.answer != mrNone ? 1 : 0);
        if (!boxes.Shown.isEmpty()) {
            EXPECT_EQ(boxes.Shown[0].Text, Overwrite.arg(file));
            EXPECT_EQ(boxes.Shown[0].Buttons, mbYes | mbNo | mbNoToAll | mbYesToAll);
        }
    }
}

// ---- Sizes and times --------------------------------------------------------------------

TEST(MirkFiles, FileSizes)
{
    const TTestDir dir;
    // A missing path and an empty name both give -1, and an empty file and a folder both give 0.
    EXPECT_EQ(GetFileSizeByName(dir.Write(U("f"), "12345")), 5);
    EXPECT_EQ(GetFileSizeByName(dir.Write(U("leer"), "")), 0);
    EXPECT_EQ(GetFileSizeByName(dir.File(U("fehlt"))), -1);
    EXPECT_EQ(GetFileSizeByName(QString()), -1);
    EXPECT_EQ(GetFileSizeByName(dir.Path()), 0);

    // Beyond 32 bits (a sparse file takes no room).
    const QString big = dir.File(U("gross"));
    // ftruncate makes a sparse file of 5 GiB plus 3 bytes (5368709123 bytes), beyond the 32-bit
    // range but using no disk space. Both size functions must return it whole.
    const int fd = ::open(Native(big).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (qint64(5) << 30) + 3), 0);
    ::close(fd);
    EXPECT_EQ(GetFileSizeByName(big), (qint64(5) << 30) + 3);
    EXPECT_EQ(FindDataFileSize(StatOf(big)), (qint64(5) << 30) + 3);
    // FindDataFileSize takes the size from a stat result and gives 0 for a folder.
    EXPECT_EQ(FindDataFileSize(StatOf(dir.Path())), 0);
}

TEST(MirkFiles, FileTimeToLocalDateTime)
{
    // The cases are the epoch, a quarter second past a whole second, the last nanosecond of a
    // second, and a time before the epoch. The expected value keeps whole milliseconds only, so
    // 999999999 ns counts as 999 ms.
    const struct {
        time_t seconds;
        long nanos;
    } cases[] = {
        {0, 0},
        {1700000000, 250000000},
        {951782400, 999999999},
        {-2209161600LL - 86400 * 3, 0},
    };
    for (const auto& c : cases) {
        const QDateTime local =
            QDateTime::fromMSecsSinceEpoch(qint64(c.seconds) * 1000 + c.nanos / 1000000).toLocalTime();
        const struct timespec time = {c.seconds, c.nanos};
        EXPECT_NEAR(FileTimeToLocalDateTime(time), QDateTimeToDateTime(local), 1e-9) << c.seconds;
    }
    // 1 January 10000 cannot be a date value.
    const struct timespec far = {253402300800LL + 2 * 86400, 0};
    // The moment is two days past that limit, so no local time zone offset can bring it back
    // below. The conversion must raise EConvertError.
    EXPECT_THROW(FileTimeToLocalDateTime(far), EConvertError);

    // A file's modification time read back.
    const TTestDir dir;
    const QString file = dir.Write(U("f"), "x");
    SetMTime(file, 1600000000, 0);
    // Read back through stat, the file's time must equal the local time of 1600000000 seconds.
    const QDateTime expected = QDateTime::fromSecsSinceEpoch(1600000000).toLocalTime();
    EXPECT_NEAR(FileTimeToLocalDateTime(StatOf(file).st_mtim), QDateTimeToDateTime(expected), 1e-9);
}

// ---- In-memory ini and streams ----------------------------------------------------------

TEST(MirkFiles, MemIniStreams)
{
    const TTestDir dir;
    // The ini object lives in memory, and nothing is ever written to its file name in this test.
    TMirkMemIniFile ini(dir.File(U("nie.ini")));

    // Read from the stream's position; the byte-order mark decides the encoding.
    const struct {
        // Each input starts with four bytes "HEAD" that the loader must skip, because it reads
        // from the stream's position. The first input has a UTF-8 byte-order mark and CRLF line
        // ends. The second has no mark (8-bit text), LF line ends and no final line end. The third
        // has a UTF-16 little-endian mark and CR line ends.
        QByteArray bytes;
    } inputs[] = {
        {QByteArray("HEAD") + "\xEF\xBB\xBF[Kasse]\r\nName=Gr\xC3\xB6\xC3\x9F"
                              "e\r\n"},
        {QByteArray("HEAD") + "[Kasse]\nName=Gr\xF6\xDF"
                              "e"},
        {QByteArray("HEAD") + QByteArray("\xFF\xFE", 2) +
         QByteArray(reinterpret_cast<const char*>(U("[Kasse]\rName=Größe\r").utf16()), 2 * 20)},
    };
    for (const auto& input : inputs) {
        // An entry written before each load must be gone after it, showing that the load replaces
        // the whole content.
        ini.WriteString(U("Alt"), U("x"), U("1"));
        QByteArray bytes = input.bytes;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        // Seeking past "HEAD" sets where reading begins.
        buffer.seek(4);
        MemIniLoadFromStream(ini, buffer);
        // Sections and keys are found regardless of case.
        EXPECT_EQ(ini.ReadString(U("kasse"), U("NAME"), U("-")), U("Größe"));
        EXPECT_EQ(ini.ReadString(U("Alt"), U("x"), U("-")), U("-"));  // the whole content was replaced
    }

    QByteArray out("HEAD");
    QBuffer buffer(&out);
    ASSERT_TRUE(buffer.open(QIODevice::ReadWrite));
    buffer.seek(4);
    // Saving writes at the buffer's position, after HEAD. It uses no byte-order mark, the same
    // 8-bit bytes as the second input, CRLF line ends, and an empty line after the section.
    MemIniSaveToStream(ini, buffer);
    EXPECT_EQ(out, QByteArray("HEAD[Kasse]\r\nName=Gr\xF6\xDF"
                              "e\r\n\r\n"));
}

// ---- TTempFileRenamer -------------------------------------------------------------------

TEST(MirkFiles, TempFileRenamerNames)
{
    const TTestDir dir;
    const QString real = dir.File(U("neu/Update.exe"));
    // With true, the temporary name is the real name plus ".tmp", and the missing folder neu is
    // created at construction. Overwriting is on by default, and UsedRealFileName stays empty
    // until a Rename.
    TTempFileRenamer renamer(real, true);
    EXPECT_EQ(renamer.TempFileName(), real + U(".tmp"));
    EXPECT_TRUE(QFileInfo(dir.File(U("neu"))).isDir());
    EXPECT_TRUE(renamer.OverwriteRealFile());
    EXPECT_EQ(renamer.UsedRealFileName(), QString());
    try {
        // A derived temporary name cannot be replaced by hand; the call throws with the text
        // checked below.
        renamer.SetTempFileName(dir.File(U("x")));
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("TTempFileRenamer.SetTempFileName not allowed if FAutoCreateTempFileName = true"));
    }
    dir.Write(U("neu/Update.exe.tmp"), "x");
    // Setting the real name again derives the temporary name anew. Because Update.exe.tmp now
    // exists, the UniqueFileName rule gives "Update.exe 1.tmp".
    renamer.SetRealFileName(real);
    EXPECT_EQ(renamer.TempFileName(), dir.File(U("neu/Update.exe 1.tmp")));

    // With false, no temporary name exists until SetTempFileName supplies one.
    TTempFileRenamer own(real, false);
    EXPECT_EQ(own.TempFileName(), QString());
    own.SetTempFileName(dir.File(U("t")));
    EXPECT_EQ(own.TempFileName(), dir.File(U("t")));
}

TEST(MirkFiles, TempFileRenamerReplacesOrKeeps)
{
    const TTestDir dir;
    const QString real = dir.Write(U("Setup.exe"), "alt");
    TTempFileRenamer renamer(real, false);

    // Keeping the real file: the free "_Kopie" names, one after the other.
    renamer.SetOverwriteRealFile(false);
    // While the real file is kept, each Rename takes the next free "_Kopie" name before the
    // extension and reports it through UsedRealFileName.
    renamer.SetTempFileName(dir.Write(U("dl1.tmp"), "neu1"));
    EXPECT_TRUE(renamer.Rename());
    EXPECT_EQ(renamer.UsedRealFileName(), dir.File(U("Setup_Kopie1.exe")));
    renamer.SetTempFileName(dir.Write(U("dl2.tmp"), "neu2"));
    EXPECT_TRUE(renamer.Rename());
    EXPECT_EQ(renamer.UsedRealFileName(), dir.File(U("Setup_Kopie2.exe")));
    EXPECT_EQ(ReadAll(real), QByteArray("alt"));
    EXPECT_EQ(ReadAll(dir.File(U("Setup_Kopie1.exe"))), QByteArray("neu1"));
    EXPECT_EQ(ReadAll(dir.File(U("Setup_Kopie2.exe"))), QByteArray("neu2"));

    // Replacing it.
    renamer.SetOverwriteRealFile(true);
    // When replacing, the temporary file is moved onto the real name and disappears.
    renamer.SetTempFileName(dir.Write(U("dl3.tmp"), "neu3"));
    EXPECT_TRUE(renamer.Rename());
    EXPECT_EQ(renamer.UsedRealFileName(), real);
    EXPECT_EQ(ReadAll(real), QByteArray("neu3"));
    EXPECT_FALSE(QFileInfo::exists(dir.File(U("dl3.tmp"))));

    // No real file yet.
    TTempFileRenamer fresh(dir.File(U("Neu.exe")), true);
    // Without a real file, the temporary file simply takes its name.
    QFile temp(fresh.TempFileName());
    ASSERT_TRUE(temp.open(QIODevice::WriteOnly));
    temp.write("frisch");
    temp.close();
    EXPECT_TRUE(fresh.Rename());
    EXPECT_EQ(ReadAll(dir.File(U("Neu.exe"))), QByteArray("frisch"));
    // No temporary file remains, because each Rename moved its file away.
    EXPECT_EQ(Entries(dir.Path()).size(), 4);  // Setup.exe, two copies, Neu.exe
}

TEST(MirkFiles, TempFileRenamerNeverLosesTheRealFile)
{
    const TTestDir dir;
    const QString real = dir.Write(U("Prog.exe"), "alt");
    TTempFileRenamer renamer(real, false);

    // The temporary file is missing: the move fails, the real file stays.
    renamer.SetTempFileName(dir.File(U("fehlt.tmp")));
    // Rename reports failure by returning false rather than throwing, and the real file keeps its
    // content.
    EXPECT_FALSE(renamer.Rename());
    EXPECT_EQ(ReadAll(real), QByteArray("alt"));

    // A folder stands where the new file should go: the temporary file stays.
    QDir().mkpath(dir.File(U("Ordner.exe")));
    TTempFileRenamer onFolder(dir.File(U("Ordner.exe")), false);
    onFolder.SetTempFileName(dir.Write(U("t.tmp"), "neu"));
    // With a folder at the real name, Rename returns false and both the temporary file and the
    // folder stay.
    EXPECT_FALSE(onFolder.Rename());
    EXPECT_EQ(ReadAll(dir.File(U("t.tmp"))), QByteArray("neu"));
    EXPECT_TRUE(QFileInfo(dir.File(U("Ordner.exe"))).isDir());
}

TEST(MirkFiles, TempFileRenamerAcrossFileSystems)
{
    const TTestDir dir;
    const QString shm = U("/dev/shm");
    struct stat a {
    }, b{};
    // The test runs only where /dev/shm lies on a different device from the test folder, as told
    // by st_dev.
    if (::stat("/dev/shm", &a) != 0 || ::stat(Native(dir.Path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
        GTEST_SKIP() << "no second file system at hand";
    // The process id keeps this name apart from other runs sharing /dev/shm.
    const QString temp = shm + U("/mirkfiles-") + QString::number(::getpid()) + U(".tmp");
    {
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("von weit");
    }
    const QString real = dir.Write(U("Ziel.exe"), "alt");
    TTempFileRenamer renamer(real, false);
    renamer.SetTempFileName(temp);
    renamer.SetOverwriteRealFile(false);
    // A rename cannot cross file systems, so success here means the renamer copied the file and
    // removed the temporary one.
    EXPECT_TRUE(renamer.Rename());
    EXPECT_EQ(renamer.UsedRealFileName(), dir.File(U("Ziel_Kopie1.exe")));
    EXPECT_EQ(ReadAll(dir.File(U("Ziel_Kopie1.exe"))), QByteArray("von weit"));
    EXPECT_EQ(ReadAll(real), QByteArray("alt"));
    EXPECT_FALSE(QFileInfo::exists(temp));
    EXPECT_EQ(Entries(dir.Path()), (QStringList{U("Ziel.exe"), U("Ziel_Kopie1.exe")}));
    // Removes the file in /dev/shm in case the move left it behind.
    QFile::remove(temp);
}

// A name without a folder means the current folder.
TEST(MirkFiles, ForceCopyFileIntoTheCurrentFolder)
{
    const TTestDir dir;
    const QString before = QDir::currentPath();
    // Relative names resolve against the current folder. It is restored before the checks so the
    // process does not keep pointing into the test's temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    dir.Write(U("a.txt"), "eins");
    // Both a bare name and one starting with "./" must work.
    ForceCopyFile(U("a.txt"), U("b.txt"), true);
    ForceCopyFile(U("a.txt"), U("./c.txt"), true);
    QDir::setCurrent(before);
    EXPECT_EQ(ReadAll(dir.File(U("b.txt"))), QByteArray("eins"));
    EXPECT_EQ(ReadAll(dir.File(U("c.txt"))), QByteArray("eins"));
}

// A copy is private while it is written, whatever mode it gets when complete: another
// account that opened it early would keep reading the whole file through its descriptor.
// The source is a pipe, so the copy waits half done until the test lets it finish.
TEST(MirkFiles, CopiesArePrivateWhileWritten)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs a second account";
    const TTestDir dir;
    const QString folder = dir.File(U("Kopie"));
    ASSERT_TRUE(QDir().mkpath(folder));
    LetOtherUserReach(folder);
    // With umask 022, a file created with the source's mode could be readable by others, so a
    // private temporary file must come from the copy itself, not from the mask. The old mask is
    // restored at the end.
    const mode_t mask = ::umask(022);
    const struct {
        const char* name;
        bool privateFile;
    } cases[] = {{"the source's mode", false}, {"private", true}};
    // Both cases end at 0600 because the FIFO source itself has mode 0600.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString source = dir.File(U("Daten.fdb"));
        QFile::remove(source);
        // The copy's read of this FIFO blocks until a writer opens it and sends data, holding the
        // copy half done.
        ASSERT_EQ(::mkfifo(Native(source).constData(), 0600), 0);
        const QString target = folder + U("/Daten.fdb");
        QFile::remove(target);
        QByteArray peek;
        {
            // TFolderWatch records the entries that appear in the folder together with their
            // modes; the first one is the copy's temporary file.
            TFolderWatch watch(folder);
            QString error;
            // The copy runs on its own thread because it blocks on the FIFO. Any Exception message
            // is stored in error and checked after join.
            std::thread copy([&] {
                try {
                    ForceCopyFile(source, target, false, c.privateFile);
                } catch (const Exception& e) {
                    error = e.Message();
                }
            });
            // Opening a FIFO for writing blocks until a reader has it open, so this returns once
            // the copy is reading. O_CLOEXEC keeps the write end out of any program executed
            // meanwhile.
            const int pipe = ::open(Native(source).constData(), O_WRONLY | O_CLOEXEC);  // once the copy reads
            watch.WaitFor(1);
            const QString temp = folder + u'/' + watch.Seen().firstKey();
            // The second account tries to open the half-written temporary file, and it must be
            // refused.
            peek = RunAsOtherUser([&] {
                const int fd = ::open(Native(temp).constData(), O_RDONLY | O_CLOEXEC);
                return fd >= 0 ? QByteArray("geöffnet") : QByteArray("verweigert");
            });
            // Writing the 14 bytes and then closing the write end gives the copy its data and then
            // end of file, so it can finish.
            EXPECT_EQ(::write(pipe, "Mandantendaten", 14), 14);
            ::close(pipe);
            copy.join();
            EXPECT_EQ(error, QString());
            // The first mode seen for the temporary file must already be 0600.
            EXPECT_EQ(watch.Seen().first(), mode_t(0600)) << watch.Seen().firstKey().toStdString();
        }
        EXPECT_EQ(peek, QByteArray("verweigert"));
        EXPECT_EQ(ReadAll(target), QByteArray("Mandantendaten"));
        // The finished target has mode 0600 in both cases.
        EXPECT_EQ(StatOf(target).st_mode & 07777, mode_t(0600));
    }
    ::umask(mask);
}
