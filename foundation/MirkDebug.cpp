/*
 * Maps key-table names to Windows virtual-key codes and Qt keys, turns a short key text into
 * posted key events, and writes debug trace lines. SendKeyText strips the modifier and name
 * brackets, then builds one TKeySender, which fixes its target when it is constructed. Through it,
 * the modifiers go down, the key is pressed and released, and the modifiers come up again.
 * DebugWriteEx lowers Level before an END line and raises it after a BEGIN line. Between those
 * steps it sends the finished line to the list, the file, the callback and a message box, in that
 * order.
 */
#include "foundation/MirkDebug.h"

#include "foundation/MirkStrings.h"
#include "platform/AnsiCodec.h"
#include "platform/DateTime.h"
#include "platform/MessageBoxes.h"
#include "platform/TextFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>

#include <iterator>

namespace {
// One row of the key table. Keypad keys are sent with Qt::KeypadModifier, so NumPad5 and the main
// row's 5 share Qt::Key_5 but stay distinct.
struct TKey {
    const char* Name;
    int VirtualKey;
    int QtKey;
    bool Keypad = false;
};

// The named keys with their Windows virtual-key codes and Qt's keys. Mouse buttons have
// no key in Qt; their events carry only the virtual-key code.
const TKey Keys[] = {
    {"LButton", 0x01, Qt::Key_unknown},
    {"RButton", 0x02, Qt::Key_unknown},
    {"Cancel", 0x03, Qt::Key_Cancel},
    {"MButton", 0x04, Qt::Key_unknown},
    {"Back", 0x08, Qt::Key_Backspace},
    {"Tab", 0x09, Qt::Key_Tab},
    {"Clear", 0x0C, Qt::Key_Clear},
    {"Return", 0x0D, Qt::Key_Return},
    {"Shift", 0x10, Qt::Key_Shift},
    {"Control", 0x11, Qt::Key_Control},
    {"Menu", 0x12, Qt::Key_Alt},
    {"Pause", 0x13, Qt::Key_Pause},
    {"Capital", 0x14, Qt::Key_CapsLock},
    {"Escape", 0x1B, Qt::Key_Escape},
    {"Space", 0x20, Qt::Key_Space},
    {"Prior", 0x21, Qt::Key_PageUp},
    {"Next", 0x22, Qt::Key_PageDown},
    {"End", 0x23, Qt::Key_End},
    {"Home", 0x24, Qt::Key_Home},
    {"Left", 0x25, Qt::Key_Left},
    {"Up", 0x26, Qt::Key_Up},
    {"Right", 0x27, Qt::Key_Right},
    {"Down", 0x28, Qt::Key_Down},
    {"Select", 0x29, Qt::Key_Select},
    {"Print", 0x2A, Qt::Key_Printer},
    {"Execute", 0x2B, Qt::Key_Execute},
    {"SnapShot", 0x2C, Qt::Key_Print},
    {"Insert", 0x2D, Qt::Key_Insert},
    {"Delete", 0x2E, Qt::Key_Delete},
    {"Help", 0x2F, Qt::Key_Help},
    {"NumPad0", 0x60, Qt::Key_0, true},
    {"NumPad1", 0x61, Qt::Key_1, true},
    {"NumPad2", 0x62, Qt::Key_2, true},
    {"NumPad3", 0x63, Qt::Key_3, true},
    {"NumPad4", 0x64, Qt::Key_4, true},
    {"NumPad5", 0x65, Qt::Key_5, true},
    {"NumPad6", 0x66, Qt::Key_6, true},
    {"NumPad7", 0x67, Qt::Key_7, true},
    {"NumPad8", 0x68, Qt::Key_8, true},
    {"NumPad9", 0x69, Qt::Key_9, true},
    {"Multiply", 0x6A, Qt::Key_Asterisk, true},
    {"Add", 0x6B, Qt::Key_Plus, true},
    {"Separator", 0x6C, Qt::Key_Comma, true},
    {"Subtract", 0x6D, Qt::Key_Minus, true},
    {"Decimal", 0x6E, Qt::Key_Period, true},
    {"Divide", 0x6F, Qt::Key_Slash, true},
    {"F1", 0x70, Qt::Key_F1},
    {"F2", 0x71, Qt::Key_F2},
    {"F3", 0x72, Qt::Key_F3},
    {"F4", 0x73, Qt::Key_F4},
    {"F5", 0x74, Qt::Key_F5},
    {"F6", 0x75, Qt::Key_F6},
    {"F7", 0x76, Qt::Key_F7},
    {"F8", 0x77, Qt::Key_F8},
    {"F9", 0x78, Qt::Key_F9},
    {"F10", 0x79, Qt::Key_F10},
    {"F11", 0x7A, Qt::Key_F11},
    {"F12", 0x7B, Qt::Key_F12},
    {"F13", 0x7C, Qt::Key_F13},
    {"F14", 0x7D, Qt::Key_F14},
    {"F15", 0x7E, Qt::Key_F15},
    {"F16", 0x7F, Qt::Key_F16},
    {"F17", 0x80, Qt::Key_F17},
    {"F18", 0x81, Qt::Key_F18},
    {"F19", 0x82, Qt::Key_F19},
    {"F20", 0x83, Qt::Key_F20},
    {"F21", 0x84, Qt::Key_F21},
    {"F22", 0x85, Qt::Key_F22},
    {"F23", 0x86, Qt::Key_F23},
    {"F24", 0x87, Qt::Key_F24},
    {"NumLock", 0x90, Qt::Key_NumLock},
    {"Scroll", 0x91, Qt::Key_ScrollLock},
};
// Breaks the build when a row is added to or removed from the table without updating this count.
static_assert(std::size(Keys) == 72);

// A linear search over the table after trimming the name. An unknown name or an empty one gives
// nullptr.
const TKey* FindKey(const QString& name)
{
    const QString wanted = name.trimmed();
    for (const TKey& key : Keys)
        if (SameText(wanted, QString::fromLatin1(key.Name)))
            return &key;
    return nullptr;
}

// The text a key types, for the keys that type one.
QString KeyText(int qtKey)
{
    // Only these five keys carry text. Every other named key, the numpad digits included, is sent
    // with empty text.
    switch (qtKey) {
    case Qt::Key_Space: return QStringLiteral(" ");
    case Qt::Key_Return: return QStringLiteral("\r");
    case Qt::Key_Tab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\b");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    default: return QString();
    }
}

// Posts key events to the object that has the keyboard focus when the sequence starts.
class TKeySender {
public:
    // The target is fixed once, so every event of one sequence goes to the same object. If no
    // object has the focus, or the QPointer goes null because the object is destroyed, Send posts
    // nothing.
    TKeySender() : FTarget(QGuiApplication::focusObject()) {}

