#pragma once
// Encrypted texts (the passwords kept in settings files, the user-rights text) and bcrypt
// password hashes (the users' login passwords).
//
// An encrypted text is the Base64 form of: 16 salt bytes, the cipher text of the plain text's
// UTF-16LE code units (exactly as long as those bytes) and a 16-byte check value. The format
// is that of the cipher library earlier versions used, so their texts still decrypt:
//  - key: KDFx with Whirlpool-0 over the password's UTF-16LE bytes, seeded with the salt,
//    32 bytes, index 1;
//  - cipher: AES-256; the initial vector is the encryption of 16 bytes 0xFF under the key;
//  - mode "CBCx": CBC over the whole 16-byte blocks, a final partial block in 8-bit CFB whose
//    register starts as the last cipher block (or the vector);
//  - check value: the encryption of the final feedback register under the key.
// The check value depends only on the last 16 cipher bytes: it reveals a wrong password and
// any change to the final block, but not a change in an earlier block of a longer text.
// The unit keeps no key; every caller passes its own password.

#include <QByteArray>
#include <QString>

// Encrypts Text with Password and a fresh random salt.
QString EncryptText(const QString& text, const QString& password);
// As EncryptText; a non-empty Salt (exactly 16 bytes, else EAssertionFailed "Length(Salt)
// must be 16!") replaces the random one, so the result is repeatable.
QString EncryptTextEx(const QString& text, const QString& password, const QByteArray& salt = {});
// Raises Exception "Invalid data" for a wrong password or a damaged text, EConvertError for
// text that is not Base64, ERangeError for a text shorter than salt and check value or an
// empty password (also when encrypting).
QString DecryptText(const QString& text, const QString& password);

// A bcrypt hash "$2a$" + two-digit cost (at least 11) + "$" + 53 characters.
QString MakePasswordHash(const QString& password);
// An empty Hash accepts only an empty Password. Otherwise only bcrypt hashes ($2a$, $2b$,
// $2y$) are checked; anything else gives false with the reason in ErrorText. Never raises.
bool CheckPasswordHash(const QString& password, const QString& hash, QString& errorText);
