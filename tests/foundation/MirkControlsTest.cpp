/*
 * Exercises the Qt control helpers against real widgets. It covers copying recently used entries
 * between a combo box and an ini section, and checking, unchecking and freeing objects attached to
 * tree and list items. It also covers spin box clamping, enabled colours, open and folder dialogs
 * answered by scripted dialogs, focusing a field through nested tab pages, layout aids, popups and
 * field validation with scripted message boxes. The helpers in the anonymous namespace fill ini
 * sections, list combo texts, count deleted objects and log key presses. Each test builds its own
 * widgets, ini and test directory, so the tests share no state.
 */
#include "foundation/MirkControls.h"

#include "foundation/MirkForms.h"
#include "foundation/MirkMemIni.h"
#include "platform/FileDialogs.h"
#include "platform/Rtti.h"
#include "tests/common/ScriptedFileDialogs.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {
// Returns the combo's item texts in display order, so a whole list can be compared in one
// expectation; an empty combo gives an empty list.
QStringList Items(const QComboBox& combo)
{
    QStringList items;
    for (int i = 0; i < combo.count(); ++i)
        items.append(combo.itemText(i));
    return items;
}

// Section Name with "Count" and the keys 0 to Keys - 1 holding "Item<n>"; Skip stays empty.
void WriteSection(TCustomIniFile& ini, const QString& name, int count, int keys, int skip = -1)
{
    // The stored Count need not match the number of keys written, so a section can claim fewer
    // entries than it holds; Short, for example, stores Count 2 with keys 0 to 4.
    ini.WriteInteger(name, QStringLiteral("Count"), count);
    // At index skip an empty string is written instead of Item<n>; the default -1 never equals a
    // loop index, so no key is left empty.
    for (int i = 0; i < keys; ++i)
        ini.WriteString(name, QString::number(i), i == skip ? QString() : QStringLiteral("Item%1").arg(i));
}

// Increments the caller's counter in its destructor, so a test can count how many attached objects
// a helper deleted.
class CountedObject : public TObject {
public:
    explicit CountedObject(int& freed) : FFreed(freed) {}
    ~CountedObject() override { ++FFreed; }

private:
    // Held by reference, so the counter must outlive every CountedObject bound to it.
    int& FFreed;
};

// Event filter that appends the key code of each key press reaching the object it is installed on.
struct KeyLog : QObject {
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            Keys.append(static_cast<QKeyEvent*>(event)->key());
        // Returning false passes every event on to its target, so logging does not change how the
        // widget behaves.
        return false;
    }
    QList<int> Keys;
};
}  // namespace

// ---- recently used entries ----------------------------------------------------------------

