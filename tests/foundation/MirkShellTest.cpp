/*
 * Tests the shell helpers that open addresses, documents, folders and programs. ShellErrorText
 * turns a shell code and file name into a German message, optionally from caller texts.
 * ResolveShellTarget sorts a verb and file into an address, document, folder, program or failure
 * with a code. The run and open functions act on that result. TRecordingShell collects Opened URLs
 * and Started programs, and its Accept hook lets a test refuse URLs. TScriptedMessageBoxes records
 * each box and answers it, so a test checks side effects and the shown text together. Real
 * programs and a script that writes its arguments to args.txt show how parameters really arrive.
 */
#include "foundation/MirkShell.h"
#include "platform/Shell.h"
#include "tests/common/RecordingShell.h"
#include "tests/common/ScriptedMessageBoxes.h"
#include "tests/common/TestFiles.h"

#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <ostream>

// Every message joins its parts with CRLF, so the expected texts are built with the same
// separator.
static const QString CRLF = QStringLiteral("\r\n");

// A shell script that writes its arguments, one a line, into "args.txt" of the
// folder it runs in.
static QString WriteArgsScript(const TTestDir& dir, const QString& name = QStringLiteral("args.sh"))
{
    // The quoted "$@" keeps each argument whole on its own line. The relative args.txt lands in
    // the program's working folder, so tests can tell where it ran.
    const QString path = dir.Write(name, "#!/bin/sh\nprintf '%s\\n' \"$@\" > args.txt\n");
    // Without the owner execute bit the script would fail. The resolve test expects code 5 for
    // such a file.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

TEST(MirkShell, ShellErrorTextTable)
{
    const struct {
        int code;
        const char* file;
        const char* text;
    } cases[] = {
        {2, "/x/a.txt", "Die Datei wurde nicht gefunden."},
        {3, "/x/a.txt", "Das Verzeichnis wurde nicht gefunden."},
        {0, "a", "Zu wenig Speicher."},
        {5, "a", "Der Zugriff auf die Datei wurde vom Betriebssystem verweigert."},
        {16, "a",
         "Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten, die nicht als nur "
         "lesbar  gekennzeichnet waren, zu laden."},
        {31, "/x/report.xyz", "Es wurde kein Programm gefunden, das Dateien des Typs \".xyz\" ausführen kann."},
        {31, "/x/noext", "Es wurde kein Programm gefunden, das Dateien des Typs \"\" ausführen kann."},
        {32, "a", "Die angegebene DLL wurde nicht gefunden."},
        {4, "/x/a.txt", "Fehler 4: Datei konnte nicht ausgeführt werden."},
        {26, "a", "Fehler 26: Datei konnte nicht ausgeführt werden."},
        {-2, "a", "Fehler -2: Datei konnte nicht ausgeführt werden."},
    };
    // Each known code gives its text, then CRLF and the file name. For code 31 the extension is
    // inserted with its dot, and a name without one gives "". Codes 4, 26 and -2 have no row of
    // their own and get the generic "Fehler N" text.
    for (const auto& c : cases)
        EXPECT_EQ(ShellErrorText(c.code, U(c.file)), U(c.text) + CRLF + U(c.file)) << c.code;
    // Codes 33 and 42 give an empty string, not the generic text.
    EXPECT_EQ(ShellErrorText(33, QStringLiteral("a")), QString());
    EXPECT_EQ(ShellErrorText(42, QStringLiteral("a")), QString());
}

TEST(MirkShell, ShellErrorTextReplacements)
{
    const QStringList texts = {QStringLiteral("SE_ERR_2=Fehlt"), QStringLiteral("se_err_31=Kein Programm für %s"),
                               QStringLiteral("SE_ERR_DEF=Code %d")};
    // Keys are matched without regard to case. %s takes the file's extension, %d takes the code,
    // and SE_ERR_DEF covers codes that have no row of their own.
    EXPECT_EQ(ShellErrorText(2, QStringLiteral("a.txt"), &texts), QStringLiteral("Fehlt\r\na.txt"));
    EXPECT_EQ(ShellErrorText(31, QStringLiteral("b.pdf"), &texts), U("Kein Programm für .pdf\r\nb.pdf"));
    EXPECT_EQ(ShellErrorText(9, QStringLiteral("c"), &texts), QStringLiteral("Code 9\r\nc"));
    // A code with its own row and no entry gives nothing, not even the name.
    EXPECT_EQ(ShellErrorText(3, QStringLiteral("c"), &texts), QString());
    // A broken format of the caller is shown as it stands.
    const QStringList broken = {QStringLiteral("SE_ERR_DEF=Code %q")};
    // An unknown placeholder is not an error. The text is used unchanged.
    EXPECT_EQ(ShellErrorText(9, QStringLiteral("c"), &broken), QStringLiteral("Code %q\r\nc"));
}

TEST(MirkShell, ResolveShellTargetMapsLinuxFailuresToShellCodes)
{
    TTestDir dir;
    const QString doc = dir.Write(QStringLiteral("doc.txt"), "text");
    const QString noExec = dir.Write(QStringLiteral("noexec.sh"), "#!/bin/sh\nexit 0\n");
    const struct {
        const char* verb;
        QString file;
        QString directory;
        int code;
    } cases[] = {
        {"", dir.File(QStringLiteral("missing.txt")), {}, 2},
        {"", dir.File(QStringLiteral("nofolder/missing.txt")), {}, 3},
        {"", QStringLiteral("missing.txt"), dir.Path(), 2},
        {"", QString(), {}, 2},
        {"", noExec, {}, 5},                                                     // a program without execute permission
        {"", QStringLiteral("/bin/true"), dir.File(QStringLiteral("gone")), 3},  // working folder missing
        {"print", doc, {}, 31},
        {"explore", doc, {}, 31},  // only folders can be explored
        {"", QStringLiteral("ftp://example.com/x"), {}, 31},
        {"", QStringLiteral("file:///bin/true"), {}, 31},
        {"", QStringLiteral("www.file:///bin/true"), {}, 31},
        {"", QStringLiteral("http://"), {}, 2},
    };
    for (const auto& c : cases) {
        const TShellTarget target = ResolveShellTarget(U(c.verb), c.file, {}, c.directory);
        EXPECT_EQ(target.What, TShellTarget::Failed) << c.file.toStdString();
        EXPECT_EQ(target.Code, c.code) << c.file.toStdString();
    }
}

TEST(MirkShell, ResolveShellTargetKinds)
{
    TTestDir dir;
    const QString doc = dir.Write(QStringLiteral("doc.pdf"), "%PDF-1.4");
    const QString script = WriteArgsScript(dir);
    const struct {
        const char* verb;
        QString file;
        TShellTarget::Kind kind;
        QString url;
    } cases[] = {
        {"", QStringLiteral("https://example.com/a?b=1"), TShellTarget::Address,
         QStringLiteral("https://example.com/a?b=1")},
        {"open", QStringLiteral("HTTP://example.com"), TShellTarget::Address, QStringLiteral("http://example.com")},
        {"", QStringLiteral("www.example.com"), TShellTarget::Address, QStringLiteral("http://www.example.com")},
        {"", QStringLiteral("mailto:info@example.com"), TShellTarget::Address,
         QStringLiteral("mailto:info@example.com")},
        {"", doc, TShellTarget::Document, QUrl::fromLocalFile(doc).toString()},
        {"explore", dir.Path(), TShellTarget::Folder, QUrl::fromLocalFile(dir.Path()).toString()},
        {"", dir.Path(), TShellTarget::Folder, QUrl::fromLocalFile(dir.Path()).toString()},
        {"", script, TShellTarget::Program, {}},
        {"OPEN", QStringLiteral("true"), TShellTarget::Program, {}},  // bare program names are found on PATH
    };
    for (const auto& c : cases) {
        const TShellTarget target = ResolveShellTarget(U(c.verb), c.file, {}, {});
        EXPECT_EQ(target.What, c.kind) << c.file.toStdString();
        EXPECT_EQ(target.Url.toString(), c.url) << c.file.toStdString();
    }
    // Double quotes group words, while single quotes and shell syntax are plain characters.
    // "$(touch x)" therefore becomes two arguments.
    const TShellTarget program = ResolveShellTarget({}, script, QStringLiteral("a \"b c\" ; $(touch x) 'd e'"), {});
    EXPECT_EQ(program.ProgramPath, script);
    EXPECT_EQ(program.Arguments,
              (QStringList{QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral(";"), QStringLiteral("$(touch"),
                           QStringLiteral("x)"), QStringLiteral("'d"), QStringLiteral("e'")}));
}

TEST(MirkShell, ShellRunFileStartsRealPrograms)
{
    TScriptedMessageBoxes boxes;  // no box may appear
    TRecordingShell shell;
    // Without waiting, success is any value above 32. The program's own folder, with a trailing
    // slash, becomes the working folder.
    EXPECT_GT(ShellRunFile(QStringLiteral("/bin/true")), 32);
    ASSERT_EQ(shell.Started.size(), 1);
    EXPECT_EQ(shell.Started[0].Program, QStringLiteral("/bin/true"));
    EXPECT_EQ(shell.Started[0].Directory, QStringLiteral("/bin/"));
    EXPECT_FALSE(shell.Started[0].Waited);

    // A missing program gives 2, and a missing folder gives 3. Nothing is started for either, so
    // the count stays 1.
    EXPECT_EQ(ShellRunFile(QStringLiteral("/bin/no-such-program-here")), 2);
    EXPECT_EQ(ShellRunFile(QStringLiteral("/no-such-folder/prog")), 3);
    EXPECT_EQ(shell.Started.size(), 1);
    // A program the system cannot run.
    TTestDir dir;
    // The file has execute permission but cannot be run.
    const QString broken = dir.Write(QStringLiteral("broken"), QByteArray("\x7f"
                                                                          "ELF",
                                                                          4) +
                                                                   QByteArray(60, '\0'));
    QFile::setPermissions(broken, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The run result depends on the mode: 11 without waiting and -2 when waiting. With default
    // arguments no box is shown either way.
    EXPECT_EQ(ShellRunFile(broken), 11);
    EXPECT_EQ(ShellRunFile(broken, {}, {}, true), -2);
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkShell, WaitModeReportsTheExitCode)
{
    TRecordingShell shell;
    {
        TScriptedMessageBoxes boxes;
        // With waiting, exit status 0 gives 33. A non-zero exit, or a program that cannot be
        // started, gives -2.
        EXPECT_EQ(ShellRunFile(QStringLiteral("/bin/true"), {}, {}, true), 33);
        EXPECT_EQ(ShellRunFile(QStringLiteral("/bin/false"), {}, {}, true), -2);
        EXPECT_EQ(ShellRunFile(QStringLiteral("/bin/no-such-program-here"), {}, {}, true), -2);
        EXPECT_TRUE(boxes.Shown.isEmpty());
    }
    // A failed wait shows the caller's message alone, even without ShowError.
    TScriptedMessageBoxes boxes;
    // Each box needs a queued answer, so two are queued for the two failing calls.
    boxes.Answer(mrOk).Answer(mrOk);
    EXPECT_EQ(ShellRunFile(QStringLiteral("/bin/false"), {}, QStringLiteral("Lauf fehlgeschlagen"), true), -2);
    EXPECT_EQ(ShellRunFile(QStringLiteral("/bin/no-such-program-here"), {}, QStringLiteral("Nicht da"), true), -2);
    ASSERT_EQ(boxes.Shown.size(), 2);
    EXPECT_EQ(boxes.Shown[0].Text, QStringLiteral("Lauf fehlgeschlagen"));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Buttons, TMsgDlgButtons(mbOK));
    EXPECT_EQ(boxes.Shown[1].Text, QStringLiteral("Nicht da"));
    for (const auto& start : shell.Started)
        EXPECT_TRUE(start.Waited);

    // Only exit status 0 is true. A non-zero exit and a process killed by a signal are both false.
    EXPECT_TRUE(ShellExecuteAndWait({}, QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 0\""), 1, {}));
    EXPECT_FALSE(ShellExecuteAndWait({}, QStringLiteral("/bin/sh"), QStringLiteral("-c \"exit 3\""), 1, {}));
    EXPECT_FALSE(ShellExecuteAndWait({}, QStringLiteral("/bin/sh"), QStringLiteral("-c \"kill -9 $$\""), 1, {}));
}

