#include "platform/FileIO.h"
#include "platform/Exceptions.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <ostream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(FileIO, ReadFileBytesAndItsErrors)
{
    TTestDir dir;
    const QByteArray big(200000, 'x');
    EXPECT_EQ(ReadFileBytes(dir.Write(QStringLiteral("big"), big)), big);
    EXPECT_EQ(ReadFileBytes(dir.Write(QStringLiteral("empty"), {})), QByteArray());

    const QString missing = dir.File(QStringLiteral("missing"));
    try {
        ReadFileBytes(missing);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. Das System kann die "
                                              "angegebene Datei nicht finden")
                                   .arg(missing));
    }
    // Opens, but reading fails (even for root).
    const QString unreadable = dir.File(QStringLiteral("mem"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/mem"), unreadable));
    try {
        ReadFileBytes(unreadable);
        ADD_FAILURE() << "no error";
    } catch (const EFOpenError&) {
        ADD_FAILURE() << "open error instead of read error";
    } catch (const EStreamError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Datei \"%1\" kann nicht gelesen werden. ").arg(unreadable)));
    }
}

TEST(FileIO, WriteFileAtomicReplacesWhole)
{
    TTestDir dir;
    const QString path = dir.File(QStringLiteral("f.txt"));
    WriteFileAtomic(path, "first");
    EXPECT_EQ(ReadAll(path), QByteArray("first"));
    const mode_t mask = umask(022);
    umask(mask);
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);
    WriteFileAtomic(path, "second, longer");
    EXPECT_EQ(ReadAll(path), QByteArray("second, longer"));
    WriteFileAtomic(path, {});
    EXPECT_EQ(ReadAll(path), QByteArray());
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("f.txt")}));

    EXPECT_THROW(WriteFileAtomic(QString(), "x"), EFCreateError);
    EXPECT_THROW(WriteFileAtomic(dir.File(QStringLiteral("no/such/f.txt")), "x"), EFCreateError);
}

// A link at the name is followed and stays a link; with ReplaceLink the name becomes the
// file and what the link led to stays as it was.
TEST(FileIO, WriteFileAtomicFollowsOrReplacesALink)
{
    const mode_t mask = umask(022);
    umask(mask);
    for (const bool replaceLink : {false, true}) {
        SCOPED_TRACE(replaceLink ? "replaced" : "followed");
        TTestDir dir;
        const QString linked = dir.Write(QStringLiteral("linked"), "old");
        ASSERT_EQ(::chmod(QFile::encodeName(linked).constData(), 0640), 0);
        const QString path = dir.File(QStringLiteral("f.txt"));
        ASSERT_TRUE(QFile::link(QStringLiteral("linked"), path));
        WriteFileAtomic(path, "new", false, replaceLink);
        EXPECT_EQ(QFileInfo(path).isSymLink(), !replaceLink);
        EXPECT_EQ(ReadAll(path), QByteArray("new"));
        EXPECT_EQ(ReadAll(linked), replaceLink ? QByteArray("old") : QByteArray("new"));
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, replaceLink ? 0666u & ~mask : 0640u) << "bits only from a file at the name";
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::System | QDir::Hidden),
                  QStringList({QStringLiteral("f.txt"), QStringLiteral("linked")}));
    }
}

