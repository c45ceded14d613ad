#pragma once
// Objects that keep themselves in a section of a settings file, and the owning list of
// such objects that stores them as numbered sections.
//
// Numbered sections, the convention of the whole system: the items of a list are stored
// one per section, named by a prefix and the item's position counted from 1 (Tenant1,
// Tenant2, ... for the prefix "Tenant"), in decimal without leading zeros or gaps. The
// keys of a section are the item's own. One key belongs to the convention: "Class", the
// registered class name (RegisterRttiClass) of the object to create for the section; the
// list reads it and never writes it. Reading stops at the first missing number. Saving
// first erases every section named by the prefix (ignoring case) and a whole number
// (IsInteger), then writes the items from 1; other sections that start with the prefix
// (Tenants, TenantsUserMRU) stay.

#include "foundation/MirkForms.h"
#include "foundation/MirkIni.h"
#include "platform/ObjectList.h"

#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <typeinfo>

class TMirkPersistent : public TPersistent {
public:
    TMirkPersistent() = default;
    // Both empty in the base class.
    virtual void LoadFromIni(TCustomIniFile& Ini, const QString& Section);
    virtual void SaveToIni(TCustomIniFile& Ini, const QString& Section);
};

// Any callback that receives a sender and an object.
using TObjectEvent = std::function<void(TObject* Sender, TObject* AObject)>;
// Asked for every item before it is saved; Save false leaves the item out.
using TSaveItemToIniEvent = std::function<void(TObject* Sender, int ItemIndex, bool& Save)>;

namespace MirkPersistentDetail {
// The section name of the Number-th item.
QString NumberedSection(const QString& Prefix, int Number);
// Erases, from the last section to the first, every section of Ini named by Prefix and
// a whole number.
void EraseNumberedSections(TMirkIni& Ini, const QString& Prefix);
// The class name of Object without namespace qualifiers, as classes are registered.
QString PlainClassName(const TObject& Object);
// ClassName itself when a class is registered under it; Exception "Call
// RegisterClass(<name>) first!" when there is none of that name.
const QString& RegisteredClass(const QString& ClassName);
// Exception "Ungültige Typumwandlung": a created object is not of the list's item class.
[[noreturn]] void RaiseInvalidCast();
}  // namespace MirkPersistentDetail

