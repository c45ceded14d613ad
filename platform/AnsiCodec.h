#pragma once
// The system's "ANSI code page": Windows-1252, in both directions.

#include <QByteArray>
#include <QString>

// Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D, which the code page leaves unassigned,
// decode to the control characters of the same number, as Windows does.
QString AnsiToString(const QByteArray& bytes);
QString AnsiToString(const char* data, qsizetype size);

// Characters outside the code page become "?" (one for each character, a surrogate
// pair included); the unassigned bytes round-trip.
QByteArray StringToAnsi(const QString& text);
