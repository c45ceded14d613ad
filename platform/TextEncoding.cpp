/*
 * Implements the shared encoding objects and their byte conversions. Each static accessor hands
 * out one function-local instance, and GetBufferEncoding picks UTF-8 or one of the UTF-16 objects
 * by the byte-order mark. A block reader asks DecodableLength how many bytes end on a character
 * border, passes that many to GetString and keeps the rest for the next block. UTF-7, UTF-8 and
 * UTF-16 override that length, while the base class takes every byte. UTF-7 decoding runs through
 * one walker that GetString and DecodableLength share, so both agree on run boundaries.
 */
#include "platform/TextEncoding.h"

#include "platform/AnsiCodec.h"
#include "platform/Exceptions.h"

namespace {
// U+FFFD, put in for a UTF-7 byte of 0x80 and above and for an odd last UTF-16 byte.
constexpr char16_t Replacement = 0xFFFD;

// ---- UTF-7 -------------------------------------------------------------------------

constexpr char Base64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of a base64 digit, 0..63, so 'a' gives 26 and '/' gives 63; -1 for any other byte, which
// ends a shifted run in WalkUtf7.
int Base64Value(unsigned char b)
{
    if (b >= 'A' && b <= 'Z')
        return b - 'A';
    if (b >= 'a' && b <= 'z')
        return b - 'a' + 26;
    if (b >= '0' && b <= '9')
        return b - '0' + 52;
    if (b == '+')
        return 62;
    if (b == '/')
        return 63;
    return -1;
}

// The characters GetBytes writes as they are. '+' is not among them because it is always written
// as "+-".
bool IsUtf7Direct(char16_t c)
{
    if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9'))
        return true;
    switch (c) {
    case u'\'':
    case u'(':
    case u')':
    case u',':
    case u'-':
    case u'.':
    case u'/':
    case u':':
    case u'?':
    case u' ':
    case u'\t':
    case u'\r':
    case u'\n': return true;
    default: return false;
    }
}

// Walks UTF-7 bytes; calls Put for each decoded code unit and returns the length of
// the longest start that ends outside a shifted (base64) run.
template <typename Put>
qsizetype WalkUtf7(QByteArrayView bytes, Put put)
{
    bool shifted = false;
    quint32 bits = 0;
    int bitCount = 0;
    // Byte count up to which no base64 run is open and no '+' is pending; it is what a caller may
    // decode now.
    qsizetype settled = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (shifted) {
            const int v = Base64Value(b);
            if (v >= 0) {
                // Each digit adds 6 bits, and a UTF-16 unit leaves after 16. Example "+AGE-": A, G
                // and E give 0, 6 and 4, so 18 bits are held; (388 >> 2) emits 97, 'a', and 2 bits
                // stay.
                bits = (bits << 6) | quint32(v);
                bitCount += 6;
                if (bitCount >= 16) {
                    bitCount -= 16;
                    put(char16_t((bits >> bitCount) & 0xFFFF));
                    // Keeps only the bits not yet emitted, at most 15, so the shift by 6 stays
                    // within 32 bits.
                    bits &= (1u << bitCount) - 1;
                }
                continue;
            }
            // The run ends; left-over padding bits are dropped, a "-" is swallowed.
            shifted = false;
            bits = 0;
            bitCount = 0;
            // Any other byte falls through and is decoded as a direct character, so "+AGE." gives
            // "a.".
            if (b == '-') {
                settled = i + 1;
                continue;
            }
        }
        if (b == '+') {
            if (i + 1 >= n)
                return settled;  // "+" or "+-" decides with the next block
            // "+-" stands for a literal '+'; the '-' is skipped.
            if (bytes[i + 1] == '-') {
                put(u'+');
                ++i;
            } else {
                // settled is not advanced, so DecodableLength stops before this '+' until the run
                // ends.
                shifted = true;
                continue;
            }
        } else {
            // Bytes below 0x80 outside the direct set, such as '!', are still taken as they are.
            put(b < 0x80 ? char16_t(b) : Replacement);
        }
        settled = i + 1;
    }
    // Input that ends inside a run returns the start of that run, so the next block decodes the
    // whole run again; no bits are carried between calls.
    return shifted ? settled : n;
}

// ---- UTF-8 -------------------------------------------------------------------------

