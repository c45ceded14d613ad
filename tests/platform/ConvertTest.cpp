/*
 * Tests text-to-integer and text-to-boolean conversion. The Try forms report success by their
 * result and write the value to an out parameter; the plain forms throw EConvertError instead.
 */
#include "platform/Convert.h"
#include "platform/Exceptions.h"

#include <gtest/gtest.h>

TEST(Convert, IntegersInTheRunTimeLibrarysForms)
{
    const struct {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"42", true, 42},
        {"  -17", true, -17},
        {"+8", true, 8},
        {"$FF", true, 255},
        {"0x10", true, 16},
        {"x1f", true, 31},
        {"$FFFFFFFF", true, -1},
        {"-$10", true, -16},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT_MIN},
        {"2147483648", false, 0},
        {"$100000000", false, 0},
        {"", false, 0},
        {"12 ", false, 0},
        {"1a", false, 0},
        {"$", false, 0},
        {"١٢", false, 0},
    };
    // Hex is written with $, 0x or x and read as 32 bits, so $FFFFFFFF gives -1, while decimal
    // 2147483648 overflows and fails. Leading blanks are skipped, but trailing blanks and
    // non-ASCII digits fail.
    for (const auto& c : cases) {
        int value = 0;
        EXPECT_EQ(TryStrToInt(QString::fromUtf8(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_EQ(MessageOf<EConvertError>([] { StrToInt(QStringLiteral("zwölf")); }),
              QStringLiteral("'zwölf' ist kein gültiger Integerwert"));
}

TEST(Convert, Booleans)
{
    const struct {
        const char* text;
        bool ok;
        bool value;
    } cases[] = {
        {"1", true, true},    {"0", true, false},     {"-1", true, true},   {"0,0", true, false}, {"2.5", true, true},
        {"TRUE", true, true}, {"false", true, false}, {"ja", false, false}, {"", false, false},
    };
    // The value starts opposite to the expected one, so each passing case proves it was written.
    // Numbers count as true when nonzero, with either decimal sign.
    for (const auto& c : cases) {
        bool value = !c.value;
        EXPECT_EQ(TryStrToBool(QString::fromUtf8(c.text), value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    EXPECT_THROW(StrToBool(QStringLiteral("ja")), EConvertError);
}