TEST(MirkControls, LoadComboMRU)
{
    // The ini is only filled in memory here; nothing calls UpdateFile, so the directory only
    // supplies a path.
    TTestDir dir;
    TMirkMemIniFile ini(dir.File(QStringLiteral("Tenants.ini")));
    // Many holds 25 entries, Gap holds 21 with key 3 left empty, and Short claims 2 entries while
    // 5 keys exist.
    WriteSection(ini, QStringLiteral("Many"), 25, 25);
    WriteSection(ini, QStringLiteral("Gap"), 21, 21, 3);
    WriteSection(ini, QStringLiteral("Short"), 2, 5);

    QComboBox combo;
    combo.setEditable(true);
    // The combo must be shown and active before focus can be set, otherwise
    // QApplication::focusWidget() below could be null.
    combo.show();
    combo.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&combo));
    combo.setFocus();
    KeyLog keys;
    // The filter goes on the widget that actually holds focus rather than on the combo, so it sees
    // the key events delivered there.
    QApplication::focusWidget()->installEventFilter(&keys);

    // With 25 entries stored, only 21 load (Item0 to Item20), and the first is selected because
    // the last argument is true.
    LoadComboMRU(&combo, ini, QStringLiteral("Many"), QString(), true);
    EXPECT_EQ(combo.count(), 21);
    EXPECT_EQ(combo.itemText(20), QStringLiteral("Item20"));
    EXPECT_EQ(combo.currentIndex(), 0);
    // The key log is read only after pending events are processed, so a key event that was posted
    // rather than sent is also counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(keys.Keys, QList<int>{Qt::Key_End});  // the End key went to the focused box

    // The lowercase name still finds the Gap section. The empty key 3 is skipped, so 20 entries
    // load and Item4 moves up to index 3. Because entries exist, the Backup default is not added,
    // and with false nothing is selected.
    LoadComboMRU(&combo, ini, QStringLiteral("gap"), QStringLiteral("Backup"), false);
    EXPECT_EQ(combo.count(), 20);
    EXPECT_EQ(combo.itemText(3), QStringLiteral("Item4"));
    EXPECT_EQ(combo.currentIndex(), -1);

    // Count limits the load: only Item0 and Item1 appear although keys 2 to 4 exist, and the
    // previous contents are replaced, not appended to.
    LoadComboMRU(&combo, ini, QStringLiteral("Short"), QString(), true);
    EXPECT_EQ(Items(combo), (QStringList{QStringLiteral("Item0"), QStringLiteral("Item1")}));

    // A missing section falls back to the default text as the only entry, and it is selected only
    // when the last argument is true.
    LoadComboMRU(&combo, ini, QStringLiteral("Empty"), QStringLiteral("Backup"), true);
    EXPECT_EQ(Items(combo), QStringList{QStringLiteral("Backup")});
    EXPECT_EQ(combo.currentIndex(), 0);
    LoadComboMRU(&combo, ini, QStringLiteral("Empty"), QStringLiteral("Backup"), false);
    EXPECT_EQ(combo.currentIndex(), -1);
    // An empty default adds nothing, so a missing section leaves the box with zero items.
    LoadComboMRU(&combo, ini, QStringLiteral("Empty"), QString(), true);
    EXPECT_EQ(combo.count(), 0);
}

TEST(MirkControls, SaveComboMRU)
{
    TTestDir dir;
    const QString file = dir.File(QStringLiteral("Settings.ini"));
    {
        TMirkMemIniFile ini(file);
        // A key outside the saved range is planted first, to show that saving replaces the whole
        // section rather than merging into it.
        ini.WriteString(QStringLiteral("BackupPath"), QStringLiteral("30"), QStringLiteral("alt"));
        QComboBox combo;
        for (int i = 0; i < 25; ++i)
            combo.addItem(QStringLiteral("/daten/%1").arg(i));
        // Of the 25 entries only keys 0 to 20 are stored, while Count records 25, the full size of
        // the box.
        SaveComboMRU(&combo, ini, QStringLiteral("BackupPath"));
        ini.UpdateFile();
    }
    TMirkMemIniFile ini(file);
    QStringList keys;
    ini.ReadSection(QStringLiteral("BackupPath"), keys);
    EXPECT_EQ(keys.size(), 22);  // Count and 0 to 20; the old key is gone
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("BackupPath"), QStringLiteral("Count"), 0), 25);
    EXPECT_EQ(ini.ReadString(QStringLiteral("BackupPath"), QStringLiteral("20"), QString()),
              QStringLiteral("/daten/20"));
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("BackupPath"), QStringLiteral("21")));

    QComboBox back;
    // Loading the saved section again yields the same 21 entries and selects the first, so saving
    // and loading agree on the cut.
    LoadComboMRU(&back, ini, QStringLiteral("BackupPath"), QString(), true);
    EXPECT_EQ(back.count(), 21);
    EXPECT_EQ(back.currentText(), QStringLiteral("/daten/0"));
}

