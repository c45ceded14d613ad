#pragma once
// Path and folder routines: joining and splitting paths, the program's, the user's and
// the temporary folders, folder creation with German error texts, checks of a folder a
// user typed into a field, and wildcard masks.
//
// Paths are native POSIX paths: "/" is the separator and the root, and ":" is an
// ordinary file-name character, so the folder part of a name runs up to its last "/".
// The routines that recognise Windows drive letters and UNC names (HasDriveLetter,
// IsDriveRoot, IsUNCPath) keep their rules on text, for texts that come from Windows.

#include <QString>
#include <QStringList>

// ---- Path parts -----------------------------------------------------------------------

// The folder part of a name: everything up to and including the last "/"; empty when
// there is none.
QString ExtractFilePath(const QString& FileName);
// The name after the last "/".
QString ExtractFileName(const QString& FileName);
// The extension with its point ("x.tar.gz" gives ".gz"); empty when the name part has
// no point.
QString ExtractFileExt(const QString& FileName);
// The full form of a path: relative paths are taken from the current folder and "."
// and ".." parts are resolved; a trailing "/" stays.
QString ExpandFileName(const QString& FileName);

// ---- Path building --------------------------------------------------------------------

// Folder and Name joined with exactly one Sep; a leading Sep or "." + Sep of Name is
// dropped. With Expand, a result whose folder part holds "." or ".." parts is expanded
// to its full form.
QString IncludePathChar(const QString& Folder, const QString& Name, QChar Sep, bool Expand = false);
// IncludePathChar with "/".
QString IncludePath(const QString& Folder, const QString& Name, bool Expand = false);
// IncludePath(A, IncludePath(B, C), Expand).
QString IncludePath3(const QString& A, const QString& B, const QString& C, bool Expand = false);
// IncludePathChar(A, B, "/") for addresses.
QString IncludeURLPath(const QString& A, const QString& B);
// The folder of the running program (of ParamStr(0)), with trailing "/".
QString ExeDir();
// IncludePath(ExeDir(), Name, true); Name may hold folders ("Firebird/libfbclient.so").
QString ExeDirFile(const QString& Name);
QString ExeSubDirFile(const QString& SubDir, const QString& Name);

// Known folder ids as the framework passes them.
namespace Csidl {
constexpr int Desktop = 0x00;
constexpr int Personal = 0x05;  // documents
constexpr int MyMusic = 0x0d;
constexpr int MyVideo = 0x0e;
constexpr int DesktopDirectory = 0x10;
constexpr int AppData = 0x1a;       // roaming application data: $XDG_CONFIG_HOME
constexpr int LocalAppData = 0x1c;  // $XDG_DATA_HOME
constexpr int InternetCache = 0x20;
constexpr int CommonAppData = 0x23;  // the machine-wide folder, see SetCommonAppDataFolder
constexpr int MyPictures = 0x27;
constexpr int Profile = 0x28;  // the home folder
}  // namespace Csidl

// The folder of a known folder id (see Csidl), without trailing "/"; empty for an id
// without a counterpart here or when the folder cannot be told.
QString GetSpecialFolder(int CSIDL);
// The machine-wide application-data folder; "/var/lib" unless set. An empty text
// returns to that default.
void SetCommonAppDataFolder(const QString& Folder);
// The user's application-data folder joined with SubFolder (created with its parents
// when SubFolder is not empty; a failure is left to the later file access) and FileName.
QString AppDataFile(const QString& SubFolder, const QString& FileName);
// The temporary folder with trailing "/": $TMPDIR (else /tmp) when it is the user's own
// and closed to others; in a shared one like /tmp the user's private folder
// "velmora-<uid>" inside it. When another user holds that name (not the user's, not
// private, or a link), or others could move the user's entries away (the folder is
// writable by them without the sticky bit, or another account's), a folder that cannot be
// planted instead: "velmora-temp" in $XDG_RUNTIME_DIR, else a fresh random folder in the
// shared folder (unless others could move it) kept for the run, else "velmora-temp" in the
// user's cache folder. Empty only when no folder at all can be made.
QString GetTempFolder();
// The folder GetTempFolder gives for the temporary folder SharedTemp (such as /tmp)
// instead of the one the environment names, by the same rules.
QString PrivateTempFolderIn(const QString& SharedTemp);
// "Except.ini" in SubFolder of the user's application-data folder; nothing is created.
QString ExceptIniFile(const QString& SubFolder);
// Path relative to Base when it starts with Base (plain text prefix); with DotPrefix
// in the form "./b/c.txt", else "b/c.txt". Path unchanged when it does not start with Base.
QString MakeRelativePath(const QString& Base, const QString& Path, bool DotPrefix);

