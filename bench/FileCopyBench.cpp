// ForceCopyFile against cp on the same file, side by side in one run.
//
//   bench_FileCopyBench [folder] [size in MiB]      (defaults: the current folder, 1024)
//
// Each copy runs in a child process of its own, so its peak memory (maxrss) is its own.
// ForceCopyFile flushes the copy to the disk before it renames it into place; cp leaves
// the flush to the kernel, so "cp + sync" is printed too as the like-for-like figure.
// The source is made once and read from the page cache by every copy; each contender
// runs three times in turn and the median counts.

#include "bench/ChildRuns.h"
#include "foundation/MirkFiles.h"
#include "platform/Exceptions.h"
#include "platform/UserFolders.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
// Writes Size bytes of pseudo-random data, flushed to the disk.
bool MakeSource(const QString& name, qint64 size)
{
    QFile file(name);
    if (file.exists() && file.size() == size)
        return true;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray block(8 << 20, '\0');
    for (qint64 done = 0; done < size;) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(block.data()), block.size() / 4);
        const qint64 n = qMin<qint64>(block.size(), size - done);
        if (file.write(block.constData(), n) != n)
            return false;
        done += n;
    }
    file.flush();
    ::fsync(file.handle());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    // Child mode: one ForceCopyFile in a fresh process.
    if (argc == 4 && std::strcmp(argv[1], "--copy") == 0) {
        try {
            ForceCopyFile(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), false);
            return 0;
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }

    QCoreApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const qint64 mib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1024;
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();

    std::printf("File copy: ForceCopyFile against cp, each copy in its own process (median of 3)\n");
    std::printf("%-10s %-14s %10s %8s %12s\n", "file", "contender", "seconds", "x cp", "maxrss KiB");
    for (const qint64 size : {qint64(1) << 20, mib << 20}) {
        const QString source = folder + QStringLiteral("/FileCopyBench-%1.src").arg(size);
        const QString target = folder + QStringLiteral("/FileCopyBench-%1.dst").arg(size);
        if (!MakeSource(source, size)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(source));
            return 1;
        }
        const QByteArray src = source.toLocal8Bit();
        const QByteArray dst = target.toLocal8Bit();
        const std::vector<TContender> contenders = {
            {"cp", {"cp", src, dst}},
            {"ForceCopyFile", {self, "--copy", src, dst}},
            {"cp + sync", {"sh", "-c", "cp \"$0\" \"$1\" && sync \"$1\"", src, dst}},
        };
        const std::vector<TRun> results = Measure(contenders, target);
        const QByteArray label = QStringLiteral("%1 MiB").arg(double(size) / (1 << 20)).toLatin1();
        for (size_t i = 0; i < contenders.size(); ++i)
            std::printf("%-10s %-14s %10.3f %8.2f %12ld\n", label.constData(), contenders[i].Name, results[i].Seconds,
                        results[i].Seconds / results[0].Seconds, results[i].MaxRssKiB);
        QFile::remove(source);
    }
    return 0;
}
