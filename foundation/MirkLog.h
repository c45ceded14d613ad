#pragma once
// The log-file writer, the finished German messages for the file errors a user can do
// something about, the log-kind letter of the log pane and the nesting busy cursor.

#include "platform/Exceptions.h"

#include <QChar>
#include <QString>

// An error whose message is a complete text for the user: shown as it is, nothing put
// in front of it or after it.
MIRK_EXCEPTION_CLASS(EMirkIgnore, Exception)

// Appends Line in the ANSI code page and CRLF to the file, creating it when missing;
// the file is opened and closed for each line. With UseLock whole appends of all
// threads of the process are serialised. A failure reaches the caller as EMirkIgnore
// (file in use, access denied) or as the error itself with CRLF "Datei: " + the name
// added to its message.
void AppendLineToFile(const QString& fileName, const QString& line, bool useLock);

// Writes log lines to one file; the file is never kept open between lines, so others
// may read it at any time. Lines are written without the lock: callers on several
// threads must not share a file.
class TMirkLogger {
public:
    explicit TMirkLogger(QString fileName) : FFileName(std::move(fileName)) {}

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& fileName) { FFileName = fileName; }

    void Log(const QString& msg) const;

private:
    QString FFileName;
};

// For a file used by another process (in/out error 32), an access denied by the system
// (error 5) or a full disk (in/out error 112) raises EMirkIgnore with Msg, the explaining text and E's message;
// returns false for every other error, which the caller then raises again.
bool RaiseFriendlyIOError(const Exception& e, const QString& msg);

// The letter of a log line's kind: "W" for 1 (warning), "E" for 2 (error), else "i".
QChar LogKindChar(quint8 kind);

// The hourglass around long operations. Pairs nest: the hourglass stays until the
// outermost Hide; a surplus Hide changes nothing. Belongs to the user-interface thread.
class TBusyCursor {
public:
    static void Show();
    static void Hide();

private:
    static int FCount;
};
