/*
 * Tests the section helpers that sit on top of the ini stores. Lists of strings are saved as
 * numbered keys behind a ".HasPrefix" marker, or as comma text, and stay exact through a trimming
 * file read. Strings, integers and dates are stored enciphered, and a file holding such a value is
 * narrowed to its owner. Streams go to and from base64 text. CreateRegistryProgData picks a
 * portable temp-folder file or a machine or user registry root. The IniSections fixture binds an
 * in-memory store to a file in a fresh test folder. SettingsStore points both registry roots into
 * its own test folder, so a plain TRegistry read shows what was written.
 */
#include "foundation/MirkIniSections.h"

#include "foundation/MirkCrypt.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkMemIni.h"
#include "foundation/MirkPaths.h"
#include "platform/Exceptions.h"
#include "platform/OsError.h"
#include "platform/RegistryIniFile.h"
#include "tests/common/OtherUser.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// One key for every enciphering case here; reading back needs the same text that was used to
// write.
const QString Password = U("Kennwort-für-Tests");

class IniSections : public ::testing::Test {
protected:
    // Returns the raw key=value lines of a section, so the tests see the stored layout with its
    // markers rather than what LoadStringsFromIni decodes from it.
    QStringList Values(const QString& section)
    {
        QStringList lines;
        Ini.ReadSectionValues(section, lines);
        return lines;
    }

    TTestDir Dir;
    // Declared after Dir because members are built in declaration order, and the store takes a
    // file name inside that folder.
    TMirkMemIniFile Ini{Dir.File(U("Settings.ini"))};
};
}  // namespace

TEST_F(IniSections, StringListsKeepLeadingBlanksAndEmptyItems)
{
    // A leading blank and an empty item are the two things a line-trimming reader would lose
    // without the quote prefix.
    const QStringList items{U("a"), U(" b"), QString()};
    SaveStringsToIni(Ini, U("List"), items);
    // Each item sits under its index behind one double quote, and .HasPrefix=1 tells the loader to
    // strip that quote, so " b" is kept as 1=" b and the empty item as 2=".
    EXPECT_EQ(Values(U("List")), QStringList({U(".HasPrefix=1"), U("0=\"a"), U("1=\" b"), U("2=\"")}));

    // Through the file, whose reading trims every line.
    Ini.UpdateFile();
    // A second store reads the saved file from disk, so the trimming of the file reader is really
    // applied.
    TMirkMemIniFile reread(Dir.File(U("Settings.ini")));
    // Pre-filled so the check also shows that loading replaces the list instead of appending to
    // it.
    QStringList loaded{U("stale")};
    // The section name is given in lower case; the lookup still finds "List".
    LoadStringsFromIni(reread, U("list"), loaded);
    EXPECT_EQ(loaded, items);
}

TEST_F(IniSections, SavingErasesTheSectionFirst)
{
    SaveStringsToIni(Ini, U("List"), {U("1"), U("2"), U("3"), U("4")});
    Ini.WriteString(U("List"), U("Other"), U("x"));
    // Had the old section stayed, keys 1 to 3 and Other would still follow the new 0.
    SaveStringsToIni(Ini, U("List"), {U("only")});
    EXPECT_EQ(Values(U("List")), QStringList({U(".HasPrefix=1"), U("0=\"only")}));
}

TEST_F(IniSections, LoadingStopsAtTheFirstGapAndTakesUnmarkedValuesAsTheyStand)
{
    // Gap has no key 2. Plain has no marker at all. Off has the marker set to 0.
    Ini.SetStrings({U("[Gap]"), U(".HasPrefix=1"), U("0=\"a"), U("1=\"b"), U("3=\"d"), U("[Plain]"), U("0=\"x"),
                    U("1=y"), U("[Off]"), U(".HasPrefix=0"), U("0=\"x")});
    // Gap yields a and b only, because loading stops at the missing index 2 and 3 is never
    // reached. Plain and Off keep the leading quote, since only .HasPrefix=1 strips it. A missing
    // section gives an empty list.
    const struct {
        const char* section;
        QStringList expected;
    } cases[] = {
        {"Gap", {U("a"), U("b")}},
        {"Plain", {U("\"x"), U("y")}},
        {"Off", {U("\"x")}},
        {"Missing", {}},
    };
    for (const auto& c : cases) {
        QStringList loaded;
        LoadStringsFromIni(Ini, U(c.section), loaded);
        // The section name goes into the failure message so a failing row can be told apart.
        EXPECT_EQ(loaded, c.expected) << c.section;
    }
}

