#include "foundation/MirkZipFile.h"

#include "foundation/MirkColors.h"
#include "platform/FileIO.h"
#include "platform/ImageList.h"
#include "tests/common/FolderWatch.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <zip.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct TToolRun {
    int ExitCode = -1;
    QByteArray Output;
};

TToolRun RunTool(const QString& program, const QStringList& args, const QString& folder = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!folder.isEmpty())
        p.setWorkingDirectory(folder);
    p.start(program, args);
    TToolRun run;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        run.ExitCode = p.exitCode();
    run.Output = p.readAll();
    return run;
}

QByteArray RandomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(size);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char(gen.bounded(256));
    return bytes;
}

// The files below Folder (relative path -> content).
QMap<QString, QByteArray> Tree(const QString& folder)
{
    QMap<QString, QByteArray> tree;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        tree.insert(QDir(folder).relativeFilePath(path), ReadAll(path));
    }
    return tree;
}

QStringList Names(const TMirkZipFile& zip)
{
    QStringList names;
    for (int i = 0; i < zip.FileCount(); ++i)
        names.append(zip.FileName(i));
    return names;
}

// An archive made with libzip itself, entry names stored as raw bytes (no UTF-8 flag
// unless asked for), optionally as a Unix symbolic link.
struct TRawEntry {
    QByteArray Name;
    QByteArray Data;
    bool Utf8Flag = false;
    bool SymLink = false;
};

void MakeRawArchive(const QString& file, const QList<TRawEntry>& entries)
{
    int error = 0;
    zip_t* archive = zip_open(QFile::encodeName(file).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const TRawEntry& e : entries) {
        zip_source_t* source = zip_source_buffer(archive, e.Data.constData(), zip_uint64_t(e.Data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, e.Name.constData(), source, e.Utf8Flag ? ZIP_FL_ENC_UTF_8 : ZIP_FL_ENC_RAW);
        ASSERT_GE(index, 0) << e.Name.toStdString();
        if (e.SymLink)
            zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
    }
    ASSERT_EQ(zip_close(archive), 0);
}

// Writes Size into the uncompressed-size field of every local and central header of the
// archive (little endian): an archive that states a size its data does not have.
QByteArray WithStatedSize(QByteArray bytes, quint32 size)
{
    const auto patch = [&](const char* signature, qsizetype offset) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0 && at + offset + 4 <= bytes.size();
             at = bytes.indexOf(signature, at + 4))
            for (int i = 0; i < 4; ++i)
                bytes[at + offset + i] = char((size >> (8 * i)) & 0xFF);
    };
    patch("PK\x03\x04", 22);
    patch("PK\x01\x02", 24);
    return bytes;
}

// Appends Value to Bytes as a little-endian field of Size bytes.
void PutField(QByteArray& bytes, quint64 value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes.append(char((value >> (8 * i)) & 0xFF));
}

