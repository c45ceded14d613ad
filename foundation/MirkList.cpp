/*
 * Implements the boxed text and number values, the integer list and the string list declared in
 * the header. An integer list keeps its values in one vector, and FSorted is only a flag: changes
 * that can break the order clear it, Sort sets it, and NextFreeValue refuses to run without it
 * because it binary-searches the vector. Each path that adds a range or pads up to a far index
 * first asks CheckGrowth, counting in 64 bits, so bounds near the int limits neither overflow nor
 * allocate millions of values. The missing-number searches work on a sorted copy without repeats,
 * so the list itself may be in any order.
 */
#include "foundation/MirkList.h"

#include "foundation/MirkStrings.h"

#include <QLocale>
#include <QRandomGenerator>

#include <algorithm>
#include <climits>

namespace {
// Bob Jenkins' lookup3 "hashlittle", reading the bytes in little-endian order.
quint32 Rot(quint32 x, int k)
{
    // Callers pass only shift counts between 4 and 25, so neither shift here reaches 32.
    return (x << k) | (x >> (32 - k));
}

void Mix(quint32& a, quint32& b, quint32& c)
{
    a -= c;
    a ^= Rot(c, 4);
    c += b;
    b -= a;
    b ^= Rot(a, 6);
    a += c;
    c -= b;
    c ^= Rot(b, 8);
    b += a;
    a -= c;
    a ^= Rot(c, 16);
    c += b;
    b -= a;
    b ^= Rot(a, 19);
    a += c;
    c -= b;
    c ^= Rot(b, 4);
    b += a;
}

void Final(quint32& a, quint32& b, quint32& c)
{
    c ^= b;
    c -= Rot(b, 14);
    a ^= c;
    a -= Rot(c, 11);
    b ^= a;
    b -= Rot(a, 25);
    c ^= b;
    c -= Rot(b, 16);
    a ^= c;
    a -= Rot(c, 4);
    b ^= a;
    b -= Rot(a, 14);
    c ^= b;
    c -= Rot(b, 24);
}

quint32 HashLittle(const unsigned char* k, size_t length, quint32 initval)
{
    quint32 a = 0xdeadbeef + quint32(length) + initval;
    quint32 b = a;
    quint32 c = a;
    // Builds a word from up to n bytes with the first byte lowest, so the result does not depend
    // on the host's byte order, and reads no byte past the n given.
    auto word = [](const unsigned char* p, size_t n) {
        quint32 w = 0;
        for (size_t i = 0; i < n; ++i)
            w |= quint32(p[i]) << (8 * i);
        return w;
    };
    // The test is > 12 rather than >= 12, so a final full block of exactly 12 bytes still goes
    // through the tail and Final instead of Mix.
    while (length > 12) {
        a += word(k, 4);
        b += word(k + 4, 4);
        c += word(k + 8, 4);
        Mix(a, b, c);
        length -= 12;
        k += 12;
    }
    // Only an empty input reaches this, and it returns the seeded c without any mixing.
    if (length == 0)
        return c;
    // The tail reads just the bytes that remain. For 7 bytes, a takes bytes 0 to 3, b takes bytes
    // 4 to 6, and c gets nothing.
    a += word(k, qMin<size_t>(length, 4));
    if (length > 4)
        b += word(k + 4, qMin<size_t>(length - 4, 4));
    if (length > 8)
        c += word(k + 8, length - 8);
    Final(a, b, c);
    return c;
}

// The values in ascending order without repeats.
std::vector<int> SortedUnique(std::vector<int> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}
}  // namespace

// ---- TString, TInteger ----------------------------------------------------------------

TString::TString(int value) : FValue(QString::number(value)) {}

void TString::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TString*>(source)) {
        FValue = other->FValue;
        return;
    }
    TPersistent::Assign(source);
}