// A temporary file is locked while it is written; the next writer into the folder removes
// those of a writer that died (unlocked, ours), never one a live writer holds. Ours carry a
// mark of their own: a user's file named like a temporary file stays, also one named as
// earlier versions named theirs (a sweep cannot tell those from the user's).
TEST(FileIO, TemporaryFilesOfDeadWritersAreRemovedByTheNext)
{
    const TTestDir dir;
    QByteArray tempName;
    const int fd = CreateTempBeside(dir.File(QStringLiteral("Daten.fdb")), tempName);
    ASSERT_GE(fd, 0);
    {
        QFile other(QFile::decodeName(tempName));
        ASSERT_TRUE(other.open(QIODevice::ReadOnly));
        EXPECT_NE(::flock(other.handle(), LOCK_EX | LOCK_NB), 0);  // held by its writer
    }
    const QString live = QFile::decodeName(tempName);
    // Writers that died: a file of ours, and libzip's file beside an archive of ours.
    const auto deadTemp = [&](const QString& target) {
        QByteArray name;
        const int dead = CreateTempBeside(dir.File(target), name);
        EXPECT_GE(dead, 0);
        EXPECT_EQ(::write(dead, "halb", 4), 4);
        ::close(dead);
        return QFile::decodeName(name);
    };
    const QString dead = deadTemp(QStringLiteral("Einstellungen.ini"));
    const QString deadArchive = deadTemp(QStringLiteral("Faktura 2024-03-05 142530 (5.2).zip"));
    const QString deadZip = dir.Write(QFileInfo(deadArchive).fileName() + QStringLiteral(".m2Q91n"), "z");
    const QStringList kept = {
        dir.Write(QStringLiteral("Notiz.tmp1"), "n"),
        dir.Write(QStringLiteral(".Notiz.tmp"), "n"),
        dir.Write(QStringLiteral(".Notiz.tmp_x"), "n"),
        dir.Write(QStringLiteral("a.tmp12"), "n"),
        dir.Write(QStringLiteral(".bashrc.tmp1"), "n"),
        dir.Write(QStringLiteral(".Daten.fdb.tmp1x2y3z"), "n"),
        dir.Write(QStringLiteral(".Einstellungen.ini.tmpabc"), "n"),
        dir.Write(QStringLiteral("a.zip.tmp.m2191n"), "n"),
        dir.Write(QStringLiteral("~a.zip.tmp.m2191"), "n"),
        dir.Write(QStringLiteral("~a.zip.tmp.m2191n"), "n"),
        dir.Write(QStringLiteral("~Faktura 2024-03-05 142530 (5.2).zip.tmp"), ""),
        dir.Write(QStringLiteral("~Faktura 2024-03-05 142530 (5.2).zip.tmp.m2Q91n"), "n"),
        dir.Write(QStringLiteral("~a.txt.tmp.m2191n"), "n"),
        dir.Write(QStringLiteral("~.zip.tmp"), "n"),
        dir.Write(QStringLiteral("a.zip.tmp"), "n"),
    };
    SetStaleTempFileAge(0);
    WriteFileAtomic(dir.File(QStringLiteral("neu.ini")), "x");
    SetStaleTempFileAge(-1);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(deadArchive));
    EXPECT_FALSE(QFile::exists(deadZip));
    EXPECT_TRUE(QFile::exists(live));
    for (const QString& file : kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    ::close(fd);
}

// The file system's clock may stand ahead of the coarse clock that time(2) reads (a change
// stamped in the last tick's fraction of a second): a file left just now is still as old as
// the age asks, here any age at all.
TEST(FileIO, AFileLeftJustNowIsOldEnoughForAnAgeOfNothing)
{
    const TTestDir dir;
    SetStaleTempFileAge(0);
    // Over two turns of the second, where the two clocks part.
    const time_t start = ::time(nullptr);
    for (int attempt = 0; ::time(nullptr) < start + 3; ++attempt) {
        QByteArray name;
        const int fd = CreateTempBeside(dir.File(QStringLiteral("Daten.ini")), name);
        ASSERT_GE(fd, 0);
        // A writer that looked at its file first: its next change gets the fine stamp.
        struct stat st {};
        ASSERT_EQ(::fstat(fd, &st), 0);
        ASSERT_EQ(::write(fd, "halb", 4), 4);
        ::close(fd);
        RemoveStaleTempFiles(dir.Path());
        if (QFile::exists(QFile::decodeName(name))) {
            ADD_FAILURE() << "left in place after " << attempt << " sweeps";
            break;
        }
    }
    SetStaleTempFileAge(-1);
}

