/*
 * Test helpers for files, locks, mounts, the environment and the current folder, each tied to an
 * object's lifetime. Constructors make the change and report problems through gtest expectations
 * instead of throwing. Destructors undo only what succeeded, guarded by FMounted or a valid
 * descriptor. TStickDisk tries the kernel driver through mount first, falls back to FUSE, and
 * gathers each failure's text into Why().
 */
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// QTemporaryDir replaces XXXXXX with a unique name, and it removes the folder and its contents
// when the object goes.
TTestDir::TTestDir() : FDir(QDir::tempPath() + QStringLiteral("/t-XXXXXX"))
{
    EXPECT_TRUE(FDir.isValid());
}

QString TTestDir::File(const QString& name) const
{
    return FDir.path() + u'/' + name;
}

QString TTestDir::Write(const QString& name, const QByteArray& bytes) const
{
    const QString path = File(name);
    // Creates the parent folders first, so a name such as "sub/file.txt" can be written in one
    // call.
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
}

QByteArray SilentWav(int samples)
{
    QByteArray wav;
    auto dword = [&wav](quint32 v) {
        for (int i = 0; i < 4; ++i)
            wav.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto word = [&wav](quint16 v) { wav.append(static_cast<char>(v & 0xFF)).append(static_cast<char>(v >> 8)); };
    wav.append("RIFF");
    // The RIFF size counts everything after its own 8 header bytes: 4 for "WAVE", 24 for the fmt
    // chunk and 8 for the data header, which makes 36, plus the samples. For 100 samples it is
    // 136.
    dword(static_cast<quint32>(36 + samples));
    wav.append("WAVEfmt ");
    dword(16);
    word(1);      // PCM
    word(1);      // mono
    dword(8000);  // samples per second
    dword(8000);  // bytes per second
    word(1);      // bytes per sample
    word(8);      // bits per sample
    wav.append("data");
    dword(static_cast<quint32>(samples));
    wav.append(QByteArray(samples, '\x80'));
    return wav;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

TOtherProgramLock::TOtherProgramLock(const QString& path) : FFd(::open(QFile::encodeName(path).constData(), O_RDONLY))
{
    EXPECT_GE(FFd, 0) << path.toStdString();
    // flock locks belong to the open file description, so a separate open of the same file by the
    // code under test conflicts with this lock even within the same process.
    EXPECT_EQ(::flock(FFd, LOCK_EX), 0);
}

TOtherProgramLock::~TOtherProgramLock()
{
    if (FFd >= 0)
        ::close(FFd);
}

TSmallDisk::TSmallDisk(const QString& path, qint64 size, unsigned long flags) : FPath(path)
{
    QDir().mkpath(path);
    const QByteArray options = "size=" + QByteArray::number(size) + ",mode=0755";
    // Fails unless the process may mount, which is why the tests run as root; errno is read right
    // after the call for the failure message.
    FMounted = ::mount("tmpfs", Native(path).constData(), "tmpfs", flags, options.constData()) == 0;
    EXPECT_TRUE(FMounted) << "tmpfs at " << path.toStdString() << ": " << strerror(errno);
}

TSmallDisk::~TSmallDisk()
{
    if (FMounted)
        ::umount2(Native(FPath).constData(), MNT_DETACH);
}

void TSmallDisk::Fill(const QString& name, qint64 leave) const
{
    struct statvfs st {};
    ASSERT_EQ(::statvfs(Native(FPath).constData(), &st), 0);
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize. With 1000
    // blocks of 4096 bytes and Leave 8192, 4087808 bytes are written.
    const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
    QFile f(FPath + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(qMax<qint64>(free - leave, 0), 'f'));
}

namespace {
// Runs Program with Args; empty when it ended with 0, else what it said.
QString RunForDisk(const QString& program, const QStringList& args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    // A start failure, a 60 s timeout, a crash or a nonzero exit all count as failure; merged
    // channels put standard error into the message too.
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        const QString said = QString::fromLocal8Bit(p.readAll()).trimmed();
        return program + QStringLiteral(": ") + (said.isEmpty() ? p.errorString() : said);
    }
    return {};
}

// The program's full path where it is installed (also in the system folders root has).
QString DiskTool(const QString& name)
{
    const QString found = QStandardPaths::findExecutable(name);
    // Falls back to /usr/sbin and /sbin because PATH may lack them; returns empty when neither
    // holds the program.
    return found.isEmpty()
               ? QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
               : found;
}
}  // namespace

TStickDisk::TStickDisk(TKind kind, const QString& folder) : FPath(folder + QStringLiteral("/stick"))
{
    if (::geteuid() != 0) {
        FWhy = QStringLiteral("mounting needs root");
        return;
    }
    const QString image = folder + (kind == skExFat ? QStringLiteral("/exfat.img") : QStringLiteral("/fat.img"));
    QFile file(image);
    // NewOnly refuses an image that already exists, so a second disk of the same kind in one
    // Folder stops here; resize makes a 128 MiB file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || !file.resize(128 * 1024 * 1024)) {
        FWhy = QStringLiteral("no image file: ") + file.errorString();
        return;
    }
    file.close();
    QDir().mkpath(FPath);
    const QString mkfs = DiskTool(kind == skExFat ? QStringLiteral("mkfs.exfat") : QStringLiteral("mkfs.vfat"));
    if (mkfs.isEmpty()) {
        FWhy = kind == skExFat ? QStringLiteral("no mkfs.exfat (exfatprogs)")
                               : QStringLiteral("no mkfs.vfat (dosfstools)");
        return;
    }
    if (const QString failed = RunForDisk(mkfs, {image}); !failed.isEmpty()) {
        FWhy = failed;
        return;
    }
    // The kernel's driver where it has one; mount sets the loop device up and frees it again.
    const QString kernel = kind == skExFat ? QStringLiteral("exfat") : QStringLiteral("vfat");
    const QString mount = DiskTool(QStringLiteral("mount"));
    QStringList why;
    if (!mount.isEmpty()) {
        const QString failed = RunForDisk(
            mount, {QStringLiteral("-t"), kernel, QStringLiteral("-o"), QStringLiteral("loop"), image, FPath});
        if (failed.isEmpty()) {
            FDriver = kernel;
            FMounted = true;
            return;
        }
        why.append(failed);
    }
    // Reached only when the kernel mount failed or no mount program was found; FUSE needs
    // /dev/fuse to be readable and writable.
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why.append(QStringLiteral("no /dev/fuse"));
        FWhy = why.join(QStringLiteral("; "));
        return;
    }
    QString failed;
    if (kind == skExFat) {
        // exfat-fuse wants a block device: a loop device, which mount makes and frees again.
        FDriver = QStringLiteral("exfat-fuse");
        failed = DiskTool(QStringLiteral("mount.exfat-fuse")).isEmpty() || mount.isEmpty()
                     ? QStringLiteral("no mount.exfat-fuse (exfat-fuse)")
                     : RunForDisk(mount, {QStringLiteral("-t"), FDriver, QStringLiteral("-o"), QStringLiteral("loop"),
                                          image, FPath});
    } else {
        FDriver = QStringLiteral("fusefat");
        const QString fusefat = DiskTool(FDriver);
        failed = fusefat.isEmpty() ? QStringLiteral("no fusefat")
                                   : RunForDisk(fusefat, {QStringLiteral("-o"), QStringLiteral("rw+"), image, FPath});
    }
    if (failed.isEmpty()) {
        FMounted = true;
        return;
    }
    why.append(failed);
    FWhy = why.join(QStringLiteral("; "));
}

TStickDisk::~TStickDisk()
{
    if (!FMounted)
        return;
    // The FUSE driver writes its last blocks before the unmount returns; a file system still
    // busy goes once its last file is closed.
    if (::umount(Native(FPath).constData()) != 0)
        ::umount2(Native(FPath).constData(), MNT_DETACH);
}

TEnvironmentScope::TEnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values,
                                     const QString& currentFolder)
{
    for (const auto& [name, value] : values) {
        // Records whether the variable existed apart from its value, so a variable that was set
        // but empty comes back set rather than removed.
        FSaved.push_back({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    if (!currentFolder.isEmpty()) {
        FOldFolder = QDir::currentPath();
        QDir::setCurrent(currentFolder);
    }
}

TEnvironmentScope::~TEnvironmentScope()
{
    // Restores in reverse order, so when a name is listed twice, the value from before the first
    // change wins.
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
        if (it->Set)
            qputenv(it->Name.constData(), it->Value);
        else
            qunsetenv(it->Name.constData());
    }
    if (!FOldFolder.isEmpty())
        QDir::setCurrent(FOldFolder);
}