quint32 Crc32(const QByteArray& data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : data) {
        crc ^= quint8(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// An archive written byte by byte: one deflated entry whose headers give its sizes in a
// Zip64 extra field, the uncompressed one as Stated, whatever the data inflate to.
QByteArray Zip64Archive(const QByteArray& name, const QByteArray& content, quint64 stated)
{
    // qCompress: a 4-byte length, then a zlib stream, whose 2-byte header and 4-byte
    // checksum enclose the raw deflate data an archive holds.
    const QByteArray zlib = qCompress(content, 9);
    const QByteArray deflated = zlib.mid(6, zlib.size() - 10);
    QByteArray zip64;
    PutField(zip64, 0x0001, 2);
    PutField(zip64, 16, 2);
    PutField(zip64, stated, 8);
    PutField(zip64, quint64(deflated.size()), 8);
    // From "version needed" to the extra field's length, the same in both headers.
    QByteArray common;
    PutField(common, 45, 2);    // Zip64
    PutField(common, 0, 2);     // flags
    PutField(common, 8, 2);     // deflate
    PutField(common, 0, 2);     // time
    PutField(common, 0x21, 2);  // 1 January 1980
    PutField(common, Crc32(content), 4);
    PutField(common, 0xFFFFFFFFu, 4);  // sizes: in the Zip64 field
    PutField(common, 0xFFFFFFFFu, 4);
    PutField(common, quint64(name.size()), 2);
    PutField(common, quint64(zip64.size()), 2);

    QByteArray bytes;
    PutField(bytes, 0x04034b50, 4);
    bytes += common + name + zip64 + deflated;
    const qsizetype directory = bytes.size();
    PutField(bytes, 0x02014b50, 4);
    PutField(bytes, 45, 2);  // made by: the other platform (host 0), no Unix mode
    bytes += common;
    PutField(bytes, 0, 2);  // comment
    PutField(bytes, 0, 2);  // disk
    PutField(bytes, 0, 2);  // internal attributes
    PutField(bytes, 0, 4);  // external attributes
    PutField(bytes, 0, 4);  // offset of the local header
    bytes += name + zip64;
    const qsizetype directorySize = bytes.size() - directory;
    PutField(bytes, 0x06054b50, 4);
    PutField(bytes, 0, 4);  // disks
    PutField(bytes, 1, 2);
    PutField(bytes, 1, 2);
    PutField(bytes, quint64(directorySize), 4);
    PutField(bytes, quint64(directory), 4);
    PutField(bytes, 0, 2);
    return bytes;
}

// The permission bits of a file.
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Unnamed files (O_TMPFILE) used where the file system has them, or not, for one test.
class TUnnamedFiles {
public:
    explicit TUnnamedFiles(bool used) { SetUnnamedFilesUsed(used); }
    ~TUnnamedFiles() { SetUnnamedFilesUsed(true); }
    TUnnamedFiles(const TUnnamedFiles&) = delete;
    TUnnamedFiles& operator=(const TUnnamedFiles&) = delete;
};

// Sets the umask for one test.
class UmaskScope {
public:
    explicit UmaskScope(mode_t mask) : FOld(::umask(mask)) {}
    ~UmaskScope() { ::umask(FOld); }
    UmaskScope(const UmaskScope&) = delete;
    UmaskScope& operator=(const UmaskScope&) = delete;

private:
    mode_t FOld;
};

}  // namespace

TEST(MirkZipFile, NamesWithBackslashesNameTheSameEntry)
{
    EXPECT_EQ(TMirkZipFile::ToZipName(QStringLiteral("Mandant 1\\Daten\\a.txt")),
              QStringLiteral("Mandant 1/Daten/a.txt"));
    EXPECT_EQ(TMirkZipFile::ToWinName(QStringLiteral("Mandant 1/Daten/a.txt")),
              QStringLiteral("Mandant 1\\Daten\\a.txt"));

    const TTestDir dir;
    const QString source = dir.Write(QStringLiteral("x/a.txt"), "Inhalt");
    TMirkZipFile zip;
    zip.Open(dir.File(QStringLiteral("t.zip")), zmWrite);
    zip.Add(source, QStringLiteral("Mandant 1\\Daten\\a.txt"));
    EXPECT_EQ(Names(zip), QStringList{QStringLiteral("Mandant 1/Daten/a.txt")});
    EXPECT_TRUE(zip.ZippedFilesExists(QStringLiteral("Mandant 1\\Daten\\a.txt")));
    EXPECT_TRUE(zip.ZippedFilesExists(QStringLiteral("Mandant 1/Daten/a.txt")));
    EXPECT_FALSE(zip.ZippedFilesExists(QStringLiteral("mandant 1/daten/a.txt")));
    EXPECT_EQ(zip.GetFileNameWin(0), QStringLiteral("Mandant 1\\Daten\\a.txt"));
    EXPECT_THROW(zip.Add(source, QStringLiteral("Mandant 1/Daten/a.txt")), EZipException) << "one entry per name";
    zip.Close();
    EXPECT_EQ(zip.ZipFileName(), dir.File(QStringLiteral("t.zip")));
    EXPECT_FALSE(zip.IsPasswordProteced(QStringLiteral("Mandant 1/Daten/a.txt")));
    EXPECT_TRUE(zip.IsFilePasswordValid(QStringLiteral("irgendwas"), QStringLiteral("falsch")));
}

// Files, bytes and streams (small and large) in both methods come back whole, here and
// in unzip; names with umlauts read right in unzip.
TEST(MirkZipFile, RoundTripThroughThisClassAndUnzip)
{
    const TTestDir dir;
    const QByteArray text = QByteArray("Zeile mit Text\r\n").repeated(5000);
    const QByteArray large = RandomBytes(3 * 1024 * 1024 + 17);
    const QString file = dir.Write(QStringLiteral("src/Daten.fdb"), large);
    const QString zipName = dir.File(QStringLiteral("Sicherung.zip"));

    TMirkZipFile zip;
    zip.Open(zipName, zmWrite);
    zip.Add(file, QStringLiteral("Mandant 1\\Daten.fdb"), zcDeflate);
    zip.Add(file);  // under its own name
    zip.Add(text, QString::fromUtf8("Mandant 1\\Übersicht ä.txt"), zcStored);
    QBuffer small;
    small.setData(text);
    small.open(QIODevice::ReadOnly);
    small.seek(16);  // from the current position on
    zip.Add(small, QStringLiteral("klein.txt"));
    QBuffer big;
    big.setData(large);
    big.open(QIODevice::ReadOnly);
    zip.Add(big, QStringLiteral("gross.bin"), zcStored);
    zip.Add(QByteArray(), QStringLiteral("leer.txt"));
    zip.Close();
    EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Sicherung.zip")})
        << "no temporary file is left";

    EXPECT_TRUE(TMirkZipFile::IsValid(zipName));
    const TToolRun test = RunTool(QStringLiteral("unzip"), {QStringLiteral("-t"), zipName});
    EXPECT_EQ(test.ExitCode, 0) << test.Output.toStdString();
    const QString out = dir.File(QStringLiteral("unzip"));
    QDir().mkpath(out);
    const TToolRun unzip = RunTool(QStringLiteral("unzip"), {QStringLiteral("-q"), zipName, QStringLiteral("-d"), out});
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Output.toStdString();
    const QMap<QString, QByteArray> expected{{QStringLiteral("Mandant 1/Daten.fdb"), large},
                                             {QStringLiteral("Daten.fdb"), large},
                                             {QString::fromUtf8("Mandant 1/Übersicht ä.txt"), text},
                                             {QStringLiteral("klein.txt"), text.mid(16)},
                                             {QStringLiteral("gross.bin"), large},
                                             {QStringLiteral("leer.txt"), QByteArray()}};
    EXPECT_EQ(Tree(out), expected);

    zip.Open(zipName, zmRead);
    EXPECT_EQ(zip.FileCount(), 6);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        dest.write("vorher");
        ASSERT_TRUE(zip.ExtractToStream(it.key(), dest)) << it.key().toStdString();
        EXPECT_EQ(dest.data(), "vorher" + it.value()) << it.key().toStdString();
        EXPECT_EQ(zip.UncompressedSize(zip.IndexOf(it.key())), it.value().size());
    }
    QBuffer untouched;
    untouched.open(QIODevice::WriteOnly);
    EXPECT_FALSE(zip.ExtractToStream(QStringLiteral("fehlt.txt"), untouched));
    EXPECT_TRUE(untouched.data().isEmpty());
    EXPECT_THROW(zip.Add(text, QStringLiteral("neu.txt")), EZipException) << "read mode";

    const QString back = dir.File(QStringLiteral("back"));
    zip.ExtractAll(back);
    EXPECT_EQ(Tree(back), expected);
    zip.Extract(QStringLiteral("Mandant 1\\Daten.fdb"), dir.File(QStringLiteral("flach")), false);
    EXPECT_EQ(ReadAll(dir.File(QStringLiteral("flach/Daten.fdb"))), large);
    zip.Close();

    // Read-write adds to the archive and keeps what it held.
    zip.Open(zipName, zmReadWrite);
    zip.Add(QByteArray("dazu"), QStringLiteral("Mandant 2/neu.txt"));
    zip.Close();
    zip.Open(zipName, zmRead);
    EXPECT_EQ(zip.FileCount(), 7);
    EXPECT_TRUE(zip.ZippedFilesExists(QStringLiteral("Mandant 1/Daten.fdb")));
}

TEST(MirkZipFile, AddDirStoresRelativePaths)
{
    const TTestDir dir;
    const QString root = dir.File(QStringLiteral("T"));
    dir.Write(QStringLiteral("T/a.fdb"), "Datenbank");
    dir.Write(QStringLiteral("T/sub/b.ini"), "[Settings]");
    dir.Write(QStringLiteral("T/sub/deeper/c.INI"), "x");
    QDir().mkpath(root + QStringLiteral("/leer"));

    const struct {
        const char* destDir;
        const char* mask;
        QStringList entries;
    } cases[] = {
        {"Mandant 1", "*.*", {"Mandant 1/a.fdb", "Mandant 1/sub/b.ini", "Mandant 1/sub/deeper/c.INI"}},
        {"", "*.*", {"a.fdb", "sub/b.ini", "sub/deeper/c.INI"}},
        {"Sicherung\\Mandant 1", "*.ini", {"Sicherung/Mandant 1/sub/b.ini", "Sicherung/Mandant 1/sub/deeper/c.INI"}},
        {"SettingsProg",
         "*.fdb;*.ini",
         {"SettingsProg/a.fdb", "SettingsProg/sub/b.ini", "SettingsProg/sub/deeper/c.INI"}},
    };
    for (const auto& c : cases) {
        const QString zipName = dir.File(QStringLiteral("t.zip"));
        TMirkZipFile zip;
        zip.Open(zipName, zmWrite);
        zip.AddDir(root + QStringLiteral("/"), QString::fromUtf8(c.destDir), QString::fromUtf8(c.mask));
        QStringList names = Names(zip);
        names.sort();
        EXPECT_EQ(names, c.entries) << c.destDir << " " << c.mask;
        zip.Close();
        EXPECT_EQ(RunTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), zipName}).ExitCode, 0);
    }
}

