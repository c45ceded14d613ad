/*
 * Tests how TMirkObjectList stores its items in numbered sections, given a prefix such as Item.
 * Loading reads Item1, Item2 and so on, and stops at the first missing number. Saving renumbers
 * the items from 1 and erases the other numbered sections of that prefix. The fixture registers
 * two RTTI classes once per suite, and each test gets its own TTestDir and a TTestRegistryRoots
 * built on it. The parameterised suite runs the load/save round trip on four back ends. TItem and
 * its descendant keep a name and can force a load failure, so the tests can watch events, Class
 * lookup, Assign, file name fallback and the list lock.
 */
#include "foundation/MirkPersistent.h"

#include "platform/Registry.h"
#include "platform/Rtti.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestRegistry.h"

#include <QFile>
#include <gtest/gtest.h>

#include <ostream>
#include <thread>

namespace {
// An item that keeps its name; an empty name in a section makes loading fail.
class TItem : public TMirkPersistent {
public:
    // The only persisted state. Assign, LoadFromIni and SaveToIni all go through it.
    QString Name;

    // The dynamic_cast also accepts TSpecialItem, so a descendant copies only Name here. Any other
    // source is passed on to the base Assign.
    void Assign(const TPersistent* Source) override
    {
        if (const auto* item = dynamic_cast<const TItem*>(Source))
            Name = item->Name;
        else
            TMirkPersistent::Assign(Source);
    }
    void LoadFromIni(TCustomIniFile& Ini, const QString& Section) override
    {
        // A missing key reads as an empty string, and that is not an error here.
        Name = Ini.ReadString(Section, U("Name"), QString());
        // Only the value "broken" throws, and it does so after Name is set. The item the list
        // keeps therefore still carries its name.
        if (Name == U("broken"))
            throw Exception(U("kaputt"));
    }
    // No Class key is written, so a plain TItem always reads back as TItem.
    void SaveToIni(TCustomIniFile& Ini, const QString& Section) override { Ini.WriteString(Section, U("Name"), Name); }
};

// A registered descendant that writes its class name, as the convention lets items do.
class TSpecialItem : public TItem {
public:
    // The member initialiser gives false, and only this constructor sets true. A true value
    // therefore proves the list built the object with TSpecialItem's own constructor.
    TSpecialItem() : MadeByOwnConstructor(true) {}
    bool MadeByOwnConstructor = false;

    void SaveToIni(TCustomIniFile& Ini, const QString& Section) override
    {
        TItem::SaveToIni(Ini, Section);
        // The Class key is written after Name and holds the name registered in SetUpTestSuite, so
        // a later load can find the descendant again.
        Ini.WriteString(Section, U("Class"), U("TSpecialItem"));
    }
};

// Registered, but no item.
class TStranger : public TMirkPersistent {};

// Never registered and never derived from TItem. It only gives the Assign test a list of a
// different element type.
class TOtherItem : public TMirkPersistent {};

using TItemList = TMirkObjectList<TItem>;

// Returns a new object. Each test hands it straight to Add.
TItem* NewItem(const QString& name)
{
    auto* item = new TItem;
    item->Name = name;
    return item;
}

// Keeps list order, so one comparison checks both the order and the contents.
QStringList Names(const TItemList& list)
{
    QStringList names;
    for (const TItem* item : list)
        names << item->Name;
    return names;
}

// Sorting makes the comparison independent of the order in which a back end reports its sections.
QStringList Sections(TMirkIni& ini)
{
    QStringList sections;
    ini.ReadSections(sections);
    sections.sort();
    return sections;
}

class MirkPersistent : public ::testing::Test {
protected:
    // Runs once for the whole suite. TItem and TOtherItem stay unregistered.
    static void SetUpTestSuite()
    {
        RegisterRttiClass<TSpecialItem>(U("TSpecialItem"));
        RegisterRttiClass<TStranger>(U("TStranger"));
    }
    QString IniFile() const { return Dir.File(U("Items.ini")); }
    // A settings file with the given sections, each with a Name key (and the given Class).
    void WriteSections(const QList<std::pair<QString, QString>>& sections, const QString& className = QString())
    {
        // ini is destroyed at the end of this method, which writes the file, so callers can read
        // it right after.
        TMirkIni ini(IniFile(), sifUnicode);
        for (const auto& [section, name] : sections) {
            ini.WriteString(section, U("Name"), name);
            // Class is added only to sections named "special", so every other section loads as a
            // plain TItem.
            if (!className.isEmpty() && name == U("special"))
                ini.WriteString(section, U("Class"), className);
        }
    }

