#pragma once
// An audio server that hangs, as a hung one does (libpulse waits 30 s for each answer). It
// listens on a UNIX socket (PULSE_SERVER="unix:<path>") and works on the GUI thread, so a
// connection taken shows that thread free. How far it goes before it answers nothing more:
//   NeverAnswers      takes connections and answers nothing
//   AnswersHandshake  answers the connection's handshake (AUTH, SET_CLIENT_NAME) in the
//                     native protocol, so the client is connected, and nothing after it
//   AnswersStream     also makes the playback stream asked for, asking for Requested bytes of
//                     samples, and answers nothing more: with fewer bytes than the sound has,
//                     the client waits to write the rest; with more, for the end of playing

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

class THangingAudioServer {
public:
    enum TMode { NeverAnswers, AnswersHandshake, AnswersStream };

    explicit THangingAudioServer(const QString& path, TMode mode = NeverAnswers, quint32 requested = 0);
    ~THangingAudioServer();
    THangingAudioServer(const THangingAudioServer&) = delete;
    THangingAudioServer& operator=(const THangingAudioServer&) = delete;

    bool Listening() const { return FListener >= 0; }
    int Connections() const { return int(FConnections.size()); }
    // Whether a client now waits for this server: it has sent a request that stays
    // unanswered, or written all the samples asked for.
    bool ClientWaits() const { return FClientWaits; }
    // The command of the last request left unanswered, -1 for none.
    int UnansweredCommand() const { return FUnansweredCommand; }
    // Hangs up on every client, which then gives up at once.
    void Close();

private:
    struct TConnection {
        int Socket = -1;
        std::unique_ptr<QSocketNotifier> Notifier;
        QByteArray Received;
        quint64 Samples = 0;
    };
    void Read(TConnection& connection);
    void Answer(TConnection& connection, const QByteArray& packet);

    TMode FMode;
    quint32 FRequested;
    int FListener = -1;
    bool FClientWaits = false;
    int FUnansweredCommand = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    std::vector<std::unique_ptr<TConnection>> FConnections;
};