TEST_F(IniSections, CommaTextKeepsItemsWithSeveralLines)
{
    // The first item holds a line break, a comma and quotes, which one value per line could not
    // keep.
    const QStringList items{U("line 1\r\nline, \"2\""), U("a b"), U("single")};
    // The trailing true selects storing each item's lines as comma text.
    SaveStringsToIni(Ini, U("List"), items, true);
    // Key 0 holds only the first item: its two lines as a comma text, each quoted with inner
    // quotes doubled, behind the usual leading quote prefix.
    EXPECT_EQ(Ini.ReadString(U("List"), U("0"), QString()), U("\"\"line 1\",\"line, \"\"2\"\"\""));
    QStringList loaded;
    // Loading with the same flag joins each comma text back into one item with its line break.
    LoadStringsFromIni(Ini, U("List"), loaded, true);
    EXPECT_EQ(loaded, items);
}

TEST_F(IniSections, EncryptedTexts)
{
    WriteCryptedString(Ini, U("S"), U("Secret"), Password, U("Geheim äöü"));
    const QString stored = Ini.ReadString(U("S"), U("Secret"), QString());
    // The stored value must differ from the plain text, or nothing was enciphered.
    EXPECT_NE(stored, U("Geheim äöü"));
    // DecryptText with the same password gives the plain text back, so the value is usable outside
    // the helpers too.
    EXPECT_EQ(DecryptText(stored, Password), U("Geheim äöü"));
    EXPECT_EQ(ReadCryptedString(Ini, U("S"), U("Secret"), Password), U("Geheim äöü"));
    EXPECT_EQ(ReadCryptedStringDef(Ini, U("S"), U("Secret"), Password, U("def")), U("Geheim äöü"));

    // An empty value is an empty text, read back without decrypting.
    WriteCryptedString(Ini, U("S"), U("Empty"), Password, QString());
    // Even an empty text writes the key, holding an empty value rather than ciphertext.
    EXPECT_TRUE(Ini.ValueExists(U("S"), U("Empty")));
    EXPECT_EQ(Ini.ReadString(U("S"), U("Empty"), U("x")), QString());
    EXPECT_EQ(ReadCryptedString(Ini, U("S"), U("Empty"), Password), QString());
    // The Def variant treats an empty stored value like a missing one and returns the default,
    // unlike ReadCryptedString, which returned the empty text.
    EXPECT_EQ(ReadCryptedStringDef(Ini, U("S"), U("Empty"), Password, U("def")), U("def"));
    EXPECT_EQ(ReadCryptedStringDef(Ini, U("S"), U("Missing"), Password, U("def")), U("def"));

    // A wrong password is reported by an exception rather than by returning garbled text.
    try {
        ReadCryptedString(Ini, U("S"), U("Secret"), U("falsch"));
        FAIL() << "a wrong password must raise";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Invalid data"));
    }
}