    TTestDir Dir;
    // Members are built in declaration order, so Dir already exists when Roots is built from it.
    TTestRegistryRoots Roots{Dir};
};

class MirkPersistentFormats : public MirkPersistent, public ::testing::WithParamInterface<TMirkIniFormat> {
protected:
    QString Target() const
    {
        // The registry back end needs a key path, and XML gets a file of its own. Unicode and ANSI
        // share the ini file.
        switch (GetParam()) {
        case sifRegistry: return U("Software\\Velmora\\MirkPersistentTest");
        case sifXML: return Dir.File(U("Items.xml"));
        default: return IniFile();
        }
    }
};

std::string FormatName(const ::testing::TestParamInfo<TMirkIniFormat>& info)
{
    // The array is indexed by the enum value, so its order has to follow the enumerator values of
    // TMirkIniFormat.
    const char* names[] = {"Unicode", "XML", "ANSI", "Registry"};
    return names[info.param];
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(AllBackEnds, MirkPersistentFormats,
                         ::testing::Values(sifUnicode, sifXML, sifANSI, sifRegistry), FormatName);

TEST_P(MirkPersistentFormats, ReadingStopsAtTheFirstGapAndSavingRenumbersAndErasesStaleSections)
{
    {
        // Item3 is missing, so a load sees only Item1 and Item2. The other sections test which
        // names count as numbered: lower case, a signed number, a blank, the bare prefix, a longer
        // word and another prefix.
        TMirkIni ini(Target(), GetParam());
        for (const char* section :
             {"Item1", "Item2", "Item4", "item7", "Item-3", "Item 5", "Item", "ItemsMRU", "Other1"})
            ini.WriteString(U(section), U("Name"), U(section));
    }
    TItemList list;
    list.LoadFromIni(Target(), U("Item"), GetParam());
    EXPECT_EQ(Names(list), (QStringList{U("Item1"), U("Item2")}));

    // The list now holds three items, so the save writes Item1 to Item3. It also has to remove
    // Item4, item7 and Item-3.
    list.Add(NewItem(U("third")));
    list.SaveToIni(Target(), U("Item"), GetParam());  // freeing the settings file saves it

    TMirkIni ini(Target(), GetParam());
    // Numbered sections go (any case, a sign counts as part of a whole number); names with
    // blanks, the bare prefix and other names stay.
    EXPECT_EQ(Sections(ini),
              (QStringList{U("Item"), U("Item 5"), U("Item1"), U("Item2"), U("Item3"), U("ItemsMRU"), U("Other1")}));
    EXPECT_EQ(ini.ReadString(U("Item3"), U("Name"), QString()), U("third"));
    EXPECT_EQ(ini.ReadString(U("Item1"), U("Name"), QString()), U("Item1"));
    EXPECT_FALSE(ini.ValueExists(U("Item1"), U("Class")));  // the list never writes it
}

// Item2 names a class that was never registered. Loading throws there, so Item1 is kept and Item3
// is never read.
TEST_F(MirkPersistent, AnUnregisteredClassStopsLoadingAndKeepsTheItemsBeforeIt)
{
    WriteSections({{U("Item1"), U("first")}, {U("Item2"), U("special")}, {U("Item3"), U("last")}}, U("TNirgends"));
    TItemList list;
    try {
        list.LoadFromIni(IniFile(), U("Item"), sifUnicode);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Call RegisterClass(TNirgends) first!"));
    }
    EXPECT_EQ(Names(list), QStringList{U("first")});
}

// TStranger is registered but is no TItem, so the item cannot be converted. Nothing is added.
// CreateItem throws as well, so the delete never runs.
TEST_F(MirkPersistent, ARegisteredClassThatIsNoItemIsRefused)
{
    WriteSections({{U("Item1"), U("special")}}, U("TStranger"));
    TItemList list;
    try {
        list.LoadFromIni(IniFile(), U("Item"), sifUnicode);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), U("Ungültige Typumwandlung"));
    }
    EXPECT_EQ(list.Count(), 0);
    EXPECT_THROW(delete list.CreateItem(U("TStranger")), Exception);
}