TEST(MirkControls, ComboAddMRUText)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Each case starts from B,C,D with D selected and a limit of 3. A new text goes to the front
    // and pushes out the last entry. A text matching an entry regardless of case moves that entry
    // to the front with its stored spelling. An empty text changes nothing.
    const Case cases[] = {
        {"A", "A,B,C"},
        {"c", "C,B,D"},  // moved, not repeated
        {"D", "D,B,C"},
        {"", "B,C,D"},
    };
    for (const Case& c : cases) {
        QComboBox combo;
        combo.addItems({QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
        combo.setCurrentIndex(2);
        ComboAddMRUText(&combo, QString::fromLatin1(c.text), 3);
        EXPECT_EQ(Items(combo).join(u','), QString::fromLatin1(c.expected)) << c.text;
        // A non-empty text ends up selected at index 0; with an empty text the old selection at
        // index 2 remains.
        EXPECT_EQ(combo.currentIndex(), *c.text ? 0 : 2);
    }

    QComboBox edit;
    edit.setEditable(true);
    edit.addItems({QStringLiteral("x"), QStringLiteral("y")});
    edit.setEditText(QStringLiteral("neu"));
    // ComboAddMRU takes the edit text of an editable combo and inserts it in front; the limit of
    // 10 is not reached, so nothing is dropped.
    ComboAddMRU(&edit, 10);
    EXPECT_EQ(Items(edit).join(u','), QStringLiteral("neu,x,y"));
    EXPECT_EQ(edit.currentText(), QStringLiteral("neu"));
}

// ---- list views -----------------------------------------------------------------------------

TEST(MirkControls, CheckedItemsAndAttachedObjects)
{
    QTreeWidget view;
    // Multi selection lets row 1 be selected on its own, which is what the true flag of the check
    // helpers acts on below.
    view.setSelectionMode(QAbstractItemView::MultiSelection);
    int freed = 0;
    for (int i = 0; i < 3; ++i) {
        auto* item = new QTreeWidgetItem(&view, {QStringLiteral("Zeile %1").arg(i)});
        item->setCheckState(0, Qt::Unchecked);
        // Row 1 gets no attached object, so exactly two CountedObjects exist in the tree.
        if (i != 1)
            item->setData(0, ItemObjectRole, QVariant::fromValue<TObject*>(new CountedObject(freed)));
    }
    view.topLevelItem(1)->setSelected(true);
    // Renders the check states as one character per row, x for checked and - otherwise, so -x-
    // means only row 1 is checked.
    const auto states = [&view] {
        QString s;
        for (int i = 0; i < view.topLevelItemCount(); ++i)
            s += view.topLevelItem(i)->checkState(0) == Qt::Checked ? u'x' : u'-';
        return s;
    };

    EXPECT_FALSE(AnyItemChecked(&view));
    // With true only the selected rows are checked (here row 1); with false every row is checked.
    CheckAllItems(&view, true);
    EXPECT_EQ(states(), QStringLiteral("-x-"));
    EXPECT_TRUE(AnyItemChecked(&view));
    CheckAllItems(&view, false);
    EXPECT_EQ(states(), QStringLiteral("xxx"));
    // UncheckAllItems follows the same flag: true clears only the selected row 1, false clears
    // every row.
    UncheckAllItems(&view, true);
    EXPECT_EQ(states(), QStringLiteral("x-x"));
    UncheckAllItems(&view, false);
    EXPECT_FALSE(AnyItemChecked(&view));

    // Only the two rows carrying an object count; the second call leaves the counter at 2, so no
    // object is deleted twice.
    FreeItemData(&view);
    EXPECT_EQ(freed, 2);
    FreeItemData(&view);  // nothing left to free twice
    EXPECT_EQ(freed, 2);

    QListWidget list;
    for (int i = 0; i < 3; ++i) {
        auto* item = new QListWidgetItem(QStringLiteral("Programm %1").arg(i), &list);
        item->setData(ItemObjectRole, QVariant::fromValue<TObject*>(new CountedObject(freed)));
    }
    // Each of the three list items has its object deleted, taking the counter from 2 to 5, and
    // item 0's role data is checked to be cleared afterwards.
    FreeStringsObjects(&list);
    EXPECT_EQ(freed, 5);
    EXPECT_FALSE(list.item(0)->data(ItemObjectRole).isValid());
}

// ---- other controls -------------------------------------------------------------------------

TEST(MirkControls, UpDownPosition)
{
    // The German locale makes the point the group separator, so 1000 is shown as 1.000 while
    // separators are on.
    const TLocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    QSpinBox upDown;
    upDown.setRange(5, 1000);
    upDown.setGroupSeparatorShown(true);
    // Positions outside the range are clamped: 1500 becomes the maximum 1000, and -3 below becomes
    // the minimum 5.
    UD_SetPosition(&upDown, 1500);
    EXPECT_EQ(upDown.value(), 1000);
    EXPECT_EQ(upDown.text(), QStringLiteral("1.000"));
    UD_SetPosition(&upDown, -3);
    EXPECT_EQ(upDown.value(), 5);
    // Without group separators, even a four-digit value is plain digits.
    upDown.setGroupSeparatorShown(false);
    UD_SetPosition(&upDown, 999);
    EXPECT_EQ(upDown.text(), QStringLiteral("999"));
    UD_SetPosition(&upDown, 1000);
    EXPECT_EQ(upDown.text(), QStringLiteral("1000"));
}

TEST(MirkControls, EnabledColour)
{
    QLineEdit edit;
    // Disabling also sets the disabled palette's Base colour to clBtnFace, and enabling sets the
    // active Base to clWindow, the same pair EnabledColor returns.
    SetControlEnabled(&edit, false);
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Base), ColorToQColor(clBtnFace));
    SetControlEnabled(&edit, true);
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), ColorToQColor(clWindow));
    EXPECT_EQ(EnabledColor(true), clWindow);
    EXPECT_EQ(EnabledColor(false), clBtnFace);
}

