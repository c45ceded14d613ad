#pragma once
// Handing files, folders and Internet addresses to the desktop: open a document or a
// program, open a folder in the file manager, open an address in the browser (with a
// second try with "www." in front), start a program and wait for its end, and turn a
// failed start into a German message. Every error box is an error box with an OK
// button, centred on the screen. None of these routines raises.
//
// The shell's result codes: a value above 32 is success; 32 or less is a failure whose
// text ShellErrorText gives.

#include <QString>
#include <QStringList>

class QWidget;

// ---- Executing ------------------------------------------------------------------------

// The core of the family. The path is FileName when it holds a "/", otherwise Directory
// and FileName joined (with ExpandPath, "." and ".." steps are resolved); an empty
// Directory leaves FileName, so addresses pass through untouched.
// With Wait: starts and waits (ShellExecuteAndWait); success sets Code to 33; a failure
// leaves Code at -2 and shows Msg alone (when not empty), whatever ShowError says.
// Without Wait: Code is the shell's result; on failure the text is ShellErrorText,
// followed by CRLF and Msg when Msg is not empty, shown when ShowError is set.
// ErrorTexts: optional replacement texts for ShellErrorText (nullptr: none).
bool ShellExecuteChecked(const QString& Verb, const QString& Directory, bool ExpandPath, const QStringList* ErrorTexts,
                         bool Wait, int ShowCmd, int& Code, bool ShowError, const QString& Msg, const QString& Params,
                         const QString& FileName);
// ShellExecuteChecked with ExpandPath and ShowError set.
bool ShellExecuteFile(const QString& Verb, const QString& Directory, const QString& FileName,
                      const QStringList* ErrorTexts, bool Wait, int ShowCmd, const QString& Msg, const QString& Params);
// Opens Folder in the file manager (with the error box).
bool ExploreFolder(const QString& Folder);
// Opens FileName with its program, in its own folder (with the error box).
bool ShellOpenFile(const QString& FileName, const QString& Params = {}, const QString& Msg = {},
                   const QStringList* ErrorTexts = nullptr);
// Starts Folder/FileName in Folder without an error box; returns the shell's code
// (with Wait: 33 on success, -2 on failure).
int ShellRunFileIn(const QString& Folder, const QString& FileName, const QString& Params, bool Wait,
                   const QString& Msg);
// ShellRunFileIn with the file's folder and bare name.
int ShellRunFile(const QString& FileName, const QString& Params = {}, const QString& Msg = {}, bool Wait = false);

// The German text of a failed start for Code (32 or less), followed by CRLF and
// FileName; empty above 32. ErrorTexts (lines "name=text") replace the built-in texts:
// "SE_ERR_<code>" for the codes with a text of their own, "SE_ERR_DEF" (formatted with
// the code) for the rest; a missing entry gives an empty text.
QString ShellErrorText(int Code, const QString& FileName, const QStringList* ErrorTexts = nullptr);

// Starts FileName and waits for its end, keeping the application responsive; true
// when the program ended with exit code 0. Documents, folders and addresses have no
// process to wait for: true when they could be opened.
bool ShellExecuteAndWait(const QString& Verb, const QString& FileName, const QString& Params, int ShowCmd,
                         const QString& Directory);

// ---- Addresses ------------------------------------------------------------------------

// Opens a web or mail address in the desktop's program (http, https, mailto and
// "www." names); when that fails and URL does not begin with "www.", tries "www." + URL.
// Anything else is refused. When both fail and ShowError is set, the address message.
bool OpenURL(const QString& URL, bool ShowError = true);
// A target holding "://" or beginning with "www." is opened as an address (address
// message, followed by two line breaks and Msg, on failure); any other as a file, which
// may start a program: only for the program's own files and settings, never for text
// that came from outside (use OpenURL for that).
bool OpenLinkOrFile(const QString& Target, const QString& Msg = {});
// "Die Internetadresse "URL" konnte nicht geöffnet werden. ..."
QString AddressErrorText(const QString& URL);

// ---- Windows ------------------------------------------------------------------------

// The title of Window, trimmed, when its class name equals ClassName ignoring case (an
// empty ClassName matches every class) and the title is not empty.
bool GetWindowTitleIfClass(QWidget* Window, const QString& ClassName, QString& Title);
