#pragma once
// Operating-system error numbers as the rest of the system knows them: Linux errno
// values are mapped to the Windows error numbers that the framework tests for
// (file not found 2, access denied 5, sharing violation 32, ...), and the user-facing
// text is the run-time library's "Systemfehler.  Code: %d." form.

#include <QString>

namespace OsErr {
constexpr int Success = 0;
constexpr int InvalidFunction = 1;
constexpr int FileNotFound = 2;
constexpr int PathNotFound = 3;
constexpr int TooManyOpenFiles = 4;
constexpr int AccessDenied = 5;
constexpr int InvalidHandle = 6;
constexpr int NotEnoughMemory = 8;
constexpr int NotSameDevice = 17;
constexpr int WriteProtect = 19;
constexpr int SharingViolation = 32;
constexpr int LockViolation = 33;
constexpr int FileExists = 80;
constexpr int InvalidParameter = 87;
constexpr int DiskFull = 112;
constexpr int InvalidName = 123;
constexpr int DirNotEmpty = 145;
constexpr int AlreadyExists = 183;
constexpr int FilenameTooLong = 206;
constexpr int Directory = 267;
constexpr int BadRegistryDatabase = 1009;
constexpr int IoDevice = 1117;
constexpr int CantResolveFilename = 1921;
// errno values without a Windows counterpart are carried as this bit plus errno.
constexpr int ErrnoFlag = 0x20000000;
}  // namespace OsErr

// The Windows error number for a Linux errno value (0 stays 0).
int WinErrorFromErrno(int errnoValue);

// The thread's last operating-system error, as GetLastError reports it on Windows.
int GetLastOsError();
void SetLastOsError(int code);
// Takes errno as the thread's last error and returns the mapped number.
int CaptureErrno();

// The system's message for an error number, without a final point or line break.
QString SysErrorMessage(int code);

// "Systemfehler.  Code: %d." CRLF + the system's message; for code 0 the
// run-time library's "Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen".
QString OSErrorText(int code);

// Raises EOSError with OSErrorText(code) (the run-time library's RaiseLastOSError).
[[noreturn]] void RaiseOSError(int code);
[[noreturn]] void RaiseLastOSError();