TEST(MirkControls, PrepareOpenDialog)
{
    TTestDir dir;
    const QString file = dir.Write(QStringLiteral("Daten/alt.fdb"), "x");
    const QString folder = dir.File(QStringLiteral("Daten"));
    struct Case {
        QString text;
        QString fileName;
        QString initialDir;
    };
    // An existing file sets only FileName. An existing folder, with or without a trailing slash,
    // sets only InitialDir, always with a trailing slash. A new file in an existing folder sets
    // that folder as InitialDir. A path in a missing folder or an empty text clears FileName and
    // keeps InitialDir.
    const Case cases[] = {
        {file, file, QStringLiteral("<dir>")},
        {folder, QStringLiteral("<file>"), folder + u'/'},
        {folder + u'/', QStringLiteral("<file>"), folder + u'/'},
        {folder + QStringLiteral("/neu.fdb"), QStringLiteral("<file>"), folder + u'/'},  // the folder above
        {folder + QStringLiteral("/fehlt/neu.fdb"), QString(), QStringLiteral("<dir>")},
        {QString(), QString(), QStringLiteral("<dir>")},
    };
    for (const Case& c : cases) {
        TOpenDialog dialog;
        dialog.FileName = QStringLiteral("<file>");
        dialog.InitialDir = QStringLiteral("<dir>");
        PrepareOpenDialog(dialog, c.text);
        EXPECT_EQ(dialog.FileName, c.fileName) << c.text.toStdString();
        EXPECT_EQ(dialog.InitialDir, c.initialDir) << c.text.toStdString();
    }
}