TEST_F(IniSections, AFileWithAnEncryptedValueIsTheOwnersAlone)
{
    // Masks off the file-type bits so that only the permission bits are compared.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 0777;
    };
    // Each file is first saved plainly and then opened up to 0644, so the second save must narrow
    // it to 0600 in each enciphered case. The plain case shows that an ordinary save leaves the
    // mode as it is.
    const struct {
        const char* name;
        TMirkIniFormat format;
        bool crypted;
        mode_t mode;
    } cases[] = {
        {"unicode.ini", sifUnicode, true, 0600},
        {"ansi.ini", sifANSI, true, 0600},
        {"xml.xml", sifXML, true, 0600},
        {"plain.ini", sifUnicode, false, 0644},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Dir.File(U(c.name));
        {
            // Scoped so that freeing the object saves the change before the mode is examined.
            TMirkIni ini(path, c.format);
            ini.WriteString(U("S"), U("Name"), U("Firma"));
        }
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
        {
            TMirkIni ini(path, c.format);
            if (c.crypted)
                WriteCryptedString(ini, U("S"), U("Password"), Password, U("Geheim"));
            else
                ini.WriteString(U("S"), U("Name"), U("Firma 2"));
        }
        EXPECT_EQ(modeOf(path), c.mode);
        // Only when the test runs as root can a second account check that the mode really keeps
        // others out.
        if (CanSwitchUser() && c.crypted) {
            LetOtherUserReach(path);
            // The lambda runs as the other account, and its byte-array answer tells whether that
            // account could open the file.
            const QByteArray read = RunAsOtherUser([&] {
                QFile file(path);
                return file.open(QIODevice::ReadOnly) ? QByteArray("read") : QByteArray("refused");
            });
            EXPECT_EQ(read, QByteArray("refused"));
        }
    }
    // A text file store of its own.
    TMirkMemIniFile mem(Dir.File(U("mem.ini")));
    // The memory store writes only on UpdateFile, so the mode is examined after that call.
    WriteCryptedString(mem, U("S"), U("Password"), Password, U("Geheim"));
    mem.UpdateFile();
    EXPECT_EQ(modeOf(Dir.File(U("mem.ini"))), 0600u);
}

TEST_F(IniSections, EncryptedIntegers)
{
    WriteCryptedInteger(Ini, U("S"), U("Number"), Password, -1234);
    // Integers are enciphered as their decimal text.
    EXPECT_EQ(DecryptText(Ini.ReadString(U("S"), U("Number"), QString()), Password), U("-1234"));
    EXPECT_EQ(ReadCryptedInteger(Ini, U("S"), U("Number"), Password, 7), -1234);
    EXPECT_EQ(ReadCryptedInteger(Ini, U("S"), U("Missing"), Password, 7), 7);
    WriteCryptedString(Ini, U("S"), U("NoNumber"), Password, U("12a"));
    // A text that is not wholly a number gives the default rather than an error or a partial value
    // such as 12.
    EXPECT_EQ(ReadCryptedInteger(Ini, U("S"), U("NoNumber"), Password, 7), 7);
}

TEST_F(IniSections, EncryptedDatesKeepOnlyTheDay)
{
    // The stored text is the ISO day, so the 14:05 time of day is dropped on writing.
    WriteCryptedDate(Ini, U("S"), U("Day"), Password, EncodeDate(2023, 11, 21) + EncodeTime(14, 5, 0, 0));
    EXPECT_EQ(DecryptText(Ini.ReadString(U("S"), U("Day"), QString()), Password), U("2023-11-21"));
    EXPECT_EQ(ReadCryptedDate(Ini, U("S"), U("Day"), Password, 0), EncodeDate(2023, 11, 21));

    const TDateTime def = EncodeDate(2001, 2, 3) + EncodeTime(4, 5, 6, 0);
    // The default loses its time too, because the result passes through the date form.
    EXPECT_EQ(ReadCryptedDate(Ini, U("S"), U("Missing"), Password, def), EncodeDate(2001, 2, 3));

    WriteCryptedString(Ini, U("S"), U("German"), Password, U("21.11.2023"));
    // Unlike the integer case, a date text of another form raises EConvertError instead of falling
    // back to the default.
    EXPECT_THROW(ReadCryptedDate(Ini, U("S"), U("German"), Password, def), EConvertError);
}

TEST_F(IniSections, StreamsAsBase64)
{
    QBuffer empty;
    empty.open(QIODevice::ReadWrite);
    // An empty stream gives an empty text, with no trailing line break.
    EXPECT_EQ(StreamToBase64(empty), QString());

    QBuffer abc;
    abc.open(QIODevice::ReadWrite);
    abc.write("abc");  // the position is at the end; the whole stream is taken
    // Three bytes encode to four characters, and the output ends with CR LF.
    EXPECT_EQ(StreamToBase64(abc), U("YWJj\r\n"));

    QBuffer target;
    target.open(QIODevice::ReadWrite);
    target.write("xy");
    // Decoded bytes are written at the stream's current position, after the "xy" already in it, so
    // they are appended.
    Base64ToStream(target, U("YWJj\r\n"));
    EXPECT_EQ(target.data(), QByteArray("xyabc"));

    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    QBuffer source(&all);
    source.open(QIODevice::ReadOnly);
    const QString text = StreamToBase64(source);
    // chopped(2) drops the final CR LF; no other line feed means all 256 bytes are encoded on one
    // unwrapped line.
    EXPECT_FALSE(text.chopped(2).contains(u'\n'));  // one line
    QBuffer back;
    back.open(QIODevice::ReadWrite);
    Base64ToStream(back, text);
    // Every byte value survives the round trip.
    EXPECT_EQ(back.data(), all);
}

