/*
 * Tests the path helpers in two groups. The first group is pure text functions: splitting,
 * joining, expanding, relative paths, folder comparisons, extensions, folder-text validation and
 * wildcard masks, each driven by a table of cases. The second group touches the file system:
 * ForceFolder, CheckFolderInput with scripted message-box answers, special folders taken from XDG
 * variables, and choosing a temporary folder that only the user can enter. The current folder and
 * the environment are process-wide, so tests change them through CurrentDir, TEnvironmentScope or
 * a qputenv that is later undone. Cases that need a second account are skipped or skip themselves
 * when CanSwitchUser is false.
 */
#include "foundation/MirkPaths.h"
#include "platform/Exceptions.h"
#include "platform/OsError.h"
#include "platform/UserFolders.h"
#include "tests/common/OtherUser.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

// False both for a missing path and for a regular file, so a true result after a creation call
// proves a real folder exists.
static bool IsDir(const QString& path)
{
    return QFileInfo(path).isDir();
}

// Switches the current folder for one test.
class CurrentDir {
public:
    // The old folder is read in the initialiser, before setCurrent runs, so the destructor can put
    // back exactly what was active.
    explicit CurrentDir(const QString& dir) : FOld(QDir::currentPath()) { QDir::setCurrent(dir); }
    // Runs when a failed ASSERT returns from the test early, so later tests never start in a
    // deleted test folder.
    ~CurrentDir() { QDir::setCurrent(FOld); }

private:
    // The current folder as it was when the object was constructed.
    QString FOld;
};

// ExtractFilePath keeps its trailing separator and ExtractFileExt takes only the last dot part of
// the name, so "/a.b/c" has no extension and "c.tar.gz" gives ".gz".
TEST(MirkPaths, PathParts)
{
    const struct {
        const char* name;
        const char* path;
        const char* file;
        const char* ext;
    } cases[] = {
        {"/a/b/c.txt", "/a/b/", "c.txt", ".txt"},
        {"c.tar.gz", "", "c.tar.gz", ".gz"},
        {"/a.b/c", "/a.b/", "c", ""},
        {"/a/", "/a/", "", ""},
        {"C:x.txt", "", "C:x.txt", ".txt"},  // ":" is an ordinary character here
        {"", "", "", ""},
    };
    // All three splitters run on the same input, so path plus file must rebuild the name, e.g.
    // "/a/b/" + "c.txt".
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractFilePath(U(c.name)), U(c.path)) << c.name;
        EXPECT_EQ(ExtractFileName(U(c.name)), U(c.file)) << c.name;
        EXPECT_EQ(ExtractFileExt(U(c.name)), U(c.ext)) << c.name;
    }
}

