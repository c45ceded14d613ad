/*
 * Tests TRegistry, a registry kept as one JSON file per root, with the user and machine roots
 * redirected into a temporary folder by TTestRegistryRoots. The tests cover round trips of every
 * value kind, type mismatches and their German messages, case-insensitive names, and creating and
 * deleting keys. They also check that the two roots stay separate and how a denied machine root
 * behaves. Other tests check that the machine root is read only when its folder and file are not
 * writable by or owned by anyone else. The rest cover a lock file that must not be followed
 * through a link, the on-disk format, two writers at once and a full disk.
 */
#include "platform/Registry.h"

#include "platform/OsError.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs call and returns the message of the ERegistryException it raised, or an empty string if it
// raised none; other exceptions pass through.
template <class F>
static QString RegistryError(F call)
{
    try {
        call();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return {};
}

class Registry : public ::testing::Test {
protected:
    // The user root's store file inside the test folder.
    QString UserFile() const { return Dir.File(U("user/registry.json")); }

    TTestDir Dir;
    // Built after Dir; both roots point into Dir for each test, so no test sees another's values.
    TTestRegistryRoots Roots{Dir};
};

TEST_F(Registry, ValuesOfEveryKindRoundTrip)
{
    // Quotes, a backslash, a character outside the BMP and CRLF, so the store must escape and keep
    // all of them.
    const QString text = U("Grüße \"quoted\" \\ 𝄞\r\nzweite Zeile");
    QByteArray allBytes;
    for (int i = 0; i < 256; ++i)
        allBytes.append(static_cast<char>(i));

    TRegistry writer;
    ASSERT_TRUE(writer.OpenKey(U("Software\\Velmora\\Sorvik"), true));
    writer.WriteString(U("Name"), text);
    // An empty string is stored as a value that exists, not as a missing one.
    writer.WriteString(U("Empty"), QString());
    writer.WriteExpandString(U("Path"), U("%HOME%/data"));
    writer.WriteInteger(U("Port"), 3050);
    writer.WriteInteger(U("Minus"), -1);
    writer.WriteBool(U("Flag"), true);
    writer.WriteBinaryData(U("Blob"), allBytes);
    // An empty byte array is likewise stored and read back as empty.
    writer.WriteBinaryData(U("NoBytes"), QByteArray());

    TRegistry reader;  // a second object reads the stored file
    ASSERT_TRUE(reader.OpenKey(U("Software\\Velmora\\Sorvik"), false));
    EXPECT_EQ(reader.ReadString(U("Name")), text);
    EXPECT_EQ(reader.ReadString(U("Empty")), QString());
    EXPECT_TRUE(reader.ValueExists(U("Empty")));
    EXPECT_EQ(reader.ReadString(U("Path")), U("%HOME%/data"));
    EXPECT_EQ(reader.ReadInteger(U("Port")), 3050);
    EXPECT_EQ(reader.ReadInteger(U("Minus")), -1);
    EXPECT_TRUE(reader.ReadBool(U("Flag")));
    EXPECT_EQ(reader.ReadBinaryData(U("Blob")), allBytes);
    EXPECT_EQ(reader.ReadBinaryData(U("NoBytes")), QByteArray());

    const struct {
        const char* name;
        TRegDataType type;
        int size;
    } kinds[] = {
        {"Name", rdString, int(2 * (text.size() + 1))},
        {"Path", rdExpandString, 2 * 12},
        {"Port", rdInteger, 4},
        {"Blob", rdBinary, 256},
        {"Missing", rdUnknown, -1},
    };
    // Sizes follow the Windows convention: strings count UTF-16 units times two, including the
    // terminating null, so "%HOME%/data" with 11 characters gives 2 * 12. A missing value gives
    // rdUnknown and -1.
    for (const auto& k : kinds) {
        EXPECT_EQ(reader.GetDataType(U(k.name)), k.type) << k.name;
        EXPECT_EQ(reader.GetDataSize(U(k.name)), k.size) << k.name;
    }
    // Value names come in the order they were first written.
    EXPECT_EQ(reader.GetValueNames(), QStringList({U("Name"), U("Empty"), U("Path"), U("Port"), U("Minus"), U("Flag"),
                                                   U("Blob"), U("NoBytes")}));
}

TEST_F(Registry, ReadingMissingOrMistypedValues)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora"), true));
    reg.WriteString(U("Text"), U("1"));
    reg.WriteInteger(U("Number"), 1);

    EXPECT_EQ(reg.ReadString(U("Missing")), QString());
    EXPECT_FALSE(reg.ValueExists(U("Missing")));
    // A missing value raises only for typed reads such as ReadInteger; ReadString just returns
    // empty.
    EXPECT_EQ(RegistryError([&] { reg.ReadInteger(U("Missing")); }),
              U("Daten für 'Missing' konnten nicht gelesen werden"));
    // Reads don't convert between kinds: any mismatch of string, integer or binary raises.
    EXPECT_EQ(RegistryError([&] { reg.ReadInteger(U("Text")); }), U("Ungültiger Datentyp für 'Text'"));
    EXPECT_EQ(RegistryError([&] { reg.ReadString(U("Number")); }), U("Ungültiger Datentyp für 'Number'"));
    EXPECT_EQ(RegistryError([&] { reg.ReadBinaryData(U("Text")); }), U("Ungültiger Datentyp für 'Text'"));

    // Writing another kind replaces the value and its type.
    reg.WriteInteger(U("Text"), 7);
    EXPECT_EQ(reg.GetDataType(U("Text")), rdInteger);
    EXPECT_EQ(reg.ReadInteger(U("Text")), 7);
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora\\Älter"), true));
    reg.WriteString(U("Debug"), U("1"));
    reg.WriteString(U("DEBUG"), U("2"));
    // The second write matched the first name without regard to case, so it replaced the value and
    // kept the spelling "Debug".
    EXPECT_EQ(reg.GetValueNames(), QStringList({U("Debug")}));
    EXPECT_EQ(reg.ReadString(U("debug")), U("2"));

    // A leading backslash makes the path absolute from the root instead of relative to the open
    // key.
    ASSERT_TRUE(reg.OpenKey(U("\\SOFTWARE\\velmora\\äLTER"), true));
    // CurrentPath drops the leading backslash and keeps the spelling that was asked for, not the
    // stored one.
    EXPECT_EQ(reg.CurrentPath(), U("SOFTWARE\\velmora\\äLTER"));
    EXPECT_EQ(reg.ReadString(U("Debug")), U("2"));

    ASSERT_TRUE(reg.OpenKey(U("\\software"), false));
    // Key names are listed in their stored spelling.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({U("Velmora")}));
    ASSERT_TRUE(reg.OpenKey(U("VELMORA"), false));  // relative to the open key
    EXPECT_EQ(reg.CurrentPath(), U("software\\VELMORA"));
    // Creates and opens b below software\VELMORA.
    EXPECT_TRUE(reg.OpenKey(U("b"), true));
    EXPECT_TRUE(reg.OpenKey(U("\\Software\\Velmora\\a"), true));
    EXPECT_TRUE(reg.OpenKey(U("\\Software\\Velmora"), false));
    // Not in order of creation: Älter was created first.
    EXPECT_EQ(reg.GetKeyNames(), QStringList({U("a"), U("b"), U("Älter")}));
    EXPECT_TRUE(reg.HasSubKeys());
    // KeyExists takes paths relative to the open key, or absolute ones with a leading backslash,
    // and ignores case.
    EXPECT_TRUE(reg.KeyExists(U("ÄLTER")));
    EXPECT_TRUE(reg.KeyExists(U("\\software\\velmora\\A")));
    EXPECT_FALSE(reg.KeyExists(U("c")));
}

