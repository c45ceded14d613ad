/*
 * Writes and reads comma text. Writing quotes only the items that need it. Reading walks the text
 * once with one position that each item reader advances, then skips blanks and at most one comma.
 */
#include "platform/CommaText.h"

namespace {

constexpr QChar Quote = u'"';
constexpr QChar Delimiter = u',';

bool IsBlankOrControl(QChar c)
{
    // Every code unit up to and including the blank counts, so tabs and line breaks also force
    // quotes and separate items.
    return c.unicode() <= u' ';
}

bool NeedsQuotes(const QString& item)
{
    for (QChar c : item)
        if (IsBlankOrControl(c) || c == Quote || c == Delimiter)
            return true;
    return false;
}

QString Quoted(const QString& item)
{
    QString r = item;
    r.replace(Quote, QStringLiteral("\"\""));
    return Quote + r + Quote;
}

// Reads a quoted item starting at the opening quote; inner doubled quotes become one.
// An item without a closing quote runs to the end of the text.
QString ReadQuoted(const QString& text, qsizetype& pos)
{
    QString r;
    ++pos;
    while (pos < text.size()) {
        const QChar c = text.at(pos++);
        if (c != Quote) {
            r += c;
            continue;
        }
        if (pos < text.size() && text.at(pos) == Quote) {
            r += Quote;
            ++pos;
            continue;
        }
        break;
    }
    return r;
}

void SkipBlanks(const QString& text, qsizetype& pos)
{
    while (pos < text.size() && IsBlankOrControl(text.at(pos)))
        ++pos;
}

}  // namespace

QString StringsToCommaText(const QStringList& Items)
{
    // Without this case a list of one empty item would give the same empty text as an empty list.
    if (Items.size() == 1 && Items.first().isEmpty())
        return QStringLiteral("\"\"");
    QString r;
    for (qsizetype i = 0; i < Items.size(); ++i) {
        if (i > 0)
            r += Delimiter;
        r += NeedsQuotes(Items.at(i)) ? Quoted(Items.at(i)) : Items.at(i);
    }
    return r;
}

QStringList CommaTextToStrings(const QString& Text)
{
    QStringList items;
    qsizetype pos = 0;
    SkipBlanks(Text, pos);
    while (pos < Text.size()) {
        if (Text.at(pos) == Quote) {
            items << ReadQuoted(Text, pos);
        } else {
            // An unquoted item ends at a blank, a control character or a comma; a comma at once
            // gives an empty item, so ",a" reads as "" and "a".
            const qsizetype start = pos;
            while (pos < Text.size() && !IsBlankOrControl(Text.at(pos)) && Text.at(pos) != Delimiter)
                ++pos;
            items << Text.mid(start, pos - start);
        }
        SkipBlanks(Text, pos);
        // The end test looks at the comma before the blanks after it are skipped, so "a," gives
        // two items while "a, " gives one.
        if (pos < Text.size() && Text.at(pos) == Delimiter) {
            // A comma at the very end stands for one more, empty item.
            if (pos + 1 == Text.size())
                items << QString();
            ++pos;
            SkipBlanks(Text, pos);
        }
    }
    return items;
}