// Relative inputs resolve against the current folder, and ".." above the root stays at the root,
// e.g. "/a/../../b/" gives "/b/".
TEST(MirkPaths, ExpandFileName)
{
    TTestDir dir;
    // The canonical form is both set as the current folder and used to build the expected texts,
    // so "x/../y.txt" compares equal to base + "/y.txt" character for character.
    const QString base = QDir(dir.Path()).canonicalPath();
    CurrentDir cd(base);
    const struct {
        const char* in;
        QString out;
    } cases[] = {
        {"/a/./b/../c", U("/a/c")}, {"/a/b/../", U("/a/")}, {"x/../y.txt", base + U("/y.txt")}, {"./", base + U("/")},
        {"/../x", U("/x")},         {"/..", U("/")},        {"/a/../../b/", U("/b/")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExpandFileName(U(c.in)), c.out) << c.in;
}

// With expand false the parts are only joined: a leading "./" or a single leading separator of the
// name is dropped and ".." stays. With expand true, ".." and "." are resolved as ExpandFileName
// does.
TEST(MirkPaths, IncludePath)
{
    const struct {
        const char* folder;
        const char* name;
        bool expand;
        const char* result;
    } cases[] = {
        {"/Data", "./x.txt", false, "/Data/x.txt"},
        {"/Data/", "/x.txt", false, "/Data/x.txt"},
        {"/Data", "x.txt", true, "/Data/x.txt"},
        {"", "x.txt", false, "x.txt"},
        {"", "x.txt", true, "x.txt"},
        {"/Data", "", true, "/Data"},
        {"/Prog/", "../Data/x", true, "/Data/x"},
        {"/Prog/", "../Data/x", false, "/Prog/../Data/x"},
        {"/a/./b", "c", true, "/a/b/c"},
        {"/a", "//b", false, "/a//b"},    // only one leading separator is dropped
        {"/a", "a..b", true, "/a/a..b"},  // dots in the name never expand
        {"/a/../b/", "", true, "/b/"},
        {"/a", "b/../../c", true, "/c"},
    };
    // The failure text shows the folder, the name and whether expansion was asked for, because
    // several rows share a folder.
    for (const auto& c : cases)
        EXPECT_EQ(IncludePath(U(c.folder), U(c.name), c.expand), U(c.result))
            << c.folder << " + " << c.name << (c.expand ? " expanded" : "");

    // IncludePath3 skips an empty middle part; its optional flag expands, so "/p/x" + ".." + "c"
    // gives "/p/c".
    EXPECT_EQ(IncludePath3(U("/a/"), U("/b/"), U("./c")), U("/a/b/c"));
    EXPECT_EQ(IncludePath3(U("/a"), U(""), U("c")), U("/a/c"));
    EXPECT_EQ(IncludePath3(U("/p/x"), U(".."), U("c"), true), U("/p/c"));
    // A URL join leaves exactly one separator between the parts and keeps the "://" of a scheme
    // untouched.
    EXPECT_EQ(IncludeURLPath(U("a/b/"), U("/c")), U("a/b/c"));
    EXPECT_EQ(IncludeURLPath(U("https://x"), U("y")), U("https://x/y"));
    // With an explicit separator, both a leading separator and a leading ".\" of the name are
    // dropped before joining.
    EXPECT_EQ(IncludePathChar(U("a\\b"), U("\\c"), u'\\'), U("a\\b\\c"));
    EXPECT_EQ(IncludePathChar(U("a\\b"), U(".\\c"), u'\\'), U("a\\b\\c"));

    // A second test folder becomes current for the relative cases. An empty folder with a plain
    // name stays relative (table above), but a "./" name or a "../" folder is expanded against the
    // current folder.
    TTestDir dir;
    const QString base = QDir(dir.Path()).canonicalPath();
    CurrentDir cd(base);
    EXPECT_EQ(IncludePath(U(""), U("./x.txt"), true), base + U("/x.txt"));
    // ExtractParentDir keeps its trailing separator, so "x.txt" appends directly to give the
    // parent's file.
    EXPECT_EQ(IncludePath(U("../"), U("x.txt"), true), ExtractParentDir(base) + U("x.txt"));
}

// ExeDir is the application folder with a trailing '/', and the file helpers join onto it the way
// IncludePath does.
TEST(MirkPaths, ProgramFolder)
{
    const QString dir = ExeDir();
    EXPECT_TRUE(dir.endsWith(u'/'));
    EXPECT_EQ(dir, QCoreApplication::applicationDirPath() + u'/');
    EXPECT_TRUE(IsDir(dir));
    EXPECT_EQ(ExeDirFile(U("Firebird/libfbclient.so")), dir + U("Firebird/libfbclient.so"));
    EXPECT_EQ(ExeDirFile(U("./x.ini")), dir + U("x.ini"));
    EXPECT_EQ(ExeSubDirFile(U("Data"), U("Sorvik.sql")), dir + U("Data/Sorvik.sql"));
    // The ".." in the subfolder is resolved against the program folder, so the result lies beside
    // it.
    EXPECT_EQ(ExeSubDirFile(U("../Data/"), U("x")), ExtractParentDir(dir) + U("Data/x"));
}

// The expected values come from the environment the test run provides. The ASSERT stops early if
// XDG_CONFIG_HOME is missing, since every comparison below would then be meaningless.
TEST(MirkPaths, KnownFolders)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    ASSERT_FALSE(config.isEmpty());
    EXPECT_EQ(GetSpecialFolder(Csidl::AppData), config);
    EXPECT_EQ(GetSpecialFolder(Csidl::LocalAppData), qEnvironmentVariable("XDG_DATA_HOME"));
    EXPECT_EQ(GetSpecialFolder(Csidl::Profile), qEnvironmentVariable("HOME"));
    EXPECT_TRUE(GetSpecialFolder(Csidl::Personal).startsWith(qEnvironmentVariable("HOME") + u'/'));
    // An id with no mapping gives an empty string rather than an error.
    EXPECT_EQ(GetSpecialFolder(999), U(""));
    EXPECT_EQ(GetSpecialFolder(0x24), U(""));  // the Windows folder has no counterpart

    // CommonAppData is a process-wide setting. An override loses its trailing separator, and
    // setting it to empty brings back the default, which the test does before leaving.
    EXPECT_EQ(GetSpecialFolder(Csidl::CommonAppData), U("/var/lib"));
    SetCommonAppDataFolder(U("/srv/mirk/"));
    EXPECT_EQ(GetSpecialFolder(Csidl::CommonAppData), U("/srv/mirk"));
    SetCommonAppDataFolder(U(""));
    EXPECT_EQ(GetSpecialFolder(Csidl::CommonAppData), U("/var/lib"));

    // When TMPDIR is set and accepted, GetTempFolder returns it with a '/' appended.
    EXPECT_EQ(GetTempFolder(), qEnvironmentVariable("TMPDIR") + u'/');

    // AppDataFile creates the subfolder on the way but never the file itself.
    const QString ini = AppDataFile(U("Velmora/Reparatur"), U("Settings.ini"));
    EXPECT_EQ(ini, config + U("/Velmora/Reparatur/Settings.ini"));
    EXPECT_TRUE(IsDir(config + U("/Velmora/Reparatur")));
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_EQ(AppDataFile(U(""), U("x.ini")), config + U("/x.ini"));

    // Unlike AppDataFile, ExceptIniFile only builds the path and leaves the folder uncreated.
    EXPECT_EQ(ExceptIniFile(U("Nirgendwo")), config + U("/Nirgendwo/Except.ini"));
    EXPECT_FALSE(QFileInfo::exists(config + U("/Nirgendwo")));
}

// A regular file named "Blocker" makes creating "Blocker/Sub" fail, yet AppDataFile still returns
// the joined path instead of throwing. The variable is read at call time, and the old value is put
// back afterwards for the following tests.
TEST(MirkPaths, AppDataFileIgnoresAFailedCreation)
{
    const QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    TTestDir dir;
    dir.Write(U("Blocker"), "x");
    qputenv("XDG_CONFIG_HOME", dir.Path().toLocal8Bit());
    EXPECT_EQ(AppDataFile(U("Blocker/Sub"), U("a.ini")), dir.Path() + U("/Blocker/Sub/a.ini"));
    qputenv("XDG_CONFIG_HOME", config.toLocal8Bit());
}

// The base is removed as a case-sensitive text prefix together with one separator; a base that is
// no prefix leaves the path unchanged. For example, "/a" and "/a/b/c.txt" give "b/c.txt", and the
// dotted form "./b/c.txt".
TEST(MirkPaths, MakeRelativePath)
{
    const struct {
        const char* base;
        const char* path;
        const char* dotted;
        const char* plain;
    } cases[] = {
        {"/a", "/a/b/c.txt", "./b/c.txt", "b/c.txt"},
        {"/a/", "/a/b/c.txt", "./b/c.txt", "b/c.txt"},
        {"/a", "/a", "./", ""},
        {"/a", "/a/", "./", ""},
        {"/a", "/ab/x", "./b/x", "b/x"},  // a plain text prefix, no folder boundary
        {"/A", "/a/b", "/a/b", "/a/b"},   // case-sensitive
        {"", "/a/b", "/a/b", "/a/b"},
        {"/x", "/a/b", "/a/b", "/a/b"},
        {"/", "/x/y", "./x/y", "x/y"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MakeRelativePath(U(c.base), U(c.path), true), U(c.dotted)) << c.base << " " << c.path;
        EXPECT_EQ(MakeRelativePath(U(c.base), U(c.path), false), U(c.plain)) << c.base << " " << c.path;
    }
}

