#include "foundation/MirkShell.h"

#include "foundation/MirkPaths.h"
#include "foundation/MirkStrings.h"
#include "platform/Exceptions.h"
#include "platform/Format.h"
#include "platform/MessageBoxes.h"
#include "platform/Shell.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QProcess>
#include <QWidget>

namespace {
// The codes with a text of their own; every other code up to 32 gets the "Fehler %d" text.
const char* OwnErrorText(int code)
{
    // Codes 1, 4, 7, 9, 17, 18 and 22 to 26 have no text of their own and fall to the generic
    // "Fehler %d" text.
    switch (code) {
    case 0: return "Zu wenig Speicher.";
    case 2: return "Die Datei wurde nicht gefunden.";
    case 3: return "Das Verzeichnis wurde nicht gefunden.";
    case 5: return "Der Zugriff auf die Datei wurde vom Betriebssystem verweigert.";
    case 6: return "Bibliothek forderte separate Datensegmente für jede Task an.";
    case 8: return "Zuwenig Speicher, um den Vorgang auszuführen.";
    case 10: return "Falsche Windows-Version.";
    case 11: return "Ungültige ausführbare Datei. Entweder keine Windows-Anwendung oder Fehler in der EXE-Datei.";
    case 12: return "Anwendung für ein anderes Betriebssystem.";
    case 13: return "Anwendung für MS-DOS 4.0.";
    case 14: return "Typ der ausführbaren Datei unbekannt.";
    case 15: return "Versuch, eine Real-Mode-Anwendung (für eine frühere Windows-Version) zu laden.";
    case 16:
        return "Versuch, eine zweite Instanz einer ausführbaren Datei mit mehreren Datensegmenten, die nicht als "
               "nur lesbar  gekennzeichnet waren, zu laden.";
    case 19:
        return "Versuch, eine komprimierte ausführbare Datei zu laden. Die Datei muß dekomprimiert werden, bevor sie "
               "geladen werden kann.";
    case 20:
        return "Ungültige dynamische Linkbibliothek (DLL). Eine der DLLs, die benötigt wurde, um die Anwendung "
               "auszuführen, war beschädigt.";
    case 21: return "Anwendung benötigt Windows-32-Bit-Erweiterungen.";
    case 27: return "Die Datei-Verknüpfung ist unvollständig oder ungültig.";
    case 28: return "Die DDE-Transaktion konnte durch ein Timeout nicht fertiggestellt werden.";
    case 29: return "Die DDE-Transaktion ist fehlgeschlagen.";
    case 30: return "Die DDE-Transaktion nicht fertiggestellt werden, da andere DDE-Transaktionen verarbeitet wurden.";
    // The %s receives the file's extension in ShellErrorText; of the built-in texts with a code of
    // their own, this is the only one that is formatted.
    case 31: return "Es wurde kein Programm gefunden, das Dateien des Typs \"%s\" ausführen kann.";
    case 32: return "Die angegebene DLL wurde nicht gefunden.";
    default: return nullptr;
    }
}

// The value of Name in lines of the form "name=text"; empty when missing.
QString ListValue(const QStringList& lines, const QString& name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        // Lines without "=" are skipped, the name before the first "=" is compared ignoring case,
        // and the first matching line wins, so "SE_ERR_2=a=b" gives "a=b".
        if (eq >= 0 && SameText(line.left(eq), name))
            return line.mid(eq + 1);
    }
    return {};
}

// A caller's text that is no valid format is shown as it stands; these routines never raise.
QString SafeFormat(const QString& format, const QVariantList& args)
{
    try {
        return Format(format, args);
    } catch (const Exception&) {
        // Any Exception from Format leaves the text unformatted instead of escaping from the error
        // routines.
        return format;
    }
}

void ShowError(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtError, mbOK);
}
}  // namespace

