/*
 * Tests the logging helpers: how AppendLineToFile encodes text and ends lines, the errors it
 * raises for a locked file, a folder, a missing path and a full disk, and its lock between
 * threads; TMirkLogger switching files; RaiseFriendlyIOError turning known error codes into user
 * texts; LogKindChar; and TBusyCursor's nesting counter. The three text constants are the exact
 * user texts expected from the code under test, and error cases are compared through Raised, which
 * records which exception class was caught and its message. Files live in TTestDir folders, so
 * each case starts from a fresh folder.
 */
#include "foundation/MirkLog.h"
#include "platform/OsError.h"
#include "tests/common/TestFiles.h"

#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <optional>
#include <thread>

namespace {
// The cases below pair this text with error 32, AccessDeniedText with OS error 5 and DiskFullText
// with error 112.
const QString InUseText = QStringLiteral(
    "Die Datei konnte nicht geöffnet werden. Möglicherweise ist sie in einem anderen Programm exklusiv geöffnet "
    "oder es liegt ein anderer Grund vor.");
const QString AccessDeniedText = QStringLiteral(
    "Der Zugriff auf den Ordner wurde von Windows verweigert. Ihr Benutzerkonto besitzt keine Rechte, um auf diesen "
    "Ordner zuzugreifen. Vergeben Sie diese Rechte oder wählen einen anderen Ordner. Z.B. in \"Eigene Dateien\".");
const QString DiskFullText = QStringLiteral(
    "Auf dem Datenträger ist nicht genügend Speicherplatz frei. Geben Sie Speicherplatz frei oder wählen einen "
    "anderen Ordner.");

// The message of the error Action raises, with its kind.
struct TRaised {
    QString kind;
    QString message;
};

// Handlers are tried in order, so a class listed after one it derives from would never be reached;
// an action that throws nothing yields kind "none" and an empty message.
TRaised Raised(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EMirkIgnore& e) {
        return {QStringLiteral("EMirkIgnore"), e.Message()};
    } catch (const EInOutError& e) {
        return {QStringLiteral("EInOutError"), e.Message()};
    } catch (const Exception& e) {
        return {QStringLiteral("Exception"), e.Message()};
    }
    return {QStringLiteral("none"), QString()};
}

Qt::CursorShape CurrentOverride()
{
    const QCursor* cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::BitmapCursor;  // BitmapCursor: no override
}
}  // namespace

TEST(AppendLineToFile, AppendsAnsiLinesWithCrLf)
{
    const struct {
        QByteArray before;  // empty: no file yet
        QStringList lines;
        QByteArray after;
    } cases[] = {
        {{}, {"x"}, "x\r\n"},
        {{}, {""}, "\r\n"},
        {{}, {"a", "", "b"}, "a\r\n\r\nb\r\n"},
        {{},
         {QStringLiteral("Grüße € \u0101\U0001F600")},
         "Gr\xFC\xDF"
         "e \x80 ??\r\n"},
        // Bytes already in the file stay as they are, whatever their encoding.
        {"\xEF\xBB\xBF\xC3\xA4\n", {QStringLiteral("ä")}, "\xEF\xBB\xBF\xC3\xA4\n\xE4\r\n"},
    };
    // The unlocked and the locked path must give identical bytes.
    for (const bool useLock : {false, true}) {
        for (const auto& c : cases) {
            TTestDir dir;
            // An empty before only reserves the path, so the first append must create the file.
            const QString file = c.before.isEmpty() ? dir.File("log.txt") : dir.Write("log.txt", c.before);
            for (const QString& line : c.lines)
                AppendLineToFile(file, line, useLock);
            EXPECT_EQ(ReadAll(file), c.after) << c.lines.join(u'|').toStdString();
        }
    }
}

TEST(AppendLineToFile, ErrorsNameTheFile)
{
    TTestDir dir;
    const QString locked = dir.Write("locked.log", "old\r\n");
    const QString folder = dir.File("folder");
    // A folder of that name makes opening it as a file fail with access denied.
    QDir().mkpath(folder);
    const QString missing = dir.File("missing/log.txt");
    const auto writeError = [](const QString& name) {
        return QStringLiteral("Fehler beim Schreiben der Datei \"%1\".").arg(name);
    };
    // Only the in-use case is turned into an EMirkIgnore with the friendly text; the other two
    // pass through as EInOutError. Each message ends with "Datei:" and the path.
    const struct {
        QString file;
        bool lock;
        QString kind;
        QString message;
    } cases[] = {
        {locked, true, "EMirkIgnore",
         writeError(locked) + "\r\n\r\n" + InUseText + "\r\n\r\nE/A-Fehler 32\r\nDatei: " + locked},
        {folder, false, "EInOutError", "Dateizugriff verweigert\r\nDatei: " + folder},
        {missing, false, "EInOutError", "Pfad nicht gefunden\r\nDatei: " + missing},
    };
    for (const bool useLock : {false, true}) {
        for (const auto& c : cases) {
            // The optional holds the other program's lock for one case only and releases it when
            // the iteration ends.
            std::optional<TOtherProgramLock> other;
            if (c.lock)
                other.emplace(c.file);
            const TRaised raised = Raised([&] { AppendLineToFile(c.file, QStringLiteral("neu"), useLock); });
            EXPECT_EQ(raised.kind, c.kind) << c.file.toStdString();
            EXPECT_EQ(raised.message, c.message);
        }
    }
    // The failed appends left the locked file untouched and created no missing folder.
    EXPECT_EQ(ReadAll(locked), QByteArray("old\r\n"));
    EXPECT_FALSE(QFile::exists(dir.File("missing")));
}

