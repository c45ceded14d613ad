/*
 * Appends lines to text files, optionally under one process-wide lock, and turns three
 * recognisable file errors into finished messages for the user. It also keeps a process-wide
 * counter so that nested Show/Hide pairs of the busy cursor push one override cursor onto Qt's
 * stack and pop it once.
 */
#include "foundation/MirkLog.h"

#include "foundation/MirkStrings.h"
#include "platform/OsError.h"
#include "platform/TextFile.h"

#include <QCursor>
#include <QGuiApplication>

#include <mutex>

namespace {
// One lock for the whole process, made on first use (thread-safe) and kept to the end.
std::mutex& AppendLock()
{
    static std::mutex lock;
    return lock;
}

// Error 32: the run-time library's in/out error "E/A-Fehler 32".
bool IsFileInUse(const Exception& e)
{
    // Each test accepts either the typed error code or the same code inside the message text, so
    // an exception of another class with that text is recognised too.
    const auto* io = dynamic_cast<const EInOutError*>(&e);
    return (io && io->ErrorCode() == OsErr::SharingViolation) ||
           e.Message().contains(QStringLiteral("E/A-Fehler %1").arg(OsErr::SharingViolation));
}

// Error 5: the first line of the operating-system error text, with its line break.
bool IsAccessDenied(const Exception& e)
{
    const auto* os = dynamic_cast<const EOSError*>(&e);
    return (os && os->ErrorCode() == OsErr::AccessDenied) ||
           e.Message().contains(QStringLiteral("Systemfehler.  Code: %1.\r\n").arg(OsErr::AccessDenied));
}

// Error 112: the disk is full, as the in/out error "E/A-Fehler 112".
bool IsDiskFull(const Exception& e)
{
    const auto* io = dynamic_cast<const EInOutError*>(&e);
    return (io && io->ErrorCode() == OsErr::DiskFull) ||
           e.Message().contains(QStringLiteral("E/A-Fehler %1").arg(OsErr::DiskFull));
}
}  // namespace

void AppendLineToFile(const QString& fileName, const QString& line, bool useLock)
{
    // A default-constructed unique_lock owns no mutex. Without useLock nothing is locked, and with
    // it the lock is released when the function exits by return or throw.
    std::unique_lock<std::mutex> guard;
    if (useLock)
        guard = std::unique_lock<std::mutex>(AppendLock());
    try {
        AppendToTextFile(fileName, line + CrLf);
    } catch (Exception& e) {
        // e is caught by reference, so the added file name stays in the exception that throw
        // rethrows, and it also reaches the EMirkIgnore text through e.Message().
        e.SetMessage(e.Message() + CrLf + QStringLiteral("Datei: ") + fileName);
        if (!RaiseFriendlyIOError(e, QStringLiteral("Fehler beim Schreiben der Datei \"%1\".").arg(fileName)))
            throw;
    }
}

void TMirkLogger::Log(const QString& msg) const
{
    AppendLineToFile(FFileName, msg, false);
}

bool RaiseFriendlyIOError(const Exception& e, const QString& msg)
{
    const QString prefix = AppendIfNotEmpty(CrLf + CrLf, msg);
    // The checks run in order, and the first match throws.
    if (IsFileInUse(e))
        throw EMirkIgnore(prefix +
                          QStringLiteral("Die Datei konnte nicht geöffnet werden. Möglicherweise ist sie in einem "
                                         "anderen Programm exklusiv geöffnet oder es liegt ein anderer Grund vor.") +
                          CrLf + CrLf + e.Message());
    if (IsAccessDenied(e))
        throw EMirkIgnore(prefix +
                          QStringLiteral("Der Zugriff auf den Ordner wurde von Windows verweigert. Ihr Benutzerkonto "
                                         "besitzt keine Rechte, um auf diesen Ordner zuzugreifen. Vergeben Sie diese "
                                         "Rechte oder wählen einen anderen Ordner. Z.B. in \"Eigene Dateien\".") +
                          CrLf + CrLf + e.Message());
    if (IsDiskFull(e))
        throw EMirkIgnore(prefix +
                          QStringLiteral("Auf dem Datenträger ist nicht genügend Speicherplatz frei. Geben Sie "
                                         "Speicherplatz frei oder wählen einen anderen Ordner.") +
                          CrLf + CrLf + e.Message());
    return false;
}

QChar LogKindChar(quint8 kind)
{
    switch (kind) {
    case 1: return u'W';
    case 2: return u'E';
    default: return u'i';
    }
}

// The number of Show calls not yet matched by Hide; Hide never lets it drop below zero.
int TBusyCursor::FCount = 0;

namespace {
bool HasGuiApplication()
{
    // qobject_cast on a null instance yields null, so this is also false before any application
    // object exists.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}
}  // namespace

void TBusyCursor::Show()
{
    // Exactly one override cursor of ours on Qt's stack, however deep the nesting.
    if (++FCount == 1) {
        if (HasGuiApplication())
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (HasGuiApplication()) {
        // Nested calls replace the top cursor instead of pushing another, so one
        // restoreOverrideCursor undoes them all. The counter counts even without a GUI
        // application, which keeps pairs balanced.
        QGuiApplication::changeOverrideCursor(Qt::WaitCursor);
    }
}

void TBusyCursor::Hide()
{
    if (FCount <= 0) {
        FCount = 0;  // a surplus Hide: nothing of ours is on the stack
        return;
    }
    // Only the outermost Hide pops the cursor.
    if (--FCount == 0 && HasGuiApplication())
        QGuiApplication::restoreOverrideCursor();
}