TEST(MirkShell, ParametersAreArgumentsNotShellText)
{
    TTestDir dir;
    TRecordingShell shell;
    WriteArgsScript(dir);
    // The parameters reach the program as separate arguments and are never run through a shell.
    // The backquotes and $() stay literal, as args.txt shows, and no command runs to create either
    // file. Waiting on a clean exit gives 33.
    EXPECT_EQ(ShellRunFileIn(dir.Path(), QStringLiteral("args.sh"),
                             QStringLiteral("a \"b c\" ; `touch pwned` $(touch pwned2)"), true, {}),
              33);
    EXPECT_EQ(ReadAll(dir.File(QStringLiteral("args.txt"))),
              QByteArray("a\nb c\n;\n`touch\npwned`\n$(touch\npwned2)\n"));
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("pwned"))));
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("pwned2"))));
}

TEST(MirkShell, ShellExecuteCheckedBuildsThePath)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    TRecordingShell shell;
    const QString script = WriteArgsScript(dir);
    dir.Write(QStringLiteral("sub/x"), "");
    int code = 0;
    // A bare name is joined with the folder; with ExpandPath ".." steps are resolved.
    EXPECT_TRUE(ShellExecuteChecked({}, dir.File(QStringLiteral("sub/..")), true, nullptr, true, 1, code, true, {}, {},
                                    QStringLiteral("args.sh")));
    EXPECT_EQ(code, 33);
    ASSERT_EQ(shell.Started.size(), 1);
    EXPECT_EQ(shell.Started[0].Program, script);
    // A name with a folder part is used as it stands; Directory stays the working folder.
    TTestDir other;
    // The file already has a folder part, so it is started as given. args.txt appearing in other
    // proves that other was the working folder.
    EXPECT_TRUE(ShellExecuteChecked({}, other.Path(), false, nullptr, true, 1, code, true, {}, {}, script));
    ASSERT_EQ(shell.Started.size(), 2);
    EXPECT_EQ(shell.Started[1].Program, script);
    EXPECT_EQ(shell.Started[1].Directory, other.Path());
    EXPECT_TRUE(QFileInfo::exists(other.File(QStringLiteral("args.txt"))));
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkShell, FailuresShowTheShellTextAndTheMessage)
{
    TTestDir dir;
    TRecordingShell shell;
    TScriptedMessageBoxes boxes;
    boxes.DefaultAnswer = mrOk;
    const QString missing = dir.File(QStringLiteral("fehlt.pdf"));
    EXPECT_FALSE(ShellOpenFile(missing, {}, QStringLiteral("Bitte prüfen.")));
    EXPECT_FALSE(ExploreFolder(dir.File(QStringLiteral("a/b"))));
    int code = 0;
    EXPECT_FALSE(
        ShellExecuteChecked({}, {}, true, nullptr, false, 1, code, false, QStringLiteral("still"), {}, missing));
    EXPECT_EQ(code, 2);
    ASSERT_EQ(boxes.Shown.size(), 2);
    // The message is the shell text, the path and the caller's message, each on its own line.
    EXPECT_EQ(boxes.Shown[0].Text, U("Die Datei wurde nicht gefunden.\r\n") + missing + U("\r\nBitte prüfen."));
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[1].Text, U("Das Verzeichnis wurde nicht gefunden.\r\n") + dir.File(QStringLiteral("a/b")));

    // A document without a program for it.
    shell.Accept = [](const QUrl&) { return false; };
    const QString doc = dir.Write(QStringLiteral("report.xyz"), "data");
    EXPECT_FALSE(ShellOpenFile(doc));
    ASSERT_EQ(boxes.Shown.size(), 3);
    EXPECT_EQ(boxes.Shown[2].Text,
              U("Es wurde kein Programm gefunden, das Dateien des Typs \".xyz\" ausführen kann.\r\n") + doc);
    EXPECT_TRUE(shell.Started.isEmpty());
}

