/*
 * Helpers for Qt widgets: combo boxes that keep recently used entries in an ini section, tree and
 * list widgets whose items carry check boxes or owned objects, open and folder dialogs tied to a
 * line edit or combo box, focusing a control after bringing its tab pages forward, small layout
 * aids, and checking two fields that must be equal. Line edits and combo boxes are read and
 * written through ControlText and SetControlText, so the dialog helpers serve both kinds. Errors
 * are shown as modal message boxes with German texts.
 */
#include "foundation/MirkControls.h"

#include "foundation/MirkDebug.h"
#include "foundation/MirkForms.h"
#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "platform/FileDialogs.h"
#include "platform/Format.h"
#include "platform/IniFiles.h"
#include "platform/MessageBoxes.h"
#include "platform/Rtti.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaMethod>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTreeWidget>

#include <cmath>

namespace {
constexpr int MaxMRUItems = 21;

// Widgets other than a line edit or combo box give an empty text.
QString ControlText(QWidget* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return combo->currentText();
    return QString();
}

void SetControlText(QWidget* control, const QString& text)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control))
        combo->setCurrentText(text);
}

// When the dialog is cancelled, the control keeps its text.
void OpenDialogForControl(TOpenDialog& dialog, QWidget* control)
{
    PrepareOpenDialog(dialog, ControlText(control));
    if (dialog.Execute())
        SetControlText(control, dialog.FileName);
}

// Only top-level items are visited, and a null tree does nothing.
template <class F>
void ForEachItem(QTreeWidget* listView, F&& visit)
{
    if (!listView)
        return;
    for (int i = 0; i < listView->topLevelItemCount(); ++i)
        visit(listView->topLevelItem(i));
}

void SetAllChecks(QTreeWidget* listView, bool onlySelected, Qt::CheckState state)
{
    ForEachItem(listView, [=](QTreeWidgetItem* item) {
        // The state is set only where it differs, so unchanged items emit no change.
        if ((!onlySelected || item->isSelected()) && item->checkState(0) != state)
            item->setCheckState(0, state);
    });
}

// Whether the signal has a receiver; QObject keeps that question to itself and its
// subclasses, so it is asked through a pointer to the member.
struct TSignalProbe : QObject {
    static bool Connected(const QObject* object, const QMetaMethod& signal)
    {
        return (object->*(&TSignalProbe::isSignalConnected))(signal);
    }
};

// The nearest tab page holding Control, with its tab widget.
QWidget* TabPageOf(QWidget* control, QTabWidget*& tabs)
{
    // A tab widget keeps its pages in an inner stacked widget, so a page is recognised by its
    // parent being that stack, whose parent is the tab widget.
    for (QWidget* w = control; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        tabs = stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
        if (tabs && tabs->indexOf(w) >= 0)
            return w;
    }
    tabs = nullptr;
    return nullptr;
}

// Brings the page forward; the tab widget announces the change itself, and only when
// someone listens the tab widget's own page is brought forward in turn.
void ActivatePagesOf(QWidget* control)
{
    QTabWidget* tabs = nullptr;
    QWidget* page = TabPageOf(control, tabs);
    // A page that is already current causes no change signal, so the outer tab pages are left as
    // they are.
    if (!page || tabs->currentWidget() == page)
        return;
    tabs->setCurrentWidget(page);
    if (TSignalProbe::Connected(tabs, QMetaMethod::fromSignal(&QTabWidget::currentChanged)))
        ActivatePagesOf(tabs);
}

void ShowError(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}
}  // namespace

// ---- Recently used entries of combo boxes ---------------------------------------------------

void LoadComboMRU(QComboBox* Combo, TCustomIniFile& Ini, const QString& Section, const QString& DefaultItem,
                  bool SelectFirst)
{
    Combo->clear();
    const int count = Ini.ReadInteger(Section, QStringLiteral("Count"), 0);
    // Keys are "0", "1", … up to Count − 1, and at most 21 are read; empty entries are skipped
    // rather than added.
    for (int i = 0; i < count && i < MaxMRUItems; ++i) {
        const QString item = Ini.ReadString(Section, QString::number(i), QString());
        if (!item.isEmpty())
            Combo->addItem(item);
    }
    // The default is used only when the section gave no entry at all.
    if (Combo->count() == 0 && !DefaultItem.isEmpty())
        Combo->addItem(DefaultItem);
    Combo->setCurrentIndex(SelectFirst && Combo->count() > 0 ? 0 : -1);
    SendKeyText(QStringLiteral("[End]"));
}

void SaveComboMRU(QComboBox* Combo, TCustomIniFile& Ini, const QString& Section)
{
    // Erasing first drops keys left from a longer list saved before.
    Ini.EraseSection(Section);
    Ini.WriteInteger(Section, QStringLiteral("Count"), Combo->count());
    for (int i = 0; i < Combo->count() && i < MaxMRUItems; ++i)
        Ini.WriteString(Section, QString::number(i), Combo->itemText(i));
}

