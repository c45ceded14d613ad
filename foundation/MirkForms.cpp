/*
 * Gives forms the desktop's message-box font and maps Windows-style message-box flags to the
 * application's message box, with a few helpers beside them. PrepareForm records the form's old
 * font before setting the new one, and PrepareControls then compares each control's own font
 * against that old font, so the two must run in that order. In developer mode the form's minimum
 * sizes are checked and the form is fitted to its screen. MulDiv backs ScaleByDPI. On Linux the
 * Windows-version functions always yield the number 0.
 */
#include "foundation/MirkForms.h"

#include "foundation/MirkColors.h"
#include "foundation/MirkMisc.h"
#include "foundation/MirkStrings.h"
#include "platform/CommandLine.h"
#include "platform/MessageBoxes.h"
#include "platform/RegistryIniFile.h"

#include <QApplication>
#include <QFont>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

namespace {
constexpr int MaxMinWidth = 1024;
constexpr int MaxMinHeight = 720;

// Compares by point size when the first font has one, else by pixel size, since a font set in
// pixels reports no point size.
bool SameFontSize(const QFont& a, const QFont& b)
{
    return a.pointSizeF() > 0 ? a.pointSizeF() == b.pointSizeF() : a.pixelSize() == b.pixelSize();
}

// A source with neither a positive point nor a positive pixel size leaves the font's size
// unchanged.
void SetFontSize(QFont& font, const QFont& size)
{
    if (size.pointSizeF() > 0)
        font.setPointSizeF(size.pointSizeF());
    else if (size.pixelSize() > 0)
        font.setPixelSize(size.pixelSize());
}

void ReportOversizedForm(QWidget* form)
{
    QStringList lines;
    if (form->minimumWidth() > MaxMinWidth)
        lines.append(QStringLiteral("MinWidth %1 > %2").arg(form->minimumWidth()).arg(MaxMinWidth));
    if (form->minimumHeight() > MaxMinHeight)
        lines.append(QStringLiteral("MinHeight %1 > %2").arg(form->minimumHeight()).arg(MaxMinHeight));
    if (!lines.isEmpty())
        ShowMessage(form->objectName() + QStringLiteral(".Constraints zu groß:\r\n") +
                    lines.join(QStringLiteral("\r\n")));

    // The height is fitted before the width, and each resize keeps the other side's current value;
    // the full screen geometry is used, not the area left free by panels.
    if (const QScreen* screen = form->screen()) {
        const QRect bounds = screen->geometry();
        if (bounds.height() < form->height())
            form->resize(form->width(), bounds.height());
        if (bounds.width() < form->width())
            form->resize(bounds.width(), form->height());
    }
}

// Every control below Parent, depth first; child windows are forms of their own.
void PrepareControls(QWidget* parent, const QFont& oldFont, const QFont& newFont)
{
    // children() also holds non-widget objects, which the cast drops; a window is skipped because
    // it is prepared as a form of its own.
    for (QObject* child : parent->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        if (!control || control->isWindow())
            continue;
        // Only controls that set their own font need this: the others inherit the form's new font.
        // Family and size are matched separately, so a control in the old family at another size
        // gets the new family but keeps its size.
        if (control->testAttribute(Qt::WA_SetFont)) {
            QFont font = control->font();
            if (SameText(font.family(), oldFont.family()))
                font.setFamily(newFont.family());
            if (SameFontSize(font, oldFont))
                SetFontSize(font, newFont);
            control->setFont(font);
        }
        if (auto* button = qobject_cast<QPushButton*>(control))
            AddDisabledGlyph(button, false);
        // Password edits show the style's bullet in the form's new size.
        if (auto* edit = qobject_cast<QLineEdit*>(control);
            edit && edit->echoMode() != QLineEdit::Normal && edit->echoMode() != QLineEdit::NoEcho) {
            QFont font = edit->font();
            SetFontSize(font, newFont);
            edit->setFont(font);
        }
        // The recursion comes after the control's own font change, so its descendants are still
        // compared against the form's old font.
        PrepareControls(control, oldFont, newFont);
    }
}

struct TButtonSet {
    TMsgDlgButtons Buttons;
    QList<TModalResult> Order;  // as Windows places them, for the default-button flags
};

TButtonSet ButtonsOf(int flags)
{
    // Only the low four bits choose the buttons; any value without a case, MB_OK included, gives a
    // lone OK.
    switch (flags & 0xF) {
    case MB_OKCANCEL: return {mbOKCancel, {mrOk, mrCancel}};
    case MB_ABORTRETRYIGNORE: return {mbAbortRetryIgnore, {mrAbort, mrRetry, mrIgnore}};
    case MB_YESNOCANCEL: return {mbYesNoCancel, {mrYes, mrNo, mrCancel}};
    case MB_YESNO: return {mbYesNo, {mrYes, mrNo}};
    case MB_RETRYCANCEL: return {mbRetry | mbCancel, {mrRetry, mrCancel}};
    default: return {mbOK, {mrOk}};
    }
}

TMsgDlgType KindOf(int flags)
{
    switch (flags & 0xF0) {
    case MB_ICONERROR: return TMsgDlgType::mtError;
    case MB_ICONQUESTION: return TMsgDlgType::mtConfirmation;
    case MB_ICONWARNING: return TMsgDlgType::mtWarning;
    case MB_ICONINFORMATION: return TMsgDlgType::mtInformation;
    default: return TMsgDlgType::mtCustom;
    }
}
}  // namespace

