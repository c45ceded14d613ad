#pragma once
// Every test source gets this header first (see project_tests): GoogleTest prints Qt
// values readably in failure messages, U() turns a UTF-8 literal into a QString,
// Bytes() a byte literal into a QByteArray, and MessageOf() catches an expected error.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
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

// The message of the error of kind E that Action raises; a failure of the test when it
// raises none.
template <class E>
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.Message();
    }
    ADD_FAILURE() << "no error raised";
    return QString();
}
