#pragma once
// Every test source gets this header first (see project_tests): GoogleTest prints Qt
// values readably in failure messages, U() turns a UTF-8 literal into a QString and
// Bytes() a byte literal into a QByteArray.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list.at(i).toStdString() << '"';
    *os << ']';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "QByteArray(\"" << bytes.toHex(' ').toStdString() << "\")";
}

inline QString U(const char* s)
{
    return QString::fromUtf8(s);
}

// Every byte of the literal, zero bytes included: Bytes("\xFF\xFE" "a\0").
template <qsizetype N>
QByteArray Bytes(const char (&literal)[N])
{
    return QByteArray(literal, N - 1);
}
