#pragma once
// String routines: case-insensitive tests and searches, joins, replacements, splitting,
// numbers in texts.
// Texts are UTF-16 (QString); positions count from 1 and 0 means "not found".
//
// Case-insensitive work folds each UTF-16 unit on its own, so a text keeps its length
// and positions found in an upper-cased copy hold in the original ("ß" stays "ß";
// QString::toUpper would make it "SS" and shift every later position).

#include <QString>
#include <QStringList>
#include <QStringView>

// The line break of every text the system writes: carriage return and line feed.
inline const QString CrLf = QStringLiteral("\r\n");

// Case primitives shared by the whole system.
QChar UpCaseChar(QChar c);
QChar LowCaseChar(QChar c);
QString UpperText(const QString& s);  // length-preserving upper-casing
QString LowerText(const QString& s);  // length-preserving lower-casing
// The run-time library's Trim: S without the characters of code 32 and below at both ends.
QString Trim(const QString& s);
// The same on a view, without copying.
QStringView TrimView(QStringView s);
// "0" to "9" only (QChar::isDigit also takes the digits of other scripts).
bool IsAsciiDigit(QChar c);
bool SameChar(QChar a, QChar b);  // case-insensitive ("ä" equals "Ä")
bool SameText(const QString& a, const QString& b);
// Locale-aware order ignoring case (<0, 0, >0), for sorting; 0 exactly when SameText.
int CompareText(const QString& a, const QString& b);

// ---- Tests and searches -------------------------------------------------------------

// True when S begins with Prefix, ignoring case; an empty Prefix gives true.
bool StartsWithText(const QString& S, const QString& Prefix);
// True when S ends with Suffix, ignoring case; an empty Suffix gives true.
bool EndsWithText(const QString& S, const QString& Suffix);
// True when S ends with one of Suffixes (ignoring case); an empty list gives false.
bool EndsWithAnyText(const QString& S, const QStringList& Suffixes);
// False for an empty S; else whether its last character is Ch, ignoring case.
bool EndsWithChar(const QString& S, QChar Ch);
// Position of Sub in S, ignoring case; 0 when absent or when Sub is empty.
int PosText(const QString& Sub, const QString& S);
// PosText(Sub, S) > 0.
bool HasText(const QString& S, const QString& Sub);
// First position from From on where Sub stands in S, ignoring case; 0 when none.
// A From below 1 counts as 1.
int PosTextFrom(const QString& Sub, const QString& S, int From);
// First position from From on holding Ch (exact); 0 when none or From is beyond the end.
// A From below 1 counts as 1.
int CharPosFrom(QChar Ch, const QString& S, int From);
// Last position of Ch in S, ignoring case; 0 when none.
int LastCharPos(QChar Ch, const QString& S);
// Last position at or before From holding Ch, ignoring case; 0 when none, when From
// is 0 or below, or when From lies beyond the end.
int LastCharPosFrom(QChar Ch, const QString& S, int From);
// Position of the N-th occurrence of Ch counted from the end, ignoring case; 0 when
// there are fewer or N is 0 or below.
int NthLastCharPos(QChar Ch, const QString& S, int N);
// Length of the tail of S that starts with the last Ch; 0 when Ch does not occur.
int LastCharTailLength(QChar Ch, const QString& S);
// Position of the N-th occurrence of Ch at or after From (exact); From 0 or below
// counts as 1; 0 when N is 0 or below or there are fewer occurrences.
int NthCharPos(int From, int N, QChar Ch, const QString& S);
// First position of S whose character occurs in Chars (exact); 0 when none.
int FirstCharOfSetPos(const QString& Chars, const QString& S);

// ---- Building texts -----------------------------------------------------------------

// S + Ch unless S is empty (then empty) or already ends with Ch (ignoring case).
QString IncludeTrailingChar(QChar Ch, const QString& S);
// Ch + S unless S is empty (then empty) or already begins with Ch (ignoring case).
QString IncludeLeadingChar(QChar Ch, const QString& S);
// Text + Suffix unless Text already ends with Suffix (ignoring case).
QString AppendIfMissing(const QString& Text, const QString& Suffix);
// S + Suffix when S is not empty, else empty.
QString AppendIfNotEmpty(const QString& Suffix, const QString& S);
// Prefix + S + Suffix when Flag is set and S is not empty, else S.
QString SurroundIfNotEmpty(const QString& Prefix, const QString& Suffix, const QString& S, bool Flag);
// A + Sep + B when both are non-empty, else A + B.
QString ConcatSep(const QString& Sep, const QString& A, const QString& B);
QString ConcatSep3(const QString& Sep, const QString& A, const QString& B, const QString& C);
// The non-empty items joined by Sep.
QString ConcatSepArray(const QString& Sep, const QStringList& Items);
// ConcatSep(" ", A, B).
QString ConcatBlank(const QString& A, const QString& B);
// S repeated Count times; empty for a Count of 0 or below.
QString RepeatStr(const QString& S, int Count);
// Ch put in front of S until it is Len long.
QString PadLeft(const QString& S, int Len, QChar Ch);
void PadLeftInPlace(QString& S, int Len, QChar Ch);
// S with every Ch doubled (exact), e.g. "&" in a window caption.
QString DoubleChar(const QString& S, QChar Ch);
// A when not empty, else B.
QString IfEmpty(const QString& A, const QString& B);
QString IfThenStr(bool Flag, const QString& A, const QString& B);
// "1" / "0".
QString BoolTo01(bool B);
int BoolToInt(bool B);

