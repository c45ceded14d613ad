// TFindFile against GNU find on the same tree, side by side in one run.
//
//   bench_FindFileBench [folder]      (default: the temporary folder)
//
// Builds a tree of 100,000 files in 5,000 folders below the folder (removed at the end),
// then searches it for "*.ini" and for all files above a size, each with TFindFile and
// with `find DIR -name '*.ini'` / `find DIR -type f -size +Nc`. Every contender runs five
// times in turn on the warm cache and the median counts; find runs as a child process
// writing its list into a pipe that the bench counts, TFindFile counts its hits in OnFound.

#include "foundation/FindFile.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr int TopFolders = 50;
constexpr int SubFolders = 99;  // per top folder: 50 + 50 * 99 = 5,000 folders
constexpr int FilesPerFolder = 20;
constexpr int MaxFileSize = 4096;
constexpr qint64 SizeLimit = 2048;
constexpr int Runs = 5;

struct TResult {
    double Seconds = 0;
    qint64 Hits = 0;
};

// Files "file<i>.dat" with one "setup<i>.ini" per folder, sizes spread over 0..4095.
int MakeTree(const QString& root)
{
    int folders = 0;
    int fileNo = 0;
    std::string content(MaxFileSize, 'x');
    const auto fill = [&](const QString& folder) {
        QDir().mkpath(folder);
        ++folders;
        for (int i = 0; i < FilesPerFolder; ++i, ++fileNo) {
            const QString name =
                i == 0 ? QStringLiteral("setup%1.ini").arg(fileNo) : QStringLiteral("file%1.dat").arg(fileNo);
            const QByteArray path = QFile::encodeName(folder + u'/' + name);
            const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::write(fd, content.data(), size_t((fileNo * 7919) % MaxFileSize)) < 0) {
                std::perror(path.constData());
                std::exit(1);
            }
            ::close(fd);
        }
    };
    for (int t = 0; t < TopFolders; ++t) {
        const QString top = root + QStringLiteral("/top%1").arg(t);
        fill(top);
        for (int s = 0; s < SubFolders; ++s)
            fill(top + QStringLiteral("/sub%1").arg(s));
    }
    return folders;
}

// Runs Argv, counting the lines it writes.
TResult RunFind(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        std::exit(1);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    TResult result;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        result.Hits += std::count(buffer, buffer + n, '\n');
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    result.Seconds = double(timer.nsecsElapsed()) / 1e9;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "find failed\n");
        std::exit(1);
    }
    return result;
}

TResult RunFinder(const QString& root, bool sizeFilter)
{
    TFindFile finder;
    finder.SetLocation(root);
    finder.SetSubDirs(true);
    if (sizeFilter) {
        finder.FileSizeMinUse = true;
        finder.FileSizeMin = SizeLimit;
    } else {
        finder.FileMask = QStringLiteral("*.ini");
    }
    TResult result;
    finder.OnFound = [&](QObject*, const QString&, TSearchRec&, qint64) { ++result.Hits; };
    QElapsedTimer timer;
    timer.start();
    finder.Execute();
    result.Seconds = double(timer.nsecsElapsed()) / 1e9;
    return result;
}

TResult Median(std::vector<TResult> runs)
{
    std::sort(runs.begin(), runs.end(), [](const TResult& a, const TResult& b) { return a.Seconds < b.Seconds; });
    return runs[runs.size() / 2];
}

void Compare(const char* title, const QString& root, bool sizeFilter, const std::vector<std::string>& findArgs)
{
    std::vector<TResult> finder, find;
    for (int i = 0; i < Runs; ++i) {
        finder.push_back(RunFinder(root, sizeFilter));
        find.push_back(RunFind(findArgs));
    }
    const TResult a = Median(finder);
    const TResult b = Median(find);
    std::printf("%-28s TFindFile %8.1f ms (%lld hits)   find %8.1f ms (%lld hits)   ratio %.2f\n", title,
                a.Seconds * 1000, a.Hits, b.Seconds * 1000, b.Hits, a.Seconds / b.Seconds);
    if (a.Hits != b.Hits)
        std::printf("  hit counts differ!\n");
}
}  // namespace

int main(int argc, char** argv)
{
    ApplyXdgRule();
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const QString base = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QTemporaryDir dir(base + QStringLiteral("/findfilebench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a folder in %s\n", qPrintable(base));
        return 1;
    }
    QElapsedTimer timer;
    timer.start();
    const int folders = MakeTree(dir.path());
    std::printf("tree: %d files in %d folders below %s, made in %.1f s\n", folders * FilesPerFolder, folders,
                qPrintable(dir.path()), double(timer.elapsed()) / 1000);

    const std::string root = QFile::encodeName(dir.path()).toStdString();
    Compare("mask *.ini", dir.path(), false, {"find", root, "-name", "*.ini"});
    Compare("all files > 2048 bytes", dir.path(), true,
            {"find", root, "-type", "f", "-size", "+" + std::to_string(SizeLimit) + "c"});
    return 0;
}
