/*
 * Parses integers and booleans from text. StrToInt and StrToBool wrap the Try forms and turn a
 * false result into EConvertError. TryStrToBool tries TryStrToInt first, then floats, then the two
 * words.
 */
#include "platform/Convert.h"

#include "platform/Exceptions.h"

#include <climits>

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool TryStrToInt(const QString& S, int& Value)
{
    // Only spaces are skipped, and only before the sign; nothing is skipped after the digits, so "
    // 12" parses and "12 " fails.
    QStringView s(S);
    while (!s.isEmpty() && s.front() == u' ')
        s = s.mid(1);
    bool negative = false;
    if (!s.isEmpty() && (s.front() == u'-' || s.front() == u'+')) {
        negative = s.front() == u'-';
        s = s.mid(1);
    }
    int base = 10;
    // The two-letter prefix needs its own test: "0x10" starts with a digit, so the one-letter
    // check would miss it and the parse would fail at the "x".
    if (s.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        s = s.mid(2);
    } else if (s.startsWith(u'$') || s.startsWith(u'x') || s.startsWith(u'X')) {
        base = 16;
        s = s.mid(1);
    }
    if (s.isEmpty())
        return false;
    qint64 magnitude = 0;
    for (const QChar c : s) {
        const int digit = HexDigit(c);
        if (digit < 0 || digit >= base)
            return false;
        magnitude = magnitude * base + digit;
        // The check runs after every digit, so magnitude stays far inside qint64 and a long digit
        // string fails early.
        if (magnitude > 0xFFFFFFFFLL)
            return false;
    }
    if (base == 16) {
        const quint32 bits = quint32(magnitude);
        // Hexadecimal wraps at 32 bits and the sign negates the bit pattern: "-$1" gives
        // 0xFFFFFFFF, which is -1.
        Value = int(negative ? 0u - bits : bits);
        return true;
    }
    const qint64 value = negative ? -magnitude : magnitude;
    if (value < INT_MIN || value > INT_MAX)
        return false;
    Value = int(value);
    return true;
}

int StrToInt(const QString& S)
{
    int value = 0;
    if (!TryStrToInt(S, value))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Integerwert").arg(S));
    return value;
}

bool TryStrToBool(const QString& S, bool& Value)
{
    int number = 0;
    if (TryStrToInt(S, number)) {
        Value = number != 0;
        return true;
    }
    bool isFloat = false;
    // The float attempt trims the text and accepts either separator, so "0,0" is false and " 1.5 "
    // is true; the words below are compared untrimmed.
    const double f = QString(S).trimmed().replace(u',', u'.').toDouble(&isFloat);
    if (isFloat) {
        Value = f != 0;
        return true;
    }
    if (S.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0) {
        Value = true;
        return true;
    }
    if (S.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
        Value = false;
        return true;
    }
    return false;
}

bool StrToBool(const QString& S)
{
    bool value = false;
    if (!TryStrToBool(S, value))
        throw EConvertError(QStringLiteral("'%1' ist kein gültiger Boolescher Wert").arg(S));
    return value;
}
