#pragma once
// Form preparation and developer mode: the font every form of the system gets, the
// developer-only size check, the German-language test, scaling by the screen resolution,
// the application's message box with the Windows button and answer numbers, the Windows
// version, and creating objects by class name.

#include "platform/Rtti.h"

#include <QList>
#include <QString>

#include <memory>

class QFont;
class QWidget;

// Gives Form the message-box font of the desktop (family and size) and carries the change
// to its controls that have their own font: the old family becomes the new one, the old
// size the new one, each on its own. Buttons with an icon get their disabled look
// (AddDisabledGlyph), password edits the new size. In developer mode (both conditions)
// minimum sizes above 1024 × 720 are reported in a plain message box and the form is fitted
// to its screen first.
void PrepareForm(QWidget* Form);

// Developer mode: the value Debug of the key Software\Velmora of the user's registry root
// is a number other than 0. RequireIDE also asks for a running development environment
// (IsDevEnvRunning), RequireDevFolder for "ENTW/" in the program's full file name
// (ignoring case).
bool IsDebugMode(bool RequireIDE, bool RequireDevFolder);

// LangID (four hexadecimal digits) is one of the German ones: 0407, 0807, 0C07, 1007, 1407.
bool IsGermanLangID(const QString& LangID);

// Number × Numerator / Denominator rounded half away from zero, computed in 64 bits;
// -1 for a zero Denominator or a result outside the 32-bit range (Windows' MulDiv).
int MulDiv(int Number, int Numerator, int Denominator);
// N × the control's pixels per inch / 96 (MulDiv); the primary screen's when Control is
// missing.
int ScaleByDPI(const QWidget* Control, int N);

// Copies the family and the size only.
void CopyFontNameSize(const QFont& Source, QFont& Target);
// The font setting of a form resource: Family at PixelSize pixels (the resource's negative
// height); style and weight stay.
void SetDesignFont(QWidget* Control, const QString& Family, int PixelSize);

// Flags and answers of the application's message box, numbered as Windows numbers them.
constexpr int MB_OK = 0x0;
constexpr int MB_OKCANCEL = 0x1;
constexpr int MB_ABORTRETRYIGNORE = 0x2;
constexpr int MB_YESNOCANCEL = 0x3;
constexpr int MB_YESNO = 0x4;
constexpr int MB_RETRYCANCEL = 0x5;
constexpr int MB_ICONERROR = 0x10;
constexpr int MB_ICONHAND = MB_ICONERROR;
constexpr int MB_ICONSTOP = MB_ICONERROR;
constexpr int MB_ICONQUESTION = 0x20;
constexpr int MB_ICONWARNING = 0x30;
constexpr int MB_ICONEXCLAMATION = MB_ICONWARNING;
constexpr int MB_ICONINFORMATION = 0x40;
constexpr int MB_ICONASTERISK = MB_ICONINFORMATION;
constexpr int MB_DEFBUTTON1 = 0x000;
constexpr int MB_DEFBUTTON2 = 0x100;
constexpr int MB_DEFBUTTON3 = 0x200;
constexpr int MB_DEFBUTTON4 = 0x300;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The application's message box (through the message-box service, owned by the active
// window) with the buttons, icon and default button of Flags; the pressed button's id.
int AppMessageBox(const QString& Text, const QString& Caption, int Flags);

// There is no Windows version on Linux: the name is "Linux" and the number 0, so every
// IsWindowsVersionAtMost is false and no caller takes the path of an old Windows.
void GetWindowsVersion(QString& Name, int& Number);
QString GetWindowsVersionName();
int GetWindowsVersionNumber();
// The number of a Windows name: 6 for a name containing "Vista" (any case), else its
// first run of digits (0 when none), so Windows 8.1 gives 8 and Server 2016 gives 2016.
int WindowsVersionNumberOf(const QString& Name);
// True when the current version (Current, else GetWindowsVersionNumber) is at most one of
// Versions of its kind: server numbers (2000 and above) against listed server numbers,
// desktop numbers against listed numbers below 100; false for a number of 0 or below.
bool IsWindowsVersionAtMost(const QList<int>& Versions);
bool IsWindowsVersionAtMost(const QList<int>& Versions, int Current);

// A new object of the class registered under ClassName (RegisterRttiClass) through its
// parameterless constructor; Exception 'Die Klasse "%s" hat keinen Konstruktor "Create".'
// when there is none.
std::unique_ptr<TObject> CreateObjectByRtti(const QString& ClassName);
