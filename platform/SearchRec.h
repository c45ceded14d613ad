#pragma once
// The run-time library's file search record: one folder entry as a folder search meets
// it, with the file attribute bits of their nearest Linux meaning.
//
// The attribute bits keep their Windows values. Set here are: faDirectory for a folder,
// faHidden for a name that starts with ".", faReadOnly when the owner may not write,
// and faReparsePoint for a symbolic link (its target gives the rest of the record). The
// other bits have no Linux counterpart and stay clear.

#include <QString>

#include <sys/stat.h>

constexpr int faReadOnly = 0x01;
constexpr int faHidden = 0x02;
constexpr int faSysFile = 0x04;
constexpr int faDirectory = 0x10;
constexpr int faArchive = 0x20;
constexpr int faTemporary = 0x100;
constexpr int faSparseFile = 0x200;
constexpr int faReparsePoint = 0x400;
constexpr int faCompressed = 0x800;
constexpr int faOffline = 0x1000;
constexpr int faEncrypted = 0x4000;

struct TSearchRec {
    QString Name;             // the entry's name, without folder
    qint64 Size = 0;          // in bytes; 0 for a folder
    int Attr = 0;             // the fa... bits above
    struct stat FindData {};  // the entry's status, links followed
};
