/*
 * Small helpers: case-insensitive list searches, natural text ordering, character-set tests,
 * rounding and time parts, version parsing and comparison, GUIDs, user-right conversions and a few
 * system queries. Most routines stand alone. CompareTextLogical builds on RunEnd and
 * CompareDigitRuns, IsNewerVersion on ParseVersionParts, and GetUserLocaleInfo on LanguageId with
 * its table. The only shared state is the development-environment process name, held in one
 * function-local static that the getter, the setter and IsDevEnvRunning use. The system queries
 * read the user database and /proc directly.
 */
#include "foundation/MirkMisc.h"

#include "foundation/MirkList.h"
#include "foundation/MirkStrings.h"
#include "platform/Classes.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QLocale>
#include <QRect>
#include <QTreeWidgetItem>
#include <QUuid>

#include <climits>
#include <cmath>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {
// The end of the run that starts at From: digits when S[From] is one, else non-digits.
qsizetype RunEnd(const QString& s, qsizetype from)
{
    // From must lie inside S, and the first character fixes the kind of run: for "ab12c" from 2,
    // the run "12" ends at 4.
    const bool digits = IsAsciiDigit(s[from]);
    qsizetype i = from + 1;
    while (i < s.size() && IsAsciiDigit(s[i]) == digits)
        ++i;
    return i;
}

// Compares two runs of digits by value without converting them, so any length works.
int CompareDigitRuns(QStringView a, QStringView b)
{
    // Leading zeros are dropped but one digit always stays, so "000" compares as "0".
    while (a.size() > 1 && a.front() == u'0')
        a = a.mid(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.mid(1);
    // Without leading zeros a longer run is the larger number, and runs of equal length compare
    // digit by digit, which matches their values. "007" against "10": "7" is shorter, so -1.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

// Windows language ids by language and country; the first row of a language is its
// main id, used for a country without its own row.
struct TLangId {
    const char* Language;
    const char* Country;
    unsigned Id;
};
const TLangId LangIds[] = {
    {"de", "DE", 0x0407}, {"de", "CH", 0x0807}, {"de", "AT", 0x0C07}, {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"en", "US", 0x0409}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"en", "NZ", 0x1409},
    {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"fr", "FR", 0x040C}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C},
    {"fr", "CH", 0x100C}, {"fr", "LU", 0x140C}, {"it", "IT", 0x0410}, {"it", "CH", 0x0810}, {"es", "ES", 0x0C0A},
    {"es", "MX", 0x080A}, {"nl", "NL", 0x0413}, {"nl", "BE", 0x0813}, {"pt", "BR", 0x0416}, {"pt", "PT", 0x0816},
    {"da", "DK", 0x0406}, {"sv", "SE", 0x041D}, {"sv", "FI", 0x081D}, {"fi", "FI", 0x040B}, {"nb", "NO", 0x0414},
    {"nn", "NO", 0x0814}, {"is", "IS", 0x040F}, {"pl", "PL", 0x0415}, {"cs", "CZ", 0x0405}, {"sk", "SK", 0x041B},
    {"sl", "SI", 0x0424}, {"hr", "HR", 0x041A}, {"hu", "HU", 0x040E}, {"ro", "RO", 0x0418}, {"bg", "BG", 0x0402},
    {"el", "GR", 0x0408}, {"tr", "TR", 0x041F}, {"ru", "RU", 0x0419}, {"uk", "UA", 0x0422}, {"et", "EE", 0x0425},
    {"lv", "LV", 0x0426}, {"lt", "LT", 0x0427}, {"ja", "JP", 0x0411}, {"ko", "KR", 0x0412}, {"zh", "CN", 0x0804},
    {"zh", "TW", 0x0404}, {"he", "IL", 0x040D}, {"ar", "SA", 0x0401},
};

QString LanguageId(const QLocale& locale)
{
    // The C locale has no language of its own and answers with the fixed id.
    if (locale.language() == QLocale::C)
        return QStringLiteral("0409");
    const QString name = locale.name();  // "de_DE"
    const QString language = name.section(u'_', 0, 0);
    const QString country = name.section(u'_', 1, 1);
    const TLangId* found = nullptr;
    // An exact country row ends the search; otherwise the first row of the language is kept as
    // fallback while the remaining rows are checked.
    for (const TLangId& row : LangIds) {
        if (language != QLatin1String(row.Language))
            continue;
        if (country == QLatin1String(row.Country)) {
            found = &row;
            break;
        }
        if (!found)
            found = &row;  // the language's main id, unless its country has its own
    }
    // Four upper-case hex digits padded with zeros; empty when the language has no row at all.
    return found ? QStringLiteral("%1").arg(found->Id, 4, 16, QLatin1Char('0')).toUpper() : QString();
}
}  // namespace

// ---- Lists and arrays -----------------------------------------------------------------

int IndexOfLeadingItem(const QString& S, const QStringList& List)
{
    // Linear scan in list order, so of overlapping items the earlier wins: with "ab" before "abc",
    // "abcd" gives 0.
    for (int i = 0; i < List.size(); ++i)
        if (StartsWithText(S, List[i]))
            return i;
    return -1;
}