int TString::GetHashCode() const
{
    // The length is given in bytes, two per UTF-16 code unit.
    return int(HashLittle(reinterpret_cast<const unsigned char*>(FValue.utf16()), size_t(FValue.size()) * 2, 0));
}

void TInteger::Assign(const TPersistent* source)
{
    if (const auto* other = dynamic_cast<const TInteger*>(source)) {
        FValue = other->FValue;
        return;
    }
    TPersistent::Assign(source);
}

// ---- TIntegerList ---------------------------------------------------------------------

TIntegerList::TIntegerList(int Min, int Max)
{
    if (Max < Min)
        return;
    // The count is computed in 64 bits: for Min = INT_MIN and Max = INT_MAX it is 2^32, which
    // CheckGrowth rejects instead of wrapping.
    CheckGrowth(qint64(Max) - Min + 1, QStringLiteral("%1-%2").arg(Min).arg(Max));
    FValues.reserve(size_t(qint64(Max) - Min + 1));
    // The counter is qint64 so that the loop still ends when Max is INT_MAX.
    for (qint64 value = Min; value <= Max; ++value)
        FValues.push_back(int(value));
}

void TIntegerList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
}

void TIntegerList::CheckGrowth(qint64 Added, const QString& Range) const
{
    // Count() already includes any values added earlier in the same call, so FromString limits the
    // whole list and not each range alone. The limit in the text is written with German digit
    // grouping.
    if (Count() + Added > MaxIntegerListCount)
        throw EConvertError(QStringLiteral("Der Zahlenbereich \"%1\" ist zu groß: Eine Zahlenliste darf höchstens "
                                           "%2 Zahlen enthalten.")
                                .arg(Range, QLocale(QLocale::German).toString(MaxIntegerListCount)));
}

void TIntegerList::SetSorted(bool Value)
{
    if (Value)
        Sort();
    else
        FSorted = false;
}

int TIntegerList::Add(int Value)
{
    FValues.push_back(Value);
    FSorted = false;
    return Count() - 1;
}

int TIntegerList::AddUniqueValue(int Value)
{
    return IndexOf(Value) >= 0 ? -1 : Add(Value);
}

void TIntegerList::Insert(int Index, int Value)
{
    if (Index < 0 || Index > Count())
        RaiseListIndexError(Index);
    FValues.insert(FValues.begin() + Index, Value);
    FSorted = false;
}

bool TIntegerList::GetValue(int Index, int& Value) const
{
    if (Index < 0 || Index >= Count())
        return false;
    Value = FValues[size_t(Index)];
    return true;
}

int TIntegerList::GetValue(int Index) const
{
    CheckIndex(Index);
    return FValues[size_t(Index)];
}

int TIntegerList::GetValueDef(int Index, int Default) const
{
    // GetValue writes only on success, so value keeps Default when Index is outside.
    int value = Default;
    return GetValue(Index, value) ? value : Default;
}

bool TIntegerList::GetValueRandomUnique(int& Value)
{
    if (FValues.empty())
        return false;
    // bounded(Count()) yields an index from 0 to Count() - 1. Removing the drawn value makes
    // repeated calls draw without repeats until the list is empty.
    const int index = int(QRandomGenerator::global()->bounded(Count()));
    Value = FValues[size_t(index)];
    Delete(index);
    return true;
}

bool TIntegerList::SetValue(int Index, int Value)
{
    if (Index < 0 || Index >= Count())
        return false;
    FValues[size_t(Index)] = Value;
    FSorted = false;
    return true;
}

bool TIntegerList::SetValueAdd(int Index, int Value)
{
    if (SetValue(Index, Value))
        return true;
    // Index == Count() skips the padding, and Add puts Value at exactly Index. For Count() 2 and
    // Index 5, zeros fill indexes 2 to 4 and Value lands at 5; CheckGrowth counts those 4 new
    // values.
    if (Index > Count()) {
        CheckGrowth(qint64(Index) - Count() + 1, QStringLiteral("%1-%2").arg(Count()).arg(Index));
        FValues.resize(size_t(Index), 0);
    }
    Add(Value);
    return false;
}

