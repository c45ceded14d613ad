/*
 * Turns path text into joined, split and expanded forms with "/" as the separator, finds the
 * program's, the user's and the temporary folders, creates folders, checks folder text a user
 * typed and matches wildcard masks. Most routines work on text alone; a few, such as IsDirectory,
 * CreateFolderPath, IsNetworkPath and the temporary-folder routines, ask the file system. Joining
 * goes through IncludePathChar, which hands a result with "." or ".." parts to ExpandFileName.
 * CreateFolderPath walks up the expanded path and makes the missing parts on the way back down.
 * State kept between calls is the machine-wide folder set by SetCommonAppDataFolder and the random
 * temporary folder FallbackTempFolder remembers under its mutex.
 */
#include "foundation/MirkPaths.h"

#include "foundation/MirkStrings.h"
#include "platform/CommandLine.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "platform/OsError.h"
#include "platform/UserFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr QChar PathDelim = u'/';

// A NUL would cut the name short in every system call, so a path holding one is never
// looked up or created.
bool HasNul(const QString& path)
{
    return path.contains(QChar(0));
}

// stat follows symbolic links, so a link to a folder counts as a folder; an empty or NUL-holding
// path gives false without any system call.
bool IsDirectory(const QString& path)
{
    struct stat st {};
    return !path.isEmpty() && !HasNul(path) && ::stat(QFile::encodeName(path).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

// Creates the folder with its missing parents; false with the thread's last error set
// when a part cannot be created.
bool CreateFolderPath(const QString& folder)
{
    if (HasNul(folder)) {
        // Set before CaptureErrno so that the recorded error is an invalid argument rather than
        // whatever errno held before.
        errno = EINVAL;
        CaptureErrno();
        return false;
    }
    // cleanPath drops a trailing "/", so "/a/b/" becomes "/a/b" and the last "/" found below
    // separates the parent "/a" rather than an empty last part.
    const QString full = QDir::cleanPath(ExpandFileName(folder));
    if (IsDirectory(full))
        return true;
    const qsizetype slash = full.lastIndexOf(PathDelim);
    // Recursion stops at the root because slash is 0 there: for "/a/b" with neither folder
    // present, "/a" is handled first (its slash is 0, so no further call) and made, then "/a/b".
    if (slash > 0 && !CreateFolderPath(full.left(slash)))
        return false;
    if (::mkdir(QFile::encodeName(full).constData(), 0777) == 0)
        return true;
    // Another process may just have created it.
    if (errno == EEXIST && IsDirectory(full))
        return true;
    CaptureErrno();
    return false;
}

// Empty means the default "/var/lib"; written by SetCommonAppDataFolder and read by
// GetSpecialFolder for Csidl::CommonAppData.
QString g_commonAppData;

}  // namespace

// ---- Path parts -----------------------------------------------------------------------

QString ExtractFilePath(const QString& FileName)
{
    // lastIndexOf gives -1 when there is no "/", so the length is 0 and the result empty;
    // "a/b.txt" gives "a/".
    return FileName.left(FileName.lastIndexOf(PathDelim) + 1);
}

QString ExtractFileName(const QString& FileName)
{
    // With no "/" the start is 0 and the whole name is returned.
    return FileName.mid(FileName.lastIndexOf(PathDelim) + 1);
}

QString ExtractFileExt(const QString& FileName)
{
    const qsizetype dot = FileName.lastIndexOf(u'.');
    // A point in a folder name does not count: in "a.d/x" the point at 1 lies before the "/" at 3,
    // so the result is empty. Unlike ExtensionDot, ":" is no boundary here.
    return dot > FileName.lastIndexOf(PathDelim) ? FileName.mid(dot) : QString();
}

QString ExpandFileName(const QString& FileName)
{
    // A relative name is put under the current folder first, so the result always starts at the
    // root.
    const QString absolute = FileName.startsWith(PathDelim) ? FileName : QDir::currentPath() + PathDelim + FileName;
    // The loop below removes each leading "/.." in turn: "/../../a" becomes "/../a", then "/a".
    QString full = QDir::cleanPath(absolute);
    // ".." above the root stays at the root.
    while (full.startsWith(QStringLiteral("/../")))
        full.remove(0, 3);
    if (full == QStringLiteral("/.."))
        full = PathDelim;
    // Puts back the trailing "/" that cleanPath removed when the input had one.
    if (FileName.endsWith(PathDelim) && !full.endsWith(PathDelim))
        full += PathDelim;
    return full;
}

// ---- Path building --------------------------------------------------------------------

QString IncludePathChar(const QString& Folder, const QString& Name, QChar Sep, bool Expand)
{
    QString result = Folder;
    // With either side empty the two are simply concatenated, so no separator is added to a lone
    // folder or a lone name.
    if (!Folder.isEmpty() && !Name.isEmpty()) {
        if (!result.endsWith(Sep))
            result += Sep;
        // Drops one leading Sep or "./" of Name so the join has exactly one separator: "/a" with
        // "./b" or "/b" gives "/a/b".
        if (Name.startsWith(Sep))
            result += QStringView(Name).mid(1);
        else if (Name.size() >= 2 && Name.at(0) == u'.' && Name.at(1) == Sep)
            result += QStringView(Name).mid(2);
        else
            result += Name;
    } else {
        result += Name;
    }
    if (Expand) {
        // The leading separator lets a result that starts with "../" or "./" count; only
        // the folder part is looked at, so a name such as "a..b" never expands.
        const QString folderPart = PathDelim + ExtractFilePath(result);
        const QString dotDot = Sep + QStringLiteral("..") + Sep;
        const QString dot = Sep + QStringLiteral(".") + Sep;
        // Example: "/a" joined with "../b" gives "/a/../b"; its folder part "//a/../" holds
        // "/../", so the result expands to "/b".
        if (folderPart.contains(dotDot) || folderPart.contains(dot))
            result = ExpandFileName(result);
    }
    return result;
}

QString IncludePath(const QString& Folder, const QString& Name, bool Expand)
{
    return IncludePathChar(Folder, Name, PathDelim, Expand);
}

QString IncludePath3(const QString& A, const QString& B, const QString& C, bool Expand)
{
    // The inner join never expands, so "." and ".." parts are resolved once, on the whole result.
    return IncludePath(A, IncludePath(B, C, false), Expand);
}

QString IncludeURLPath(const QString& A, const QString& B)
{
    // Never expanded, so ".." parts in an address are kept as written.
    return IncludePathChar(A, B, u'/', false);
}

QString ExeDir()
{
    QString dir;
    if (QCoreApplication::instance()) {
        // The folder of parameter 0, the program's full file name: a test that gives the
        // program another file name gives it that folder too.
        dir = QFileInfo(ParamStr(0)).absolutePath();
    } else {
        // Without an application object the program's file is found through the /proc/self/exe
        // link of the running process.
        const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
        dir = QFileInfo(exe).absolutePath();
    }
    // Joining with "/" only adds the trailing separator: "/opt/app" gives "/opt/app/".
    return IncludePath(dir, QString(PathDelim), true);
}

QString ExeDirFile(const QString& Name)
{
    return IncludePath(ExeDir(), Name, true);
}

QString ExeSubDirFile(const QString& SubDir, const QString& Name)
{
    return IncludePath3(ExeDir(), SubDir, Name, true);
}

QString GetSpecialFolder(int CSIDL)
{
    // Each supported id is mapped to a Qt location; unknown ids return empty, and CommonAppData
    // bypasses the lookup entirely.
    QStandardPaths::StandardLocation location;
    switch (CSIDL) {
    case Csidl::Desktop:
    case Csidl::DesktopDirectory: location = QStandardPaths::DesktopLocation; break;
    case Csidl::Personal: location = QStandardPaths::DocumentsLocation; break;
    case Csidl::MyMusic: location = QStandardPaths::MusicLocation; break;
    case Csidl::MyVideo: location = QStandardPaths::MoviesLocation; break;
    case Csidl::MyPictures: location = QStandardPaths::PicturesLocation; break;
    case Csidl::AppData: location = QStandardPaths::GenericConfigLocation; break;
    case Csidl::LocalAppData: location = QStandardPaths::GenericDataLocation; break;
    case Csidl::InternetCache: location = QStandardPaths::GenericCacheLocation; break;
    case Csidl::Profile: location = QStandardPaths::HomeLocation; break;
    case Csidl::CommonAppData: return g_commonAppData.isEmpty() ? QStringLiteral("/var/lib") : g_commonAppData;
    default: return QString();
    }
    // The trailing "/" is removed so callers can join further parts with IncludePath.
    return ExcludeTrailingBackslashKeepRoot(UserLocation(location));
}

void SetCommonAppDataFolder(const QString& Folder)
{
    g_commonAppData = ExcludeTrailingBackslashKeepRoot(Folder);
}

QString AppDataFile(const QString& SubFolder, const QString& FileName)
{
    const QString folder = IncludePath(GetSpecialFolder(Csidl::AppData), SubFolder, true);
    if (!SubFolder.isEmpty())
        CreateFolderPath(folder);
    return IncludePath(folder, FileName, true);
}

namespace {
// When another user took the usual name first, or the shared folder is not to be used
// (SharedTemp empty): a folder nobody else can have made, the same for the whole run.
// First one in the user's runtime folder, else a fresh one with a random name in the shared
// temporary folder, else one in the user's cache folder.
QString FallbackTempFolder(const QString& SharedTemp)
{
    // The mutex guards the three remembered values below, so concurrent callers neither make two
    // random folders nor read a half-written set.
    static QMutex lock;
    static QString made;  // the random folder of this run
    static QString madeIn;
    static uid_t madeFor = 0;
    QMutexLocker locker(&lock);

    // The runtime folder is tried first on every call, so the random folder is only used when that
    // attempt fails.
    const QString runtime = RuntimeFolder();
    if (!runtime.isEmpty()) {
        const QString folder = runtime + QStringLiteral("/velmora-temp");
        if (MakePrivateFolder(folder))
            return folder + PathDelim;
    }
    if (!SharedTemp.isEmpty()) {
        // The remembered folder is reused only for the same shared folder and the same effective
        // user, and only while MakePrivateFolder still accepts it.
        if (!made.isEmpty() && madeIn == SharedTemp && madeFor == geteuid() && MakePrivateFolder(made))
            return made + PathDelim;
        // mkdtemp replaces the trailing "XXXXXX" inside the buffer itself, which is why the name
        // is read back from pattern after it succeeds.
        QByteArray pattern = QFile::encodeName(SharedTemp + QStringLiteral("/velmora-%1-XXXXXX").arg(geteuid()));
        if (mkdtemp(pattern.data())) {
            made = QFile::decodeName(pattern);
            madeIn = SharedTemp;
            madeFor = geteuid();
            return made + PathDelim;
        }
    }
    const QString cache = UserLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        // The cache folder may not exist yet, so it is created first; a failure there shows as
        // MakePrivateFolder failing below.
        QDir().mkpath(cache);
        const QString folder = cache + QStringLiteral("/velmora-temp");
        if (MakePrivateFolder(folder))
            return folder + PathDelim;
    }
    // Empty only when the runtime, random and cache attempts all fail.
    return QString();
}
}  // namespace