// A relative folder keeps its tree: two files of one name in different subfolders too.
TEST(MirkZipFile, AddDirOfARelativeFolderKeepsItsSubfolders)
{
    const TTestDir dir;
    dir.Write(QStringLiteral("Mandant/a.fdb"), "Datenbank");
    dir.Write(QStringLiteral("Mandant/2023/Rechnung.txt"), "2023");
    dir.Write(QStringLiteral("Mandant/2024/Rechnung.txt"), "2024");
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.Path()));
    const QStringList expected{QStringLiteral("Mandant 1/2023/Rechnung.txt"),
                               QStringLiteral("Mandant 1/2024/Rechnung.txt"), QStringLiteral("Mandant 1/a.fdb")};
    for (const QString& path :
         {QStringLiteral("Mandant"), QStringLiteral("./Mandant/"), QStringLiteral("x/../Mandant")}) {
        TMirkZipFile zip;
        zip.Open(dir.File(QStringLiteral("r.zip")), zmWrite);
        zip.AddDir(path, QStringLiteral("Mandant 1"), QStringLiteral("*"));
        QStringList names = Names(zip);
        names.sort();
        EXPECT_EQ(names, expected) << path.toStdString();
        zip.Close();
    }
    QDir::setCurrent(before);
}

// An entry is read to the size the archive states and no further: data that goes on
// after it (a deflate bomb under a small size) or ends before it is the archive's damage.
TEST(MirkZipFile, EntriesAreReadToTheirStatedSizeExactly)
{
    const TTestDir dir;
    const QByteArray content(64 * 1024, 'A');  // deflates to a few hundred bytes
    const QString made = dir.File(QStringLiteral("echt.zip"));
    {
        TMirkZipFile zip;
        zip.Open(made, zmWrite);
        zip.Add(content, QStringLiteral("Mandant 1/Daten.fdb"), zcDeflate);
        zip.Close();
    }
    const struct {
        const char* name;
        quint32 stated;
    } cases[] = {{"more data than stated", 1024}, {"less data than stated", 128 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zipName = dir.Write(QStringLiteral("falsch.zip"), WithStatedSize(ReadAll(made), c.stated));
        TMirkZipFile zip;
        zip.Open(zipName, zmRead);
        ASSERT_EQ(zip.UncompressedSize(0), c.stated);

        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        const QString message =
            MessageOf<EZipException>([&] { zip.ExtractToStream(QStringLiteral("Mandant 1/Daten.fdb"), dest); });
        EXPECT_TRUE(message.contains(QStringLiteral("beschädigt"))) << message.toStdString();
        EXPECT_LE(dest.data().size(), qsizetype(c.stated));

        const QString out = dir.File(QStringLiteral("out"));
        EXPECT_THROW(zip.ExtractAll(out), EZipException);
        EXPECT_THROW(zip.Extract(0, out, false), EZipException);
        EXPECT_TRUE(Tree(out).isEmpty()) << "no file, no temporary file";
    }
}

// Restored files get the mode the archive stores for them, never more than the umask
// lets the user's own files have; an entry without Unix attributes (of a Windows tool)
// holds tenant data like any other and is the user's alone.
TEST(MirkZipFile, ExtractedFilesGetTheStoredModeWithinTheUmask)
{
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("m.zip"));
    const struct {
        const char* name;
        mode_t stored;
        mode_t expected;  // under the umask 027
    } cases[] = {
        {"privat.fdb", 0600, 0600},  {"gruppe.txt", 0640, 0640},   {"alle.txt", 0666, 0640},
        {"programm.sh", 0755, 0750}, {"nurlesen.txt", 0400, 0400},
    };
    {
        TMirkZipFile zip;
        zip.Open(zipName, zmWrite);
        for (const auto& c : cases) {
            const QString file = dir.Write(QStringLiteral("src/") + QString::fromUtf8(c.name), "x");
            ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), c.stored), 0);
            zip.Add(file, QString::fromUtf8(c.name));
        }
        zip.Close();
    }
    {
        // An entry of a Windows tool: no Unix attributes.
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(zipName).constData(), 0, &error);
        ASSERT_NE(archive, nullptr);
        zip_source_t* source = zip_source_buffer(archive, "w", 1, 0);
        const zip_int64_t index = zip_file_add(archive, "windows.txt", source, 0);
        ASSERT_GE(index, 0);
        zip_file_set_external_attributes(archive, zip_uint64_t(index), 0, ZIP_OPSYS_DOS, 0x20);
        ASSERT_EQ(zip_close(archive), 0);
    }
    const UmaskScope umask(027);
    const QString out = dir.File(QStringLiteral("out"));
    TMirkZipFile zip;
    zip.Open(zipName, zmRead);
    zip.ExtractAll(out);
    for (const auto& c : cases)
        EXPECT_EQ(ModeOf(out + u'/' + QString::fromUtf8(c.name)), c.expected) << c.name;
    EXPECT_EQ(ModeOf(out + QStringLiteral("/windows.txt")), mode_t(0600));
    zip.Extract(QStringLiteral("alle.txt"), dir.File(QStringLiteral("einzeln")), false);
    EXPECT_EQ(ModeOf(dir.File(QStringLiteral("einzeln/alle.txt"))), mode_t(0640));
}

// Archives hold tenant data: a new archive is its owner's alone once written, whatever the
// umask, and has no name before; a failed first write leaves no file behind.
TEST(MirkZipFile, NewArchivesAreReadableByTheirOwnerAlone)
{
    const UmaskScope umask(022);
    const TTestDir dir;
    const QString source = dir.Write(QStringLiteral("daten.txt"), QByteArray("Daten ").repeated(1000));
    for (const TZipMode mode : {zmWrite, zmReadWrite}) {
        const QString zipName = dir.File(QStringLiteral("neu.zip"));
        QFile::remove(zipName);
        TMirkZipFile zip;
        zip.Open(zipName, mode);
        EXPECT_FALSE(QFileInfo::exists(zipName)) << "nothing under the name before Close";
        zip.Add(source, QStringLiteral("daten.txt"));
        zip.Close();
        EXPECT_EQ(ModeOf(zipName), mode_t(0600));
        EXPECT_TRUE(TMirkZipFile::IsValid(zipName));
    }
    const QString empty = dir.File(QStringLiteral("leer.zip"));
    {
        TMirkZipFile zip;
        zip.Open(empty, zmWrite);
        zip.Close();
    }
    EXPECT_EQ(ModeOf(empty), mode_t(0600));
    EXPECT_TRUE(TMirkZipFile::IsValid(empty));

    const QString failed = dir.File(QStringLiteral("fehlschlag.zip"));
    const QString gone = dir.Write(QStringLiteral("weg.txt"), "gleich weg");
    TMirkZipFile zip;
    zip.Open(failed, zmWrite);
    zip.Add(gone, QStringLiteral("weg.txt"));
    QFile::remove(gone);
    EXPECT_THROW(zip.Close(), EZipException);
    EXPECT_FALSE(QFileInfo::exists(failed));
}

