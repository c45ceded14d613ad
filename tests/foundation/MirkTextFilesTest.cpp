/*
 * Tests the text-file and encoding helpers in MirkTextFiles: the shared UTF-8 encoding without
 * byte-order mark, ReadTextFile with and without detection, the detection steps (marks, a UTF-8
 * structure check and a sampling heuristic), the line reader, and small converters for UTF-16, URL
 * text, numeric character references and character sets. File tests write raw bytes into a
 * TTestDir and read them back, comparing the text and the reported encoding object by pointer.
 * Error cases compare exact message text taken with MessageOf, so a changed message breaks them.
 */
#include "foundation/MirkTextFiles.h"
#include "foundation/MirkLog.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

#include <thread>

namespace {
// Space-separated hex of the bytes for failure output, since raw bytes may not print.
std::string Hex(const QByteArray& bytes)
{
    return bytes.toHex(' ').toStdString();
}

// Prints a null encoding as "none" so failure output never dereferences null.
std::string Name(const TEncoding* encoding)
{
    return encoding ? encoding->EncodingName().toStdString() : std::string("none");
}
}  // namespace

TEST(UTF8woBOMEncoding, OneObjectWithoutMark)
{
    // The object differs from TEncoding::UTF8, has an empty preamble and is returned as the same
    // pointer on every call. Eight threads call it at once, and each must get that pointer.
    const TEncoding* encoding = UTF8woBOMEncoding();
    EXPECT_NE(encoding, TEncoding::UTF8());
    EXPECT_TRUE(encoding->GetPreamble().isEmpty());
    EXPECT_EQ(encoding->GetBytes(QStringLiteral("ä")), QByteArray("\xC3\xA4"));
    EXPECT_EQ(encoding->GetString(QByteArray("\xC3\xA4")), QStringLiteral("ä"));

    // Each thread writes only its own slot, and all threads are joined before the slots are read.
    std::vector<const TEncoding*> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = UTF8woBOMEncoding(); });
    for (auto& t : threads)
        t.join();
    for (const TEncoding* e : seen)
        EXPECT_EQ(e, encoding);
}

TEST(ReadTextFile, DetectsTheEncoding)
{
    // Plain UTF-8, pure ASCII and empty files report the UTF-8 encoding without mark; bytes that
    // fail as UTF-8 report ANSI. A mark selects UTF8, Unicode or BigEndianUnicode and is not part
    // of the text, and UTF-16 with an odd byte at the end yields a replacement character.
    const struct {
        QByteArray bytes;
        QString text;
        const TEncoding* encoding;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         QStringLiteral("Grüße"), UTF8woBOMEncoding()},
        {"abc\r\nd\ne", QStringLiteral("abc\r\nd\ne"), UTF8woBOMEncoding()},  // line breaks stay
        {QByteArray(), QString(), UTF8woBOMEncoding()},
        {"Gr\xFC\xDF"
         "e",
         QStringLiteral("Grüße"), TEncoding::ANSI()},
        {"\xEF\xBB\xBF\xC3\xA4\n", QStringLiteral("ä\n"), TEncoding::UTF8()},
        {Bytes("\xFF\xFE"
               "a\0\xE4\0\r\0\n\0"),
         QStringLiteral("aä\r\n"), TEncoding::Unicode()},
        {Bytes("\xFE\xFF\0a\0\xE4"), QStringLiteral("aä"), TEncoding::BigEndianUnicode()},
        {Bytes("\xFF\xFE"
               "a\0b"),
         QStringLiteral("a\uFFFD"), TEncoding::Unicode()},  // cut-off UTF-16
        // The quick UTF-8 test passes these, the decoder does not: read as ANSI.
        {"abc\xC3", QStringLiteral("abcÃ"), TEncoding::ANSI()},
        {"\xE0\x80\x80", QStringLiteral("à€€"), TEncoding::ANSI()},
        {"\xED\xA0\x80", QStringLiteral("í\u00A0€"), TEncoding::ANSI()},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        const QString file = dir.Write("t.txt", c.bytes);
        const TEncoding* encoding = nullptr;
        // The out parameter reports the encoding used, and the overload without it must give the
        // same text.
        EXPECT_EQ(ReadTextFile(file, true, encoding), c.text) << Hex(c.bytes);
        EXPECT_EQ(encoding, c.encoding) << Hex(c.bytes) << " " << Name(encoding);
        EXPECT_EQ(ReadTextFile(file, true), c.text);
    }
}