// Unlike MakeRelativePath, IsPathInFolder ignores case and respects folder boundaries, so "/ab" is
// not in "/a". An empty folder contains every path, relative ones included.
TEST(MirkPaths, FolderComparisons)
{
    const struct {
        const char* path;
        const char* folder;
        bool in;
    } inFolder[] = {
        {"/a/b", "/A", true},
        {"/a", "/a/", true},
        {"/ab", "/a", false},
        {"/a", "/a/b", false},
        {"/x", "", true},
        {"", "", true},
        {"Mandant 1/Backup.ini", "mandant 1", true},
    };
    for (const auto& c : inFolder)
        EXPECT_EQ(IsPathInFolder(U(c.path), U(c.folder)), c.in) << c.path << " in " << c.folder;

    // Case and a trailing separator are ignored, but "" and "/" stay different because the root
    // keeps its separator.
    EXPECT_TRUE(SameFolder(U("/Daten/"), U("/daten")));
    EXPECT_TRUE(SameFolder(U(""), U("")));
    EXPECT_FALSE(SameFolder(U(""), U("/")));
    EXPECT_FALSE(SameFolder(U("/a"), U("/b")));

    // Only the name parts are compared, without regard to case. ':' is no separator, so "a:b"
    // keeps its whole name.
    EXPECT_TRUE(SameFileNameOnly(U("/x/Name.TXT"), U("name.txt")));
    EXPECT_FALSE(SameFileNameOnly(U("a:b"), U("b")));
    // Only '/' counts as a folder separator; a drive-like "C:" prefix does not.
    EXPECT_TRUE(HasFolderPart(U("a/b")));
    EXPECT_FALSE(HasFolderPart(U("b")));
    EXPECT_FALSE(HasFolderPart(U("C:b")));

    // A trailing separator is ignored before the last part is cut off. The root is its own parent,
    // and a single relative name has an empty parent.
    const struct {
        const char* path;
        const char* parent;
    } parents[] = {
        {"/a/b/", "/a/"}, {"/a/b", "/a/"}, {"/a", "/"}, {"/", "/"}, {"x", ""}, {"a/b", "a/"}, {"", ""},
    };
    for (const auto& c : parents)
        EXPECT_EQ(ExtractParentDir(U(c.path)), U(c.parent)) << c.path;

    // Only one trailing separator is removed, and a lone "/" is kept so the root stays a root.
    const struct {
        const char* path;
        const char* result;
    } trailing[] = {
        {"/", "/"}, {"/a/", "/a"}, {"/a", "/a"}, {"", ""}, {"a//", "a/"},
    };
    for (const auto& c : trailing)
        EXPECT_EQ(ExcludeTrailingBackslashKeepRoot(U(c.path)), U(c.result)) << c.path;
}

// Windows forms are judged purely as text: UNC needs two backslashes, a drive needs a letter and a
// colon at the very start, and a drive root is "C:" or "C:\" with nothing after it.
TEST(MirkPaths, WindowsNamesAreRecognisedOnText)
{
    const struct {
        const char* path;
        bool unc;
        bool drive;
        bool root;
    } cases[] = {
        {"\\\\srv\\share", true, false, false},
        {"//srv/share", false, false, false},
        {"\\", false, false, false},
        {"C:", false, true, true},
        {"c:\\", false, true, true},
        {"C:\\x", false, true, false},
        {"C:\\\\", false, true, false},
        {"1:", false, false, false},
        {"C", false, false, false},
        {"/C:", false, false, false},
        {"/", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsUNCPath(U(c.path)), c.unc) << c.path;
        EXPECT_EQ(HasDriveLetter(U(c.path)), c.drive) << c.path;
        EXPECT_EQ(IsDriveRoot(U(c.path)), c.root) << c.path;
    }
    // A scheme counts only when it is followed by "://"; a single slash is not enough.
    EXPECT_TRUE(HasURLScheme(U("https://x.de")));
    EXPECT_FALSE(HasURLScheme(U("https:/x.de")));
    EXPECT_FALSE(HasURLScheme(U("/a/b")));
}

// UNC text is a network path without any lookup. Local paths are judged on the disk, so they need
// a real test folder.
TEST(MirkPaths, NetworkPaths)
{
    TTestDir dir;
    EXPECT_FALSE(IsNetworkPath(U("")));
    EXPECT_TRUE(IsNetworkPath(U("\\\\srv\\share\\x.fdb")));
    EXPECT_FALSE(IsNetworkPath(dir.File(U("x.fdb"))));
    EXPECT_FALSE(IsNetworkPath(dir.File(U("neu/tiefer/x.fdb"))));  // judged by the nearest existing folder
    EXPECT_FALSE(IsNetworkPath(U("relative/x.fdb")));
}

