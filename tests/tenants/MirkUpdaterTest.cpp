/*
 * Tests the updater, which copies newer program files from a source folder into the program
 * folder, checked against a test folder. SearchNewFiles compares modification times and writes the
 * new files into "Updater.ini". ReadSettingsForUpdate reads that file back and must come before
 * UpdateFiles or MustUpdateItself. UpdateFiles checks every entry and reads every source before
 * the first copy, saves replaced files in a backup folder named from the clock, and puts the
 * program folder back when a copy fails. Many cases plant links, special files or folders to show
 * that nothing is written outside the program folder or through a link.
 */
#include "tenants/MirkUpdater.h"

#include "foundation/FindFile.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkIniSections.h"
#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "platform/OsError.h"
#include "tests/common/OtherUser.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/SpecialFiles.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A fixed base time. Every file time is set relative to it, so the gaps between source and program
// copies are exact.
constexpr time_t BaseTime = 1700000000;

// Sets the modification time of Path to BaseTime + Seconds (+ Nanos).
void SetTime(const QString& path, time_t seconds, long nanos = 0)
{
    // Sets both the access and the modification time. Flag 0 follows a link at the path. An ASSERT
    // failure here returns only from this helper.
    const struct timespec times[2] = {{BaseTime + seconds, nanos}, {BaseTime + seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(path).constData(), times, 0), 0) << path.toStdString();
}

// Fixture with a source folder "Server/Programm" and a program folder "Programm" inside the test
// folder, plus helpers that read "Updater.ini" and build the expected box texts.
class MirkUpdaterTest : public ::testing::Test {
protected:
    // Both folders exist before every test, so a test that writes nothing still searches two real,
    // empty folders.
    MirkUpdaterTest()
    {
        QDir().mkpath(Src());
        QDir().mkpath(Prog());
    }
    // Restores the real clock, so a fixed time set by one test does not reach the next.
    ~MirkUpdaterTest() override { SetNowFunction({}); }

    QString Src() const { return Dir.File(QStringLiteral("Server/Programm")); }
    QString Prog() const { return Dir.File(QStringLiteral("Programm")); }
    QString Src(const QString& name) const { return Src() + u'/' + name; }
    QString Prog(const QString& name) const { return Prog() + u'/' + name; }

    // A source file at BaseTime and, when ProgOffset is given, its program-folder copy with
    // the time BaseTime + ProgOffset seconds (+ nanoseconds).
    void Pair(const QString& name, std::optional<time_t> progOffset, long progNanos = 0, long srcNanos = 0)
    {
        SetTime(Dir.Write(QStringLiteral("Server/Programm/") + name, "neu " + name.toUtf8()), 0, srcNanos);
        if (progOffset)
            SetTime(Dir.Write(QStringLiteral("Programm/") + name, "alt " + name.toUtf8()), *progOffset, progNanos);
    }

    // The folders and names of the product the updater works for.
    void ConfigureUpdater(TMirkUpdater& updater) const
    {
        updater.ProgDir = Prog();
        updater.SrcDir = Src();
        updater.ProgName = QStringLiteral("Velmora Faktura");
        updater.ProgExe = QStringLiteral("Faktura");
    }

    // Returns the NewFiles list sorted, so the search order does not matter. Saving at destruction
    // is switched off so that reading does not rewrite the file.
    QStringList NewFilesOfIni() const
    {
        TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
        ini.SetSaveAtFree(false);
        QStringList files;
        LoadStringsFromIni(ini, QStringLiteral("NewFiles"), files);
        files.sort();
        return files;
    }

    // Searches, then reads the settings back as the updater program would.
    void SearchAndRead(TMirkUpdater& updater)
    {
        TMirkUpdater product;
        ConfigureUpdater(product);
        product.SearchNewFiles();
        updater.ProgDir = Prog();
        ASSERT_TRUE(updater.ReadSettingsForUpdate());
    }

    // Rewrites "Updater.ini" with these entries and reads it as the updater program would.
    void ReadEntries(TMirkUpdater& updater, const QStringList& files)
    {
        {
            TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
            ini.WriteString(QStringLiteral("Settings"), QStringLiteral("SrcRoot"), Src());
            ini.WriteString(QStringLiteral("Settings"), QStringLiteral("Prog"), QStringLiteral("Velmora Faktura"));
            SaveStringsToIni(ini, QStringLiteral("NewFiles"), files);
        }
        updater.ProgDir = Prog();
        ASSERT_TRUE(updater.ReadSettingsForUpdate());
    }

    // A link at Name in the program folder. Where the test may switch users, another account
    // plants it: the program folder is open to everyone, as on a workstation where every user
    // may change the program's files, while the updater runs with more rights than they have.
    void PlantLink(const QString& name, const QString& target) const
    {
        const QString link = Prog(name);
        // Returns marker bytes because RunAsOtherUser passes a QByteArray back from the other
        // account.
        const auto plant = [&] {
            return QDir().mkpath(QFileInfo(link).path()) && QFile::link(target, link) ? QByteArray("gesetzt")
                                                                                      : QByteArray("nicht gesetzt");
        };
        if (!CanSwitchUser()) {
            EXPECT_EQ(plant(), "gesetzt") << link.toStdString();
            return;
        }
        ASSERT_EQ(::chmod(Native(Prog()).constData(), 0777), 0);
        LetOtherUserReach(Prog());
        EXPECT_EQ(RunAsOtherUser(plant), "gesetzt") << link.toStdString();
    }

    static QString NotInProgramFolder(const QString& file, const QString& folder)
    {
        return QStringLiteral("Die Zieldatei \"%1\" liegt nicht im Programmordner \"%2\".").arg(file, folder);
    }

    // What the error box says of the program folder when the run put it back as it was.
    static QString AsBefore()
    {
        return QString::fromUtf8(
            "Es wurde keine Datei geändert; der Programmordner ist wieder wie vor der Aktualisierung.");
    }

    // Builds the box text from blank-line separated parts: the header, "Datei: " with the file,
    // the reason, and the state of the program folder, which defaults to AsBefore.
    static QString ErrorText(const QString& file, const QString& reason, const QString& state = AsBefore())
    {
        return QString::fromUtf8("Fehler bei der Aktualisierung (Update) von Velmora Faktura.\r\n\r\nDatei: ") + file +
               QStringLiteral("\r\n\r\n") + reason + QStringLiteral("\r\n\r\n") + state;
    }

    // Every entry below Folder, sorted: its name, kind and permission bits, and a file's
    // modification time and content (a large one's size and checksum) or a link's text.
    static QStringList Listing(const QString& folder)
    {
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            struct stat st {};
            // lstat does not follow links, so a link is listed as a link. An entry that vanished
            // between listing and checking is marked as such.
            if (::lstat(Native(path).constData(), &st) != 0) {
                entries << path + QStringLiteral(" verschwunden");
                continue;
            }
            // The mode is written in octal: a folder with 0755 gives "40755".
            QString entry = path.mid(folder.size() + 1) + QStringLiteral(" %1").arg(st.st_mode, 0, 8);
            if (S_ISLNK(st.st_mode)) {
                char text[PATH_MAX];
                // readlink adds no terminating zero, so only its returned length is used; a
                // failure gives an empty text.
                const ssize_t n = ::readlink(Native(path).constData(), text, sizeof text);
                entry += QStringLiteral(" -> ") + QString::fromUtf8(text, n < 0 ? 0 : n);
            } else if (S_ISREG(st.st_mode)) {
                const QByteArray content = ReadAll(path);
                // Seconds and nanoseconds together, so even a touch that keeps the content shows.
                // Files over 64 bytes are shown as size and SHA-256 hash.
                entry += QStringLiteral(" %1.%2 ").arg(st.st_mtim.tv_sec).arg(st.st_mtim.tv_nsec) +
                         (content.size() <= 64
                              ? QString::fromLatin1(content)
                              : QStringLiteral("%1 Bytes %2")
                                    .arg(content.size())
                                    .arg(QString::fromLatin1(
                                        QCryptographicHash::hash(content, QCryptographicHash::Sha256).toHex())));
            }
            entries << entry;
        }
        entries.sort();
        return entries;
    }

    TTestDir Dir;
};

}  // namespace