TEST(ReadTextFile, WithoutDetectionJoinsAnsiLinesWithCrLf)
{
    const struct {
        QByteArray bytes;
        QString text;
    } cases[] = {
        {QByteArray(), QString()},
        {"a\nb\n", QStringLiteral("a\r\nb")},
        {"a\r\nb", QStringLiteral("a\r\nb")},
        {"a\n\nb\n\n", QStringLiteral("a\r\n\r\nb\r\n")},
        {"Gr\xFC\xDF"
         "e\n",
         QStringLiteral("Grüße")},
        {"\xEF\xBB\xBF\xC3\xA4", QStringLiteral("ï»¿Ã¤")},  // no detection: bytes are ANSI
    };
    TTestDir dir;
    for (const auto& c : cases) {
        // UTF7 is preset as a marker, so any write to the out parameter shows up.
        const TEncoding* encoding = TEncoding::UTF7();
        EXPECT_EQ(ReadTextFile(dir.Write("t.txt", c.bytes), false, encoding), c.text) << Hex(c.bytes);
        EXPECT_EQ(encoding, TEncoding::UTF7());  // left unchanged
    }
}

TEST(ReadTextFile, MissingFilesAndFoldersReadEmpty)
{
    // A missing file, a folder and an empty path all read as empty text, with or without
    // detection, without raising and without touching the encoding.
    TTestDir dir;
    QDir().mkpath(dir.File("folder"));
    for (const QString& path : {dir.File("missing.txt"), dir.File("folder"), QString()}) {
        for (const bool detect : {false, true}) {
            const TEncoding* encoding = TEncoding::UTF7();
            EXPECT_EQ(ReadTextFile(path, detect, encoding), QString()) << path.toStdString();
            EXPECT_EQ(encoding, TEncoding::UTF7());
        }
    }
}

TEST(ReadTextFile, Errors)
{
    TTestDir dir;
    // A marked UTF-8 file with bytes that are no UTF-8 keeps the encoding's error.
    const QString bad = dir.Write("bad.txt", "\xEF\xBB\xBF"
                                             "Gr\xFC\xDF"
                                             "e");
    EXPECT_EQ(MessageOf<EEncodingError>([&] { ReadTextFile(bad, true); }),
              QStringLiteral("Die Daten enthalten eine ungültige UTF-8-Bytefolge."));

    // A file in use: a finished message without detection, the plain error with it.
    const QString file = dir.Write("locked.txt", "x\n");
    // The lock lasts to the end of the test, so both calls below see the file in use. Without
    // detection the EMirkIgnore message holds the path and the error number, and with detection an
    // EFOpenError message beginning with "Datei" comes through.
    const TOtherProgramLock lock(file);
    EXPECT_EQ(MessageOf<EMirkIgnore>([&] { ReadTextFile(file, false); }),
              QStringLiteral("Fehler beim Lesen der Datei \"%1\".\r\n\r\n"
                             "Die Datei konnte nicht geöffnet werden. Möglicherweise ist sie in einem anderen "
                             "Programm exklusiv geöffnet oder es liegt ein anderer Grund vor.\r\n\r\nE/A-Fehler 32")
                  .arg(file));
    EXPECT_TRUE(MessageOf<EFOpenError>([&] { ReadTextFile(file, true); }).startsWith(QStringLiteral("Datei \"")));
}

