#include "tenants/MirkUpdater.h"

#include "foundation/FindFile.h"
#include "foundation/MirkIni.h"
#include "foundation/MirkIniSections.h"
#include "platform/Clock.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

constexpr time_t BaseTime = 1700000000;

// Sets the modification time of Path to BaseTime + Seconds (+ Nanos).
void SetTime(const QString& path, time_t seconds, long nanos = 0)
{
    const struct timespec times[2] = {{BaseTime + seconds, nanos}, {BaseTime + seconds, nanos}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Native(path).constData(), times, 0), 0) << path.toStdString();
}

class MirkUpdaterTest : public ::testing::Test {
protected:
    MirkUpdaterTest()
    {
        QDir().mkpath(Src());
        QDir().mkpath(Prog());
    }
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

    static QString ErrorText(const QString& file, const QString& reason)
    {
        return QString::fromUtf8("Fehler bei der Aktualisierung (Update) von Velmora Faktura.\r\n\r\nDatei: ") + file +
               QStringLiteral("\r\n\r\n") + reason;
    }

    TTestDir Dir;
};

}  // namespace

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
    for (const char* never : {"Updater.ini", "FIREBIRD.LOG", "sub/BugReport.txt", "Daten.fdb", "sub/Geheim.DLL"})
        Pair(QString::fromUtf8(never), std::nullopt);
    {
        TMirkIni ini(Prog(QStringLiteral("Updater.ini")));
        SaveStringsToIni(ini, QStringLiteral("IgnoreFiles"), {QStringLiteral("geheim.dll")});
    }

    TMirkUpdater updater;
    ConfigureUpdater(updater);
    updater.FileMaskExclude = QStringLiteral("*.fdb;*.tmp");
    ASSERT_TRUE(updater.SearchNewFiles());

    QStringList expected;
    for (const char* name : {"day.dll", "missing.dll", "newer6.dll", "older6.dll", "sub/deeper/Data.dll"})
        expected << Src(QString::fromUtf8(name));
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

    TMirkUpdater empty;
    empty.ProgDir = Dir.File(QStringLiteral("anderes"));
    EXPECT_FALSE(empty.SearchNewFiles());
    EXPECT_FALSE(QFileInfo::exists(empty.UpdaterIni()));

    updater.SrcDir = Dir.File(QStringLiteral("gibt es nicht"));
    EXPECT_THROW(updater.SearchNewFiles(), EFindFileError);
}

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
    EXPECT_FALSE(QDir(Prog(QStringLiteral("sub")))
                     .entryList(QDir::Hidden | QDir::Files)
                     .join(u' ')
                     .contains(QStringLiteral(".tmp")));
}

TEST_F(MirkUpdaterTest, UpdateFailures)
{
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;

    TMirkUpdater unread;
    unread.ProgDir = Prog();
    unread.ProgName = QStringLiteral("Velmora Faktura");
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
        if (c.files.size() == 3) {
            EXPECT_TRUE(QFileInfo::exists(Prog(QStringLiteral("a.dll")))) << "what was copied before stays";
        }
    }
}

TEST_F(MirkUpdaterTest, AbortStopsAfterTheCurrentFile)
{
    for (const char* name : {"1.dll", "2.dll", "3.dll", "4.dll", "5.dll"})
        Pair(QString::fromUtf8(name), std::nullopt);
    TMirkUpdater updater;
    SearchAndRead(updater);
    QStringList files = updater.Files();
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

TEST_F(MirkUpdaterTest, UpdaterIniCannotMakeItWriteOutsideTheProgramFolder)
{
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    Dir.Write(QStringLiteral("payload.txt"), "fremd");
    Pair(QStringLiteral("a.dll"), std::nullopt);
    // A link in the program folder to a folder outside it.
    QDir().mkpath(Dir.File(QStringLiteral("Draussen")));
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
