#pragma once
// Small routines: searches in string lists, character-set tests, rounding, time parts,
// a count with its noun, version comparison, GUID texts, the stored form and rank of a
// user right, and a few queries of the system (user name, locale, a picture's emptiness,
// a running development environment). The whole-number test IsInteger is in MirkStrings.
// List indexes count from 0 (-1: not found), text positions from 1 (0: not found).

#include "platform/Convert.h"
#include "platform/DateTime.h"

#include <QString>
#include <QStringList>

#include <bitset>

class QImage;
class QRect;
class QTreeWidgetItem;
class TIntegerList;

// ---- Lists and arrays -----------------------------------------------------------------

// The first item of List with which S starts, ignoring case (an empty item matches
// every S); -1 when none.
int IndexOfLeadingItem(const QString& S, const QStringList& List);
// The first element equal to S, ignoring case; -1 when none.
int IndexOfText(const QStringList& Items, const QString& S);
// Deletes, walking from the last item to the first, every item of List that Remove
// holds (ignoring case unless RemoveCaseSensitive); true when at least one went.
bool DeleteListedItems(QStringList& List, const QStringList& Remove, bool RemoveCaseSensitive = false);
// The item at Index, or Default when Index is outside the list.
QString StringsItemDef(const QStringList& Strings, int Index, const QString& Default);
// Sets the text of sub-item Index (column Index + 1 of the row; column 0 is the
// item's caption), adding empty sub-items before it as needed. A negative Index
// raises EListError.
void SetSubItemText(QTreeWidgetItem* Item, int Index, const QString& Text);
// Natural order ignoring case: runs of the digits 0-9 compare by their value, so
// "File2" sorts before "File10"; the other parts compare as CompareText does. Numbers
// that differ only in leading zeros count as equal. Negative, 0 or positive.
int CompareTextLogical(const QString& A, const QString& B);

// A set of 8-bit character codes.
using TCharSet = std::bitset<256>;
// Position of the first character of S that is not in Chars (a character above 255
// never is); 0 when every character is.
int FirstCharNotInSet(const QString& S, const TCharSet& Chars);
// Pos := FirstCharNotInSet(S, Chars); true when Pos > 0.
bool HasCharNotInSet(const QString& S, const TCharSet& Chars, int& Pos);

// ---- Numbers and times ----------------------------------------------------------------

// X + 0.5 truncated for X > 0, X - 0.5 truncated for X < 0 (2.5 gives 3, -2.5 gives
// -3). EIntOverflow for a value beyond the 64-bit range or not a number.
qint64 RoundAwayFromZero(double X);
// The integral part toward zero (-2.7 gives -2.0).
double IntPart(double X);
// |right - left| of the rectangle, i.e. its width without sign.
int RectWidthAbs(const QRect& R);
// Hours * 3600 + minutes * 60 + seconds of T's time of day (milliseconds dropped).
int SecondsOfDay(TDateTime T);
int HourOfTime(TDateTime T);
// N in decimal (with the user's thousands separators when WithSeparators), a blank,
// and Singular when N is exactly 1, else Plural.
QString CountWithNoun(const QString& Singular, const QString& Plural, bool WithSeparators, qint64 N);

// ---- Versions, GUIDs, rights ----------------------------------------------------------

// Appends the parts of the version text S to List: numbers as their value (0 as -200),
// any other part as the code of its first character minus 123. "2.10b" gives 2, 10, -25.
void ParseVersionParts(const QString& S, TIntegerList& List);
// Candidate is a higher version than Current (ignoring case). An empty Candidate is
// never newer, an empty Current always older; texts that differ although their parts
// are equal ("1.2" and "1.2.0") count as newer.
bool IsNewerVersion(const QString& Current, const QString& Candidate);
// A new GUID in registry form with upper-case digits: 38 characters with braces, 36
// without.
QString NewGUIDString(bool WithBraces);

// Execution mode of a user right. Only the first three are stored.
enum TExecRight {
    erAlways,
    erNever,
    erPassword,
    erInheritedAlways,
    erInheritedNever,
    erInheritedPassword,
    erUndefined
};
// 0 for erAlways, 2 for erPassword, 1 for every other value.
int ExecRightToInt(TExecRight R);
// 0 gives erAlways, 2 erPassword, every other number erNever.
TExecRight IntToExecRight(int N);
// erAlways 3, erPassword 2, erNever 1, the rest 0: the higher the more permissive.
int ExecRightRank(TExecRight R);

// ---- System queries -------------------------------------------------------------------

// The name of the user the program runs as, from the system's user database; empty
// when it cannot be told.
QString GetWinUserName();

// Locale information kinds, numbered as Windows numbers them.
namespace LCType {
constexpr int ILanguage = 0x0001;        // language id, four hex digits ("0407")
constexpr int SNativeLangName = 0x0004;  // "Deutsch"
constexpr int SDecimal = 0x000E;
constexpr int SThousand = 0x000F;
constexpr int SEngLanguage = 0x1001;      // "German"
constexpr int SISO639LangName = 0x0059;   // "de"
constexpr int SISO3166CtryName = 0x005A;  // "DE"
constexpr int SName = 0x005C;             // "de-DE"
}  // namespace LCType

// Information of the user's locale (QLocale(), taken from the environment unless a
// default was set) for one of the LCType kinds; empty for any other kind. The language
// id is the Windows one of the locale's language and country ("de_DE" 0407, "de_AT"
// 0C07, "en_US" 0409), the language's main id for a country without its own, "0409"
// for the C locale and empty for a language without a Windows id.
QString GetUserLocaleInfo(int LCType);

// True when Picture is missing, holds nothing, or has a width or height of 0.
bool IsPictureEmpty(const QImage* Picture);
// True when a process of the development environment (Qt Creator) runs.
bool IsDevEnvRunning();
// The process name IsDevEnvRunning looks for, "qtcreator" unless set. Test programs give
// each run its own name, so test programs running side by side never see each other's.
QString DevEnvProcessName();
void SetDevEnvProcessName(const QString& name);
