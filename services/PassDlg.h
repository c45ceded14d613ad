#pragma once
// The password prompt: asks for a password in a small modal form and compares the entry
// with the stored password, given as plain text or as a bcrypt hash (UsePwHash). Execute
// is true when no prompt was needed (an empty Password without ShowIfEmpty) or the user
// confirmed with a correct password. A wrong entry only beeps, shows the red mark and
// empties the field; the form stays open until OK with a right entry, "Abbrechen",
// Escape or the close box. It can also offer a check box for storing the password.

#include <QObject>
#include <QString>

class TPassDlg : public QObject {
    Q_OBJECT
public:
    explicit TPassDlg(QObject* owner = nullptr);

    bool Execute();

    // Caption of the form; empty: the application's title with UseAppTitle, else
    // "Passwortabfrage".
    QString Caption;
    // The explanation above the field (always replaces the form's own text).
    QString Info;
    // The password the entry must match, or its bcrypt hash with UsePwHash.
    QString Password;
    // Result: the field's text when the form closed, whichever button closed it.
    QString PasswordTyped;
    // Show the "ist falsch!" mark from the start.
    bool ShowPassIsWrong = false;
    // Ask even when Password is empty.
    bool ShowIfEmpty = false;
    // False: OK closes without any test.
    bool Check = true;
    bool UseAppTitle = false;
    // Label of the field; empty: "Passwort".
    QString PasswordName;
    // In: the check box's first state; result: its state when the form closed.
    bool StorePassword = false;
    bool ShowStorePassword = false;
    // Empty: "Passwort speichern".
    QString StorePasswordCaption;
    // Not empty: a help button beside the check box shows it.
    QString StorePasswordHelp;
    bool UsePwHash = false;
    // Carried as settings only; the field takes any text of any length.
    bool NumbersOnly = false;
    int FixedLength = 0;
};