TEST_F(Registry, OpeningCreatingAndDeletingKeys)
{
    TRegistry reg;
    EXPECT_FALSE(reg.OpenKey(U("Software\\Missing"), false));
    // The reason for the failure is kept in LastError as a Windows error number.
    EXPECT_EQ(reg.LastError(), OsErr::FileNotFound);
    EXPECT_FALSE(reg.HasCurrentKey());

    EXPECT_TRUE(reg.CreateKey(U("Software\\Velmora\\Common\\Proxy")));
    EXPECT_FALSE(reg.HasCurrentKey());  // created, not opened
    ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora\\Common\\Proxy"), false));
    reg.WriteString(U("Server"), U("proxy"));

    // A failed open keeps the key that was open.
    EXPECT_FALSE(reg.OpenKey(U("\\Nowhere"), false));
    EXPECT_EQ(reg.CurrentPath(), U("Software\\Velmora\\Common\\Proxy"));

    // DeleteValue ignores case, and returns false when there is nothing to delete.
    EXPECT_TRUE(reg.DeleteValue(U("SERVER")));
    EXPECT_FALSE(reg.DeleteValue(U("Server")));
    reg.WriteString(U("Server"), U("proxy"));

    TRegistry other;
    // Deletes the whole subtree, including the key that reg still has open.
    EXPECT_TRUE(other.DeleteKey(U("software\\velmora\\common")));  // with everything below it
    EXPECT_FALSE(other.KeyExists(U("Software\\Velmora\\Common\\Proxy")));
    EXPECT_TRUE(other.KeyExists(U("Software\\Velmora")));
    // Deleting a key that is gone returns false rather than raising.
    EXPECT_FALSE(other.DeleteKey(U("Software\\Velmora\\Common")));

    // The first object's key is gone: reading finds nothing, writing fails.
    EXPECT_FALSE(reg.ValueExists(U("Server")));
    // Writing into a deleted key raises, while reading just finds nothing.
    EXPECT_EQ(RegistryError([&] { reg.WriteString(U("Server"), U("x")); }),
              U("Daten für 'Server' konnten nicht geschrieben werden"));

    reg.CloseKey();
    // After CloseKey there is no current path; reads find nothing and writes raise, as on a
    // deleted key.
    EXPECT_EQ(reg.CurrentPath(), QString());
    EXPECT_FALSE(reg.ValueExists(U("Server")));
    EXPECT_FALSE(RegistryError([&] { reg.WriteString(U("Server"), U("x")); }).isEmpty());
}

