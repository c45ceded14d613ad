#include "platform/Mci.h"
#include "tests/common/ChildTest.h"
#include "tests/common/HangingAudioServer.h"
#include "tests/common/OtherUser.h"
#include "tests/common/TestFiles.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <pwd.h>
#include <unistd.h>

namespace {
QByteArray Chunk(const char* id, const QByteArray& body)
{
    QByteArray chunk(id, 4);
    char size[4];
    qToLittleEndian<quint32>(static_cast<quint32>(body.size()), size);
    chunk.append(size, 4).append(body);
    if (body.size() % 2)
        chunk.append('\0');
    return chunk;
}

// A "fmt " chunk: Tag, channels, rate, bits; Extensible wraps Tag as the sub-format of
// WAVE_FORMAT_EXTENSIBLE.
QByteArray Fmt(quint16 tag, quint16 channels, quint32 rate, quint16 bits, bool extensible = false)
{
    QByteArray body(extensible ? 40 : 16, '\0');
    char* p = body.data();
    const quint16 align = static_cast<quint16>(channels * bits / 8);
    qToLittleEndian<quint16>(extensible ? 0xFFFE : tag, p);
    qToLittleEndian<quint16>(channels, p + 2);
    qToLittleEndian<quint32>(rate, p + 4);
    qToLittleEndian<quint32>(rate * align, p + 8);
    qToLittleEndian<quint16>(align, p + 12);
    qToLittleEndian<quint16>(bits, p + 14);
    if (extensible) {
        qToLittleEndian<quint16>(22, p + 16);
        qToLittleEndian<quint16>(tag, p + 24);
    }
    return Chunk("fmt ", body);
}

// Runs the GUI thread's events until Done, at most for a generous 20 s.
bool EventsUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(20000);
    QTimer wake;  // ends each wait below in time to look at the deadline
    wake.start(100);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return done();
}

QByteArray Riff(const QByteArray& chunks)
{
    QByteArray riff("RIFF");
    char size[4];
    qToLittleEndian<quint32>(static_cast<quint32>(4 + chunks.size()), size);
    return riff.append(size, 4).append("WAVE").append(chunks);
}
}  // namespace

