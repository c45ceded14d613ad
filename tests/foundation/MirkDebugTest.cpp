/*
 * Checks two debug helpers against a live widget and against recorded output. For key sending, the
 * SendKeys fixture shows and focuses a QLineEdit and installs a KeyRecorder on it. Each Send
 * clears the recorder, passes the text to SendKeyText, drains the event queue and returns the
 * recorded presses and releases as one string. The other tests call VirtualKeyOfName directly and
 * drive a TDebugTrace through DebugWrite and DebugWriteEx, with the clock pinned by SetNowFunction
 * so timestamps compare exactly.
 */
#include "foundation/MirkDebug.h"

#include "platform/Clock.h"
#include "platform/Exceptions.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QApplication>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {
// Records the key events that reach a widget as "+10" (press of virtual key 0x10) or
// "-41" (release of 0x41).
class KeyRecorder : public QObject {
public:
    // Returning false lets every event go on to FEdit, which the test relies on when it checks
    // that End moved the cursor and that x was typed.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The sign marks press or release, and the native virtual key follows in uppercase hex
            // without padding, so a press of 0x23 gives "+23".
            Keys.append((event->type() == QEvent::KeyPress ? u'+' : u'-') +
                        QString::number(key->nativeVirtualKey(), 16).toUpper());
            // Events grows in step with Keys, so index i in both lists describes the same key
            // event.
            Events.append({key->key(), key->modifiers(), key->text()});
        }
        return false;
    }
    // Qt's view of one recorded event, kept beside the native code in Keys.
    struct Event {
        int Key;
        Qt::KeyboardModifiers Modifiers;
        QString Text;
    };
    QStringList Keys;
    QList<Event> Events;
};

class SendKeys : public ::testing::Test {
protected:
    // Each step needs the one before it: key events reach only the focused widget, and focus needs
    // an active window. The ASSERTs end SetUp early rather than letting every Send quietly return
    // an empty string.
    void SetUp() override
    {
        FEdit.show();
        FEdit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&FEdit));
        FEdit.setFocus();
        ASSERT_EQ(QApplication::focusWidget(), &FEdit);
        FEdit.installEventFilter(&FRecorder);
    }

    // Both lists are cleared first so the result holds only this call's events, and processEvents
    // delivers whatever SendKeyText queued before the lists are read. For example, "b" gives "+42
    // -42" and text that sends nothing gives "".
    QString Send(const char* text)
    {
        FRecorder.Keys.clear();
        FRecorder.Events.clear();
        SendKeyText(QString::fromUtf8(text));
        QCoreApplication::processEvents();
        return FRecorder.Keys.join(u' ');
    }

    QLineEdit FEdit;
    KeyRecorder FRecorder;
};
}  // namespace

TEST_F(SendKeys, Sequences)
{
    struct Case {
        const char* text;
        const char* keys;
    };
    // Modifiers come out in one order however the braces list them ("{!&}" and "{&^!}" both begin
    // "+10 +12") and are released after the key in that same order. Key names ignore case and
    // surrounding spaces, and an unknown name sends nothing. An uppercase letter is wrapped in
    // "+10 … -10"; a lowercase letter or a digit is not.
    const Case cases[] = {
        {"[End]", "+23 -23"},
        {"[end]", "+23 -23"},
        {"[  END ]", "+23 -23"},
        {"[Ende]", ""},
        {"{^}a", "+11 +41 -41 -11"},
        {"{!&}[F4]", "+10 +12 +73 -73 -10 -12"},
        {"{&^!}x", "+10 +12 +11 +58 -58 -10 -12 -11"},
        {"B", "+10 +42 -42 -10"},
        {"b", "+42 -42"},
        {"7", "+37 -37"},
        {"[NumPad0]", "+60 -60"},
        {"[Scroll]", "+91 -91"},
        {"{^}", "+11 -11"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Send(c.text), QString::fromLatin1(c.keys)) << c.text;
}

TEST_F(SendKeys, QtKeysModifiersAndText)
{
    // The four events are the modifier's press, the letter's press, the letter's release and the
    // modifier's release. The last reports NoModifier because by then no modifier is held.
    Send("{^}a");
    ASSERT_EQ(FRecorder.Events.size(), 4);
    EXPECT_EQ(FRecorder.Events[0].Modifiers, Qt::ControlModifier);
    EXPECT_EQ(FRecorder.Events[1].Key, int(Qt::Key_A));
    EXPECT_EQ(FRecorder.Events[1].Modifiers, Qt::ControlModifier);
    EXPECT_EQ(FRecorder.Events[3].Modifiers, Qt::NoModifier);

    // Index 1 is the letter's press, coming after the shift press at index 0.
    Send("B");
    EXPECT_EQ(FRecorder.Events[1].Text, QStringLiteral("B"));
    EXPECT_EQ(FRecorder.Events[1].Modifiers, Qt::ShiftModifier);

    // A number pad key arrives as the plain digit key with KeypadModifier set.
    Send("[NumPad0]");
    EXPECT_EQ(FRecorder.Events[0].Key, int(Qt::Key_0));
    EXPECT_EQ(FRecorder.Events[0].Modifiers, Qt::KeypadModifier);

    // The keys really act on the focused widget.
    FEdit.setText(QStringLiteral("abc"));
    // Starting at position 0, End must move the cursor past all three characters, which shows the
    // widget processed the keys rather than only seeing them.
    FEdit.setCursorPosition(0);
    Send("[End]");
    EXPECT_EQ(FEdit.cursorPosition(), 3);
    Send("x");
    EXPECT_EQ(FEdit.text(), QStringLiteral("abcx"));
}

// Lookups ignore case and surrounding spaces. The F keys form one block, from 0x70 for F1 to 0x87
// for F24, and an unknown name yields 0.
TEST(MirkDebug, KeyTable)
{
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral("End")), 0x23);
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral(" numpad0 ")), 0x60);
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral("F1")), 0x70);
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral("F24")), 0x87);
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral("NumLock")), 0x90);
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral("Snapshot")), 0x2C);
    EXPECT_EQ(VirtualKeyOfName(QStringLiteral("Ende")), 0);
}