namespace {
class SettingsStore : public ::testing::Test {
protected:
    // The value Name of Key below Root, or "<none>".
    static QString Stored(HKEY root, const QString& key, const QString& name)
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(root);
        return reg.OpenKeyReadOnly(key) && reg.ValueExists(name) ? reg.ReadString(name) : U("<none>");
    }

    const QString Key = U("Software\\Velmora\\Testprodukt");
    TTestDir Dir;
    // Built after Dir, which it takes, so the registry roots lie in the test folder.
    TTestRegistryRoots Roots{Dir};
};
}  // namespace

TEST_F(SettingsStore, PortableStoreIsTheTempIniAndNeverTouchesTheRegistry)
{
    const QString tempIni = IncludePath(GetTempFolder(), U("Temp.ini"));
    // Removes a file that an earlier run may have left, so the test starts from known content.
    QFile::remove(tempIni);
    {
        QFile file(tempIni);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Proxy]\r\nHost=old\r\n");
    }
    // The second argument true asks for the portable store.
    const auto store = CreateRegistryProgData(Key, true);
    ASSERT_NE(dynamic_cast<TMirkMemIniFile*>(store.get()), nullptr);
    EXPECT_EQ(store->FileName(), tempIni);
    EXPECT_EQ(store->ReadString(U("Proxy"), U("Host"), QString()), U("old"));
    store->WriteString(U("Proxy"), U("Host"), U("new"));
    EXPECT_EQ(ReadAll(tempIni), QByteArray("[Proxy]\r\nHost=old\r\n"));  // written only on request
    store->UpdateFile();
    // The saved file ends each section with a blank line.
    EXPECT_EQ(ReadAll(tempIni), QByteArray("[Proxy]\r\nHost=new\r\n\r\n"));
    // Neither registry root folder is ever created, so the registry was not touched.
    EXPECT_FALSE(QFile::exists(Dir.File(U("user"))));
    EXPECT_FALSE(QFile::exists(Dir.File(U("machine"))));
    QFile::remove(tempIni);
}

