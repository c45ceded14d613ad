#include "tests/common/HangingAudioServer.h"

#include <QFile>
#include <QSocketNotifier>
#include <QtEndian>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// The native protocol: each frame is a descriptor of five big-endian words (length, channel,
// offset high and low, flags) and Length bytes. A frame on channel -1 is a packet, a tagged
// structure that starts with the command and its tag; other channels carry samples.
constexpr int DescriptorSize = 20;
constexpr quint32 PacketChannel = 0xFFFFFFFF;
constexpr quint32 CommandReply = 2;
constexpr quint32 CommandCreatePlaybackStream = 3;
constexpr quint32 CommandAuth = 8;
constexpr quint32 CommandSetClientName = 9;
// The protocol version the server speaks: the oldest one whose handshake gives the client's
// index, and whose stream answer has the fewest fields; no shared memory.
constexpr quint32 ProtocolVersion = 13;

QByteArray U32(quint32 value)
{
    char bytes[5] = {'L'};
    qToBigEndian<quint32>(value, bytes + 1);
    return QByteArray(bytes, 5);
}

QByteArray Frame(const QByteArray& payload)
{
    char descriptor[DescriptorSize] = {};
    qToBigEndian<quint32>(static_cast<quint32>(payload.size()), descriptor);
    qToBigEndian<quint32>(PacketChannel, descriptor + 4);
    return QByteArray(descriptor, DescriptorSize) + payload;
}
}  // namespace

THangingAudioServer::THangingAudioServer(const QString& path, TMode mode, quint32 requested)
    : FMode(mode),
      FRequested(requested)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    if (native.size() >= qsizetype(sizeof(address.sun_path)))
        return;
    std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
    FListener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(FListener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(FListener, 8) != 0) {
        Close();
        return;
    }
    FNotifier = std::make_unique<QSocketNotifier>(FListener, QSocketNotifier::Read);
    QObject::connect(FNotifier.get(), &QSocketNotifier::activated, [this] {
        const int socket = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0)
            return;
        auto connection = std::make_unique<TConnection>();
        connection->Socket = socket;
        connection->Notifier = std::make_unique<QSocketNotifier>(socket, QSocketNotifier::Read);
        TConnection* const c = connection.get();
        QObject::connect(c->Notifier.get(), &QSocketNotifier::activated, [this, c] { Read(*c); });
        FConnections.push_back(std::move(connection));
    });
}

THangingAudioServer::~THangingAudioServer()
{
    Close();
}

void THangingAudioServer::Read(TConnection& connection)
{
    char buffer[65536];
    const ssize_t got = ::read(connection.Socket, buffer, sizeof(buffer));
    if (got <= 0) {
        connection.Notifier->setEnabled(false);  // the client has gone
        return;
    }
    connection.Received.append(buffer, got);
    while (connection.Received.size() >= DescriptorSize) {
        const char* const descriptor = connection.Received.constData();
        const quint32 length = qFromBigEndian<quint32>(descriptor);
        const quint32 channel = qFromBigEndian<quint32>(descriptor + 4);
        if (connection.Received.size() < DescriptorSize + qsizetype(length))
            return;
        const QByteArray payload = connection.Received.mid(DescriptorSize, length);
        connection.Received.remove(0, DescriptorSize + length);
        if (channel != PacketChannel) {
            connection.Samples += length;
            if (connection.Samples >= FRequested)
                FClientWaits = true;
        } else {
            Answer(connection, payload);
        }
    }
}

void THangingAudioServer::Answer(TConnection& connection, const QByteArray& packet)
{
    // 'L' command, 'L' tag.
    if (packet.size() < 10 || packet[0] != 'L' || packet[5] != 'L') {
        FClientWaits = true;
        return;
    }
    const quint32 command = qFromBigEndian<quint32>(packet.constData() + 1);
    const quint32 tag = qFromBigEndian<quint32>(packet.constData() + 6);
    QByteArray reply = U32(CommandReply) + U32(tag);
    if (FMode != NeverAnswers && command == CommandAuth) {
        reply += U32(ProtocolVersion);
    } else if (FMode != NeverAnswers && command == CommandSetClientName) {
        reply += U32(1);  // the client's index
    } else if (FMode == AnswersStream && command == CommandCreatePlaybackStream && packet.size() > 18 &&
               packet[10] == 'a' && packet[17] == 'm') {
        // The stream takes the client's sample format and channel map as they are.
        const int channels = static_cast<unsigned char>(packet[18]);
        const QByteArray format = packet.mid(10, 7 + 2 + channels);
        reply += U32(0) + U32(1) + U32(FRequested);                         // channel, stream index, bytes asked for
        reply += U32(4 * 1024 * 1024) + U32(FRequested) + U32(0) + U32(1);  // buffer sizes
        reply += format + U32(0) + QByteArray("tnull", 6) + "0";            // device index, name, not suspended
        char latency[9] = {'U'};
        qToBigEndian<quint64>(0, latency + 1);
        reply += QByteArray(latency, 9);
    } else {
        FClientWaits = true;
        FUnansweredCommand = static_cast<int>(command);
        return;
    }
    const QByteArray frame = Frame(reply);
    if (::send(connection.Socket, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL) != frame.size())
        FClientWaits = true;
}

void THangingAudioServer::Close()
{
    FNotifier.reset();
    for (const auto& connection : FConnections) {
        connection->Notifier.reset();
        ::close(connection->Socket);
    }
    FConnections.clear();
    if (FListener >= 0)
        ::close(FListener);
    FListener = -1;
}