TEST(AppendLineToFile, AFullDiskIsNamedAndLeavesTheFileAsItWas)
{
    TTestDir dir;
    TSmallDisk disk(dir.File("disk"), 64 * 1024);
    // A small tmpfs disk is needed to provoke a full disk; the test skips where none can be
    // mounted.
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs";
    const QString file = dir.File("disk/update.log");
    AppendLineToFile(file, QStringLiteral("alt"), false);
    disk.Fill("fill", 0);
    for (const bool useLock : {false, true}) {
        // The 20000-character line cannot fit once the disk is filled.
        const TRaised raised = Raised([&] { AppendLineToFile(file, QString(20000, u'x'), useLock); });
        EXPECT_EQ(raised.kind, QStringLiteral("EMirkIgnore"));
        EXPECT_EQ(raised.message, QStringLiteral("Fehler beim Schreiben der Datei \"%1\".").arg(file) + "\r\n\r\n" +
                                      DiskFullText + "\r\n\r\nE/A-Fehler 112\r\nDatei: " + file);
        // A failed append must leave no partial line behind, with or without the lock.
        EXPECT_EQ(ReadAll(file), QByteArray("alt\r\n"));
    }
    // Once space is freed, the same file takes new lines again.
    ASSERT_TRUE(QFile::remove(dir.File("disk/fill")));
    AppendLineToFile(file, QStringLiteral("neu"), false);
    EXPECT_EQ(ReadAll(file), QByteArray("alt\r\nneu\r\n"));
}

TEST(AppendLineToFile, TheLockSerialisesThreadsAndIsFreedAfterErrors)
{
    TTestDir dir;
    // A failing locked call first: the lock must be free again afterwards.
    EXPECT_EQ(Raised([&] { AppendLineToFile(dir.Path(), QStringLiteral("x"), true); }).kind,
              QStringLiteral("EInOutError"));

    // Each append takes the file for itself; without the process lock threads would
    // find it in use. With it, every line arrives whole.
    const QString file = dir.File("shared.log");
    constexpr int Threads = 8;
    constexpr int Lines = 100;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < Lines; ++i) {
                try {
                    // Each thread writes its own text, so broken lines can be spotted.
                    AppendLineToFile(file, QStringLiteral("thread %1 line %2").arg(t).arg(i), true);
                } catch (const Exception&) {
                    ++failures;
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    const QList<QByteArray> lines = ReadAll(file).split('\n');
    // Splitting at LF leaves one empty piece after the final CR LF, hence the + 1.
    ASSERT_EQ(lines.size(), Threads * Lines + 1);
    for (int i = 0; i < Threads * Lines; ++i)
        EXPECT_TRUE(lines[i].startsWith("thread ") && lines[i].endsWith("\r")) << lines[i].toStdString();
}

TEST(MirkLogger, WritesOneLinePerCall)
{
    TTestDir dir;
    TMirkLogger logger(dir.File("a.log"));
    EXPECT_EQ(logger.FileName(), dir.File("a.log"));
    logger.Log(QStringLiteral("eins"));
    logger.Log(QStringLiteral("zwei"));
    // Only later lines go to the new file; a.log keeps what it had.
    logger.SetFileName(dir.File("b.log"));
    logger.Log(QStringLiteral("drei"));
    EXPECT_EQ(ReadAll(dir.File("a.log")), QByteArray("eins\r\nzwei\r\n"));
    EXPECT_EQ(ReadAll(dir.File("b.log")), QByteArray("drei\r\n"));

    // The missing folder is not created, and Log passes the EInOutError through.
    TMirkLogger broken(dir.File("no/such/folder.log"));
    EXPECT_EQ(Raised([&] { broken.Log(QStringLiteral("x")); }).kind, QStringLiteral("EInOutError"));
}

TEST(RaiseFriendlyIOError, TurnsTheTwoKnownErrorsIntoUserTexts)
{
    const QString inOut32 = QStringLiteral("E/A-Fehler 32\r\nDatei: x.log");
    const QString inOut112 = QStringLiteral("E/A-Fehler 112\r\nDatei: x.log");
    const QString os5 = OSErrorText(5);
    const QString folderError = QStringLiteral("Fehler beim Erstellen des Ordners \"x\":\r\n") + os5;
    // An empty result means the call raises nothing and returns false; otherwise it raises
    // EMirkIgnore whose message is msg (when given), the friendly text and the original message,
    // separated by blank lines. EInOutError 5 and EOSError 32 are not mapped, so the pairing of
    // code and kind matters.
    const struct {
        std::function<void()> raise;
        QString msg;
        QString result;  // empty: returns false
    } cases[] = {
        {[&] { throw EInOutError(inOut32, 32); }, "M", "M\r\n\r\n" + InUseText + "\r\n\r\n" + inOut32},
        {[&] { throw EInOutError(inOut32, 32); }, "", InUseText + "\r\n\r\n" + inOut32},
        {[&] { throw EOSError(os5, 5); }, "M", "M\r\n\r\n" + AccessDeniedText + "\r\n\r\n" + os5},
        {[&] { throw EOSError(os5, 5); }, "", AccessDeniedText + "\r\n\r\n" + os5},
        {[&] { throw EInOutError(inOut112, 112); }, "M", "M\r\n\r\n" + DiskFullText + "\r\n\r\n" + inOut112},
        {[&] { throw Exception("Lesen: E/A-Fehler 112"); }, "", DiskFullText + "\r\n\r\nLesen: E/A-Fehler 112"},
        // Other kinds of error that carry the texts in their message.
        {[&] { throw Exception(folderError); }, "M", "M\r\n\r\n" + AccessDeniedText + "\r\n\r\n" + folderError},
        {[&] { throw Exception("Lesen: E/A-Fehler 32"); }, "", InUseText + "\r\n\r\nLesen: E/A-Fehler 32"},
        // The in-use test comes first.
        {[&] { throw Exception("E/A-Fehler 32 " + os5); }, "", InUseText + "\r\n\r\nE/A-Fehler 32 " + os5},
        // Everything else is left to the caller.
        {[&] { throw EInOutError("Dateizugriff verweigert", 5); }, "M", ""},
        {[&] { throw EOSError(OSErrorText(2), 2); }, "M", ""},
        {[&] { throw EOSError(OSErrorText(32), 32); }, "M", ""},
        {[&] { throw Exception("Systemfehler.  Code: 5."); }, "M", ""},  // no line break after it
        {[&] { throw Exception("e/a-fehler 32"); }, "M", ""},            // the search is case-sensitive
    };
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const Exception& e) {
            // The call is expected never to return true: it either raises or returns false, so the
            // EXPECT_FALSE is reached only in the rows that pass through.
            const TRaised raised = Raised([&] { EXPECT_FALSE(RaiseFriendlyIOError(e, c.msg)); });
            if (c.result.isEmpty()) {
                EXPECT_EQ(raised.kind, QStringLiteral("none")) << e.Message().toStdString();
            } else {
                EXPECT_EQ(raised.kind, QStringLiteral("EMirkIgnore")) << e.Message().toStdString();
                EXPECT_EQ(raised.message, c.result);
            }
        }
    }
}

