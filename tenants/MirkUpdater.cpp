#include "tenants/MirkUpdater.h"

#include "foundation/FindFile.h"
#include "foundation/MirkFiles.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkIniSections.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/FileIO.h"
#include "platform/MessageBoxes.h"
#include "platform/OsError.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const QString Settings = QStringLiteral("Settings");
const QString NewFiles = QStringLiteral("NewFiles");
const QString IgnoreFiles = QStringLiteral("IgnoreFiles");

QString Text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The modification time (following links) in nanoseconds; false when there is no file.
bool ModificationTime(const QString& file, qint64& nanos)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return false;
    nanos = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

// The last sentence of UpdateFiles' error box: what became of the program folder.
const char* const FolderAsBefore =
    "Es wurde keine Datei geändert; der Programmordner ist wieder wie vor der Aktualisierung.";
const char* const FolderNotRestored = "Der Programmordner konnte nicht vollständig wiederhergestellt werden";
const char* const BackupFolderHolds = "; die ersetzten Dateien liegen im Ordner \"%1\"";

QByteArray Native(const QString& path)
{
    return QFile::encodeName(path);
}

// Any entry under that name, a dangling link included.
bool EntryExists(const QString& path)
{
    struct stat st {};
    return ::lstat(Native(path).constData(), &st) == 0;
}

// What a link at Path says, as written; empty when there is no link.
QByteArray LinkText(const QString& path)
{
    QByteArray text(PATH_MAX, '\0');
    const ssize_t n = ::readlink(Native(path).constData(), text.data(), size_t(text.size()));
    return n > 0 ? text.left(n) : QByteArray();
}

[[noreturn]] void RaiseErrno()
{
    RaiseOSError(CaptureErrno());
}

void RemoveEntry(const QString& path)
{
    if (::unlink(Native(path).constData()) != 0)
        RaiseErrno();
}

// What an entry that is no regular file is, for the error of the check before the copy:
// its kind, and for a link where it leads.
QString NotAFileText(const QString& subject, const QString& path, mode_t kind)
{
    if (QFileInfo(path).isSymLink()) {
        return Text("%1 ist eine Verknüpfung auf \"%2\"; das ist keine gewöhnliche Datei, sondern %3.")
            .arg(subject, FollowLinks(path), FileKindText(kind));
    }
    return Text("%1 ist keine gewöhnliche Datei, sondern %2.").arg(subject, FileKindText(kind));
}

// Exception unless the source can be opened for reading; one that another program holds
// locked while writing it counts as in use. Only a regular file passes: opening a FIFO
// would wait for a writer, a socket cannot be read and a device gives what it likes. The
// copy opens the source again and checks the same (OpenFileToCopy).
void CheckSourceReadable(const QString& source)
{
    if (!FileExists(source))
        throw Exception(Text("Die Quelldatei existiert nicht."));
    mode_t kind = 0;
    const TFileHandle file(OpenFileToCopy(source, kind));
    if (file.Fd() < 0) {
        if (kind != 0)
            throw Exception(NotAFileText(Text("Die Quelldatei"), source, kind));
        RaiseFileOpenError(source, WinErrorFromErrno(errno));
    }
    if (LockedByOthers(file.Fd(), false))
        RaiseFileOpenError(source, OsErr::SharingViolation);
}