// ---- Removing parts -----------------------------------------------------------------

// Deletes the part of S at Index (1-based) when it equals Sub, ignoring case; tells
// whether it did.
bool RemoveAtIfMatches(QString& S, int Index, const QString& Sub);
// Removes Suffix from the end of S (ignoring case); an empty Suffix gives true.
bool RemoveSuffix(QString& S, const QString& Suffix);
// Removes Prefix from the start of S (ignoring case); an empty Prefix gives true.
bool RemovePrefix(QString& S, const QString& Prefix);
// Result := S without Suffix when it ends with it; tells whether it did.
bool WithoutSuffix(const QString& S, const QString& Suffix, QString& Result);
// Only the characters 0 to 9 of S, in order.
QString DigitsOnly(const QString& S);
// Runs of blanks shrunk to one, then one leading and one trailing blank dropped.
QString CollapseBlanks(const QString& S);
// S without any blank (code 32).
QString RemoveBlanks(const QString& S);
// S without the parts from Open to Close (both included); one level of nesting is seen:
// "a(b)z" gives "az", "a(b(x)d)e" gives "a(bd)e", "a(b" stays.
QString RemoveBracketed(const QString& S, QChar Open, QChar Close);

// ---- Replacing ----------------------------------------------------------------------

// Replaces up to MaxCount (0 or below: all) non-overlapping matches of OldPattern
// found from StartPos on by NewPattern; the rest of S keeps its case.
QString ReplaceTextEx(const QString& S, const QString& OldPattern, const QString& NewPattern, int MaxCount = -1,
                      bool IgnoreCase = false, int StartPos = 1);
// One left-to-right pass: at each position the first old pattern (in list order) that
// stands there is replaced by the new pattern of the same index; replacements are not
// scanned again. S unchanged when the lists are empty or differ in length. Never raises.
QString ReplaceMulti(const QString& S, const QStringList& OldPatterns, const QStringList& NewPatterns,
                     bool CaseSensitive);

// ---- Splitting and extracting -------------------------------------------------------

// Splits S at the first Delim (exact): true with the parts; else Left = S, Right empty.
bool SplitAt(const QString& S, QString& Left, QString& Right, const QString& Delim);
// Clears List and fills it with the parts of S between the Delims (exact); an empty S
// gives no part, a Delim at the very end adds no empty last part. Nothing happens when
// List is null.
void SplitToList(QStringList* List, const QString& S, QChar Delim);
// The text after the Count-th Delim from the end of S (a trailing Delim is ignored and
// dropped); the whole S without a trailing Delim when there are fewer Delims.
QString LastParts(const QString& S, QChar Delim, int Count);
// The text between StartMark (searched from FromPos; empty: the start of S) and the
// following EndMark, both searched ignoring case; Default when either is missing.
QString ExtractBetween(const QString& S, const QString& StartMark, const QString& EndMark,
                       const QString& Default = QString(), int FromPos = 1);
// The same; NextPos := the position just after EndMark, 0 when not found.
QString ExtractBetweenNext(const QString& S, const QString& StartMark, const QString& EndMark, const QString& Default,
                           int FromPos, int& NextPos);
// The same; StartPos := the position of StartMark (1 when it is empty, 0 when not found).
QString ExtractBetweenPos(const QString& S, const QString& StartMark, const QString& EndMark, const QString& Default,
                          int FromPos, int& StartPos, int& NextPos);
// The first run of digits and points starting with a digit ("Version 1.2.3 (Build 4)"
// gives "1.2.3"); empty when S has no digit.
QString ExtractVersionText(const QString& S);
// Pos := position of the first digit, Len := length of its run (with AllowMinus a "-"
// just before it is included); Pos -1 and Len 0 and false when S has no digit.
bool FindFirstNumber(const QString& S, int& Pos, int& Len, bool AllowMinus);
// S holds no blank and converts completely with TryStrToInt, after every thousands
// separator of the user's locale is removed when AllowThousandSep is set.
bool IsInteger(const QString& S, bool AllowThousandSep = false);
// IsInteger without separators, also handing out the value.
bool IsInteger(const QString& S, int& Value);
// The value of the number FindFirstNumber finds; Default when none or out of range.
int FirstIntegerInText(const QString& S, int Default, bool AllowMinus);
// S read as hexadecimal digits (up to 32 bits, "FFFFFFFF" is -1); raises EConvertError
// on an empty text or bad digits.
int HexStrToInt(const QString& S);
// The lines of Text as the platform's string list splits them: at CR, LF or CR LF; a
// final line break adds no empty line.
QStringList SplitTextLines(const QString& Text);
// The lines of Text (SplitTextLines) as a comma text.
QString LinesToCommaText(const QString& Text);
// The items of the comma text Value joined by CRLF, without a final CRLF.
QString CommaTextToLines(const QString& Value);
