/*
 * Turns the bytes of files and buffers into text by choosing an encoding, and prepares text for
 * URLs or from numeric character references. ReadTextFile either detects the encoding
 * (ReadDetected: byte-order mark, then a strict UTF-8 test, else the mark's encoding or ANSI) or
 * reads lines in ANSI. DetectFileEncoding and LooksLikeUTF8File judge a file by its first bytes
 * and first line, and they supply the encoding to OpenTextReader when none is given. IsValidUTF8
 * serves both detection paths. UTF16CharLength lets PercentEncode take a surrogate pair as one
 * character, and DecodeNumericCharRefs hands each finished reference to AppendReference.
 */
#include "foundation/MirkTextFiles.h"

#include "foundation/MirkLog.h"
#include "foundation/MirkStrings.h"
#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/TextFile.h"

#include <QFileInfo>

#include <algorithm>

namespace {
// Reads the whole file. Bytes without a mark that pass IsValidUTF8 and decode without error are
// UTF-8; otherwise found decodes the bytes after the first markLength bytes, so the mark never
// appears as a character. encoding is set only on a normal return.
QString ReadDetected(const QString& fileName, const TEncoding*& encoding)
{
    const QByteArray bytes = ReadFileShared(fileName);
    const TEncoding* found = TEncoding::ANSI();
    const int markLength = TEncoding::GetBufferEncoding(bytes, found);
    // Pure ASCII passes here too, so a file of ASCII without a mark reports the UTF-8 encoding
    // without mark.
    if (markLength == 0 && IsValidUTF8(bytes)) {
        try {
            QString text = UTF8woBOMEncoding()->GetString(bytes);
            encoding = UTF8woBOMEncoding();
            return text;
        } catch (const EEncodingError&) {
            // Overlong forms, encoded surrogates or a sequence cut off at the end: the
            // quick test let them pass, but the file is not UTF-8 after all.
        }
    }
    encoding = found;
    return found->GetString(QByteArrayView(bytes).sliced(markLength));
}

// Appends the character of code point Value; false for values that are no character
// (0, negative, a surrogate half, beyond U+10FFFF), which would break the text.
bool AppendCodePoint(QString& out, qint64 value)
{
    // 0 is refused, so "&#0;" cannot put a NUL character into the text.
    if (value <= 0 || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return false;
    out.append(QChar::fromUcs4(char32_t(value)));
    return true;
}

// Turns the text between "&#" and ";" into output. "x41" becomes "$41", reads as 65 and appends
// "A". "abc" does not parse and is appended as "abc". "0" parses but is no character, so the
// reference stays "&#0;".
void AppendReference(QString& out, const QString& buffer)
{
    // After "x" HexStrToInt's reading ("$" and hexadecimal digits only), else the
    // platform's integer parse.
    const bool hex = buffer.startsWith(u'x') || buffer.startsWith(u'X');
    int value = 0;
    if (!TryStrToInt(hex ? u'$' + buffer.mid(1) : buffer, value))
        out += buffer;
    else if (!AppendCodePoint(out, value))
        out += QStringLiteral("&#") + buffer + u';';
}
}  // namespace

const TEncoding* UTF8woBOMEncoding()
{
    // A function-local static is built once, on the first call, and the language makes that
    // construction thread-safe; every caller shares this object.
    static const TUTF8woBOMEncoding instance;
    return &instance;
}

QString ReadTextFile(const QString& fileName, bool detect, const TEncoding*& encoding)
{
    // The file test comes first, so a missing file or a folder gives an empty text with no
    // exception and leaves encoding unset.
    if (!QFileInfo(fileName).isFile())
        return QString();
    if (detect)
        return ReadDetected(fileName, encoding);
    try {
        return ReadTextFileLines(fileName).join(CrLf);
    } catch (Exception& e) {
        // When RaiseFriendlyIOError returns instead of raising its own exception, the plain throw
        // passes the original exception on unchanged.
        RaiseFriendlyIOError(e, QStringLiteral("Fehler beim Lesen der Datei \"%1\".").arg(fileName));
        throw;
    }
}

QString ReadTextFile(const QString& fileName, bool detect)
{
    // The detected encoding is not wanted here; the local only gives the reference parameter
    // something to bind to.
    const TEncoding* encoding = nullptr;
    return ReadTextFile(fileName, detect, encoding);
}

QString DecodeUnmarkedText(QByteArrayView bytes, const TEncoding* fallback)
{
    // Unlike ReadDetected, pure ASCII bytes skip the UTF-8 test and go straight to fallback.
    const bool ascii =
        std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && IsValidUTF8(bytes.toByteArray())) {
        try {
            return UTF8woBOMEncoding()->GetString(bytes);
        } catch (const EEncodingError&) {
            // Overlong forms, encoded surrogates or a cut-off sequence: no UTF-8 after all.
        }
    }
    return fallback->GetString(bytes);
}