void PrepareForm(QWidget* Form)
{
    if (!Form)
        return;
    if (IsDebugMode(true, true))
        ReportOversizedForm(Form);

    // Taken before the form's font changes, since PrepareControls needs the old font to know which
    // control fonts followed it.
    const QFont oldFont = Form->font();
    const QFont messageFont = QApplication::font("QMessageBoxLabel");
    // Starts from the old font so that style and weight stay and only family and size come from
    // the message font.
    QFont formFont = oldFont;
    CopyFontNameSize(messageFont, formFont);
    Form->setFont(formFont);
    PrepareControls(Form, oldFont, messageFont);
}

bool IsDebugMode(bool RequireIDE, bool RequireDevFolder)
{
    TRegistryIniFile registry(QStringLiteral("Software"), KEY_READ);
    if (!registry.ReadBool(QStringLiteral("Velmora"), QStringLiteral("Debug"), false))
        return false;
    if (RequireIDE && !IsDevEnvRunning())
        return false;
    return !RequireDevFolder || HasText(ParamStr(0), QStringLiteral("ENTW/"));
}

bool IsGermanLangID(const QString& LangID)
{
    for (const char* id : {"0407", "0807", "0c07", "1007", "1407"})
        if (SameText(LangID, QString::fromLatin1(id)))
            return true;
    return false;
}

int MulDiv(int Number, int Numerator, int Denominator)
{
    if (Denominator == 0)
        return -1;
    // Rounds half away from zero: 5 × 3 / 2 gives (2·15 + 2) / 4 = 8, and -5 × 3 / 2 gives -8.
    const qint64 product = qint64(Number) * Numerator;
    const bool negative = (product < 0) != (Denominator < 0);
    const qint64 a = product < 0 ? -product : product;
    const qint64 d = Denominator < 0 ? -qint64(Denominator) : qint64(Denominator);
    const qint64 quotient = (2 * a + d) / (2 * d);
    const qint64 result = negative ? -quotient : quotient;
    return result < INT_MIN || result > INT_MAX ? -1 : int(result);
}

int ScaleByDPI(const QWidget* Control, int N)
{
    // With neither a control nor a primary screen, 96 is used and N comes back unchanged; at 144
    // dpi, N = 10 gives 15.
    int dpi = 96;
    if (Control)
        dpi = Control->logicalDpiX();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        dpi = qRound(screen->logicalDotsPerInchX());
    return MulDiv(N, dpi, 96);
}

void CopyFontNameSize(const QFont& Source, QFont& Target)
{
    Target.setFamily(Source.family());
    SetFontSize(Target, Source);
}

void SetDesignFont(QWidget* Control, const QString& Family, int PixelSize)
{
    QFont font = Control->font();
    font.setFamily(Family);
    font.setPixelSize(PixelSize);
    Control->setFont(font);
}

int AppMessageBox(const QString& Text, const QString& Caption, int Flags)
{
    const TButtonSet set = ButtonsOf(Flags);
    TMessageRequest request;
    request.Kind = KindOf(Flags);
    request.Caption = Caption;
    request.Text = Text;
    request.Buttons = set.Buttons;
    // The default index comes from bits 8 to 11. An index past the set falls back to the first
    // button: MB_YESNO | MB_DEFBUTTON3 makes Yes the default.
    const int defaultIndex = (Flags & 0xF00) >> 8;
    request.DefaultResult = set.Order.value(defaultIndex, set.Order.first());
    request.Parent = QApplication::activeWindow();
    return MessageBoxService().Show(request);
}

void GetWindowsVersion(QString& Name, int& Number)
{
    Name = QStringLiteral("Linux");
    // "Linux" contains no digits, so the number is 0.
    Number = WindowsVersionNumberOf(Name);
}

QString GetWindowsVersionName()
{
    QString name;
    int number;
    GetWindowsVersion(name, number);
    return name;
}

int GetWindowsVersionNumber()
{
    QString name;
    int number;
    GetWindowsVersion(name, number);
    return number;
}

int WindowsVersionNumberOf(const QString& Name)
{
    if (HasText(Name, QStringLiteral("Vista")))
        return 6;
    return FirstIntegerInText(Name, 0, false);
}

bool IsWindowsVersionAtMost(const QList<int>& Versions)
{
    return IsWindowsVersionAtMost(Versions, GetWindowsVersionNumber());
}

bool IsWindowsVersionAtMost(const QList<int>& Versions, int Current)
{
    if (Current <= 0)
        return false;
    // Current 2016 with Versions {2012, 2019} is true through 2019. Current 8 with {7, 10} is true
    // through 10, and a listed 2019 is never compared with a desktop number.
    const bool server = Current >= 2000;
    for (const int version : Versions)
        if ((server ? version >= 2000 : version < 100) && version >= Current)
            return true;
    return false;
}

std::unique_ptr<TObject> CreateObjectByRtti(const QString& ClassName)
{
    const TObjectFactory* create = FindRttiConstructor(ClassName);
    // Null means no constructor is registered under the name.
    if (!create)
        throw Exception(QStringLiteral("Die Klasse \"%1\" hat keinen Konstruktor \"Create\".").arg(ClassName));
    return (*create)();
}