TEST_F(Registry, TheTwoRootsAreSeparate)
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(U("Velmora\\Common"), true));
    reg.WriteString(U("Where"), U("machine"));
    reg.SetRootKey(HKEY_CURRENT_USER);
    // Changing the root closes the open key.
    EXPECT_FALSE(reg.HasCurrentKey());
    ASSERT_TRUE(reg.OpenKey(U("Velmora\\Common"), true));
    EXPECT_FALSE(reg.ValueExists(U("Where")));
    reg.WriteString(U("Where"), U("user"));

    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly(U("Velmora\\Common")));
    EXPECT_EQ(reg.ReadString(U("Where")), U("machine"));
    // Each root keeps its own file in its own folder.
    EXPECT_TRUE(QFile::exists(Dir.File(U("machine/registry.json"))));
    EXPECT_TRUE(QFile::exists(UserFile()));
}

// As for a user without administrator rights: the machine root can be read, not written.
TEST_F(Registry, DeniedMachineRootFailsLikeWithoutAdministratorRights)
{
    {
        // Written before access is denied, so there is a value to read later.
        TRegistry admin;
        admin.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(admin.OpenKey(U("Software\\Velmora"), true));
        admin.WriteInteger(U("Installed"), 1);
    }
    // From here on, writes to the machine root are refused.
    SetMachineRegistryDenied(true);

    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Clears the last error, so the next checks show that OpenKey itself set it.
    SetLastOsError(0);
    EXPECT_FALSE(reg.OpenKey(U("Software\\Velmora\\Sorvik"), true));
    EXPECT_EQ(reg.LastError(), OsErr::AccessDenied);
    EXPECT_EQ(GetLastOsError(), OsErr::AccessDenied);
    // OpenKey asks for full access, so it fails even on an existing key; OpenKeyReadOnly below
    // succeeds.
    EXPECT_FALSE(reg.OpenKey(U("Software\\Velmora"), false));  // existing, but full access
    // CreateKey raises where OpenKey and DeleteKey return false.
    EXPECT_FALSE(RegistryError([&] { reg.CreateKey(U("Software\\New")); }).isEmpty());
    EXPECT_FALSE(reg.DeleteKey(U("Software\\Velmora")));

    ASSERT_TRUE(reg.OpenKeyReadOnly(U("Software\\Velmora")));
    EXPECT_EQ(reg.ReadInteger(U("Installed")), 1);
    EXPECT_FALSE(RegistryError([&] { reg.WriteInteger(U("Installed"), 2); }).isEmpty());

    // The per-user root still works: the stores fall back to it.
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(reg.OpenKey(U("Software\\Velmora\\Sorvik"), true));

    SetMachineRegistryDenied(false);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Lifting the denial makes the machine root writable again through the same object.
    EXPECT_TRUE(reg.OpenKey(U("Software\\Velmora\\Sorvik"), true));
}