QString PrivateTempFolderIn(const QString& SharedTemp)
{
    switch (TempFolderAccess(SharedTemp)) {
    // A folder that is the user's own is used as it is, with a trailing "/".
    case TTempFolderAccess::Own: return IncludeTrailingChar(PathDelim, SharedTemp);
    case TTempFolderAccess::Shared: {
        const QString folder = SharedTemp + QStringLiteral("/velmora-%1").arg(geteuid());
        if (MakePrivateFolder(folder))
            return folder + PathDelim;
        // Given SharedTemp, the fallback may still make a random folder inside it.
        return FallbackTempFolder(SharedTemp);
    }
    case TTempFolderAccess::Unusable: break;
    }
    // An unusable shared folder is passed on as empty, so the fallback skips the random folder and
    // goes straight to the cache folder.
    return FallbackTempFolder(QString());
}

QString GetTempFolder()
{
    // Files right in a folder that others can write to could be planted by them (/tmp, also
    // as $TMPDIR), so the user gets a private folder in it, as every Windows user has a
    // temporary folder of their own.
    return PrivateTempFolderIn(SystemTempPath());
}

QString ExceptIniFile(const QString& SubFolder)
{
    return IncludePath3(GetSpecialFolder(Csidl::AppData), SubFolder, QStringLiteral("Except.ini"), true);
}

