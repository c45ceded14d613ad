// A program that writes an archive and waits inside Close, for the test that a writer
// killed on the way leaves the archive's name as it was:
//
//   ZipWriterChild <archive> <write|add> <data file> <pipe name> [named]
//       opens the archive (write: anew, add: to add to), adds the data file and then the
//       file <pipe name>, which it replaces by a named pipe, says "bereit" and closes the
//       archive. Close writes the data file's entry, then opens the pipe for reading and
//       waits there until a writer opens it: the moment that open returns, the archive is
//       half written. With "named" the file layer acts as on a file system without
//       unnamed files.

#include "foundation/MirkZipFile.h"
#include "platform/FileIO.h"
#include "platform/UserFolders.h"

#include <QFile>
#include <QString>

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    ApplyXdgRule();
    if (argc < 5 || argc > 6 || (std::strcmp(argv[2], "write") != 0 && std::strcmp(argv[2], "add") != 0)) {
        std::fprintf(stderr, "ZipWriterChild <archive> <write|add> <data file> <pipe name> [named]\n");
        return 2;
    }
    if (argc == 6)
        SetUnnamedFilesUsed(false);
    const QString pipe = QString::fromLocal8Bit(argv[4]);
    try {
        TMirkZipFile zip;
        zip.Open(QString::fromLocal8Bit(argv[1]), std::strcmp(argv[2], "add") == 0 ? zmReadWrite : zmWrite);
        zip.Add(QString::fromLocal8Bit(argv[3]), QStringLiteral("Daten.fdb"), zcStored);
        QFile marker(pipe);
        if (!marker.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return 3;
        marker.close();
        zip.Add(pipe, QStringLiteral("Warten.bin"), zcStored);
        // The entry's file is opened by name when Close comes to it.
        if (::unlink(argv[4]) != 0 || ::mkfifo(argv[4], 0600) != 0)
            return 4;
        std::printf("bereit\n");
        std::fflush(stdout);
        zip.Close();
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.Message().toLocal8Bit().constData());
        return 1;
    }
    return 0;
}
