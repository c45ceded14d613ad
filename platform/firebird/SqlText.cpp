/*
 * Finds where a literal, quoted identifier or comment begins and how long it is, through
 * SqlSpecialLength. The other scanners call it at each position and copy or skip what it reports
 * as one piece: parameter replacement, leading-comment skipping and query detection. A ":" or
 * keyword inside such a piece is therefore never looked at. Anything left unclosed raises an
 * Exception that carries its kind and the line from SqlLineOf.
 */
#include "platform/SqlText.h"

#include "platform/Exceptions.h"

#include <QRegularExpression>

namespace {

bool IsIdentChar(QChar c)
{
    // Counts '_' and '$' as name characters. This both ends a ":Name" parameter and stops a "q'"
    // that follows a name character from being read as a literal.
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$');
}

[[noreturn]] void RaiseUnclosed(const QString& what, const QString& sql, int pos)
{
    throw Exception(
        QStringLiteral("SQL-Text: %1 ab Zeile %2 ist nicht abgeschlossen.").arg(what).arg(SqlLineOf(sql, pos)));
}

// Quoted text with the quote doubled inside ('It''s', "A""B").
int QuotedLength(const QString& sql, int pos, const QString& what)
{
    // Pos must be on the opening quote, and the same character closes the text.
    const QChar quote = sql[pos];
    for (int i = pos + 1; i < sql.size(); ++i) {
        if (sql[i] != quote)
            continue;
        // A doubled quote is one escaped quote, so both are skipped. For 'It''s' at 0, the pair at
        // 3 and 4 is passed over, the quote at 6 closes it, and the result is 7.
        if (i + 1 < sql.size() && sql[i + 1] == quote) {
            ++i;
            continue;
        }
        return i + 1 - pos;
    }
    // Only reached when the text ends first. RaiseUnclosed never returns, so no value is needed
    // here.
    RaiseUnclosed(what, sql, pos);
}

QChar ClosingDelimiter(QChar open)
{
    // Bracket-like openers close with their partner; any other character, such as '!', closes with
    // itself.
    switch (open.unicode()) {
    case '(': return QLatin1Char(')');
    case '[': return QLatin1Char(']');
    case '{': return QLatin1Char('}');
    case '<': return QLatin1Char('>');
    default: return open;
    }
}

// Number of blanks and comments at the start of Sql.
int LeadingCommentsLength(const QString& sql)
{
    int i = 0;
    while (i < sql.size()) {
        if (sql[i].isSpace()) {
            ++i;
            continue;
        }
        // A null QChar stands for "past the end", so the comment test never reads beyond the text.
        const QChar next = i + 1 < sql.size() ? sql[i + 1] : QChar();
        const bool comment = (sql[i] == QLatin1Char('-') && next == QLatin1Char('-')) ||
                             (sql[i] == QLatin1Char('/') && next == QLatin1Char('*'));
        if (!comment)
            break;
        i += SqlSpecialLength(sql, i);
    }
    return i;
}

}  // namespace

int SqlLineOf(const QString& sql, int pos)
{
    return int(QStringView(sql).left(pos).count(QLatin1Char('\n'))) + 1;
}

int SqlSpecialLength(const QString& sql, int pos)
{
    const QChar c = sql[pos];
    const QChar next = pos + 1 < sql.size() ? sql[pos + 1] : QChar();
    if (c == QLatin1Char('\''))
        return QuotedLength(sql, pos, QStringLiteral("Die Zeichenkette"));
    if (c == QLatin1Char('"'))
        return QuotedLength(sql, pos, QStringLiteral("Der Bezeichner in Anführungszeichen"));
    if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
        const int end = sql.indexOf(QLatin1Char('\n'), pos);
        // The newline is not part of the comment and stays in the text. A comment without a
        // newline runs to the end.
        return (end < 0 ? int(sql.size()) : end) - pos;
    }
    if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
        const int end = sql.indexOf(QStringLiteral("*/"), pos + 2);
        if (end < 0)
            RaiseUnclosed(QStringLiteral("Der Kommentar"), sql, pos);
        return end + 2 - pos;
    }
    // q'<delimiter>...<delimiter>': the alternative string literal.
    if ((c == QLatin1Char('q') || c == QLatin1Char('Q')) && next == QLatin1Char('\'') &&
        (pos == 0 || !IsIdentChar(sql[pos - 1])) && pos + 2 < sql.size()) {
        const QString close = QString(ClosingDelimiter(sql[pos + 2])) + QLatin1Char('\'');
        // For q'{it's}' at 0, the closer "}'" is found at 7, giving 9, the whole literal. The
        // search starts after the opener, so an opener that equals its closer cannot end the
        // literal at once.
        const int end = sql.indexOf(close, pos + 3);
        if (end < 0)
            RaiseUnclosed(QStringLiteral("Die Zeichenkette"), sql, pos);
        return end + 2 - pos;
    }
    return 0;
}

QString SqlReplaceParams(const QString& sql, QStringList& names)
{
    // Names is emptied first, so it only lists this text's parameters.
    names.clear();
    QString result;
    result.reserve(sql.size());
    int i = 0;
    while (i < sql.size()) {
        // Literals and comments are copied unchanged, so ":x" inside '...' stays as written.
        if (const int len = SqlSpecialLength(sql, i)) {
            result += QStringView(sql).mid(i, len);
            i += len;
            continue;
        }
        const QChar c = sql[i];
        // ":Name" but not "::" or a name glued to a preceding identifier character.
        if (c == QLatin1Char(':') && i + 1 < sql.size() && IsIdentChar(sql[i + 1]) &&
            (i == 0 || (!IsIdentChar(sql[i - 1]) && sql[i - 1] != QLatin1Char(':')))) {
            int end = i + 1;
            while (end < sql.size() && IsIdentChar(sql[end]))
                ++end;
            names.append(sql.mid(i + 1, end - i - 1));
            result += QLatin1Char('?');
            i = end;
            continue;
        }
        result += c;
        ++i;
    }
    return result;
}

QString SqlSkipLeadingComments(const QString& sql)
{
    return sql.mid(LeadingCommentsLength(sql));
}

bool SqlIsQuery(const QString& sql)
{
    // Built once for every call. "\b" rejects a word such as "selected".
    static const QRegularExpression query(QStringLiteral("^(select|with)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return query.match(QStringView(sql).mid(LeadingCommentsLength(sql))).hasMatch();
}