// A size beyond the signed 64-bit range (a forged Zip64 field) is the archive's damage:
// no caller's size limit may take it for a negative number, and nothing of the entry is
// read. The true size in the same field reads as ever.
TEST(MirkZipFile, StatedSizesBeyondTheSignedRangeAreDamage)
{
    const TTestDir dir;
    const QByteArray content(1024 * 1024, '\0');  // deflates to about a kilobyte
    const QString name = QStringLiteral("Bilder/Logo.png");
    const struct {
        const char* name;
        quint64 stated;
        bool damaged;
    } cases[] = {
        {"the true size", quint64(content.size()), false},
        {"2^63", quint64(1) << 63, true},
        {"2^64 - 256", ~quint64(0) - 255, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zipName = dir.Write(QStringLiteral("zip64.zip"), Zip64Archive(name.toUtf8(), content, c.stated));
        TMirkZipFile zip;
        zip.Open(zipName, zmRead);
        QBuffer dest;
        dest.open(QIODevice::WriteOnly);
        if (!c.damaged) {
            EXPECT_EQ(zip.UncompressedSize(0), content.size());
            zip.ExtractToStream(0, dest);
            EXPECT_EQ(dest.data(), content);
            continue;
        }
        const QString message = MessageOf<EZipException>([&] { zip.UncompressedSize(0); });
        EXPECT_TRUE(message.contains(QStringLiteral("beschädigt"))) << message.toStdString();
        EXPECT_THROW(zip.ExtractToStream(0, dest), EZipException);
        EXPECT_TRUE(dest.data().isEmpty()) << dest.data().size() << " bytes read";
        QImage picture;
        EXPECT_THROW(zip.GraphicFromZip(name, picture), EZipException);
        const QString out = dir.File(QStringLiteral("out"));
        EXPECT_THROW(zip.ExtractAll(out), EZipException);
        EXPECT_TRUE(Tree(out).isEmpty());
    }
}

// Extracted files are private while they are written, whatever mode they get when
// complete: another account that opened one early would keep reading it through its
// descriptor. The watch looks at each new file the moment it appears.
TEST(MirkZipFile, ExtractedFilesArePrivateWhileWritten)
{
    const UmaskScope umask(022);
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("gross.zip"));
    {
        TMirkZipFile zip;
        zip.Open(zipName, zmWrite);
        zip.Add(QByteArray(64 * 1024 * 1024, '\0'), QStringLiteral("Daten.fdb"));  // stored private
        zip.Close();
    }
    const QString out = dir.File(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    TMirkZipFile zip;
    zip.Open(zipName, zmRead);
    QMap<QString, mode_t> seen;
    {
        TFolderWatch watch(out);
        zip.ExtractAll(out);
        seen = watch.Seen();
    }
    EXPECT_FALSE(seen.isEmpty()) << "the temporary file was seen";
    for (auto it = seen.cbegin(); it != seen.cend(); ++it)
        EXPECT_EQ(it.value(), mode_t(0600)) << it.key().toStdString();
    EXPECT_EQ(ModeOf(out + QStringLiteral("/Daten.fdb")), mode_t(0600));
}

// In a folder others may write (a shared backup folder), a name another account planted
// beforehand, a file open to all or a link to one, is never written through: the archive
// is the user's alone and the link's target stays as it was.
TEST(MirkZipFile, PlantedNamesAreNeverWrittenThrough)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs a second account";
    const UmaskScope umask(022);
    const TTestDir dir;
    const QString shared = dir.File(QStringLiteral("Gemeinsam"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    LetOtherUserReach(shared);
    const QString source = dir.Write(QStringLiteral("daten.txt"), "Mandantendaten");
    const QString zipName = shared + QStringLiteral("/Sicherung.zip");
    const QString bait = shared + QStringLiteral("/Köder");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link to a file open to all" : "a file open to all");
        const QByteArray planted = RunAsOtherUser([&] {
            const int fd = ::open(QFile::encodeName(link ? bait : zipName).constData(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0 || ::fchmod(fd, 0666) != 0)
                return QByteArray("nicht angelegt");
            ::close(fd);
            if (link && ::symlink(QFile::encodeName(bait).constData(), QFile::encodeName(zipName).constData()) != 0)
                return QByteArray("keine Verknüpfung");
            return QByteArray("angelegt");
        });
        ASSERT_EQ(planted, QByteArray("angelegt"));
        QMap<QString, mode_t> seen;
        {
            TFolderWatch watch(shared);
            TMirkZipFile zip;
            zip.Open(zipName, zmWrite);
            zip.Add(source, QStringLiteral("daten.txt"));
            try {
                zip.Close();
            } catch (const EZipException&) {
                // Refusing the name is as good as not writing through it.
            }
            seen = watch.Seen();
        }
        for (auto it = seen.cbegin(); it != seen.cend(); ++it)
            EXPECT_EQ(it.value(), mode_t(0600)) << it.key().toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(zipName).constData(), &st), 0);
        if (st.st_uid == ::geteuid()) {
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
        }
        if (link) {
            EXPECT_EQ(ReadAll(bait), QByteArray());
        }
        QFile::remove(zipName);
        QFile::remove(bait);
    }
}

