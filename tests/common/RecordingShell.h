#pragma once
// A shell service for tests: records every address, document and folder that would
// have been handed to the desktop and answers with the test's choice; programs are
// recorded and really started, so tests can use real programs such as /bin/true.

#include "platform/Shell.h"

#include <QList>
#include <QUrl>

#include <functional>

class TRecordingShell final : public TShellService {
public:
    TRecordingShell();            // installs itself
    ~TRecordingShell() override;  // restores the previous service

    bool OpenUrl(const QUrl& url) override;
    bool StartDetached(const QString& program, const QStringList& arguments, const QString& directory) override;
    std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments,
                                    const QString& directory) override;

    struct TStart {
        QString Program;
        QStringList Arguments;
        QString Directory;
        bool Waited = false;
    };

    QList<QUrl> Opened;
    QList<TStart> Started;
    // Decides whether an address opens; every address opens when unset.
    std::function<bool(const QUrl&)> Accept;

private:
    TShellService* FPrevious;
};