    void Send(QEvent::Type type, int qtKey, int virtualKey, const QString& text = QString(),
              Qt::KeyboardModifiers extra = Qt::NoModifier)
    {
        // postEvent takes ownership of the heap-allocated event. The scan code and native
        // modifiers are 0.
        if (FTarget)
            QCoreApplication::postEvent(
                FTarget, new QKeyEvent(type, qtKey, FModifiers | extra, 0, quint32(virtualKey), 0, text));
    }

    // A modifier key's event carries the state before it, as the platform delivers it;
    // QKeyEvent::modifiers() then reports the state after it.
    void Modifier(bool down, Qt::KeyboardModifier modifier, int qtKey, int virtualKey)
    {
        // The event is posted before FModifiers changes. Pressing Shift from no modifiers posts
        // NoModifier and then sets Shift; releasing it posts with Shift still set and then clears
        // it.
        Send(down ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, virtualKey);
        if (down)
            FModifiers |= modifier;
        else
            FModifiers &= ~modifier;
    }

    void Key(int qtKey, int virtualKey, const QString& text, Qt::KeyboardModifiers extra)
    {
        // Ctrl and Alt combinations type nothing.
        const QString typed = FModifiers & (Qt::ControlModifier | Qt::AltModifier) ? QString() : text;
        Send(QEvent::KeyPress, qtKey, virtualKey, typed, extra);
        Send(QEvent::KeyRelease, qtKey, virtualKey, typed, extra);
    }

private:
    QPointer<QObject> FTarget;
    // Starts empty, because a default QFlags holds no modifiers.
    Qt::KeyboardModifiers FModifiers;
};

// Removes the first occurrence of Ch from Text; tells whether there was one.
bool TakeChar(QString& text, QChar ch)
{
    const qsizetype pos = text.indexOf(ch);
    if (pos < 0)
        return false;
    text.remove(pos, 1);
    return true;
}

// Removes everything up to and including the first Open, then the first Close.
void CutBrackets(QString& text, QChar open, QChar close)
{
    // Text in front of Open is lost, and text after Close is kept. Worked example: "{^}[F5]"
    // becomes "^}[F5]" and then "^[F5]". If Open is missing, indexOf gives -1 and nothing is
    // removed from the front.
    text.remove(0, text.indexOf(open) + 1);
    TakeChar(text, close);
}
}  // namespace

int VirtualKeyOfName(const QString& Name)
{
    const TKey* key = FindKey(Name);
    return key ? key->VirtualKey : 0;
}