// A backup folder every account may write and rename in (0777 without the sticky bit, a
// shared folder on a file server): another account that takes the name of every empty file
// the writer makes, replaces every new folder by a link to its own and opens every new file
// at once gets no byte of the archive, which is complete and the user's alone afterwards.
TEST(MirkZipFile, AnotherAccountInTheFolderGetsNothingOfTheArchive)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs a second account";
    const UmaskScope umask(022);
    const TTestDir dir;
    const QByteArray large = RandomBytes(4 * 1024 * 1024);
    const QByteArray streamed = RandomBytes(2 * 1024 * 1024 + 5);  // beyond what is kept in memory
    const QString source = dir.Write(QStringLiteral("Quelle/Daten.fdb"), large);
    const QMap<QString, QByteArray> added{{QStringLiteral("Mandant 1/Daten.fdb"), large},
                                          {QStringLiteral("Mandant 1/Strom.bin"), streamed},
                                          {QStringLiteral("Mandant 1/Backup.ini"), "[Tenant]\r\nName=Zeta\r\n"}};
    const QMap<QString, QByteArray> before{{QStringLiteral("alt.txt"), QByteArray("vorher ").repeated(1000)}};
    const struct {
        const char* name;
        TZipMode mode;
        bool existing;  // an archive of the user's stands under the name already
        bool entries;   // entries are added
    } cases[] = {
        {"a new archive", zmWrite, false, true},
        {"an archive of the user's replaced", zmWrite, true, true},
        {"a new archive to add to", zmReadWrite, false, true},
        {"an archive of the user's added to", zmReadWrite, true, true},
        {"a new archive without entries", zmWrite, false, false},
    };
    int round = 0;
    for (const bool unnamed : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(unnamed ? "unnamed files" : "a file system without unnamed files");
            const TUnnamedFiles files(unnamed);
            const QString shared = dir.File(QStringLiteral("Gemeinsam%1").arg(++round));
            ASSERT_TRUE(QDir().mkpath(shared));
            ASSERT_EQ(::chmod(Native(shared).constData(), 0777), 0);
            LetOtherUserReach(shared);
            const QString zipName = shared + QStringLiteral("/Sicherung.zip");
            if (c.existing) {
                TMirkZipFile zip;
                zip.Open(zipName, zmWrite);
                for (auto it = before.cbegin(); it != before.cend(); ++it)
                    zip.Add(it.value(), it.key());
                zip.Close();
            }
            QMap<QString, QByteArray> expected = c.entries ? added : QMap<QString, QByteArray>();
            if (c.existing && c.mode == zmReadWrite)
                expected.insert(before);

            TFolderIntruder intruder(shared);
            {
                TMirkZipFile zip;
                zip.Open(zipName, c.mode);
                // Whatever the writer made at Open is the other account's before the data come.
                ASSERT_TRUE(intruder.Settle());
                if (c.entries) {
                    zip.Add(source, QStringLiteral("Mandant 1/Daten.fdb"), zcStored);
                    QBuffer stream;
                    stream.setData(streamed);
                    stream.open(QIODevice::ReadOnly);
                    zip.Add(stream, QStringLiteral("Mandant 1/Strom.bin"));
                    zip.Add(added.value(QStringLiteral("Mandant 1/Backup.ini")),
                            QStringLiteral("Mandant 1/Backup.ini"));
                    ASSERT_TRUE(intruder.Settle());
                }
                zip.Close();
            }
            const TFolderIntruder::TResult got = intruder.Stop();
            ASSERT_EQ(got.Failure, QString());
            EXPECT_FALSE(got.Seen.isEmpty()) << "the other account saw the archive's files";
            EXPECT_EQ(got.BytesRead, 0) << got.Read.join(QStringLiteral(", ")).toStdString();
            EXPECT_EQ(got.Received, QStringList()) << "nothing went into a folder of the other account";

            struct stat st {};
            ASSERT_EQ(::lstat(Native(zipName).constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
            const bool valid = TMirkZipFile::IsValid(zipName);
            EXPECT_TRUE(valid);
            if (!valid)
                continue;
            TMirkZipFile zip;
            zip.Open(zipName, zmRead);
            QMap<QString, QByteArray> held;
            for (int i = 0; i < zip.FileCount(); ++i) {
                QBuffer data;
                data.open(QIODevice::WriteOnly);
                zip.ExtractToStream(i, data);
                held.insert(zip.FileName(i), data.data());
            }
            zip.Close();
            EXPECT_TRUE(held == expected) << QStringList(held.keys()).join(QStringLiteral(", ")).toStdString();
            // Every file of the user's there is private; with unnamed files none but the archive
            // holds data (no temporary file was left), else the other account may have moved
            // one away before the writer let go of its name.
            for (const QString& name : QDir(shared).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                struct stat other {};
                if (::lstat(Native(shared + u'/' + name).constData(), &other) != 0 || other.st_uid != ::geteuid())
                    continue;
                EXPECT_EQ(other.st_mode & 077, mode_t(0)) << name.toStdString();
                if (unnamed && name != QStringLiteral("Sicherung.zip")) {
                    EXPECT_EQ(other.st_size, 0) << name.toStdString();
                }
            }
        }
}

// The entries of the archive (name -> content).
QMap<QString, QByteArray> Entries(const QString& zipName)
{
    QMap<QString, QByteArray> held;
    TMirkZipFile zip;
    zip.Open(zipName, zmRead);
    for (int i = 0; i < zip.FileCount(); ++i) {
        QBuffer data;
        data.open(QIODevice::WriteOnly);
        zip.ExtractToStream(i, data);
        held.insert(zip.FileName(i), data.data());
    }
    return held;
}

// The cases of writing an archive: a new one, one replaced, one added to.
struct TWriteCase {
    const char* name;
    TZipMode mode;
    bool existing;  // an archive stands under the name already
};
constexpr TWriteCase WriteCases[] = {
    {"a new archive", zmWrite, false},
    {"an archive replaced", zmWrite, true},
    {"a new archive to add to", zmReadWrite, false},
    {"an archive added to", zmReadWrite, true},
};

// USB sticks (exFAT, FAT) and many network shares have neither hard links nor unnamed
// files: there the archive is written under a temporary name of its own and renamed onto
// its name when complete, whether that is free or held by the old archive.
void WriteArchivesOnStick(TStickDisk::TKind kind)
{
    const TTestDir dir;
    const TStickDisk stick(kind, dir.Path());
    if (!stick.Mounted())
        GTEST_SKIP() << "no " << TStickDisk::Name(kind) << " file system here: " << stick.Why().toStdString();
    // fusefat (0.1a) refuses some of libzip's writes with EPERM, also when libzip writes an
    // archive on its own; the kernel's driver does not.
    if (stick.Driver() == QStringLiteral("fusefat"))
        GTEST_SKIP() << "FAT only through fusefat here, which fails libzip's own archive writes";
    SCOPED_TRACE(stick.Driver().toStdString());
    const QByteArray large = RandomBytes(3 * 1024 * 1024);
    const QByteArray streamed = RandomBytes(2 * 1024 * 1024 + 5);  // beyond what is kept in memory
    const QString source = dir.Write(QStringLiteral("Quelle/Daten.fdb"), large);
    const QString old = dir.File(QStringLiteral("alt.zip"));
    {
        TMirkZipFile zip;
        zip.Open(old, zmWrite);
        zip.Add(QByteArray("vorher ").repeated(1000), QStringLiteral("alt.txt"));
        zip.Close();
    }
    const QMap<QString, QByteArray> before = Entries(old);
    const QMap<QString, QByteArray> added{{QStringLiteral("Mandant 1/Daten.fdb"), large},
                                          {QStringLiteral("Mandant 1/Strom.bin"), streamed},
                                          {QStringLiteral("Mandant 1/Backup.ini"), "[Tenant]\r\nName=Zeta\r\n"}};
    for (const TWriteCase& c : WriteCases) {
        SCOPED_TRACE(c.name);
        const QString zipName = stick.Path() + QStringLiteral("/Sicherung.zip");
        if (c.existing) {
            ASSERT_TRUE(QFile::copy(old, zipName));
        }
        {
            TMirkZipFile zip;
            zip.Open(zipName, c.mode);
            zip.Add(source, QStringLiteral("Mandant 1/Daten.fdb"), zcStored);
            QBuffer stream;
            stream.setData(streamed);
            stream.open(QIODevice::ReadOnly);
            zip.Add(stream, QStringLiteral("Mandant 1/Strom.bin"));
            zip.Add(added.value(QStringLiteral("Mandant 1/Backup.ini")), QStringLiteral("Mandant 1/Backup.ini"));
            EXPECT_NO_THROW(zip.Close());
        }
        QMap<QString, QByteArray> expected = added;
        if (c.existing && c.mode == zmReadWrite)
            expected.insert(before);
        ASSERT_TRUE(TMirkZipFile::IsValid(zipName));
        EXPECT_TRUE(Entries(zipName) == expected);
        EXPECT_EQ(QDir(stick.Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("Sicherung.zip")})
            << "no temporary file is left";
        ASSERT_TRUE(QFile::remove(zipName));
    }
}

TEST(MirkZipFile, ArchivesOnExFatSticks)
{
    WriteArchivesOnStick(TStickDisk::skExFat);
}

TEST(MirkZipFile, ArchivesOnFatSticks)
{
    WriteArchivesOnStick(TStickDisk::skFat);
}

// The writing of an archive killed (kill -9, a crash, a power loss) half way through, by
// the child program ZipWriterChild in each case of writing, in a local folder (with and
// without unnamed files) and on a USB stick: nothing appears under a new archive's name,
// and an archive that stood there stays byte for byte as it was. Only temporary files of
// the program's own may be left in the folder, which later writers sweep away.
TEST(MirkZipFile, AKilledWriterLeavesTheNameAsItWas)
{
    const TTestDir dir;
    const QByteArray large = RandomBytes(8 * 1024 * 1024);
    const QString data = dir.Write(QStringLiteral("Daten.fdb"), large);
    QByteArray old;
    {
        const QString made = dir.File(QStringLiteral("alt.zip"));
        TMirkZipFile zip;
        zip.Open(made, zmWrite);
        zip.Add(QByteArray("vorher ").repeated(1000), QStringLiteral("alt.txt"));
        zip.Close();
        old = ReadAll(made);
    }
    const struct {
        const char* name;
        bool stick;
        bool named;
    } places[] = {
        {"a local folder", false, false},
        {"a local folder without unnamed files", false, true},
        {"an exFAT stick", true, true},
    };
    int round = 0;
    for (const auto& place : places) {
        SCOPED_TRACE(place.name);
        const TTestDir disk;
        std::unique_ptr<TStickDisk> stick;
        QString folder = disk.Path();
        if (place.stick) {
            stick = std::make_unique<TStickDisk>(TStickDisk::skExFat, disk.Path());
            if (!stick->Mounted()) {
                ADD_FAILURE() << "no exFAT file system here: " << stick->Why().toStdString();
                continue;
            }
            folder = stick->Path();
        }
        for (const TWriteCase& c : WriteCases) {
            SCOPED_TRACE(c.name);
            const QString zipName = folder + QStringLiteral("/Sicherung.zip");
            if (c.existing) {
                QFile file(zipName);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::NewOnly));
                ASSERT_EQ(file.write(old), old.size());
            }
            const QString pipe = dir.File(QStringLiteral("warten%1").arg(++round));
            QStringList args{zipName, c.mode == zmReadWrite ? QStringLiteral("add") : QStringLiteral("write"), data,
                             pipe};
            if (place.named)
                args.append(QStringLiteral("named"));
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QStringLiteral(ZIP_WRITER_CHILD), args);
            ASSERT_TRUE(child.waitForStarted());
            while (!child.canReadLine() && child.waitForReadyRead(120000)) {
            }
            ASSERT_EQ(child.readLine(), QByteArray("bereit\n"));
            // The child's Close opens the pipe for reading once the data file's entry is written.
            auto opened = std::async(std::launch::async, [&] { return ::open(Native(pipe).constData(), O_WRONLY); });
            if (opened.wait_for(std::chrono::minutes(2)) != std::future_status::ready) {
                ADD_FAILURE() << "the child never came to the pipe";
                ::close(::open(Native(pipe).constData(), O_RDONLY | O_NONBLOCK));
            }
            const int writer = opened.get();
            ASSERT_GE(writer, 0);
            // Half written: the child holds a file in the archive's folder with the data in it.
            qint64 written = 0;
            const QString fds = QStringLiteral("/proc/%1/fd/").arg(child.processId());
            for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
                char target[4096];
                const ssize_t n = ::readlink(Native(fds + fd).constData(), target, sizeof target - 1);
                struct stat st {};
                if (n > 0 && QFile::decodeName(QByteArray(target, n)).startsWith(folder + u'/') &&
                    ::stat(Native(fds + fd).constData(), &st) == 0)
                    written = std::max(written, qint64(st.st_size));
            }
            EXPECT_GE(written, large.size() - 65536) << "the archive was being written";
            ::kill(pid_t(child.processId()), SIGKILL);
            ASSERT_TRUE(child.waitForFinished(120000));
            ::close(writer);
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

            if (c.existing) {
                EXPECT_TRUE(ReadAll(zipName) == old) << "the old archive is whole";
            } else {
                EXPECT_FALSE(QFileInfo::exists(zipName)) << "nothing under the new archive's name";
            }
            for (const QString& name :
                 QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
                if (name != QStringLiteral("Sicherung.zip")) {
                    EXPECT_TRUE(name.startsWith(QStringLiteral(".Sicherung.zip.tmp.sorvik."))) << name.toStdString();
                }
                QFile::remove(folder + u'/' + name);
            }
        }
    }
}

