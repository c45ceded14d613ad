#pragma once
// Routines the dialogs use on their controls: recently used entries of combo boxes kept in
// a settings section, list views with check boxes, the up-down control, controls greyed
// when disabled, file and folder pickers that start from a control's text, bringing a
// control's tab pages to the front before focusing it, cue banners, small layout aids, a
// marquee progress bar and the check of an input field with its repetition. All message
// boxes here are error boxes with an OK button.
//
// Controls are Qt's: list views are QTreeWidgets (their top-level items with the check box
// in column 0), list boxes QListWidgets, up-down controls QSpinBoxes (the spin box is the
// up-down control and its edit at once), page controls QTabWidgets. An object attached to
// a list item is a TObject* in the item's ItemObjectRole data
// (QVariant::fromValue<TObject*>); the list does not own it until FreeItemData or
// FreeStringsObjects frees it.

#include "foundation/MirkColors.h"

#include <QString>
#include <Qt>

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QProgressBar;
class QSpinBox;
class QTreeWidget;
class QWidget;
class TCustomIniFile;
struct TOpenDialog;

constexpr int ItemObjectRole = Qt::UserRole;

// ---- Recently used entries of combo boxes ---------------------------------------------------
// Section: "Count" = the number of items when saved, "0", "1", ... the items, most recent
// first; at most 21 items ("0" to "20") are written and read.

// Reads the items (empty ones skipped), adds DefaultItem when none was read, selects the
// first one when SelectFirst (else none), then sends the End key to the focused widget.
void LoadComboMRU(QComboBox* Combo, TCustomIniFile& Ini, const QString& Section, const QString& DefaultItem,
                  bool SelectFirst);
// Erases the section and writes "Count" and the first 21 items.
void SaveComboMRU(QComboBox* Combo, TCustomIniFile& Ini, const QString& Section);
// ComboAddMRUText with the combo box's current text.
void ComboAddMRU(QComboBox* Combo, int MaxCount);
// Moves Text to the top (an item equal ignoring case is moved, not repeated), keeps at
// most MaxCount items and selects the first; nothing for an empty text.
void ComboAddMRUText(QComboBox* Combo, const QString& Text, int MaxCount);

// ---- List views with check boxes ------------------------------------------------------------

// Ticks every unticked item (only the selected ones when OnlySelected).
void CheckAllItems(QTreeWidget* ListView, bool OnlySelected);
// Clears every ticked item likewise.
void UncheckAllItems(QTreeWidget* ListView, bool OnlySelected);
bool AnyItemChecked(QTreeWidget* ListView);
// Frees the object attached to every item that has one.
void FreeItemData(QTreeWidget* ListView);
// Frees the object attached to every item of a list box.
void FreeStringsObjects(QListWidget* Strings);

// ---- Other controls -------------------------------------------------------------------------

// Sets the position, clamped to the control's minimum and maximum; the edit shows it with
// the user's thousands separators when the control's group separator is shown (its
// Thousands setting).
void UD_SetPosition(QSpinBox* UpDown, int Value);
// The window colour for an enabled control, the button-face colour for a disabled one.
TColor EnabledColor(bool Enabled);
// The control's background (its palette's Base colour) becomes EnabledColor of its state.
void UpdateEnabledColor(QWidget* Control);
void SetControlEnabled(QWidget* Control, bool Enabled);
// A password edit shows "*" for each character, whatever the desktop style prefers.
void UseAsteriskPasswordChar(QLineEdit* Edit);

// Starts the dialog at Text: an existing file is preselected; else an existing folder
// Text (with "/" appended) or, failing that, the folder above it becomes the initial
// folder; else (and for an empty text) the file name is cleared.
void PrepareOpenDialog(TOpenDialog& Dialog, const QString& Text);
// PrepareOpenDialog with the control's text, run the dialog, write the choice back on OK.
void OpenDialogForEdit(TOpenDialog& Dialog, QLineEdit* Edit);
void OpenDialogForCombo(TOpenDialog& Dialog, QComboBox* Combo);
// The folder picker titled Title, starting at Folder; on OK Folder is the chosen folder.
bool BrowseFolder(QString& Folder, const QString& Title);
// BrowseFolder on the text of an edit or combo box, the choice written back; any other
// control gives false.
bool BrowseFolderInto(QWidget* Control, const QString& Title);

// Brings the tab page holding Control to the front (its tab widget's change signal follows;
// pages further out are brought forward only when that tab widget has a receiver for its
// change signal) and gives Control the focus. False when Form or Control is missing or
// the control cannot take the focus.
bool FocusControlOnPage(QWidget* Form, QWidget* Control);

// Qt's line edits show their placeholder text (the cue banner) while they have the focus
// and are empty, so there is nothing left to switch on; kept for the callers.
void ShowTextHint(QLineEdit* Edit);
void ShowTextHintIfEmpty(QLineEdit* Edit);

// Pops the menu up at the button's bottom-left corner; the menu's "PopupComponent"
// property holds the button meanwhile.
void PopupBelowButton(QMenu* Menu, QWidget* Button);
// Places Panel vertically on Page at Ratio of the free height (0.5 centres it, halves go
// to even); on a scroll area too small for the panel and twice Margin, at Margin.
void PositionPanelVert(QWidget* Panel, QWidget* Page, int Margin, double Ratio);
// Makes Button a square at the right end of Edit's row (a push button one pixel higher
// and two taller than a line edit) and shortens Edit to end a margin before it.
void AlignButtonToEdit(QWidget* Edit, QAbstractButton* Button);
// Switches the bar to Qt's busy animation (the range 0..0).
void SetMarqueeProgress(QProgressBar* ProgressBar);

// The check of an input field (Value1, captioned Caption1) and its repetition (Value2,
// Caption2), stopping at the first failure with its error box and false:
// Required and Value1 empty, DigitsOnly and not only 0-9, Length >= 1 and another length,
// Required and Value2 empty, Value1 and Value2 differ.
bool ValidateField(bool Required, bool DigitsOnly, int Length, const QString& Caption2, const QString& Caption1,
                   const QString& Value2, const QString& Value1);
