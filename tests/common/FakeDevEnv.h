#pragma once
// Developer mode for tests: a running process named like the development environment,
// the registry value Debug, and a program path in a development folder, so that
// IsDebugMode(true, true) holds while the object lives and no longer afterwards.

#include "tests/common/TestFiles.h"

#include <QProcess>
#include <QString>

// Only the running process named like the development environment (a copy of sleep).
class TFakeDevEnvProcess {
public:
    TFakeDevEnvProcess();
    ~TFakeDevEnvProcess();
    TFakeDevEnvProcess(const TFakeDevEnvProcess&) = delete;
    TFakeDevEnvProcess& operator=(const TFakeDevEnvProcess&) = delete;

private:
    TTestDir FDir;
    QProcess FProcess;
};

class TFakeDevEnv {
public:
    // ProgramPath: the program's full file name to pretend (it must lie in an "ENTW"
    // folder for the development-folder condition).
    explicit TFakeDevEnv(const QString& programPath = QStringLiteral("/home/dev/ENTW/Velmora/Programm"));
    ~TFakeDevEnv();  // deletes the Debug value and restores the command line
    TFakeDevEnv(const TFakeDevEnv&) = delete;
    TFakeDevEnv& operator=(const TFakeDevEnv&) = delete;

private:
    TFakeDevEnvProcess FProcess;
};

// The value Debug under Software\Velmora of the user's registry root: set, or removed.
void SetDebugRegistryValue(int value);
void DeleteDebugRegistryValue();
