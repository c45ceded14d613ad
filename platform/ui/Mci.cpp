#include "platform/Mci.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QRegularExpression>
#include <QtEndian>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/proplist.h>
#include <pulse/stream.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace {
using TClock = std::chrono::steady_clock;

// Larger files are not read: a button sound is short, and reading a huge file on every
// click would stall the window.
constexpr qint64 MaxWaveFileSize = 64 * 1024 * 1024;

// How long the audio server has to connect, to make a stream, and beyond the sound's length
// to play it to its end; a server that answers at all does so within milliseconds.
constexpr std::chrono::milliseconds ServerAnswerTime(5000);

// How long the program's end waits for the sound thread to leave the server. Leaving asks
// the server nothing, so the thread ends at once, unless a call into libpulse that waits
// holds it (the lookup of a server's host name); then it is left behind.
constexpr std::chrono::milliseconds EndWaitTime(500);

const TMciHook* gHook = nullptr;
// The hook as the sound thread sees it.
std::atomic<const TMciHook*> gThreadHook{nullptr};

// A sound's samples: read on the GUI thread, played on the sound thread, never changed.
struct TWave {
    pa_sample_spec Spec{};
    QByteArray Samples;
    QByteArray Name;  // the file's, for the server's list of streams
};

struct TOpenSound {
    QString File;
    quint64 Id = 0;  // the sound thread's name for it
    std::shared_ptr<const TWave> Wave;
    bool Played = false;
};

// What the GUI thread asks of the sound thread: to play Wave from its start under Id, after
// ending what plays under it, or without a Wave to end that only.
struct TRequest {
    quint64 Id = 0;
    std::shared_ptr<const TWave> Wave;
    bool Report = false;
};

// Shared by the GUI thread and the sound thread, which may outlive the program's end.
struct TPlayer {
    std::mutex Lock;
    std::condition_variable EndedSignal;
    std::vector<TRequest> Requests;
    bool Quit = false;
    bool Ended = false;
    pa_mainloop* Loop = nullptr;  // until the sound thread ends
    QByteArray Name;              // the program's, for the server's list of clients
};

// On the sound thread: tells a test's hook on the GUI thread that a sound has ended.
void Report(const TRequest& request, bool played)
{
    QCoreApplication* const app = QCoreApplication::instance();
    if (!request.Report || !app)
        return;
    QMetaObject::invokeMethod(
        app,
        [played] {
            if (gHook && gHook->SoundEnded)
                gHook->SoundEnded(played);
        },
        Qt::QueuedConnection);
}

// The sound thread's connection to the audio server and its streams, one per sound. Nothing
// here waits for the server: requests go out, and their answers are looked at after each
// turn of the loop, against the time limits.
class TSounds {
public:
    TSounds(pa_mainloop* loop, QByteArray name) : FLoop(loop), FName(std::move(name)) {}
    ~TSounds()
    {
        // The thread's end: dropped without a word to the server.
        while (!FStreams.empty())
            End(FStreams.begin(), std::nullopt);
        DropConnection();
    }
    TSounds(const TSounds&) = delete;
    TSounds& operator=(const TSounds&) = delete;

    void Take(std::vector<TRequest>& requests)
    {
        for (TRequest& request : requests) {
            // Played again from the start or closed: what plays now ends unreported.
            if (const auto it = FStreams.find(request.Id); it != FStreams.end())
                End(it, std::nullopt);
            if (!request.Wave)
                continue;
            auto sound = std::make_unique<TStream>();
            sound->Request = std::move(request);
            FStreams.emplace(sound->Request.Id, std::move(sound));
        }
    }

