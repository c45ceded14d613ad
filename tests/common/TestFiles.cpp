#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
    const qint64 free = qint64(st.f_bavail) * qint64(st.f_frsize);
    QFile f(FPath + u'/' + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(qMax<qint64>(free - leave, 0), 'f'));
}

TEnvironmentScope::TEnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values,
                                     const QString& currentFolder)
{
    for (const auto& [name, value] : values) {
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
    for (auto it = FSaved.rbegin(); it != FSaved.rend(); ++it) {
        if (it->Set)
            qputenv(it->Name.constData(), it->Value);
        else
            qunsetenv(it->Name.constData());
    }
    if (!FOldFolder.isEmpty())
        QDir::setCurrent(FOldFolder);
}