QString MakeRelativePath(const QString& Base, const QString& Path, bool DotPrefix)
{
    const QString base = ExcludeTrailingBackslashKeepRoot(Base);
    // The test is on plain text, so the base must match the path's start character for character,
    // case included.
    if (base.isEmpty() || !Path.startsWith(base))
        return Path;
    QString rest = Path.mid(base.size());
    if (DotPrefix) {
        if (rest.isEmpty())
            rest = QStringLiteral("./");
        else if (!rest.startsWith(u'.'))
            rest.prepend(u'.');
        // Example with DotPrefix: base "/a" and path "/a/b/c.txt" leave "/b/c.txt", which gets a
        // "." in front, giving "./b/c.txt"; an exact match gives "./".
        if (rest.size() >= 2 && rest.at(1) != PathDelim)
            rest.insert(1, PathDelim);
    } else {
        // Without DotPrefix a leading "." or "/" and then one more "/" are removed, so "/b/c.txt"
        // gives "b/c.txt".
        if (rest.startsWith(u'.') || rest.startsWith(PathDelim))
            rest.remove(0, 1);
        if (rest.startsWith(PathDelim))
            rest.remove(0, 1);
    }
    return rest;
}

// ---- Path tests and parts -------------------------------------------------------------

bool IsPathInFolder(const QString& Path, const QString& Folder)
{
    // Appending "/" to both keeps "/ab" out of "/a": "/ab/" does not start with "/a/".
    return StartsWithText(IncludeTrailingChar(PathDelim, Path), IncludeTrailingChar(PathDelim, Folder));
}

