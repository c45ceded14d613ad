#pragma once
// What the benchmarks that time whole programs share: each contender runs as a child
// process of its own, so its wall time and peak memory (maxrss) are its own; every
// contender runs three times in turn and the median counts.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct TRun {
    double Seconds = 0;
    long MaxRssKiB = 0;
    bool Ok = false;
};

struct TContender {
    const char* Name;
    std::vector<QByteArray> Argv;
};

// Runs Argv as a child process and measures its wall time and peak memory.
inline TRun RunChild(const std::vector<QByteArray>& argv)
{
    std::vector<char*> args;
    for (const QByteArray& arg : argv)
        args.push_back(const_cast<char*>(arg.constData()));
    args.push_back(nullptr);
    QElapsedTimer timer;
    timer.start();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    TRun run;
    run.Seconds = double(timer.nsecsElapsed()) / 1e9;
    run.MaxRssKiB = usage.ru_maxrss;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

inline TRun MedianRun(std::vector<TRun> runs)
{
    std::sort(runs.begin(), runs.end(), [](const TRun& a, const TRun& b) { return a.Seconds < b.Seconds; });
    return runs[runs.size() / 2];
}

// Runs every contender three times in turn; Output (a file or a folder) is removed, and
// the disk synced, before each run and removed at the end. The medians, in order.
inline std::vector<TRun> Measure(const std::vector<TContender>& contenders, const QString& output)
{
    const auto clean = [&output] {
        QFile::remove(output);
        QDir(output).removeRecursively();
    };
    std::vector<std::vector<TRun>> runs(contenders.size());
    for (int round = 0; round < 3; ++round) {
        for (size_t i = 0; i < contenders.size(); ++i) {
            clean();
            ::sync();
            runs[i].push_back(RunChild(contenders[i].Argv));
            if (!runs[i].back().Ok)
                std::fprintf(stderr, "%s failed\n", contenders[i].Name);
        }
    }
    clean();
    std::vector<TRun> medians;
    for (auto& r : runs)
        medians.push_back(MedianRun(r));
    return medians;
}
