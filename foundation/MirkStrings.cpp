/*
 * Case-insensitive text helpers on Qt strings for comparing, searching, building, trimming,
 * replacing, splitting and pulling out numbers. Case mapping goes through MapCase, which keeps
 * every string's length. Because of that, a position found in an upper- or lower-cased copy is
 * valid in the original, which PosTextFrom and ReplaceTextEx rely on. Positions are counted from
 * 1, and most searches give 0 for not found. SameChar decides equality ignoring case for SameText
 * and most of the character helpers, and CompareText adds a locale collator for ordering.
 */
#include "foundation/MirkStrings.h"

#include "platform/CommaText.h"
#include "platform/Convert.h"

#include <QCollator>
#include <QLocale>
#include <QStringView>
#include <algorithm>

QChar UpCaseChar(QChar c)
{
    // QChar's simple case mapping is one unit to one unit ("ß" stays "ß").
    return c.toUpper();
}

QChar LowCaseChar(QChar c)
{
    return c.toLower();
}

namespace {

// Maps every character of s on its own; a surrogate pair is mapped as one character
// when its mapping is again a pair, so the length never changes.
QString MapCase(const QString& s, char32_t (*mapChar)(char32_t))
{
    QString r = s;
    for (qsizetype i = 0; i < r.size(); ++i) {
        const QChar c = r.at(i);
        // A valid surrogate pair is one code point and is replaced in both units when its mapping
        // is again a pair; if the mapped character would fit in one unit, the pair stays unmapped.
        if (c.isHighSurrogate() && i + 1 < r.size() && r.at(i + 1).isLowSurrogate()) {
            const char32_t mapped = mapChar(QChar::surrogateToUcs4(c, r.at(i + 1)));
            if (QChar::requiresSurrogates(mapped)) {
                r[i] = QChar::highSurrogate(mapped);
                r[i + 1] = QChar::lowSurrogate(mapped);
            }
            ++i;
        } else if (const char32_t mapped = mapChar(c.unicode()); !QChar::requiresSurrogates(mapped)) {
            r[i] = QChar(char16_t(mapped));
        }
    }
    return r;
}

}  // namespace

QString UpperText(const QString& s)
{
    return MapCase(s, [](char32_t c) { return QChar::toUpper(c); });
}

QString LowerText(const QString& s)
{
    return MapCase(s, [](char32_t c) { return QChar::toLower(c); });
}

QString Trim(const QString& s)
{
    return TrimView(s).toString();
}

QStringView TrimView(QStringView s)
{
    qsizetype first = 0;
    qsizetype last = s.size();
    // Every code up to 32 is trimmed, that is the blank and all control characters such as tab, CR
    // and LF; other Unicode blanks stay.
    while (first < last && s[first].unicode() <= 32)
        ++first;
    while (last > first && s[last - 1].unicode() <= 32)
        --last;
    return s.sliced(first, last - first);
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool SameChar(QChar a, QChar b)
{
    // Any one of three tests is enough: plain equality, Unicode case folding, or the simple
    // upper-case mapping.
    return a == b || a.toCaseFolded() == b.toCaseFolded() || UpCaseChar(a) == UpCaseChar(b);
}

bool SameText(const QString& a, const QString& b)
{
    // The comparison goes unit by unit, so texts of different length are never equal, even where
    // full case folding would match them ("ß" and "SS").
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!SameChar(a.at(i), b.at(i)))
            return false;
    return true;
}