bool SameFolder(const QString& A, const QString& B)
{
    // Appending "/" to both makes "/a" and "/a/" compare equal.
    return SameText(IncludeTrailingChar(PathDelim, A), IncludeTrailingChar(PathDelim, B));
}

bool SameFileNameOnly(const QString& A, const QString& B)
{
    return SameText(ExtractFileName(A), ExtractFileName(B));
}

bool HasFolderPart(const QString& FileName)
{
    return !ExtractFilePath(FileName).isEmpty();
}

QString ExtractParentDir(const QString& Path)
{
    QString p = Path;
    // The root "/" is not shortened, so its parent is "/" itself.
    if (p.size() > 1 && p.endsWith(PathDelim))
        p.chop(1);
    return IncludeTrailingChar(PathDelim, ExtractFilePath(p));
}

QString ExcludeTrailingBackslashKeepRoot(const QString& Path)
{
    // Only one "/" is removed: "/a//" gives "/a/".
    if (Path.size() >= 2 && Path.endsWith(PathDelim))
        return Path.left(Path.size() - 1);
    return Path;
}

bool IsUNCPath(const QString& Path)
{
    return Path.size() >= 2 && Path.at(0) == u'\\' && Path.at(1) == u'\\';
}

bool IsNetworkPath(const QString& Path)
{
    if (Path.isEmpty())
        return false;
    if (IsUNCPath(Path))
        return true;
    // The file system of the nearest existing folder on the way up tells it, as a
    // mapped network drive does on Windows.
    QString probe = ExpandFileName(Path);
    // A path that does not exist yet is walked up one folder at a time, "/a/b/c" to "/a/b" and so
    // on, ending at "/" at the latest.
    while (!QFileInfo::exists(probe) && probe != QStringLiteral("/"))
        probe = ExcludeTrailingBackslashKeepRoot(ExtractParentDir(probe));
    const QStorageInfo storage(probe);
    if (!storage.isValid())
        return false;
    static const QStringList networkTypes{
        QStringLiteral("nfs"),        QStringLiteral("nfs4"),           QStringLiteral("cifs"),
        QStringLiteral("smb3"),       QStringLiteral("smbfs"),          QStringLiteral("ncpfs"),
        QStringLiteral("afs"),        QStringLiteral("coda"),           QStringLiteral("ceph"),
        QStringLiteral("glusterfs"),  QStringLiteral("lustre"),         QStringLiteral("9p"),
        QStringLiteral("fuse.sshfs"), QStringLiteral("fuse.glusterfs"), QStringLiteral("fuse.cephfs"),
    };
    // The file-system type is compared exactly with the names in the list, so a type not listed
    // counts as local.
    return networkTypes.contains(QString::fromLatin1(storage.fileSystemType()));
}