// Times that differ by less than 6 whole seconds in either direction count as equal. For example,
// 5.999999999 s newer is left out, while 6 s older or newer, one day older, and missing files are
// listed.
TEST_F(MirkUpdaterTest, SearchTakesNewAndChangedFiles)
{
    Pair(QStringLiteral("same.dll"), 0);
    Pair(QStringLiteral("older3.dll"), -3);
    Pair(QStringLiteral("newer5.dll"), 5, 999999999);
    Pair(QStringLiteral("almost6.dll"), -5, 0, 900000000);  // 5.9 seconds count as 5
    Pair(QStringLiteral("older6.dll"), -6);
    Pair(QStringLiteral("newer6.dll"), 6);
    Pair(QStringLiteral("day.dll"), -86400);
    Pair(QStringLiteral("missing.dll"), std::nullopt);
    Pair(QStringLiteral("sub/deeper/Data.dll"), std::nullopt);
    // Never listed: the updater's own ini, the log, bug reports, files matched by the exclude
    // mask, and names on the administrator's IgnoreFiles list, compared ignoring case and in any
    // subfolder.
    for (const char* never : {"Updater.ini", "FIREBIRD.LOG", "sub/BugReport.txt", "Daten.fdb", "sub/Geheim.DLL"})
        Pair(QString::fromUtf8(never), std::nullopt);
    {
        TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
        SaveStringsToIni(ini, QStringLiteral("IgnoreFiles"), {QStringLiteral("geheim.dll")});
    }

    TMirkUpdater updater;
    ConfigureUpdater(updater);
    // Several patterns separated by semicolons.
    updater.FileMaskExclude = QStringLiteral("*.fdb;*.tmp");
    ASSERT_TRUE(updater.SearchNewFiles());

    QStringList expected;
    for (const char* name : {"day.dll", "missing.dll", "newer6.dll", "older6.dll", "sub/deeper/Data.dll"})
        expected << Src(QString::fromUtf8(name));
    // Entries hold full source paths, including files in new subfolders.
    EXPECT_EQ(NewFilesOfIni(), expected);
    TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("ProgExe"), QString()),
              QStringLiteral("Faktura"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("SrcRoot"), QString()), Src());
    EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Prog"), QString()),
              QStringLiteral("Velmora Faktura"));
    QStringList ignore;
    LoadStringsFromIni(ini, QStringLiteral("IgnoreFiles"), ignore);
    EXPECT_EQ(ignore, QStringList{QStringLiteral("geheim.dll")}) << "the administrator's list stays";
}

// Finding nothing returns false but still rewrites the ini, so an entry left from an earlier
// search is gone.
TEST_F(MirkUpdaterTest, SearchWithoutFindingStillWritesTheIni)
{
    Pair(QStringLiteral("same.dll"), 0);
    TMirkUpdater updater;
    ConfigureUpdater(updater);
    {
        TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
        SaveStringsToIni(ini, QStringLiteral("NewFiles"), {QStringLiteral("/alt/vom/letzten/Mal")});
    }
    EXPECT_FALSE(updater.SearchNewFiles());
    EXPECT_TRUE(NewFilesOfIni().isEmpty());

    // With no source folder configured, nothing is found and no ini is created in the program
    // folder.
    TMirkUpdater empty;
    empty.ProgDir = Dir.File(QStringLiteral("anderes"));
    EXPECT_FALSE(empty.SearchNewFiles());
    EXPECT_FALSE(QFileInfo::exists(empty.UpdaterIni()));

    // A source folder that does not exist throws instead of returning false.
    updater.SrcDir = Dir.File(QStringLiteral("gibt es nicht"));
    EXPECT_THROW(updater.SearchNewFiles(), EFindFileError);
}

// Without an ini, reading fails with one error box asking to start the program first. Later reads
// show no further box.
TEST_F(MirkUpdaterTest, ReadSettings)
{
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    TMirkUpdater missing;
    missing.ProgDir = Prog();
    EXPECT_FALSE(missing.ReadSettingsForUpdate());
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown.at(0).Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown.at(0).Text,
              QString::fromUtf8("Bitte starten Sie zunächst das zugehörige Programm, das aktualisiert werden soll."));

    Pair(QStringLiteral("a.dll"), std::nullopt);
    TMirkUpdater updater;
    SearchAndRead(updater);
    EXPECT_EQ(updater.ProgExe, QStringLiteral("Faktura"));
    EXPECT_EQ(updater.ProgName, QStringLiteral("Velmora Faktura"));
    EXPECT_EQ(updater.Files(), QStringList{Src(QStringLiteral("a.dll"))});

    // A name given by the caller stays; without one in the file it is "unbekannt".
    TMirkUpdater named;
    named.ProgDir = Prog();
    named.ProgName = QStringLiteral("Eigener Name");
    ASSERT_TRUE(named.ReadSettingsForUpdate());
    EXPECT_EQ(named.ProgName, QStringLiteral("Eigener Name"));
    {
        TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
        ini.DeleteKey(QStringLiteral("Settings"), QStringLiteral("Prog"));
    }
    TMirkUpdater unnamed;
    unnamed.ProgDir = Prog();
    ASSERT_TRUE(unnamed.ReadSettingsForUpdate());
    EXPECT_EQ(unnamed.ProgName, QStringLiteral("unbekannt"));
    EXPECT_EQ(boxes.Shown.size(), 1);
}