bool IsValidUTF8(const QByteArray& bytes)
{
    int expected = 0;  // continuation bytes still to come
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (expected > 0) {
            if (b < 0x80 || b > 0xBF)
                return false;
            --expected;
            continue;
        }
        // A lead byte sets how many continuation bytes must follow it; a byte for which
        // Utf8SequenceLength gives 0 ends the test with false.
        const int length = Utf8SequenceLength(b);
        if (length == 0)
            return false;
        expected = length - 1;
    }
    // Running out of bytes while expected is still above 0 gives true as well.
    return true;
}

const TEncoding* DetectFileEncoding(const QString& fileName)
{
    // Five bytes cover the longest signature below, "+/v8-"; a shorter file simply gives a shorter
    // head.
    const QByteArray head = ReadFileShared(fileName, 5);
    const TEncoding* marked = nullptr;
    if (TEncoding::GetBufferEncoding(head, marked) > 0)
        return marked;
    for (const char* signature : {"+/v/", "+/v8-", "+/v8", "+/v9", "+/v+"})
        if (head.startsWith(signature))
            return TEncoding::UTF7();
    if (LooksLikeUTF8File(fileName))
        return TEncoding::UTF8();
    return TEncoding::ANSI();
}

bool LooksLikeUTF8File(const QString& fileName)
{
    // Each byte from 0x80 to 0xBF is judged by the byte before it. After a byte of 0xC0 or above
    // it is a good pair, after an ASCII byte a bad one, and after another continuation byte it
    // counts for neither. Example: UTF-8 "ä" is C3 A4, one good pair; a lone A7 after a blank is
    // one bad pair.
    const QByteArray bytes = ReadFileShared(fileName);
    int good = 0;
    int bad = 0;
    constexpr qsizetype Block = 128;
    for (qsizetype block = 0; block < bytes.size(); block += Block) {
        const qsizetype end = qMin(block + Block, bytes.size());
        // Each block is scanned from its second byte, so the first byte of a block is never tested
        // and no pair across a block border is counted.
        for (qsizetype i = block + 1; i < end; ++i) {
            const auto b = static_cast<unsigned char>(bytes.at(i));
            if (b < 0x80 || b > 0xBF)
                continue;
            const auto before = static_cast<unsigned char>(bytes.at(i - 1));
            if (before >= 0xC0)
                ++good;
            else if (before < 0x80)
                ++bad;
        }
    }
    // A file with no good pair at all, such as pure ASCII, also gives false.
    if (good == 0 || bad > good)
        return false;

    // A first line whose decoding throws counts as empty.
    const auto firstLine = [&](const TEncoding* encoding) {
        try {
            return OpenTextReader(fileName, encoding)->ReadLine();
        } catch (const Exception&) {
            return QString();
        }
    };
    // The remaining veto applies only when the first line comes out empty under UTF-8 while ANSI
    // finds text in it.
    return !(firstLine(TEncoding::UTF8()).isEmpty() && !firstLine(TEncoding::ANSI()).isEmpty());
}

std::unique_ptr<TStreamReader> OpenTextReader(const QString& fileName, const TEncoding* encoding)
{
    if (!encoding)
        encoding = DetectFileEncoding(fileName);
    // true lets a byte-order mark in the file override encoding; the caller owns the returned
    // reader.
    return std::make_unique<TStreamReader>(fileName, encoding, true, 4096);
}

