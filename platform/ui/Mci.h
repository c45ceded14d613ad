#pragma once
// Stand-in for the platform's MCI command strings, as far as the button needs them:
//   open "<file>" Alias <alias>   opens a sound under an alias (an alias in use is closed first)
//   play <alias> from 0           plays it from the start, without waiting
//   close <alias>                 stops and closes it
// Sounds are WAV files (PCM or float samples), read by this unit and written to the default
// output of the audio server (PulseAudio, or PipeWire in its place) through libpulse. The
// server is talked to on a thread of the unit's own and given time limits of its own: to
// connect (5 s), to make the stream (5 s) and to play the sound to its end (its length and 5 s);
// a sound the server keeps waiting longer stays silent. The program's end does not wait for
// the server: it leaves the connection as it stands.
// A missing or unreadable file, another format or no audio server leave the sound silent;
// no command ever raises, waits or shows anything.

#include <QByteArray>
#include <QString>

#include <functional>

// Runs Command; returns 0 when it was understood, else a number other than 0.
int MciSendString(const QString& command);
// The file open under Alias, or an empty text.
QString MciOpenFile(const QString& alias);

// The format of a sound's samples, each little-endian.
struct TWaveFormat {
    enum TSample { UInt8, Int16, Int32, Float };
    TSample Sample = UInt8;
    int Channels = 0;  // 0: no format
    int Rate = 0;
};

// The samples of a WAV file and their format. False (and nothing set) for a file that is no
// WAV, holds compressed samples or no samples, or more channels (32) or a higher rate
// (384000) than the audio server plays.
bool ReadWave(const QByteArray& file, TWaveFormat& format, QByteArray& samples);

// Tests see every command here before it runs; with Play false nothing is played.
// SoundEnded runs on the GUI thread when a sound played while the hook was set has ended:
// played to its end, or silent (no server, none that answered in time, a format it refused).
// A sound played again from the start or closed before it has ended is not reported.
struct TMciHook {
    std::function<void(const QString&)> Command;
    bool Play = true;
    std::function<void(bool played)> SoundEnded;
    // On the sound thread, each time after it took the requests and before it waits.
    std::function<void()> BeforeWait;
};
void SetMciHook(const TMciHook* hook);