QString ShellErrorText(int Code, const QString& FileName, const QStringList* ErrorTexts)
{
    // Above 32 is success among the shell's result codes, so there is no text.
    if (Code > 32)
        return {};
    const char* own = OwnErrorText(Code);
    QString text;
    // With ErrorTexts the built-in strings are not used at all: code 2 looks up "SE_ERR_2", code 7
    // looks up "SE_ERR_DEF", and a missing line leaves the text empty.
    if (ErrorTexts)
        text = ListValue(*ErrorTexts, own ? QStringLiteral("SE_ERR_%1").arg(Code) : QStringLiteral("SE_ERR_DEF"));
    else
        text = own ? QString::fromUtf8(own) : QStringLiteral("Fehler %d: Datei konnte nicht ausgeführt werden.");
    // Only code 31 and the codes without a text of their own are formatted; for example, code 7
    // without ErrorTexts gives "Fehler 7: Datei konnte nicht ausgeführt werden." followed by CRLF
    // and the file name.
    if (Code == 31)
        text = SafeFormat(text, {ExtractFileExt(FileName)});
    else if (!own)
        text = SafeFormat(text, {Code});
    // An empty text, such as one from a missing replacement line, stays empty instead of showing
    // the bare file name.
    if (text.isEmpty())
        return text;
    return text + CrLf + FileName;
}

