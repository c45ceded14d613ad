#pragma once
// Small helpers for tests that work on real files in a temporary folder.

#include <QByteArray>
#include <QFile>
#include <QLocale>
#include <QString>
#include <QTemporaryDir>

#include <initializer_list>
#include <utility>
#include <vector>

class TTestDir {
public:
    TTestDir();
    // The folder, without trailing separator.
    QString Path() const { return FDir.path(); }
    // Path() + "/" + Name.
    QString File(const QString& name) const;
    // Writes Bytes to Name (creating its folders) and returns the full path.
    QString Write(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir FDir;
};

QByteArray ReadAll(const QString& path);

// A WAV file of Samples samples of silence (8-bit mono PCM, 8000 Hz).
QByteArray SilentWav(int samples);

// The path as the system calls take it.
inline QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Another program holding the file locked for itself (an exclusive flock on its own
// open file), which the file layer reports as "in use".
class TOtherProgramLock {
public:
    explicit TOtherProgramLock(const QString& path);
    ~TOtherProgramLock();
    TOtherProgramLock(const TOtherProgramLock&) = delete;
    TOtherProgramLock& operator=(const TOtherProgramLock&) = delete;

private:
    int FFd;
};

// A small file system (tmpfs of Size bytes) mounted at Path while the object lives, to
// fill a disk for real; the tests run as root. Mounted() tells whether it worked.
class TSmallDisk {
public:
    // Flags: further mount flags (MS_NOEXEC for a file system no code may run from).
    TSmallDisk(const QString& path, qint64 size, unsigned long flags = 0);
    ~TSmallDisk();
    TSmallDisk(const TSmallDisk&) = delete;
    TSmallDisk& operator=(const TSmallDisk&) = delete;
    bool Mounted() const { return FMounted; }
    // Writes a file Name that takes all free space but about Leave bytes.
    void Fill(const QString& name, qint64 leave) const;

private:
    QString FPath;
    bool FMounted = false;
};

// A file system as USB sticks carry it (exFAT, FAT), made on an image file in Folder and
// mounted at Folder + "/stick" while the object lives: through the kernel's driver where it
// has one, else through FUSE (exfat-fuse, fusefat). Such file systems have no hard links,
// no unnamed files and no owners. The tests run as root; where this machine cannot mount
// one (not root, no loop devices or FUSE, no tools), Mounted() is false and Why() says why.
class TStickDisk {
public:
    enum TKind { skExFat, skFat };
    TStickDisk(TKind kind, const QString& folder);
    ~TStickDisk();
    TStickDisk(const TStickDisk&) = delete;
    TStickDisk& operator=(const TStickDisk&) = delete;
    bool Mounted() const { return FMounted; }
    QString Why() const { return FWhy; }
    // The mounted folder.
    QString Path() const { return FPath; }
    // The driver that mounted it ("exfat-fuse", "vfat"...).
    QString Driver() const { return FDriver; }
    static const char* Name(TKind kind) { return kind == skExFat ? "exFAT" : "FAT"; }

private:
    QString FPath;
    QString FDriver;
    QString FWhy;
    bool FMounted = false;
};

// The user's locale set to Locale while the object lives, then restored.
class TLocaleScope {
public:
    explicit TLocaleScope(const QLocale& locale) : FOld(QLocale()) { QLocale::setDefault(locale); }
    ~TLocaleScope() { QLocale::setDefault(FOld); }
    TLocaleScope(const TLocaleScope&) = delete;
    TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
    QLocale FOld;
};

// Environment variables set (or, for a null value, removed) while the object lives, then
// restored as they were; also the current folder when one is given.
class TEnvironmentScope {
public:
    TEnvironmentScope(std::initializer_list<std::pair<const char*, const char*>> values,
                      const QString& currentFolder = {});
    ~TEnvironmentScope();
    TEnvironmentScope(const TEnvironmentScope&) = delete;
    TEnvironmentScope& operator=(const TEnvironmentScope&) = delete;

private:
    struct TSaved {
        QByteArray Name;
        bool Set;
        QByteArray Value;
    };
    std::vector<TSaved> FSaved;
    QString FOldFolder;
};
