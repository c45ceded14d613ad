/*
 * Builds developer mode from three pieces: the Debug registry value, a pretended command line, and
 * a process named like the development environment.
 */
#include "tests/common/FakeDevEnv.h"

#include "foundation/MirkMisc.h"
#include "platform/CommandLine.h"
#include "platform/Registry.h"

#include <QFile>

void SetDebugRegistryValue(int value)
{
    TRegistry reg;
    if (reg.OpenKey(QStringLiteral("\\Software\\Velmora"), true))
        reg.WriteInteger(QStringLiteral("Debug"), value);
}

void DeleteDebugRegistryValue()
{
    TRegistry reg;
    if (reg.OpenKey(QStringLiteral("\\Software\\Velmora"), false))
        reg.DeleteValue(QStringLiteral("Debug"));
}

TFakeDevEnvProcess::TFakeDevEnvProcess()
{
    const QString program = FDir.File(DevEnvProcessName());
    // A renamed copy of sleep gives a process with that name that only waits for 60 seconds; only
    // the owner can read and run it.
    QFile::copy(QStringLiteral("/bin/sleep"), program);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner);
    FProcess.start(program, {QStringLiteral("60")});
    FProcess.waitForStarted();
}

TFakeDevEnvProcess::~TFakeDevEnvProcess()
{
    // Killed so that it does not run out its 60 seconds after the object is gone.
    FProcess.kill();
    FProcess.waitForFinished();
}

// FProcess is built before this body and destroyed after the destructor body, so all three pieces
// hold for the object's whole life.
TFakeDevEnv::TFakeDevEnv(const QString& programPath)
{
    SetDebugRegistryValue(1);
    SetCommandLineParams({programPath});
}

TFakeDevEnv::~TFakeDevEnv()
{
    // Undone in the reverse order of the constructor.
    SetCommandLineParams({});
    DeleteDebugRegistryValue();
}
