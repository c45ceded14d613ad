/*
 * Tests of the TEncoding objects: their byte order marks and names, encoding and decoding of known
 * text, and round trips. They also check that malformed UTF-8 is refused, how many leading bytes
 * can be decoded without cutting a character, and how an encoding is found from a mark at the
 * start of a buffer. Each encoding is a shared object reached through a static accessor, so the
 * tests compare pointers. Name turns an encoding into a string for failure messages.
 */
#include "platform/TextEncoding.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

namespace {
std::string Name(const TEncoding* encoding)
{
    return encoding->EncodingName().toStdString();
}
}  // namespace

TEST(TextEncoding, ObjectsHaveTheirMarksAndNames)
{
    const struct {
        const TEncoding* encoding;
        QByteArray preamble;
        const char* name;
    } cases[] = {
        {TEncoding::ANSI(), {}, "ANSI"},
        {TEncoding::UTF7(), {}, "UTF-7"},
        {TEncoding::UTF8(), Bytes("\xEF\xBB\xBF"), "UTF-8"},
        {TEncoding::Unicode(), Bytes("\xFF\xFE"), "UTF-16LE"},
        {TEncoding::BigEndianUnicode(), Bytes("\xFE\xFF"), "UTF-16BE"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.encoding->GetPreamble(), c.preamble) << c.name;
        EXPECT_EQ(c.encoding->EncodingName(), QString::fromLatin1(c.name));
    }
    EXPECT_EQ(TEncoding::UTF8(), TEncoding::UTF8());  // one shared object each
}