TEST(MirkDebug, NestingAndOutputs)
{
    QStringList lines;
    QStringList seen;
    // Each line is appended to Lines before it is passed to OnTrace, as the check on lines.last()
    // inside the handler shows.
    TDebugTrace trace;
    trace.Active = true;
    trace.Lines = &lines;
    trace.OnTrace = [&](TDebugTrace* sender, const QString& line) {
        EXPECT_EQ(sender, &trace);
        EXPECT_EQ(lines.last(), line);  // the list comes first
        seen.append(line);
    };
    // dkBegin writes "X BEGIN" and indents the following lines by two spaces, and a plain line
    // gains a trailing space. dkEnd writes "X END" at the outer level and brings Level back to 0.
    DebugWriteEx(&trace, TDebugKind::dkBegin, QStringLiteral("X"));
    DebugWrite(&trace, QStringLiteral("a"));
    DebugWrite(&trace, QStringLiteral("b"));
    DebugWriteEx(&trace, TDebugKind::dkEnd, QStringLiteral("X"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("X BEGIN"), QStringLiteral("  a "), QStringLiteral("  b "),
                                  QStringLiteral("X END")}));
    EXPECT_EQ(seen, lines);
    EXPECT_EQ(trace.Level, 0);

    // An inactive trace writes nothing and leaves Level unchanged, even for dkBegin. A null trace
    // is accepted, and the call only has to return.
    trace.Active = false;
    DebugWriteEx(&trace, TDebugKind::dkBegin, QStringLiteral("Y"));
    EXPECT_EQ(lines.size(), 4);
    EXPECT_EQ(trace.Level, 0);
    DebugWrite(nullptr, QStringLiteral("ohne Trace"));
}

TEST(MirkDebug, TimeFileAndMessages)
{
    // With the clock fixed, every line starts with "14:05:09.123) ": the time to the millisecond,
    // then a parenthesis.
    SetNowFunction([] { return QDateTime(QDate(2024, 3, 1), QTime(14, 5, 9, 123)); });
    TTestDir dir;
    QFile file(dir.File(QStringLiteral("trace.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    QStringList lines;
    TDebugTrace trace;
    trace.Active = true;
    trace.ShowTime = true;
    trace.Lines = &lines;
    trace.ToFile = true;
    trace.File = &file;
    trace.ShowMessages = true;
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;

    DebugWriteEx(&trace, TDebugKind::dkBegin, QStringLiteral("TTenantMgr.DoLogin"));
    DebugWrite(&trace, QStringLiteral("Größe"));
    // The clock is reset right after the writes, so an ASSERT below that ends the test early
    // cannot leave the fixed clock in place.
    SetNowFunction({});

    EXPECT_EQ(lines, (QStringList{QStringLiteral("14:05:09.123) TTenantMgr.DoLogin BEGIN"),
                                  QStringLiteral("14:05:09.123)   Größe ")}));
    // Written and flushed at once, in the ANSI code page.
    EXPECT_EQ(ReadAll(file.fileName()),
              QByteArray("14:05:09.123) TTenantMgr.DoLogin BEGIN\r\n14:05:09.123)   Gr\xf6\xdf"
                         "e \r\n"));
    // Each write also shows one box. For dkBegin the box text puts "BEGIN: " before the name; a
    // plain write puts ": " before its text and uses mtCustom.
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("BEGIN: TTenantMgr.DoLogin"));
    EXPECT_EQ(boxes.Shown[1].Text, QStringLiteral(": Größe"));
    EXPECT_EQ(boxes.Shown[1].Kind, TMsgDlgType::mtCustom);

    // File errors reach the caller.
    file.close();
    // Once the file is closed the write fails, and EInOutError comes out of DebugWrite to the
    // caller.
    trace.ShowMessages = false;
    EXPECT_THROW(DebugWrite(&trace, QStringLiteral("zu")), EInOutError);
}