// Within one run (a restore writing thousands of files into a folder) each folder is swept
// once, before its first new file: a file left after that waits for the next run.
TEST(FileIO, ARunSweepsEachFolderOnce)
{
    const TTestDir dir;
    const QString other = dir.File(QStringLiteral("Unterordner"));
    ASSERT_TRUE(QDir().mkpath(other));
    // A file a dead writer left under the name of one of ours.
    const auto left = [&](const QString& target) {
        const QString name = TempNameBeside(dir.File(target));
        QFile file(name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
        return name;
    };
    const QString early = left(QStringLiteral("a.txt"));
    SetStaleTempFileAge(0);
    QList<int> open;
    auto create = [&](const QString& target) {
        QByteArray tempName;
        const int fd = CreateTempBeside(target, tempName);
        EXPECT_GE(fd, 0) << target.toStdString();
        open << fd;
    };
    QString late, lateOther;
    {
        const TStaleTempSweepRun run;
        create(dir.File(QStringLiteral("a.txt")));
        EXPECT_FALSE(QFile::exists(early)) << "swept before the run's first file";
        late = left(QStringLiteral("b.txt"));
        lateOther = left(QStringLiteral("Unterordner/c.txt"));
        create(dir.File(QStringLiteral("b.txt")));
        EXPECT_TRUE(QFile::exists(late)) << "this folder was swept in this run already";
        create(dir.File(QStringLiteral("./Unterordner/../b2.txt")));
        EXPECT_TRUE(QFile::exists(late)) << "the same folder written another way";
        create(dir.File(QStringLiteral("Unterordner/c.txt")));
        EXPECT_FALSE(QFile::exists(lateOther)) << "another folder gets its own first sweep";
        {
            const TStaleTempSweepRun inner;  // joins the run around it
            create(dir.File(QStringLiteral("d.txt")));
            EXPECT_TRUE(QFile::exists(late));
        }
        create(dir.File(QStringLiteral("e.txt")));
        EXPECT_TRUE(QFile::exists(late));
    }
    create(dir.File(QStringLiteral("f.txt")));
    EXPECT_FALSE(QFile::exists(late)) << "outside a run every new file sweeps";
    SetStaleTempFileAge(-1);
    for (const int fd : std::as_const(open))
        ::close(fd);
}

TEST(FileIO, PrivateFilesAreTheOwnersAloneFromTheStart)
{
    TTestDir dir;
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
        return st.st_mode & 07777;
    };
    const mode_t mask = umask(022);
    const struct {
        const char* name;
        int oldMode;  // -1: no file before
        bool privateFile;
        mode_t mode;
    } cases[] = {
        {"neu.ini", -1, true, 0600},   {"offen.ini", 0644, true, 0600},  {"gruppe.ini", 0660, true, 0600},
        {"eng.ini", 0400, true, 0600}, {"plain.ini", 0644, false, 0644}, {"fresh.ini", -1, false, 0644},
    };
    for (const auto& c : cases) {
        const QString path = dir.File(QString::fromUtf8(c.name));
        if (c.oldMode >= 0) {
            dir.Write(QString::fromUtf8(c.name), "alt");
            ASSERT_EQ(chmod(QFile::encodeName(path).constData(), mode_t(c.oldMode)), 0);
        }
        WriteFileAtomic(path, "neu", c.privateFile);
        EXPECT_EQ(ReadAll(path), QByteArray("neu"));
        EXPECT_EQ(modeOf(path), c.mode) << c.name;
    }
    // The temporary file is private before its first byte is written.
    QByteArray tempName;
    const int fd = CreateTempBeside(dir.File(QStringLiteral("x.ini")), tempName);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(modeOf(QFile::decodeName(tempName)), 0600u);
    ::close(fd);
    umask(mask);
}

