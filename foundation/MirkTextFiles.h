#pragma once
// Reading text files whose encoding is not declared, deciding a file's encoding, the
// UTF-8 encoding without byte-order mark, and texts for URLs and from numeric
// character references.

#include "platform/StreamReader.h"
#include "platform/TextEncoding.h"

#include <QByteArray>
#include <QString>

#include <memory>

// UTF-8 that writes no byte-order mark when a text is saved with it.
class TUTF8woBOMEncoding : public TUTF8Encoding {
public:
    QByteArray GetPreamble() const override { return {}; }
};

// The one process-wide TUTF8woBOMEncoding object; callers never free it.
const TEncoding* UTF8woBOMEncoding();

// The whole text of the file; empty when it does not exist (a folder is no file).
// With Detect a byte-order mark decides, else valid UTF-8 is read as UTF-8 (so pure
// ASCII counts as UTF-8 without mark) and anything else as ANSI; Encoding receives the
// encoding used and line breaks stay as they are. Without Detect the file is read in
// the ANSI code page and its lines are joined by CRLF, without a final CRLF; Encoding
// is left unchanged then, and a file in use or an access denial arrives as EMirkIgnore.
QString ReadTextFile(const QString& fileName, bool detect);
QString ReadTextFile(const QString& fileName, bool detect, const TEncoding*& encoding);

// Bytes of a text without byte-order mark: UTF-8 when they hold non-ASCII characters
// and are valid UTF-8 (ANSI text with umlauts practically never is), else Fallback.
QString DecodeUnmarkedText(QByteArrayView bytes, const TEncoding* fallback);

// Lead and continuation bytes fit together (overlong forms, encoded surrogates and a
// sequence cut off at the end are not checked).
bool IsValidUTF8(const QByteArray& bytes);

// The encoding of the file from its first bytes: byte-order marks (UTF-16LE, UTF-16BE,
// UTF-8), the UTF-7 signatures, LooksLikeUTF8File, else ANSI. EFOpenError when the file
// cannot be opened.
const TEncoding* DetectFileEncoding(const QString& fileName);

// A guess whether the file (without mark) holds UTF-8: more good than bad lead and
// continuation pairs, and a first line that UTF-8 can decode when ANSI finds text in it.
bool LooksLikeUTF8File(const QString& fileName);

// A text reader on the file in Encoding, or DetectFileEncoding's when Encoding is null;
// a byte-order mark in the file wins; blocks of 4096 bytes.
std::unique_ptr<TStreamReader> OpenTextReader(const QString& fileName, const TEncoding* encoding = nullptr);

// 1 or 2: the UTF-16 code units of the character at Index (1-based); raises
// "RSUTF16MissingLowSurrogate", "RSUTF16InvalidLowSurrogate" or
// "RSUTF16InvalidHighSurrogate" for a broken surrogate pair.
int UTF16CharLength(const QString& S, int Index);

// S for use in a URL: characters from code 33 to 128 stay, except + * # % < > [ ] and,
// with EncodeAmpersand, &; everything else is written as its UTF-8 bytes in %XX form.
QString PercentEncode(const QString& S, bool EncodeAmpersand);

// URL with the parameter Name=Value added after "?" or "&"; neither is encoded here.
QString AddURLParam(const QString& URL, const QString& Name, const QString& Value);

// S with "&#65;" and "&#x42;" references replaced by their characters. References that
// do not parse come out as their digits' text; values that are no character (0, a
// surrogate half, beyond U+10FFFF, negative) stay as written. Never fails.
QString DecodeNumericCharRefs(const QString& S);

// The characters of codes From to To in ascending order; empty when To is below From.
QString CharRange(char16_t From, char16_t To);

// The position within Chars of S's character at Index (1-based); 0 when it does not
// occur or Index is beyond the end of S; raises "Invalid ACharPos" for an Index below 1.
int CharIndexInSet(const QString& S, int Index, const QString& Chars);
bool CharAtIsOneOf(const QString& S, int Index, const QString& Chars);