bool HasDriveLetter(const QString& Path)
{
    if (Path.size() < 2 || Path.at(1) != u':')
        return false;
    const QChar letter = UpCaseChar(Path.at(0));
    // UpCaseChar makes "c:" and "C:" equal; a first character outside A to Z means no drive.
    return letter >= u'A' && letter <= u'Z';
}

bool IsDriveRoot(const QString& Path)
{
    QString p = Path;
    RemoveSuffix(p, QStringLiteral("\\"));
    // The drive letter is checked on the text as given, the length on the text with a trailing
    // backslash removed.
    return HasDriveLetter(Path) && p.size() == 2;
}

bool HasURLScheme(const QString& S)
{
    // The "://" may stand anywhere in the text, not only after a scheme at its start.
    return S.contains(QStringLiteral("://"));
}

// ---- File names -----------------------------------------------------------------------

namespace {

// Index of the point that starts the extension, -1 when none: it must lie after the
// last "/" and after the last ":" (the latter kept for names written the Windows way).
qsizetype ExtensionDot(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Example: in "dir.v1/name" the point at 3 lies before the "/" at 6, so there is no extension.
    const qsizetype boundary = std::max(fileName.lastIndexOf(PathDelim), fileName.lastIndexOf(u':'));
    return dot > boundary ? dot : -1;
}

}  // namespace

QString ChangeFileExtEx(const QString& FileName, const QString& NewExt)
{
    if (FileName.isEmpty())
        return QString();
    QString result = RemoveFileExt(FileName);
    const QString ext = NewExt.startsWith(u'.') ? NewExt : u'.' + NewExt;
    // Example: "C:.txt" loses ".txt" and leaves "C:", which gets a "/", so the new extension
    // ".doc" gives "C:/.doc".
    if (result.endsWith(u':'))
        result += PathDelim;
    return result + ext;
}

QString RemoveFileExt(const QString& FileName)
{
    const qsizetype dot = ExtensionDot(FileName);
    return dot < 0 ? FileName : FileName.left(dot);
}

QString InsertBeforeExt(const QString& FileName, const QString& Text)
{
    if (FileName.isEmpty())
        return FileName;
    // Any last point counts here, with no check against "/".
    const qsizetype dot = FileName.lastIndexOf(u'.');
    if (dot < 0)
        return FileName + Text;
    return FileName.left(dot) + Text + FileName.mid(dot);
}

QString ReplaceInvalidFileChars(const QString& S, const QString& Replacement)
{
    static const QString invalid = QStringLiteral("/*?\"<>|\\:");
    QString r;
    r.reserve(S.size());
    // Each bad character is replaced by the whole Replacement text, so an empty Replacement drops
    // it and a longer one lengthens the result; reserve is only a size hint.
    for (QChar c : S) {
        // NUL counts too: it would cut the name short in every system call.
        if (c.unicode() < 32 || invalid.contains(c))
            r += Replacement;
        else
            r += c;
    }
    return r;
}

bool IsEmptyOrExampleDB(const QString& FileName)
{
    // Only the end is compared, so a name such as "MyExample.dat" counts too.
    return EndsWithText(FileName, QStringLiteral("Empty.dat")) || EndsWithText(FileName, QStringLiteral("Example.dat"));
}