void SendKeyText(const QString& Text)
{
    QString rest = Text;
    bool shift = false, alt = false, ctrl = false;
    // Modifiers are read only when both braces are present. A lone "{" stays in the text.
    if (rest.contains(u'{') && rest.contains(u'}')) {
        CutBrackets(rest, u'{', u'}');
        shift = TakeChar(rest, u'!');
        alt = TakeChar(rest, u'&');
        ctrl = TakeChar(rest, u'^');
    }
    // This tests the text left after the modifiers are removed. "[Home]" starts with "[", so it
    // adds no Shift; "Q" adds Shift.
    if (!rest.isEmpty() && rest[0] >= u'A' && rest[0] <= u'Z')
        shift = true;

    // Created only after parsing, so the focus object at this moment becomes the target.
    TKeySender sender;
    if (shift)
        sender.Modifier(true, Qt::ShiftModifier, Qt::Key_Shift, 0x10);
    if (alt)
        sender.Modifier(true, Qt::AltModifier, Qt::Key_Alt, 0x12);
    if (ctrl)
        sender.Modifier(true, Qt::ControlModifier, Qt::Key_Control, 0x11);

    if (rest.contains(u'[') && rest.contains(u']')) {
        CutBrackets(rest, u'[', u']');
        // Anything after "]" sticks to the name: "[F5]x" leaves "F5x", which is not found. The
        // modifiers are still pressed and released.
        if (const TKey* key = FindKey(rest))
            sender.Key(key->QtKey, key->VirtualKey, KeyText(key->QtKey),
                       key->Keypad ? Qt::KeypadModifier : Qt::NoModifier);
    } else if (!rest.isEmpty()) {
        // Letters and digits have the virtual-key code of their capital; other characters
        // depend on the keyboard layout and carry none.
        const QChar ch = rest[0];
        // Qt's key codes for Latin letters and digits equal the code of the capital or digit. "a"
        // therefore gives key and virtual key 0x41 with text "a"; "," gives virtual key 0.
        const QChar upper = UpCaseChar(ch);
        const bool plain = (upper >= u'A' && upper <= u'Z') || (ch >= u'0' && ch <= u'9');
        const QString text = ch.isLetter() ? QString(shift ? upper : LowCaseChar(ch)) : QString(ch);
        sender.Key(upper.unicode(), plain ? upper.unicode() : 0, text, Qt::NoModifier);
    }

    // Released in the same order they were pressed, not in reverse.
    if (shift)
        sender.Modifier(false, Qt::ShiftModifier, Qt::Key_Shift, 0x10);
    if (alt)
        sender.Modifier(false, Qt::AltModifier, Qt::Key_Alt, 0x12);
    if (ctrl)
        sender.Modifier(false, Qt::ControlModifier, Qt::Key_Control, 0x11);
}

void DebugWriteEx(TDebugTrace* Trace, TDebugKind Kind, const QString& Text)
{
    // A null or inactive trace returns before Level is touched.
    if (!Trace || !Trace->Active)
        return;
    // Lowered first so the END line lines up with its BEGIN. After a BEGIN at Level 1 (two
    // blanks), Level is 2; the END drops it back to 1 and prints with two blanks.
    if (Kind == TDebugKind::dkEnd)
        --Trace->Level;

    const QString word = Kind == TDebugKind::dkBegin ? QStringLiteral("BEGIN")
                         : Kind == TDebugKind::dkEnd ? QStringLiteral("END")
                                                     : QString();
    QString line;
    if (Trace->ShowTime)
        line = FormatDateTime(QStringLiteral("hh:nn:ss.zzz"), NowDateTime()) + QStringLiteral(") ");
    // With dkNormal the word is empty, so the line ends in a single blank.
    line += RepeatStr(QStringLiteral("  "), Trace->Level) + Text + u' ' + word;

    if (Trace->Lines)
        Trace->Lines->append(line);
    // If this raises, an END has already lowered Level and a BEGIN has not yet raised it.
    if (Trace->ToFile) {
        // The platform's numbers: 103 file not open, 101 write failure.
        if (!Trace->File || !Trace->File->isOpen())
            RaiseInOutError(103);
        // A short write and a failed flush both raise 101.
        const QByteArray bytes = StringToAnsi(line) + "\r\n";
        if (Trace->File->write(bytes) != bytes.size() || !Trace->File->flush())
            RaiseInOutError(101);
    }
    // The callback receives the full line, time and indentation included.
    if (Trace->OnTrace)
        Trace->OnTrace(Trace, line);
    // The box shows no time or indentation. For a dkNormal line it reads ": " followed by Text.
    if (Trace->ShowMessages)
        ShowMessage(word + QStringLiteral(": ") + Text);

    // Raised after all output, so the BEGIN line stands at the outer level and the lines after it
    // move one level in.
    if (Kind == TDebugKind::dkBegin)
        ++Trace->Level;
}

void DebugWrite(TDebugTrace* Trace, const QString& Text)
{
    DebugWriteEx(Trace, TDebugKind::dkNormal, Text);
}