TEST(MirkShell, DocumentsAndFoldersGoToTheDesktop)
{
    TScriptedMessageBoxes boxes;
    TTestDir dir;
    TRecordingShell shell;
    const QString doc = dir.Write(QStringLiteral("brief.txt"), "Hallo");
    EXPECT_TRUE(ShellOpenFile(doc));
    EXPECT_TRUE(ExploreFolder(dir.Path()));
    EXPECT_TRUE(OpenLinkOrFile(doc));
    // Documents and folders become file URLs for the desktop, in call order, and no program is
    // started.
    EXPECT_EQ(shell.Opened,
              (QList<QUrl>{QUrl::fromLocalFile(doc), QUrl::fromLocalFile(dir.Path()), QUrl::fromLocalFile(doc)}));
    EXPECT_TRUE(shell.Started.isEmpty());
    EXPECT_TRUE(boxes.Shown.isEmpty());
}

TEST(MirkShell, OpenURLTries)
{
    const auto acceptAll = [](const QUrl&) { return true; };
    const auto refuseAll = [](const QUrl&) { return false; };
    const struct {
        const char* url;
        std::function<bool(const QUrl&)> accept;
        bool result;
        QStringList opened;
    } cases[] = {
        {"https://example.com/x", acceptAll, true, {QStringLiteral("https://example.com/x")}},
        {"mailto:info@example.com", acceptAll, true, {QStringLiteral("mailto:info@example.com")}},
        // Not an address: the second try with "www." in front opens.
        {"example.com", acceptAll, true, {QStringLiteral("http://www.example.com")}},
        {"http://a.example", refuseAll, false, {QStringLiteral("http://a.example")}},
        {"WWW.a.example", refuseAll, false, {QStringLiteral("http://www.a.example")}},  // no second try
        {"a.example", refuseAll, false, {QStringLiteral("http://www.a.example")}},
        // Anything but a web or mail address is refused without reaching the desktop.
        {"file:///bin/true", acceptAll, false, {}},
        {"/bin/true", acceptAll, false, {}},
        {"true", acceptAll, true, {QStringLiteral("http://www.true")}},  // a web name, never the program
        {"ftp://example.com", acceptAll, false, {}},
        {"", acceptAll, false, {}},
    };
    // Each case gets a fresh shell and fresh boxes. With false as the second argument, no box
    // appears even on failure.
    for (const auto& c : cases) {
        TRecordingShell shell;
        shell.Accept = c.accept;
        TScriptedMessageBoxes boxes;
        EXPECT_EQ(OpenURL(U(c.url), false), c.result) << c.url;
        QStringList opened;
        for (const QUrl& url : shell.Opened)
            opened.append(url.toString());
        EXPECT_EQ(opened, c.opened) << c.url;
        EXPECT_TRUE(shell.Started.isEmpty()) << c.url;
        EXPECT_TRUE(boxes.Shown.isEmpty()) << c.url;
    }
}

