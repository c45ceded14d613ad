#pragma once
// Boxed values and integer lists: TString and TInteger box one text or number so it
// can hang on a string-list item; TIntegerList is a list of integers with a sorted flag,
// the system's comma text form with ranges, and searches for missing, next and free
// numbers.
//
// The integer-list text form: written as the values in list order joined by "," (no
// blanks, no ranges: "1,3,5,6,7"); read item by item between the commas, where an item
// with a "-" is a range "lower-upper" of two whole numbers added ascending (nothing when
// upper < lower), any other whole number is added, and an illegal item adds the default
// or nothing. An empty last item is skipped, so "1,2," reads as 1, 2. A negative number
// such as "-2" reads as a range with an empty lower bound and is illegal.

#include "platform/Classes.h"

#include <QString>
#include <QStringList>

#include <vector>

class TString : public TPersistent {
public:
    TString() = default;
    explicit TString(const QString& value) : FValue(value) {}
    explicit TString(int value);
    TString(const TString& other) = default;
    TString& operator=(const TString& other) = default;

    const QString& Value() const { return FValue; }
    void SetValue(const QString& value) { FValue = value; }

    // From a TString the value; from anything else the base class's refusal.
    void Assign(const TPersistent* source) override;
    // Bob Jenkins' lookup3 hash (little-endian) of the value's UTF-16 bytes, initial value 0.
    int GetHashCode() const;

private:
    QString FValue;
};

class TInteger : public TPersistent {
public:
    TInteger() = default;
    explicit TInteger(int value) : FValue(value) {}
    TInteger(const TInteger& other) = default;
    TInteger& operator=(const TInteger& other) = default;

    int Value() const { return FValue; }
    void SetValue(int value) { FValue = value; }

    void Assign(const TPersistent* source) override;

private:
    int FValue = 0;
};

// Indexes count from 0; an index outside the list raises EListError where no result
// tells of it. The sorted flag is a promise set by Sort (or by Assign from a sorted list)
// and cleared by every change that can break the order; Delete, DeleteValue and Clear
// keep it.
//
// No list grows beyond MaxIntegerListCount values through a range (FromString, the
// range constructor, FindMissingNumbers) or a far index (SetValueAdd, IncValue): such a
// request raises EConvertError with a German text instead of exhausting the memory.
class TIntegerList : public TObject {
public:
    static constexpr int MaxIntegerListCount = 1000000;

    TIntegerList() = default;
    // Min, Min + 1, ..., Max (nothing when Max < Min); not flagged sorted.
    TIntegerList(int Min, int Max);

    int Count() const { return int(FValues.size()); }
    bool Sorted() const { return FSorted; }
    // True sorts; false only clears the flag.
    void SetSorted(bool Value);

    // Appends; returns the new index.
    int Add(int Value);
    // Appends when Value is not yet there and returns its index; else -1.
    int AddUniqueValue(int Value);
    // Index from 0 to Count.
    void Insert(int Index, int Value);

    bool GetValue(int Index, int& Value) const;
    int GetValue(int Index) const;
    int GetValueDef(int Index, int Default) const;
    // Removes a value at a random index; false for an empty list.
    bool GetValueRandomUnique(int& Value);
    // False when Index is outside; else replaces the value.
    bool SetValue(int Index, int Value);
    // True when Index was inside and the value replaced. Otherwise appends Value (after
    // zeros up to Index - 1 when Index lies beyond the end) and returns false.
    bool SetValueAdd(int Index, int Value);
    // The value at Index (0 when outside) plus 1, stored with SetValueAdd; returns it.
    int IncValue(int Index);

    int IndexOf(int Value) const;
    // The index of the Occurrence-th match counted from 1; -1 when there are fewer.
    int IndexOf(int Value, int Occurrence) const;
    // The number of matches; LastIndex := the last one's index, -1 when none.
    int CountValue(int Value, int& LastIndex) const;