// Progress starts with the number of files, here 3, and reports 0, 1, 2 while IsUpdating holds.
// Replaced files go to a backup folder named from the fixed clock, under their relative paths;
// added files have nothing to back up.
TEST_F(MirkUpdaterTest, UpdateCopiesAndBacksUpWhatItReplaces)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    Pair(QStringLiteral("Faktura"), -60);
    Pair(QStringLiteral("sub/Data.dll"), -60);
    Pair(QStringLiteral("neu/Hilfe.txt"), std::nullopt);

    TMirkUpdater updater;
    SearchAndRead(updater);
    QList<qint64> progress;
    qint64 max = -1;
    updater.OnProgressStart = [&](TMirkUpdater* sender, qint64 m) {
        EXPECT_EQ(sender, &updater);
        EXPECT_TRUE(sender->IsUpdating());
        max = m;
    };
    updater.OnProgress = [&](TMirkUpdater*, qint64 p) { progress << p; };
    TScriptedMessageBoxes boxes;
    EXPECT_TRUE(updater.UpdateFiles());
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_FALSE(updater.IsUpdating());
    EXPECT_EQ(max, 3);
    EXPECT_EQ(progress, (QList<qint64>{0, 1, 2}));

    for (const char* name : {"Faktura", "sub/Data.dll", "neu/Hilfe.txt"})
        EXPECT_EQ(ReadAll(Prog(QString::fromUtf8(name))), QByteArray("neu ") + name) << name;
    const QString backup = Prog(QStringLiteral("Updater Backup 2024-01-31 101500"));
    EXPECT_EQ(ReadAll(backup + QStringLiteral("/sub/Data.dll")), "alt sub/Data.dll");
    EXPECT_EQ(ReadAll(backup + QStringLiteral("/Faktura")), "alt Faktura");
    EXPECT_FALSE(QFileInfo::exists(backup + QStringLiteral("/neu/Hilfe.txt"))) << "nothing was there to save";
    // No ".tmp" file may be left in the target folder once the copies are done, hidden files
    // included.
    EXPECT_FALSE(QDir(Prog(QStringLiteral("sub")))
                     .entryList(QDir::Hidden | QDir::Files)
                     .join(u' ')
                     .contains(QStringLiteral(".tmp")));
}

// Any refused entry stops the run with one box before anything is copied. The file named in the
// box is the failing entry, or the first one when no failing file is given.
TEST_F(MirkUpdaterTest, UpdateFailures)
{
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;

    TMirkUpdater unread;
    unread.ProgDir = Prog();
    unread.ProgName = QStringLiteral("Velmora Faktura");
    // The files are set without reading the settings, which gives an error whose file part is
    // empty.
    unread.SetFiles({Src(QStringLiteral("a.dll"))});
    EXPECT_FALSE(unread.UpdateFiles());
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown.at(0).Text,
              ErrorText(QString(), QStringLiteral("ReadSettingsForUpdate muss vorher aufgerufen werden.")));
    EXPECT_EQ(boxes.Shown.at(0).Kind, TMsgDlgType::mtError);
    EXPECT_FALSE(unread.IsUpdating());

    Pair(QStringLiteral("a.dll"), std::nullopt);
    Pair(QStringLiteral("b.dll"), std::nullopt);
    Dir.Write(QStringLiteral("Server/draussen.txt"), "fremd");
    const struct {
        QStringList files;
        const char* failingFile;
        const char* reason;
    } cases[] = {
        {{Src(QStringLiteral("a.dll")), Src(QStringLiteral("fehlt.dll")), Src(QStringLiteral("b.dll"))},
         "fehlt.dll",
         "Die Quelldatei existiert nicht."},
        {{QStringLiteral("b.dll")}, nullptr, "Die Quelldatei muss mit Ordnernamen angegeben werden."},
        {{Src(QStringLiteral("../draussen.txt"))}, "../draussen.txt", nullptr},
        {{Dir.File(QStringLiteral("Server/draussen.txt"))}, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        boxes.Shown.clear();
        // Each case starts from an empty program folder, so copies left by one case cannot satisfy
        // the next case's checks.
        QDir(Prog()).removeRecursively();
        QDir().mkpath(Prog());
        TMirkUpdater updater;
        SearchAndRead(updater);
        updater.SetFiles(c.files);
        EXPECT_FALSE(updater.UpdateFiles());
        ASSERT_EQ(boxes.Shown.size(), 1);
        const QString file = c.failingFile ? Src(QString::fromUtf8(c.failingFile)) : c.files.at(0);
        const QString reason = c.reason
                                   ? QString::fromUtf8(c.reason)
                                   : QStringLiteral("Die Quelldatei liegt nicht im Quellordner \"%1\".").arg(Src());
        EXPECT_EQ(boxes.Shown.at(0).Text, ErrorText(file, reason));
        EXPECT_FALSE(QFileInfo::exists(Prog(QStringLiteral("b.dll")))) << "the run stops at the failure";
        EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("draussen.txt"))));
        EXPECT_FALSE(QFileInfo::exists(Prog(QStringLiteral("a.dll")))) << "every source is found before the first copy";
    }
}

// Abort requested during the report for index 2 still lets that file, "3.dll" after sorting, be
// copied; "4.dll" is not. The run returns false and shows no box.
TEST_F(MirkUpdaterTest, AbortStopsAfterTheCurrentFile)
{
    for (const char* name : {"1.dll", "2.dll", "3.dll", "4.dll", "5.dll"})
        Pair(QString::fromUtf8(name), std::nullopt);
    TMirkUpdater updater;
    SearchAndRead(updater);
    QStringList files = updater.Files();
    // Sorted because the search order is not fixed, and the test needs to know which file comes
    // third.
    files.sort();
    updater.SetFiles(files);
    QList<qint64> progress;
    updater.OnProgress = [&](TMirkUpdater* sender, qint64 p) {
        progress << p;
        if (p == 2)
            sender->Abort();
    };
    TScriptedMessageBoxes boxes;
    EXPECT_FALSE(updater.UpdateFiles());
    EXPECT_TRUE(boxes.Shown.isEmpty());
    EXPECT_TRUE(updater.Aborted());
    EXPECT_EQ(progress, (QList<qint64>{0, 1, 2}));
    EXPECT_TRUE(QFileInfo::exists(Prog(QStringLiteral("3.dll"))));
    EXPECT_FALSE(QFileInfo::exists(Prog(QStringLiteral("4.dll"))));
}

// The running executable's name matches in any case and in any subfolder. When it is among the
// files, only it is copied, under "<name>New" beside the old one; other files such as
// "lib/Helfer.so" wait for the update run.
TEST_F(MirkUpdaterTest, MustUpdateItself)
{
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    Pair(QStringLiteral("a.dll"), std::nullopt);
    TMirkUpdater updater;
    SearchAndRead(updater);
    EXPECT_FALSE(updater.MustUpdateItself());

    Pair(QStringLiteral("bin/") + running.toUpper(), std::nullopt);
    Pair(QStringLiteral("lib/Helfer.so"), std::nullopt);
    TMirkUpdater self;
    SearchAndRead(self);
    EXPECT_TRUE(self.MustUpdateItself());
    EXPECT_EQ(ReadAll(Prog(QStringLiteral("bin/") + running.toUpper() + QStringLiteral("New"))),
              "neu bin/" + running.toUpper().toUtf8());
    EXPECT_FALSE(QFileInfo::exists(Prog(QStringLiteral("bin/") + running.toUpper())));
    EXPECT_FALSE(QFileInfo::exists(Prog(QStringLiteral("lib/Helfer.so"))));
}