void ComboAddMRU(QComboBox* Combo, int MaxCount)
{
    ComboAddMRUText(Combo, Combo->currentText(), MaxCount);
}

void ComboAddMRUText(QComboBox* Combo, const QString& Text, int MaxCount)
{
    if (Text.isEmpty())
        return;
    // MatchFixedString compares without regard to case: with items "B", "A" the text "a" moves "A"
    // to the top, keeping its spelling, icon and data.
    const int found = Combo->findText(Text, Qt::MatchFixedString);
    if (found >= 0) {
        const QString item = Combo->itemText(found);
        const QIcon icon = Combo->itemIcon(found);
        const QVariant data = Combo->itemData(found);
        Combo->removeItem(found);
        Combo->insertItem(0, icon, item, data);
    } else {
        Combo->insertItem(0, Text);
        // Trimming happens only when a new text is inserted; with MaxCount 3 and three items, the
        // new top item pushes the last one out, and a MaxCount of 0 or less empties the list.
        while (Combo->count() > MaxCount && Combo->count() > 0)
            Combo->removeItem(Combo->count() - 1);
    }
    // The top entry, the one just added or moved, becomes current.
    Combo->setCurrentIndex(Combo->count() > 0 ? 0 : -1);
}

// ---- List views with check boxes ------------------------------------------------------------

void CheckAllItems(QTreeWidget* ListView, bool OnlySelected)
{
    SetAllChecks(ListView, OnlySelected, Qt::Checked);
}

void UncheckAllItems(QTreeWidget* ListView, bool OnlySelected)
{
    SetAllChecks(ListView, OnlySelected, Qt::Unchecked);
}

bool AnyItemChecked(QTreeWidget* ListView)
{
    bool any = false;
    // Every item is visited even after a checked one is found.
    ForEachItem(ListView, [&any](QTreeWidgetItem* item) { any = any || item->checkState(0) == Qt::Checked; });
    return any;
}

void FreeItemData(QTreeWidget* ListView)
{
    ForEachItem(ListView, [](QTreeWidgetItem* item) {
        // An empty role gives a null pointer, which delete ignores; clearing the role afterwards
        // keeps a second call from deleting the object again.
        delete item->data(0, ItemObjectRole).value<TObject*>();
        item->setData(0, ItemObjectRole, QVariant());
    });
}

void FreeStringsObjects(QListWidget* Strings)
{
    if (!Strings)
        return;
    for (int i = 0; i < Strings->count(); ++i) {
        QListWidgetItem* item = Strings->item(i);
        delete item->data(ItemObjectRole).value<TObject*>();
        item->setData(ItemObjectRole, QVariant());
    }
}

// ---- Other controls -------------------------------------------------------------------------

void UD_SetPosition(QSpinBox* UpDown, int Value)
{
    // The position is kept inside the spin box's range: with 0..10, a value of 15 becomes 10.
    UpDown->setValue(std::clamp(Value, UpDown->minimum(), UpDown->maximum()));
}

TColor EnabledColor(bool Enabled)
{
    // System colours: the window colour for enabled controls, the button face for disabled ones.
    return Enabled ? clWindow : clBtnFace;
}

void UpdateEnabledColor(QWidget* Control)
{
    QPalette palette = Control->palette();
    // Only the Base role changes, which is the background of input fields.
    palette.setColor(QPalette::Base, ColorToQColor(EnabledColor(Control->isEnabled())));
    Control->setPalette(palette);
}

namespace {
class TAsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};
}  // namespace

void UseAsteriskPasswordChar(QLineEdit* Edit)
{
    auto* style = new TAsteriskStyle;
    // Parented to the edit, the style is deleted together with it.
    style->setParent(Edit);
    Edit->setStyle(style);
}

void SetControlEnabled(QWidget* Control, bool Enabled)
{
    Control->setEnabled(Enabled);
    UpdateEnabledColor(Control);
}

void PrepareOpenDialog(TOpenDialog& Dialog, const QString& Text)
{
    // An empty text would name the root folder; it names nothing here.
    if (!Text.isEmpty()) {
        // The checks run in order: an existing file becomes the file name; otherwise the text as a
        // folder, then its parent as ExtractParentDir gives it, becomes the initial folder.
        if (QFileInfo(Text).isFile()) {
            Dialog.FileName = Text;
            return;
        }
        const QString folder = Text.endsWith(u'/') ? Text : Text + u'/';
        if (QFileInfo(folder).isDir()) {
            Dialog.InitialDir = folder;
            return;
        }
        const QString parent = ExtractParentDir(folder);
        if (!parent.isEmpty() && QFileInfo(parent).isDir()) {
            Dialog.InitialDir = parent;
            return;
        }
    }
    // Reached only when no file or folder matched, so the dialog starts with no file name.
    Dialog.FileName.clear();
}

void OpenDialogForEdit(TOpenDialog& Dialog, QLineEdit* Edit)
{
    OpenDialogForControl(Dialog, Edit);
}

void OpenDialogForCombo(TOpenDialog& Dialog, QComboBox* Combo)
{
    OpenDialogForControl(Dialog, Combo);
}