[[noreturn]] void RaiseInvalidUtf8()
{
    throw EEncodingError(QStringLiteral("Die Daten enthalten eine ungültige UTF-8-Bytefolge."));
}
}  // namespace

// C0 and C1 start only overlong two-byte forms. Overlong E0 or F0 forms and F4 sequences above
// U+10FFFF pass here and are caught by GetString's range check.
int Utf8SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// ---- TEncoding ---------------------------------------------------------------------

qsizetype TEncoding::DecodableLength(QByteArrayView bytes) const
{
    // Every byte ends a character, which fits one-byte encodings such as ANSI.
    return bytes.size();
}

const TEncoding* TEncoding::ANSI()
{
    // Built on the first call and never destroyed; callers compare encodings by this address.
    static const TAnsiEncoding instance;
    return &instance;
}

const TEncoding* TEncoding::UTF7()
{
    static const TUTF7Encoding instance;
    return &instance;
}

const TEncoding* TEncoding::UTF8()
{
    static const TUTF8Encoding instance;
    return &instance;
}

const TEncoding* TEncoding::Unicode()
{
    static const TUnicodeEncoding instance;
    return &instance;
}

const TEncoding* TEncoding::BigEndianUnicode()
{
    static const TBigEndianUnicodeEncoding instance;
    return &instance;
}

int TEncoding::GetBufferEncoding(QByteArrayView bytes, const TEncoding*& encoding)
{
    // ANSI and UTF-7 are not tried: their preamble is empty, and an empty mark would match every
    // buffer.
    for (const TEncoding* candidate : {UTF8(), Unicode(), BigEndianUnicode()}) {
        const QByteArray mark = candidate->GetPreamble();
        if (bytes.startsWith(mark)) {
            encoding = candidate;
            // The caller skips this many bytes, for example 3 for a UTF-8 mark.
            return int(mark.size());
        }
    }
    return 0;
}

// ---- ANSI --------------------------------------------------------------------------

QByteArray TAnsiEncoding::GetBytes(const QString& text) const
{
    return StringToAnsi(text);
}

QString TAnsiEncoding::GetString(QByteArrayView bytes) const
{
    return AnsiToString(bytes.data(), bytes.size());
}

// ---- UTF-7 -------------------------------------------------------------------------

QByteArray TUTF7Encoding::GetBytes(const QString& text) const
{
    QByteArray out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const char16_t c = text.at(i).unicode();
        if (c == u'+') {
            // '+' always goes out as "+-", never inside a run.
            out.append("+-");
            ++i;
        } else if (IsUtf7Direct(c)) {
            out.append(char(c));
            ++i;
        } else {
            // Collects the longest stretch of characters that need encoding into one run. Example:
            // é (U+00E9) gives 'A' and 'O' from 12 bits, then the 4 left-over bits padded to 36
            // give 'k', so the result is "+AOk-".
            out.append('+');
            quint32 bits = 0;
            int bitCount = 0;
            // Surrogate halves are encoded unit by unit, so a pair stays in one run.
            for (; i < n && text.at(i) != u'+' && !IsUtf7Direct(text.at(i).unicode()); ++i) {
                bits = (bits << 16) | text.at(i).unicode();
                bitCount += 16;
                while (bitCount >= 6) {
                    bitCount -= 6;
                    out.append(Base64[(bits >> bitCount) & 0x3F]);
                }
                // Fewer than 6 bits remain, so the next shift by 16 stays within 32 bits.
                bits &= (1u << bitCount) - 1;
            }
            if (bitCount > 0)
                out.append(Base64[(bits << (6 - bitCount)) & 0x3F]);
            // The closing '-' keeps a following direct letter, digit or '-' from being read as
            // part of the run.
            out.append('-');
        }
    }
    return out;
}

QString TUTF7Encoding::GetString(QByteArrayView bytes) const
{
    QString result;
    // Each byte yields at most one code unit.
    result.reserve(bytes.size());
    WalkUtf7(bytes, [&](char16_t c) { result.append(QChar(c)); });
    return result;
}

qsizetype TUTF7Encoding::DecodableLength(QByteArrayView bytes) const
{
    // Same parse as GetString, with the units thrown away.
    return WalkUtf7(bytes, [](char16_t) {});
}