template <class T>
class TMirkObjectList : public TObjectList<T> {
    static_assert(std::is_base_of_v<TMirkPersistent, T>, "the items must be persistent objects");

public:
    explicit TMirkObjectList(bool AOwnsObjects = true) : TObjectList<T>(AOwnsObjects) {}
    // Frees the owned items while holding the lock.
    ~TMirkObjectList() override
    {
        LockList();
        this->Clear();
        UnlockList();
    }

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& Value) { FFileName = Value; }
    bool LockEnabled() const { return FLockEnabled; }
    // Must not change between a LockList and its UnlockList.
    void SetLockEnabled(bool Value) { FLockEnabled = Value; }

    TObjectEvent OnCreateItem;     // every item the list creates, before it is added
    TObjectEvent OnAfterLoadItem;  // after an item has loaded itself
    TSaveItemToIniEvent OnSaveItemToIni;

    // A new T by its parameterless constructor, passed to OnCreateItem; not added.
    T* CreateItem()
    {
        auto item = std::make_unique<T>();
        if (OnCreateItem)
            OnCreateItem(this, item.get());
        return item.release();
    }
    // A new object of the class registered under AClass (CreateObjectByRtti); no event.
    // Exception "Ungültige Typumwandlung" when that class is no T.
    T* CreateItem(const QString& AClass) { return AsItem(CreateObjectByRtti(AClass)); }

    // With LockEnabled the list's re-entrant lock; otherwise nothing. No operation of the
    // list locks by itself except the destructor.
    void LockList()
    {
        if (FLockEnabled)
            FLock.lock();
    }
    void UnlockList()
    {
        if (FLockEnabled)
            FLock.unlock();
    }

    // Only from a list of the same item class (itself excepted): its items, copied into
    // new objects of their own classes, its FileName and OnCreateItem. Anything else is
    // ignored.
    virtual void Assign(const TObject* Source)
    {
        const auto* source = dynamic_cast<const TMirkObjectList<T>*>(Source);
        if (!source || source == this)
            return;
        this->Clear();
        FFileName = source->FFileName;
        OnCreateItem = source->OnCreateItem;
        for (const T* sourceItem : *source) {
            // An item of the list's own class needs no registration to be copied.
            std::unique_ptr<T> item(typeid(*sourceItem) == typeid(T)
                                        ? new T()
                                        : CreateItem(MirkPersistentDetail::PlainClassName(*sourceItem)));
            if (OnCreateItem)
                OnCreateItem(this, item.get());
            item->Assign(sourceItem);
            this->Add(item.release());
        }
    }

    // Clears the list, then AddFromIni.
    virtual void LoadFromIni(TMirkIni& Ini, const QString& SectionPrefix)
    {
        this->Clear();
        AddFromIni(Ini, SectionPrefix);
    }
    virtual void LoadFromIni(const QString& IniFileName, const QString& SectionPrefix, TMirkIniFormat Format)
    {
        this->Clear();
        AddFromIni(IniFileName, SectionPrefix, Format);
    }
    // Erases the numbered sections of SectionPrefix and writes the items from 1; an item
    // that OnSaveItemToIni leaves out leaves no gap.
    virtual void SaveToIni(TMirkIni& Ini, const QString& SectionPrefix)
    {
        MirkPersistentDetail::EraseNumberedSections(Ini, SectionPrefix);
        int n = 0;
        for (int i = 0; i < this->Count(); ++i) {
            bool save = true;
            if (OnSaveItemToIni)
                OnSaveItemToIni(this, i, save);
            if (save)
                this->Items(i)->SaveToIni(Ini, MirkPersistentDetail::NumberedSection(SectionPrefix, ++n));
        }
    }
    // Opens the settings file IniFileName (FileName when empty) in Format, saves into it
    // and frees it, which writes it to disk.
    virtual void SaveToIni(const QString& IniFileName, const QString& SectionPrefix, TMirkIniFormat Format)
    {
        TMirkIni ini(IniFileName.isEmpty() ? FFileName : IniFileName, Format);
        SaveToIni(ini, SectionPrefix);
    }

    // Appends the items of the numbered sections SectionPrefix1, SectionPrefix2, ... up
    // to the first missing one; true when at least one section was read. An item whose
    // own loading fails stays in the list and the error travels on.
    bool AddFromIni(TMirkIni& Ini, const QString& SectionPrefix)
    {
        bool found = false;
        for (int i = 1;; ++i) {
            const QString section = MirkPersistentDetail::NumberedSection(SectionPrefix, i);
            if (!Ini.SectionExists(section))
                return found;
            found = true;
            const QString className = Ini.ReadString(section, QStringLiteral("Class"), QString());
            std::unique_ptr<T> item(className.isEmpty() ? new T()
                                                        : CreateItem(MirkPersistentDetail::RegisteredClass(className)));
            if (OnCreateItem)
                OnCreateItem(this, item.get());
            T* added = item.get();
            this->Add(item.release());
            added->LoadFromIni(Ini, section);
            if (OnAfterLoadItem)
                OnAfterLoadItem(this, added);
        }
    }
    // The same on the settings file IniFileName (FileName when empty) in Format.
    bool AddFromIni(const QString& IniFileName, const QString& SectionPrefix, TMirkIniFormat Format)
    {
        TMirkIni ini(IniFileName.isEmpty() ? FFileName : IniFileName, Format);
        return AddFromIni(ini, SectionPrefix);
    }

private:
    static T* AsItem(std::unique_ptr<TObject> Object)
    {
        T* item = dynamic_cast<T*>(Object.get());
        if (!item)
            MirkPersistentDetail::RaiseInvalidCast();
        Object.release();
        return item;
    }

    QString FFileName;
    bool FLockEnabled = false;
    std::recursive_mutex FLock;
};