// An archive added to keeps the mode its owner gave it when that is the user; one of
// another account becomes the user's alone.
TEST(MirkZipFile, AnArchiveAddedToKeepsTheUsersOwnMode)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs a second account";
    const UmaskScope umask(022);
    const TTestDir dir;
    const QString shared = dir.File(QStringLiteral("Gemeinsam"));
    ASSERT_TRUE(QDir().mkpath(shared));
    ASSERT_EQ(::chmod(Native(shared).constData(), 0777), 0);
    LetOtherUserReach(shared);
    QByteArray archive;
    {
        const QString made = dir.File(QStringLiteral("vorlage.zip"));
        TMirkZipFile zip;
        zip.Open(made, zmWrite);
        zip.Add(QByteArray("vorher"), QStringLiteral("alt.txt"));
        zip.Close();
        archive = ReadAll(made);
    }
    const struct {
        const char* name;
        bool others;  // another account's archive
        mode_t before;
        mode_t after;
    } cases[] = {{"the user's, open to read", false, 0644, 0644},
                 {"the user's, private", false, 0600, 0600},
                 {"another account's, open to all", true, 0666, 0600}};
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString zipName = shared + QStringLiteral("/Archiv%1.zip").arg(++round);
        const auto make = [&] {
            QFile file(zipName);
            if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(archive) != archive.size())
                return QByteArray("nicht angelegt");
            file.close();
            return ::chmod(Native(zipName).constData(), c.before) == 0 ? QByteArray("angelegt")
                                                                       : QByteArray("kein Modus");
        };
        ASSERT_EQ(c.others ? RunAsOtherUser(make) : make(), QByteArray("angelegt"));
        TMirkZipFile zip;
        zip.Open(zipName, zmReadWrite);
        zip.Add(QByteArray("dazu"), QStringLiteral("neu.txt"));
        zip.Close();
        struct stat st {};
        ASSERT_EQ(::lstat(Native(zipName).constData(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 07777, c.after);
        zip.Open(zipName, zmRead);
        EXPECT_EQ(Names(zip), (QStringList{QStringLiteral("alt.txt"), QStringLiteral("neu.txt")}));
        zip.Close();
    }
}