TEST(MirkControls, OpenDialogsAndFolderPickers)
{
    TTestDir dir;
    const QString file = dir.Write(QStringLiteral("a.fdb"), "x");
    // The scripted dialogs answer shown dialogs in the order queued with Choose and Cancel, and
    // record each one in Shown.
    TScriptedFileDialogs dialogs;

    QLineEdit edit(file);
    TOpenDialog dialog;
    dialog.Title = QStringLiteral("Datenbank");
    dialogs.Choose(QStringLiteral("/daten/b.fdb")).Cancel();
    // The edit's current text is passed as the dialog's FileName and title, and the chosen path
    // replaces the edit text.
    OpenDialogForEdit(dialog, &edit);
    EXPECT_EQ(edit.text(), QStringLiteral("/daten/b.fdb"));
    ASSERT_EQ(dialogs.Shown.size(), 1);
    EXPECT_EQ(dialogs.Shown[0].FileName, file);
    EXPECT_EQ(dialogs.Shown[0].Title, QStringLiteral("Datenbank"));
    OpenDialogForEdit(dialog, &edit);  // cancelled
    EXPECT_EQ(edit.text(), QStringLiteral("/daten/b.fdb"));

    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(dir.Path());
    TOpenDialog comboDialog;
    dialogs.Choose(QStringLiteral("/daten/c.zip"));
    // A combo whose text is an existing folder gives that folder with a trailing slash as
    // InitialDir, as PrepareOpenDialog does.
    OpenDialogForCombo(comboDialog, &combo);
    EXPECT_EQ(dialogs.Shown.last().InitialDir, dir.Path() + u'/');
    EXPECT_EQ(combo.currentText(), QStringLiteral("/daten/c.zip"));

    dialogs.Shown.clear();
    QLineEdit folder(dir.Path());
    dialogs.Choose(QStringLiteral("/srv/updates")).Cancel();
    // The edit's text opens a folder dialog; a chosen folder is written back and gives true, a
    // cancel gives false and leaves the text.
    EXPECT_TRUE(BrowseFolderInto(&folder, QStringLiteral("Zielordner")));
    EXPECT_EQ(folder.text(), QStringLiteral("/srv/updates"));
    EXPECT_FALSE(BrowseFolderInto(&folder, QStringLiteral("Zielordner")));
    EXPECT_EQ(folder.text(), QStringLiteral("/srv/updates"));
    ASSERT_EQ(dialogs.Shown.size(), 2);
    EXPECT_TRUE(dialogs.Shown[0].Folder);
    EXPECT_EQ(dialogs.Shown[0].FileName, dir.Path());
    EXPECT_EQ(dialogs.Shown[0].Title, QStringLiteral("Zielordner"));

    QLabel label;
    // A label cannot take a folder, so no dialog is shown, Shown stays at 2 and the call returns
    // false.
    EXPECT_FALSE(BrowseFolderInto(&label, QStringLiteral("x")));
    EXPECT_EQ(dialogs.Shown.size(), 2);

    QString start = QStringLiteral("/a");
    dialogs.Choose(QStringLiteral("/b"));
    // BrowseFolder works on a string passed by reference and replaces it with the chosen folder
    // when it returns true.
    EXPECT_TRUE(BrowseFolder(start, QStringLiteral("Ordner")));
    EXPECT_EQ(start, QStringLiteral("/b"));
}