int CompareText(const QString& a, const QString& b)
{
    // SameText runs first, so texts that differ only in case compare 0 whatever the collator says.
    if (SameText(a, b))
        return 0;
    // There is one collator per thread, built once with the default locale in force at its first
    // use on that thread.
    static thread_local QCollator collator = [] {
        QCollator c;
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    // Where the collator ranks texts equal, their upper-cased UTF-16 units decide, giving 1 or -1
    // but never 0.
    if (r != 0)
        return r;
    // The collator may call texts equal that differ by more than case; keep a
    // stable order for them.
    return QString::compare(UpperText(a), UpperText(b)) < 0 ? -1 : 1;
}

// ---- Tests and searches -------------------------------------------------------------

namespace {

int Pos1(qsizetype index0)
{
    // Turns a 0-based index into a 1-based position, so -1 (not found) becomes 0.
    return index0 < 0 ? 0 : int(index0) + 1;
}

}  // namespace

bool StartsWithText(const QString& S, const QString& Prefix)
{
    return S.size() >= Prefix.size() && SameText(S.left(Prefix.size()), Prefix);
}

bool EndsWithText(const QString& S, const QString& Suffix)
{
    return S.size() >= Suffix.size() && SameText(S.right(Suffix.size()), Suffix);
}

bool EndsWithAnyText(const QString& S, const QStringList& Suffixes)
{
    return std::any_of(Suffixes.begin(), Suffixes.end(),
                       [&](const QString& suffix) { return EndsWithText(S, suffix); });
}

bool EndsWithChar(const QString& S, QChar Ch)
{
    return !S.isEmpty() && SameChar(S.back(), Ch);
}

int PosText(const QString& Sub, const QString& S)
{
    return PosTextFrom(Sub, S, 1);
}

bool HasText(const QString& S, const QString& Sub)
{
    return PosText(Sub, S) > 0;
}

int PosTextFrom(const QString& Sub, const QString& S, int From)
{
    From = std::max(From, 1);
    // An empty Sub, or one that cannot fit from From on, gives 0; for example, PosTextFrom("b",
    // "ABC", 1) finds "B" at index 1 and gives 2.
    if (Sub.isEmpty() || From - 1 + Sub.size() > S.size())
        return 0;
    return Pos1(UpperText(S).indexOf(UpperText(Sub), From - 1));
}

int CharPosFrom(QChar Ch, const QString& S, int From)
{
    From = std::max(From, 1);
    // The match here is exact, not ignoring case.
    if (From > S.size())
        return 0;
    return Pos1(S.indexOf(Ch, From - 1));
}

int LastCharPos(QChar Ch, const QString& S)
{
    return LastCharPosFrom(Ch, S, int(S.size()));
}

int LastCharPosFrom(QChar Ch, const QString& S, int From)
{
    // A From outside 1 to size gives 0, and the backward scan matches ignoring case.
    if (From <= 0 || From > S.size())
        return 0;
    for (int i = From; i >= 1; --i)
        if (SameChar(S.at(i - 1), Ch))
            return i;
    return 0;
}

int NthLastCharPos(QChar Ch, const QString& S, int N)
{
    if (N <= 0)
        return 0;
    // For example, '/' in "a/b/c" with N 2: the scan from the end meets positions 4 and then 2,
    // and returns 2.
    for (int i = int(S.size()); i >= 1; --i)
        if (SameChar(S.at(i - 1), Ch) && --N == 0)
            return i;
    return 0;
}

int LastCharTailLength(QChar Ch, const QString& S)
{
    const int p = LastCharPos(Ch, S);
    // The count includes the character itself: "a.txt" with '.' gives 5 - 2 + 1 = 4.
    return p == 0 ? 0 : int(S.size()) - p + 1;
}

int NthCharPos(int From, int N, QChar Ch, const QString& S)
{
    if (N <= 0)
        return 0;
    // The match is exact, the scan starts at From (raised to 1), and N counts only the hits from
    // there on.
    for (int i = std::max(From, 1); i <= S.size(); ++i)
        if (S.at(i - 1) == Ch && --N == 0)
            return i;
    return 0;
}

int FirstCharOfSetPos(const QString& Chars, const QString& S)
{
    for (int i = 0; i < S.size(); ++i)
        if (Chars.contains(S.at(i)))
            return i + 1;
    return 0;
}

// ---- Building texts -----------------------------------------------------------------

QString IncludeTrailingChar(QChar Ch, const QString& S)
{
    // An empty text stays empty, and a last character that matches ignoring case is not added
    // again.
    if (S.isEmpty() || SameChar(S.back(), Ch))
        return S;
    return S + Ch;
}

QString IncludeLeadingChar(QChar Ch, const QString& S)
{
    if (S.isEmpty() || SameChar(S.front(), Ch))
        return S;
    return Ch + S;
}

QString AppendIfMissing(const QString& Text, const QString& Suffix)
{
    return EndsWithText(Text, Suffix) ? Text : Text + Suffix;
}

QString AppendIfNotEmpty(const QString& Suffix, const QString& S)
{
    return S.isEmpty() ? QString() : S + Suffix;
}

QString SurroundIfNotEmpty(const QString& Prefix, const QString& Suffix, const QString& S, bool Flag)
{
    return Flag && !S.isEmpty() ? Prefix + S + Suffix : S;
}

QString ConcatSep(const QString& Sep, const QString& A, const QString& B)
{
    // The separator goes only between two non-empty parts, so ConcatSep(", ", "a", "") gives "a".
    return !A.isEmpty() && !B.isEmpty() ? A + Sep + B : A + B;
}

QString ConcatSep3(const QString& Sep, const QString& A, const QString& B, const QString& C)
{
    // Empty parts drop out together with their separators: ("-", "a", "", "c") gives "a-c".
    return ConcatSep(Sep, A, ConcatSep(Sep, B, C));
}

QString ConcatSepArray(const QString& Sep, const QStringList& Items)
{
    QString r;
    // Each step appends through ConcatSep, so empty items are skipped: ", " over {"a", "", "b"}
    // gives "a, b".
    for (const QString& item : Items)
        r = ConcatSep(Sep, r, item);
    return r;
}

QString ConcatBlank(const QString& A, const QString& B)
{
    return ConcatSep(QStringLiteral(" "), A, B);
}

QString RepeatStr(const QString& S, int Count)
{
    return Count <= 0 ? QString() : S.repeated(Count);
}

QString PadLeft(const QString& S, int Len, QChar Ch)
{
    return S.size() >= Len ? S : QString(Len - S.size(), Ch) + S;
}

void PadLeftInPlace(QString& S, int Len, QChar Ch)
{
    S = PadLeft(S, Len, Ch);
}

QString DoubleChar(const QString& S, QChar Ch)
{
    QString r;
    r.reserve(S.size());
    for (QChar c : S) {
        r += c;
        // For example, doubling quotes turns "it's" with '\'' into "it''s".
        if (c == Ch)
            r += c;
    }
    return r;
}

QString IfEmpty(const QString& A, const QString& B)
{
    return A.isEmpty() ? B : A;
}

QString IfThenStr(bool Flag, const QString& A, const QString& B)
{
    return Flag ? A : B;
}

QString BoolTo01(bool B)
{
    return B ? QStringLiteral("1") : QStringLiteral("0");
}

int BoolToInt(bool B)
{
    return B ? 1 : 0;
}

// ---- Removing parts -----------------------------------------------------------------

bool RemoveAtIfMatches(QString& S, int Index, const QString& Sub)
{
    // Index is 1-based and the part is compared ignoring case; a part that would run past the end
    // gives false and leaves S unchanged.
    if (Index < 1 || Index - 1 + Sub.size() > S.size())
        return false;
    if (!SameText(S.mid(Index - 1, Sub.size()), Sub))
        return false;
    S.remove(Index - 1, Sub.size());
    return true;
}

bool RemoveSuffix(QString& S, const QString& Suffix)
{
    // A suffix longer than S gives an index below 1 and so false.
    return RemoveAtIfMatches(S, int(S.size() - Suffix.size()) + 1, Suffix);
}

bool RemovePrefix(QString& S, const QString& Prefix)
{
    return RemoveAtIfMatches(S, 1, Prefix);
}

bool WithoutSuffix(const QString& S, const QString& Suffix, QString& Result)
{
    Result = S;
    return RemoveSuffix(Result, Suffix);
}

QString DigitsOnly(const QString& S)
{
    QString r;
    for (QChar c : S)
        if (IsAsciiDigit(c))
            r += c;
    return r;
}

QString CollapseBlanks(const QString& S)
{
    QString r;
    r.reserve(S.size());
    // A blank is dropped when the result already ends in one, so runs shrink to one blank; "  a
    // b " becomes " a b " here and "a b" once the single blanks at both ends are cut. Only ' '
    // counts, so tabs stay.
    for (QChar c : S)
        if (c != u' ' || r.isEmpty() || r.back() != u' ')
            r += c;
    if (r.startsWith(u' '))
        r.remove(0, 1);
    if (r.endsWith(u' '))
        r.chop(1);
    return r;
}

QString RemoveBlanks(const QString& S)
{
    QString r = S;
    r.remove(u' ');
    return r;
}

QString RemoveBracketed(const QString& S, QChar Open, QChar Close)
{
    QString r;
    qsizetype copied = 0;  // everything before this index is dealt with
    for (;;) {
        const qsizetype open = S.indexOf(Open, copied);
        if (open < 0)
            break;
        const qsizetype close = S.indexOf(Close, open + 1);
        const qsizetype innerOpen = S.indexOf(Open, open + 1);
        // An opening bracket without a closing one ends the loop, and the rest, bracket included,
        // is copied unchanged.
        if (close < 0)
            break;
        // For example, "a(b(c)d)e" with '(' and ')': the first closing bracket is the inner one,
        // so "a(b" is kept, copying resumes after it, and the result is "a(bd)e".
        if (innerOpen >= 0 && innerOpen < close) {
            // One step of nesting: keep the outer opening, drop the inner bracketed part.
            r += S.mid(copied, innerOpen - copied);
        } else {
            r += S.mid(copied, open - copied);
        }
        copied = close + 1;
    }
    return r + S.mid(copied);
}

// ---- Replacing ----------------------------------------------------------------------

QString ReplaceTextEx(const QString& S, const QString& OldPattern, const QString& NewPattern, int MaxCount,
                      bool IgnoreCase, int StartPos)
{
    if (OldPattern == NewPattern || S.isEmpty() || OldPattern.isEmpty())
        return S;
    // LowerText keeps the length, so a match position in the lowered copy cuts the original S, and
    // the untouched parts keep their case.
    const QString text = IgnoreCase ? LowerText(S) : S;
    const QString pattern = IgnoreCase ? LowerText(OldPattern) : OldPattern;
    QString r;
    qsizetype copied = 0;
    // StartPos is 1-based, and text before it is copied unchanged. Hits do not overlap, because
    // the search goes on behind each one, and a MaxCount of 0 or less replaces all.
    qsizetype from = std::max(StartPos, 1) - 1;
    int count = 0;
    while (from + pattern.size() <= text.size()) {
        const qsizetype at = text.indexOf(pattern, from);
        if (at < 0)
            break;
        r += QStringView(S).mid(copied, at - copied);
        r += NewPattern;
        copied = from = at + pattern.size();
        if (MaxCount > 0 && ++count >= MaxCount)
            break;
    }
    // With a non-empty pattern, copied stays 0 only when nothing was replaced.
    if (copied == 0)
        return S;
    r += QStringView(S).mid(copied);
    return r;
}

QString ReplaceMulti(const QString& S, const QStringList& OldPatterns, const QStringList& NewPatterns,
                     bool CaseSensitive)
{
    // Empty pattern lists, or lists of different length, leave S unchanged.
    if (S.isEmpty() || OldPatterns.isEmpty() || OldPatterns.size() != NewPatterns.size())
        return S;
    // An empty old pattern would match everywhere without moving on: the text stays.
    if (OldPatterns.contains(QString()))
        return S;
    const QString text = CaseSensitive ? S : LowerText(S);
    QStringList patterns = OldPatterns;
    if (!CaseSensitive)
        for (QString& p : patterns)
            p = LowerText(p);
    QString r;
    qsizetype i = 0;
    while (i < text.size()) {
        const QStringView rest = QStringView(text).sliced(i);
        // At each position the first pattern in list order that matches wins, so {"a", "ab"} on
        // "ab" replaces only "a". Text that matches none is copied from S one unit at a time, in
        // its original case.
        const auto hit =
            std::find_if(patterns.cbegin(), patterns.cend(), [&](const QString& p) { return rest.startsWith(p); });
        if (hit == patterns.cend()) {
            r += S.at(i++);
        } else {
            r += NewPatterns.at(hit - patterns.cbegin());
            i += hit->size();
        }
    }
    return r;
}

// ---- Splitting and extracting -------------------------------------------------------

bool SplitAt(const QString& S, QString& Left, QString& Right, const QString& Delim)
{
    // The split is at the first exact occurrence; with no hit or an empty Delim, everything goes
    // to Left and the result is false.
    const qsizetype at = Delim.isEmpty() ? -1 : S.indexOf(Delim);
    if (at < 0) {
        Left = S;
        Right.clear();
        return false;
    }
    Left = S.left(at);
    Right = S.mid(at + Delim.size());
    return true;
}

void SplitToList(QStringList* List, const QString& S, QChar Delim)
{
    if (!List)
        return;
    List->clear();
    if (S.isEmpty())
        return;
    *List = S.split(Delim);
    // A trailing delimiter adds no empty last item, so "a,b," gives {"a", "b"}, while "a,,b" keeps
    // its empty middle item.
    if (S.endsWith(Delim))
        List->removeLast();
}

QString LastParts(const QString& S, QChar Delim, int Count)
{
    QString t = S;
    if (t.endsWith(Delim))
        t.chop(1);
    const int p = NthLastCharPos(Delim, t, Count);
    // For example, '/' with Count 2 on "a/b/c/": the trailing '/' is dropped, the second-last
    // delimiter is at 2, and the result is "b/c". With fewer delimiters the whole text is
    // returned.
    return p == 0 ? t : t.mid(p);
}

QString ExtractBetween(const QString& S, const QString& StartMark, const QString& EndMark, const QString& Default,
                       int FromPos)
{
    int startPos = 0;
    int nextPos = 0;
    return ExtractBetweenPos(S, StartMark, EndMark, Default, FromPos, startPos, nextPos);
}

QString ExtractBetweenNext(const QString& S, const QString& StartMark, const QString& EndMark, const QString& Default,
                           int FromPos, int& NextPos)
{
    int startPos = 0;
    return ExtractBetweenPos(S, StartMark, EndMark, Default, FromPos, startPos, NextPos);
}

QString ExtractBetweenPos(const QString& S, const QString& StartMark, const QString& EndMark, const QString& Default,
                          int FromPos, int& StartPos, int& NextPos)
{
    StartPos = 1;
    NextPos = 0;
    // An empty StartMark starts the value at position 1 and ignores FromPos.
    if (!StartMark.isEmpty()) {
        StartPos = PosTextFrom(StartMark, S, FromPos);
        if (StartPos == 0)
            return Default;
    }
    const int valueStart = StartMark.isEmpty() ? 1 : StartPos + int(StartMark.size());
    const int end = PosTextFrom(EndMark, S, valueStart);
    if (end == 0)
        return Default;
    NextPos = end + int(EndMark.size());
    // For example, "x[ab]y" with "[" and "]": StartPos 2, value from 3, end mark at 5, NextPos 6,
    // result "ab". An empty EndMark is never found and gives Default.
    return S.mid(valueStart - 1, end - valueStart);
}

QString ExtractVersionText(const QString& S)
{
    const auto first = std::find_if(S.cbegin(), S.cend(), IsAsciiDigit);
    // The result runs from the first digit up to the first character that is neither a digit nor
    // '.': "Version 1.2.3 beta" gives "1.2.3", and a text without digits gives empty.
    const auto last = std::find_if(first, S.cend(), [](QChar c) { return !IsAsciiDigit(c) && c != u'.'; });
    return QString(first, last - first);
}

bool FindFirstNumber(const QString& S, int& Pos, int& Len, bool AllowMinus)
{
    const qsizetype first = std::find_if(S.cbegin(), S.cend(), IsAsciiDigit) - S.cbegin();
    if (first == S.size()) {
        Pos = -1;
        Len = 0;
        return false;
    }
    qsizetype end = first;
    while (end < S.size() && IsAsciiDigit(S.at(end)))
        ++end;
    Pos = int(first) + 1;
    Len = int(end - first);
    // A '-' right before the digits is taken in when allowed, so "ab-12c" gives Pos 3 and Len 3.
    // Without any number, Pos is -1 rather than 0.
    if (AllowMinus && first >= 1 && S.at(first - 1) == u'-') {
        --Pos;
        ++Len;
    }
    return true;
}

bool IsInteger(const QString& S, bool AllowThousandSep)
{
    QString text = S;
    if (AllowThousandSep) {
        // Every occurrence of the current locale's group separator is removed, not only those
        // between groups of three digits.
        const QString separator = QLocale().groupSeparator();
        if (!separator.isEmpty())
            text.remove(separator);
    }
    int value = 0;
    return IsInteger(text, value);
}

bool IsInteger(const QString& S, int& Value)
{
    // Any blank refuses the text before conversion.
    return !S.contains(u' ') && TryStrToInt(S, Value);
}

int FirstIntegerInText(const QString& S, int Default, bool AllowMinus)
{
    int pos = 0;
    int len = 0;
    if (!FindFirstNumber(S, pos, len, AllowMinus))
        return Default;
    bool ok = false;
    // Digits too many for an int make toInt fail, which gives Default.
    const int value = S.mid(pos - 1, len).toInt(&ok);
    return ok ? value : Default;
}

int HexStrToInt(const QString& S)
{
    // After the "$" no sign or blank is taken, so only hexadecimal digits pass.
    return StrToInt(u'$' + S);
}

QStringList SplitTextLines(const QString& Text)
{
    QStringList lines;
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < Text.size()) {
        const QChar c = Text.at(i);
        if (c != u'\r' && c != u'\n') {
            ++i;
            continue;
        }
        lines << Text.mid(start, i - start);
        // CR, LF and CRLF each end one line, so "a\r\n\r\nb" gives "a", "", "b", and a final line
        // break adds no empty line.
        i += (c == u'\r' && i + 1 < Text.size() && Text.at(i + 1) == u'\n') ? 2 : 1;
        start = i;
    }
    if (start < Text.size())
        lines << Text.mid(start);
    return lines;
}

QString LinesToCommaText(const QString& Text)
{
    return StringsToCommaText(SplitTextLines(Text));
}

QString CommaTextToLines(const QString& Value)
{
    // The strings are joined with CRLF, with no break after the last one.
    return CommaTextToStrings(Value).join(QStringLiteral("\r\n"));
}