// ChangeFileExtEx adds the dot when the new extension lacks one, and an empty extension leaves
// "a.". A leading-dot name such as ".profile" counts as all extension, and a name with no file
// part, such as "C:", gets "/" plus the extension.
TEST(MirkPaths, FileNames)
{
    const struct {
        const char* name;
        const char* ext;
        const char* changed;
        const char* removed;
    } ext[] = {
        {"/a.b/c", ".txt", "/a.b/c.txt", "/a.b/c"},
        {"C:", "txt", "C:/.txt", "C:"},
        {"a.txt", "", "a.", "a"},
        {"a.txt", "bak", "a.bak", "a"},
        {"a.tar.gz", ".zip", "a.tar.zip", "a.tar"},
        {"a.b:c", ".d", "a.b:c.d", "a.b:c"},
        {"/x/.profile", ".bak", "/x/.bak", "/x/"},
        {"", "x", "", ""},
    };
    for (const auto& c : ext) {
        EXPECT_EQ(ChangeFileExtEx(U(c.name), U(c.ext)), U(c.changed)) << c.name;
        EXPECT_EQ(RemoveFileExt(U(c.name)), U(c.removed)) << c.name;
    }

    // InsertBeforeExt goes before the last dot of the whole text, even one in a folder, so
    // "/a.b/c" becomes "/a_1.b/c"; ChangeFileExtEx ignores such a dot.
    const struct {
        const char* name;
        const char* result;
    } insert[] = {
        {"/a.b/c", "/a_1.b/c"},
        {"x.txt", "x_1.txt"},
        {"x", "x_1"},
        {"", ""},
    };
    for (const auto& c : insert)
        EXPECT_EQ(InsertBeforeExt(U(c.name), U("_1")), U(c.result)) << c.name;

    // Separators, wildcards, quotes, angle brackets, the pipe, the colon and control characters
    // are replaced. Spaces, dots and non-ASCII letters stay.
    const QString bad = U("a/b*c?d\"e<f>g|h\\i:j\x01k\tl\x1fm n.ä");
    EXPECT_EQ(ReplaceInvalidFileChars(bad, U("_")), U("a_b_c_d_e_f_g_h_i_j_k_l_m n.ä"));
    // The replacement is inserted as given: it may be empty or longer than one character.
    EXPECT_EQ(ReplaceInvalidFileChars(U("a/b"), U("")), U("ab"));
    EXPECT_EQ(ReplaceInvalidFileChars(U("a/b"), U("--")), U("a--b"));
    // An embedded NUL counts as a control character, not as the end of the text.
    EXPECT_EQ(ReplaceInvalidFileChars(QString(U("a")) + QChar(0) + U("b"), U("_")), U("a_b"));

    // Only the file name is compared with fixed names, without regard to case. A folder prefix
    // does not matter, but an extra extension does.
    EXPECT_TRUE(IsEmptyOrExampleDB(U("/x/VMEmpty.dat")));
    EXPECT_TRUE(IsEmptyOrExampleDB(U("vmexample.DAT")));
    EXPECT_FALSE(IsEmptyOrExampleDB(U("/x/Daten.fdb")));
    EXPECT_FALSE(IsEmptyOrExampleDB(U("Empty.dat.bak")));
}

// Every missing parent is created, an existing folder counts as success, and ".." is resolved
// before creating, so "Daten/../Anders" makes "Anders" beside "Daten".
TEST(MirkPaths, ForceFolderCreatesParents)
{
    TTestDir dir;
    const QString deep = dir.File(U("Daten/Neu/Tiefer/"));
    ForceFolder(deep);
    EXPECT_TRUE(IsDir(deep));
    EXPECT_NO_THROW(ForceFolder(deep));  // an existing folder is success
    EXPECT_NO_THROW(ForceFolder(dir.File(U("Daten/../Anders"))));
    EXPECT_TRUE(IsDir(dir.File(U("Anders"))));

    // A relative folder is created below the current folder.
    CurrentDir cd(dir.Path());
    ForceFolder(U("relativ/x"));
    EXPECT_TRUE(IsDir(dir.File(U("relativ/x"))));
}

// A segment ending in a blank is refused wherever it sits, including the last segment before a
// trailing separator. The check runs before any folder is made, so "Daten" never appears even when
// only a later segment is at fault.
TEST(MirkPaths, ForceFolderRefusesBlankEndsBeforeCreatingAnything)
{
    TTestDir dir;
    for (const char* sub : {"Daten /Neu", "Daten/Neu ", "Daten/Neu /"}) {
        try {
            ForceFolder(dir.File(U(sub)));
            ADD_FAILURE() << sub;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), U("Ordernamen dürfen nicht mit einem Leerzeichen enden.")) << sub;
        }
        EXPECT_FALSE(QFileInfo::exists(dir.File(U("Daten")))) << sub;
    }
}

// OS failures arrive as Exception with the folder in quotes, a CR LF, and the system's text for
// the error code. A regular file anywhere in the path gives the "already exists" code.
TEST(MirkPaths, ForceFolderErrors)
{
    TTestDir dir;
    const QString file = dir.Write(U("Datei"), "x");
    const struct {
        QString folder;
        int code;
    } cases[] = {
        {file + U("/Unter/Ordner"), OsErr::AlreadyExists},  // below a regular file: "Datei" is in the way
        {file, OsErr::AlreadyExists},
        {dir.File(U("a")) + QChar(0) + U("b"), OsErr::InvalidParameter},
    };
    for (const auto& c : cases) {
        try {
            ForceFolder(c.folder);
            ADD_FAILURE() << c.folder.toStdString();
        } catch (const EInOutError&) {
            ADD_FAILURE() << "wrong kind";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(),
                      U("Fehler beim Erstellen des Ordners \"") + c.folder + U("\":\r\n") + OSErrorText(c.code));
        }
    }
    // The NUL case fails before anything is made, so not even the part in front of the NUL exists.
    EXPECT_FALSE(QFileInfo::exists(dir.File(U("a"))));

    // An empty path throws EInOutError with its own fixed text and no OS error.
    try {
        ForceFolder(U(""));
        ADD_FAILURE();
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.Message(), U("Verzeichnis kann nicht erstellt werden"));
    }
}

namespace {

// printf-style templates: "%s" stands for the field label and the folder, "%d" for the 1-based
// position of the bad character.
const char* const EmptyText = "Bitte geben Sie unter \"%s\" einen Ordner an!";
const char* const NoDriveText = "Der unter \"%s\" angegebene Ordner \"%s\" enthält kein gültiges Laufwerk oder keinen "
                                "gültigen UNC-Servernamen. Bitte ergänzen Sie eine dieser Angaben.";
const char* const InvalidCharText =
    "Der unter \"%s\" angegebene Ordner \"%s\" enthält an Position %d das ungültige Zeichen \"%s\".";

// Builds the expected text already filled in for the label "Zielordner". Positions are 1-based: in
// "/a:b" the colon has index 2, so position 3 is reported.
QString InvalidAt(const QString& folder, int pos, QChar c)
{
    return U("Der unter \"Zielordner\" angegebene Ordner \"%1\" enthält an Position %2 das ungültige Zeichen \"%3\".")
        .arg(folder)
        .arg(pos)
        .arg(c);
}

QString NoDrive(const QString& folder)
{
    return U("Der unter \"Zielordner\" angegebene Ordner \"%1\" enthält kein gültiges Laufwerk oder keinen gültigen "
             "UNC-Servernamen. Bitte ergänzen Sie eine dieser Angaben.")
        .arg(folder);
}

}  // namespace

