#pragma once
// What the Firebird benchmarks share: the median of run times, a text file written in
// one go, database copies, the settings of an embedded database and a script run by
// Firebird's own isql-fb.

#include "platform/IBCConnection.h"

#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

inline double Median(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Text as UTF-8 into Path; false when it could not be written completely.
inline bool WriteText(const QString& path, const QString& text)
{
    QFile file(path);
    const QByteArray bytes = text.toUtf8();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// A fresh copy, on the disk before the clock starts: the engine's synchronous writes
// must not queue behind the copy's.
inline bool CopyDatabase(const QString& from, const QString& to)
{
    QFile file(to);
    return QFile::copy(from, to) && file.open(QIODevice::ReadWrite) && ::fsync(file.handle()) == 0;
}

// The database file Path through the embedded engine, user SYSDBA, UTF8; not connected yet.
inline void SetUpDatabase(TIBCConnection& db, const QString& path)
{
    db.SetDatabase(path);
    db.SetUsername(QStringLiteral("SYSDBA"));
    db.SetCharset(QStringLiteral("UTF8"));
}

// Runs ScriptFile with isql-fb against Database, stopping at the first error, and prints
// what isql-fb wrote; true when it ended without error.
inline bool RunIsql(const QString& database, const QString& scriptFile)
{
    // isql-fb's engine inherits the root folder, the lock folder and the character type
    // that main() prepared for ours.
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("isql-fb"),
                  {QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("-ch"), QStringLiteral("UTF8"),
                   QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-i"), scriptFile, database});
    process.waitForFinished(-1);
    const QByteArray output = process.readAll();
    if (!output.trimmed().isEmpty())
        std::printf("isql-fb: %s\n", output.left(500).constData());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
