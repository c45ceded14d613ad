#include "tests/common/RecordingShell.h"

#include <QProcess>

RecordingShell::RecordingShell() : FPrevious(&ShellService())
{
    SetShellService(this);
}

RecordingShell::~RecordingShell()
{
    SetShellService(FPrevious);
}

bool RecordingShell::OpenUrl(const QUrl& url)
{
    Opened.append(url);
    return !Accept || Accept(url);
}

bool RecordingShell::StartDetached(const QString& program, const QStringList& arguments, const QString& directory)
{
    Started.append({program, arguments, directory, false});
    return TShellService::StartDetached(program, arguments, directory);
}

std::unique_ptr<QProcess> RecordingShell::Start(const QString& program, const QStringList& arguments,
                                                const QString& directory)
{
    Started.append({program, arguments, directory, true});
    return TShellService::Start(program, arguments, directory);
}
