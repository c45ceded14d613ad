/*
 * Tests of the line reader on files written into a temporary folder. They cover how it splits at
 * CR, LF and CR LF, and how ReadToEnd continues after ReadLine. They also check that decoding
 * holds up with small blocks, that a byte order mark can choose the encoding, and which errors
 * malformed data or paths that cannot be opened raise. ReadLines drains a reader with ReadLine
 * until EndOfStream, so a whole file can be compared as one list.
 */
#include "platform/StreamReader.h"
#include "platform/Exceptions.h"
#include "platform/TextEncoding.h"
#include "tests/common/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {
QStringList ReadLines(TStreamReader& reader)
{
    QStringList lines;
    while (!reader.EndOfStream())
        lines.append(reader.ReadLine());
    return lines;
}
}  // namespace

TEST(StreamReader, SplitsAtEveryKindOfLineEnd)
{
    TTestDir dir;
    // CR LF, LF and a lone CR each end one line, and the CR before the final CR LF gives the empty
    // fifth line. Once the stream is drained, ReadLine and ReadToEnd both give an empty string.
    TStreamReader reader(dir.Write("l.txt", "a\r\nb\nc\rd\r\r\ne"), TEncoding::ANSI());
    EXPECT_EQ(ReadLines(reader), (QStringList{"a", "b", "c", "d", "", "e"}));
    EXPECT_TRUE(reader.EndOfStream());
    EXPECT_EQ(reader.ReadLine(), QString());
    EXPECT_EQ(reader.ReadToEnd(), QString());

    // A null encoding is accepted here. After the first line is taken, ReadToEnd returns the rest
    // unchanged, line ends included.
    TStreamReader rest(dir.Write("r.txt", "first\nsecond\r\nthird\n"), nullptr);
    EXPECT_EQ(rest.ReadLine(), QStringLiteral("first"));
    EXPECT_EQ(rest.ReadToEnd(), QStringLiteral("second\r\nthird\n"));
    EXPECT_TRUE(rest.EndOfStream());

    TStreamReader empty(dir.Write("e.txt", QByteArray()), nullptr);
    EXPECT_TRUE(empty.EndOfStream());
}

TEST(StreamReader, NeverSplitsACharacterAtABlockBorder)
{
    // Lines of varying length, so every character and every CR LF meets a border of
    // the 128-byte blocks somewhere.
    QStringList lines;
    for (int i = 0; i < 150; ++i)
        lines.append(QString::fromUtf8("ä€𝄞+x ").repeated(i % 13) + QString::number(i));
    const QString text = lines.join(QStringLiteral("\r\n"));
    TTestDir dir;
    for (const TEncoding* e :
         {TEncoding::UTF8(), TEncoding::Unicode(), TEncoding::BigEndianUnicode(), TEncoding::UTF7()}) {
        const QString file = dir.Write("b.txt", e->GetPreamble() + e->GetBytes(text));
        // Detection is off, so the preamble written before the text is skipped only because it is
        // the reader's own mark. The last argument sets the block size to 128 bytes.
        TStreamReader reader(file, e, false, 128);
        EXPECT_EQ(ReadLines(reader), lines) << e->EncodingName().toStdString();
        TStreamReader whole(file, e, false, 128);
        EXPECT_EQ(whole.ReadToEnd(), text) << e->EncodingName().toStdString();
    }
}

TEST(StreamReader, AByteOrderMarkDecides)
{
    // Each case gives the file bytes, the encoding passed in, whether detection is on, the
    // encoding the reader ends up with and its first line. A mark for another encoding wins over
    // the given one; without a mark the given encoding stays, so the two UTF-8 bytes of ä read
    // under ANSI as two characters. The last case has only a mark, so the first line is empty, yet
    // the encoding still switches.
    const struct {
        QByteArray bytes;
        const TEncoding* given;
        bool detect;
        const TEncoding* used;
        QString firstLine;
    } cases[] = {
        {Bytes("\xFF\xFE"
               "a\0\xE4\0"),
         TEncoding::ANSI(), true, TEncoding::Unicode(), QStringLiteral("aä")},
        {Bytes("\xFE\xFF\0a\0\xE4"), TEncoding::UTF8(), true, TEncoding::BigEndianUnicode(), QStringLiteral("aä")},
        {Bytes("\xEF\xBB\xBF\xC3\xA4"), TEncoding::ANSI(), true, TEncoding::UTF8(), QStringLiteral("ä")},
        {Bytes("\xC3\xA4"), TEncoding::UTF8(), true, TEncoding::UTF8(), QStringLiteral("ä")},
        {Bytes("\xC3\xA4"), TEncoding::ANSI(), true, TEncoding::ANSI(), QStringLiteral("Ã¤")},
        // Without detection only the reader's own mark is skipped.
        {Bytes("\xEF\xBB\xBF\xC3\xA4"), TEncoding::UTF8(), false, TEncoding::UTF8(), QStringLiteral("ä")},
        {Bytes("\xEF\xBB\xBFx"), TEncoding::ANSI(), false, TEncoding::ANSI(), QStringLiteral("ï»¿x")},
        {Bytes("\xFF\xFE"), TEncoding::ANSI(), true, TEncoding::Unicode(), QString()},
    };
    TTestDir dir;
    for (const auto& c : cases) {
        TStreamReader reader(dir.Write("m.txt", c.bytes), c.given, c.detect);
        EXPECT_EQ(reader.ReadLine(), c.firstLine) << c.bytes.toHex().toStdString();
        EXPECT_EQ(reader.CurrentEncoding(), c.used) << c.bytes.toHex().toStdString();
    }
}

TEST(StreamReader, MalformedUtf8RaisesTheEncodingError)
{
    TTestDir dir;
    TStreamReader reader(dir.Write("bad.txt", "Gr\xFC\xDF"
                                              "e\r\n"),
                         TEncoding::UTF8());
    // The invalid UTF-8 surfaces as EEncodingError at the first read, not as replacement
    // characters.
    EXPECT_THROW(reader.ReadLine(), EEncodingError);
}

TEST(StreamReader, FilesThatCannotBeOpened)
{
    TTestDir dir;
    // A folder path must fail just like a missing file. Only the start of the message, which names
    // the path, is checked, because the reason that follows comes from the system.
    QDir().mkpath(dir.File("folder"));
    for (const QString& path : {dir.File("missing.txt"), dir.File("folder")})
        EXPECT_TRUE(MessageOf<EFOpenError>([&] {
                        TStreamReader reader(path, nullptr);
                    }).startsWith(QStringLiteral("Datei \"%1\" kann nicht geöffnet werden. ").arg(path)))
            << path.toStdString();
}