// ---- Folders --------------------------------------------------------------------------

void ForceFolder(const QString& Folder)
{
    // Appending "/" lets the check catch a last folder name ending in a space as well as any inner
    // one.
    if (IncludeTrailingChar(PathDelim, Folder).contains(QStringLiteral(" /")))
        throw Exception(QStringLiteral("Ordernamen dürfen nicht mit einem Leerzeichen enden."));
    // Runs after the space check, so an empty Folder ends up here.
    if (Folder.isEmpty())
        throw EInOutError(QStringLiteral("Verzeichnis kann nicht erstellt werden"), 0);
    // The system error text comes from the last error CreateFolderPath recorded.
    if (!CreateFolderPath(Folder))
        throw Exception(Format(QStringLiteral("Fehler beim Erstellen des Ordners \"%s\":"), {Folder}) +
                        QStringLiteral("\r\n") + OSErrorText(GetLastOsError()));
}

bool CheckFolderInput(const QString& Folder, const QString& FieldCaption, const QString& CancelMessage, bool Ask)
{
    return CheckFolderInputEx(
        Folder, FieldCaption, CancelMessage, QStringLiteral("Bitte geben Sie unter \"%s\" einen Ordner an!"),
        QStringLiteral("Der unter \"%s\" angegebene Ordner \"%s\" enthält kein gültiges Laufwerk oder keinen "
                       "gültigen UNC-Servernamen. Bitte ergänzen Sie eine dieser Angaben."),
        QStringLiteral("Der Ordner \"%s\" ist nicht vorhanden. Soll er erstellt werden?"),
        QStringLiteral("Der unter \"%s\" angegebene Ordner \"%s\" konnte aus unbekanntem Grund nicht erstellt "
                       "werden. Er könnte ungültig oder schreibgeschützt sein."),
        QStringLiteral("Der unter \"%s\" angegebene Ordner \"%s\" konnte nicht angelegt werden."),
        QStringLiteral("Der unter \"%s\" angegebene Ordner \"%s\" enthält an Position %d das ungültige Zeichen "
                       "\"%s\"."),
        Ask);
}