TEST(MirkZipFile, ReadsArchivesOfZip)
{
    const TTestDir dir;
    dir.Write(QStringLiteral("T/Mandant 1/Daten.fdb"), RandomBytes(200000));
    dir.Write(QString::fromUtf8("T/Mandant 1/Grüße.txt"), "Hallo");
    dir.Write(QStringLiteral("T/Backup.ini"), QByteArray("[Tenant]\r\n").repeated(1000));
    const QString zipName = dir.File(QStringLiteral("z.zip"));
    const TToolRun made = RunTool(QStringLiteral("zip"), {QStringLiteral("-qr"), zipName, QStringLiteral(".")},
                                  dir.File(QStringLiteral("T")));
    ASSERT_EQ(made.ExitCode, 0) << made.Output.toStdString();

    TMirkZipFile zip;
    zip.Open(zipName, zmRead);
    EXPECT_TRUE(zip.ZippedFilesExists(QString::fromUtf8("Mandant 1\\Grüße.txt")));
    const QString out = dir.File(QStringLiteral("out"));
    zip.ExtractAll(out);  // the folder entries of zip included
    EXPECT_EQ(Tree(out), Tree(dir.File(QStringLiteral("T"))));
}

// Windows tools write "\" separators, and names either in UTF-8 with the flag or in the
// OEM code page without it.
TEST(MirkZipFile, ReadsArchivesOfWindowsTools)
{
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("w.zip"));
    MakeRawArchive(zipName, {
                                {QByteArray("Mandant 1\\\x9a"
                                            "bersicht \x84.txt"),
                                 "cp437"},
                                {QString::fromUtf8("Mandant 2\\Grüße.txt").toUtf8(), "utf8", true},
                                {QByteArray("Mandant 3\\Backup.ini"), "ascii"},
                            });
    TMirkZipFile zip;
    zip.Open(zipName, zmRead);
    EXPECT_EQ(Names(zip),
              (QStringList{QString::fromUtf8("Mandant 1/Übersicht ä.txt"), QString::fromUtf8("Mandant 2/Grüße.txt"),
                           QStringLiteral("Mandant 3/Backup.ini")}));
    EXPECT_EQ(zip.GetFileNameWin(2), QStringLiteral("Mandant 3\\Backup.ini"));
    zip.ExtractAll(dir.File(QStringLiteral("out")));
    EXPECT_EQ(ReadAll(dir.File(QString::fromUtf8("out/Mandant 1/Übersicht ä.txt"))), "cp437");
    EXPECT_EQ(ReadAll(dir.File(QString::fromUtf8("out/Mandant 2/Grüße.txt"))), "utf8");
}

// Entries that would land outside the target folder are refused before anything is
// written, also when a harmless entry comes first.
TEST(MirkZipFile, HostileEntriesAreRefused)
{
    const struct {
        TRawEntry entry;
        const char* message;
    } cases[] = {
        {{"../evil.txt", "x"}, "führt aus dem Zielordner hinaus"},
        {{"a/../../evil.txt", "x"}, "führt aus dem Zielordner hinaus"},
        {{"..\\evil.txt", "x"}, "führt aus dem Zielordner hinaus"},
        {{"/tmp/evil.txt", "x"}, "führt aus dem Zielordner hinaus"},
        {{"C:/evil.txt", "x"}, "führt aus dem Zielordner hinaus"},
        {{"C:evil.txt", "x"}, "führt aus dem Zielordner hinaus"},
        {{"link", "../outside", false, true}, "ist eine Verknüpfung"},
        {{"sub/link", "/etc", false, true}, "ist eine Verknüpfung"},
    };
    for (const auto& c : cases) {
        const TTestDir dir;
        const QString zipName = dir.File(QStringLiteral("h.zip"));
        MakeRawArchive(zipName, {{"harmlos.txt", "gut"}, c.entry});
        const QString target = dir.File(QStringLiteral("ziel/innen"));
        QDir().mkpath(target);
        TMirkZipFile zip;
        zip.Open(zipName, zmRead);
        const QString message = MessageOf<EZipException>([&] { zip.ExtractAll(target); });
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.message))) << message.toStdString();
        EXPECT_THROW(zip.Extract(1, target, true), EZipException) << c.entry.Name.toStdString();
        EXPECT_THROW(zip.Extract(1, target, false), EZipException) << c.entry.Name.toStdString();
        EXPECT_TRUE(Tree(dir.File(QStringLiteral("ziel"))).isEmpty()) << c.entry.Name.toStdString();
        EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/evil.txt")));
    }

    // A link already in the target folder is not followed.
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("l.zip"));
    MakeRawArchive(zipName, {{"sub/x.txt", "x"}});
    QDir().mkpath(dir.File(QStringLiteral("draussen")));
    QDir().mkpath(dir.File(QStringLiteral("ziel")));
    ASSERT_TRUE(QFile::link(dir.File(QStringLiteral("draussen")), dir.File(QStringLiteral("ziel/sub"))));
    TMirkZipFile zip;
    zip.Open(zipName, zmRead);
    const QString message = MessageOf<EZipException>([&] { zip.ExtractAll(dir.File(QStringLiteral("ziel"))); });
    EXPECT_TRUE(message.contains(QStringLiteral("ist eine Verknüpfung"))) << message.toStdString();
    EXPECT_TRUE(Tree(dir.File(QStringLiteral("draussen"))).isEmpty());
}

