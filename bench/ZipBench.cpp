// The ZIP archive against Info-ZIP on a folder like a tenant backup, side by side in one run.
//
//   bench_ZipBench [folder] [size in MiB] [keep]   (defaults: the current folder, 1024)
//
// With "keep" the folder tree stays for the next run (it is made again only when its
// size differs).
// The folder holds one large database-like file (pages of random bytes and repeated
// records, so it compresses about as a real database does) and 300 small text files.
// Packing: AddDir at the default level against "zip -r" (level 6, its default).
// Unpacking the archive made by zip: ExtractAll against "unzip". ExtractAll flushes
// every file to the disk before it renames it into place; unzip leaves the flush to the
// kernel, so "unzip + sync" is printed too as the like-for-like figure. Each contender
// runs in its own process (its peak memory is its own), three times in turn; the median
// counts.

#include "bench/ChildRuns.h"
#include "bench/TenantTree.h"
#include "foundation/MirkZipFile.h"
#include "platform/Exceptions.h"
#include "platform/UserFolders.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using tenanttree::MakeTree;

namespace {
void Print(const char* what, const std::vector<TContender>& contenders, const std::vector<TRun>& results)
{
    for (size_t i = 0; i < contenders.size(); ++i)
        std::printf("%-8s %-16s %10.3f %8.2f %12ld\n", what, contenders[i].Name, results[i].Seconds,
                    results[i].Seconds / results[0].Seconds, results[i].MaxRssKiB);
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    // Child modes: one archive written or extracted in a fresh process.
    if (argc == 4 && (std::strcmp(argv[1], "--zip") == 0 || std::strcmp(argv[1], "--unzip") == 0)) {
        try {
            TMirkZipFile zip;
            if (std::strcmp(argv[1], "--zip") == 0) {
                zip.Open(QString::fromLocal8Bit(argv[3]), zmWrite);
                zip.AddDir(QString::fromLocal8Bit(argv[2]), QString(), QStringLiteral("*.*"));
            } else {
                zip.Open(QString::fromLocal8Bit(argv[2]), zmRead);
                zip.ExtractAll(QString::fromLocal8Bit(argv[3]));
            }
            zip.Close();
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
    const QString tree = folder + QStringLiteral("/ZipBench-tree");
    const QString archive = folder + QStringLiteral("/ZipBench.zip");
    const QString reference = folder + QStringLiteral("/ZipBench-ref.zip");
    const QString out = folder + QStringLiteral("/ZipBench-out");
    if (!MakeTree(tree, mib << 20)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tree));
        return 1;
    }
    const QByteArray t = tree.toLocal8Bit();
    const QByteArray a = archive.toLocal8Bit();
    const QByteArray r = reference.toLocal8Bit();
    const QByteArray o = out.toLocal8Bit();

    std::printf("ZIP: TMirkZipFile against zip/unzip on %lld MiB + 300 small files, own process each (median of 3)\n",
                static_cast<long long>(mib));
    std::printf("%-8s %-16s %10s %8s %12s\n", "step", "contender", "seconds", "x ref", "maxrss KiB");
    const std::vector<TContender> packers = {
        {"zip -r", {"sh", "-c", "cd \"$0\" && zip -qr \"$1\" .", t, a}},
        {"AddDir", {self, "--zip", t, a}},
    };
    Print("pack", packers, Measure(packers, archive));
    RunChild({self, "--zip", t, a});
    std::printf("archive sizes: AddDir %lld bytes\n", static_cast<long long>(QFileInfo(archive).size()));

    QFile::remove(reference);
    RunChild({"sh", "-c", "cd \"$0\" && zip -qr \"$1\" .", t, r});
    std::printf("               zip -r %lld bytes\n", static_cast<long long>(QFileInfo(reference).size()));
    const std::vector<TContender> unpackers = {
        {"unzip", {"unzip", "-qo", r, "-d", o}},
        {"ExtractAll", {self, "--unzip", r, o}},
        {"unzip + sync", {"sh", "-c", "unzip -qo \"$0\" -d \"$1\" && sync", r, o}},
    };
    Print("unpack", unpackers, Measure(unpackers, out));

    QFile::remove(archive);
    QFile::remove(reference);
    QDir(out).removeRecursively();
    if (!(argc > 3 && std::strcmp(argv[3], "keep") == 0))
        QDir(tree).removeRecursively();
    return 0;
}