TEST(MirkControls, FocusControlOnPage)
{
    // Outer pages O1 and O2; O2 holds inner pages I1 and I2; the field lies on I2.
    QWidget form;
    auto* outer = new QTabWidget(&form);
    auto* o1 = new QWidget;
    auto* o2 = new QWidget;
    outer->addTab(o1, QStringLiteral("O1"));
    outer->addTab(o2, QStringLiteral("O2"));
    auto* inner = new QTabWidget(o2);
    auto* i1 = new QWidget;
    auto* i2 = new QWidget;
    inner->addTab(i1, QStringLiteral("I1"));
    inner->addTab(i2, QStringLiteral("I2"));
    auto* field = new QLineEdit(i2);
    auto* first = new QLineEdit(o1);
    (new QVBoxLayout(&form))->addWidget(outer);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // A null form or a null control makes the call return false.
    EXPECT_FALSE(FocusControlOnPage(nullptr, field));
    EXPECT_FALSE(FocusControlOnPage(&form, nullptr));

    // Without a receiver of the inner change only the inner page comes forward.
    EXPECT_FALSE(FocusControlOnPage(&form, field));
    // The inner tab has already moved to I2 although the call returned false, so a failed call can
    // still leave a changed inner page.
    EXPECT_EQ(inner->currentWidget(), i2);
    EXPECT_EQ(outer->currentWidget(), o1);

    // With one, the outer page follows and the field gets the focus.
    inner->setCurrentWidget(i1);
    int changes = 0;
    QObject::connect(inner, &QTabWidget::currentChanged, [&changes] { ++changes; });
    EXPECT_TRUE(FocusControlOnPage(&form, field));
    // The inner tab changed exactly once, so the helper switches it directly instead of going
    // through other pages.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(outer->currentWidget(), o2);
    EXPECT_EQ(form.focusWidget(), field);

    // A field not on a page, and a disabled one.
    outer->setCurrentWidget(o1);
    EXPECT_TRUE(FocusControlOnPage(&form, first));
    EXPECT_EQ(form.focusWidget(), first);
    first->setEnabled(false);
    EXPECT_FALSE(FocusControlOnPage(&form, first));
}

TEST(MirkControls, LayoutAids)
{
    QWidget page;
    // The expected y values fit (page height - panel height) × factor with half rounded to even:
    // (301 - 100) × 0.5 = 100.5 gives 100, and 201 × 0.3 = 60.3 gives 60. The x of 7 is kept.
    page.resize(200, 301);
    QWidget panel(&page);
    panel.setGeometry(7, 0, 150, 100);
    PositionPanelVert(&panel, &page, 10, 0.5);
    EXPECT_EQ(panel.pos(), QPoint(7, 100));  // 100.5: the even neighbour
    PositionPanelVert(&panel, &page, 10, 0.3);
    EXPECT_EQ(panel.y(), 60);

    QScrollArea scroll;
    scroll.resize(200, 150);
    auto* content = new QWidget;
    scroll.setWidget(content);
    QWidget tall(content);
    // Heights are taken from the viewport, the client area used here, so the cases hold whatever
    // frame the style draws around the scroll area.
    const int client = scroll.viewport()->height();
    tall.resize(100, client - 15);
    // Only 15 pixels remain, less than the two 10-pixel margins, so the panel sits at the top
    // margin; with 30 spare, 30 × 0.5 places it at 15.
    PositionPanelVert(&tall, &scroll, 10, 0.5);
    EXPECT_EQ(tall.y(), 10);  // too tall with its margins: the page scrolls
    tall.resize(100, client - 30);
    PositionPanelVert(&tall, &scroll, 10, 0.5);
    EXPECT_EQ(tall.y(), 15);

    QWidget form;
    QLineEdit edit(&form);
    edit.setGeometry(10, 20, 200, 24);
    QPushButton push(&form);
    push.setGeometry(250, 0, 30, 30);
    // The push button keeps its right edge at 280 and becomes 26 square at y 19, one pixel above
    // the 24-high edit and two pixels taller. The edit is narrowed to end a DPI-scaled 3 pixels
    // before the button.
    AlignButtonToEdit(&edit, &push);
    const int margin = ScaleByDPI(&edit, 3);
    EXPECT_EQ(push.geometry(), QRect(254, 19, 26, 26));
    EXPECT_EQ(edit.width(), 254 - margin - 10);

    // The edit is reset because the previous call narrowed it; a tool button takes the edit's
    // exact top and height of 24, which puts its x at 256.
    edit.setGeometry(10, 20, 200, 24);
    QToolButton tool(&form);
    tool.setGeometry(250, 0, 30, 30);
    AlignButtonToEdit(&edit, &tool);
    EXPECT_EQ(tool.geometry(), QRect(256, 20, 24, 24));

    QComboBox combo(&form);
    combo.setGeometry(10, 60, 200, 24);
    tool.setGeometry(250, 0, 30, 30);
    // With a combo only the top moves, to 60, while the button keeps its 30 by 30 size; the combo
    // is narrowed the same way as the edit.
    AlignButtonToEdit(&combo, &tool);
    EXPECT_EQ(tool.geometry(), QRect(250, 60, 30, 30));  // a combo box keeps the button's height
    EXPECT_EQ(combo.width(), 250 - margin - 10);
}

