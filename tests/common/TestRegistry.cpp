/*
 * Remembers the current registry roots, points both into the test folder while alive, and restores
 * them on destruction, clearing the machine-denied flag both times.
 */
#include "tests/common/TestRegistry.h"

#include "platform/Registry.h"

TTestRegistryRoots::TTestRegistryRoots(const TTestDir& dir)
    : FUserDir(RegistryRootDir(HKEY_CURRENT_USER)),
      FMachineDir(RegistryRootDir(HKEY_LOCAL_MACHINE))
{
    SetRegistryRoots(dir.File(QStringLiteral("user")), dir.File(QStringLiteral("machine")));
    SetMachineRegistryDenied(false);
}

TTestRegistryRoots::~TTestRegistryRoots()
{
    SetMachineRegistryDenied(false);
    SetRegistryRoots(FUserDir, FMachineDir);
}
