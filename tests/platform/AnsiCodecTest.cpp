/*
 * Checks the single-byte code page conversion both ways: every byte decodes to exactly one
 * character and encodes back unchanged, and any character outside the code page encodes to a
 * question mark.
 */
#include "platform/AnsiCodec.h"

#include <gtest/gtest.h>

TEST(AnsiCodec, DecodesEveryByteAndEncodesItBack)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = AnsiToString(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(text.at(0x80), QChar(0x20AC));  // euro sign
    EXPECT_EQ(text.at(0x9F), QChar(0x0178));
    EXPECT_EQ(text.at(0x81), QChar(0x0081));  // unassigned byte keeps its number
    EXPECT_EQ(text.at(0xE4), QChar(u'ä'));
    EXPECT_EQ(StringToAnsi(text), all);
}

TEST(AnsiCodec, UnmappableCharactersBecomeQuestionMarks)
{
    struct Case {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("Grüße €"), QByteArray("Gr\xFC\xDF"
                                               "e \x80")},
        {QStringLiteral("a\u0101b"), QByteArray("a?b")},
        {QString::fromUtf8("x\xF0\x9F\x98\x80y"), QByteArray("x?y")},  // one ? for a surrogate pair
        {QString(QChar(0xD800)) + u'z', QByteArray("?z")},             // lone surrogate
        {QString(), QByteArray()},
    };
    // Each unmappable character gives one byte, so a surrogate pair becomes one question mark
    // rather than two, and empty text gives no bytes.
    for (const auto& c : cases)
        EXPECT_EQ(StringToAnsi(c.text), c.bytes) << c.text.toStdString();
}