// ---- The machine root's trust and permissions -----------------------------------------

// Qt messages of the test, for what the registry says in the log.
static QStringList* gLogged = nullptr;
// Collects Qt log messages while gLogged points at a list; while it is null, messages are dropped.
static void CatchMessage(QtMsgType, const QMessageLogContext&, const QString& text)
{
    if (gLogged)
        gLogged->append(text);
}

class MachineRegistry : public Registry {
protected:
    QString MachineDir() const { return Dir.File(U("machine")); }
    QString MachineFile() const { return Dir.File(U("machine/registry.json")); }

    // What an administrator's run stores: the maker's host.
    void WriteAsAdministrator(const QString& host)
    {
        TRegistry admin;
        admin.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(admin.OpenKey(U("Software\\Velmora"), true));
        admin.WriteString(U("WebHost"), host);
    }
    // The host as every program reads it; empty when the machine root gives none.
    static QString ReadHost()
    {
        // Opened with KEY_READ only, as a program without write access would open it.
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        // The absolute path keeps the result independent of any key left open.
        return reg.OpenKeyReadOnly(U("\\Software\\Velmora")) ? reg.ReadString(U("WebHost")) : QString();
    }
    static QString ModeOf(const QString& path)
    {
        struct stat st {};
        // lstat reports a link's own mode rather than its target's. The mode comes back in octal
        // without the file-type bits, for example "640", or as an empty string when lstat fails.
        return ::lstat(Native(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8) : QString();
    }
};

TEST_F(MachineRegistry, AnotherUserCannotPlantValuesInAnOpenMachineFolder)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as a second user";
    WriteAsAdministrator(U("www.velmora.example"));
    // Lets the second user reach the test folder.
    LetOtherUserReach(Dir.Path());
    ::chmod(Native(MachineDir()).constData(), 0777);  // an installer opened it for everybody

    // The other user writes through the registry and, failing that, replaces the file.
    const QByteArray answer = RunAsOtherUser([&] {
        QByteArray result;
        try {
            TRegistry reg;
            reg.SetRootKey(HKEY_LOCAL_MACHINE);
            // The write is tried even after a refused open, to see whether it raises.
            result = reg.OpenKey(U("Software\\Velmora"), true) ? "opened" : "refused";
            reg.WriteString(U("WebHost"), U("evil.example"));
            result += " written";
        } catch (const ERegistryException&) {
            result += " not written";
        }
        // A file written into the open folder and renamed over the store.
        const QString planted = MachineDir() + U("/planted.json");
        QFile file(planted);
        if (file.open(QIODevice::WriteOnly) &&
            file.write("{\"format\":\"registry 1\",\"root\":{\"keys\":{\"Software\":{\"keys\":{\"Velmora\":{\"values\":"
                       "[{\"name\":\"WebHost\",\"type\":\"string\",\"data\":\"evil.example\"}]}}}}}}") > 0) {
            file.close();
            // rename replaces the store in one step and needs write access to the folder only, not
            // to the file.
            if (::rename(Native(planted).constData(), Native(MachineFile()).constData()) == 0)
                result += " replaced";
        }
        return result;
    });
    // The registry refused the other user, but the folder's mode still let the file be replaced.
    EXPECT_EQ(answer, "refused not written replaced");

