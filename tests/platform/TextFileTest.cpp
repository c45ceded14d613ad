/*
 * Tests of the text file helpers: reading lines in the ANSI code page, appending text, and reading
 * raw bytes with ReadFileShared. They also check the errors each helper raises when a path is
 * missing, is a folder, is locked by another open file or sits on a full disk. TOtherLock opens
 * the file a second time and holds a flock or an open-file-description fcntl lock for as long as
 * it lives. InOutErrorOf runs an action and returns the code and message of the EInOutError it
 * raises, recording a test failure if none is raised.
 */
#include "platform/TextFile.h"
#include "platform/Exceptions.h"
#include "platform/OsError.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <unistd.h>

namespace {
// Another open file on Path holding a lock, as another program would.
class TOtherLock {
public:
    enum Kind { FlockShared, FlockExclusive, FcntlRead, FcntlWrite };
    // The file is opened read-write so that every lock kind, including an fcntl write lock, can be
    // taken on it.
    TOtherLock(const QString& path, Kind kind) : FFd(::open(QFile::encodeName(path).constData(), O_RDWR))
    {
        EXPECT_GE(FFd, 0);
        if (kind == FlockShared || kind == FlockExclusive) {
            EXPECT_EQ(::flock(FFd, kind == FlockShared ? LOCK_SH : LOCK_EX), 0);
        } else {
            // Locks of an open file description conflict even within one process.
            struct flock lock {};
            lock.l_type = kind == FcntlRead ? F_RDLCK : F_WRLCK;
            lock.l_whence = SEEK_SET;
            // With l_start and l_len left at zero, the lock covers the whole file to its end.
            EXPECT_EQ(::fcntl(FFd, F_OFD_SETLK, &lock), 0);
        }
    }
    // Closing the descriptor releases the flock or fcntl lock it holds.
    ~TOtherLock() { ::close(FFd); }

private:
    int FFd;
};

// The code of the in/out error Action raises, its message in Message.
int InOutErrorOf(const std::function<void()>& action, QString& message)
{
    try {
        action();
    } catch (const EInOutError& e) {
        message = e.Message();
        return e.ErrorCode();
    }
    ADD_FAILURE() << "no error raised";
    return 0;
}
}  // namespace