TEST(IsValidUTF8, WalksLeadAndContinuationBytes)
{
    // IsValidUTF8 checks only lead bytes and the count of continuation bytes after them. It
    // rejects lead bytes that could only start overlong two-byte forms or lie beyond the Unicode
    // range, a continuation byte with no lead, and a lead followed too soon by a non-continuation
    // byte.
    const struct {
        QByteArray bytes;
        bool valid;
    } cases[] = {
        {QByteArray(), true},   {"plain ASCII", true}, {"\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80", true},
        {"\xC3", true},          // cut off at the very end
        {"\xE0\x80\x80", true},  // overlong, not checked
        {"\xED\xA0\x80", true},  // surrogate, not checked
        {"\xC0\x80", false},    {"\xC1\xBF", false},   {"\xF5\x80\x80\x80", false},
        {"\xFF", false},        {"a\x80", false},      {"\xC3(", false},
        {"\xE2\x82(", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUTF8(c.bytes), c.valid) << Hex(c.bytes);
}

TEST(DetectFileEncoding, MarksSignaturesAndContent)
{
    // Empty or unmarked ASCII files report ANSI, and "\xFF\xFE\0\0" still reports Unicode. The
    // UTF-7 signature "+/v" counts only when the fourth byte is "8", "9", "+" or "/". Unmarked
    // valid UTF-8 reports TEncoding::UTF8 here, unlike ReadTextFile's encoding without mark.
    const struct {
        QByteArray bytes;
        const TEncoding* encoding;
    } cases[] = {
        {QByteArray(), TEncoding::ANSI()},
        {"a", TEncoding::ANSI()},
        {Bytes("\xFF\xFE"
               "a\0"),
         TEncoding::Unicode()},
        {Bytes("\xFF\xFE\0\0"), TEncoding::Unicode()},  // UTF-32LE mark
        {Bytes("\xFE\xFF\0a"), TEncoding::BigEndianUnicode()},
        {"\xEF\xBB\xBF"
         "abc",
         TEncoding::UTF8()},
        {"+/v8-abc", TEncoding::UTF7()},
        {"+/v8", TEncoding::UTF7()},
        {"+/v9AOQ", TEncoding::UTF7()},
        {"+/v+AOQ", TEncoding::UTF7()},
        {"+/v/AOQ", TEncoding::UTF7()},
        {"+/vA", TEncoding::ANSI()},
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         TEncoding::UTF8()},
        {"Gr\xFC\xDF"
         "e",
         TEncoding::ANSI()},
    };
    TTestDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(DetectFileEncoding(dir.Write("d.txt", c.bytes)), c.encoding) << Hex(c.bytes);
    // Unlike ReadTextFile, a missing file raises EFOpenError.
    EXPECT_THROW(DetectFileEncoding(dir.File("missing.txt")), EFOpenError);
}

TEST(LooksLikeUTF8File, CountsPairsAndTriesTheFirstLine)
{
    const QByteArray filler(5000, 'x');
    // LooksLikeUTF8File counts good and bad lead/continuation pairs block by block and needs at
    // least one good pair and no more bad than good ones; a tie passes. With 127 filler bytes the
    // pair falls across a block border and is not counted. The first line must also decode as
    // UTF-8, while flaws after it pass.
    const struct {
        QByteArray bytes;
        bool utf8;
        const char* why;
    } cases[] = {
        {"Gr\xC3\xBC\xC3\x9F"
         "e",
         true, "good pairs only"},
        {"only ASCII", false, "no good pair"},
        {QByteArray(), false, "empty"},
        {"Gr\xFC\xDF"
         "e",
         false, "ANSI: no pairs"},
        {"\xC3\xA4 a\x80 b\x80", false, "more bad pairs than good"},
        {"\xC3\xA4\r\n" + filler + "a\x80", true, "as many bad pairs as good"},
        {QByteArray(127, 'a') + "\xC3\xA4", false, "a pair across a block border is not seen"},
        {"\xC3\xA4 \xE4 ANSI in line one\r\n", false, "UTF-8 cannot read the first line"},
        {"\r\n\xC3\xA4 \xE4", true, "the first line is empty either way"},
        {"\xC3\xA4\r\n" + filler + "\xE4 ", true, "the flaw lies beyond the first block"},
    };
    TTestDir dir;
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeUTF8File(dir.Write("u.txt", c.bytes)), c.utf8) << c.why;
    EXPECT_THROW(LooksLikeUTF8File(dir.File("missing.txt")), EFOpenError);
}