TEST(MirkZipFile, DamagedArchives)
{
    const TTestDir dir;
    const QByteArray content = QByteArray("Dies ist der Inhalt. ").repeated(100);
    const QString zipName = dir.File(QStringLiteral("d.zip"));
    {
        TMirkZipFile zip;
        zip.Open(zipName, zmWrite);
        zip.Add(content, QStringLiteral("a.txt"), zcStored);
        zip.Close();
    }
    QByteArray bytes = ReadAll(zipName);
    const qsizetype at = bytes.indexOf(content);
    ASSERT_GE(at, 0);
    bytes[at + 500] = 'X';
    const QString broken = dir.Write(QStringLiteral("crc.zip"), bytes);

    TMirkZipFile zip;
    zip.Open(broken, zmRead);
    QBuffer dest;
    dest.open(QIODevice::WriteOnly);
    EXPECT_TRUE(MessageOf<EZipException>([&] {
                    zip.ExtractToStream(QStringLiteral("a.txt"), dest);
                }).contains(QStringLiteral("Prüfsumme")));
    EXPECT_THROW(zip.Extract(0, dir.File(QStringLiteral("out")), true), EZipException);
    EXPECT_TRUE(Tree(dir.File(QStringLiteral("out"))).isEmpty()) << "no half file";
    zip.Close();

    const QString noZip = dir.Write(QStringLiteral("kein.zip"), "Das ist kein Archiv.");
    EXPECT_FALSE(TMirkZipFile::IsValid(noZip));
    EXPECT_EQ(MessageOf<EZipException>([&] { zip.Open(noZip, zmRead); }),
              QStringLiteral("Die Datei \"%1\" ist kein gültiges ZIP-Archiv.").arg(noZip));
    const QString cut = dir.Write(QStringLiteral("kurz.zip"), ReadAll(zipName).chopped(10));
    EXPECT_FALSE(TMirkZipFile::IsValid(cut));
    EXPECT_FALSE(TMirkZipFile::IsValid(dir.File(QStringLiteral("fehlt.zip"))));
    EXPECT_THROW(zip.Open(dir.File(QStringLiteral("fehlt.zip")), zmRead), EZipException);
}

// A named pipe under the name of an archive to add to is no archive: refused at once,
// never waited on for a writer.
TEST(MirkZipFile, APipeUnderTheNameIsRefusedAtOnce)
{
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("Rohr.zip"));
    ASSERT_EQ(::mkfifo(Native(zipName).constData(), 0600), 0);
    TMirkZipFile zip;
    const QString message = MessageOf<EZipException>([&] { zip.Open(zipName, zmReadWrite); });
    EXPECT_EQ(message, QStringLiteral("Die Datei \"%1\" ist kein gültiges ZIP-Archiv.").arg(zipName));
    EXPECT_EQ(zip.Mode(), zmClosed);
}

TEST(MirkZipFile, FailedWriteKeepsTheOldArchive)
{
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("a.zip"));
    {
        TMirkZipFile zip;
        zip.Open(zipName, zmWrite);
        zip.Close();
    }
    EXPECT_TRUE(TMirkZipFile::IsValid(zipName)) << "an archive without entries is written too";
    {
        TMirkZipFile zip;
        zip.Open(zipName, zmRead);
        EXPECT_EQ(zip.FileCount(), 0);
        zip.ExtractAll(dir.File(QStringLiteral("nirgends")));
    }
    const QByteArray before = ReadAll(zipName);

    const QString source = dir.Write(QStringLiteral("weg.txt"), "gleich weg");
    TMirkZipFile zip;
    zip.Open(zipName, zmWrite);
    zip.Add(source, QStringLiteral("weg.txt"));
    QFile::remove(source);
    EXPECT_THROW(zip.Close(), EZipException);
    EXPECT_EQ(ReadAll(zipName), before);
    EXPECT_EQ(zip.Mode(), zmClosed);
    EXPECT_THROW(zip.Add(dir.File(QStringLiteral("fehlt.txt")), QStringLiteral("x")), EZipException) << "closed";
    zip.Open(zipName, zmWrite);
    EXPECT_THROW(zip.Add(dir.File(QStringLiteral("fehlt.txt")), QStringLiteral("x")), EFOpenError);
}

TEST(MirkZipFile, PicturesAndImageLists)
{
    const TTestDir dir;
    const QString zipName = dir.File(QStringLiteral("p.zip"));
    // A strip of 16 x 16 cells: cell 0's first pixel holds the count (2), then two images.
    QImage strip(48, 16, QImage::Format_RGB32);
    strip.fill(Qt::white);
    strip.setPixelColor(0, 0, QColor(2, 0, 0));
    strip.setPixelColor(16 + 3, 4, QColor(Qt::red));
    strip.setPixelColor(32 + 5, 6, QColor(Qt::blue));
    QImage masks(48, 16, QImage::Format_RGB32);
    masks.fill(Qt::black);
    masks.setPixelColor(16, 0, QColor(Qt::white));  // the first pixel of image 1 transparent

    TMirkZipFile zip;
    zip.Open(zipName, zmWrite);
    zip.GraphicToZip(QStringLiteral("leer.bmp"), QImage());
    EXPECT_EQ(zip.FileCount(), 0) << "an empty picture adds no entry";
    zip.GraphicToZip(QStringLiteral("Bilder\\Icons.bmp"), strip);
    zip.GraphicToZip(QStringLiteral("Bilder\\Masks.bmp"), masks);
    zip.GraphicToZip(QStringLiteral("Logo"), strip);
    zip.Close();

    zip.Open(zipName, zmRead);
    QImage back;
    zip.GraphicFromZip(QStringLiteral("Logo"), back);
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), strip);
    QImage kept(1, 1, QImage::Format_RGB32);
    zip.GraphicFromZip(QStringLiteral("fehlt.bmp"), kept);
    EXPECT_EQ(kept.size(), QSize(1, 1)) << "a missing entry leaves the picture alone";

    TImageList images(16, 16);
    zip.IL_LoadFromZipBmpMap(images, QStringLiteral("Bilder/Icons.bmp"), QStringLiteral("Bilder/Masks.bmp"));
    ASSERT_EQ(images.Count(), 2);
    EXPECT_EQ(images.Image(0).pixelColor(3, 4), QColor(Qt::red));
    EXPECT_EQ(images.Image(0).pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(images.Image(1).pixelColor(5, 6), QColor(Qt::blue));
    zip.IL_LoadFromZipBmpMap(images, QStringLiteral("fehlt.bmp"), QStringLiteral("Bilder/Masks.bmp"));
    EXPECT_EQ(images.Count(), 0);
}