int UTF16CharLength(const QString& S, int Index)
{
    MirkAssert(Index >= 1 && Index <= S.size(),
               QStringLiteral("UTF16CharLength: Index %1 außerhalb des Textes").arg(Index));
    // Index is 1-based, so S.at(Index - 1) is the character's own unit and S.at(Index) is the unit
    // after it.
    const QChar c = S.at(Index - 1);
    if (c.isLowSurrogate())
        throw EEncodingError(QStringLiteral("RSUTF16InvalidHighSurrogate"));
    if (!c.isHighSurrogate())
        return 1;
    if (Index == S.size())
        throw EEncodingError(QStringLiteral("RSUTF16MissingLowSurrogate"));
    if (!S.at(Index).isLowSurrogate())
        throw EEncodingError(QStringLiteral("RSUTF16InvalidLowSurrogate"));
    return 2;
}

QString PercentEncode(const QString& S, bool EncodeAmpersand)
{
    const QString special = EncodeAmpersand ? QStringLiteral("+*#%<> []&") : QStringLiteral("+*#%<> []");
    QString result;
    result.reserve(S.size());
    // i is 1-based to match UTF16CharLength, and it advances by the length of the character just
    // handled.
    for (int i = 1; i <= S.size();) {
        const QChar c = S.at(i - 1);
        // Example: "a b&" with EncodeAmpersand gives "a%20b%26", and "ä" gives "%C3%A4". A broken
        // surrogate pair raises from UTF16CharLength.
        if (c.unicode() >= 33 && c.unicode() <= 128 && !special.contains(c)) {
            result += c;
            ++i;
            continue;
        }
        // Every byte of the UTF-8 form is encoded: none of them is a letter, digit or "-._~".
        const int length = UTF16CharLength(S, i);
        result += QLatin1String(S.mid(i - 1, length).toUtf8().toPercentEncoding());
        i += length;
    }
    return result;
}

QString AddURLParam(const QString& URL, const QString& Name, const QString& Value)
{
    // ConcatSep drops "=" when Name or Value is empty, and drops the separator when URL is empty.
    // "a?x=1" with "y" and "2" gives "a?x=1&y=2"; with an empty Value it gives "a?x=1&y".
    const QString sep = URL.contains(u'?') ? QStringLiteral("&") : QStringLiteral("?");
    return ConcatSep(sep, URL, ConcatSep(QStringLiteral("="), Name, Value));
}

QString DecodeNumericCharRefs(const QString& S)
{
    // Plain copies text, Ampersand has just seen "&", and Reference collects the characters after
    // "&#" in buffer until ";".
    enum class TState { Plain, Ampersand, Reference };
    TState state = TState::Plain;
    QString result;
    QString buffer;
    result.reserve(S.size());
    for (const QChar c : S) {
        switch (state) {
        case TState::Plain:
            if (c == u'&')
                state = TState::Ampersand;
            else
                result += c;
            break;
        // An "&" not followed by "#" is written back together with the next character, which then
        // cannot start a reference itself, so "&&#65;" comes out unchanged.
        case TState::Ampersand:
            if (c == u'#') {
                state = TState::Reference;
                buffer.clear();
            } else {
                result += u'&';
                result += c;
                state = TState::Plain;
            }
            break;
        case TState::Reference:
            if (c == u';') {
                AppendReference(result, buffer);
                state = TState::Plain;
            } else {
                buffer += c;
            }
            break;
        }
    }
    // Text that ends inside a reference comes out as it was read; for example, "x&#12" stays
    // "x&#12".
    if (state == TState::Ampersand)
        result += u'&';
    else if (state == TState::Reference)
        result += QStringLiteral("&#") + buffer;
    return result;
}

QString CharRange(char16_t From, char16_t To)
{
    QString result;
    // code is an int, so a To of 0xFFFF ends the loop instead of wrapping around to 0.
    for (int code = From; code <= To; ++code)
        result += QChar(char16_t(code));
    return result;
}

int CharIndexInSet(const QString& S, int Index, const QString& Chars)
{
    if (Index < 1)
        throw EArgumentException(QStringLiteral("Invalid ACharPos"));
    if (Index > S.size())
        return 0;
    // indexOf gives -1 for a character not in Chars, so adding 1 gives 0 for "not found". The
    // comparison is exact.
    return int(Chars.indexOf(S.at(Index - 1))) + 1;
}

bool CharAtIsOneOf(const QString& S, int Index, const QString& Chars)
{
    return CharIndexInSet(S, Index, Chars) > 0;
}
