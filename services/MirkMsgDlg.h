#pragma once
// Run-time dialogs that look like the platform's message boxes: an input box built at
// run time (icon, prompt, one edit line, two buttons) and the preset of a task dialog's
// caption and main icon by message kind.

#include "platform/MessageBoxes.h"

#include <QString>

class QDialog;
class TTaskDialog;

// Shows the input box modally, centred on the screen: the caption of Kind ("Warnung",
// "Fehler", "Informationen", "Bestätigen"; the application's title and no icon for
// mtCustom), the kind's icon, Prompt (wrapped), an edit line with Value (at most 255
// characters, all selected) and "OK"/"Abbrechen", or "&Ja"/"&Nein" with YesNo. True and
// Value := the entered text when confirmed; false and Value unchanged otherwise.
bool InputQueryDlg(const QString& Prompt, QString& Value, TMsgDlgType Kind, bool YesNo = false);

// Sets Dialog's caption (the kind's caption, the application's title for mtCustom) and
// main icon (the task dialog's warning, error or information icon; for mtConfirmation the
// desktop's question icon at the large-icon size as custom icon; none for mtCustom). The
// caller sets the text, buttons and flags and runs it.
void PrepareTaskDialog(TTaskDialog& Dialog, TMsgDlgType Kind);
