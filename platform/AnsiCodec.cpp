/*
 * Converts between a single-byte code page and UTF-16: bytes 0x80..0x9F go through the High table,
 * and every other byte stands for the character of the same code. Decoding turns each byte into
 * one UTF-16 unit; encoding looks each unit up with AnsiByte and writes '?' for any unit the code
 * page lacks.
 */
#include "platform/AnsiCodec.h"

#include <array>

namespace {
// 0x80..0x9F; the rest of the code page equals Latin-1.
constexpr std::array<char16_t, 32> High = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Returns the byte for c, or -1 when the code page has none; the 32 entries of High are searched
// in order, so the character in High[5] gives 0x85.
int AnsiByte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < 32; ++i)
        if (High[i] == c)
            return 0x80 + i;
    return -1;
}
}  // namespace

QString AnsiToString(const char* data, qsizetype size)
{
    // Every byte gives exactly one UTF-16 unit, so the string has size units and the loop writes
    // each one.
    QString result(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = 0; i < size; ++i) {
        const unsigned char b = static_cast<unsigned char>(data[i]);
        out[i] = (b >= 0x80 && b < 0xA0) ? High[b - 0x80] : char16_t(b);
    }
    return result;
}

QString AnsiToString(const QByteArray& bytes)
{
    return AnsiToString(bytes.constData(), bytes.size());
}

QByteArray StringToAnsi(const QString& text)
{
    QByteArray result;
    result.reserve(text.size());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        const int b = AnsiByte(c);
        if (b >= 0) {
            result.append(char(b));
            continue;
        }
        // A surrogate pair is one character, so it becomes one '?' and its low half is skipped; a
        // lone surrogate also becomes '?'.
        result.append('?');
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode()))
            ++i;
    }
    return result;
}