// ---- Path tests and parts -------------------------------------------------------------

// Path lies in Folder (both with a "/" appended), ignoring case; an empty Folder holds
// every path.
bool IsPathInFolder(const QString& Path, const QString& Folder);
// Both the same folder, with or without trailing "/", ignoring case.
bool SameFolder(const QString& A, const QString& B);
// The name parts (after the last "/") are the same, ignoring case.
bool SameFileNameOnly(const QString& A, const QString& B);
// FileName holds a "/".
bool HasFolderPart(const QString& FileName);
// The folder above Path, with trailing "/": "/a/b/" and "/a/b" give "/a/"; "/" gives
// "/"; a bare name gives an empty text.
QString ExtractParentDir(const QString& Path);
// Path without one trailing "/", except the root "/".
QString ExcludeTrailingBackslashKeepRoot(const QString& Path);
// Text starts with two backslashes (Windows network name).
bool IsUNCPath(const QString& Path);
// Path lies on a network file system (NFS, SMB, ...) or is a Windows network name.
bool IsNetworkPath(const QString& Path);
// Text starts with a Windows drive letter and ":".
bool HasDriveLetter(const QString& Path);
// Text is a Windows drive root: "C:" or "C:\".
bool IsDriveRoot(const QString& Path);
// S contains "://".
bool HasURLScheme(const QString& S);

// ---- File names -----------------------------------------------------------------------

// FileName with its extension replaced by NewExt (a "." is put in front when missing; an
// empty NewExt leaves "."). A point counts only after the last "/" and the last ":"; a
// remaining name ending in ":" gets a "/". Empty for an empty FileName.
QString ChangeFileExtEx(const QString& FileName, const QString& NewExt);
// FileName without its extension (same rule as ChangeFileExtEx).
QString RemoveFileExt(const QString& FileName);
// Text inserted before the last "." of FileName, or appended when there is none.
QString InsertBeforeExt(const QString& FileName, const QString& Text);
// Every character of S that is / * ? " < > | \ : or a control character replaced by
// Replacement.
QString ReplaceInvalidFileChars(const QString& S, const QString& Replacement);
// FileName ends with "Empty.dat" or "Example.dat", ignoring case.
bool IsEmptyOrExampleDB(const QString& FileName);

// ---- Folders --------------------------------------------------------------------------

// Creates Folder with its missing parents; raises Exception "Ordernamen dürfen nicht mit
// einem Leerzeichen enden." (before creating anything) or "Fehler beim Erstellen des
// Ordners "%s":" with the system's error text; an empty Folder raises EInOutError
// "Verzeichnis kann nicht erstellt werden".
void ForceFolder(const QString& Folder);
// CheckFolderInputEx with the system's own texts.
bool CheckFolderInput(const QString& Folder, const QString& FieldCaption, const QString& CancelMessage, bool Ask);
// True when the folder text is valid and the folder exists afterwards: a bad text is
// shown in an error box; a missing folder is created, after a Yes/No question when Ask.
bool CheckFolderInputEx(const QString& Folder, const QString& FieldCaption, const QString& CancelMessage,
                        const QString& EmptyText, const QString& NoDriveText, const QString& AskText,
                        const QString& CreateFailedText, const QString& NotCreatedText, const QString& InvalidCharText,
                        bool Ask);
// True when Folder is a well-formed absolute folder path; else Message is the complaint
// built from the matching text (the first failing rule decides).
bool ValidateFolderText(const QString& Folder, QString& Message, const QString& FieldCaption, const QString& EmptyText,
                        const QString& NoDriveText, const QString& InvalidCharText, const QString& ExtraInvalidChars);

// ---- Wildcard masks -------------------------------------------------------------------

// Name matches Mask ignoring case: AnyChar any run, OneChar exactly one character (a
// OneChar of code 0: none).
bool WildcardMatch(const QString& Mask, const QString& Name, QChar AnyChar = u'*', QChar OneChar = u'?');
// One mask matches (MatchAll false) or all masks match (MatchAll true); an empty list
// gives false.
bool MatchesMaskList(const QStringList& Masks, const QString& Name, bool MatchAll, QChar AnyChar = u'*',
                     QChar OneChar = u'?');
// A name without extension gets a "." first, so "*.*" matches "README".
bool FileMatchesMaskList(const QStringList& Masks, const QString& FileName, QChar AnyChar = u'*', QChar OneChar = u'?');
