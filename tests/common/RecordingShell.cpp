/*
 * Puts itself in place of the process-wide shell service for its lifetime and restores the one
 * before it, so nested instances must end in reverse order.
 */
#include "tests/common/RecordingShell.h"

#include <QProcess>

TRecordingShell::TRecordingShell() : FPrevious(&ShellService())
{
    SetShellService(this);
}

TRecordingShell::~TRecordingShell()
{
    SetShellService(FPrevious);
}

bool TRecordingShell::OpenUrl(const QUrl& url)
{
    Opened.append(url);
    // Every address is recorded, even one Accept refuses.
    return !Accept || Accept(url);
}

bool TRecordingShell::StartDetached(const QString& program, const QStringList& arguments, const QString& directory)
{
    Started.append({program, arguments, directory, false});
    // Delegates to the base service so the program really runs; Waited tells Start apart from
    // StartDetached.
    return TShellService::StartDetached(program, arguments, directory);
}

std::unique_ptr<QProcess> TRecordingShell::Start(const QString& program, const QStringList& arguments,
                                                 const QString& directory)
{
    Started.append({program, arguments, directory, true});
    return TShellService::Start(program, arguments, directory);
}
