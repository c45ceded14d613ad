#pragma once
// The run-time library's text-to-value conversions, shared by every unit that reads
// numbers or booleans out of texts.

#include <QString>

// Blanks before, an optional sign, then decimal digits, or hexadecimal digits after
// "$", "x", "X" or "0x" (up to 32 bits, so "$FFFFFFFF" is -1); decimal numbers must
// lie in the 32-bit signed range.
bool TryStrToInt(const QString& S, int& Value);
// The value of a hexadecimal digit (0-9, A-F, a-f), -1 for any other character.
int HexDigit(QChar c);
// TryStrToInt or EConvertError "'%s' ist kein gültiger Integerwert".
int StrToInt(const QString& S);

// A number (integer, or a float with "." or ",") is true when not 0; otherwise "True"
// or "False" in any case.
bool TryStrToBool(const QString& S, bool& Value);
// TryStrToBool or EConvertError "'%s' ist kein gültiger Boolescher Wert".
bool StrToBool(const QString& S);