TEST(TextEncoding, EncodesToKnownBytes)
{
    const struct {
        const TEncoding* encoding;
        QString text;
        QByteArray bytes;
    } cases[] = {
        {TEncoding::ANSI(), QStringLiteral("Aä€"), Bytes("A\xE4\x80")},
        {TEncoding::ANSI(), QStringLiteral("a\u0101"), Bytes("a?")},
        {TEncoding::UTF8(), QStringLiteral("Aä€"), Bytes("A\xC3\xA4\xE2\x82\xAC")},
        {TEncoding::Unicode(), QStringLiteral("Aä"), Bytes("A\0\xE4\0")},
        {TEncoding::BigEndianUnicode(), QStringLiteral("Aä"), Bytes("\0A\0\xE4")},
        {TEncoding::UTF7(), QStringLiteral("1 + 1"), Bytes("1 +- 1")},
        {TEncoding::UTF7(), QStringLiteral("Hi Mom -\u263A-!"), Bytes("Hi Mom -+Jjo--+ACE-")},
        {TEncoding::UTF7(), QStringLiteral("\u65E5\u672C\u8A9E"), Bytes("+ZeVnLIqe-")},
        {TEncoding::UTF7(), QString(), QByteArray()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoding->GetBytes(c.text), c.bytes) << Name(c.encoding) << " " << c.text.toStdString();
}

TEST(TextEncoding, DecodesKnownBytes)
{
    const struct {
        const TEncoding* encoding;
        QByteArray bytes;
        QString text;
    } cases[] = {
        {TEncoding::ANSI(), Bytes("A\xE4\x80\x81"), QStringLiteral("Aä€\u0081")},
        {TEncoding::UTF8(),
         Bytes("\xEF\xBB\xBF"
               "A"),
         QStringLiteral("\uFEFFA")},  // the mark is text here
        {TEncoding::UTF8(), Bytes("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x80")},
        {TEncoding::Unicode(), Bytes("A\0\x00\xD8"), QStringLiteral("A") + QChar(0xD800)},  // lone surrogate kept
        {TEncoding::Unicode(), Bytes("A\0B"), QStringLiteral("A\uFFFD")},                   // cut-off last unit
        {TEncoding::BigEndianUnicode(), Bytes("\0A\0"), QStringLiteral("A\uFFFD")},
        // UTF-7 as other writers produce it: runs ended by any non-base64 character.
        {TEncoding::UTF7(), Bytes("A+ImIDkQ."), QStringLiteral("A\u2262\u0391.")},
        {TEncoding::UTF7(), Bytes("Hi Mom -+Jjo--!"), QStringLiteral("Hi Mom -\u263A-!")},
        {TEncoding::UTF7(), Bytes("+/v8-x"), QStringLiteral("\uFEFFx")},
        {TEncoding::UTF7(), Bytes("a+-b+"), QStringLiteral("a+b")},  // a "+" at the very end is dropped
        {TEncoding::UTF7(), Bytes("x\xE4y"), QStringLiteral("x\uFFFDy")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoding->GetString(c.bytes), c.text) << Name(c.encoding) << " " << c.bytes.toHex().toStdString();
}

TEST(TextEncoding, RoundTripsEveryEncoding)
{
    // The text mixes characters UTF-7 must escape, plus and minus next to letters, a surrogate
    // pair and control characters, so each encoder and its decoder must agree on all of them.
    const QString text = QString::fromUtf8("Grüße € +x-y 𝄞 \t\r\n日本 a+b-c /?:");
    for (const TEncoding* e :
         {TEncoding::UTF7(), TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode()})
        EXPECT_EQ(e->GetString(e->GetBytes(text)), text) << Name(e);
    // ANSI gets its own text, limited to characters its code page holds, including U+0081, which
    // comes back unchanged.
    const QString ansi = QStringLiteral("Grüße € +x \u0081");
    EXPECT_EQ(TEncoding::ANSI()->GetString(TEncoding::ANSI()->GetBytes(ansi)), ansi);
}

TEST(TextEncoding, Utf8RefusesMalformedBytes)
{
    // Each sequence must raise EEncodingError with the same German message, whereas empty input
    // decodes to an empty string without an error.
    const QByteArray bad[] = {
        Bytes("\xC0\x80"),          // overlong NUL
        Bytes("\xE0\x80\x80"),      // overlong
        Bytes("\xED\xA0\x80"),      // encoded surrogate
        Bytes("\xF4\x90\x80\x80"),  // above U+10FFFF
        Bytes("\xF5\x80\x80\x80"),
        Bytes("a\x80"),    // stray continuation byte
        Bytes("abc\xC3"),  // cut off at the end
        Bytes("\xC3("),
        Bytes("\xFF"),
    };
    for (const QByteArray& bytes : bad)
        EXPECT_EQ(MessageOf<EEncodingError>([&] { TEncoding::UTF8()->GetString(bytes); }),
                  QStringLiteral("Die Daten enthalten eine ungültige UTF-8-Bytefolge."))
            << bytes.toHex().toStdString();
    EXPECT_EQ(TEncoding::UTF8()->GetString(QByteArray()), QString());
}

TEST(TextEncoding, DecodableLengthNeverSplitsACharacter)
{
    // DecodableLength returns how many leading bytes can be decoded now. It stops before an
    // incomplete UTF-8 sequence, an odd UTF-16 byte, or a UTF-7 run not yet closed by a minus or
    // another non-base64 character. So "a+" gives 1, since the plus may open a run, while "a+-"
    // gives 3. Malformed UTF-8 is counted in full so that GetString reports it.
    const struct {
        const TEncoding* encoding;
        QByteArray bytes;
        qsizetype length;
    } cases[] = {
        {TEncoding::ANSI(), Bytes("ab\xC3"), 3},
        {TEncoding::UTF8(), Bytes("a\xC3"), 1},
        {TEncoding::UTF8(), Bytes("a\xC3\xA4"), 3},
        {TEncoding::UTF8(), Bytes("a\xE2\x82"), 1},
        {TEncoding::UTF8(), Bytes("a\xF0\x9F\x98"), 1},
        {TEncoding::UTF8(), Bytes("a\xF0\x9F\x98\x80"), 5},
        {TEncoding::UTF8(), Bytes("a\x80\x80\x80\x80"), 5},  // malformed: left to GetString
        {TEncoding::Unicode(), Bytes("A\0B"), 2},
        {TEncoding::BigEndianUnicode(), Bytes("\0A"), 2},
        {TEncoding::UTF7(), Bytes("a+AOQ"), 1},
        {TEncoding::UTF7(), Bytes("a+AOQ-b"), 7},
        {TEncoding::UTF7(), Bytes("a+AOQ."), 6},
        {TEncoding::UTF7(), Bytes("a+"), 1},
        {TEncoding::UTF7(), Bytes("a+-"), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.encoding->DecodableLength(c.bytes), c.length)
            << Name(c.encoding) << " " << c.bytes.toHex().toStdString();
}

TEST(TextEncoding, FindsTheByteOrderMark)
{
    // GetBufferEncoding returns the length of the mark and sets the encoding it found; with no
    // mark it returns 0 and leaves nullptr. Neither a partial UTF-8 mark nor the UTF-7 form of the
    // mark is recognised.
    const struct {
        QByteArray bytes;
        const TEncoding* found;
        int length;
    } cases[] = {
        {Bytes("\xEF\xBB\xBFx"), TEncoding::UTF8(), 3},
        {Bytes("\xFF\xFEx\0"), TEncoding::Unicode(), 2},
        {Bytes("\xFF\xFE\0\0"), TEncoding::Unicode(), 2},  // a UTF-32LE mark reads as UTF-16LE
        {Bytes("\xFE\xFF\0x"), TEncoding::BigEndianUnicode(), 2},
        {Bytes("\xEF\xBB"), nullptr, 0},
        {Bytes("+/v8-"), nullptr, 0},
        {QByteArray(), nullptr, 0},
    };
    for (const auto& c : cases) {
        const TEncoding* encoding = nullptr;
        EXPECT_EQ(TEncoding::GetBufferEncoding(c.bytes, encoding), c.length) << c.bytes.toHex().toStdString();
        EXPECT_EQ(encoding, c.found) << c.bytes.toHex().toStdString();
    }
}