    void Delete(int Index);
    // Removes the first match; true when there was one.
    bool DeleteValue(int Value);
    void Exchange(int Index1, int Index2);
    void Move(int CurIndex, int NewIndex);
    void Clear() { FValues.clear(); }
    // Ascending, in place; then flagged sorted. Nothing when already flagged.
    void Sort();

    // From a TIntegerList: its values in order and its sorted flag; other sources are ignored.
    void Assign(const TObject* Source);
    // Obj is a TIntegerList with the same values in the same order.
    bool Equals(const TObject* Obj) const;

    QString ToString() const;
    // Clears, then reads S (see the text form above).
    void FromString(const QString& S, int Default, bool IgnoreIllegal);
    // Appends each line that is a whole number; other lines add Default unless
    // IgnoreIllegal. No ranges.
    void FromStringList(const QStringList& Strings, int Default, bool IgnoreIllegal);

    bool MinValue(int& Minimum) const;
    bool MaxValue(int& Maximum) const;
    int MaxValueDef(int Default) const;
    // The smallest value greater than CmpValue; false when there is none.
    bool NextValue(int CmpValue, int& Next) const;
    // The smallest number above Start that the list does not hold. The list must be
    // flagged sorted (else Exception "TIntegerList must be sorted."); a result beyond
    // the 32-bit range raises EIntOverflow.
    bool NextFreeValue(int Start, int& Next) const;
    // Clears Dest and fills it ascending with the numbers from First to Last that the
    // list does not hold (MinAsFirst/MaxAsLast: the list's minimum/maximum replaces the
    // bound, when the list is not empty); true when Dest is not empty.
    bool FindMissingNumbers(int First, int Last, bool MinAsFirst, bool MaxAsLast, TIntegerList& Dest) const;
    // The smallest such number; false when Last < First or none is missing.
    bool GetFirstMissingNumber(int First, int Last, bool MinAsFirst, bool MaxAsLast, int& Number) const;
    // Clears Strings and adds one line per run of consecutive values in list order:
    // "7" for a single value, "5-7 (3)" for a longer run. An empty list raises EListError.
    void GetConnectedNumbers(QStringList& Strings) const;

private:
    void CheckIndex(int Index) const;
    // Raises when adding Added values (for the text Range) would pass the size limit.
    void CheckGrowth(qint64 Added, const QString& Range) const;
    // The bounds FindMissingNumbers and GetFirstMissingNumber work on.
    void MissingBounds(int& First, int& Last, bool MinAsFirst, bool MaxAsLast) const;

    std::vector<int> FValues;
    bool FSorted = false;
};

// A list of texts each of which may carry an object (a TString, say). The objects are
// not owned: whoever hangs them on the items frees them. IndexOf ignores case unless
// CaseSensitive is set.
class TStringList {
public:
    int Count() const { return int(FItems.size()); }
    // Index must be inside the list (else EListError).
    const QString& Strings(int Index) const;
    TObject* Objects(int Index) const;

    int Add(const QString& Text) { return AddObject(Text, nullptr); }
    int AddObject(const QString& Text, TObject* Object);
    void Delete(int Index);
    void Clear() { FItems.clear(); }

    bool CaseSensitive() const { return FCaseSensitive; }
    void SetCaseSensitive(bool Value) { FCaseSensitive = Value; }
    // The first item equal to Text by the list's comparison; -1 when none.
    int IndexOf(const QString& Text) const;

private:
    struct TItem {
        QString Text;
        TObject* Object;
    };
    void CheckIndex(int Index) const;

    std::vector<TItem> FItems;
    bool FCaseSensitive = false;
};

// Value := the value of the TString hung on item Index; false (Value empty) when Index
// is outside or the item carries no TString.
bool GetStringObjValue(const TStringList& Strings, int Index, QString& Value);
// The same for the first item equal to Item.
bool FindStringObjValue(const TStringList& Strings, const QString& Item, QString& Value);
// The value FindStringObjValue finds, else Default.
QString GetStringObjValueDef(const TStringList& Strings, const QString& Item, const QString& Default);
