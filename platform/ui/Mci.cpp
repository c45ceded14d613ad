#include "platform/Mci.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QMediaPlayer>
#include <QRegularExpression>
#include <QUrl>

#include <map>
#include <memory>

namespace {
struct TOpenSound {
    QString File;
    std::unique_ptr<QMediaPlayer> Player;
    std::unique_ptr<QAudioOutput> Output;
};

void CloseAll();

std::map<QString, TOpenSound>& Sounds()
{
    static std::map<QString, TOpenSound> sounds;
    // The players must go before the application object does.
    static const bool registered = (qAddPostRoutine(CloseAll), true);
    Q_UNUSED(registered);
    return sounds;
}

void CloseAll()
{
    Sounds().clear();
}

const TMciHook* gHook = nullptr;

void Close(const QString& alias)
{
    auto it = Sounds().find(alias.toLower());
    if (it == Sounds().end())
        return;
    if (it->second.Player)
        it->second.Player->stop();
    Sounds().erase(it);
}
}  // namespace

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
        if (!sound.Player) {
            // Errors (no codec, no device) arrive as signals nobody listens to: silence.
            sound.Output = std::make_unique<QAudioOutput>();
            sound.Player = std::make_unique<QMediaPlayer>();
            sound.Player->setAudioOutput(sound.Output.get());
            sound.Player->setSource(QUrl::fromLocalFile(sound.File));
        }
        sound.Player->setPosition(0);
        sound.Player->play();
        return 0;
    }
    if (const auto m = close.match(command); m.hasMatch()) {
        const bool known = !MciOpenFile(m.captured(1)).isEmpty();
        Close(m.captured(1));
        return known ? 0 : 1;
    }
    return 1;
}
