#pragma once
// Structured values in a section of any ini object: a string list as numbered keys,
// values encrypted with a caller's password, byte streams as Base64 text; and the
// factory of the application's settings stores (a registry key, or a portable ini file).

#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <memory>

class QIODevice;
class TCustomIniFile;

// A string list section holds ".HasPrefix" = true and one key per item, "0".."n-1", whose
// value is a double quote (protecting leading blanks from the ini file's trimming)
// followed by the item. Saving erases the section first. AsCommaText stores every item
// as the comma text of its lines, so items with line breaks survive.
void SaveStringsToIni(TCustomIniFile& ini, const QString& section, const QStringList& strings,
                      bool asCommaText = false);
// Clears Strings and reads the items "0", "1", ... up to the first missing number; the
// first character of each value is dropped only when ".HasPrefix" is true.
void LoadStringsFromIni(TCustomIniFile& ini, const QString& section, QStringList& strings, bool asCommaText = false);

// Encrypted values (EncryptText/DecryptText); an empty value is stored as an empty text.
// A wrong password or a damaged value raises "Invalid data". They hold passwords: in a
// registry store below HKEY_LOCAL_MACHINE they are kept below HKEY_CURRENT_USER at the same
// key (one an earlier run left in the machine root is read, and removed on the next write).
QString ReadCryptedString(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password);
// Default for an empty or missing value.
QString ReadCryptedStringDef(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                             const QString& def);
// Marks the ini file private (PrivateFile): an enciphered value is nobody else's to read.
void WriteCryptedString(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                        const QString& value);
// The decimal text, encrypted; Default for a missing value or one that is no integer.
int ReadCryptedInteger(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                       int def);
void WriteCryptedInteger(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                         int value);
// The date part as "YYYY-MM-DD", encrypted; a stored text of another form raises the date
// parser's EConvertError.
TDateTime ReadCryptedDate(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                          TDateTime def);
void WriteCryptedDate(TCustomIniFile& ini, const QString& section, const QString& key, const QString& password,
                      TDateTime value);

// Standard Base64 of the whole stream from its first byte in one line, followed by CR LF;
// an empty stream gives an empty text.
QString StreamToBase64(QIODevice& stream);
// Decodes Text into Stream at its current position; line breaks and every other
// character outside the Base64 alphabet are skipped.
void Base64ToStream(QIODevice& stream, const QString& text);

// The settings store of the application: with Portable the ini text file "Temp.ini" in
// the temporary folder (read when it exists, written only when the caller saves it);
// otherwise a registry ini object on Key (a path such as "Software\Maker\Product"),
// opened, or created, below HKEY_LOCAL_MACHINE or else below HKEY_CURRENT_USER. When
// both fail an error box tells why, and the object returned has no key open: its
// sections then lie directly below HKEY_CURRENT_USER. Never fails.
std::unique_ptr<TCustomIniFile> CreateRegistryProgData(const QString& key, bool portable);