TEST(MirkControls, PopupMarqueeAndHints)
{
    QWidget form;
    form.resize(300, 200);
    QPushButton button(&form);
    button.setGeometry(20, 30, 80, 25);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    QMenu menu;
    menu.addAction(QStringLiteral("Export..."));
    // The menu opens at the button's lower left corner in global coordinates (its height is 25),
    // and the button is recorded in the menu's PopupComponent property.
    PopupBelowButton(&menu, &button);
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.pos(), button.mapToGlobal(QPoint(0, 25)));
    EXPECT_EQ(menu.property("PopupComponent").value<QObject*>(), &button);
    menu.close();

    QProgressBar bar;
    bar.setRange(0, 10);
    // Setting minimum and maximum both to 0 is how QProgressBar shows a busy indicator instead of
    // a percentage.
    SetMarqueeProgress(&bar);
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 0);

    QLineEdit search;
    search.setPlaceholderText(QStringLiteral("Suchen"));
    // A placeholder text that is already set is kept unchanged.
    ShowTextHintIfEmpty(&search);
    EXPECT_EQ(search.placeholderText(), QStringLiteral("Suchen"));
}

TEST(MirkControls, ValidateField)
{
    struct Case {
        bool required, digits;
        int length;
        const char* value2;
        const char* value1;
        const char* message;
    };
    // value1 belongs to PIN and value2 to PIN-Wiederholung. The cases show that digits and exact
    // length of PIN are checked before the two values are compared. An empty required field is
    // named in its own message, the comparison is case-sensitive, and two empty optional fields
    // pass.
    const Case cases[] = {
        {true, true, 4, "1234", "12a4", "\"PIN\" darf nur aus Zahlen bestehen."},
        {true, true, 4, "1234", "123", "\"PIN\" muss genau 4 Stellen besitzen."},
        {true, true, 4, "1235", "1234",
         "Die Angaben \"PIN\" und \"PIN-Wiederholung\" unterscheiden sich, müssen aber gleich sein."},
        {true, true, 4, "1234", "", "Bitte füllen Sie das Feld \"PIN\" aus."},
        {true, false, 0, "", "geheim", "Bitte füllen Sie das Feld \"PIN-Wiederholung\" aus."},
        {false, false, 0, "", "geheim",
         "Die Angaben \"PIN\" und \"PIN-Wiederholung\" unterscheiden sich, müssen aber gleich sein."},
        {true, false, 0, "Geheim", "geheim",
         "Die Angaben \"PIN\" und \"PIN-Wiederholung\" unterscheiden sich, müssen aber gleich sein."},
        {false, true, 0, "", "", nullptr},
        {true, true, 4, "1234", "1234", nullptr},
    };
    for (const Case& c : cases) {
        // Fresh scripted boxes for each case, answering OK, record every message box; a failing
        // case must show exactly one error box with an OK button, and a passing case none.
        TScriptedMessageBoxes boxes;
        boxes.DefaultAnswer = mrOk;
        const bool ok = ValidateField(c.required, c.digits, c.length, QStringLiteral("PIN-Wiederholung"),
                                      QStringLiteral("PIN"), QString::fromUtf8(c.value2), QString::fromUtf8(c.value1));
        EXPECT_EQ(ok, c.message == nullptr) << c.value1;
        if (!c.message) {
            EXPECT_TRUE(boxes.Shown.isEmpty());
            continue;
        }
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, QString::fromUtf8(c.message));
        EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
        EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
    }
}