    QStringList logged;
    gLogged = &logged;
    // Captures log output around the two reads, then puts back the previous handler.
    const QtMessageHandler previous = qInstallMessageHandler(CatchMessage);
    const QString host = ReadHost();
    const QString again = ReadHost();
    qInstallMessageHandler(previous);
    gLogged = nullptr;
    // ReadHost gives an empty string, so the planted host is not used.
    EXPECT_EQ(host, QString());
    EXPECT_EQ(again, QString());
    // Said once, with the folder, however often the root is read.
    ASSERT_EQ(logged.size(), 1) << qPrintable(logged.join(u'\n'));
    // The one message names the machine folder.
    EXPECT_TRUE(logged[0].contains(MachineDir())) << qPrintable(logged[0]);
}

TEST_F(MachineRegistry, OnlyASafeMachineRootIsRead)
{
    WriteAsAdministrator(U("www.velmora.example"));
    ASSERT_EQ(ReadHost(), U("www.velmora.example"));
    // The good file's bytes, to check that no spoiled case changes them.
    const QByteArray stored = ReadAll(MachineFile());
    const QString elsewhere = Dir.File(U("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));

    const struct {
        const char* What;
        bool NeedsRoot;
        // Each Spoil breaks one condition the machine root must meet; NeedsRoot marks cases that
        // need a second user.
        std::function<void()> Spoil;
    } cases[] = {
        {"folder writable for all", false, [&] { ::chmod(Native(MachineDir()).constData(), 0777); }},
        {"folder writable for the group", false, [&] { ::chmod(Native(MachineDir()).constData(), 0775); }},
        {"file writable for all", false, [&] { ::chmod(Native(MachineFile()).constData(), 0666); }},
        {"file writable for the group", false, [&] { ::chmod(Native(MachineFile()).constData(), 0660); }},
        {"file of another user", true, [&] { (void)::chown(Native(MachineFile()).constData(), OtherUserId, -1); }},
        {"folder of another user", true, [&] { (void)::chown(Native(MachineDir()).constData(), OtherUserId, -1); }},
        {"file is a link", false,
         [&] {
             // Moves the file elsewhere and puts a link to it in its place.
             QFile::remove(elsewhere + U("/registry.json"));
             QFile::rename(MachineFile(), elsewhere + U("/registry.json"));
             (void)::symlink(Native(elsewhere + U("/registry.json")).constData(), Native(MachineFile()).constData());
         }},
        {"folder is a link", false,
         [&] {
             // The same for the whole folder.
             QDir(elsewhere).removeRecursively();
             QFile::rename(MachineDir(), elsewhere);
             (void)::symlink(Native(elsewhere).constData(), Native(MachineDir()).constData());
         }},
    };
    for (const auto& c : cases) {
        if (c.NeedsRoot && !CanSwitchUser())
            continue;
        // A fresh, safe machine root.
        ::unlink(Native(MachineDir()).constData());
        QDir(MachineDir()).removeRecursively();
        WriteAsAdministrator(U("www.velmora.example"));
        ASSERT_EQ(ReadHost(), U("www.velmora.example")) << c.What;

        c.Spoil();
        // Any one of these faults makes the machine root give nothing.
        EXPECT_EQ(ReadHost(), QString()) << c.What;
        TRegistry admin;
        admin.SetRootKey(HKEY_LOCAL_MACHINE);
        // Opening for writing is refused too, with access denied.
        EXPECT_FALSE(admin.OpenKey(U("Software\\Velmora"), true)) << c.What;
        EXPECT_EQ(admin.LastError(), OsErr::AccessDenied) << c.What;
        EXPECT_EQ(ReadAll(MachineFile()), stored) << c.What;  // left as it was
    }
}

TEST_F(Registry, LockFileLinksAreNotFollowed)
{
    for (const HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        TRegistry reg;
        reg.SetRootKey(root);
        // Opening creates the store before the lock is replaced.
        ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora"), true));
        const QString lock = RegistryRootDir(root) + U("/registry.lock");
        const QString victim = Dir.File(U("victim"));
        QFile::remove(lock);
        // The lock file is replaced by a link to a path that doesn't exist.
        ASSERT_EQ(::symlink(Native(victim).constData(), Native(lock).constData()), 0);
        // The write fails instead of creating the lock through the link.
        EXPECT_FALSE(RegistryError([&] { reg.WriteString(U("Value"), U("x")); }).isEmpty());
        EXPECT_FALSE(QFileInfo::exists(victim)) << "created through the link";
        // The value was not stored either.
        EXPECT_FALSE(reg.ValueExists(U("Value")));
    }
}

// An administrator's values are for the program's users, not for every local account;
// the group of the machine folder is the group of the program's users.
TEST_F(MachineRegistry, MachineRootFileIsReadableByTheProgramsGroupOnly)
{
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as a second user";
    LetOtherUserReach(Dir.Path());
    WriteAsAdministrator(U("www.velmora.example"));
    // With no group chosen, the file is 640 and the folder 755, so a user outside the file's group
    // can't read it.
    EXPECT_EQ(ModeOf(MachineFile()), U("640"));
    EXPECT_EQ(ModeOf(MachineDir()), U("755"));
    // The second user reads nothing, either through the registry or by opening the file directly.
    EXPECT_EQ(RunAsOtherUser([] { return ReadHost().toUtf8(); }), QByteArray());
    EXPECT_EQ(RunAsOtherUser([&] { return QFile(MachineFile()).open(QIODevice::ReadOnly) ? "read" : "refused"; }),
              QByteArray("refused"));

    // The administrator makes the program's users' group the folder's group.
    ASSERT_EQ(::chown(Native(MachineDir()).constData(), -1, OtherGroupId), 0);
    WriteAsAdministrator(U("www2.velmora.example"));
    EXPECT_EQ(ModeOf(MachineFile()), U("640"));
    struct stat st {};
    ASSERT_EQ(::stat(Native(MachineFile()).constData(), &st), 0);
    // The file rewritten after the change takes the folder's group.
    EXPECT_EQ(st.st_gid, OtherGroupId);
    EXPECT_EQ(RunAsOtherUser([] { return ReadHost().toUtf8(); }), QByteArray("www2.velmora.example"));
    // Everybody else still reads nothing.
    EXPECT_EQ(RunAsOtherUser([] { return ReadHost().toUtf8(); }, OtherUserId, OtherGroupId - 1), QByteArray());
}

TEST_F(Registry, ReadAccessOpensButDoesNotWrite)
{
    // A temporary TRegistry with full access creates the key.
    TRegistry(KEY_ALL_ACCESS).CreateKey(U("Software\\Velmora"));
    TRegistry reader(KEY_READ);
    // With KEY_READ, opening without create succeeds, but writes raise and deletes return false.
    ASSERT_TRUE(reader.OpenKey(U("Software\\Velmora"), false));
    EXPECT_FALSE(RegistryError([&] { reader.WriteString(U("x"), U("y")); }).isEmpty());
    EXPECT_FALSE(reader.DeleteValue(U("x")));
}

TEST_F(Registry, StoredFileIsReadableJsonAndDamagedFilesAreLeftAlone)
{
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora"), true));
    reg.WriteInteger(U("Debug"), 1);
    reg.WriteBinaryData(U("Bytes"), QByteArray("\x01\xff", 2));

    // The store is plain JSON: a format tag, then nested "keys" objects for each key down to an
    // array of "values".
    const QJsonObject top = QJsonDocument::fromJson(ReadAll(UserFile())).object();
    EXPECT_EQ(top.value(U("format")).toString(), U("registry 1"));
    const QJsonObject velmora = top.value(U("root"))
                                    .toObject()
                                    .value(U("keys"))
                                    .toObject()
                                    .value(U("Software"))
                                    .toObject()
                                    .value(U("keys"))
                                    .toObject()
                                    .value(U("Velmora"))
                                    .toObject();
    const QJsonArray values = velmora.value(U("values")).toArray();
    ASSERT_EQ(values.size(), 2);
    // A DWORD is stored with type "dword" and its number as the JSON data.
    EXPECT_EQ(values[0].toObject(), QJsonObject({{U("name"), U("Debug")}, {U("type"), U("dword")}, {U("data"), 1}}));
    // Binary data is stored as lowercase hex.
    EXPECT_EQ(values[1].toObject().value(U("data")).toString(), U("01ff"));
    // The user file can't be read by group or others.
    EXPECT_EQ(QFile::permissions(UserFile()) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());

    // Valid JSON, but with a value name that isn't a string.
    const QByteArray damaged = "{ \"format\": \"registry 1\", \"root\": { \"values\": [ { \"name\": 5 } ] } }";
    Dir.Write(U("user/registry.json"), damaged);
    TRegistry again;
    // A damaged file reads as empty, and opening with create fails instead of replacing it, so the
    // file stays as it was.
    EXPECT_FALSE(again.KeyExists(U("Software")));
    EXPECT_FALSE(again.OpenKey(U("Software\\Velmora"), true));
    EXPECT_EQ(ReadAll(UserFile()), damaged);
}

// Two processes writing at the same time: every value of both arrives.
TEST_F(Registry, TwoProcessesWritingAtOnceLoseNothing)
{
    // Each child writes 40 names of its own, so 80 must be there afterwards.
    constexpr int Count = 40;
    pid_t children[2];
    for (int child = 0; child < 2; ++child) {
        // Each child runs the block below and exits with its failure count; the parent only waits.
        children[child] = fork();
        ASSERT_GE(children[child], 0);
        if (children[child] == 0) {
            int failures = 0;
            try {
                TRegistry reg;
                failures += !reg.OpenKey(U("Software\\Velmora\\Shared"), true);
                for (int i = 0; i < Count; ++i)
                    reg.WriteInteger(QStringLiteral("P%1_%2").arg(child).arg(i), i);
            } catch (...) {
                ++failures;
            }
            // _exit skips the atexit handlers and static destructors that the child inherited from
            // the test program.
            _exit(failures);
        }
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // A child's exit code is its failure count, so 0 means every one of its writes went
        // through.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora\\Shared"), false));
    // Every value of both children is there, so neither process's write lost the other's.
    EXPECT_EQ(reg.GetValueNames().size(), 2 * Count);
    for (int child = 0; child < 2; ++child)
        for (int i = 0; i < Count; ++i)
            EXPECT_EQ(reg.ReadInteger(QStringLiteral("P%1_%2").arg(child).arg(i)), i);
}

TEST_F(Registry, DefaultFolders)
{
    // Empty folders put both roots back to their defaults.
    SetRegistryRoots(QString(), QString());
    // The user root lies below XDG_CONFIG_HOME, and the machine root is a fixed system folder.
    EXPECT_EQ(RegistryRootDir(HKEY_CURRENT_USER), qEnvironmentVariable("XDG_CONFIG_HOME") + U("/velmora-registry"));
    EXPECT_EQ(RegistryRootDir(HKEY_LOCAL_MACHINE), U("/var/lib/velmora-registry"));
}

// On a full disk a change fails with the disk-full error and the stored file stays whole.
TEST_F(Registry, AFullDiskFailsTheChangeAndKeepsTheOldFile)
{
    // A 256 KiB file system mounted on the user folder, so that it can be filled.
    TSmallDisk disk(Dir.File(U("user")), 256 * 1024);
    ASSERT_TRUE(disk.Mounted());
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora"), true));
        reg.WriteString(U("Name"), U("Müller"));
    }
    const QByteArray before = ReadAll(UserFile());
    ASSERT_FALSE(before.isEmpty());
    disk.Fill(U("filler"), 2 * before.size());

    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(U("Software\\Velmora"), true));
    // The 64 KiB value can't be written; the exception carries the general write message, and
    // LastError holds the disk-full code.
    EXPECT_EQ(RegistryError([&] { reg.WriteBinaryData(U("Gross"), QByteArray(64 * 1024, 'x')); }),
              U("Daten für 'Gross' konnten nicht geschrieben werden"));
    EXPECT_EQ(reg.LastError(), OsErr::DiskFull);
    // The old file is kept byte for byte, and no temporary file is left: only filler, the store
    // and its lock.
    EXPECT_EQ(ReadAll(UserFile()), before);
    EXPECT_EQ(QDir(Dir.File(U("user"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{U("filler"), U("registry.json"), U("registry.lock")}));
    TRegistry reader;
    ASSERT_TRUE(reader.OpenKey(U("Software\\Velmora"), false));
    // A new reader still finds the old value.
    EXPECT_EQ(reader.ReadString(U("Name")), U("Müller"));
}