// A relative or empty source root is refused because there is no fixed folder to check entries
// against. Entries that reach a folder or file outside the program folder through a link are
// refused, too; the files outside keep their content.
TEST_F(MirkUpdaterTest, UpdaterIniCannotMakeItWriteOutsideTheProgramFolder)
{
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    Dir.Write(QStringLiteral("payload.txt"), "fremd");
    Pair(QStringLiteral("a.dll"), std::nullopt);
    // A link in the program folder to a folder outside it.
    QDir().mkpath(Dir.File(QStringLiteral("Draussen")));
    // QFile::link takes the existing path first and the link's name second.
    QFile::link(Dir.File(QStringLiteral("Draussen")), Prog(QStringLiteral("ext")));
    Dir.Write(QStringLiteral("Server/Programm/ext/payload.txt"), "neu");
    // A link in the program folder to a file outside it, which a copy would write through.
    const QString system = Dir.Write(QStringLiteral("Draussen/libsystem.so"), "system");
    QFile::link(system, Prog(QStringLiteral("libfb.so")));
    Dir.Write(QStringLiteral("Server/Programm/libfb.so"), "neu");
    {
        // The program's own search does not list them.
        TMirkUpdater product;
        ConfigureUpdater(product);
        ASSERT_TRUE(product.SearchNewFiles());
        EXPECT_FALSE(NewFilesOfIni().contains(Src(QStringLiteral("ext/payload.txt"))));
        EXPECT_FALSE(NewFilesOfIni().contains(Src(QStringLiteral("libfb.so"))));
        EXPECT_TRUE(NewFilesOfIni().contains(Src(QStringLiteral("a.dll"))));
    }
    const QString programFolderText = QStringLiteral("Die Zieldatei \"%1\" liegt nicht im Programmordner \"%2\".");
    const struct {
        QString srcRoot;
        QString file;
        QString reason;
    } cases[] = {
        // A relative root names no folder the updater could check against.
        {QStringLiteral(".."), QStringLiteral("../../payload.txt"),
         QStringLiteral("Der Quellordner \"..\" muss mit vollständigem Pfad angegeben werden.")},
        {QStringLiteral("Server"), QStringLiteral("Server/../payload.txt"),
         QStringLiteral("Der Quellordner \"Server\" muss mit vollständigem Pfad angegeben werden.")},
        {QString(), Dir.File(QStringLiteral("payload.txt")),
         QStringLiteral("Der Quellordner \"\" muss mit vollständigem Pfad angegeben werden.")},
        {Src(), Src(QStringLiteral("ext/payload.txt")),
         programFolderText.arg(Prog(QStringLiteral("ext/payload.txt")), Prog())},
        {Src(), Src(QStringLiteral("libfb.so")), programFolderText.arg(Prog(QStringLiteral("libfb.so")), Prog())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        boxes.Shown.clear();
        {
            TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
            ini.WriteString(QStringLiteral("Settings"), QStringLiteral("SrcRoot"), c.srcRoot);
            SaveStringsToIni(ini, QStringLiteral("NewFiles"), {c.file});
        }
        TMirkUpdater updater;
        updater.ProgDir = Prog();
        ASSERT_TRUE(updater.ReadSettingsForUpdate());
        // Set after reading, so the box header matches ErrorText whatever the ini holds for the
        // name.
        updater.ProgName = QStringLiteral("Velmora Faktura");
        EXPECT_FALSE(updater.UpdateFiles());
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown.at(0).Text, ErrorText(c.file, c.reason));
        EXPECT_EQ(ReadAll(Dir.File(QStringLiteral("payload.txt"))), "fremd");
        EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("Server/payload.txt"))));
        EXPECT_FALSE(QFileInfo::exists(Dir.File(QStringLiteral("Draussen/payload.txt"))));
        EXPECT_EQ(ReadAll(system), "system");
    }
}

// Another account plants a link at a name the updater writes: the ini during the search, the
// "<name>New" copy, or the backup folder. Each write is refused as lying outside the program
// folder, and the closed folder outside keeps just its one file, unchanged.
TEST_F(MirkUpdaterTest, PlantedLinksCarryNoCopyOutOfTheProgramFolder)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // The updater's own files outside the program folder, which no other account may change.
    const QString outside = Dir.File(QStringLiteral("Draussen"));
    const QString secret = outside + QStringLiteral("/geheim");
    enum class TStep { Search, UpdateItself, Update };
    const struct {
        TStep step;
        QString link;
        QString pointsTo;
        QString reason;
    } cases[] = {
        {TStep::Search, QStringLiteral("Updater.ini"), secret,
         NotInProgramFolder(Prog(QStringLiteral("Updater.ini")), Prog())},
        {TStep::UpdateItself, QStringLiteral("bin/") + running + QStringLiteral("New"), secret,
         NotInProgramFolder(Prog(QStringLiteral("bin/") + running + QStringLiteral("New")), Prog())},
        {TStep::Update, QStringLiteral("Updater Backup 2024-01-31 101500"), outside,
         NotInProgramFolder(Prog(QStringLiteral("Updater Backup 2024-01-31 101500/Faktura")), Prog())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        boxes.Shown.clear();
        QDir(Prog()).removeRecursively();
        QDir(outside).removeRecursively();
        Dir.Write(QStringLiteral("Draussen/geheim"), "geheim");
        // The folder and the file outside are open to their owner only, so the other account
        // cannot change them itself; the check below confirms this when users can be switched.
        ASSERT_EQ(::chmod(Native(secret).constData(), 0600), 0);
        ASSERT_EQ(::chmod(Native(outside).constData(), 0700), 0);
        Pair(QStringLiteral("Faktura"), -60);
        Pair(QStringLiteral("bin/") + running, std::nullopt);
        const QStringList files{Src(QStringLiteral("Faktura")), Src(QStringLiteral("bin/") + running)};

        TMirkUpdater updater;
        // The entries are written before the link is planted, so the link is the only change
        // between reading and writing.
        if (c.step != TStep::Search)
            ReadEntries(updater, files);
        PlantLink(c.link, c.pointsTo);
        if (CanSwitchUser()) {
            EXPECT_EQ(RunAsOtherUser([&] {
                          QFile file(secret);
                          return file.open(QIODevice::WriteOnly) ? QByteArray("geschrieben") : QByteArray("verwehrt");
                      }),
                      "verwehrt")
                << "the other account cannot write there itself";
        }
        switch (c.step) {
        case TStep::Search: {
            TMirkUpdater product;
            ConfigureUpdater(product);
            // MessageOf catches the thrown exception and returns its message.
            EXPECT_EQ(MessageOf<Exception>([&] { product.SearchNewFiles(); }), c.reason);
            break;
        }
        case TStep::UpdateItself: EXPECT_EQ(MessageOf<Exception>([&] { updater.MustUpdateItself(); }), c.reason); break;
        case TStep::Update:
            EXPECT_FALSE(updater.UpdateFiles());
            ASSERT_EQ(boxes.Shown.size(), 1);
            EXPECT_EQ(boxes.Shown.at(0).Text, ErrorText(files.at(0), c.reason));
            EXPECT_EQ(ReadAll(Prog(QStringLiteral("Faktura"))), "alt Faktura") << "nothing was copied";
            break;
        }
        EXPECT_EQ(ReadAll(secret), "geheim");
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("geheim")});
    }
}