// The return value is true exactly when the message comes back empty, and the message is always
// overwritten: the "alt" put in beforehand must be gone after a valid folder. The character scan
// runs before the absolute-path rule and the earliest bad character wins. A doubled '/' is
// reported at its second slash, a single trailing '/' passes, and a colon straight after a leading
// letter is passed over, so "C:\Daten" fails first at the backslash.
TEST(MirkPaths, ValidateFolderText)
{
    const QString nul = U("/a") + QChar(0) + U("b");
    const struct {
        QString folder;
        QString message;
    } cases[] = {
        {U("/home/x/Daten"), U("")},
        {U("/"), U("")},
        {U("/home/x/Daten/"), U("")},
        {U("/a,b/c d/ä"), U("")},
        {U(""), U("Bitte geben Sie unter \"Zielordner\" einen Ordner an!")},
        {U("Daten/x"), NoDrive(U("Daten/x"))},
        {U("./x"), NoDrive(U("./x"))},
        {U("C:\\Daten"), InvalidAt(U("C:\\Daten"), 3, u'\\')},
        {U("a*b"), InvalidAt(U("a*b"), 2, u'*')},  // characters before the root rule
        {U("/a:b"), InvalidAt(U("/a:b"), 3, u':')},
        {U("/a//b"), InvalidAt(U("/a//b"), 4, u'/')},
        {U("//srv/share"), InvalidAt(U("//srv/share"), 2, u'/')},
        {U("/a/b//"), InvalidAt(U("/a/b//"), 6, u'/')},
        {U("/a:b//c"), InvalidAt(U("/a:b//c"), 3, u':')},
        {U("/a\tb"), InvalidAt(U("/a\tb"), 3, u'\t')},
        {nul, InvalidAt(nul, 3, QChar(0))},
        {U("/a?"), InvalidAt(U("/a?"), 3, u'?')},
        {U("/a\"b"), InvalidAt(U("/a\"b"), 3, u'"')},
        {U("/<a>"), InvalidAt(U("/<a>"), 2, u'<')},
        {U("/a>"), InvalidAt(U("/a>"), 3, u'>')},
        {U("/a|b"), InvalidAt(U("/a|b"), 3, u'|')},
    };
    for (const auto& c : cases) {
        QString message = U("alt");
        EXPECT_EQ(ValidateFolderText(c.folder, message, U("Zielordner"), U(EmptyText), U(NoDriveText),
                                     U(InvalidCharText), QString()),
                  c.message.isEmpty())
            << c.folder.toStdString();
        EXPECT_EQ(message, c.message) << c.folder.toStdString();
    }

    // The last argument adds characters that are invalid on top of the fixed set.
    QString message;
    EXPECT_FALSE(ValidateFolderText(U("/a#b"), message, U("Zielordner"), U(EmptyText), U(NoDriveText),
                                    U(InvalidCharText), U("#")));
    EXPECT_EQ(message, InvalidAt(U("/a#b"), 3, u'#'));
}

// An existing folder passes with no box shown. An invalid text shows one error box with only OK
// and the validation text; the cancel message given is not shown as well.
TEST(MirkPaths, CheckFolderInputExistingAndInvalid)
{
    TTestDir dir;
    TScriptedMessageBoxes boxes;
    EXPECT_TRUE(CheckFolderInput(dir.Path(), U("Zielordner"), U(""), true));
    EXPECT_TRUE(boxes.Shown.isEmpty());

    // Each scripted answer is used up by one shown box, and Shown keeps growing across the test,
    // hence the count of 2 further down.
    boxes.Answer(mrOk);
    EXPECT_FALSE(CheckFolderInput(U("Daten"), U("Zielordner"), U("Abbruch"), true));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(boxes.Shown[0].Text, NoDrive(U("Daten")));

    boxes.Answer(mrOk);
    const QString withTab = dir.File(U("a\tb"));
    EXPECT_FALSE(CheckFolderInput(withTab, U("Zielordner"), U(""), false));
    ASSERT_EQ(boxes.Shown.size(), 2);
    // The expected position is computed from the real tab index plus one, because the test
    // folder's path length varies.
    EXPECT_EQ(boxes.Shown[1].Text, InvalidAt(withTab, int(withTab.indexOf(u'\t')) + 1, u'\t'));
    EXPECT_FALSE(QFileInfo::exists(withTab));
}

// A missing folder triggers a Yes/No question. No returns false and, only when a cancel message is
// given, shows it as an error. Yes creates the folder with its parents and returns true. With the
// last flag false, the folder is created with no question at all.
TEST(MirkPaths, CheckFolderInputAsksBeforeCreating)
{
    TTestDir dir;
    const QString folder = dir.File(U("Sicherung/2024"));
    const QString question = U("Der Ordner \"%1\" ist nicht vorhanden. Soll er erstellt werden?").arg(folder);
    {
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrNo).Answer(mrOk);
        EXPECT_FALSE(
            CheckFolderInput(folder, U("Zielordner"), U("Die Datensicherung konnte nicht ausgeführt werden."), true));
        ASSERT_EQ(boxes.Shown.size(), 2);
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtConfirmation);
        EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbYesNo));
        EXPECT_EQ(boxes.Shown[0].Text, question);
        EXPECT_EQ(boxes.Shown[1].Kind, TMsgDlgType::mtError);
        EXPECT_EQ(boxes.Shown[1].Text, U("Die Datensicherung konnte nicht ausgeführt werden."));
        EXPECT_FALSE(QFileInfo::exists(folder));
    }
    {
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrNo);
        EXPECT_FALSE(CheckFolderInput(folder, U("Zielordner"), U(""), true));
        EXPECT_EQ(boxes.Shown.size(), 1);  // nothing more without a cancel message
    }
    {
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrYes);
        EXPECT_TRUE(CheckFolderInput(folder, U("Zielordner"), U(""), true));
        EXPECT_EQ(boxes.Shown.size(), 1);
        EXPECT_TRUE(IsDir(folder));
    }
    {
        TScriptedMessageBoxes boxes;
        const QString other = dir.File(U("Ohne/Frage"));
        EXPECT_TRUE(CheckFolderInput(other, U("Zielordner"), U(""), false));
        EXPECT_TRUE(boxes.Shown.isEmpty());
        EXPECT_TRUE(IsDir(other));
    }
}