    // After each turn of the loop: connects, makes streams, writes, ends what has ended or
    // is out of time.
    void Step()
    {
        if (!FContext && !FStreams.empty())
            Connect();
        if (!FContext)
            return;
        const auto now = TClock::now();
        const pa_context_state_t state = pa_context_get_state(FContext);
        if (!PA_CONTEXT_IS_GOOD(state) || (state != PA_CONTEXT_READY && now >= FConnectDeadline)) {
            DropConnection();
            return;
        }
        if (state != PA_CONTEXT_READY)
            return;
        for (auto it = FStreams.begin(); it != FStreams.end();) {
            TStream& sound = *it->second;
            if (!sound.Stream && !Open(sound)) {
                it = End(it, false);
                continue;
            }
            const pa_stream_state_t streamState = pa_stream_get_state(sound.Stream);
            if (!PA_STREAM_IS_GOOD(streamState) || sound.Drained) {
                it = End(it, sound.Drained && sound.DrainSucceeded);
                continue;
            }
            if (streamState == PA_STREAM_READY && !sound.Ready) {
                sound.Ready = true;
                const auto length = std::chrono::microseconds(pa_bytes_to_usec(
                    static_cast<uint64_t>(sound.Request.Wave->Samples.size()), &sound.Request.Wave->Spec));
                sound.Deadline = now + length + ServerAnswerTime;
            }
            if (sound.Ready && !Write(sound)) {
                it = End(it, false);
                continue;
            }
            if (now >= sound.Deadline) {
                // The server keeps the stream waiting: it hangs, and the next sound
                // connects anew.
                DropConnection();
                return;
            }
            ++it;
        }
    }

    // Microseconds until the next time limit, -1 for none.
    int Timeout() const
    {
        std::optional<TClock::time_point> next;
        auto take = [&next](TClock::time_point t) { next = next ? std::min(*next, t) : t; };
        if (FContext && pa_context_get_state(FContext) != PA_CONTEXT_READY)
            take(FConnectDeadline);
        for (const auto& [id, sound] : FStreams)
            if (sound->Stream)
                take(sound->Deadline);
        if (!next)
            return -1;
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(*next - TClock::now()).count() + 1;
        // The loop takes an int; a long sound's limit is reached over several turns.
        return static_cast<int>(std::clamp<decltype(wait)>(wait, 0, 60 * 1000 * 1000));
    }

private:
    struct TStream {
        TRequest Request;
        pa_stream* Stream = nullptr;
        bool Ready = false;
        qsizetype Written = 0;
        pa_operation* Drain = nullptr;
        bool Drained = false;
        bool DrainSucceeded = false;
        TClock::time_point Deadline;
    };
    using TStreams = std::map<quint64, std::unique_ptr<TStream>>;

