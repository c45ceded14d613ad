/*
 * Maps Linux errno values onto the Windows error numbers of OsErr, keeps the last error for each
 * thread and turns a number into user-facing text. CaptureErrno and SetLastOsError set the
 * thread's last error, and RaiseLastOSError reads it back. SysErrorMessage first tries the fixed
 * text of a mapped number, then the C library's text for a number carrying ErrnoFlag, then a
 * generic unknown-error text. OSErrorText wraps that text into the message that RaiseOSError
 * throws as EOSError.
 */
#include "platform/OsError.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <cstring>

namespace {
// Kept per thread, so a failure in one thread never overwrites the number another thread is about
// to report; it stays 0 until something sets it.
thread_local int tLastError = 0;

// Returns nullptr for any number it has no text for. SysErrorMessage uses that to fall through to
// the errno text or the unknown-error text.
const char* WindowsText(int code)
{
    switch (code) {
    case OsErr::Success: return "Der Vorgang wurde erfolgreich beendet";
    case OsErr::InvalidFunction: return "Unzulässige Funktion";
    case OsErr::FileNotFound: return "Das System kann die angegebene Datei nicht finden";
    case OsErr::PathNotFound: return "Das System kann den angegebenen Pfad nicht finden";
    case OsErr::TooManyOpenFiles: return "Das System kann die Datei nicht öffnen";
    case OsErr::AccessDenied: return "Zugriff verweigert";
    case OsErr::InvalidHandle: return "Das Handle ist ungültig";
    case OsErr::NotEnoughMemory: return "Nicht genügend Speicher verfügbar, um diesen Befehl zu verarbeiten";
    case OsErr::NotSameDevice: return "Die Datei kann nicht auf ein anderes Laufwerk verschoben werden";
    case OsErr::WriteProtect: return "Der Datenträger ist schreibgeschützt";
    case OsErr::SharingViolation:
        return "Der Prozess kann nicht auf die Datei zugreifen, da sie von einem anderen Prozess verwendet wird";
    case OsErr::LockViolation:
        return "Der Prozess kann nicht auf die Datei zugreifen, da ein anderer Prozess einen Teil der Datei gesperrt "
               "hat";
    case OsErr::FileExists: return "Die Datei ist vorhanden";
    case OsErr::InvalidParameter: return "Falscher Parameter";
    case OsErr::DiskFull: return "Nicht genügend Speicherplatz auf dem Datenträger";
    case OsErr::InvalidName:
        return "Die Syntax für den Dateinamen, Verzeichnisnamen oder die Datenträgerbezeichnung ist falsch";
    case OsErr::DirNotEmpty: return "Das Verzeichnis ist nicht leer";
    case OsErr::AlreadyExists: return "Eine Datei kann nicht erstellt werden, wenn sie bereits vorhanden ist";
    case OsErr::FilenameTooLong: return "Der Dateiname oder die Erweiterung ist zu lang";
    case OsErr::Directory: return "Der Verzeichnisname ist ungültig";
    case OsErr::BadRegistryDatabase: return "Die Konfigurationsregistrierungsdatenbank ist beschädigt";
    case OsErr::IoDevice: return "Die Anforderung konnte wegen eines E/A-Gerätefehlers nicht ausgeführt werden";
    case OsErr::CantResolveFilename: return "Der Name der Datei kann vom System nicht aufgelöst werden";
    default: return nullptr;
    }
}
}  // namespace

// Several errno values share one number (EMFILE and ENFILE both give 4), so the mapping cannot be
// reversed.
int WinErrorFromErrno(int e)
{
    switch (e) {
    case 0: return OsErr::Success;
    case ENOENT: return OsErr::FileNotFound;
    case ENOTDIR: return OsErr::PathNotFound;
    case EMFILE:
    case ENFILE: return OsErr::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR: return OsErr::AccessDenied;
    case EBADF: return OsErr::InvalidHandle;
    case ENOMEM: return OsErr::NotEnoughMemory;
    case EXDEV: return OsErr::NotSameDevice;
    case EROFS: return OsErr::WriteProtect;
    case EBUSY:
    case ETXTBSY: return OsErr::SharingViolation;
    case EAGAIN: return OsErr::LockViolation;
    case EEXIST: return OsErr::AlreadyExists;
    case EINVAL: return OsErr::InvalidParameter;
    case ENOSPC:
    case EDQUOT: return OsErr::DiskFull;
    case EILSEQ: return OsErr::InvalidName;
    case ENOTEMPTY: return OsErr::DirNotEmpty;
    case ENAMETOOLONG: return OsErr::FilenameTooLong;
    case EIO: return OsErr::IoDevice;
    case ELOOP: return OsErr::CantResolveFilename;
    // An unlisted errno keeps its value in the low bits beside ErrnoFlag, so SysErrorMessage can
    // strip the flag and ask the C library for its text.
    default: return OsErr::ErrnoFlag | e;
    }
}

int GetLastOsError()
{
    return tLastError;
}

void SetLastOsError(int code)
{
    tLastError = code;
}

int CaptureErrno()
{
    // Reads errno at once, because any call made before this one may already have changed it.
    tLastError = WinErrorFromErrno(errno);
    return tLastError;
}

QString SysErrorMessage(int code)
{
    if (const char* text = WindowsText(code))
        return QString::fromUtf8(text);
    if (code & OsErr::ErrnoFlag) {
        char buffer[256];
        // The result is taken as a pointer, which is the GNU form of strerror_r. That form may
        // return a static string instead of filling buffer, so text is used and not buffer.
        const char* text = strerror_r(code & ~OsErr::ErrnoFlag, buffer, sizeof buffer);
        QString s = QString::fromLocal8Bit(text);
        // Trims trailing points, spaces and control characters, so a text ending in a point and a
        // newline loses both.
        while (!s.isEmpty() && (s.back() == u'.' || s.back().unicode() <= 32))
            s.chop(1);
        return s;
    }
    return QStringLiteral("Unbekannter Fehler (%1)").arg(code);
}

QString OSErrorText(int code)
{
    if (code == 0)
        return QStringLiteral("Ein Aufruf einer Betriebssystemfunktion ist fehlgeschlagen");
    // For code 5 the text is "Systemfehler.  Code: 5." followed by CRLF and the AccessDenied text.
    return QStringLiteral("Systemfehler.  Code: %1.\r\n%2").arg(code).arg(SysErrorMessage(code));
}

void RaiseOSError(int code)
{
    throw EOSError(OSErrorText(code), code);
}

void RaiseLastOSError()
{
    RaiseOSError(GetLastOsError());
}