// Exception when an entry that is no regular file stands at the target: the backup would
// have to read it.
void CheckTargetKind(const QString& target)
{
    struct stat st {};
    if (::stat(Native(target).constData(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
        throw Exception(NotAFileText(Text("Die Zieldatei \"%1\"").arg(target), target, st.st_mode));
}

// Makes the run's own backup folder: Base, or Base (2), Base (3), ... where that name is
// taken. mkdir fails on a name taken meanwhile, so two runs in the same second never share
// one, and no run writes into or removes another's. The folder with trailing "/".
QString MakeBackupFolder(const QString& base)
{
    for (int n = 1;; ++n) {
        const QString folder = n == 1 ? base : base + QStringLiteral(" (%1)").arg(n);
        if (::mkdir(Native(folder).constData(), 0777) == 0) {
            SyncFolderOf(folder);
            return folder + u'/';
        }
        if (errno != EEXIST) {
            const int code = CaptureErrno();
            throw Exception(Text("Fehler beim Erstellen des Ordners \"%1\":").arg(folder) + QStringLiteral("\r\n") +
                            OSErrorText(code));
        }
    }
}

// Puts the saved file back at Target by moving it: that needs no room on a full disk and
// keeps the bits and times the backup took over. Copied where the two lie on different
// file systems.
void MoveBack(const QString& backup, const QString& target)
{
    if (::rename(Native(backup).constData(), Native(target).constData()) != 0) {
        if (errno != EXDEV)
            RaiseErrno();
        ForceCopyFileReplacingLink(backup, target);
        RemoveEntry(backup);
    }
    SyncFolderOf(target);
}

// Puts a link saying Text at Target, in place of whatever stands there.
void PlaceLink(const QByteArray& text, const QString& target)
{
    const QByteArray temp = Native(TempNameBeside(target));
    if (::symlink(text.constData(), temp.constData()) != 0)
        RaiseErrno();
    if (::rename(temp.constData(), Native(target).constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        errno = error;
        RaiseErrno();
    }
    SyncFolderOf(target);
}

// Sets a flag for the lifetime of the object.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : FFlag(flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

}  // namespace

TMirkUpdater::TMirkUpdater() = default;
TMirkUpdater::~TMirkUpdater() = default;

QString TMirkUpdater::ProgFolder() const
{
    const QString dir = ProgDir.isEmpty() ? ExeDir() : ProgDir;
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString TMirkUpdater::SearchRoot() const
{
    return QDir::cleanPath(QFileInfo(SrcDir).absoluteFilePath());
}

QString TMirkUpdater::UpdaterIni() const
{
    return ProgFolder() + QStringLiteral("Updater.ini");
}

QString TMirkUpdater::TargetOf(const QString& Source, const QString& Root) const
{
    // A relative root would be taken from whatever folder the updater runs in, and its
    // leading ".." would survive cleaning: only a full path can be checked.
    if (!QDir::isAbsolutePath(Root))
        throw Exception(Text("Der Quellordner \"%1\" muss mit vollständigem Pfad angegeben werden.").arg(Root));
    QString root = QDir::cleanPath(Root);
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    const QString source = QDir::cleanPath(Source);
    if (!source.startsWith(root) || source.size() == root.size())
        throw Exception(Text("Die Quelldatei liegt nicht im Quellordner \"%1\".").arg(Root));
    const QString target = ProgFolder() + source.mid(root.size());
    CheckInProgFolder(target);
    return target;
}

void TMirkUpdater::CheckInProgFolder(const QString& Target) const
{
    // By its text, and by where the deepest folder of it that exists really lies: a link
    // in the program folder must not carry a copy out of it.
    const QString folder = QDir::cleanPath(ProgFolder());
    const QString target = QDir::cleanPath(Target);
    bool inside = target.startsWith(folder + QLatin1Char('/'));
    if (inside) {
        const QString realFolder = QFileInfo(folder).canonicalFilePath();
        const auto realInside = [&](const QString& path) {
            const QString real = QFileInfo(path).canonicalFilePath();
            return !realFolder.isEmpty() && (real == realFolder || real.startsWith(realFolder + QLatin1Char('/')));
        };
        QString existing = QFileInfo(target).path();
        while (existing.size() > folder.size() && !QFileInfo::exists(existing))
            existing = QFileInfo(existing).path();
        inside = realInside(existing);
        // A link at the target itself is replaced by the copy, but the backup reads what it
        // points to: where it points counts.
        if (inside && QFileInfo(target).isSymLink())
            inside = realInside(FollowLinks(target));
    }
    if (!inside)
        throw Exception(Text("Die Zieldatei \"%1\" liegt nicht im Programmordner \"%2\".").arg(Target, folder));
}

void TMirkUpdater::CopyToProgFolder(const QString& Source, const QString& Target) const
{
    // Checked again at the copy itself: the folders may have changed since the names were.
    CheckInProgFolder(Target);
    ForceCopyFileReplacingLink(Source, Target);
}

bool TMirkUpdater::SearchNewFiles()
{
    if (SrcDir.isEmpty())
        return false;
    FNewFiles.clear();
    // "Updater.ini" is read once, before the search, and only through a link that stays in
    // the program folder; it is written onto its name, replacing whatever link stands there
    // by then (the search lets events through), never through one.
    if (QFileInfo(UpdaterIni()).isSymLink())
        CheckInProgFolder(UpdaterIni());
    TMirkIni ini(UpdaterIni());
    ini.SetSaveAtFree(false);
    ini.SetReplaceLink(true);
    TFindFile finder;
    LoadStringsFromIni(ini, IgnoreFiles, finder.IgnoreFile);
    finder.IgnoreFile << QStringLiteral("updater.ini") << QStringLiteral("firebird.log")
                      << QStringLiteral("bugreport.txt");
    finder.SetLocation(SearchRoot());
    finder.SetSubDirs(true);
    finder.FileMaskExclude = FileMaskExclude;
    finder.OnFound = [this](QObject*, const QString& Folder, TSearchRec& FileInfo, qint64) {
        NewFileFound(Folder, FileInfo.Name);
    };
    finder.Execute();
    QCoreApplication::processEvents();

    ini.WriteString(Settings, QStringLiteral("ProgExe"), ProgExe);
    ini.WriteString(Settings, QStringLiteral("SrcRoot"), SearchRoot());
    ini.WriteString(Settings, QStringLiteral("Prog"), ProgName);
    SaveStringsToIni(ini, NewFiles, FNewFiles);
    ini.UpdateFile();
    return !FNewFiles.isEmpty();
}

void TMirkUpdater::NewFileFound(const QString& Folder, const QString& Name)
{
    const QString source = IncludePath(Folder, Name);
    if (SameText(Name, QStringLiteral("Updater.ini")))
        return;
    QString target;
    try {
        target = TargetOf(source, SearchRoot());
    } catch (const Exception&) {
        return;  // its target would lie outside the program folder: the updater refuses it
    }
    qint64 sourceTime = 0;
    qint64 targetTime = 0;
    if (!ModificationTime(source, sourceTime))
        return;
    // Whole seconds count: copies over network shares and FAT keep times only roughly.
    const bool take = !ModificationTime(target, targetTime) || qAbs(sourceTime - targetTime) / 1000000000 >= 6;
    if (take)
        FNewFiles.append(source);
}

bool TMirkUpdater::ReadSettingsForUpdate()
{
    if (!FileExists(UpdaterIni())) {
        MessageDlg(Text("Bitte starten Sie zunächst das zugehörige Programm, das aktualisiert werden soll."),
                   TMsgDlgType::mtError, mbOK);
        return false;
    }
    SettingsRead = true;
    TMirkIni ini(UpdaterIni());
    ini.SetSaveAtFree(false);
    ProgExe = ini.ReadString(Settings, QStringLiteral("ProgExe"), QString());
    SrcRoot = ini.ReadString(Settings, QStringLiteral("SrcRoot"), QString());
    if (ProgName.isEmpty())
        ProgName = ini.ReadString(Settings, QStringLiteral("Prog"), QStringLiteral("unbekannt"));
    LoadStringsFromIni(ini, NewFiles, FFiles);
    return true;
}

bool TMirkUpdater::MustUpdateItself()
{
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    for (const QString& file : FFiles) {
        if (!SameText(ExtractFileName(file), running))
            continue;
        const QString target = TargetOf(file, SrcRoot);
        const QString ext = ExtractFileExt(target);
        CopyToProgFolder(file, target.left(target.size() - ext.size()) + QStringLiteral("New") + ext);
        return true;
    }
    return false;
}

// One file UpdateFiles writes, with what it needs to put back what stood there before.
struct TMirkUpdater::TWrittenFile {
    QString Target;
    QString Backup;       // the saved file; empty when nothing stood at Target or it was written already
    QByteArray LinkText;  // a link stood at Target: what it said
    bool Written = false;
    bool Again = false;  // the run had written Target before: its first entry puts it back
};

bool TMirkUpdater::UpdateFiles()
{
    // The run's backup folder is made at its first backup; the name may then get a number.
    const QString backupName =
        ProgFolder() + QStringLiteral("Updater Backup ") + Now().toString(QStringLiteral("yyyy-MM-dd HHmmss"));
    QString backupDir;
    TFlagScope updating(FIsUpdating);
    QString current;
    std::vector<TWrittenFile> written;
    QStringList newFolders;
    try {
        if (!SettingsRead)
            throw Exception(Text("ReadSettingsForUpdate muss vorher aufgerufen werden."));
        if (FFiles.isEmpty())
            return true;
        // Every name, and that every source can be read, is checked before the first copy: a
        // bad entry late in the list must not leave the program folder half updated.
        QStringList targets;
        for (const QString& file : std::as_const(FFiles)) {
            current = file;
            if (ExtractFilePath(current).isEmpty())
                throw Exception(Text("Die Quelldatei muss mit Ordnernamen angegeben werden."));
            targets << TargetOf(current, SrcRoot);
            CheckInProgFolder(backupName + u'/' + targets.last().mid(ProgFolder().size()));
            CheckSourceReadable(current);
            CheckTargetKind(targets.last());
            NoteNewFolders(targets.last(), newFolders);
        }
        current.clear();
        if (OnProgressStart)
            OnProgressStart(this, FFiles.size());
        QSet<QString> done;
        written.reserve(size_t(FFiles.size()));
        for (qsizetype i = 0; i < FFiles.size(); ++i) {
            current = FFiles.at(i);
            TWrittenFile& file = written.emplace_back();
            file.Target = targets.at(i);
            file.Again = done.contains(file.Target);
            // The backup is complete before the target is touched. A file the run wrote
            // already is not saved again: its backup holds what stood there before the run.
            if (!file.Again) {
                file.LinkText = LinkText(file.Target);
                if (FileExists(file.Target)) {
                    if (backupDir.isEmpty()) {
                        backupDir = MakeBackupFolder(backupName);
                        newFolders << QDir::cleanPath(backupDir);
                    }
                    const QString backup = backupDir + file.Target.mid(ProgFolder().size());
                    NoteNewFolders(backup, newFolders);
                    CopyToProgFolder(file.Target, backup);
                    file.Backup = backup;
                }
            }
            CopyToProgFolder(current, file.Target);
            file.Written = true;
            done.insert(file.Target);
            if (OnProgress)
                OnProgress(this, i);
            if (FAborted)
                return false;
        }
    } catch (const Exception& e) {
        // A copy that fails all the same (a full disk, a file in use) takes back the run's
        // others: the program folder is either wholly updated or as it was.
        QString state = Text(FolderAsBefore);
        if (!PutBack(written, newFolders, backupDir)) {
            state = Text(FolderNotRestored);
            if (!backupDir.isEmpty() && DirectoryExists(backupDir))
                state += Text(BackupFolderHolds).arg(backupDir);
            state += u'.';
        }
        MessageDlg(Text("Fehler bei der Aktualisierung (Update) von ") + ProgName + QStringLiteral(".\r\n\r\n") +
                       QStringLiteral("Datei: ") + current + QStringLiteral("\r\n\r\n") + e.Message() +
                       QStringLiteral("\r\n\r\n") + state,
                   TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

void TMirkUpdater::NoteNewFolders(const QString& File, QStringList& Folders) const
{
    const QString root = QDir::cleanPath(ProgFolder());
    for (QString folder = QFileInfo(File).path(); folder.size() > root.size() && !EntryExists(folder);
         folder = QFileInfo(folder).path()) {
        if (!Folders.contains(folder))
            Folders << folder;
    }
}

bool TMirkUpdater::PutBack(const std::vector<TWrittenFile>& Written, QStringList NewFolders,
                           const QString& BackupDir) const
{
    bool whole = true;
    for (auto it = Written.rbegin(); it != Written.rend(); ++it) {
        try {
            if (it->Written && !it->Again) {
                CheckInProgFolder(it->Target);
                if (!it->LinkText.isEmpty())
                    PlaceLink(it->LinkText, it->Target);
                else if (!it->Backup.isEmpty())
                    MoveBack(it->Backup, it->Target);
                else
                    RemoveEntry(it->Target);
            }
            // A backup still there is not needed: its target stood as a link, or was never
            // replaced.
            if (!it->Backup.isEmpty() && EntryExists(it->Backup)) {
                CheckInProgFolder(it->Backup);
                RemoveEntry(it->Backup);
            }
        } catch (const Exception&) {
            whole = false;
        }
    }
    // The folders the run made, deepest first; the backup folder stays when it holds what
    // could not be put back.
    std::sort(NewFolders.begin(), NewFolders.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& folder : std::as_const(NewFolders)) {
        if (!whole && QDir::cleanPath(folder) == QDir::cleanPath(BackupDir))
            continue;
        try {
            CheckInProgFolder(folder);
            ::rmdir(Native(folder).constData());
        } catch (const Exception&) {
        }
    }
    return whole;
}