TEST(TextFile, InOutErrorTexts)
{
    const struct {
        int code;
        const char* text;
    } cases[] = {
        {2, "Datei nicht gefunden"}, {3, "Pfad nicht gefunden"}, {5, "Dateizugriff verweigert"},
        {32, "E/A-Fehler 32"},       {112, "E/A-Fehler 112"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(InOutErrorText(c.code), QString::fromUtf8(c.text));
}

TEST(TextFile, ReadsLinesInTheAnsiCodePage)
{
    const struct {
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {QByteArray(), {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"\n", {""}},
        {"a\n\n", {"a", ""}},
        {"a\rb\r\n", {"a\rb"}},  // a lone CR ends no line
        {Bytes("\xE4\x80\0x"), {QStringLiteral("ä€") + QChar(0) + u'x'}},
    };
    TTestDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(ReadTextFileLines(dir.Write("t.txt", c.bytes)), c.lines) << c.bytes.toStdString();
}

TEST(TextFile, ReadingFailsWithTheInOutError)
{
    TTestDir dir;
    const QString file = dir.Write("f.txt", "x\n");
    QDir().mkpath(dir.File("folder"));
    const struct {
        QString path;
        std::optional<TOtherLock::Kind> lock;
        int code;
    } cases[] = {
        {dir.File("missing.txt"), {}, 2},
        {dir.File("folder"), {}, 5},
        {file, TOtherLock::FlockExclusive, 32},
        {file, TOtherLock::FcntlWrite, 32},
    };
    for (const auto& c : cases) {
        std::optional<TOtherLock> lock;
        if (c.lock)
            lock.emplace(c.path, *c.lock);
        QString message;
        EXPECT_EQ(InOutErrorOf([&] { ReadTextFileLines(c.path); }, message), c.code) << c.path.toStdString();
        EXPECT_EQ(message, InOutErrorText(c.code));
    }
    // Readers share: a read lock of another program does not stop us reading.
    const TOtherLock shared(file, TOtherLock::FlockShared);
    const TOtherLock record(file, TOtherLock::FcntlRead);
    EXPECT_EQ(ReadTextFileLines(file), QStringList{"x"});
}

TEST(TextFile, AppendsAndCreates)
{
    TTestDir dir;
    const QString file = dir.File("new.log");
    // The file does not exist yet and is created by the first call. Text is written in ANSI, so ā
    // becomes a question mark, and line ends are written exactly as given.
    AppendToTextFile(file, QStringLiteral("Grüße €\r\n"));
    AppendToTextFile(file, QStringLiteral("a\u0101\r\n"));
    EXPECT_EQ(ReadAll(file), QByteArray("Gr\xFC\xDF"
                                        "e \x80\r\na?\r\n"));
}

TEST(TextFile, AppendingFailsWithTheInOutError)
{
    TTestDir dir;
    const QString file = dir.Write("f.log", "old\r\n");
    QDir().mkpath(dir.File("folder"));
    const struct {
        QString path;
        std::optional<TOtherLock::Kind> lock;
        int code;
    } cases[] = {
        {dir.File("missing/x.log"), {}, 3},
        {dir.File("f.log/x.log"), {}, 3},  // a file where a folder is expected
        {dir.File("folder"), {}, 5},
        {file, TOtherLock::FlockShared, 32},  // a writer needs the file to itself
        {file, TOtherLock::FlockExclusive, 32},
        {file, TOtherLock::FcntlRead, 32},
        {file, TOtherLock::FcntlWrite, 32},
    };
    for (const auto& c : cases) {
        std::optional<TOtherLock> lock;
        if (c.lock)
            lock.emplace(c.path, *c.lock);
        QString message;
        EXPECT_EQ(InOutErrorOf([&] { AppendToTextFile(c.path, QStringLiteral("new\r\n")); }, message), c.code)
            << c.path.toStdString();
        EXPECT_EQ(message, InOutErrorText(c.code));
    }
    EXPECT_EQ(ReadAll(file), QByteArray("old\r\n"));
    EXPECT_FALSE(QFile::exists(dir.File("missing")));
}

TEST(TextFile, ReadsFileStreamsWholeOrInPart)
{
    TTestDir dir;
    const QString file = dir.Write("b.bin", Bytes("\xFF\xFE"
                                                  "abc\0"));
    // ReadFileShared reads the whole file, or at most the given number of bytes, as raw data
    // including the mark. A limit of zero and an empty file both give an empty array.
    EXPECT_EQ(ReadFileShared(file), Bytes("\xFF\xFE"
                                          "abc\0"));
    EXPECT_EQ(ReadFileShared(file, 3), Bytes("\xFF\xFE"
                                             "a"));
    EXPECT_EQ(ReadFileShared(file, 0), QByteArray());
    EXPECT_EQ(ReadFileShared(dir.Write("e.bin", QByteArray())), QByteArray());

    QDir().mkpath(dir.File("folder"));
    const struct {
        QString path;
        const char* reason;
    } failures[] = {
        {dir.File("missing.bin"), "Das System kann die angegebene Datei nicht finden"},
        {dir.File("folder"), "Zugriff verweigert"},
    };
    for (const auto& f : failures) {
        const QString message = MessageOf<EFOpenError>([&] { ReadFileShared(f.path); });
        EXPECT_EQ(
            message,
            QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. %2").arg(f.path, QString::fromUtf8(f.reason)));
    }
    // An exclusive flock held by another open file makes opening fail, and the message ends with
    // the system text for OsErr::SharingViolation.
    const TOtherLock lock(file, TOtherLock::FlockExclusive);
    const QString message = MessageOf<EFOpenError>([&] { ReadFileShared(file); });
    EXPECT_TRUE(message.endsWith(SysErrorMessage(OsErr::SharingViolation))) << message.toStdString();
}

TEST(TextFile, AFullDiskLeavesNoPartOfTheLine)
{
    TTestDir dir;
    // TSmallDisk provides a 64 KiB filesystem inside the test folder, and the test is skipped if
    // it cannot be mounted.
    TSmallDisk disk(dir.File("disk"), 64 * 1024);
    if (!disk.Mounted())
        GTEST_SKIP() << "no tmpfs";
    const QString file = dir.File("disk/f.log");
    AppendToTextFile(file, QStringLiteral("alt\r\n"));
    disk.Fill("fill", 0);
    // Longer than what is left of the file's last page, so part of it fits.
    const QString line = QString(20000, u'x') + QStringLiteral("\r\n");
    QString message;
    // The append must fail with OsErr::DiskFull and leave the file exactly as it was, without the
    // part of the line that would have fitted.
    EXPECT_EQ(InOutErrorOf([&] { AppendToTextFile(file, line); }, message), OsErr::DiskFull);
    EXPECT_EQ(message, InOutErrorText(OsErr::DiskFull));
    EXPECT_EQ(ReadAll(file), QByteArray("alt\r\n"));

    // Once the file fill is removed there is room again, and the next append lands after the old
    // content.
    ASSERT_TRUE(QFile::remove(dir.File("disk/fill")));
    AppendToTextFile(file, QStringLiteral("neu\r\n"));
    EXPECT_EQ(ReadAll(file), QByteArray("alt\r\nneu\r\n"));
}