// Data for a file goes into a file of the owner's alone that has no name (or, on a file
// system without unnamed files, a private one under a temporary name), and gets the real
// name only when complete: a new link, or one rename onto a name that is taken, which
// replaces a file or a link there instead of writing through it.
TEST(FileIO, PrivateFilesGetTheirNameWhenComplete)
{
    TTestDir dir;
    const mode_t mask = umask(022);
    const QByteArray data = QByteArray("Mandantendaten ").repeated(1000);
    const struct {
        const char* name;
        const char* before;  // what stands under the name: "", "file" or "link"
    } cases[] = {{"a free name", ""}, {"a file's name", "file"}, {"a link's name", "link"}};
    int round = 0;
    for (const bool unnamed : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(unnamed ? "unnamed files" : "a file system without unnamed files");
            SetUnnamedFilesUsed(unnamed);
            const QString folder = dir.File(QStringLiteral("f%1").arg(++round));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString target = folder + QStringLiteral("/Ziel.dat");
            const QString bait = folder + QStringLiteral("/Köder");
            if (QByteArray(c.before) == "file")
                dir.Write(QStringLiteral("f%1/Ziel.dat").arg(round), "alt");
            if (QByteArray(c.before) == "link") {
                dir.Write(QStringLiteral("f%1/Köder").arg(round), "Köder");
                ASSERT_EQ(::symlink(QFile::encodeName(bait).constData(), QFile::encodeName(target).constData()), 0);
            }
            const QStringList entries =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

            QByteArray tempName;
            const int fd = CreatePrivateFileBeside(target, tempName);
            ASSERT_GE(fd, 0) << strerror(errno);
            EXPECT_EQ(tempName.isEmpty(), unnamed);
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
            if (unnamed) {
                EXPECT_EQ(st.st_nlink, nlink_t(0));
                EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                          entries)
                    << "no name while written";
            }
            ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
            ASSERT_EQ(PutFileInPlace(fd, tempName, target), 0);
            EXPECT_TRUE(tempName.isEmpty());
            ::close(fd);

            ASSERT_EQ(::lstat(QFile::encodeName(target).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
            EXPECT_EQ(st.st_nlink, nlink_t(1)) << "no temporary name is left";
            EXPECT_EQ(ReadAll(target), data);
            if (QByteArray(c.before) == "link") {
                EXPECT_EQ(ReadAll(bait), QByteArray("Köder"));
            }
            QStringList left =
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            left.removeOne(QStringLiteral("Ziel.dat"));
            left.removeOne(QStringLiteral("Köder"));
            EXPECT_EQ(left, QStringList());
        }
    // An unfinished file loses its temporary name again.
    SetUnnamedFilesUsed(false);
    QByteArray tempName;
    const int fd = CreatePrivateFileBeside(dir.File(QStringLiteral("weg.dat")), tempName);
    ASSERT_GE(fd, 0);
    ForgetPrivateFile(fd, tempName);
    EXPECT_TRUE(tempName.isEmpty());
    ::close(fd);
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("weg.dat"))));
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    SetUnnamedFilesUsed(true);
    umask(mask);
}

// USB sticks (exFAT, FAT) have neither unnamed files nor hard links: the private file is
// made under a temporary name and renamed onto its name, a free one or one that is taken,
// and nothing else is left in the folder. The rest of the file layer works there as well.
TEST(FileIO, PrivateFilesGetTheirNameOnUsbSticks)
{
    const QByteArray data = QByteArray("Mandantendaten ").repeated(1000);
    for (const TStickDisk::TKind kind : {TStickDisk::skExFat, TStickDisk::skFat}) {
        SCOPED_TRACE(TStickDisk::Name(kind));
        const TTestDir dir;
        const TStickDisk stick(kind, dir.Path());
        if (!stick.Mounted())
            GTEST_SKIP() << "no " << TStickDisk::Name(kind) << " file system here: " << stick.Why().toStdString();
        SCOPED_TRACE(stick.Driver().toStdString());
        for (const bool taken : {false, true}) {
            SCOPED_TRACE(taken ? "a file's name" : "a free name");
            const QString target = stick.Path() + QStringLiteral("/Ziel.dat");
            if (taken)
                WriteFileAtomic(target, "alt");
            QByteArray tempName;
            const int fd = CreatePrivateFileBeside(target, tempName);
            ASSERT_GE(fd, 0) << strerror(errno);
            EXPECT_FALSE(tempName.isEmpty()) << "no unnamed files here";
            ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), ssize_t(data.size()));
            ASSERT_EQ(::fsync(fd), 0);
            const int error = PutFileInPlace(fd, tempName, target);
            EXPECT_EQ(error, 0) << strerror(error);
            EXPECT_TRUE(tempName.isEmpty());
            ::close(fd);
            EXPECT_TRUE(ReadAll(target) == data) << "the new content is under the name";
            EXPECT_EQ(
                QDir(stick.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                QStringList{QStringLiteral("Ziel.dat")});
            WriteFileAtomic(target, "neu", true);
            EXPECT_EQ(ReadAll(target), QByteArray("neu"));
            ASSERT_TRUE(QFile::remove(target));
        }
    }
}
