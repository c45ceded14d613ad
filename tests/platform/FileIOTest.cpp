#include "platform/FileIO.h"
#include "platform/Exceptions.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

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

// A temporary file is locked while it is written; the next writer into the folder removes
// those of a writer that died (unlocked, ours), never one a live writer holds or a file
// of another pattern.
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
    const QString dead = dir.Write(QStringLiteral(".Daten.fdb.tmp1x2y3z"), QByteArray(1000, 'd'));
    const QString deadOther = dir.Write(QStringLiteral(".Einstellungen.ini.tmpabc"), "e");
    // libzip's file of an archive written under "~<name>.zip.tmp" by a killed backup.
    const QString deadZip = dir.Write(QStringLiteral("~Faktura 2024-03-05 142530 (5.2).zip.tmp.m2Q91n"), "z");
    // The archive itself under that name, empty or whole.
    const QString deadArchive = dir.Write(QStringLiteral("~Faktura 2024-03-05 142530 (5.2).zip.tmp"), "");
    const QStringList kept = {
        dir.Write(QStringLiteral("Notiz.tmp1"), "n"),        dir.Write(QStringLiteral(".Notiz.tmp"), "n"),
        dir.Write(QStringLiteral(".Notiz.tmp_x"), "n"),      dir.Write(QStringLiteral("a.tmp12"), "n"),
        dir.Write(QStringLiteral("a.zip.tmp.m2191n"), "n"),  dir.Write(QStringLiteral("~a.zip.tmp.m2191"), "n"),
        dir.Write(QStringLiteral("~a.zip.tmp.m2_91n"), "n"), dir.Write(QStringLiteral("~a.txt.tmp.m2191n"), "n"),
        dir.Write(QStringLiteral("~.zip.tmp"), "n"),         dir.Write(QStringLiteral("a.zip.tmp"), "n")};
    SetStaleTempFileAge(0);
    WriteFileAtomic(dir.File(QStringLiteral("neu.ini")), "x");
    SetStaleTempFileAge(-1);
    EXPECT_FALSE(QFile::exists(dead));
    EXPECT_FALSE(QFile::exists(deadOther));
    EXPECT_FALSE(QFile::exists(deadZip));
    EXPECT_FALSE(QFile::exists(deadArchive));
    EXPECT_TRUE(QFile::exists(live));
    for (const QString& file : kept)
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
    ::close(fd);
}

// Within one run (a restore writing thousands of files into a folder) each folder is swept
// once, before its first new file: a file left after that waits for the next run.
TEST(FileIO, ARunSweepsEachFolderOnce)
{
    const TTestDir dir;
    const QString other = dir.File(QStringLiteral("Unterordner"));
    ASSERT_TRUE(QDir().mkpath(other));
    const QString early = dir.Write(QStringLiteral(".a.txt.tmpearly"), "e");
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
        late = dir.Write(QStringLiteral(".b.txt.tmplate"), "l");
        lateOther = dir.Write(QStringLiteral("Unterordner/.c.txt.tmplate"), "l");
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