int TIntegerList::IncValue(int Index)
{
    // Adding in 64 bits lets INT_MAX + 1 be detected before anything is stored.
    const qint64 value = qint64(GetValueDef(Index, 0)) + 1;
    if (value > INT_MAX)
        RaiseIntOverflow();
    SetValueAdd(Index, int(value));
    return int(value);
}

int TIntegerList::IndexOf(int Value) const
{
    return IndexOf(Value, 1);
}

int TIntegerList::IndexOf(int Value, int Occurrence) const
{
    if (Occurrence < 1)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (FValues[size_t(i)] == Value && --Occurrence == 0)
            return i;
    return -1;
}

int TIntegerList::CountValue(int Value, int& LastIndex) const
{
    int count = 0;
    LastIndex = -1;
    for (int i = 0; i < Count(); ++i) {
        if (FValues[size_t(i)] == Value) {
            ++count;
            LastIndex = i;
        }
    }
    return count;
}

void TIntegerList::Delete(int Index)
{
    CheckIndex(Index);
    // Removing a value keeps ascending order, so FSorted is left as it was.
    FValues.erase(FValues.begin() + Index);
}

bool TIntegerList::DeleteValue(int Value)
{
    const int index = IndexOf(Value);
    if (index < 0)
        return false;
    Delete(index);
    return true;
}

void TIntegerList::Exchange(int Index1, int Index2)
{
    CheckIndex(Index1);
    CheckIndex(Index2);
    std::swap(FValues[size_t(Index1)], FValues[size_t(Index2)]);
    FSorted = false;
}

void TIntegerList::Move(int CurIndex, int NewIndex)
{
    if (CurIndex == NewIndex)
        return;
    // CurIndex is checked by GetValue in the next line. NewIndex is an index in the list after the
    // removal; [a,b,c] with Move(0, 2) gives [b,c,a].
    CheckIndex(NewIndex);
    const int value = GetValue(CurIndex);
    FValues.erase(FValues.begin() + CurIndex);
    FValues.insert(FValues.begin() + NewIndex, value);
    FSorted = false;
}

void TIntegerList::Sort()
{
    // The flag is trusted, so this stays correct only while every change that can break the order
    // clears it.
    if (FSorted)
        return;
    std::sort(FValues.begin(), FValues.end());
    FSorted = true;
}

void TIntegerList::Assign(const TObject* Source)
{
    const auto* other = dynamic_cast<const TIntegerList*>(Source);
    // Assigning a list to itself is a no-op.
    if (!other || other == this)
        return;
    FValues = other->FValues;
    FSorted = other->FSorted;
}

bool TIntegerList::Equals(const TObject* Obj) const
{
    const auto* other = dynamic_cast<const TIntegerList*>(Obj);
    // The sorted flag takes no part in the comparison.
    return other && other->FValues == FValues;
}

QString TIntegerList::ToString() const
{
    QString text;
    for (const int value : FValues) {
        if (!text.isEmpty())
            text += u',';
        text += QString::number(value);
    }
    return text;
}

void TIntegerList::FromString(const QString& S, int Default, bool IgnoreIllegal)
{
    Clear();
    // Clear keeps the flag, so it is cleared here explicitly.
    FSorted = false;
    const QStringList items = S.split(u',');
    for (qsizetype k = 0; k < items.size(); ++k) {
        const QString& item = items[k];
        // Only the last item may be empty and skipped. An empty S gives one empty item and an
        // empty list; an empty middle item in "1,,2" is illegal.
        if (k == items.size() - 1 && item.isEmpty())
            break;
        int value = 0;
        // Only the first dash splits the item, so a leading minus sign leaves an empty lower
        // bound.
        const qsizetype dash = item.indexOf(u'-');
        if (dash >= 0) {
            int lower = 0;
            int upper = 0;
            if (IsInteger(item.left(dash), lower) && IsInteger(item.mid(dash + 1), upper)) {
                if (upper >= lower) {
                    CheckGrowth(qint64(upper) - lower + 1, item);
                    for (qint64 v = lower; v <= upper; ++v)
                        FValues.push_back(int(v));
                }
                // A reversed range such as "5-3" adds nothing and does not count as illegal. A
                // dashed item whose halves are not both whole numbers falls through to the illegal
                // case below.
                continue;
            }
        } else if (IsInteger(item, value)) {
            FValues.push_back(value);
            continue;
        }
        if (!IgnoreIllegal)
            FValues.push_back(Default);
    }
}

