#pragma once
// Both registry roots in fresh folders "user" and "machine" of a test's temporary folder,
// the machine root writable. The test program's own roots, and a writable machine root,
// come back when the object goes.

#include "tests/common/TestFiles.h"

#include <QString>

class TTestRegistryRoots {
public:
    explicit TTestRegistryRoots(const TTestDir& dir);
    ~TTestRegistryRoots();
    TTestRegistryRoots(const TTestRegistryRoots&) = delete;
    TTestRegistryRoots& operator=(const TTestRegistryRoots&) = delete;

private:
    QString FUserDir;
    QString FMachineDir;
};