    void Connect()
    {
        FContext = pa_context_new(pa_mainloop_get_api(FLoop), FName.constData());
        FConnectDeadline = TClock::now() + ServerAnswerTime;
        // No server is started for a click: the desktop's runs, or the sound stays silent.
        if (!FContext || pa_context_connect(FContext, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            DropConnection();
    }

    // Every sound ends silent with the connection.
    void DropConnection()
    {
        while (!FStreams.empty())
            End(FStreams.begin(), false);
        if (FContext) {
            pa_context_disconnect(FContext);
            pa_context_unref(FContext);
        }
        FContext = nullptr;
    }

    bool Open(TStream& sound)
    {
        const TWave& wave = *sound.Request.Wave;
        pa_channel_map map;
        pa_proplist* const properties = pa_proplist_new();
        if (!properties)
            return false;
        pa_proplist_sets(properties, PA_PROP_MEDIA_ROLE, "event");
        pa_proplist_sets(properties, PA_PROP_MEDIA_NAME, wave.Name.constData());
        sound.Stream = pa_channel_map_init_extend(&map, wave.Spec.channels, PA_CHANNEL_MAP_DEFAULT)
                           ? pa_stream_new_with_proplist(FContext, wave.Name.constData(), &wave.Spec, &map, properties)
                           : nullptr;
        pa_proplist_free(properties);
        sound.Deadline = TClock::now() + ServerAnswerTime;
        return sound.Stream &&
               pa_stream_connect_playback(sound.Stream, nullptr, nullptr, PA_STREAM_NOFLAGS, nullptr, nullptr) >= 0;
    }

    // Writes what the server asks for; when all is written, asks it to play to the end.
    bool Write(TStream& sound)
    {
        const QByteArray& samples = sound.Request.Wave->Samples;
        const size_t writable = pa_stream_writable_size(sound.Stream);
        if (writable == static_cast<size_t>(-1))
            return false;
        const size_t count = std::min(writable, static_cast<size_t>(samples.size() - sound.Written));
        if (count > 0) {
            if (pa_stream_write(sound.Stream, samples.constData() + sound.Written, count, nullptr, 0,
                                PA_SEEK_RELATIVE) < 0)
                return false;
            sound.Written += static_cast<qsizetype>(count);
        }
        if (sound.Written == samples.size() && !sound.Drain) {
            sound.Drain = pa_stream_drain(sound.Stream, Drained, &sound);
            return sound.Drain != nullptr;
        }
        return true;
    }

    static void Drained(pa_stream*, int success, void* userdata)
    {
        auto* const sound = static_cast<TStream*>(userdata);
        sound->Drained = true;
        sound->DrainSucceeded = success != 0;
    }

    // Ends a sound, reported unless Played is empty.
    TStreams::iterator End(TStreams::iterator it, std::optional<bool> played)
    {
        TStream& sound = *it->second;
        if (sound.Drain) {
            pa_operation_cancel(sound.Drain);
            pa_operation_unref(sound.Drain);
        }
        if (sound.Stream) {
            pa_stream_disconnect(sound.Stream);
            pa_stream_unref(sound.Stream);
        }
        if (played)
            Report(sound.Request, *played);
        return FStreams.erase(it);
    }

    pa_mainloop* const FLoop;
    const QByteArray FName;
    pa_context* FContext = nullptr;
    TClock::time_point FConnectDeadline;
    TStreams FStreams;
};

void RunSoundThread(const std::shared_ptr<TPlayer>& player)
{
    pa_mainloop* loop;
    QByteArray name;
    {
        const std::lock_guard<std::mutex> lock(player->Lock);
        loop = player->Loop;
        name = player->Name;
    }
    {
        TSounds sounds(loop, name);
        std::vector<TRequest> requests;
        for (;;) {
            {
                const std::lock_guard<std::mutex> lock(player->Lock);
                if (player->Quit)
                    break;
                requests.swap(player->Requests);
            }
            sounds.Take(requests);
            requests.clear();
            sounds.Step();
            if (const TMciHook* hook = gThreadHook.load(); hook && hook->BeforeWait)
                hook->BeforeWait();
            // Until the server says something, a time limit is reached or the GUI thread
            // wakes the loop. The preparation empties the loop's wake-up pipe, so a request
            // posted after the requests were taken above would lose its wake-up and wait
            // for the next event, maybe forever: the loop wakes itself for it.
            if (pa_mainloop_prepare(loop, sounds.Timeout()) < 0)
                break;
            {
                const std::lock_guard<std::mutex> lock(player->Lock);
                if (player->Quit || !player->Requests.empty())
                    pa_mainloop_wakeup(loop);
            }
            if (pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                break;
        }
    }
    {
        const std::lock_guard<std::mutex> lock(player->Lock);
        player->Loop = nullptr;
    }
    pa_mainloop_free(loop);
    {
        const std::lock_guard<std::mutex> lock(player->Lock);
        player->Ended = true;
    }
    player->EndedSignal.notify_all();
}

// The GUI thread's side of the sound thread, started with the first sound.
class TPlayerHandle {
public:
    ~TPlayerHandle() { End(); }

    void Post(TRequest request)
    {
        if (FPlayer) {
            const std::lock_guard<std::mutex> lock(FPlayer->Lock);
            // Without its loop the thread is ending (its loop failed): a new one takes over.
            if (FPlayer->Loop) {
                FPlayer->Requests.push_back(std::move(request));
                pa_mainloop_wakeup(FPlayer->Loop);
                return;
            }
        }
        if (!request.Wave)
            return;
        if (!Start()) {
            Report(request, false);
            return;
        }
        Post(std::move(request));
    }

    // Asks the sound thread to end and waits for it a moment, never for the server.
    void End()
    {
        const std::shared_ptr<TPlayer> player = std::exchange(FPlayer, nullptr);
        if (!player)
            return;
        std::unique_lock<std::mutex> lock(player->Lock);
        player->Quit = true;
        if (player->Loop)
            pa_mainloop_wakeup(player->Loop);
        player->EndedSignal.wait_for(lock, EndWaitTime, [&player] { return player->Ended; });
    }

private:
    bool Start()
    {
        auto player = std::make_shared<TPlayer>();
        player->Loop = pa_mainloop_new();
        if (!player->Loop)
            return false;
        player->Name = QCoreApplication::applicationName().toUtf8();
        if (player->Name.isEmpty())
            player->Name = "Qt";
        try {
            // Detached: the program's end need not wait for it.
            std::thread(RunSoundThread, player).detach();
        } catch (const std::system_error&) {
            pa_mainloop_free(player->Loop);
            return false;
        }
        FPlayer = std::move(player);
        return true;
    }

    std::shared_ptr<TPlayer> FPlayer;
};

TPlayerHandle gPlayer;

void CloseAll();

std::map<QString, TOpenSound>& Sounds()
{
    static std::map<QString, TOpenSound> sounds;
    // The sound thread ends with the application object.
    static const bool registered = (qAddPostRoutine(CloseAll), true);
    Q_UNUSED(registered);
    return sounds;
}

void CloseAll()
{
    Sounds().clear();
    gPlayer.End();
}

void Close(const QString& alias)
{
    auto it = Sounds().find(alias.toLower());
    if (it == Sounds().end())
        return;
    if (it->second.Played)
        gPlayer.Post({it->second.Id, nullptr, false});
    Sounds().erase(it);
}

// Reads the sound's file; false (silence) when it is no playable WAV.
bool LoadSamples(TOpenSound& sound)
{
    QFile file(sound.File);
    if (file.size() > MaxWaveFileSize || !file.open(QIODevice::ReadOnly))
        return false;
    TWaveFormat format;
    auto wave = std::make_shared<TWave>();
    if (!ReadWave(file.readAll(), format, wave->Samples))
        return false;
    switch (format.Sample) {
    case TWaveFormat::UInt8: wave->Spec.format = PA_SAMPLE_U8; break;
    case TWaveFormat::Int16: wave->Spec.format = PA_SAMPLE_S16LE; break;
    case TWaveFormat::Int32: wave->Spec.format = PA_SAMPLE_S32LE; break;
    case TWaveFormat::Float: wave->Spec.format = PA_SAMPLE_FLOAT32LE; break;
    }
    wave->Spec.channels = static_cast<uint8_t>(format.Channels);
    wave->Spec.rate = static_cast<uint32_t>(format.Rate);
    wave->Name = QFileInfo(sound.File).fileName().toUtf8();
    sound.Wave = std::move(wave);
    return true;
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

bool ReadWave(const QByteArray& file, TWaveFormat& format, QByteArray& samples)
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
    TWaveFormat read;
    if (tag == 1 && bits == 8)
        read.Sample = TWaveFormat::UInt8;
    else if (tag == 1 && bits == 16)
        read.Sample = TWaveFormat::Int16;
    else if (tag == 1 && (bits == 24 || bits == 32))
        read.Sample = TWaveFormat::Int32;
    else if (tag == 3 && bits == 32)
        read.Sample = TWaveFormat::Float;
    else
        return false;
    if (channels < 1 || rate < 1 || blockAlign != channels * bits / 8)
        return false;
    // More the audio server does not play.
    if (channels > static_cast<int>(PA_CHANNELS_MAX) || rate > static_cast<int>(PA_RATE_MAX))
        return false;
    read.Channels = channels;
    read.Rate = rate;
    const qsizetype frames = dataSize / blockAlign;
    if (frames == 0)
        return false;
    QByteArray data = file.mid(dataStart, frames * blockAlign);
    if (bits == 24) {
        // Played as 32-bit samples: each becomes the high three bytes of a 32-bit one.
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
    gThreadHook.store(hook);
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
        static quint64 lastId = 0;
        TOpenSound& sound = Sounds()[alias.toLower()];
        sound.File = m.captured(1);
        sound.Id = ++lastId;
        return 0;
    }
    if (const auto m = play.match(command); m.hasMatch()) {
        auto it = Sounds().find(m.captured(1).toLower());
        if (it == Sounds().end())
            return 1;
        if (gHook && !gHook->Play)
            return 0;
        TOpenSound& sound = it->second;
        if (!sound.Wave && !LoadSamples(sound))
            return 0;
        sound.Played = true;
        gPlayer.Post({sound.Id, sound.Wave, gHook && gHook->SoundEnded});
        return 0;
    }
    if (const auto m = close.match(command); m.hasMatch()) {
        const bool known = !MciOpenFile(m.captured(1)).isEmpty();
        Close(m.captured(1));
        return known ? 0 : 1;
    }
    return 1;
}
