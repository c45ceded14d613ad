/*
 * Checks the Format function, which fills printf-like placeholders from a QVariantList, either in
 * order or by an explicit index such as %1:s. Numbers are written with German separators. It
 * raises EConvertError for missing, mismatched or unknown placeholders and for widths or
 * precisions above a fixed bound. Each test builds its formats and arguments inline and compares
 * either the output text or the exception's message.
 */
#include "platform/Format.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

#include <limits>

TEST(Format, FillsPlaceholdersInOrder)
{
    // Each case pairs a format with its arguments and the exact expected text. The format is
    // streamed into a failure so that a broken case names itself.
    const struct {
        const char* format;
        QVariantList args;
        const char* expected;
    } cases[] = {
        {"Der Ordner \"%s\" an Position %d.", {QStringLiteral("/a"), 5}, "Der Ordner \"/a\" an Position 5."},
        {"100%% von %s", {QStringLiteral("x")}, "100% von x"},
        {"[%5d|%-4s|%.3d]", {42, QStringLiteral("ab"), 7}, "[   42|ab  |007]"},
        {"%1:s %0:s", {QStringLiteral("a"), QStringLiteral("b")}, "b a"},
        {"%x %.4X", {255, 10}, "FF 000A"},
        {"%.2f %n", {1.5, 1234567.891}, "1,50 1.234.567,89"},
        {"%d", {-12}, "-12"},
        {"%n|%n", {-1234.5, -0.001}, "-1.234,50|0,00"},  // no sign on a value shown as zero
    };
    for (const auto& c : cases)
        EXPECT_EQ(Format(QString::fromUtf8(c.format), c.args), QString::fromUtf8(c.expected)) << c.format;
}

TEST(Format, MissingOrWrongArgumentsRaise)
{
    EXPECT_THROW(Format(QStringLiteral("%s %s"), {QStringLiteral("a")}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("%d"), {QStringLiteral("a")}), EConvertError);
    // An unknown conversion letter and a lone % at the end of the format both count as invalid
    // formats.
    EXPECT_THROW(Format(QStringLiteral("%q"), {1}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("abc%"), {}), EConvertError);
    // The message quotes the placeholder that found no argument.
    EXPECT_EQ(MessageOf<EConvertError>([] { Format(QStringLiteral("%s"), {}); }),
              QStringLiteral("Kein Argument für Format '%s'"));
}

// A width or precision no text needs is a format error, not a text of gigabytes.
TEST(Format, WidthsAndPrecisionsHaveABound)
{
    // A width of 4096 is still accepted: "a" padded to 4096 characters plus the "|" gives 4097.
    EXPECT_EQ(Format(QStringLiteral("%4096s|"), {QStringLiteral("a")}).size(), 4097);
    // Precision 4096 on the value 1 gives 4095 zeros and the digit, 4096 characters.
    EXPECT_EQ(Format(QStringLiteral("%.4096d"), {1}).size(), 4096);
    // 4097 and anything larger is refused with the generic message, including a width beyond 64
    // bits and a huge precision on %n.
    for (const char* format : {"%999999999s", "%4097s", "%-99999999999999999999s", "%.999999999f", "%.4097d",
                               "%1.99999999999n", "%999999999x"}) {
        EXPECT_EQ(
            MessageOf<EConvertError>([&] { Format(QString::fromUtf8(format), {1.5}); }),
            QStringLiteral("Format '%1' ungültig oder nicht kompatibel mit Argument").arg(QString::fromUtf8(format)))
            << format;
    }
}

TEST(Format, TheSmallestNumbers)
{
    // The qint64 minimum has no positive counterpart. In "%.21d" its 19 digits are padded with two
    // zeros to 21, and the sign stays in front of the zeros.
    EXPECT_EQ(
        Format(QStringLiteral("%d|%.21d"), {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::min()}),
        QStringLiteral("-9223372036854775808|-009223372036854775808"));
    EXPECT_EQ(Format(QStringLiteral("%d"), {std::numeric_limits<int>::min()}), QStringLiteral("-2147483648"));
}
