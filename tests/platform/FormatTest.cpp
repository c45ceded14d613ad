#include "platform/Exceptions.h"
#include "platform/Format.h"

#include <gtest/gtest.h>

TEST(Format, FillsPlaceholdersInOrder)
{
    const struct { const char* format; QVariantList args; const char* expected; } cases[] = {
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
    EXPECT_THROW(Format(QStringLiteral("%q"), {1}), EConvertError);
    EXPECT_THROW(Format(QStringLiteral("abc%"), {}), EConvertError);
    EXPECT_EQ(MessageOf<EConvertError>([] { Format(QStringLiteral("%s"), {}); }),
              QStringLiteral("Kein Argument für Format '%s'"));
}
