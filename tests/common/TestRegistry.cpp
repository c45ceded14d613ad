#include "tests/common/TestRegistry.h"

#include "platform/Registry.h"

TestRegistryRoots::TestRegistryRoots(const TestDir& dir)
    : FUserDir(RegistryRootDir(HKEY_CURRENT_USER)), FMachineDir(RegistryRootDir(HKEY_LOCAL_MACHINE))
{
    SetRegistryRoots(dir.File(QStringLiteral("user")), dir.File(QStringLiteral("machine")));
    SetMachineRegistryDenied(false);
}

TestRegistryRoots::~TestRegistryRoots()
{
    SetMachineRegistryDenied(false);
    SetRegistryRoots(FUserDir, FMachineDir);
}
