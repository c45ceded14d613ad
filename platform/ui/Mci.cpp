#include "platform/Mci.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMediaDevices>
#include <QRegularExpression>
#include <QThread>
#include <QtEndian>

#include <pulse/context.h>
#include <pulse/mainloop.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace {
struct TOpenSound {
    QString File;
    QAudioFormat Format;
    // The samples stay in the buffer for the next "play from 0"; the sink goes first.
    std::unique_ptr<QBuffer> Samples;
    std::unique_ptr<QAudioSink> Sink;
    // Played when the search for the output ends.
    bool PlayPending = false;
};

// Larger files are not read: a button sound is short, and reading a huge file on every
// click would stall the window.
constexpr qint64 MaxWaveFileSize = 64 * 1024 * 1024;

void CloseAll();

std::map<QString, TOpenSound>& Sounds()
{
    static std::map<QString, TOpenSound> sounds;
    // The sinks must go before the application object does.
    static const bool registered = (qAddPostRoutine(CloseAll), true);
    Q_UNUSED(registered);
    return sounds;
}

// How long the audio server has to answer before a sound stays silent; a server that
// answers at all does so within milliseconds.
constexpr int ServerAnswerTime = 5000;

// A search for the default output. Its connection to the audio server runs on a loop of its
// own, which the GUI thread wakes to cut the search short.
struct TSearch {
    QThread* Thread = nullptr;
    std::atomic<bool> Cancelled = false;
    std::mutex LoopLock;
    pa_mainloop* Loop = nullptr;  // while the connection is made

    void Cancel()
    {
        const std::lock_guard<std::mutex> lock(LoopLock);
        Cancelled = true;
        if (Loop)
            pa_mainloop_wakeup(Loop);
    }
};

// The search while it runs.
std::shared_ptr<TSearch> gSearch;

void CloseAll()
{
    Sounds().clear();
    // Cut short, the search ends at once, unless it is past its own connection and asking Qt,
    // which takes a moment with the server that has just answered; one that has not ended in
    // time is left running.
    if (gSearch) {
        gSearch->Cancel();
        if (gSearch->Thread->wait(QDeadlineTimer(1000)))
            delete gSearch->Thread;
        gSearch.reset();
    }
}

const TMciHook* gHook = nullptr;

void Close(const QString& alias)
{
    auto it = Sounds().find(alias.toLower());
    if (it == Sounds().end())
        return;
    if (it->second.Sink)
        it->second.Sink->stop();
    Sounds().erase(it);
}

// Reads the sound's file; false (silence) when it is no playable WAV.
bool LoadSamples(TOpenSound& sound)
{
    QFile file(sound.File);
    if (file.size() > MaxWaveFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    QByteArray samples;
    if (!ReadWave(file.readAll(), sound.Format, samples))
        return false;
    sound.Samples = std::make_unique<QBuffer>();
    sound.Samples->setData(samples);
    sound.Samples->open(QIODevice::ReadOnly);
    return true;
}

void Start(TOpenSound& sound)
{
    sound.Sink->stop();
    sound.Samples->seek(0);
    // Errors of the device arrive as a state nobody waits for: silence.
    sound.Sink->start(sound.Samples.get());
}

// On the GUI thread: the sounds played during the search start on the output found.
void OutputFound(const QAudioDevice& device)
{
    for (auto& [alias, sound] : Sounds()) {
        if (!std::exchange(sound.PlayPending, false) || device.isNull())
            continue;
        sound.Sink = std::make_unique<QAudioSink>(device, sound.Format);
        Start(sound);
    }
    if (gHook && gHook->OutputLookedUp)
        gHook->OutputLookedUp(!device.isNull());
}

// Whether the audio server answers a connection of our own within ServerAnswerTime; false at
// once when the search is cancelled. Qt Multimedia holds a lock of its own while it asks the
// server, until the answer comes or libpulse gives up on a hung server (30 s), and its
// teardown at the program's end waits for that lock: so Qt only asks a server that has
// just answered, and the program never waits for one that does not.
bool ServerAnswers(TSearch& search)
{
    pa_mainloop* const loop = pa_mainloop_new();
    if (!loop)
        return false;
    {
        const std::lock_guard<std::mutex> lock(search.LoopLock);
        search.Loop = loop;
    }
    bool answered = false;
    pa_context* const context = pa_context_new(pa_mainloop_get_api(loop), "Sorvik");
    if (context && pa_context_connect(context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) >= 0) {
        const QDeadlineTimer deadline(ServerAnswerTime);
        for (;;) {
            const pa_context_state_t state = pa_context_get_state(context);
            answered = state == PA_CONTEXT_READY;
            if (answered || !PA_CONTEXT_IS_GOOD(state) || search.Cancelled || deadline.hasExpired())
                break;
            // Until the server has said something, the time is up or the search is cancelled.
            const int waitMicroseconds = static_cast<int>(deadline.remainingTime()) * 1000;
            if (pa_mainloop_prepare(loop, waitMicroseconds) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                break;
        }
        pa_context_disconnect(context);
    }
    if (context)
        pa_context_unref(context);
    {
        const std::lock_guard<std::mutex> lock(search.LoopLock);
        search.Loop = nullptr;
    }
    pa_mainloop_free(loop);
    return answered && !search.Cancelled;
}

// The default output is asked of the audio server, which may keep the question waiting: so
// on a thread of its own, never the GUI thread's.
void SearchOutput()
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (gSearch || !app)
        return;
    const auto search = std::make_shared<TSearch>();
    const auto device = std::make_shared<QAudioDevice>();
    search->Thread = QThread::create([search, device] {
        if (ServerAnswers(*search))
            *device = QMediaDevices::defaultAudioOutput();
    });
    QObject::connect(search->Thread, &QThread::finished, app, [search, device] {
        if (gSearch != search)
            return;  // cut short at the program's end
        search->Thread->deleteLater();
        gSearch.reset();
        OutputFound(*device);
    });
    gSearch = search;
    search->Thread->start();
}

quint16 Word(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}

quint32 DWord(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}
}  // namespace

