#pragma once
// The shell's execute call as this system needs it on Linux: web and mail addresses,
// documents and folders go to the desktop (QDesktopServices); programs start through
// QProcess with an argument list, never through a shell. Failures come back as the
// shell's result codes (2 file not found, 3 folder not found, 5 access denied,
// 11 invalid program, 31 no program for the file), success as a value above 32.
//
// Opening and starting go through one replaceable service, so tests record what would
// have been opened instead of starting a browser.

#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>

class QProcess;

class TShellService {
public:
    virtual ~TShellService() = default;
    // Hands an address, a document or a folder (file: address) to the desktop.
    virtual bool OpenUrl(const QUrl& url);
    // Starts a program without waiting for it.
    virtual bool StartDetached(const QString& program, const QStringList& arguments, const QString& directory);
    // Starts a program whose end the caller waits for; nullptr when it did not start.
    virtual std::unique_ptr<QProcess> Start(const QString& program, const QStringList& arguments,
                                            const QString& directory);
};

// The service in use; the real one when none was installed.
TShellService& ShellService();
// Installs a replacement (not owned); nullptr returns to the real one.
void SetShellService(TShellService* service);

// The show command of a normally shown window.
constexpr int SW_SHOWNORMAL = 1;
// The success value returned by ShellExecute (any value above 32 means success).
constexpr int ShellExecuteSuccess = 42;

// What a file name handed to the shell stands for.
struct TShellTarget {
    enum Kind { Failed, Address, Folder, Document, Program };
    Kind What = Failed;
    int Code = 2;         // the shell's result code when Failed
    QUrl Url;             // Address, Folder, Document
    QString ProgramPath;  // Program
    QStringList Arguments;
};

// Classifies FileName for Verb: an empty verb and "open" are the default verb, "explore"
// accepts folders only, any other verb is unsupported (code 31). Addresses are http,
// https and mailto (of its query only the fields to, cc, bcc, subject and body are kept),
// and "www." names without a scheme of their own (as http); any other
// scheme is refused (31). Files are looked up relative to Directory (else the current
// folder), bare program names also on PATH. A file counts as a program when it starts
// like one (ELF or "#!"); such a file without execute permission gives 5. Params are
// split like a command line, with quotes, into the argument list.
TShellTarget ResolveShellTarget(const QString& Verb, const QString& FileName, const QString& Params,
                                const QString& Directory);

// FileName is a web or mail address that the shell would open.
bool IsShellAddress(const QString& FileName);

// The shell's execute call: opens or starts FileName and returns its result code.
// ShowCmd has no effect here (the desktop decides how windows appear).
int ShellExecute(const QString& Verb, const QString& FileName, const QString& Params, const QString& Directory,
                 int ShowCmd);

// The extended execute call that keeps the process: Started tells whether the start
// succeeded; Process is the running program, nullptr for documents, folders and
// addresses, which have no process to wait for.
struct TShellExecuteResult {
    bool Started = false;
    int Code = 2;
    std::unique_ptr<QProcess> Process;
};
TShellExecuteResult ShellExecuteEx(const QString& Verb, const QString& FileName, const QString& Params,
                                   const QString& Directory, int ShowCmd);