// Links at names the updater writes point to other files inside the program folder. The updater
// replaces the name with a file of its own and leaves the linked file unchanged; the backup holds
// what the link showed.
TEST_F(MirkUpdaterTest, LinksAtWrittenNamesAreReplacedNotWrittenThrough)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    TScriptedMessageBoxes boxes;
    const QString running = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    const QString backup = QStringLiteral("Updater Backup 2024-01-31 101500/");
    enum class TStep { Search, UpdateItself, Update };
    // Each link leads to another file of the program folder, which must stay as it is; the
    // name becomes a file of its own.
    const struct {
        TStep step;
        QString link;
        QString pointsTo;  // relative to the link's folder
        QList<std::pair<QString, QByteArray>> contents;
        // For the last case the link lies inside another run's backup folder. That folder stays as
        // it is, link and all, and this run saves into the "(2)" folder.
        bool linkStays = false;  // the link lies in another run's backup folder
    } cases[] = {
        {TStep::Search,
         QStringLiteral("Updater.ini"),
         QStringLiteral("Faktura"),
         {{QStringLiteral("Faktura"), "alt Faktura"}}},
        {TStep::UpdateItself,
         QStringLiteral("bin/") + running + QStringLiteral("New"),
         QStringLiteral("../Faktura"),
         {{QStringLiteral("bin/") + running + QStringLiteral("New"), "neu bin/" + running.toUtf8()},
          {QStringLiteral("Faktura"), "alt Faktura"}}},
        // A library name linked to its versioned file, as lib folders have them. The backup
        // holds what the link showed.
        {TStep::Update,
         QStringLiteral("lib/libx.so"),
         QStringLiteral("libx.so.1"),
         {{QStringLiteral("lib/libx.so"), "neu lib/libx.so"},
          {QStringLiteral("lib/libx.so.1"), "alt lib/libx.so.1"},
          {backup + QStringLiteral("lib/libx.so"), "alt lib/libx.so.1"}}},
        // A backup folder of that name is another run's: the run saves into a folder of its
        // own and leaves that one, link and all, as it is.
        {TStep::Update,
         backup + QStringLiteral("Faktura"),
         QStringLiteral("../Hilfe.txt"),
         {{QStringLiteral("Updater Backup 2024-01-31 101500 (2)/Faktura"), "alt Faktura"},
          {QStringLiteral("Hilfe.txt"), "alt Hilfe.txt"},
          {QStringLiteral("Faktura"), "neu Faktura"}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        QDir(Prog()).removeRecursively();
        Pair(QStringLiteral("Faktura"), -60);
        Pair(QStringLiteral("bin/") + running, std::nullopt);
        Pair(QStringLiteral("lib/libx.so"), std::nullopt);
        Dir.Write(QStringLiteral("Programm/lib/libx.so.1"), "alt lib/libx.so.1");
        Dir.Write(QStringLiteral("Programm/Hilfe.txt"), "alt Hilfe.txt");
        QDir().mkpath(QFileInfo(Prog(c.link)).path());
        // The target is stored as given, so a relative target resolves from the link's own folder.
        ASSERT_TRUE(QFile::link(c.pointsTo, Prog(c.link)));

        TMirkUpdater updater;
        switch (c.step) {
        case TStep::Search: {
            TMirkUpdater product;
            ConfigureUpdater(product);
            EXPECT_TRUE(product.SearchNewFiles());
            EXPECT_TRUE(NewFilesOfIni().contains(Src(QStringLiteral("Faktura"))));
            break;
        }
        case TStep::UpdateItself:
            ReadEntries(updater, {Src(QStringLiteral("bin/") + running)});
            EXPECT_TRUE(updater.MustUpdateItself());
            break;
        case TStep::Update:
            ReadEntries(updater, {Src(QStringLiteral("Faktura")), Src(QStringLiteral("lib/libx.so"))});
            EXPECT_TRUE(updater.UpdateFiles());
            EXPECT_TRUE(boxes.Shown.isEmpty());
            break;
        }
        if (c.linkStays)
            EXPECT_EQ(QFileInfo(Prog(c.link)).symLinkTarget(), Prog(QStringLiteral("Hilfe.txt")));
        else
            EXPECT_FALSE(QFileInfo(Prog(c.link)).isSymLink());
        for (const auto& [file, content] : c.contents)
            EXPECT_EQ(ReadAll(Prog(file)), content) << file.toStdString();
    }
}

// A bad entry after a good one stops the run before the good one is copied and before a backup
// folder is made. Nothing outside the program folder changes.
TEST_F(MirkUpdaterTest, ABadEntryStopsTheRunBeforeTheFirstCopy)
{
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    Pair(QStringLiteral("a.dll"), -60);
    Dir.Write(QStringLiteral("x"), "fremd");
    QDir().mkpath(Dir.File(QStringLiteral("Draussen")));
    QFile::link(Dir.File(QStringLiteral("Draussen")), Prog(QStringLiteral("ext")));
    Dir.Write(QStringLiteral("Server/Programm/ext/payload.txt"), "neu");
    const struct {
        QString entry;
        QString reason;
    } cases[] = {
        {QStringLiteral("../../x"), QStringLiteral("Die Quelldatei liegt nicht im Quellordner \"%1\".").arg(Src())},
        {Src(QStringLiteral("../../x")),
         QStringLiteral("Die Quelldatei liegt nicht im Quellordner \"%1\".").arg(Src())},
        {QStringLiteral("b.dll"), QStringLiteral("Die Quelldatei muss mit Ordnernamen angegeben werden.")},
        {Src(QStringLiteral("ext/payload.txt")), NotInProgramFolder(Prog(QStringLiteral("ext/payload.txt")), Prog())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.entry.toStdString());
        boxes.Shown.clear();
        TMirkUpdater updater;
        ReadEntries(updater, {Src(QStringLiteral("a.dll")), c.entry});
        EXPECT_FALSE(updater.UpdateFiles());
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown.at(0).Text, ErrorText(c.entry, c.reason));
        EXPECT_EQ(ReadAll(Prog(QStringLiteral("a.dll"))), "alt a.dll") << "the good entry before it is not copied";
        // No backup folder exists afterwards, which shows that the run stopped before its first
        // save.
        EXPECT_EQ(QDir(Prog()).entryList({QStringLiteral("Updater Backup*")}, QDir::AllEntries), QStringList());
        EXPECT_EQ(ReadAll(Dir.File(QStringLiteral("x"))), "fremd");
        EXPECT_TRUE(QDir(Dir.File(QStringLiteral("Draussen"))).isEmpty());
    }
}

