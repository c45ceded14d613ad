#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

TestDir::TestDir() : FDir(QDir::tempPath() + QStringLiteral("/t-XXXXXX"))
{
    EXPECT_TRUE(FDir.isValid());
}

QString TestDir::File(const QString& name) const
{
    return FDir.path() + u'/' + name;
}

QString TestDir::Write(const QString& name, const QByteArray& bytes) const
{
    const QString path = File(name);
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
    return path;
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