bool ReadWave(const QByteArray& file, QAudioFormat& format, QByteArray& samples)
{
    if (file.size() < 12 || !file.startsWith("RIFF") || file.mid(8, 4) != "WAVE")
        return false;
    // The chunks in any order; the RIFF size is not trusted (writers often get it wrong),
    // and a data chunk cut short by the file's end gives the samples that are there.
    const char* fmt = nullptr;
    qsizetype fmtSize = 0;
    qsizetype dataStart = -1, dataSize = 0;
    qsizetype pos = 12;
    while (pos + 8 <= file.size()) {
        const QByteArray id = file.mid(pos, 4);
        const qsizetype size = DWord(file.constData() + pos + 4);
        const qsizetype start = pos + 8;
        const qsizetype available = qMin(size, file.size() - start);
        if (id == "fmt " && !fmt) {
            fmt = file.constData() + start;
            fmtSize = available;
        } else if (id == "data" && dataStart < 0) {
            dataStart = start;
            dataSize = available;
        }
        pos = start + size + (size & 1);
    }
    if (!fmt || fmtSize < 16 || dataStart < 0)
        return false;
    quint16 tag = Word(fmt);
    const int channels = Word(fmt + 2);
    const int rate = static_cast<int>(DWord(fmt + 4));
    const int blockAlign = Word(fmt + 12);
    const int bits = Word(fmt + 14);
    // WAVE_FORMAT_EXTENSIBLE names the real format in the first two bytes of its sub-format.
    if (tag == 0xFFFE && fmtSize >= 26)
        tag = Word(fmt + 24);
    QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Unknown;
    if (tag == 1 && bits == 8)
        sampleFormat = QAudioFormat::UInt8;
    else if (tag == 1 && bits == 16)
        sampleFormat = QAudioFormat::Int16;
    else if (tag == 1 && (bits == 24 || bits == 32))
        sampleFormat = QAudioFormat::Int32;
    else if (tag == 3 && bits == 32)
        sampleFormat = QAudioFormat::Float;
    if (sampleFormat == QAudioFormat::Unknown || channels < 1 || rate < 1 || blockAlign != channels * bits / 8)
        return false;
    QAudioFormat read;
    read.setSampleFormat(sampleFormat);
    read.setChannelCount(channels);
    read.setSampleRate(rate);
    // QAudioFormat holds fewer channels than an 8-bit file's block size allows.
    if (read.channelCount() != channels)
        return false;
    const qsizetype frames = dataSize / blockAlign;
    if (frames == 0)
        return false;
    QByteArray data = file.mid(dataStart, frames * blockAlign);
    if (bits == 24) {
        // The sink takes no 24-bit samples: each becomes the high three bytes of a 32-bit one.
        QByteArray wide(frames * channels * 4, '\0');
        for (qsizetype i = 0; i < frames * channels; ++i) {
            wide[4 * i + 1] = data[3 * i];
            wide[4 * i + 2] = data[3 * i + 1];
            wide[4 * i + 3] = data[3 * i + 2];
        }
        data = wide;
    }
    format = read;
    samples = data;
    return true;
}

void SetMciHook(const TMciHook* hook)
{
    gHook = hook;
}

QString MciOpenFile(const QString& alias)
{
    const auto it = Sounds().find(alias.toLower());
    return it == Sounds().end() ? QString() : it->second.File;
}

int MciSendString(const QString& command)
{
    if (gHook && gHook->Command)
        gHook->Command(command);
    static const QRegularExpression open(QString::fromLatin1(R"re(^open\s+"([^"]*)"\s+alias\s+(\S+)\s*$)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression play(QString::fromLatin1(R"re(^play\s+(\S+)\s+from\s+0\s*$)re"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression close(QString::fromLatin1(R"re(^close\s+(\S+)\s*$)re"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (const auto m = open.match(command); m.hasMatch()) {
        const QString alias = m.captured(2);
        Close(alias);
        TOpenSound& sound = Sounds()[alias.toLower()];
        sound.File = m.captured(1);
        return 0;
    }
    if (const auto m = play.match(command); m.hasMatch()) {
        auto it = Sounds().find(m.captured(1).toLower());
        if (it == Sounds().end())
            return 1;
        if (gHook && !gHook->Play)
            return 0;
        TOpenSound& sound = it->second;
        if (sound.Sink) {
            Start(sound);
            return 0;
        }
        if (!sound.Samples && !LoadSamples(sound))
            return 0;
        sound.PlayPending = true;
        SearchOutput();
        return 0;
    }
    if (const auto m = close.match(command); m.hasMatch()) {
        const bool known = !MciOpenFile(m.captured(1)).isEmpty();
        Close(m.captured(1));
        return known ? 0 : 1;
    }
    return 1;
}
