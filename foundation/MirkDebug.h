#pragma once
// The key-sequence sender and the debug trace.
//
// SendKeyText turns a short key text into key events for the widget of this application
// that has the keyboard focus (the events are posted, so they arrive when the event loop
// runs, as typed keys do). Key text, evaluated in this order:
//   {...}  modifiers: "!" Shift, "&" Alt, "^" Ctrl, e.g. "{^!}" for Ctrl+Shift;
//   [Name] a named key of the key table (case and blanks around the name do not matter);
//   else   the first character is the key; a capital letter A to Z adds Shift.
// Modifiers are pressed in the order Shift, Alt, Ctrl before the key and released in the
// same order after it. Each event carries the Windows virtual-key code of its key as its
// native virtual key.
//
// The debug trace writes indented, optionally time-stamped lines with BEGIN and END
// nesting to the outputs of a trace object; no trace object means tracing is off.

#include <QString>
#include <QStringList>

#include <functional>

class QFile;

void SendKeyText(const QString& Text);

// The Windows virtual-key code of a key-table name (ignoring case and surrounding
// blanks); 0 when the name is not in the table.
int VirtualKeyOfName(const QString& Name);

enum class TDebugKind { dkNormal, dkBegin, dkEnd };

struct TDebugTrace {
    bool Active = false;           // lines are written only when on
    bool ShowTime = false;         // each line begins with the time "HH:NN:SS.ZZZ) "
    int Level = 0;                 // two blanks of indentation per level
    QStringList* Lines = nullptr;  // every line is appended when set
    bool ToFile = false;           // every line goes to File (ANSI, CR LF), flushed at once
    QFile* File = nullptr;         // the trace's open text file
    std::function<void(TDebugTrace* Sender, const QString& Line)> OnTrace;
    bool ShowMessages = false;  // each call also shows a plain message box
};

// Writes one line of Kind. The END line stands one level further out, lines after a BEGIN
// one level further in. File errors raise EInOutError.
void DebugWriteEx(TDebugTrace* Trace, TDebugKind Kind, const QString& Text);
void DebugWrite(TDebugTrace* Trace, const QString& Text);
