#include "foundation/MirkStrings.h"

#include <QCollator>

QChar UpCaseChar(QChar c)
{
    const QChar u = c.toUpper();
    // A few characters upper-case to a character outside the BMP or to nothing
    // different; toUpper on a QChar never changes the length.
    return u;
}

QChar LowCaseChar(QChar c)
{
    return c.toLower();
}

QString UpperText(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        c = UpCaseChar(c);
    return r;
}

QString LowerText(const QString& s)
{
    QString r = s;
    for (QChar& c : r)
        c = LowCaseChar(c);
    return r;
}

bool SameChar(QChar a, QChar b)
{
    return a == b || a.toCaseFolded() == b.toCaseFolded() || UpCaseChar(a) == UpCaseChar(b);
}

bool SameText(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameChar(a.at(i), b.at(i)))
            return false;
    return true;
}

int CompareText(const QString& a, const QString& b)
{
    if (SameText(a, b))
        return 0;
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    if (r != 0)
        return r;
    // The collator may call texts equal that differ by more than case; keep a
    // stable order for them.
    return QString::compare(UpperText(a), UpperText(b)) < 0 ? -1 : 1;
}