TEST(Mci, ReadWaveTakesPcmAndFloatSamples)
{
    const QByteArray pcm16 = QByteArray::fromHex("0100ffff0200fefe");  // 2 stereo frames
    const struct {
        const char* name;
        QByteArray file;
        TWaveFormat::TSample format;
        int channels;
        int rate;
        QByteArray samples;
    } cases[] = {
        {"8 bit mono", SilentWav(6), TWaveFormat::UInt8, 1, 8000, QByteArray(6, '\x80')},
        {"16 bit stereo", Riff(Fmt(1, 2, 44100, 16) + Chunk("data", pcm16)), TWaveFormat::Int16, 2, 44100, pcm16},
        {"32 bit float", Riff(Fmt(3, 1, 48000, 32) + Chunk("data", QByteArray::fromHex("0000803f"))),
         TWaveFormat::Float, 1, 48000, QByteArray::fromHex("0000803f")},
        {"32 bit integer", Riff(Fmt(1, 1, 22050, 32) + Chunk("data", QByteArray::fromHex("01020304"))),
         TWaveFormat::Int32, 1, 22050, QByteArray::fromHex("01020304")},
        {"24 bit widened", Riff(Fmt(1, 1, 8000, 24) + Chunk("data", QByteArray::fromHex("112233445566"))),
         TWaveFormat::Int32, 1, 8000, QByteArray::fromHex("0011223300445566")},
        {"extensible", Riff(Fmt(1, 2, 44100, 16, true) + Chunk("data", pcm16)), TWaveFormat::Int16, 2, 44100, pcm16},
        {"other chunks first, odd one padded",
         Riff(Chunk("LIST", "abc") + Fmt(1, 2, 44100, 16) + Chunk("fact", "1234") + Chunk("data", pcm16)),
         TWaveFormat::Int16, 2, 44100, pcm16},
        {"data before fmt", Riff(Chunk("data", pcm16) + Fmt(1, 2, 44100, 16)), TWaveFormat::Int16, 2, 44100, pcm16},
        {"data cut short by the file's end: whole frames",
         Riff(Fmt(1, 2, 44100, 16)) + QByteArray("data\x40\x00\x00\x00", 8) + pcm16 + "\x01\x02", TWaveFormat::Int16, 2,
         44100, pcm16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWaveFormat format;
        QByteArray samples;
        ASSERT_TRUE(ReadWave(c.file, format, samples));
        EXPECT_EQ(format.Sample, c.format);
        EXPECT_EQ(format.Channels, c.channels);
        EXPECT_EQ(format.Rate, c.rate);
        EXPECT_EQ(samples, c.samples);
    }
}

TEST(Mci, ReadWaveRefusesWhatItCannotPlay)
{
    const QByteArray data = Chunk("data", QByteArray(8, '\x10'));
    const struct {
        const char* name;
        QByteArray file;
    } cases[] = {
        {"empty", QByteArray()},
        {"text", QByteArray("kein Klang")},
        {"not WAVE", QByteArray("RIFF") + QByteArray(4, '\4') + "AVI "},
        {"no fmt", Riff(data)},
        {"no data", Riff(Fmt(1, 1, 8000, 8))},
        {"no samples", Riff(Fmt(1, 1, 8000, 16) + Chunk("data", "\x01"))},
        {"ADPCM", Riff(Fmt(2, 1, 8000, 4) + data)},
        {"MP3 in WAV", Riff(Fmt(0x55, 1, 8000, 0) + data)},
        {"12 bit", Riff(Fmt(1, 1, 8000, 12) + data)},
        {"64 bit float", Riff(Fmt(3, 1, 8000, 64) + data)},
        {"no channels", Riff(Fmt(1, 0, 8000, 16) + data)},
        {"rate 0", Riff(Fmt(1, 1, 0, 16) + data)},
        {"fmt too short", Riff(Chunk("fmt ", QByteArray(10, '\x01')) + data)},
        {"rate above what the audio server plays", Riff(Fmt(1, 1, 384001, 8) + data)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TWaveFormat format;
        QByteArray samples;
        EXPECT_FALSE(ReadWave(c.file, format, samples));
        EXPECT_EQ(format.Channels, 0);
        EXPECT_TRUE(samples.isEmpty());
    }
}

// The audio server plays up to 32 channels; an 8-bit file's block size would allow up to
// 65535.
TEST(Mci, ReadWaveTakesNoMoreChannelsThanTheServerPlays)
{
    const struct {
        quint16 channels;
        quint16 bits;
        bool accepted;
    } cases[] = {
        {32, 8, true}, {32, 16, true}, {33, 8, false}, {32767, 8, false}, {40000, 8, false}, {65535, 8, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels, " << c.bits << " bit");
        const QByteArray frame(c.channels * c.bits / 8, '\x10');
        TWaveFormat format;
        QByteArray samples;
        EXPECT_EQ(ReadWave(Riff(Fmt(1, c.channels, 8000, c.bits) + Chunk("data", frame + frame)), format, samples),
                  c.accepted);
        if (c.accepted) {
            EXPECT_EQ(format.Channels, c.channels);
            EXPECT_EQ(samples, frame + frame);
        } else {
            EXPECT_EQ(format.Channels, 0);
            EXPECT_TRUE(samples.isEmpty());
        }
    }
}

// Every kind of sound file is opened, played, played again from the start and closed, on a
// machine that may have no audio device and no media framework plugins: each command is
// understood, nothing raises, nothing waits, and the program goes on.
TEST(Mci, EveryFileEndsInSoundOrSilence)
{
    TTestDir dir;
    const struct {
        const char* name;
        QByteArray bytes;
        bool write;
    } cases[] = {
        {"klick.wav", SilentWav(800), true},
        {"kaputt.wav", QByteArray("kein Klang"), true},
        {"leer.wav", QByteArray(), true},
        {"musik.mp3", QByteArray("ID3\x03\x00\x00\x00\x00\x00\x00 kein MP3", 20), true},
        {"fehlt.wav", QByteArray(), false},
    };
    for (const auto& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString file = c.write ? dir.Write(name, c.bytes) : dir.File(name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MciSendString(QStringLiteral("open \"%1\" Alias MciTestAlias").arg(file)), 0);
        EXPECT_EQ(MciOpenFile(QStringLiteral("MciTestAlias")), file);
        EXPECT_EQ(MciSendString(QStringLiteral("play MciTestAlias from 0")), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(MciSendString(QStringLiteral("play MciTestAlias from 0")), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(MciSendString(QStringLiteral("close MciTestAlias")), 0);
        EXPECT_EQ(MciOpenFile(QStringLiteral("MciTestAlias")), QString());
    }
    // One left open: the sounds still open go before the application object does.
    const QString file = dir.Write(QStringLiteral("offen.wav"), SilentWav(8000));
    EXPECT_EQ(MciSendString(QStringLiteral("open \"%1\" Alias MciOffen").arg(file)), 0);
    EXPECT_EQ(MciSendString(QStringLiteral("play MciOffen from 0")), 0);
}

TEST(Mci, UnknownCommandsAndAliasesAreRefused)
{
    EXPECT_NE(MciSendString(QStringLiteral("play NieGeoeffnet from 0")), 0);
    EXPECT_NE(MciSendString(QStringLiteral("close NieGeoeffnet")), 0);
    EXPECT_NE(MciSendString(QStringLiteral("record NieGeoeffnet")), 0);
}

// A sound is played by a thread of the unit's own, under time limits of its own. An audio
// server that hangs, at whatever point, holds up neither the commands nor the window, and
// the sound ends silent: when the server hangs up, or when the time limit is reached, long
// before libpulse's own (30 s).
TEST(MciChild, SoundsWithAHangingServer)
{
    if (qEnvironmentVariableIsEmpty("MCI_TEST_HANGING_SERVER"))
        GTEST_SKIP() << "only as the child of Mci.AHangingAudioServerHoldsUpNothing";
    // The requests of the native protocol that the server leaves unanswered.
    constexpr int Auth = 8, CreatePlaybackStream = 3, DrainPlaybackStream = 12, None = -1;
    const struct {
        const char* name;
        THangingAudioServer::TMode mode;
        quint32 requested;
        int unanswered;
        bool hangUp;
    } cases[] = {
        {"never answers, hangs up", THangingAudioServer::NeverAnswers, 0, Auth, true},
        {"never answers", THangingAudioServer::NeverAnswers, 0, Auth, false},
        {"answers the handshake only", THangingAudioServer::AnswersHandshake, 0, CreatePlaybackStream, false},
        {"takes a part of the sound", THangingAudioServer::AnswersStream, 64, None, false},
        {"takes the whole sound, never plays it to its end", THangingAudioServer::AnswersStream, 1024 * 1024,
         DrainPlaybackStream, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TTestDir dir;
        THangingAudioServer server(dir.File(QStringLiteral("pulse")), c.mode, c.requested);
        ASSERT_TRUE(server.Listening());
        const QByteArray address = "unix:" + Native(dir.File(QStringLiteral("pulse")));
        TEnvironmentScope environment({{"PULSE_SERVER", address.constData()}});
        int ended = 0;
        bool played = true;
        TMciHook hook;
        hook.SoundEnded = [&](bool endedPlayed) {
            ++ended;
            played = endedPlayed;
        };
        SetMciHook(&hook);
        const QString file = dir.Write(QStringLiteral("klick.wav"), SilentWav(800));
        ASSERT_EQ(MciSendString(QStringLiteral("open \"%1\" Alias MciHaengt").arg(file)), 0);

        QElapsedTimer commands;
        commands.start();
        EXPECT_EQ(MciSendString(QStringLiteral("play MciHaengt from 0")), 0);
        EXPECT_EQ(MciSendString(QStringLiteral("play MciHaengt from 0")), 0);
        // Far below the server's 30 s, far above what the commands take.
        EXPECT_LT(commands.elapsed(), 10000);

        // The sound reaches the server and waits there while the GUI thread serves it.
        EXPECT_TRUE(EventsUntil([&] { return server.ClientWaits(); }));
        EXPECT_EQ(server.UnansweredCommand(), c.unanswered);
        EXPECT_EQ(ended, 0);
        if (c.hangUp)
            server.Close();
        EXPECT_TRUE(EventsUntil([&] { return ended > 0; }));
        EXPECT_EQ(ended, 1) << "the second click plays the sound anew, the first one ends unreported";
        EXPECT_FALSE(played);
        EXPECT_EQ(MciSendString(QStringLiteral("close MciHaengt")), 0);
        SetMciHook(nullptr);
    }
}

// In a process of its own: the unit keeps its connection to the audio server for the next
// sound, and an earlier test's may be to another server.
TEST(Mci, AHangingAudioServerHoldsUpNothing)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("MCI_TEST_HANGING_SERVER"), QStringLiteral("1"));
    RunTestInChild(QStringLiteral("MciChild.SoundsWithAHangingServer"), environment);
}

// The GUI thread asks for a sound just when the sound thread, idle, has taken the requests
// and is about to wait: the request must not wait for an event that never comes. The sound
// thread is held at that point by a gate the test opens one pass at a time; without a
// server each sound ends silent at once.
TEST(MciChild, ARequestJustBeforeTheWaitIsTaken)
{
    if (qEnvironmentVariableIsEmpty("MCI_TEST_WAKE_UP"))
        GTEST_SKIP() << "only as the child of Mci.ARequestJustBeforeTheSoundThreadWaitsIsNotLost";
    TTestDir dir;
    const QByteArray address = "unix:" + Native(dir.File(QStringLiteral("kein-server")));
    TEnvironmentScope environment({{"PULSE_SERVER", address.constData()}});
    // The sound thread may still be inside the gate when the test ends: what it uses stays.
    static std::mutex lock;
    static std::condition_variable changed;
    static bool atGate = false;
    static int passes = 0;
    static TMciHook hook;
    int ended = 0;
    hook.SoundEnded = [&](bool) { ++ended; };
    hook.BeforeWait = [] {
        std::unique_lock<std::mutex> held(lock);
        atGate = true;
        changed.notify_all();
        changed.wait(held, [&] { return passes > 0; });
        --passes;
        atGate = false;
    };
    // Lets the sound thread through the gate until Done holds and it is back at the gate.
    const auto passUntil = [&](const std::function<bool()>& done) {
        return EventsUntil([&] {
            std::lock_guard<std::mutex> held(lock);
            if (!atGate || passes > 0)
                return false;
            if (done())
                return true;
            ++passes;
            changed.notify_all();
            return false;
        });
    };
    SetMciHook(&hook);
    const QString file = dir.Write(QStringLiteral("klick.wav"), SilentWav(800));
    ASSERT_EQ(MciSendString(QStringLiteral("open \"%1\" Alias MciWeck").arg(file)), 0);
    EXPECT_EQ(MciSendString(QStringLiteral("play MciWeck from 0")), 0);
    ASSERT_TRUE(passUntil([&] { return ended == 1; }));
    // The thread is idle at the gate: the next request comes now, then it goes on to wait.
    EXPECT_EQ(MciSendString(QStringLiteral("play MciWeck from 0")), 0);
    EXPECT_TRUE(passUntil([&] { return ended == 2; }));
    {
        std::lock_guard<std::mutex> held(lock);
        passes = 1000000;
        changed.notify_all();
    }
    SetMciHook(nullptr);
    EXPECT_EQ(MciSendString(QStringLiteral("close MciWeck")), 0);
}

TEST(Mci, ARequestJustBeforeTheSoundThreadWaitsIsNotLost)
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("MCI_TEST_WAKE_UP"), QStringLiteral("1"));
    RunTestInChild(QStringLiteral("MciChild.ARequestJustBeforeTheWaitIsTaken"), environment);
}

// A sound played on a real audio server (its address in PULSE_SERVER) is played to its end.
TEST(MciChild, SoundOnARealServer)
{
    if (qEnvironmentVariableIsEmpty("MCI_TEST_REAL_SERVER"))
        GTEST_SKIP() << "only as the child of Mci.ASoundPlaysToItsEndOnARealAudioServer";
    TTestDir dir;
    int ended = 0;
    bool played = false;
    TMciHook hook;
    hook.SoundEnded = [&](bool endedPlayed) {
        ++ended;
        played = endedPlayed;
    };
    SetMciHook(&hook);
    // A fifth of a second of 16-bit stereo.
    QByteArray samples(44100 / 5 * 4, '\0');
    for (qsizetype i = 0; i < samples.size(); i += 4)
        samples[i] = static_cast<char>(i % 64);
    const QString file = dir.Write(QStringLiteral("ton.wav"), Riff(Fmt(1, 2, 44100, 16) + Chunk("data", samples)));
    ASSERT_EQ(MciSendString(QStringLiteral("open \"%1\" Alias MciEcht").arg(file)), 0);
    EXPECT_EQ(MciSendString(QStringLiteral("play MciEcht from 0")), 0);
    EXPECT_TRUE(EventsUntil([&] { return ended > 0; }));
    EXPECT_TRUE(played);
    // Played again from the start on the same connection.
    EXPECT_EQ(MciSendString(QStringLiteral("play MciEcht from 0")), 0);
    EXPECT_TRUE(EventsUntil([&] { return ended > 1; }));
    EXPECT_EQ(ended, 2);
    EXPECT_TRUE(played);
    EXPECT_EQ(MciSendString(QStringLiteral("close MciEcht")), 0);
    SetMciHook(nullptr);
}

// A real PulseAudio with a sink that plays into nothing, on a socket of the test's own. Root
// runs it system-wide, as the account the package made for it. Without PulseAudio (a desktop
// has PipeWire in its place, which the package would replace) the test is skipped.
TEST(Mci, ASoundPlaysToItsEndOnARealAudioServer)
{
    const QString pulseaudio = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (pulseaudio.isEmpty())
        GTEST_SKIP() << "no PulseAudio installed (Debian package pulseaudio)";
    TTestDir dir;
    const QString folder = dir.File(QStringLiteral("pulse"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString socket = folder + QStringLiteral("/native");
    QStringList arguments{QStringLiteral("--daemonize=no"),
                          QStringLiteral("--exit-idle-time=-1"),
                          QStringLiteral("--use-pid-file=no"),
                          QStringLiteral("-n"),
                          QStringLiteral("--log-target=stderr"),
                          QStringLiteral("-L"),
                          QStringLiteral("module-null-sink"),
                          QStringLiteral("-L"),
                          QStringLiteral("module-native-protocol-unix auth-anonymous=1 auth-cookie-enabled=0 socket=") +
                              socket};
    if (::geteuid() == 0) {
        const passwd* const account = ::getpwnam("pulse");
        ASSERT_NE(account, nullptr) << "the package's account pulse";
        ASSERT_EQ(::chown(Native(folder).constData(), account->pw_uid, account->pw_gid), 0);
        LetOtherUserReach(folder);
        arguments.prepend(QStringLiteral("--system"));
        arguments.append(QStringLiteral("--disallow-exit"));
    }
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(pulseaudio, arguments);
    ASSERT_TRUE(server.waitForStarted());
    const bool listening =
        EventsUntil([&] { return QFileInfo::exists(socket) || server.state() != QProcess::Running; });
    ASSERT_TRUE(listening && server.state() == QProcess::Running) << server.readAll().constData();

    QProcessEnvironment environment;
    environment.insert(QStringLiteral("MCI_TEST_REAL_SERVER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket);
    RunTestInChild(QStringLiteral("MciChild.SoundOnARealServer"), environment);
    server.terminate();
    EXPECT_TRUE(server.waitForFinished(20000));
}