TEST(OpenTextReader, DetectsOrTakesTheEncoding)
{
    TTestDir dir;
    const QString utf8 = dir.Write("u.txt", "Gr\xC3\xBC\xC3\x9F"
                                            "e\r\nzwei");
    // Without a given encoding the reader detects UTF-8. ReadLine strips the CR LF, and
    // EndOfStream turns true after the last line.
    auto reader = OpenTextReader(utf8);
    EXPECT_EQ(reader->CurrentEncoding(), TEncoding::UTF8());
    EXPECT_EQ(reader->ReadLine(), QStringLiteral("Grüße"));
    EXPECT_EQ(reader->ReadLine(), QStringLiteral("zwei"));
    EXPECT_TRUE(reader->EndOfStream());

    // A given ANSI encoding decodes the UTF-8 bytes character by character, giving the garbled
    // text shown.
    EXPECT_EQ(OpenTextReader(utf8, TEncoding::ANSI())->ReadLine(), QStringLiteral("GrÃ¼ÃŸe"));
    // A mark in the file wins over the given encoding.
    const QString marked = dir.Write("m.txt", Bytes("\xFF\xFE"
                                                    "a\0"));
    auto markedReader = OpenTextReader(marked, TEncoding::ANSI());
    EXPECT_EQ(markedReader->ReadLine(), QStringLiteral("a"));
    EXPECT_EQ(markedReader->CurrentEncoding(), TEncoding::Unicode());
}

TEST(UTF16CharLength, CountsSurrogatePairs)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80");
    const QChar high(0xD83D), low(0xDE00);
    // UTF16CharLength(text, 1-based index) returns 1 for a single unit and 2 at the first half of
    // a valid pair. A second half standing first, or an index on the second half of a pair, raises
    // the invalid-high error; a first half at the end raises the missing-low error; and a first
    // half followed by anything but a second half raises the invalid-low error.
    const struct {
        QString s;
        int index;
        int length;
        const char* error;
    } cases[] = {
        {QStringLiteral("ab"), 2, 1, nullptr},
        {u'a' + pair, 2, 2, nullptr},
        {QString(low), 1, 0, "RSUTF16InvalidHighSurrogate"},
        {pair, 2, 0, "RSUTF16InvalidHighSurrogate"},
        {QString(high), 1, 0, "RSUTF16MissingLowSurrogate"},
        {QString(high) + u'x', 1, 0, "RSUTF16InvalidLowSurrogate"},
        {QString(high) + high, 1, 0, "RSUTF16InvalidLowSurrogate"},
    };
    for (const auto& c : cases) {
        if (!c.error)
            EXPECT_EQ(UTF16CharLength(c.s, c.index), c.length);
        else
            EXPECT_EQ(MessageOf<Exception>([&] { UTF16CharLength(c.s, c.index); }), QString::fromLatin1(c.error));
    }
}

TEST(PercentEncode, EncodesForUrls)
{
    // Characters are encoded as their UTF-8 bytes in uppercase %XX form, and "&" is encoded only
    // when the flag is set. "/:?=~!" pass through, while "+*#%<>[]", tabs and characters above
    // 0x80 are encoded.
    const struct {
        QString s;
        bool ampersand;
        QString result;
    } cases[] = {
        {QStringLiteral("a b&c"), false, QStringLiteral("a%20b&c")},
        {QStringLiteral("a b&c"), true, QStringLiteral("a%20b%26c")},
        {QStringLiteral("ä€"), false, QStringLiteral("%C3%A4%E2%82%AC")},
        {QStringLiteral("\t"), false, QStringLiteral("%09")},
        {QStringLiteral("+*#%<>[]"), false, QStringLiteral("%2B%2A%23%25%3C%3E%5B%5D")},
        {QStringLiteral("/:?=~!\x7F"), false, QStringLiteral("/:?=~!\x7F")},
        {QString(QChar(128)), false, QString(QChar(128))},
        {QString(QChar(129)), false, QStringLiteral("%C2%81")},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), false, QStringLiteral("%F0%9F%98%80")},
        {QString(), false, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PercentEncode(c.s, c.ampersand), c.result) << c.s.toStdString();
    EXPECT_THROW(PercentEncode(QString(QChar(0xDC00)), false), Exception);  // a lone surrogate
}

