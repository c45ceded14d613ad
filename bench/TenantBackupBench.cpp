// A tenant backup and its restore against Info-ZIP, side by side in one run.
//
//   bench_TenantBackupBench [folder] [size in MiB] [keep]   (defaults: the current folder, 1024)
//
// The tenant's folder is the archive benchmarks' tree (a database-like file of the given
// size and 300 small files). Backup: WriteTenantBackupArchive (manifest, the folder, the
// test of the finished archive and its rename) against "zip -r" at the same level (6,
// the default of both). Restore of the backup: ExtractBackupTenants (names checked first,
// every file written beside its target, flushed and renamed) against "unzip", and
// "unzip + sync" as the like-for-like figure. Each contender runs in its own process
// (its peak memory is its own), three times in turn; the median counts.
//
//   bench_TenantBackupBench --many [folder] [count ...]   (defaults: the current folder,
//                                                         2500 5000 10000)
//
// Many files in one folder: a tenant folder with Count small files side by side, backed
// up and restored at each count. The restore's time per 1,000 files should stay flat as
// the count grows (it grows linearly), as unzip's does.

#include "bench/ChildRuns.h"
#include "bench/TenantTree.h"
#include "platform/Exceptions.h"
#include "platform/FbEnvironment.h"
#include "platform/UserFolders.h"
#include "tenants/TenantBackup.h"
#include "tenants/TenantRestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstring>

namespace {
void Print(const char* what, const std::vector<TContender>& contenders, const std::vector<TRun>& results)
{
    for (size_t i = 0; i < contenders.size(); ++i)
        std::printf("%-8s %-22s %10.3f %8.2f %12ld\n", what, contenders[i].Name, results[i].Seconds,
                    results[i].Seconds / results[0].Seconds, results[i].MaxRssKiB);
}

int Child(const char* mode, const QString& a, const QString& b)
{
    try {
        if (std::strcmp(mode, "--backup") == 0) {
            TTenant tenant;
            tenant.SetName(QStringLiteral("Bench"));
            tenant.SetLocalDBFile(a + QStringLiteral("/Daten.fdb"));
            const QList<TTenantBackupItem> items{
                {&tenant, TenantBackupManifest(tenant, QString(), QString(), QString(), QString())}};
            WriteTenantBackupArchive(b, items, QString(), QString(), {}, {});
        } else {
            TRestoreTenant tenant;
            tenant.UnzipBasePath = QStringLiteral("Mandant 1");
            tenant.DestDir = b;
            ExtractBackupTenants(a, {&tenant}, {});
        }
        return 0;
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}

// Backup and restore of one folder of many files at each count, each step against its
// reference (the first contender); the last column is the time per 1,000 files, which
// stays flat while the time grows linearly.
int ManyFiles(const QString& folder, const QList<int>& counts, const QByteArray& self)
{
    std::printf("Tenant backup and restore of many small files in one folder, own process each (median of 3)\n");
    std::printf("%-8s %7s %-22s %10s %8s %12s %14s\n", "step", "files", "contender", "seconds", "x ref", "maxrss KiB",
                "s per 1000");
    const QString archive = folder + QStringLiteral("/TenantBackupBench-many.zip");
    const QString out = folder + QStringLiteral("/TenantBackupBench-many-out");
    for (const int count : counts) {
        const QString tree = folder + QStringLiteral("/TenantBackupBench-many-%1").arg(count);
        if (!tenanttree::MakeManyFilesTree(tree, count)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(tree));
            return 1;
        }
        const QByteArray t = tree.toLocal8Bit();
        const QByteArray a = archive.toLocal8Bit();
        const QByteArray o = out.toLocal8Bit();
        const auto step = [count](const char* what, const std::vector<TContender>& contenders, const QString& output) {
            const std::vector<TRun> results = Measure(contenders, output);
            for (size_t i = 0; i < contenders.size(); ++i)
                std::printf("%-8s %7d %-22s %10.3f %8.2f %12ld %14.3f\n", what, count, contenders[i].Name,
                            results[i].Seconds, results[i].Seconds / results[0].Seconds, results[i].MaxRssKiB,
                            results[i].Seconds * 1000.0 / count);
        };
        step("backup",
             {{"zip -r", {"sh", "-c", "cd \"$0\" && zip -qr \"$1\" .", t, a}},
              {"WriteTenantBackup", {self, "--backup", t, a}}},
             archive);
        RunChild({self, "--backup", t, a});
        step("restore",
             {{"unzip + sync", {"sh", "-c", "unzip -qo \"$0\" -d \"$1\" && sync", a, o}},
              {"ExtractBackupTenants", {self, "--restore", a, o}}},
             out);
        QFile::remove(archive);
        QDir(tree).removeRecursively();
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    PrepareEngineEnvironment();
    if (argc == 4 && (std::strcmp(argv[1], "--backup") == 0 || std::strcmp(argv[1], "--restore") == 0)) {
        QCoreApplication app(argc, argv);
        return Child(argv[1], QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    }

    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--many") == 0) {
        QList<int> counts;
        for (int i = 3; i < argc; ++i)
            counts << QByteArray(argv[i]).toInt();
        if (counts.isEmpty())
            counts = {2500, 5000, 10000};
        return ManyFiles(argc > 2 ? QString::fromLocal8Bit(argv[2]) : QDir::currentPath(), counts,
                         QCoreApplication::applicationFilePath().toLocal8Bit());
    }
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    const qint64 mib = argc > 2 ? QByteArray(argv[2]).toLongLong() : 1024;
    const QByteArray self = QCoreApplication::applicationFilePath().toLocal8Bit();
    const QString tree = folder + QStringLiteral("/TenantBackupBench-tree");
    const QString archive = folder + QStringLiteral("/TenantBackupBench.zip");
    const QString out = folder + QStringLiteral("/TenantBackupBench-out");
    if (!tenanttree::MakeTree(tree, mib << 20)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(tree));
        return 1;
    }
    const QByteArray t = tree.toLocal8Bit();
    const QByteArray a = archive.toLocal8Bit();
    const QByteArray o = out.toLocal8Bit();

    std::printf("Tenant backup and restore against zip/unzip on %lld MiB + 300 small files, own process each "
                "(median of 3)\n",
                static_cast<long long>(mib));
    std::printf("%-8s %-22s %10s %8s %12s\n", "step", "contender", "seconds", "x ref", "maxrss KiB");
    const std::vector<TContender> packers = {
        {"zip -r", {"sh", "-c", "cd \"$0\" && zip -qr \"$1\" .", t, a}},
        {"WriteTenantBackup", {self, "--backup", t, a}},
    };
    Print("backup", packers, Measure(packers, archive));

    RunChild({self, "--backup", t, a});
    std::printf("archive size: %lld bytes\n", static_cast<long long>(QFileInfo(archive).size()));
    const std::vector<TContender> unpackers = {
        {"unzip", {"unzip", "-qo", a, "-d", o}},
        {"ExtractBackupTenants", {self, "--restore", a, o}},
        {"unzip + sync", {"sh", "-c", "unzip -qo \"$0\" -d \"$1\" && sync", a, o}},
    };
    Print("restore", unpackers, Measure(unpackers, out));

    QFile::remove(archive);
    QDir(out).removeRecursively();
    if (!(argc > 3 && std::strcmp(argv[3], "keep") == 0))
        QDir(tree).removeRecursively();
    return 0;
}