// TMPDIR is often the shared /tmp: a "Temp.ini" that another account put there, or a link
// of that name to a file of the user's, is neither read nor written through. A folder that
// others can write without the sticky bit is not used at all.
TEST_F(SettingsStore, PortableStoreInASharedTemporaryFolderCannotBePlanted)
{
    // Planting a file as another account needs root to switch users.
    if (!CanSwitchUser())
        GTEST_SKIP() << "needs root to act as a second user";
    const QByteArray ownText("[Eigen]\r\nWert=1\r\n");
    // The user's own file, which the link cases point to.
    const QString own = Dir.Write(U("Eigene.ini"), ownText);
    const QByteArray plantedText("[Proxy]\r\nHost=fremd\r\n");
    // The sticky-bit folders are shared the way /tmp is; the 0777 ones are open to all without
    // that bit.
    const struct {
        const char* Folder;
        mode_t Mode;
        bool Link;  // a link to the user's file instead of a file
    } cases[] = {
        {"shared-file", 01777, false},
        {"shared-link", 01777, true},
        {"open-file", 0777, false},
        {"open-link", 0777, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Folder);
        const QString shared = Dir.File(QString::fromLatin1(c.Folder));
        ASSERT_TRUE(QDir().mkpath(shared));
        ASSERT_EQ(chmod(Native(shared).constData(), c.Mode), 0);
        LetOtherUserReach(shared);
        const QString planted = shared + U("/Temp.ini");
        // As the other account, either plant a link to the user's file or write a Temp.ini and
        // open it to everyone with 0666; the answer "ok" confirms the setup worked.
        const QByteArray answer = RunAsOtherUser([&] {
            if (c.Link)
                return QByteArray(symlink(Native(own).constData(), Native(planted).constData()) == 0 ? "ok" : "no");
            QFile file(planted);
            const bool written = file.open(QIODevice::WriteOnly) && file.write(plantedText) == plantedText.size();
            file.close();
            return QByteArray(written && chmod(Native(planted).constData(), 0666) == 0 ? "ok" : "no");
        });
        ASSERT_EQ(answer, QByteArray("ok"));

        // For this loop pass only, TMPDIR names the shared folder, where the store looks for its
        // temporary folder.
        const TEnvironmentScope env({{"TMPDIR", Native(shared).constData()}});
        const auto store = CreateRegistryProgData(Key, true);
        const QString fileName = store->FileName();
        // Neither the planted text nor the user's file behind the link may be read.
        EXPECT_EQ(store->ReadString(U("Proxy"), U("Host"), QString()), QString());
        EXPECT_EQ(store->ReadString(U("Eigen"), U("Wert"), QString()), QString());
        store->WriteString(U("Proxy"), U("Host"), U("neu"));
        store->UpdateFile();
        // A write through the link would have changed the user's own file.
        EXPECT_EQ(ReadAll(own), ownText);
        if (!c.Link) {
            EXPECT_EQ(ReadAll(planted), plantedText);
        }
        EXPECT_EQ(ReadAll(fileName), QByteArray("[Proxy]\r\nHost=neu\r\n\r\n"));
        // The file lies in a folder only the user can enter; one open to others is passed over.
        struct stat st {};
        // lstat does not follow a link, so the parent of the chosen file must itself be a real
        // folder owned by the effective user, with no group or other permission bits.
        ASSERT_EQ(lstat(Native(QFileInfo(fileName).path()).constData(), &st), 0) << qPrintable(fileName);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, geteuid());
        EXPECT_EQ(st.st_mode & 077, 0u);
        // In a sticky folder the store uses a private subfolder in it, named with the effective
        // user id. A folder without the sticky bit is skipped entirely.
        if (c.Mode & S_ISVTX) {
            EXPECT_EQ(fileName, shared + QStringLiteral("/velmora-%1/Temp.ini").arg(geteuid()));
        } else {
            EXPECT_FALSE(fileName.startsWith(shared + u'/')) << qPrintable(fileName);
        }
        // Removes the file, so no later case or run finds it.
        QFile::remove(fileName);
    }
}

TEST_F(SettingsStore, MachineKeyFirst)
{
    // The second argument false asks for the registry store, which tries the machine root first.
    const auto store = CreateRegistryProgData(Key, false);
    auto* reg = dynamic_cast<TRegistryIniFile*>(store.get());
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->RegIniFile().RootKey(), HKEY_LOCAL_MACHINE);
    store->WriteString(U("Proxy"), U("Host"), U("machine-wide"));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, Key + U("\\Proxy"), U("Host")), U("machine-wide"));
    // Writing to the machine root leaves the user root empty.
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, Key + U("\\Proxy"), U("Host")), U("<none>"));
}