// Only fields that carry text pass. attach, X-Attach, ATTACHMENT and the percent-encoded att%61ch
// are dropped. Subject, Body, cc, bcc and to keep their order, spelling and encoding.
TEST(MirkShell, MailAddressesKeepOnlyTheTextFields)
{
    // Some mail programs attach local files named in the address; only the fields that
    // carry text reach the desktop, in their order and spelling.
    const struct {
        const char* url;
        const char* opened;
    } cases[] = {
        {"mailto:a@b.example?attach=/etc/shadow", "mailto:a@b.example"},
        {"mailto:a@b.example?Subject=Hallo%20Welt&attach=/etc/shadow&Body=Zeile%0D%0A2&X-Attach=y&cc=c@d.example"
         "&ATTACHMENT=/x&bcc=e@f.example&to=g@h.example&att%61ch=/etc/shadow",
         "mailto:a@b.example?Subject=Hallo%20Welt&Body=Zeile%0D%0A2&cc=c@d.example&bcc=e@f.example&to=g@h.example"},
        {"mailto:a@b.example?subject=x", "mailto:a@b.example?subject=x"},
        {"https://example.com/?attach=x", "https://example.com/?attach=x"},  // web addresses are left alone
    };
    for (const auto& c : cases) {
        TRecordingShell shell;
        TScriptedMessageBoxes boxes;
        EXPECT_TRUE(OpenURL(U(c.url), false)) << c.url;
        ASSERT_EQ(shell.Opened.size(), 1) << c.url;
        EXPECT_EQ(shell.Opened[0].toString(QUrl::FullyEncoded), U(c.opened));
    }
}

