#pragma once
// Every test source gets this header first (see project_tests): GoogleTest prints Qt
// values readably in failure messages, and U() turns a UTF-8 literal into a QString.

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