void TIntegerList::FromStringList(const QStringList& Strings, int Default, bool IgnoreIllegal)
{
    // Unlike FromString, this does not clear the list first, so lines are appended to the values
    // already there.
    FSorted = false;
    for (const QString& line : Strings) {
        int value = 0;
        if (IsInteger(line, value))
            FValues.push_back(value);
        else if (!IgnoreIllegal)
            FValues.push_back(Default);
    }
}

bool TIntegerList::MinValue(int& Minimum) const
{
    if (FValues.empty())
        return false;
    Minimum = *std::min_element(FValues.begin(), FValues.end());
    return true;
}

bool TIntegerList::MaxValue(int& Maximum) const
{
    if (FValues.empty())
        return false;
    Maximum = *std::max_element(FValues.begin(), FValues.end());
    return true;
}

int TIntegerList::MaxValueDef(int Default) const
{
    int maximum = Default;
    return MaxValue(maximum) ? maximum : Default;
}

bool TIntegerList::NextValue(int CmpValue, int& Next) const
{
    bool found = false;
    for (const int value : FValues) {
        // A linear scan, so the list needs no order. Next is written only when a candidate is
        // found.
        if (value > CmpValue && (!found || value < Next)) {
            Next = value;
            found = true;
        }
    }
    return found;
}

bool TIntegerList::NextFreeValue(int Start, int& Next) const
{
    if (!FSorted)
        throw Exception(QStringLiteral("TIntegerList must be sorted."));
    if (Start == INT_MAX)
        RaiseIntOverflow();
    int candidate = Start + 1;
    // In the sorted vector, the entries from candidate upward are walked while they stay at or
    // below candidate. For 1,2,2,3,5 and Start 0, candidate rises to 4 and the scan stops at 5.
    auto it = std::lower_bound(FValues.begin(), FValues.end(), candidate);
    for (; it != FValues.end() && *it <= candidate; ++it) {
        if (*it != candidate)
            continue;  // a repeat of the value just passed
        if (candidate == INT_MAX)
            RaiseIntOverflow();
        ++candidate;
    }
    Next = candidate;
    return true;
}

void TIntegerList::MissingBounds(int& First, int& Last, bool MinAsFirst, bool MaxAsLast) const
{
    // MinValue and MaxValue leave the bound untouched on an empty list, so the given First and
    // Last then stay in force.
    if (MinAsFirst)
        MinValue(First);
    if (MaxAsLast)
        MaxValue(Last);
}

bool TIntegerList::FindMissingNumbers(int First, int Last, bool MinAsFirst, bool MaxAsLast, TIntegerList& Dest) const
{
    MissingBounds(First, Last, MinAsFirst, MaxAsLast);
    const std::vector<int> present = SortedUnique(FValues);
    Dest.Clear();
    // Dest receives ascending values but is not flagged sorted; call Sort to set the flag.
    Dest.FSorted = false;
    if (Last < First)
        return false;
    const auto from = std::lower_bound(present.begin(), present.end(), First);
    const auto to = std::upper_bound(present.begin(), present.end(), Last);
    // The missing count is the range size minus the distinct present values inside it; to - from
    // counts those values. Dest's Count() is 0 here after Clear.
    Dest.CheckGrowth(qint64(Last) - First + 1 - (to - from), QStringLiteral("%1-%2").arg(First).arg(Last));
    auto it = from;
    // A single merge walk over the range and the present values inside it. The number is qint64 so
    // that Last == INT_MAX still ends the loop.
    for (qint64 number = First; number <= Last; ++number) {
        if (it != to && *it == number)
            ++it;
        else
            Dest.FValues.push_back(int(number));
    }
    return !Dest.FValues.empty();
}