TEST(LogKindChar, GivesTheLetterOfTheKind)
{
    const struct {
        quint8 kind;
        char letter;
    } cases[] = {{0, 'i'}, {1, 'W'}, {2, 'E'}, {3, 'i'}, {255, 'i'}};
    // Kinds 1 and 2 map to W and E; every other value, 0 and 255 included, gives i.
    for (const auto& c : cases)
        EXPECT_EQ(LogKindChar(c.kind), QChar(c.letter)) << int(c.kind);
}

TEST(BusyCursor, NestsWithOneOverrideCursor)
{
    // The checks read Qt's application-wide override stack, so it must start empty.
    ASSERT_EQ(QGuiApplication::overrideCursor(), nullptr);
    const struct {
        void (*step)();
        Qt::CursorShape after;
    } steps[] = {
        {TBusyCursor::Show, Qt::WaitCursor},   {TBusyCursor::Show, Qt::WaitCursor},
        {TBusyCursor::Hide, Qt::WaitCursor},   {TBusyCursor::Hide, Qt::BitmapCursor},
        {TBusyCursor::Hide, Qt::BitmapCursor},  // surplus: the counter stays at 0
        {TBusyCursor::Show, Qt::WaitCursor},    // so one Show and one Hide pair up again
        {TBusyCursor::Hide, Qt::BitmapCursor},
    };
    // Nested Shows push one WaitCursor, and only the Hide that brings the counter to zero pops it.
    for (size_t i = 0; i < std::size(steps); ++i) {
        steps[i].step();
        EXPECT_EQ(CurrentOverride(), steps[i].after) << "step " << i;
    }

    // However deep the nesting, Qt's stack holds one cursor of ours.
    for (int i = 0; i < 5; ++i)
        TBusyCursor::Show();
    // Our cursor is popped behind TBusyCursor's back; the five Hides that follow must leave the
    // stack empty.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    for (int i = 0; i < 5; ++i)
        TBusyCursor::Hide();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    // Surplus Hides never take away somebody else's cursor.
    QGuiApplication::setOverrideCursor(Qt::CrossCursor);
    // A Hide with the counter at zero leaves the foreign CrossCursor in place, and a Show and Hide
    // pair removes only its own cursor.
    TBusyCursor::Hide();
    EXPECT_EQ(CurrentOverride(), Qt::CrossCursor);
    TBusyCursor::Show();
    TBusyCursor::Hide();
    EXPECT_EQ(CurrentOverride(), Qt::CrossCursor);
    // Restores the empty stack so later tests start as this one did.
    QGuiApplication::restoreOverrideCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}