// A queued call plants a link at "Updater.ini" while the search processes events. The file written
// afterwards must be a plain file that holds the IgnoreFiles list read before the link appeared,
// and nothing from the link's target.
TEST_F(MirkUpdaterTest, ALinkPlantedDuringTheSearchIsReplacedNotWrittenThrough)
{
    // The search lets events through; a link that appears at "Updater.ini" meanwhile must
    // not carry the file written afterwards anywhere else.
    const QString secret = Dir.File(QStringLiteral("Draussen/geheim"));
    const QByteArray secretText = "[Settings]\r\nGeheim=ja\r\n";
    const struct {
        const char* before;  // what stands at "Updater.ini" before the search
        QString pointsTo;    // where the planted link leads
        QStringList ignore;  // the administrator's list in "Updater.ini" before the search
    } cases[] = {
        {"nichts", secret, {}},
        {"Datei", secret, {QStringLiteral("geheim.dll")}},
        {"Datei", QStringLiteral("Faktura"), {QStringLiteral("geheim.dll")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.before) + " -> " + c.pointsTo.toStdString());
        QDir(Prog()).removeRecursively();
        QDir(Dir.File(QStringLiteral("Draussen"))).removeRecursively();
        Dir.Write(QStringLiteral("Draussen/geheim"), secretText);
        ASSERT_EQ(::chmod(Native(secret).constData(), 0600), 0);
        ASSERT_EQ(::chmod(Native(Dir.File(QStringLiteral("Draussen"))).constData(), 0700), 0);
        Pair(QStringLiteral("Faktura"), -60);
        Pair(QStringLiteral("geheim.dll"), std::nullopt);
        if (QByteArray(c.before) == "Datei") {
            TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
            SaveStringsToIni(ini, QStringLiteral("IgnoreFiles"), c.ignore);
        }

        bool planted = false;
        // Queued, so it runs only once the search lets events through; the planted flag proves
        // that it did.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                QFile::remove(Prog(QStringLiteral("Updater.ini")));
                PlantLink(QStringLiteral("Updater.ini"), c.pointsTo);
                planted = true;
            },
            Qt::QueuedConnection);
        TMirkUpdater product;
        ConfigureUpdater(product);
        EXPECT_TRUE(product.SearchNewFiles());
        ASSERT_TRUE(planted) << "the search let the events through";

        EXPECT_EQ(ReadAll(secret), secretText);
        EXPECT_EQ(ReadAll(Prog(QStringLiteral("Faktura"))), "alt Faktura");
        const QFileInfo written(Prog(QStringLiteral("Updater.ini")));
        EXPECT_FALSE(written.isSymLink());
        EXPECT_TRUE(written.isFile());
        QStringList expected{Src(QStringLiteral("Faktura"))};
        // Without an ini before the search there is no ignore list, so "geheim.dll" is listed too.
        if (c.ignore.isEmpty())
            expected << Src(QStringLiteral("geheim.dll"));
        EXPECT_EQ(NewFilesOfIni(), expected);
        TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
        ini.SetSaveAtFree(false);
        EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("SrcRoot"), QString()), Src());
        EXPECT_EQ(ini.ReadString(QStringLiteral("Settings"), QStringLiteral("Geheim"), QString()), QString())
            << "nothing read through the link";
        QStringList ignore;
        LoadStringsFromIni(ini, QStringLiteral("IgnoreFiles"), ignore);
        EXPECT_EQ(ignore, c.ignore) << "the list as it was before the search";
    }
}

// A third source that is missing, is a folder, is locked by another holder, or cannot be read by
// the account stops the run. The program folder listing, including file times, stays exactly as it
// was.
TEST_F(MirkUpdaterTest, EverySourceIsReadBeforeTheFirstCopy)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    const auto openError = [this](int code) {
        return QString::fromUtf8("Datei \"%1\" kann nicht geöffnet werden. ").arg(Src(QStringLiteral("c.dll"))) +
               SysErrorMessage(code);
    };
    // The third source: gone from the source folder, a folder in its place, written by
    // another program (which holds it locked), or one the updater's ordinary account may not
    // read (the updater runs as that account).
    enum class TSource { Missing, Folder, InUse, NotForTheAccount };
    const struct {
        TSource kind;
        const char* what;
        QString reason;
    } cases[] = {
        {TSource::Missing, "fehlt", QStringLiteral("Die Quelldatei existiert nicht.")},
        {TSource::Folder, "Ordner", QStringLiteral("Die Quelldatei existiert nicht.")},
        {TSource::InUse, "in Gebrauch", openError(OsErr::SharingViolation)},
        {TSource::NotForTheAccount, "nicht lesbar", openError(OsErr::AccessDenied)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case needs a second account and is skipped where users cannot be switched.
        if (c.kind == TSource::NotForTheAccount && !CanSwitchUser())
            continue;
        QDir(Prog()).removeRecursively();
        QDir(Src()).removeRecursively();
        Pair(QStringLiteral("a.dll"), -60);
        Pair(QStringLiteral("neu/b.dll"), std::nullopt);
        Pair(QStringLiteral("c.dll"), -60);
        const QString source = Src(QStringLiteral("c.dll"));
        int lockHolder = -1;
        switch (c.kind) {
        case TSource::Missing: ASSERT_TRUE(QFile::remove(source)); break;
        case TSource::Folder:
            ASSERT_TRUE(QFile::remove(source));
            Dir.Write(QStringLiteral("Server/Programm/c.dll/drin.txt"), "drin");
            break;
        case TSource::InUse:
            lockHolder = ::open(Native(source).constData(), O_RDWR | O_CLOEXEC);
            ASSERT_GE(lockHolder, 0);
            // The lock is held for the whole run and released only after it.
            ASSERT_EQ(::flock(lockHolder, LOCK_EX), 0);
            break;
        case TSource::NotForTheAccount:
            // Everything else is open to the account, as it must be for an update.
            ASSERT_EQ(::chmod(Native(source).constData(), 0600), 0);
            // Only the source is closed to the account; the program folder and the new subfolder's
            // source are opened to it.
            ASSERT_EQ(::chmod(Native(Prog()).constData(), 0777), 0);
            LetOtherUserReach(Prog());
            LetOtherUserReach(Src(QStringLiteral("neu")));
            break;
        }
        TMirkUpdater updater;
        ReadEntries(updater, {Src(QStringLiteral("a.dll")), Src(QStringLiteral("neu/b.dll")), source});
        const QStringList before = Listing(Prog());

        // Returns the outcome on the first line and the box text after it, because a run under the
        // other account can pass back only bytes.
        const auto run = [&] {
            TScriptedMessageBoxes boxes;
            boxes.DefaultAnswer = mrOk;
            const bool updated = updater.UpdateFiles();
            return QByteArray(updated ? "aktualisiert" : "nicht aktualisiert") + '\n' +
                   (boxes.Shown.isEmpty() ? QString() : boxes.Shown.at(0).Text).toUtf8();
        };
        const QByteArray outcome = c.kind == TSource::NotForTheAccount ? RunAsOtherUser(run) : run();
        if (lockHolder >= 0)
            ::close(lockHolder);
        EXPECT_EQ(QString::fromUtf8(outcome), QStringLiteral("nicht aktualisiert\n") + ErrorText(source, c.reason));
        EXPECT_EQ(Listing(Prog()), before);
    }
}