bool CheckFolderInputEx(const QString& Folder, const QString& FieldCaption, const QString& CancelMessage,
                        const QString& EmptyText, const QString& NoDriveText, const QString& AskText,
                        const QString& CreateFailedText, const QString& NotCreatedText, const QString& InvalidCharText,
                        bool Ask)
{
    QString message;
    // The text is checked before any file-system access, so an invalid text never reaches
    // IsDirectory or creation.
    if (!ValidateFolderText(Folder, message, FieldCaption, EmptyText, NoDriveText, InvalidCharText, QString())) {
        MessageDlg(message, TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (IsDirectory(Folder))
        return true;
    // Without Ask a missing folder is created without a question.
    if (Ask && MessageDlg(Format(AskText, {Folder}), TMsgDlgType::mtConfirmation, mbYesNo) != mrYes) {
        if (!CancelMessage.isEmpty())
            MessageDlg(CancelMessage, TMsgDlgType::mtError, mbOK);
        return false;
    }
    if (!CreateFolderPath(Folder)) {
        MessageDlg(Format(CreateFailedText, {FieldCaption, Folder}), TMsgDlgType::mtError, mbOK);
        return false;
    }
    // Creation reporting success is checked once more by looking for the folder itself; each
    // failing step shows its own box and returns false.
    if (!IsDirectory(Folder)) {
        MessageDlg(Format(NotCreatedText, {FieldCaption, Folder}), TMsgDlgType::mtError, mbOK);
        return false;
    }
    return true;
}

bool ValidateFolderText(const QString& Folder, QString& Message, const QString& FieldCaption, const QString& EmptyText,
                        const QString& NoDriveText, const QString& InvalidCharText, const QString& ExtraInvalidChars)
{
    // Positions in the message count from 1: index 0 is reported as position 1.
    const auto invalidAt = [&](qsizetype index) {
        Message = Format(InvalidCharText, {FieldCaption, Folder, int(index + 1), QString(Folder.at(index))});
        return false;
    };
    Message.clear();
    if (Folder.isEmpty()) {
        Message = Format(EmptyText, {FieldCaption});
        return false;
    }
    // "\" takes the place the Windows rules give "/": a separator of the other system.
    // Every control character counts, NUL included.
    static const QString invalid = QStringLiteral("\\*?\"<>|");
    for (qsizetype i = 0; i < Folder.size(); ++i) {
        const QChar c = Folder.at(i);
        if (c.unicode() < 32 || invalid.contains(c) || ExtraInvalidChars.contains(c))
            return invalidAt(i);
    }
    // A folder must start at the root, as a Windows folder needs a drive.
    if (!Folder.startsWith(PathDelim)) {
        Message = Format(NoDriveText, {FieldCaption, Folder});
        return false;
    }
    // A ":" would make the database client read the path as "server:path".
    const qsizetype colon = Folder.indexOf(u':');
    if (colon >= 0)
        return invalidAt(colon);
    // The report names the second "/" of the pair: in "/a//b" the pair starts at 2, so position 4
    // is reported.
    const qsizetype pair = Folder.indexOf(QStringLiteral("//"));
    if (pair >= 0)
        return invalidAt(pair + 1);
    return true;
}

// ---- Wildcard masks -------------------------------------------------------------------

bool WildcardMatch(const QString& Mask, const QString& Name, QChar AnyChar, QChar OneChar)
{
    // The only match for an empty name is a mask that is exactly one AnyChar.
    if (Mask.size() == 1 && Mask.at(0) == AnyChar && Name.isEmpty())
        return true;
    if (Mask.isEmpty() || Name.isEmpty())
        return false;
    const QString mask = UpperText(Mask);
    const QString name = UpperText(Name);
    // A OneChar of code 0 switches single-character matching off, so that character then only
    // matches itself.
    const bool hasOneChar = OneChar.unicode() != 0;
    qsizetype m = 0;
    qsizetype n = 0;
    qsizetype starMask = -1;  // the most recent AnyChar of the mask
    qsizetype starName = 0;   // where the name stood when it was met
    // Greedy matching with one level of backtracking: on a mismatch the most recent AnyChar takes
    // one more name character and matching restarts after it. Example "A*C" against "ABCBC": the
    // first "C" matches at 2, the name goes on, the AnyChar takes more and the final "C" matches
    // at 4, giving true.
    while (n < name.size()) {
        if (m < mask.size() && mask.at(m) == AnyChar) {
            starMask = m++;
            starName = n;
        } else if (m < mask.size() && ((hasOneChar && mask.at(m) == OneChar) || mask.at(m) == name.at(n))) {
            ++m;
            ++n;
        } else if (starMask >= 0) {
            m = starMask + 1;
            n = ++starName;
        } else {
            return false;
        }
    }
    // Trailing AnyChars match the empty rest of the name.
    while (m < mask.size() && mask.at(m) == AnyChar)
        ++m;
    return m == mask.size();
}

bool MatchesMaskList(const QStringList& Masks, const QString& Name, bool MatchAll, QChar AnyChar, QChar OneChar)
{
    // Needed because all_of on an empty list would give true.
    if (Masks.isEmpty())
        return false;
    const auto matches = [&](const QString& mask) { return WildcardMatch(mask, Name, AnyChar, OneChar); };
    return MatchAll ? std::all_of(Masks.begin(), Masks.end(), matches)
                    : std::any_of(Masks.begin(), Masks.end(), matches);
}

bool FileMatchesMaskList(const QStringList& Masks, const QString& FileName, QChar AnyChar, QChar OneChar)
{
    // The point is added when the name part has no extension, even if a folder name has a point:
    // "a.b/README" becomes "a.b/README.".
    const QString name = ExtractFileExt(FileName).isEmpty() ? FileName + u'.' : FileName;
    return MatchesMaskList(Masks, name, false, AnyChar, OneChar);
}