// ---- UTF-8 -------------------------------------------------------------------------

QByteArray TUTF8Encoding::GetPreamble() const
{
    return QByteArray("\xEF\xBB\xBF", 3);
}

QByteArray TUTF8Encoding::GetBytes(const QString& text) const
{
    return text.toUtf8();
}

QString TUTF8Encoding::GetString(QByteArrayView bytes) const
{
    QString result;
    // A byte yields at most one UTF-16 unit; a 4-byte sequence gives two.
    result.reserve(bytes.size());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char lead = static_cast<unsigned char>(bytes[i]);
        const int length = Utf8SequenceLength(lead);
        // A sequence cut off at the end raises too, so a block reader must trim with
        // DecodableLength first.
        if (length == 0 || i + length > n)
            RaiseInvalidUtf8();
        if (length == 1) {
            result.append(QChar(lead));
            ++i;
            continue;
        }
        // Payload bits of the lead byte: masks 0x1F, 0x0F and 0x07 for lengths 2, 3 and 4.
        char32_t code = lead & (0x7F >> length);
        for (int k = 1; k < length; ++k) {
            const unsigned char b = static_cast<unsigned char>(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                RaiseInvalidUtf8();
            // Example: C3 A9 gives 3 from the lead, then (3 << 6) | 0x29 = 0xE9, é.
            code = (code << 6) | (b & 0x3F);
        }
        // Smallest value each length may carry. Anything lower is an overlong form: E0 80 80 gives
        // 0, below 0x800.
        static constexpr char32_t Minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < Minimum[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            RaiseInvalidUtf8();
        // Values above U+FFFF become a surrogate pair.
        result.append(QChar::fromUcs4(code));
        i += length;
    }
    return result;
}

qsizetype TUTF8Encoding::DecodableLength(QByteArrayView bytes) const
{
    // Step back over at most three continuation bytes to the last lead byte; when its
    // sequence runs past the end it waits. Anything malformed is left to GetString.
    const qsizetype n = bytes.size();
    // Example: a tail E2 82 finds the lead E2 at back 2; its length 3 is greater than 2, so those
    // two bytes wait. With E2 82 AC, back is 3 and n is returned.
    for (qsizetype back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char b = static_cast<unsigned char>(bytes[n - back]);
        if ((b & 0xC0) == 0x80)
            continue;
        const int length = Utf8SequenceLength(b);
        return length > back ? n - back : n;
    }
    // The last four bytes, or all of them, are continuation bytes.
    return n;
}

// ---- UTF-16 ------------------------------------------------------------------------

QByteArray TUnicodeEncoding::GetPreamble() const
{
    // The virtual BigEndian picks the order, so the subclass reuses all of this code.
    return BigEndian() ? QByteArray("\xFE\xFF", 2) : QByteArray("\xFF\xFE", 2);
}

QByteArray TUnicodeEncoding::GetBytes(const QString& text) const
{
    // Two bytes per unit; the loop writes every byte, so uninitialised storage is fine.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    const bool big = BigEndian();
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        // Example: é (0x00E9) becomes E9 00 in little-endian and 00 E9 in big-endian order.
        out[2 * i + (big ? 1 : 0)] = char(c & 0xFF);
        out[2 * i + (big ? 0 : 1)] = char(c >> 8);
    }
    return out;
}

QString TUnicodeEncoding::GetString(QByteArrayView bytes) const
{
    const qsizetype units = bytes.size() / 2;
    QString result(units, Qt::Uninitialized);
    // Writes straight into the string's buffer; every slot is filled by the loop.
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    const bool big = BigEndian();
    for (qsizetype i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(bytes[2 * i + (big ? 1 : 0)]);
        const auto hi = static_cast<unsigned char>(bytes[2 * i + (big ? 0 : 1)]);
        out[i] = char16_t((hi << 8) | lo);
    }
    if (bytes.size() % 2)
        result.append(QChar(Replacement));
    return result;
}

qsizetype TUnicodeEncoding::DecodableLength(QByteArrayView bytes) const
{
    // Drops an odd last byte, so 7 becomes 6. A surrogate pair may still be split between blocks,
    // which is harmless because each unit is copied as it is.
    return bytes.size() & ~qsizetype(1);
}