bool ShellExecuteAndWait(const QString& Verb, const QString& FileName, const QString& Params, int ShowCmd,
                         const QString& Directory)
{
    TShellExecuteResult started = ShellExecuteEx(Verb, FileName, Params, Directory, ShowCmd);
    // A start that failed outright returns false at once, without waiting.
    if (!started.Started)
        return false;
    QProcess* process = started.Process.get();
    // Without a process object a document, folder or address was handed over, and having opened it
    // counts as success.
    if (!process)
        return true;
    // Wait in short steps and keep the windows alive in between.
    while (process->state() != QProcess::NotRunning) {
        // Each step waits at most 100 ms and processes events in between, so windows keep
        // repainting and responding until the state turns NotRunning.
        if (!process->waitForFinished(100))
            QCoreApplication::processEvents();
    }
    // A crash (no NormalExit) or any non-zero exit code counts as failure.
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

bool ShellExecuteChecked(const QString& Verb, const QString& Directory, bool ExpandPath, const QStringList* ErrorTexts,
                         bool Wait, int ShowCmd, int& Code, bool ShowError, const QString& Msg, const QString& Params,
                         const QString& FileName)
{
    // -2 stays the result of every failed wait; only the branch without Wait overwrites it with
    // the shell's own code.
    Code = -2;
    // A name holding "/" is taken unchanged, whether it is a path or an address with "://"; any
    // other name is joined to Directory.
    const QString path = FileName.contains(u'/') ? FileName : IncludePath(Directory, FileName, ExpandPath);
    if (Wait) {
        if (ShellExecuteAndWait(Verb, path, Params, ShowCmd, Directory)) {
            // 33 is the smallest value above 32, so callers that test Code > 32 treat success with
            // and without waiting alike.
            Code = 33;
            return true;
        }
        // This branch ignores ShowError: a non-empty Msg is shown whenever the wait fails, and no
        // shell error text is added since there is no code.
        if (!Msg.isEmpty())
            ::ShowError(Msg);
        return false;
    }
    Code = ShellExecute(Verb, path, Params, Directory, ShowCmd);
    if (Code > 32)
        return true;
    // The error text names FileName as passed, not the joined path.
    QString text = ShellErrorText(Code, FileName, ErrorTexts);
    if (!Msg.isEmpty())
        text += CrLf + Msg;
    // Without ShowError the caller only gets false and Code, and Msg is never shown.
    if (ShowError)
        ::ShowError(text);
    return false;
}

bool ShellExecuteFile(const QString& Verb, const QString& Directory, const QString& FileName,
                      const QStringList* ErrorTexts, bool Wait, int ShowCmd, const QString& Msg, const QString& Params)
{
    // ShellExecuteChecked needs a Code variable, but its value is not reported to the caller here.
    int code = 0;
    return ShellExecuteChecked(Verb, Directory, true, ErrorTexts, Wait, ShowCmd, code, true, Msg, Params, FileName);
}

bool ExploreFolder(const QString& Folder)
{
    // An empty Directory leaves Folder as the path, and the "explore" verb is handed to the shell
    // with it.
    return ShellExecuteFile(QStringLiteral("explore"), {}, Folder, nullptr, false, SW_SHOWNORMAL, {}, {});
}

bool ShellOpenFile(const QString& FileName, const QString& Params, const QString& Msg, const QStringList* ErrorTexts)
{
    // The file's own folder is passed as Directory, which also becomes the working directory of
    // the start.
    return ShellExecuteFile({}, ExtractFilePath(FileName), FileName, ErrorTexts, false, SW_SHOWNORMAL, Msg, Params);
}

int ShellRunFileIn(const QString& Folder, const QString& FileName, const QString& Params, bool Wait, const QString& Msg)
{
    int code = 0;
    // ShowError is false, so without Wait no box appears; with Wait a failure still shows Msg when
    // Msg is not empty.
    ShellExecuteChecked({}, Folder, true, nullptr, Wait, SW_SHOWNORMAL, code, false, Msg, Params,
                        IncludePath(Folder, FileName));
    // Without Wait this is the shell's code, where anything above 32 is success; with Wait it is
    // 33 or -2.
    return code;
}

int ShellRunFile(const QString& FileName, const QString& Params, const QString& Msg, bool Wait)
{
    // The folder becomes the working directory and is joined back to the bare name by
    // ShellRunFileIn.
    return ShellRunFileIn(ExtractFilePath(FileName), ExtractFileName(FileName), Params, Wait, Msg);
}

QString AddressErrorText(const QString& URL)
{
    return Format(QStringLiteral("Die Internetadresse \"%s\" konnte nicht geöffnet werden.\r\n\r\n"
                                 "Wenn Sie der Meinung sind, dass diese eine gültige Internetadresse ist, geben Sie "
                                 "diese bitte in die Adresszeile Ihres Internetbrowsers ein. Ansonsten korrigieren "
                                 "Sie die Adresse, wenn möglich."),
                  {URL});
}

bool OpenURL(const QString& URL, bool ShowError)
{
    // Only web and mail addresses are handed on; a file or a program never starts from here.
    const auto open = [](const QString& address) {
        // Whatever IsShellAddress refuses never reaches the shell, so the retry below also runs
        // only on addresses.
        if (!IsShellAddress(address))
            return false;
        int code = 0;
        // ExpandPath is false and there is no Directory, so the address reaches the shell exactly
        // as given, and this call shows no box.
        return ShellExecuteChecked({}, {}, false, nullptr, false, SW_SHOWNORMAL, code, false, {}, {}, address);
    };
    if (open(URL))
        return true;
    if (!StartsWithText(URL, QStringLiteral("www.")) && open(QStringLiteral("www.") + URL))
        return true;
    if (ShowError)
        ::ShowError(AddressErrorText(URL));
    return false;
}

bool OpenLinkOrFile(const QString& Target, const QString& Msg)
{
    if (HasURLScheme(Target) || StartsWithText(Target, QStringLiteral("www."))) {
        if (OpenURL(Target, false))
            return true;
        QString text = AddressErrorText(Target);
        if (!Msg.isEmpty())
            text += CrLf + CrLf + Msg;
        ::ShowError(text);
        return false;
    }
    // Everything else goes to the shell as a file, with ShellExecuteFile's own error box and Msg.
    return ShellExecuteFile({}, {}, Target, nullptr, false, SW_SHOWNORMAL, Msg, {});
}

bool GetWindowTitleIfClass(QWidget* Window, const QString& ClassName, QString& Title)
{
    // Title is cleared first, so every false result leaves it empty.
    Title.clear();
    if (!Window)
        return false;
    // The class name is the one recorded in the widget's meta-object and is cut to 255 characters
    // before the comparison.
    const QString className = QString::fromLatin1(Window->metaObject()->className()).left(255);
    if (!ClassName.isEmpty() && !SameText(ClassName, className))
        return false;
    const QString title = Window->windowTitle();
    // Emptiness is tested before trimming, so a title of only blanks returns true with an empty
    // Title.
    if (title.isEmpty())
        return false;
    Title = title.trimmed();
    return true;
}