// After Yes, a failed creation shows a fixed error naming the label and the folder. The box count
// stays at 2, so the cancel message "Abbruch" is not shown after it.
TEST(MirkPaths, CheckFolderInputReportsAFailedCreation)
{
    TTestDir dir;
    const QString folder = dir.Write(U("Datei"), "x") + U("/Unter");
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrYes).Answer(mrOk);
    EXPECT_FALSE(CheckFolderInput(folder, U("Zielordner"), U("Abbruch"), true));
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[1].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[1].Text, U("Der unter \"Zielordner\" angegebene Ordner \"%1\" konnte aus unbekanntem Grund "
                                     "nicht erstellt werden. Er könnte ungültig oder schreibgeschützt sein.")
                                       .arg(folder));
}

// Every text is given by the caller. The validation template gets label, folder, position and
// character in that order, so "/a*" yields "Ziel|/a*|3|*".
TEST(MirkPaths, CheckFolderInputExUsesTheGivenTexts)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk).Answer(mrOk);
    const auto check = [](const QString& folder) {
        return CheckFolderInputEx(folder, U("Ziel"), U(""), U("Leer: %s"), U("Ohne Wurzel: %s, %s"), U("Frage %s"),
                                  U("Fehlgeschlagen %s %s"), U("Fehlt %s %s"), U("%s|%s|%d|%s"), true);
    };
    EXPECT_FALSE(check(U("")));
    EXPECT_FALSE(check(U("/a*")));
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[0].Text, U("Leer: Ziel"));
    EXPECT_EQ(boxes.Shown[1].Text, U("Ziel|/a*|3|*"));
}

