#pragma once
// Stand-in for the platform's MCI command strings, as far as the button needs them:
//   open "<file>" Alias <alias>   opens a sound under an alias (an alias in use is closed first)
//   play <alias> from 0           plays it from the start, without waiting
//   close <alias>                 stops and closes it
// Playing goes through Qt Multimedia. A missing file, a missing codec or no audio device
// leave the sound silent; no command ever raises, waits or shows anything.

#include <QString>

#include <functional>

// Runs Command; returns 0 when it was understood, else a number other than 0.
int MciSendString(const QString& command);
// The file open under Alias, or an empty text.
QString MciOpenFile(const QString& alias);

// Tests see every command here before it runs; with Play false nothing is played.
struct TMciHook {
    std::function<void(const QString&)> Command;
    bool Play = true;
};
void SetMciHook(const TMciHook* hook);