TEST_F(MirkPersistent, AClassKeyCreatesTheRegisteredDescendantAndEventsSeeEveryItem)
{
    // The Class value is lower case, so this test also shows that the class lookup ignores case.
    WriteSections({{U("Item1"), U("plain")}, {U("Item2"), U("special")}}, U("tspecialitem"));
    TItemList list;
    QStringList log;
    list.OnCreateItem = [&](TObject* sender, TObject* item) {
        EXPECT_EQ(sender, &list);
        // The log "create  count 0" shows that OnCreateItem fires before Name is loaded and before
        // the item joins the list. The second creation sees count 1.
        log << U("create ") + static_cast<TItem*>(item)->Name + U(" count ") + QString::number(list.Count());
    };
    list.OnAfterLoadItem = [&](TObject*, TObject* item) { log << U("loaded ") + static_cast<TItem*>(item)->Name; };
    EXPECT_TRUE(list.AddFromIni(IniFile(), U("Item"), sifUnicode));

    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(typeid(*list[0]), typeid(TItem));
    const auto* special = dynamic_cast<TSpecialItem*>(list[1]);
    ASSERT_NE(special, nullptr);
    EXPECT_TRUE(special->MadeByOwnConstructor);
    EXPECT_EQ(log, (QStringList{U("create  count 0"), U("loaded plain"), U("create  count 1"), U("loaded special")}));

    // The item's own SaveToIni writes Class; reading it back gives the descendant again.
    list.SaveToIni(IniFile(), U("Item"), sifUnicode);
    TItemList again;
    again.LoadFromIni(IniFile(), U("Item"), sifUnicode);
    ASSERT_EQ(again.Count(), 2);
    EXPECT_NE(dynamic_cast<TSpecialItem*>(again[1]), nullptr);
}

TEST_F(MirkPersistent, AnItemThatFailsToLoadStaysInTheList)
{
    WriteSections({{U("Item1"), U("first")}, {U("Item2"), U("broken")}, {U("Item3"), U("last")}});
    TItemList list;
    bool afterLoad = false;
    // The flag is overwritten on each call. It could only end true if the event fired for the
    // broken item, so false proves it did not.
    list.OnAfterLoadItem = [&](TObject*, TObject* item) { afterLoad = static_cast<TItem*>(item)->Name == U("broken"); };
    // The exception ends the load after the broken item has been added, so Item3 is never read.
    EXPECT_THROW(list.LoadFromIni(IniFile(), U("Item"), sifUnicode), Exception);
    EXPECT_EQ(Names(list), (QStringList{U("first"), U("broken")}));
    EXPECT_FALSE(afterLoad);
}

TEST_F(MirkPersistent, ItemsLeftOutBySaveEventLeaveNoGap)
{
    WriteSections({{U("Item5"), U("stale")}});
    TItemList list;
    for (const char* name : {"a", "b", "c"})
        list.Add(NewItem(U(name)));
    // Index 1 ("b") is skipped, and "c" still lands in Item2. The stale Item5 is erased as well.
    list.OnSaveItemToIni = [](TObject*, int index, bool& save) { save = index != 1; };
    list.SaveToIni(IniFile(), U("Item"), sifUnicode);

    TMirkIni ini(IniFile(), sifUnicode);
    EXPECT_EQ(Sections(ini), (QStringList{U("Item1"), U("Item2")}));
    EXPECT_EQ(ini.ReadString(U("Item2"), U("Name"), QString()), U("c"));
}

TEST_F(MirkPersistent, SavingAnEmptyListErasesOnlyTheNumberedSections)
{
    WriteSections({{U("Item1"), U("a")}, {U("Item2"), U("b")}, {U("ItemsMRU"), U("m")}});
    TItemList list;
    {
        TMirkIni ini(IniFile(), sifUnicode);
        list.SaveToIni(ini, U("Item"));
        // Changed is set even though no item was written, because erasing Item1 and Item2 counts
        // as a change.
        EXPECT_TRUE(ini.Changed);
    }
    TMirkIni ini(IniFile(), sifUnicode);
    EXPECT_EQ(Sections(ini), QStringList{U("ItemsMRU")});
}

TEST_F(MirkPersistent, AFileWithoutTheFirstSectionAddsNothingAndLoadingEmptiesTheList)
{
    WriteSections({{U("Item2"), U("b")}});
    TItemList list;
    list.Add(NewItem(U("old")));
    // Item1 is missing, so AddFromIni returns false and keeps "old". LoadFromIni then empties the
    // list before it reads.
    EXPECT_FALSE(list.AddFromIni(IniFile(), U("Item"), sifUnicode));
    EXPECT_EQ(list.Count(), 1);
    list.LoadFromIni(IniFile(), U("Item"), sifUnicode);
    EXPECT_EQ(list.Count(), 0);
    // Loading changes nothing, so freeing the settings file wrote nothing.
    list.AddFromIni(Dir.File(U("Missing.ini")), U("Item"), sifUnicode);
    // Reading a file that does not exist must not create it.
    EXPECT_FALSE(QFile::exists(Dir.File(U("Missing.ini"))));
}