// The mask must cover the whole name and case is ignored, non-ASCII letters included. An empty
// mask matches nothing, even an empty name. '*' may match nothing, while '?' needs exactly one
// character. "a*b*c" matches "abbbcbc" by trying later positions for each '*'.
TEST(MirkPaths, WildcardMatch)
{
    const struct {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*", "", true},
        {"", "", false},
        {"", "a", false},
        {"a*", "", false},
        {"*.TXT", "notes.txt", true},
        {"a?c", "ac", false},
        {"a?c", "abc", true},
        {"*", "x", true},
        {"*a*b", "xaayb", true},
        {"*.fdb", "x.fdb.bak", false},
        {"a*b*c", "abbbcbc", true},
        {"a*b*c", "abbbcb", false},
        {"*x", "abxx", true},
        {"???", "ab", false},
        {"ä*", "Ärger", true},
        {"*.*", "README", false},
        {"**", "a", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WildcardMatch(U(c.mask), U(c.name), u'*', u'?'), c.match) << c.mask << " ~ " << c.name;
    // The wildcard characters are parameters, so '%' and '_' can act as '*' and '?'.
    EXPECT_TRUE(WildcardMatch(U("a%_"), U("abc"), u'%', u'_'));
    // A NUL single-character wildcard turns that feature off, and '?' then matches only itself.
    EXPECT_TRUE(WildcardMatch(U("a?c"), U("a?c"), u'*', QChar(0)));  // no one-character wildcard
    EXPECT_FALSE(WildcardMatch(U("a?c"), U("abc"), u'*', QChar(0)));
}

// With the flag true, case counts: "x.GDB" fails "*.gdb". An empty list never matches.
TEST(MirkPaths, MaskLists)
{
    const QStringList dbs{U("*.fdb"), U("*.gdb")};
    EXPECT_TRUE(MatchesMaskList(dbs, U("x.GDB"), false));
    EXPECT_FALSE(MatchesMaskList(dbs, U("x.GDB"), true));
    EXPECT_FALSE(MatchesMaskList(dbs, U("x.txt"), false));
    EXPECT_TRUE(MatchesMaskList({U("a*"), U("*b")}, U("ab"), true));
    EXPECT_FALSE(MatchesMaskList({}, U("ab"), false));
    EXPECT_FALSE(MatchesMaskList({}, U("ab"), true));

    // Unlike WildcardMatch, "*.*" here also matches a name without an extension. Matching ignores
    // case, and an empty list never matches.
    EXPECT_TRUE(FileMatchesMaskList({U("*.*")}, U("README")));
    EXPECT_TRUE(FileMatchesMaskList({U("*.")}, U("/x/y.d/README")));  // the point in the folder is no extension
    EXPECT_FALSE(FileMatchesMaskList({U("*.txt")}, U("README")));
    EXPECT_TRUE(FileMatchesMaskList({U("*.txt"), U("*.fdb")}, U("Daten.FDB")));
    EXPECT_FALSE(FileMatchesMaskList({}, U("Daten.fdb")));
}

// Without TMPDIR the temporary folder is a private one inside the shared /tmp; a folder
// of that name that others can enter (or a planted link) is never used. The passing over
// is shown in a shared folder of the test's own: the real /tmp is used by other programs.
TEST(MirkPaths, TempFolderWithoutTmpdirIsPrivate)
{
    {
        // TMPDIR is unset only for this block; the scope restores it when the block closes.
        const TEnvironmentScope env({{"TMPDIR", nullptr}});
        // Whichever folder the rules pick in the real /tmp (its state is not the test's).
        const QString real = GetTempFolder();
        EXPECT_EQ(real, PrivateTempFolderIn(QDir::tempPath()));
        struct stat rst;
        // lstat rather than stat, so a link passes only when it is itself a folder, which S_ISDIR
        // then refuses. Owner and "no group or other bits" are the rules for a private folder.
        ASSERT_EQ(lstat(Native(real).constData(), &rst), 0);
        EXPECT_TRUE(S_ISDIR(rst.st_mode));
        EXPECT_EQ(rst.st_uid, geteuid());
        EXPECT_EQ(rst.st_mode & 077, 0u);
    }

    const TTestDir dir;
    const QString shared = dir.File(U("tmp"));
    ASSERT_TRUE(QDir().mkpath(shared));
    // Mode 01777 makes the test folder writable for everyone with the sticky bit, the shared case
    // where a private subfolder is made.
    ASSERT_EQ(chmod(Native(shared).constData(), 01777), 0);  // shared like /tmp
    // The expected name is the fixed prefix, then the effective user id, then a trailing '/'.
    const QString expected = shared + QStringLiteral("/velmora-%1/").arg(geteuid());
    // The system calls below need the path without its trailing '/'.
    const QByteArray path = Native(expected.chopped(1));
    EXPECT_EQ(PrivateTempFolderIn(shared), expected);
    struct stat st;
    ASSERT_EQ(lstat(path.constData(), &st), 0);
    // The created folder has exactly 0700, not just no group or other bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A folder of that name that others can enter, or a link, is passed over for one that
    // nobody else can have made; never an empty path (files would land in the current folder).
    const auto expectPrivateFallback = [&](const QString& start) {
        const QString folder = PrivateTempFolderIn(shared);
        EXPECT_FALSE(folder.isEmpty());
        EXPECT_NE(folder, expected);
        EXPECT_TRUE(folder.startsWith(start)) << qPrintable(folder);
        EXPECT_TRUE(folder.endsWith(u'/')) << qPrintable(folder);
        struct stat fst;
        ASSERT_EQ(lstat(Native(folder).constData(), &fst), 0) << qPrintable(folder);
        EXPECT_TRUE(S_ISDIR(fst.st_mode));
        EXPECT_EQ(fst.st_uid, geteuid());
        EXPECT_EQ(fst.st_mode & 077, 0u);
        EXPECT_EQ(PrivateTempFolderIn(shared), folder);  // the same one for the whole run
    };
    // Opening the expected folder to everyone makes it unusable. The fallback then lies under
    // XDG_RUNTIME_DIR, which the test run provides.
    ASSERT_EQ(chmod(path.constData(), 0777), 0);
    expectPrivateFallback(qEnvironmentVariable("XDG_RUNTIME_DIR") + U("/velmora-temp"));
    ASSERT_EQ(rmdir(path.constData()), 0);
    // A link in place of the folder is also passed over, even though it points at a real folder.
    ASSERT_EQ(symlink("/", path.constData()), 0);
    expectPrivateFallback(qEnvironmentVariable("XDG_RUNTIME_DIR") + U("/velmora-temp"));
    // Without XDG_RUNTIME_DIR, the fallback is a new folder in the shared folder whose name starts
    // with the usual name plus a '-'.
    const TEnvironmentScope noRuntime({{"XDG_RUNTIME_DIR", nullptr}});
    expectPrivateFallback(shared + QStringLiteral("/velmora-%1-").arg(geteuid()));
    // Removes the planted link so the test folder can be cleaned up.
    unlink(path.constData());
}

// TMPDIR is taken as it stands only when it is the user's own and closed to others. In a
// shared one (TMPDIR=/tmp is common) the user gets the private folder inside it; one that
// others can write without the sticky bit, or another account's, is not used at all.
TEST(MirkPaths, TempFolderFromTmpdirFollowsTheSameRules)
{
    // Each row gives TMPDIR's mode, owner and whether XDG_RUNTIME_DIR is set. Mode 0700 or 0755
    // owned by the user is taken as it stands, and a sticky 01777 of the user's own gets the
    // private folder inside. Mode 0777 without the sticky bit, group-writable 0770, or another
    // owner leads to the runtime folder, or to the cache folder when no runtime is set.
    const TTestDir dir;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString cache = dir.File(U("cache"));
    enum TWhere { Itself, Inside, InRuntime, InCache };
    const struct {
        const char* Folder;
        mode_t Mode;
        bool Foreign;  // owned by another account
        bool Runtime;  // XDG_RUNTIME_DIR set
        TWhere Where;
    } cases[] = {
        {"eigen", 0700, false, true, Itself},           {"lesbar", 0755, false, true, Itself},
        {"geteilt", 01777, false, true, Inside},        {"geteilt-ohne-runtime", 01777, false, false, Inside},
        {"offen", 0777, false, true, InRuntime},        {"offen-ohne-runtime", 0777, false, false, InCache},
        {"gruppe", 0770, false, true, InRuntime},       {"fremd", 0755, true, true, InRuntime},
        {"fremd-geteilt", 01777, true, false, InCache},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        // Rows with another owner need chown, which only works where a second account can be used.
        if (c.Foreign && !CanSwitchUser())
            continue;
        const QString temp = dir.File(QString::fromLatin1(c.Folder));
        ASSERT_TRUE(QDir().mkpath(temp));
        ASSERT_EQ(chmod(Native(temp).constData(), c.Mode), 0);
        if (c.Foreign) {
            ASSERT_EQ(chown(Native(temp).constData(), OtherUserId, OtherGroupId), 0);
        }
        // nullptr unsets a variable for the scope. XDG_CACHE_HOME points into the test folder, so
        // the cache fallback lands there.
        const TEnvironmentScope env({{"TMPDIR", Native(temp).constData()},
                                     {"XDG_CACHE_HOME", Native(cache).constData()},
                                     {"XDG_RUNTIME_DIR", c.Runtime ? Native(runtime).constData() : nullptr}});
        const QString folder = GetTempFolder();
        switch (c.Where) {
        case Itself: EXPECT_EQ(folder, temp + u'/'); break;
        case Inside: EXPECT_EQ(folder, temp + QStringLiteral("/velmora-%1/").arg(geteuid())); break;
        case InRuntime: EXPECT_EQ(folder, runtime + U("/velmora-temp/")); break;
        case InCache: EXPECT_EQ(folder, cache + U("/velmora-temp/")); break;
        }
        // A second call must give the same folder.
        EXPECT_EQ(GetTempFolder(), folder);
        struct stat st {};
        ASSERT_EQ(lstat(Native(folder).constData(), &st), 0) << qPrintable(folder);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        // Only group and other write bits are checked, since a 0755 TMPDIR is accepted as it
        // stands.
        EXPECT_EQ(st.st_mode & 022, 0u);
    }
}

// Another user planted the folder's name first: the user gets a folder under
// $XDG_RUNTIME_DIR when that is theirs, else a fresh one, and can write to it.
TEST(MirkPaths, TempFolderPlantedByAnotherUser)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as a second user";
    const TTestDir dir;
    // The second account must be able to reach the test folder to get into tmp at all.
    LetOtherUserReach(dir.Path());
    const QString tempRoot = dir.File(U("tmp"));
    ASSERT_TRUE(QDir().mkpath(tempRoot));
    ASSERT_EQ(chmod(Native(tempRoot).constData(), 01777), 0);  // shared like /tmp
    const QString planted = tempRoot + QStringLiteral("/velmora-%1").arg(OtherUserId);
    ASSERT_EQ(mkdir(Native(planted).constData(), 0777), 0);
    // The chmod follows mkdir because the umask may have removed bits from the 0777 asked for.
    chmod(Native(planted).constData(), 0777);  // root's, open for everybody

    const QString runtime = dir.File(U("run"));
    ASSERT_EQ(mkdir(Native(runtime).constData(), 0700), 0);
    // This runtime folder belongs to the other account with 0700, so it is accepted. The one made
    // next stays root's and open, so it is refused.
    ASSERT_EQ(chown(Native(runtime).constData(), OtherUserId, OtherGroupId), 0);
    const QString foreignRuntime = dir.File(U("foreign-run"));  // not the user's own
    ASSERT_EQ(mkdir(Native(foreignRuntime).constData(), 0777), 0);
    chmod(Native(foreignRuntime).constData(), 0777);

    const struct {
        QString Runtime;  // empty: unset
        QString Start;    // where the folder must lie
    } cases[] = {
        {runtime, runtime + u'/'},
        {QString(), tempRoot + QStringLiteral("/velmora-%1-").arg(OtherUserId)},
        {foreignRuntime, tempRoot + QStringLiteral("/velmora-%1-").arg(OtherUserId)},
    };
    for (const auto& c : cases) {
        // The lambda runs as the other account and returns one line of text, so all checks on
        // ownership and writing happen inside it and are read back here.
        const QByteArray answer = RunAsOtherUser([&] {
            if (c.Runtime.isEmpty())
                qunsetenv("XDG_RUNTIME_DIR");
            else
                qputenv("XDG_RUNTIME_DIR", Native(c.Runtime));
            const QString folder = PrivateTempFolderIn(tempRoot);
            struct stat st;
            const bool own = lstat(Native(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
                             st.st_uid == getuid() && (st.st_mode & 077) == 0;
            QFile file(folder + QStringLiteral("Temp.ini"));
            // The empty check keeps an empty result from writing "Temp.ini" into the current
            // folder, which the last line then makes sure did not happen.
            const bool written = !folder.isEmpty() && file.open(QIODevice::WriteOnly) && file.write("[x]\n") == 4;
            const bool same = PrivateTempFolderIn(tempRoot) == folder;
            return Native(folder) + (own ? " own" : " foreign") + (written ? " written" : " unwritten") +
                   (same ? " same" : " changed");
        });
        const QString text = QString::fromLocal8Bit(answer);
        EXPECT_TRUE(text.startsWith(c.Start)) << qPrintable(text);
        // The folder text ends with '/', so the flags follow straight after it; all three must be
        // the good ones.
        EXPECT_TRUE(text.endsWith(U("/ own written same"))) << qPrintable(text);
        EXPECT_FALSE(text.startsWith(planted + u'/')) << qPrintable(text);
    }
    EXPECT_FALSE(QFileInfo::exists(planted + U("/Temp.ini")));
    EXPECT_FALSE(QFileInfo::exists(U("Temp.ini")));
}

// Relative folder variables are ignored: no file lands relative to the current folder.
TEST(MirkPaths, RelativeFolderVariablesAreIgnored)
{
    const TTestDir dir;
    const QString current = dir.File(U("aktuell"));
    QDir().mkpath(current);
    const TEnvironmentScope env({{"XDG_RUNTIME_DIR", "run"},
                                 {"TMPDIR", "tmp"},
                                 {"XDG_CONFIG_HOME", "config"},
                                 {"XDG_CACHE_HOME", "cache"},
                                 {"HOME", "home"}},
                                current);
    // Runs before any lookup, the same order the programs use.
    ApplyXdgRule();  // as every program does first
    for (const int csidl : {Csidl::AppData, Csidl::Profile, Csidl::Personal, Csidl::InternetCache}) {
        const QString folder = GetSpecialFolder(csidl);
        EXPECT_TRUE(QDir::isAbsolutePath(folder)) << csidl << " " << folder.toStdString();
    }
    const QString temp = GetTempFolder();
    EXPECT_TRUE(QDir::isAbsolutePath(temp)) << temp.toStdString();
    EXPECT_TRUE(QDir::isAbsolutePath(ExceptIniFile(U("Sub"))));
    // Hidden entries are listed too, so even a dot-folder created from a relative variable would
    // fail the test.
    EXPECT_TRUE(QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}
