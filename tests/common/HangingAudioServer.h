#pragma once
// An audio server that takes connections and never answers, as a hung one does (libpulse
// waits 30 s for an answer). It listens on a UNIX socket (PULSE_SERVER="unix:<path>") and
// accepts on the GUI thread, so a connection taken shows that thread free.

#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

class THangingAudioServer {
public:
    explicit THangingAudioServer(const QString& path);
    ~THangingAudioServer();
    THangingAudioServer(const THangingAudioServer&) = delete;
    THangingAudioServer& operator=(const THangingAudioServer&) = delete;

    bool Listening() const { return FListener >= 0; }
    int Connections() const { return int(FConnections.size()); }
    // Hangs up on every client, which then gives up at once.
    void Close();

private:
    int FListener = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<int> FConnections;
};