TEST(AddURLParam, AddsWithTheRightSeparator)
{
    // The separator is "?" when the URL has none yet and "&" otherwise. An empty value leaves out
    // "=", an empty name adds the value alone, both empty leave the URL unchanged, and an empty
    // URL gets the pair without "?".
    const struct {
        const char* url;
        const char* name;
        const char* value;
        const char* result;
    } cases[] = {
        {"http://h/p", "a", "1", "http://h/p?a=1"}, {"http://h/p?x=0", "a", "1", "http://h/p?x=0&a=1"},
        {"http://h/p", "a", "", "http://h/p?a"},    {"http://h/p", "", "1", "http://h/p?1"},
        {"http://h/p", "", "", "http://h/p"},       {"", "a", "1", "a=1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AddURLParam(c.url, c.name, c.value), QString::fromLatin1(c.result)) << c.url << " " << c.name;
}

TEST(DecodeNumericCharRefs, ReplacesReferences)
{
    const QString grin = QString::fromUtf8("\xF0\x9F\x98\x80");
    // Only "&#" up to a closing ";" counts as a reference: without ";" the text stays, and so does
    // a reference right after another "&". Named entities such as "&amp;" pass through unchanged.
    const struct {
        QString s;
        QString result;
    } cases[] = {
        {"&#65;&#x42;", "AB"},
        {"&#X42;&#228;", QStringLiteral("Bä")},
        {"&#+65;", "A"},
        // The run-time library's integer parse: leading blanks and "$" hexadecimal too.
        {"&# 65;", "A"},
        {"&#$41;", "A"},
        {"&#abc;", "abc"},
        {"&#;", ""},
        {"&#x;", "x"},
        {"a&#65", "a&#65"},
        {"a&", "a&"},
        {"&&#65;", "&&#65;"},
        {"a & b", "a & b"},
        {"&amp;", "&amp;"},
        // Values that are no character stay as written: no NUL, no lone surrogate.
        {"&#0;", "&#0;"},
        {"&#x0;", "&#x0;"},
        {"&#-65;", "&#-65;"},
        {"&#55296;", "&#55296;"},
        {"&#xDFFF;", "&#xDFFF;"},
        {"&#x110000;", "&#x110000;"},
        {"&#xFFFFFFFF;", "&#xFFFFFFFF;"},
        {"&#99999999999;", "99999999999"},  // does not parse
        // Beyond U+FFFF: a surrogate pair.
        {"&#x1F600;", grin},
        {"&#128512;!", grin + u'!'},
        {"&#xFFFF;", QString(QChar(0xFFFF))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeNumericCharRefs(c.s), c.result) << c.s.toStdString();
}

TEST(CharRange, ListsCodesInOrder)
{
    // The range includes both ends, is empty when reversed, and reaches the top 16-bit code
    // without wrapping, so the full range has 0x10000 characters.
    EXPECT_EQ(CharRange(u'a', u'e'), QStringLiteral("abcde"));
    EXPECT_EQ(CharRange(u'x', u'x'), QStringLiteral("x"));
    EXPECT_EQ(CharRange(u'e', u'a'), QString());
    EXPECT_EQ(CharRange(0xFFFE, 0xFFFF), QString(QChar(0xFFFE)) + QChar(0xFFFF));
    EXPECT_EQ(CharRange(0, 0xFFFF).size(), 0x10000);
}

TEST(CharIndexInSet, FindsTheCharacterInTheSet)
{
    // CharIndexInSet(text, index, set) returns the 1-based position within the set of the
    // character at the given index, or 0 when the character is not in the set or the index is past
    // the end. Matching is exact ("B" is not "b"), and CharAtIsOneOf is its bool form.
    const struct {
        const char* s;
        int index;
        const char* chars;
        int result;
    } cases[] = {
        {"abc", 2, "xyb", 3}, {"abc", 1, "xyb", 0}, {"abc", 3, "c", 1},
        {"abc", 4, "abc", 0}, {"", 1, "a", 0},      {"aB", 2, "b", 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharIndexInSet(c.s, c.index, c.chars), c.result) << c.s << " " << c.index;
        EXPECT_EQ(CharAtIsOneOf(c.s, c.index, c.chars), c.result > 0);
    }
    // Index 0 or a negative index raises an Exception with the message "Invalid ACharPos".
    for (const int index : {0, -1})
        EXPECT_EQ(MessageOf<Exception>([&] { CharIndexInSet(QStringLiteral("abc"), index, QStringLiteral("a")); }),
                  QStringLiteral("Invalid ACharPos"));
}