// The last entry fails because a folder stands at its name or the disk is full. Everything the run
// changed goes back: file contents, modes, the library link, and added files and folders.
TEST_F(MirkUpdaterTest, AFailedCopyPutsTheProgramFolderBack)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    const QString backup = Prog(QStringLiteral("Updater Backup 2024-01-31 101500"));
    // The last file fails: a folder stands at its name, or the disk is full. Replaced files,
    // links and added files and folders go back as they were. Where the backup of a replaced
    // file went missing meanwhile, the box says the folder is not as it was, and where to
    // find what the run replaced.
    enum class TFailure { FolderAtTarget, DiskFull, BackupGone };
    const struct {
        TFailure failure;
        const char* what;
        QString failing;
    } cases[] = {
        {TFailure::FolderAtTarget, "Ordner am Ziel", QStringLiteral("ordner.dll")},
        {TFailure::DiskFull, "Platte voll", QStringLiteral("gross.dll")},
        {TFailure::BackupGone, "Sicherung weg", QStringLiteral("ordner.dll")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Prog()).removeRecursively();
        QDir().mkpath(Prog());
        std::optional<TSmallDisk> disk;
        if (c.failure == TFailure::DiskFull) {
            // A small disk mounted at the program folder; the case is skipped when it cannot be
            // mounted.
            disk.emplace(Prog(), 1024 * 1024);
            if (!disk->Mounted())
                continue;
        }
        Pair(QStringLiteral("a.dll"), -60);
        ASSERT_EQ(::chmod(Native(Prog(QStringLiteral("a.dll"))).constData(), 0750), 0);
        Pair(QStringLiteral("sub/Data.dll"), -60);
        Pair(QStringLiteral("neu/tief/Hilfe.txt"), std::nullopt);
        Pair(QStringLiteral("lib/libx.so"), std::nullopt);
        Dir.Write(QStringLiteral("Programm/lib/libx.so.1"), "alt lib/libx.so.1");
        ASSERT_TRUE(QFile::link(QStringLiteral("libx.so.1"), Prog(QStringLiteral("lib/libx.so"))));
        if (c.failure == TFailure::DiskFull) {
            Dir.Write(QStringLiteral("Server/Programm/gross.dll"), QByteArray(512 * 1024, 'g'));
        } else {
            Pair(c.failing, std::nullopt);
            Dir.Write(QStringLiteral("Programm/ordner.dll/drin.txt"), "drin");
        }
        TMirkUpdater updater;
        // a.dll twice: its backup keeps what stood there before the run.
        ReadEntries(updater, {Src(QStringLiteral("a.dll")), Src(QStringLiteral("sub/Data.dll")),
                              Src(QStringLiteral("neu/tief/Hilfe.txt")), Src(QStringLiteral("lib/libx.so")),
                              Src(QStringLiteral("a.dll")), Src(c.failing)});
        if (disk)
            disk->Fill(QStringLiteral("voll"), 64 * 1024);
        QList<qint64> progress;
        updater.OnProgress = [&](TMirkUpdater*, qint64 p) {
            progress << p;
            // Once the first progress report arrives, the backup of "a.dll" is removed. The
            // put-back then cannot restore that file and says so in the box.
            if (c.failure == TFailure::BackupGone && p == 0)
                QFile::remove(backup + QStringLiteral("/a.dll"));
        };
        const QStringList before = Listing(Prog());

        TScriptedMessageBoxes boxes;
        boxes.DefaultAnswer = mrOk;
        EXPECT_FALSE(updater.UpdateFiles());
        EXPECT_EQ(progress, (QList<qint64>{0, 1, 2, 3, 4})) << "the last file failed";
        ASSERT_EQ(boxes.Shown.size(), 1);
        const QString text = boxes.Shown.at(0).Text;
        // The first two parts of the text: the header and the file line. The reason depends on the
        // failure and is not compared.
        const QString header = ErrorText(Src(c.failing), QString()).section(QStringLiteral("\r\n\r\n"), 0, 1);
        EXPECT_TRUE(text.startsWith(header + QStringLiteral("\r\n\r\n"))) << text.toStdString();
        if (c.failure != TFailure::BackupGone) {
            EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n\r\n") + AsBefore())) << text.toStdString();
            EXPECT_EQ(Listing(Prog()), before);
            continue;
        }
        EXPECT_TRUE(text.endsWith(
            QStringLiteral("\r\n\r\n") +
            QString::fromUtf8("Der Programmordner konnte nicht vollständig wiederhergestellt werden; die ersetzten "
                              "Dateien liegen im Ordner \"%1/\".")
                .arg(backup)))
            << text.toStdString();
        // Everything else is back; the file without its backup stays as the run left it.
        EXPECT_EQ(ReadAll(Prog(QStringLiteral("a.dll"))), "neu a.dll");
        QStringList rest = Listing(Prog());
        rest.removeIf([](const QString& entry) { return entry.startsWith(QStringLiteral("a.dll ")); });
        QStringList expected = before;
        expected.removeIf([](const QString& entry) { return entry.startsWith(QStringLiteral("a.dll ")); });
        // Only the empty backup folder remains besides "a.dll". The box tells the user where it
        // is.
        expected << QStringLiteral("Updater Backup 2024-01-31 101500 40755");
        expected.sort();
        EXPECT_EQ(rest, expected);
    }
}

// A source that is a FIFO, socket or device, directly or through a link, is refused with its kind.
// So is a FIFO swapped in after the checks, or a FIFO at the target. The watchdog proves the
// update never waited on it, and the program folder stays unchanged.
TEST_F(MirkUpdaterTest, AFifoSocketOrDeviceIsRefusedAndNothingWaitsForIt)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    const QString fifoElsewhere = Dir.File(QStringLiteral("Rohr"));
    ASSERT_EQ(::mkfifo(Native(fifoElsewhere).constData(), 0644), 0);
    const auto notAFile = [](const char* kind) {
        return QString::fromUtf8("Die Quelldatei ist keine gewöhnliche Datei, sondern %1.")
            .arg(QString::fromUtf8(kind));
    };
    const auto linkTo = [](const QString& target, const char* kind) {
        return QString::fromUtf8("Die Quelldatei ist eine Verknüpfung auf \"%1\"; das ist keine gewöhnliche Datei, "
                                 "sondern %2.")
            .arg(target, QString::fromUtf8(kind));
    };
    // The third source (or its target in the program folder) is no regular file: a reader of a
    // FIFO waits for a writer, a socket cannot be opened, and a device gives what it likes.
    // One becomes a FIFO only after the check, before its copy.
    enum class TOdd { Fifo, Socket, Device, LinkToFifo, LinkToDevice, FifoAfterTheCheck, FifoAtTarget };
    const struct {
        TOdd kind;
        const char* what;
        QString reason;
    } cases[] = {
        {TOdd::Fifo, "FIFO", notAFile("eine benannte Pipe (FIFO)")},
        {TOdd::Socket, "Socket", notAFile("ein Socket")},
        {TOdd::Device, "Gerätedatei", notAFile("eine Gerätedatei")},
        {TOdd::LinkToFifo, "Verknüpfung auf FIFO", linkTo(fifoElsewhere, "eine benannte Pipe (FIFO)")},
        {TOdd::LinkToDevice, "Verknüpfung auf /dev/null", linkTo(QStringLiteral("/dev/null"), "eine Gerätedatei")},
        {TOdd::FifoAfterTheCheck, "FIFO nach der Prüfung",
         QString::fromUtf8("Die Quelldatei \"%1\" ist keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO).")
             .arg(Src(QStringLiteral("c.dll")))},
        {TOdd::FifoAtTarget, "FIFO am Ziel",
         QString::fromUtf8("Die Zieldatei \"%1\" ist keine gewöhnliche Datei, sondern eine benannte Pipe (FIFO).")
             .arg(Prog(QStringLiteral("c.dll")))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Prog()).removeRecursively();
        QDir(Src()).removeRecursively();
        Pair(QStringLiteral("a.dll"), -60);
        Pair(QStringLiteral("neu/b.dll"), std::nullopt);
        Pair(QStringLiteral("c.dll"), -60);
        const QString source = Src(QStringLiteral("c.dll"));
        const QString target = Prog(QStringLiteral("c.dll"));
        std::optional<TBoundSocket> socket;
        if (c.kind != TOdd::FifoAfterTheCheck && c.kind != TOdd::FifoAtTarget) {
            // These kinds replace the source itself. The two last kinds keep the regular source
            // and change it later or change the target.
            ASSERT_TRUE(QFile::remove(source));
        }
        switch (c.kind) {
        case TOdd::Fifo: ASSERT_EQ(::mkfifo(Native(source).constData(), 0644), 0); break;
        case TOdd::Socket: socket.emplace(source); break;
        case TOdd::Device: ASSERT_EQ(::mknod(Native(source).constData(), S_IFCHR | 0644, makedev(1, 3)), 0); break;
        case TOdd::LinkToFifo: ASSERT_TRUE(QFile::link(fifoElsewhere, source)); break;
        case TOdd::LinkToDevice: ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), source)); break;
        case TOdd::FifoAfterTheCheck: break;
        case TOdd::FifoAtTarget:
            ASSERT_TRUE(QFile::remove(target));
            ASSERT_EQ(::mkfifo(Native(target).constData(), 0644), 0);
            break;
        }
        TMirkUpdater updater;
        ReadEntries(updater, {Src(QStringLiteral("a.dll")), Src(QStringLiteral("neu/b.dll")), source});
        updater.OnProgressStart = [&](TMirkUpdater*, qint64) {
            if (c.kind != TOdd::FifoAfterTheCheck)
                return;
            const QString fifo = Src(QStringLiteral("c.dll.rohr"));
            ASSERT_EQ(::mkfifo(Native(fifo).constData(), 0644), 0);
            // The rename swaps the FIFO in at once, so the source never goes missing between the
            // checks and its copy.
            ASSERT_EQ(::rename(Native(fifo).constData(), Native(source).constData()), 0);
        };
        const QStringList before = Listing(Prog());

        TScriptedMessageBoxes boxes;
        boxes.DefaultAnswer = mrOk;
        bool updated = true;
        {
            // The watchdog watches the FIFO only while the update runs within this block. Fired
            // reports that the update blocked on it.
            const TFifoWatchdog watchdog(c.kind == TOdd::FifoAtTarget ? target : source);
            updated = updater.UpdateFiles();
            EXPECT_FALSE(watchdog.Fired()) << "the update waited for a writer";
        }
        EXPECT_FALSE(updated);
        EXPECT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown.isEmpty() ? QString() : boxes.Shown.at(0).Text, ErrorText(source, c.reason));
        EXPECT_EQ(Listing(Prog()), before);
    }
}

