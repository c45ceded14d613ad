#pragma once
// Stand-in for the platform's MCI command strings, as far as the button needs them:
//   open "<file>" Alias <alias>   opens a sound under an alias (an alias in use is closed first)
//   play <alias> from 0           plays it from the start, without waiting
//   close <alias>                 stops and closes it
// Sounds are WAV files (PCM or float samples), read by this unit and written to the default
// audio output through Qt Multimedia's audio sink, without a media framework in between.
// The default output is searched on a thread of its own, as the audio server may keep that
// question waiting; a sound played before the search has ended starts when it ends. Qt is
// only asked once the server has answered a connection of the search's own (within 5 s, else
// the sound stays silent), which the program's end cuts short: a server that never answers
// holds up neither the window nor the end of the program.
// A missing or unreadable file, another format or no audio device leave the sound silent;
// no command ever raises, waits or shows anything.

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <functional>

// Runs Command; returns 0 when it was understood, else a number other than 0.
int MciSendString(const QString& command);
// The file open under Alias, or an empty text.
QString MciOpenFile(const QString& alias);

// The samples of a WAV file and their format. False (and nothing set) for a file that is no
// WAV, holds compressed samples, no samples or more channels than QAudioFormat holds (32767).
bool ReadWave(const QByteArray& file, QAudioFormat& format, QByteArray& samples);

// Tests see every command here before it runs; with Play false nothing is played.
// OutputLookedUp runs on the GUI thread when a search for the default output has ended.
struct TMciHook {
    std::function<void(const QString&)> Command;
    bool Play = true;
    std::function<void(bool found)> OutputLookedUp;
};
void SetMciHook(const TMciHook* hook);