bool TIntegerList::GetFirstMissingNumber(int First, int Last, bool MinAsFirst, bool MaxAsLast, int& Number) const
{
    MissingBounds(First, Last, MinAsFirst, MaxAsLast);
    if (Last < First)
        return false;
    const std::vector<int> present = SortedUnique(FValues);
    qint64 candidate = First;
    // Counts up through consecutive present values starting at First. For present 3,4,5,8 and
    // First 3, the result is 6, or false when Last is 5.
    for (auto it = std::lower_bound(present.begin(), present.end(), First); it != present.end() && *it == candidate;
         ++it)
        ++candidate;
    if (candidate > Last)
        return false;
    Number = int(candidate);
    return true;
}

void TIntegerList::GetConnectedNumbers(QStringList& Strings) const
{
    Strings.clear();
    if (FValues.empty())
        RaiseListIndexError(0);
    size_t start = 0;
    // Running i up to size() flushes the final run. The qint64 sum stops INT_MAX + 1 from wrapping
    // into a false match. For 5,6,7,9 the output is "5-7 (3)" then "9".
    for (size_t i = 1; i <= FValues.size(); ++i) {
        if (i < FValues.size() && qint64(FValues[i]) == qint64(FValues[i - 1]) + 1)
            continue;
        const size_t length = i - start;
        if (length == 1)
            Strings.append(QString::number(FValues[start]));
        else
            Strings.append(QStringLiteral("%1-%2 (%3)").arg(FValues[start]).arg(FValues[i - 1]).arg(length));
        start = i;
    }
}

// ---- TStringList ----------------------------------------------------------------------

void TStringList::CheckIndex(int Index) const
{
    if (Index < 0 || Index >= Count())
        RaiseListIndexError(Index);
}

const QString& TStringList::Strings(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].Text;
}

TObject* TStringList::Objects(int Index) const
{
    CheckIndex(Index);
    return FItems[size_t(Index)].Object;
}

int TStringList::AddObject(const QString& Text, TObject* Object)
{
    FItems.push_back({Text, Object});
    return Count() - 1;
}

void TStringList::Delete(int Index)
{
    CheckIndex(Index);
    FItems.erase(FItems.begin() + Index);
}

int TStringList::IndexOf(const QString& Text) const
{
    for (int i = 0; i < Count(); ++i) {
        const QString& item = FItems[size_t(i)].Text;
        // The case-insensitive path uses SameText from MirkStrings.
        if (FCaseSensitive ? item == Text : SameText(item, Text))
            return i;
    }
    return -1;
}

// ---- String-list objects --------------------------------------------------------------

bool GetStringObjValue(const TStringList& Strings, int Index, QString& Value)
{
    // Value is cleared first, so it is empty on every false return.
    Value.clear();
    if (Index < 0 || Index >= Strings.Count())
        return false;
    const auto* boxed = dynamic_cast<const TString*>(Strings.Objects(Index));
    if (!boxed)
        return false;
    Value = boxed->Value();
    return true;
}

bool FindStringObjValue(const TStringList& Strings, const QString& Item, QString& Value)
{
    // IndexOf returns -1 when nothing matches, and GetStringObjValue turns that into false.
    return GetStringObjValue(Strings, Strings.IndexOf(Item), Value);
}

QString GetStringObjValueDef(const TStringList& Strings, const QString& Item, const QString& Default)
{
    QString value;
    return FindStringObjValue(Strings, Item, value) ? value : Default;
}