int IndexOfText(const QStringList& Items, const QString& S)
{
    for (int i = 0; i < Items.size(); ++i)
        if (SameText(Items[i], S))
            return i;
    return -1;
}

bool DeleteListedItems(QStringList& List, const QStringList& Remove, bool RemoveCaseSensitive)
{
    bool deleted = false;
    // Walking backwards, removeAt shifts only items already visited.
    for (qsizetype i = List.size() - 1; i >= 0; --i) {
        const bool listed = RemoveCaseSensitive ? Remove.contains(List[i]) : IndexOfText(Remove, List[i]) >= 0;
        if (listed) {
            List.removeAt(i);
            deleted = true;
        }
    }
    return deleted;
}

QString StringsItemDef(const QStringList& Strings, int Index, const QString& Default)
{
    return Index >= 0 && Index < Strings.size() ? Strings[Index] : Default;
}

void SetSubItemText(QTreeWidgetItem* Item, int Index, const QString& Text)
{
    if (Index < 0)
        RaiseListIndexError(Index);
    // A row stores texts for columns up to the highest one set; setting column
    // Index + 1 fills the columns before it with empty texts.
    Item->setText(Index + 1, Text);
}

int CompareTextLogical(const QString& A, const QString& B)
{
    qsizetype i = 0;
    qsizetype j = 0;
    // Runs are taken pairwise from both texts; a run of digits against a run of other characters
    // compares as text.
    while (i < A.size() && j < B.size()) {
        const qsizetype endA = RunEnd(A, i);
        const qsizetype endB = RunEnd(B, j);
        const QStringView runA = QStringView(A).mid(i, endA - i);
        const QStringView runB = QStringView(B).mid(j, endB - j);
        // Values are compared only when both runs are digits: "File2" against "File10" ties on
        // "File", then 2 < 10 gives -1.
        const int result = IsAsciiDigit(A[i]) && IsAsciiDigit(B[j]) ? CompareDigitRuns(runA, runB)
                                                                    : CompareText(runA.toString(), runB.toString());
        // Results are narrowed to -1 or 1.
        if (result != 0)
            return result < 0 ? -1 : 1;
        i = endA;
        j = endB;
    }
    // Equal so far: the text with characters left is greater, so "a" against "a1" gives -1.
    if (i < A.size())
        return 1;
    return j < B.size() ? -1 : 0;
}

int FirstCharNotInSet(const QString& S, const TCharSet& Chars)
{
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t code = S[i].unicode();
        // The range test comes first because std::bitset::test throws for a position of 256 or
        // more. Positions count from 1: "ab" with only 'a' in Chars gives 2.
        if (code > 255 || !Chars.test(code))
            return int(i + 1);
    }
    return 0;
}

bool HasCharNotInSet(const QString& S, const TCharSet& Chars, int& Pos)
{
    Pos = FirstCharNotInSet(S, Chars);
    return Pos > 0;
}

// ---- Numbers and times ----------------------------------------------------------------

qint64 RoundAwayFromZero(double X)
{
    const double shifted = X > 0 ? X + 0.5 : X < 0 ? X - 0.5 : X;
    // 2^63 is the first value a 64-bit integer cannot hold; NaN fails both tests.
    if (!(shifted > -9223372036854775808.0 && shifted < 9223372036854775808.0))
        RaiseIntOverflow();
    // The cast truncates toward zero: 2.4 + 0.5 = 2.9 gives 2, and -2.5 - 0.5 = -3.0 gives -3.
    return qint64(shifted);
}

double IntPart(double X)
{
    return std::trunc(X);
}

int RectWidthAbs(const QRect& R)
{
    // QRect's right edge is the last column inside; the platform's is one beyond, so
    // right minus left there is QRect's width.
    return std::abs(R.width());
}

int SecondsOfDay(TDateTime T)
{
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(T, hour, min, sec, msec);
    // 01:02:03 gives 3600 + 120 + 3 = 3723.
    return hour * 3600 + min * 60 + sec;
}

int HourOfTime(TDateTime T)
{
    int hour = 0, min = 0, sec = 0, msec = 0;
    DecodeTime(T, hour, min, sec, msec);
    return hour;
}

QString CountWithNoun(const QString& Singular, const QString& Plural, bool WithSeparators, qint64 N)
{
    // Separators come from the default QLocale. Only exactly 1 takes Singular, so 0 and -1 take
    // Plural.
    const QString number = WithSeparators ? QLocale().toString(N) : QString::number(N);
    return number + u' ' + (N == 1 ? Singular : Plural);
}

// ---- Versions, GUIDs, rights ----------------------------------------------------------