TEST(MirkShell, OpenURLMessage)
{
    TRecordingShell shell;
    TScriptedMessageBoxes boxes;
    boxes.Answer(mrOk);
    // With the default second argument a refused address shows one error box. Its text names the
    // address and adds a hint.
    EXPECT_FALSE(OpenURL(QStringLiteral("file:///bin/true")));
    ASSERT_EQ(boxes.Shown.size(), 1);
    EXPECT_EQ(boxes.Shown[0].Kind, TMsgDlgType::mtError);
    EXPECT_EQ(boxes.Shown[0].Text,
              U("Die Internetadresse \"file:///bin/true\" konnte nicht geöffnet werden.\r\n\r\n"
                "Wenn Sie der Meinung sind, dass diese eine gültige Internetadresse ist, geben Sie diese bitte in die "
                "Adresszeile Ihres Internetbrowsers ein. Ansonsten korrigieren Sie die Adresse, wenn möglich."));
}

TEST(MirkShell, OpenLinkOrFile)
{
    {
        TRecordingShell shell;
        TScriptedMessageBoxes boxes;
        EXPECT_TRUE(OpenLinkOrFile(QStringLiteral("HTTPS://example.com/a b")));
        EXPECT_TRUE(OpenLinkOrFile(QStringLiteral("wWw.example.com")));
        ASSERT_EQ(shell.Opened.size(), 2);
        EXPECT_EQ(shell.Opened[0].scheme(), QStringLiteral("https"));
        EXPECT_EQ(shell.Opened[1].toString(), QStringLiteral("http://www.example.com"));
    }
    {
        TRecordingShell shell;
        shell.Accept = [](const QUrl&) { return false; };
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk).Answer(mrOk);
        EXPECT_FALSE(OpenLinkOrFile(QStringLiteral("http://a.example"), QStringLiteral("Zusatz")));
        EXPECT_FALSE(OpenLinkOrFile(QStringLiteral("ftp://a.example")));
        ASSERT_EQ(boxes.Shown.size(), 2);
        // A refused web address gets the address text, then a blank line, then the extra text. The
        // ftp address gets the same text without an extra.
        EXPECT_EQ(boxes.Shown[0].Text,
                  AddressErrorText(QStringLiteral("http://a.example")) + CRLF + CRLF + QStringLiteral("Zusatz"));
        EXPECT_EQ(boxes.Shown[1].Text, AddressErrorText(QStringLiteral("ftp://a.example")));
    }
    {
        // Any other target is a file for the shell.
        TRecordingShell shell;
        TScriptedMessageBoxes boxes;
        boxes.Answer(mrOk);
        // A plain path goes through the shell, which reports code 3. Here the extra text follows
        // after a single CRLF, not a blank line, and nothing reaches the desktop.
        EXPECT_FALSE(OpenLinkOrFile(QStringLiteral("/no-such-folder/doc.pdf"), QStringLiteral("Zusatz")));
        ASSERT_EQ(boxes.Shown.size(), 1);
        EXPECT_EQ(boxes.Shown[0].Text, U("Das Verzeichnis wurde nicht gefunden.\r\n/no-such-folder/doc.pdf\r\nZusatz"));
        EXPECT_TRUE(shell.Opened.isEmpty());
    }
}

TEST(MirkShell, GetWindowTitleIfClass)
{
    QDialog dialog;
    QString title = QStringLiteral("alt");
    const struct {
        const char* windowTitle;
        const char* className;
        bool result;
        const char* title;
    } cases[] = {
        {"  Mandant A  ", "qdialog", true, "Mandant A"},
        {"Mandant A", "", true, "Mandant A"},
        {"Mandant A", "TMainDlg", false, ""},
        {"", "QDialog", false, ""},
        {"   ", "QDialog", true, ""},
    };
    // An empty class name matches any widget, and a non-empty one is compared without regard to
    // case. The title is trimmed. An empty title is false, but one of blanks only is true with an
    // empty result. A mismatch also leaves title empty.
    for (const auto& c : cases) {
        dialog.setWindowTitle(U(c.windowTitle));
        EXPECT_EQ(GetWindowTitleIfClass(&dialog, U(c.className), title), c.result) << c.windowTitle;
        EXPECT_EQ(title, U(c.title)) << c.windowTitle;
    }
    EXPECT_FALSE(GetWindowTitleIfClass(nullptr, {}, title));
}