TEST_F(MirkPersistent, TheFileNameOverloadsFallBackToFileName)
{
    WriteSections({{U("Item1"), U("a")}});
    TItemList list;
    list.SetFileName(IniFile());
    // An empty file name makes both calls use the name from SetFileName.
    list.LoadFromIni(QString(), U("Item"), sifUnicode);
    EXPECT_EQ(Names(list), QStringList{U("a")});
    list[0]->Name = U("changed");
    list.SaveToIni(QString(), U("Item"), sifUnicode);
    TMirkIni ini(IniFile(), sifUnicode);
    EXPECT_EQ(ini.ReadString(U("Item1"), U("Name"), QString()), U("changed"));
}

TEST_F(MirkPersistent, AssignCopiesItemsIntoObjectsOfTheirOwnClass)
{
    TItemList source;
    source.SetFileName(U("/tmp/Quelle.ini"));
    source.Add(NewItem(U("plain")));
    auto* special = new TSpecialItem;
    special->Name = U("special");
    source.Add(special);
    int created = 0;
    source.OnCreateItem = [&](TObject*, TObject*) { ++created; };
    source.OnAfterLoadItem = [](TObject*, TObject*) {};

    TItemList copy;
    copy.Add(NewItem(U("old")));
    // Assign drops "old" and builds new objects of each source item's own class. It takes over
    // FileName and OnCreateItem, which fires once per new item, but not OnAfterLoadItem.
    copy.Assign(&source);
    EXPECT_EQ(Names(copy), (QStringList{U("plain"), U("special")}));
    EXPECT_NE(copy[0], source[0]);
    EXPECT_EQ(typeid(*copy[1]), typeid(TSpecialItem));
    EXPECT_EQ(copy.FileName(), U("/tmp/Quelle.ini"));
    EXPECT_EQ(created, 2);  // the handler was taken over and called for each new item
    EXPECT_FALSE(bool(copy.OnAfterLoadItem));

    // Assigning a list to itself keeps it.
    copy.Assign(&copy);
    EXPECT_EQ(Names(copy), (QStringList{U("plain"), U("special")}));
}

TEST_F(MirkPersistent, AssignFromAnotherKindOfListChangesNothing)
{
    TMirkObjectList<TOtherItem> other;
    other.Add(new TOtherItem);
    other.SetFileName(U("other.ini"));
    TItemList list;
    list.Add(NewItem(U("keep")));
    // Neither a list of another element type nor nullptr changes the items or the empty FileName.
    list.Assign(&other);
    list.Assign(nullptr);
    EXPECT_EQ(Names(list), QStringList{U("keep")});
    EXPECT_TRUE(list.FileName().isEmpty());
}

TEST_F(MirkPersistent, CreateItemFiresTheEventOnlyForTheItemClass)
{
    TItemList list;
    int created = 0;
    list.OnCreateItem = [&](TObject*, TObject*) { ++created; };
    // Without a class name the event fires. With a name ("TSpecialItem") it does not. Neither call
    // adds the object to the list.
    std::unique_ptr<TItem> plain(list.CreateItem());
    std::unique_ptr<TItem> special(list.CreateItem(U("TSpecialItem")));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(list.Count(), 0);
    EXPECT_NE(dynamic_cast<TSpecialItem*>(special.get()), nullptr);
    EXPECT_THROW(list.CreateItem(U("TNirgends")), Exception);
}

TEST_F(MirkPersistent, TheLockIsReEntrantAndKeepsOtherThreadsOut)
{
    TItemList list;
    list.LockList();  // nothing while the lock is off
    list.UnlockList();

    // The lock is re-entrant, so the same thread may take it twice. It must be released twice
    // before the other thread can enter, so that thread can only see the count of 2.
    list.SetLockEnabled(true);
    list.LockList();
    list.LockList();
    int seenByOther = -1;
    std::thread other([&] {
        list.LockList();
        seenByOther = list.Count();
        list.UnlockList();
    });
    list.Add(NewItem(U("a")));  // the other thread cannot look before both unlocks
    list.UnlockList();
    list.Add(NewItem(U("b")));
    list.UnlockList();
    other.join();
    EXPECT_EQ(seenByOther, 2);
}