void ParseVersionParts(const QString& S, TIntegerList& List)
{
    // The appended "." marks the end; it is looked at but never taken into a part.
    const QString text = S + u'.';
    // Characters collect here until a part ends: at a "." or where a digit is followed by a
    // non-digit.
    QString part;
    // The bound is S's length, so text[i + 1] reaches at most the appended point.
    for (qsizetype i = 0; i < S.size(); ++i) {
        const QChar c = text[i];
        const QChar next = text[i + 1];
        part += c;
        const bool atPoint = next == u'.';
        if (!atPoint && !(IsAsciiDigit(c) && !IsAsciiDigit(next)))
            continue;
        const QString trimmed = Trim(part);
        part.clear();
        if (!trimmed.isEmpty()) {
            int value = 0;
            // Trace of "2.10b": "2" ends at a point, "10" ends before 'b', and "b" ends at the
            // appended point; 'b' is 98, and 98 - 123 = -25.
            if (IsInteger(trimmed, value))
                List.Add(value == 0 ? -200 : value);
            else
                List.Add(int(trimmed[0].unicode()) - 123);
        }
        // The point itself is skipped so it never starts the next part.
        if (atPoint)
            ++i;
    }
}

bool IsNewerVersion(const QString& Current, const QString& Candidate)
{
    // Lower-cased first so the letter parts of "1.2A" and "1.2a" are equal.
    const QString current = LowerText(Current);
    const QString candidate = LowerText(Candidate);
    if (candidate.isEmpty())
        return false;
    if (current.isEmpty())
        return true;
    if (current == candidate)
        return false;
    TIntegerList currentParts;
    TIntegerList candidateParts;
    ParseVersionParts(current, currentParts);
    ParseVersionParts(candidate, candidateParts);
    const int count = qMax(currentParts.Count(), candidateParts.Count());
    for (int i = 0; i < count; ++i) {
        // A missing part counts as -200, so "1.2a" (1, 2, -26) is newer than "1.2" (1, 2, -200).
        const int a = currentParts.GetValueDef(i, -200);
        const int b = candidateParts.GetValueDef(i, -200);
        if (a != b)
            return b > a;
    }
    // All parts are equal although the texts differ, as with "1.2" and "1.2.0": counted as newer.
    return true;
}

QString NewGUIDString(bool WithBraces)
{
    return QUuid::createUuid().toString(WithBraces ? QUuid::WithBraces : QUuid::WithoutBraces).toUpper();
}

int ExecRightToInt(TExecRight R)
{
    // Inherited and undefined values are stored as 1 and so read back as erNever.
    return R == erAlways ? 0 : R == erPassword ? 2 : 1;
}

TExecRight IntToExecRight(int N)
{
    return N == 0 ? erAlways : N == 2 ? erPassword : erNever;
}

int ExecRightRank(TExecRight R)
{
    switch (R) {
    case erAlways: return 3;
    case erPassword: return 2;
    case erNever: return 1;
    default: return 0;
    }
}

// ---- System queries -------------------------------------------------------------------

QString GetWinUserName()
{
    // sysconf gives -1 when there is no fixed limit; a 16384-byte buffer is used then.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(size_t(size), '\0');
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A non-zero result is an error, and found stays null when the effective user id has no entry;
    // either way the name is empty.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return {};
    return QString::fromLocal8Bit(found->pw_name);
}

QString GetUserLocaleInfo(int LCType)
{
    // A default-constructed QLocale is the system locale unless QLocale::setDefault was called.
    const QLocale locale;
    switch (LCType) {
    case LCType::ILanguage: return LanguageId(locale);
    case LCType::SNativeLangName: return locale.nativeLanguageName();
    case LCType::SDecimal: return locale.decimalPoint();
    case LCType::SThousand: return locale.groupSeparator();
    case LCType::SEngLanguage: return QLocale::languageToString(locale.language());
    // section splits "de_DE" at "_" into part 0 "de" and part 1 "DE"; a name without "_" gives an
    // empty country.
    case LCType::SISO639LangName: return locale.name().section(u'_', 0, 0);
    case LCType::SISO3166CtryName: return locale.name().section(u'_', 1, 1);
    // "de_DE" becomes "de-DE".
    case LCType::SName: return locale.name().replace(u'_', u'-');
    default: return {};
    }
}

bool IsPictureEmpty(const QImage* Picture)
{
    return !Picture || Picture->isNull() || Picture->width() == 0 || Picture->height() == 0;
}

namespace {
QString& DevEnvName()
{
    // A function-local static, created on first use and shared by the getter, the setter and
    // IsDevEnvRunning.
    static QString name = QStringLiteral("qtcreator");
    return name;
}
}  // namespace

QString DevEnvProcessName()
{
    return DevEnvName();
}

void SetDevEnvProcessName(const QString& name)
{
    DevEnvName() = name;
}

bool IsDevEnvRunning()
{
    const QByteArray wanted = DevEnvName().toUtf8();
    // Every directory of /proc is tried; those without a readable comm file are skipped.
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        // The comm file holds the name followed by a newline, hence trimmed(); the match is exact
        // and case-sensitive on the UTF-8 name.
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == wanted)
            return true;
    }
    return false;
}