bool BrowseFolder(QString& Folder, const QString& Title)
{
    return FileDialogService().ExecuteFolder(Folder, Title);
}

bool BrowseFolderInto(QWidget* Control, const QString& Title)
{
    // Other widget types give false without opening a dialog.
    if (!qobject_cast<QLineEdit*>(Control) && !qobject_cast<QComboBox*>(Control))
        return false;
    QString folder = ControlText(Control);
    if (!BrowseFolder(folder, Title))
        return false;
    SetControlText(Control, folder);
    return true;
}

bool FocusControlOnPage(QWidget* Form, QWidget* Control)
{
    if (!Form || !Control)
        return false;
    // Pages come forward first, since a control on a hidden tab page is not visible and could not
    // take focus.
    ActivatePagesOf(Control);
    if (!Control->isVisible() || !Control->isEnabled() || Control->focusPolicy() == Qt::NoFocus)
        return false;
    Control->setFocus(Qt::OtherFocusReason);
    return true;
}

void ShowTextHint(QLineEdit* Edit)
{
    Q_UNUSED(Edit);
}

void ShowTextHintIfEmpty(QLineEdit* Edit)
{
    if (Edit && Edit->text().isEmpty())
        ShowTextHint(Edit);
}

void PopupBelowButton(QMenu* Menu, QWidget* Button)
{
    // The property records which button opened the menu.
    Menu->setProperty("PopupComponent", QVariant::fromValue<QObject*>(Button));
    // The menu opens at the button's bottom-left corner, mapped to screen coordinates.
    Menu->popup(Button->mapToGlobal(QPoint(0, Button->height())));
}

void PositionPanelVert(QWidget* Panel, QWidget* Page, int Margin, double Ratio)
{
    const auto* scrollArea = qobject_cast<QScrollArea*>(Page);
    const int clientHeight = scrollArea ? scrollArea->viewport()->height() : Page->contentsRect().height();
    int top;
    // In a scroll area, a panel that does not fit with both margins is put at the top margin,
    // since the area can scroll to the rest.
    if (scrollArea && Panel->height() + 2 * Margin >= clientHeight)
        top = Margin;
    else
        top = int(std::nearbyint((clientHeight - Panel->height()) * Ratio));
    Panel->move(Panel->x(), top);
}

void AlignButtonToEdit(QWidget* Edit, QAbstractButton* Button)
{
    const bool pushButton = qobject_cast<QPushButton*>(Button) != nullptr;
    const int right = Button->x() + Button->width();
    // A push button sits one pixel higher and, next to a line edit, two pixels taller than the
    // edit, so an edit of height 21 gets a 23 × 23 button.
    const int top = Edit->y() - (pushButton ? 1 : 0);
    int height = Button->height();
    if (qobject_cast<QLineEdit*>(Edit))
        height = Edit->height() + (pushButton ? 2 : 0);
    // The button becomes square, and its right edge stays where it was.
    Button->setGeometry(right - height, top, height, height);
    // The space a control keeps to its neighbour (3 pixels at 96 dots per inch).
    const int margin = ScaleByDPI(Edit, 3);
    // The edit shrinks or grows so that its right edge ends one margin before the button.
    Edit->resize(Button->x() - margin - Edit->x(), Edit->height());
}

void SetMarqueeProgress(QProgressBar* ProgressBar)
{
    // A range of 0 to 0 makes the progress bar show a busy indicator instead of a value.
    ProgressBar->setRange(0, 0);
}

bool ValidateField(bool Required, bool DigitsOnly, int Length, const QString& Caption2, const QString& Caption1,
                   const QString& Value2, const QString& Value1)
{
    const QString emptyText = QStringLiteral("Bitte füllen Sie das Feld \"%s\" aus.");
    // Value1 is checked fully (required, digits, length) before Value2 is looked at; the first
    // failing check shows its message and stops.
    if (Required && Value1.isEmpty()) {
        ShowError(Format(emptyText, {Caption1}));
        return false;
    }
    // Value1 holds only digits exactly when removing everything but digits leaves it unchanged.
    if (DigitsOnly && ::DigitsOnly(Value1) != Value1) {
        ShowError(Format(QStringLiteral("\"%s\" darf nur aus Zahlen bestehen."), {Caption1}));
        return false;
    }
    // A Length below 1 means that any length is accepted; with 4, "123" fails.
    if (Length >= 1 && Value1.size() != Length) {
        ShowError(Format(QStringLiteral("\"%s\" muss genau %d Stellen besitzen."), {Caption1, Length}));
        return false;
    }
    if (Required && Value2.isEmpty()) {
        ShowError(Format(emptyText, {Caption2}));
        return false;
    }
    // The comparison is exact and case-sensitive, so "abc" and "ABC" differ.
    if (Value1 != Value2) {
        ShowError(Format(QStringLiteral("Die Angaben \"%s\" und \"%s\" unterscheiden sich, müssen aber gleich sein."),
                         {Caption1, Caption2}));
        return false;
    }
    return true;
}