// Enciphered values are passwords: an administrator's run keeps them with the user, never in
// the machine root that the program's users may read; the other values stay machine-wide.
TEST_F(SettingsStore, PasswordsOfTheMachineStoreStayWithTheUser)
{
    const QString password = U("7kqR2tnL");
    {
        const auto store = CreateRegistryProgData(Key, false);
        // The store must really sit on the machine root, or the checks below would prove nothing.
        ASSERT_EQ(dynamic_cast<TRegistryIniFile&>(*store).RegIniFile().RootKey(), HKEY_LOCAL_MACHINE);
        store->WriteString(U("Proxy"), U("Server"), U("proxy.example"));
        WriteCryptedString(*store, U("Proxy"), U("Password"), password, U("geheim"));
        WriteCryptedInteger(*store, U("Proxy"), U("Pin"), password, 4711);
        EXPECT_EQ(ReadCryptedString(*store, U("Proxy"), U("Password"), password), U("geheim"));
        EXPECT_EQ(ReadCryptedInteger(*store, U("Proxy"), U("Pin"), password, 0), 4711);
    }
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, Key + U("\\Proxy"), U("Server")), U("proxy.example"));
    // Enciphered values, both string and integer, are kept out of the machine root.
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, Key + U("\\Proxy"), U("Password")), U("<none>"));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, Key + U("\\Proxy"), U("Pin")), U("<none>"));
    // The user root holds the ciphertext, and it deciphers with the same password.
    EXPECT_EQ(DecryptText(Stored(HKEY_CURRENT_USER, Key + U("\\Proxy"), U("Password")), password), U("geheim"));
    // Not even the value's name appears in the machine root's backing file.
    EXPECT_FALSE(ReadAll(Dir.File(U("machine/registry.json"))).contains("Password"));

    // A password an earlier run left in the machine root is still read, and leaves it
    // with the next save; an empty one is stored empty, with the user too.
    const auto store = CreateRegistryProgData(Key, false);
    // A plain WriteString of ciphertext lands in the machine root, as a value left by an earlier
    // run would.
    store->WriteString(U("Old"), U("Password"), EncryptText(U("alt"), password));
    EXPECT_EQ(ReadCryptedString(*store, U("Old"), U("Password"), password), U("alt"));
    // Writing the empty text through the enciphered path removes the machine copy.
    WriteCryptedString(*store, U("Old"), U("Password"), password, QString());
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, Key + U("\\Old"), U("Password")), U("<none>"));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, Key + U("\\Old"), U("Password")), QString());
    EXPECT_EQ(ReadCryptedString(*store, U("Old"), U("Password"), password), QString());
}

TEST_F(SettingsStore, UserKeyWhenTheMachineRootIsDenied)
{
    // Machine root refused: the store must fall back to the user root.
    SetMachineRegistryDenied(true);
    TScriptedMessageBoxes boxes;
    const auto store = CreateRegistryProgData(Key, false);
    // The fallback shows no message box.
    EXPECT_TRUE(boxes.Shown.isEmpty());
    auto* reg = dynamic_cast<TRegistryIniFile*>(store.get());
    ASSERT_NE(reg, nullptr);
    EXPECT_EQ(reg->RegIniFile().RootKey(), HKEY_CURRENT_USER);
    // The user-root store is already opened at the product key.
    EXPECT_EQ(reg->RegIniFile().CurrentPath(), Key);
    store->WriteString(U("Proxy"), U("Host"), U("per user"));
    EXPECT_EQ(Stored(HKEY_CURRENT_USER, Key + U("\\Proxy"), U("Host")), U("per user"));
    EXPECT_EQ(Stored(HKEY_LOCAL_MACHINE, Key + U("\\Proxy"), U("Host")), U("<none>"));
}

TEST_F(SettingsStore, BothRootsFailingIsReportedAndStillGivesAStore)
{
    SetMachineRegistryDenied(true);
    // A user root below a plain file cannot be created.
    const QString blocker = Dir.Write(U("blocker"), "file");
    // The user root lies below a plain file, so it cannot be created.
    SetRegistryRoots(blocker + U("/user"), Dir.File(U("machine")));
    TScriptedMessageBoxes boxes;
    // Queues the answer for the one error box expected below.
    boxes.Answer(mrOk);
    const auto store = CreateRegistryProgData(Key, false);
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
    // The box names the failing step, the key, and the system's access-denied text.
    EXPECT_EQ(boxes.Shown[0].Text, U("CreateRegistryProgData.OpenKey Fehler:\r\nKey: ") + Key +
                                       U("\r\n\r\nGetLastError (5):") + SysErrorMessage(OsErr::AccessDenied));
    auto* reg = dynamic_cast<TRegistryIniFile*>(store.get());
    ASSERT_NE(reg, nullptr);
    // No key is open, yet the store can still be used: reads return their defaults.
    EXPECT_FALSE(reg->RegIniFile().HasCurrentKey());
    EXPECT_EQ(reg->RegIniFile().RootKey(), HKEY_CURRENT_USER);
    EXPECT_EQ(store->ReadString(U("Proxy"), U("Host"), U("default")), U("default"));
}