// A second run in the same second finds the first run's backup folder, or a folder made after its
// checks, and saves into "(2)". The other folder keeps its contents whether this run succeeds or
// is put back.
TEST_F(MirkUpdaterTest, RunsInTheSameSecondKeepTheirOwnBackups)
{
    SetNowFunction([] { return QDateTime(QDate(2024, 1, 31), QTime(10, 15, 0)); });
    const QString first = Prog(QStringLiteral("Updater Backup 2024-01-31 101500"));
    const QString second = Prog(QStringLiteral("Updater Backup 2024-01-31 101500 (2)"));
    // A second run in the same second after a first one that replaced the files; or a folder
    // of that name that another run makes after this run took its time and before it saves
    // the first file. The second run succeeds, or fails at its last file (a folder stands at
    // its name) and puts back what it changed.
    enum class TBefore { FirstRun, FolderMadeMeanwhile };
    const struct {
        TBefore before;
        bool fails;
        const char* what;
    } cases[] = {
        {TBefore::FirstRun, false, "zweiter Lauf gelingt"},
        {TBefore::FirstRun, true, "zweiter Lauf scheitert"},
        {TBefore::FolderMadeMeanwhile, false, "Ordner unterdessen angelegt, Lauf gelingt"},
        {TBefore::FolderMadeMeanwhile, true, "Ordner unterdessen angelegt, Lauf scheitert"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(Prog()).removeRecursively();
        QDir(Src()).removeRecursively();
        Pair(QStringLiteral("a.dll"), -60);
        Pair(QStringLiteral("sub/Data.dll"), -60);
        const QStringList files{Src(QStringLiteral("a.dll")), Src(QStringLiteral("sub/Data.dll"))};
        TScriptedMessageBoxes boxes;
        boxes.DefaultAnswer = mrOk;
        if (c.before == TBefore::FirstRun) {
            TMirkUpdater updater;
            ReadEntries(updater, files);
            ASSERT_TRUE(updater.UpdateFiles());
            ASSERT_EQ(ReadAll(first + QStringLiteral("/a.dll")), "alt a.dll");
            ASSERT_EQ(ReadAll(first + QStringLiteral("/sub/Data.dll")), "alt sub/Data.dll");
            // New source contents, so the second run replaces the files once more.
            for (const char* name : {"a.dll", "sub/Data.dll"})
                Dir.Write(QStringLiteral("Server/Programm/") + QString::fromUtf8(name), QByteArray("neuer ") + name);
        }
        QStringList entries = files;
        if (c.fails) {
            Pair(QStringLiteral("ordner.dll"), std::nullopt);
            Dir.Write(QStringLiteral("Programm/ordner.dll/drin.txt"), "drin");
            entries << Src(QStringLiteral("ordner.dll"));
        }
        TMirkUpdater updater;
        ReadEntries(updater, entries);
        updater.OnProgressStart = [&](TMirkUpdater*, qint64) {
            if (c.before == TBefore::FolderMadeMeanwhile)
                Dir.Write(QStringLiteral("Programm/Updater Backup 2024-01-31 101500/a.dll"), "vom anderen Lauf");
        };
        const QStringList programBefore = Listing(Prog());
        EXPECT_EQ(updater.UpdateFiles(), !c.fails);
        EXPECT_EQ(boxes.Shown.size(), c.fails ? 1 : 0);

        // The other run's backup stays as it was, whatever this run did.
        if (c.before == TBefore::FirstRun) {
            EXPECT_EQ(ReadAll(first + QStringLiteral("/a.dll")), "alt a.dll");
            EXPECT_EQ(ReadAll(first + QStringLiteral("/sub/Data.dll")), "alt sub/Data.dll");
        } else {
            EXPECT_EQ(ReadAll(first + QStringLiteral("/a.dll")), "vom anderen Lauf");
        }
        EXPECT_EQ(QDir(first).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  c.before == TBefore::FirstRun ? (QStringList{QStringLiteral("a.dll"), QStringLiteral("sub")})
                                                : QStringList{QStringLiteral("a.dll")});
        if (c.fails) {
            // A folder made meanwhile is the other run's, checked above.
            QStringList after = Listing(Prog());
            if (c.before == TBefore::FolderMadeMeanwhile) {
                // Drops the other run's folder: its contents by the "/" prefix, and its own entry
                // by " 4", the space and first digit of its mode, such as 40755, which the " (2)"
                // folder's name does not match.
                after.removeIf([](const QString& entry) {
                    return entry.startsWith(QStringLiteral("Updater Backup 2024-01-31 101500/")) ||
                           entry.startsWith(QStringLiteral("Updater Backup 2024-01-31 101500 4"));
                });
            }
            EXPECT_EQ(after, programBefore) << "this run's put-back leaves nothing of its own";
            continue;
        }
        // This run saved what it replaced in a folder of its own.
        const QByteArray was = c.before == TBefore::FirstRun ? "neu " : "alt ";
        EXPECT_EQ(ReadAll(second + QStringLiteral("/a.dll")), was + "a.dll");
        EXPECT_EQ(ReadAll(second + QStringLiteral("/sub/Data.dll")), was + "sub/Data.dll");
        const QByteArray is = c.before == TBefore::FirstRun ? "neuer " : "neu ";
        EXPECT_EQ(ReadAll(Prog(QStringLiteral("a.dll"))), is + "a.dll");
        EXPECT_EQ(ReadAll(Prog(QStringLiteral("sub/Data.dll"))), is + "sub/Data.dll");
    }
}
