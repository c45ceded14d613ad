#pragma once
// The run-time library's generic object list: ordered and indexed pointers to objects
// of T, which it frees when it owns them. Every item that enters or leaves the list
// passes Notify, which frees a removed item of an owning list.

#include "platform/Classes.h"

#include <algorithm>
#include <functional>
#include <vector>

enum class TCollectionNotification { cnAdded, cnRemoved, cnExtracted };

template <class T>
class TObjectList : public TObject {
public:
    using const_iterator = typename std::vector<T*>::const_iterator;

    explicit TObjectList(bool AOwnsObjects = true) : FOwnsObjects(AOwnsObjects) {}
    ~TObjectList() override { Clear(); }
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;

    bool OwnsObjects() const { return FOwnsObjects; }
    void SetOwnsObjects(bool Value) { FOwnsObjects = Value; }

    int Count() const { return int(FItems.size()); }
    bool IsEmpty() const { return FItems.empty(); }
    // Index must lie inside the list (else EListError).
    T* Items(int Index) const
    {
        CheckIndex(Index);
        return FItems[size_t(Index)];
    }
    T* operator[](int Index) const { return Items(Index); }
    T* First() const { return Items(0); }
    T* Last() const { return Items(Count() - 1); }
    const_iterator begin() const { return FItems.begin(); }
    const_iterator end() const { return FItems.end(); }

    // Appends Item and returns its index.
    int Add(T* Item)
    {
        FItems.push_back(Item);
        Notify(Item, TCollectionNotification::cnAdded);
        return Count() - 1;
    }
    // Index from 0 to Count.
    void Insert(int Index, T* Item)
    {
        if (Index < 0 || Index > Count())
            RaiseListIndexError(Index);
        FItems.insert(FItems.begin() + Index, Item);
        Notify(Item, TCollectionNotification::cnAdded);
    }
    // Takes the item out (freeing it when the list owns it).
    void Delete(int Index)
    {
        T* item = Items(Index);
        FItems.erase(FItems.begin() + Index);
        Notify(item, TCollectionNotification::cnRemoved);
    }
    // Deletes the first occurrence of Item; its former index, -1 when it was not there.
    int Remove(const T* Item)
    {
        const int index = IndexOf(Item);
        if (index >= 0)
            Delete(index);
        return index;
    }
    // Takes the first occurrence of Item out without freeing it; nullptr when absent.
    T* Extract(const T* Item)
    {
        const int index = IndexOf(Item);
        if (index < 0)
            return nullptr;
        T* item = FItems[size_t(index)];
        FItems.erase(FItems.begin() + index);
        Notify(item, TCollectionNotification::cnExtracted);
        return item;
    }
    int IndexOf(const T* Item) const
    {
        const auto it = std::find(FItems.begin(), FItems.end(), Item);
        return it == FItems.end() ? -1 : int(it - FItems.begin());
    }
    // Removes every item, from the first to the last.
    void Clear()
    {
        std::vector<T*> items;
        items.swap(FItems);
        for (T* item : items)
            Notify(item, TCollectionNotification::cnRemoved);
    }
    void Exchange(int Index1, int Index2)
    {
        CheckIndex(Index1);
        CheckIndex(Index2);
        std::swap(FItems[size_t(Index1)], FItems[size_t(Index2)]);
    }
    void Move(int CurIndex, int NewIndex)
    {
        CheckIndex(CurIndex);
        CheckIndex(NewIndex);
        T* item = FItems[size_t(CurIndex)];
        FItems.erase(FItems.begin() + CurIndex);
        FItems.insert(FItems.begin() + NewIndex, item);
    }
    // Orders the items by Compare (negative, 0, positive); equal items keep their order.
    void Sort(const std::function<int(const T*, const T*)>& Compare)
    {
        std::stable_sort(FItems.begin(), FItems.end(), [&](const T* a, const T* b) { return Compare(a, b) < 0; });
    }

protected:
    virtual void Notify(T* Item, TCollectionNotification Action)
    {
        if (FOwnsObjects && Action == TCollectionNotification::cnRemoved)
            delete Item;
    }

private:
    void CheckIndex(int Index) const
    {
        if (Index < 0 || Index >= Count())
            RaiseListIndexError(Index);
    }

    std::vector<T*> FItems;
    bool FOwnsObjects;
};
