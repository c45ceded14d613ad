/*
 * Fills a format text in the run-time library's manner. Format walks the text once and copies
 * plain characters. For each '%' spec it reads an optional argument index, the '-' flag, a width
 * and a precision (both bounded by ReadBoundedNumber), then renders the next argument by its type
 * letter. IsIntegral and IsFloat decide which QVariant kinds each letter accepts, and
 * GroupedNumber draws n and m. A malformed spec or an unfit argument throws EConvertError, so no
 * partial text is ever returned.
 */
#include "platform/Format.h"

#include "platform/Exceptions.h"

#include <algorithm>
#include <cmath>

namespace {
[[noreturn]] void InvalidFormat(const QString& format)
{
    throw EConvertError(QStringLiteral("Format '%1' ungültig oder nicht kompatibel mit Argument").arg(format));
}

// Widths and precisions beyond this are refused: no text needs them, and a typing error
// like "%999999999s" would otherwise build a text of gigabytes.
constexpr qsizetype MaxWidth = 4096;

// The number of the digits from I on (I moves past them); -1 when there are none. More
// than KMaxWidth is a format error.
int ReadBoundedNumber(const QString& format, qsizetype& i)
{
    const qsizetype start = i;
    while (i < format.size() && format.at(i).isDigit())
        ++i;
    if (i == start)
        return -1;
    // Five or more digits are refused before toInt runs, so the value can never overflow an int;
    // four digits reach the bound check, so "%5000s" is refused and "%4096s" is not.
    if (i - start > 4)
        InvalidFormat(format);
    const int value = format.mid(start, i - start).toInt();
    if (value > MaxWidth)
        InvalidFormat(format);
    return value;
}

// The char kinds count as integers; bool and strings do not, so "%d" with a text argument is a
// format error.
bool IsIntegral(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

bool IsFloat(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Decimal comma and point as German settings have them.
QString GroupedNumber(double value, int decimals)
{
    // Example: 1234567.891 with 2 decimals gives the digits "1234567.89"; dots go in at position 4
    // and then at 1, giving "1.234.567", so the result is "1.234.567,89".
    QString digits = QString::number(std::fabs(value), 'f', decimals);
    QString intPart = digits.section(u'.', 0, 0);
    const QString frac = digits.contains(u'.') ? digits.section(u'.', 1) : QString();
    for (qsizetype i = intPart.size() - 3; i > 0; i -= 3)
        intPart.insert(i, u'.');
    // A value that rounds to zero shows no sign.
    const bool zero = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) { return c == u'0' || c == u'.'; });
    // -0.001 with 2 decimals becomes "0.00", which is all zeros, so the result is "0,00" without a
    // "-".
    QString r = (value < 0 && !zero ? QStringLiteral("-") : QString()) + intPart;
    if (!frac.isEmpty())
        r += u',' + frac;
    return r;
}
}  // namespace

QString Format(const QString& format, const QVariantList& args)
{
    QString out;
    // The argument the next spec takes. An explicit index moves it, and later specs without an
    // index go on from there.
    qsizetype next = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        if (c != u'%') {
            out += c;
            continue;
        }
        if (++i >= n)
            InvalidFormat(format);
        if (format.at(i) == u'%') {
            out += u'%';
            continue;
        }
        // [index:]
        qsizetype j = i;
        while (j < n && format.at(j).isDigit())
            ++j;
        // Digits count as an index only when a ':' follows them: "%1:s" takes argument 1, while in
        // "%5s" this scan is dropped and the same digits are read again as the width.
        if (j < n && j > i && format.at(j) == u':') {
            next = format.mid(i, j - i).toInt();
            i = j + 1;
        }
        bool left = false;
        if (i < n && format.at(i) == u'-') {
            left = true;
            ++i;
        }
        const int width = ReadBoundedNumber(format, i);
        int precision = -1;
        if (i < n && format.at(i) == u'.') {
            ++i;
            precision = qMax(ReadBoundedNumber(format, i), 0);
        }
        if (i >= n)
            InvalidFormat(format);
        // The letter's case is ignored, so %X and %x are the same and hex digits always come out
        // upper-case.
        const QChar type = format.at(i).toLower();
        if (next >= args.size())
            throw EConvertError(QStringLiteral("Kein Argument für Format '%1'").arg(format));
        const QVariant& arg = args.at(next++);
        QString piece;
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            if (!IsIntegral(arg))
                InvalidFormat(format);
            const qlonglong v = arg.toLongLong();
            // The magnitude in unsigned arithmetic: negating the smallest number overflows.
            piece = QString::number(v < 0 ? 0 - static_cast<qulonglong>(v) : static_cast<qulonglong>(v));
            // Zeros pad the digits before the sign goes on: -5 with "%.3d" gives "-005".
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            if (v < 0)
                piece.prepend(u'-');
            break;
        }
        case u'x': {
            if (!IsIntegral(arg))
                InvalidFormat(format);
            // An Int is cut to 32 bits, so -1 gives "FFFFFFFF"; a LongLong -1 gives sixteen F's.
            piece = QString::number(arg.toULongLong() & (arg.typeId() == QMetaType::Int ? 0xFFFFFFFFull : ~0ull), 16)
                        .toUpper();
            if (precision > piece.size())
                piece = QString(precision - piece.size(), u'0') + piece;
            break;
        }
        case u's':
            if (IsFloat(arg) || !arg.canConvert<QString>())
                InvalidFormat(format);
            piece = arg.toString();
            if (precision >= 0 && precision < piece.size())
                piece.truncate(precision);
            break;
        case u'f':
        case u'e':
        case u'g':
        case u'n':
        case u'm': {
            if (!IsFloat(arg) && !IsIntegral(arg))
                InvalidFormat(format);
            const double v = arg.toDouble();
            // Precision means decimals for f, n and m (default 2) and significant digits for e
            // (default 15, hence precision - 1 after the point) and g (default 15); the point
            // becomes a decimal comma.
            if (type == u'f')
                piece = QString::number(v, 'f', precision < 0 ? 2 : precision).replace(u'.', u',');
            else if (type == u'e')
                piece = QString::number(v, 'E', precision < 0 ? 14 : precision - 1).replace(u'.', u',');
            else if (type == u'g')
                piece = QString::number(v, 'g', precision < 0 ? 15 : precision).replace(u'.', u',');
            else
                piece = GroupedNumber(v, precision < 0 ? 2 : precision);
            break;
        }
        default: InvalidFormat(format);
        }
        // The width pads the finished piece, sign included, with blanks; '-' puts the blanks on
        // the right.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        out += piece;
    }
    return out;
}
