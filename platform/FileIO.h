#pragma once
// Whole-file reading and the safe replacement of a file's content.

#include <QByteArray>
#include <QString>

// All bytes of the file. EFOpenError 'Datei "%s" kann nicht geöffnet werden. ' + the
// system's text when it cannot be opened; EStreamError 'Datei "%s" kann nicht gelesen
// werden. ' + the system's text when reading fails.
QByteArray ReadFileBytes(const QString& fileName);

// Makes Data the whole content of FileName: the bytes go to a new file in the same
// folder, are flushed to the disk and only then renamed onto the name, so a crash or a
// full disk leaves the old file (or none), never a partial one. A replaced file's
// permission bits are kept; a symbolic link is followed and stays a link.
// EFCreateError 'Datei "%s" kann nicht erstellt werden. ' + the system's text when the
// new file cannot be made; EStreamError 'Datei "%s" kann nicht geschrieben werden. '
// + the system's text when writing or the final rename fails.
void WriteFileAtomic(const QString& fileName, const QByteArray& data);
