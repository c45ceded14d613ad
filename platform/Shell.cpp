/*
 * Turns a verb and a file name into a target, which is one of an address, folder, document,
 * program or failure, and then carries it out through the replaceable service. ResolveShellTarget
 * tries addresses first, then resolves a file path, reads its status and first bytes, and checks
 * execute permission. ShellExecute starts programs detached. ShellExecuteEx keeps the started
 * process. Both hand every other target to OpenUrl. Each failure is mapped to one of the shell's
 * result codes, and a failed start or open after resolving gives 11 or 31.
 */
#include "platform/Shell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The shell's result codes used here.
constexpr int SeFileNotFound = 2;
constexpr int SePathNotFound = 3;
constexpr int SeAccessDenied = 5;
constexpr int SeBadFormat = 11;
constexpr int SeNoAssociation = 31;

// The base class already does the real work through Qt; this type only gives ShellService a
// default object.
class DesktopShellService final : public TShellService {};

TShellService* gService = nullptr;

bool SameAscii(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

TShellTarget Fail(int code)
{
    TShellTarget target;
    target.Code = code;
    return target;
}

// A scheme of at least two letters, so "C:" is never taken for one.
QString SchemeOf(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text.at(i);
        const bool ok =
            c.isLetter() ? c.unicode() < 128 : i > 0 && (c.isDigit() || c == u'+' || c == u'-' || c == u'.');
        if (!ok)
            break;
        ++i;
    }
    // "C:\x" stops at i = 1, below 2, so a drive letter gives no scheme and the name is handled as
    // a file.
    return i >= 2 && i < text.size() && text.at(i) == u':' ? text.left(i) : QString();
}

// The fields of a mail address's query that carry text, in their order and spelling;
// anything else (such as "attach", which some mail programs take as a local file to
// send) is dropped.
QString MailTextFields(const QString& query)
{
    static const char* const kept[] = {"to", "cc", "bcc", "subject", "body"};
    QStringList fields;
    for (const QString& field : query.split(u'&', Qt::SkipEmptyParts)) {
        // Each field's name is percent-decoded before the check, so an encoded spelling of a
        // dropped name cannot slip through. The kept field itself is passed on unchanged and still
        // encoded.
        const QString name = QUrl::fromPercentEncoding(field.section(u'=', 0, 0).toUtf8());
        for (const char* k : kept)
            if (SameAscii(name, k))
                fields.append(field);
    }
    return fields.join(u'&');
}

// Web and mail addresses; nullopt when FileName is no address at all.
std::optional<TShellTarget> ResolveAddress(const QString& fileName)
{
    const bool www = fileName.startsWith(QLatin1String("www."), Qt::CaseInsensitive);
    QString text = fileName;
    if (www) {
        // A "www." name that carries a scheme of its own is no web address.
        if (fileName.contains(QLatin1String("://")))
            return Fail(SeNoAssociation);
        text = QStringLiteral("http://") + fileName;
    } else {
        const QString scheme = SchemeOf(fileName);
        // No scheme means the name is not an address; nullopt lets the caller treat it as a file.
        if (scheme.isEmpty())
            return std::nullopt;
        if (!SameAscii(scheme, "http") && !SameAscii(scheme, "https") && !SameAscii(scheme, "mailto"))
            return Fail(SeNoAssociation);
    }
    QUrl url(text, QUrl::TolerantMode);
    if (SameAscii(url.scheme(), "mailto") && url.hasQuery()) {
        const QString fields = MailTextFields(url.query(QUrl::FullyEncoded));
        // A null text removes the query entirely when nothing is kept, e.g. "mailto:a@b?attach=x"
        // becomes "mailto:a@b" with no bare "?".
        url.setQuery(fields.isEmpty() ? QString() : fields, QUrl::StrictMode);
    }
    const bool hostOk = SameAscii(url.scheme(), "mailto") ? !url.path().isEmpty() : url.host().size() > (www ? 4 : 0);
    if (!url.isValid() || !hostOk)
        return Fail(SeFileNotFound);
    TShellTarget target;
    target.What = TShellTarget::Address;
    target.Url = url;
    return target;
}

int MissingCode(const QString& path)
{
    // Code 2 when the file's folder exists but the file does not, 3 when the folder itself is
    // missing.
    return QFileInfo(QFileInfo(path).absolutePath()).isDir() ? SeFileNotFound : SePathNotFound;
}

bool LooksLikeProgram(const QByteArray& head)
{
    // Compares the first bytes read from the file with the ELF start or a script's "#!" line.
    return head.startsWith("\x7f"
                           "ELF") ||
           head.startsWith("#!");
}
}  // namespace

bool TShellService::OpenUrl(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool TShellService::StartDetached(const QString& program, const QStringList& arguments, const QString& directory)
{
    return QProcess::startDetached(program, arguments, directory);
}

std::unique_ptr<QProcess> TShellService::Start(const QString& program, const QStringList& arguments,
                                               const QString& directory)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setWorkingDirectory(directory);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    // Waiting for the start lets a failed start show as nullptr instead of an unstarted process.
    if (!process->waitForStarted())
        return nullptr;
    return process;
}

TShellService& ShellService()
{
    static DesktopShellService real;
    // The real service is built on first use and stays for the program's life; an installed one
    // wins while it is set.
    return gService ? *gService : real;
}

void SetShellService(TShellService* service)
{
    gService = service;
}

bool IsShellAddress(const QString& FileName)
{
    const auto address = ResolveAddress(FileName);
    // A refused address (What is Failed) is not counted even though ResolveAddress returned
    // something.
    return address && address->What == TShellTarget::Address;
}

TShellTarget ResolveShellTarget(const QString& Verb, const QString& FileName, const QString& Params,
                                const QString& Directory)
{
    const bool explore = SameAscii(Verb, "explore");
    if (!Verb.isEmpty() && !explore && !SameAscii(Verb, "open"))
        return Fail(SeNoAssociation);
    if (FileName.isEmpty())
        return Fail(SeFileNotFound);
    // Any result from ResolveAddress ends the lookup, including its failures, so a refused scheme
    // never falls back to the file system.
    if (auto address = ResolveAddress(FileName)) {
        if (explore && address->What == TShellTarget::Address)
            return Fail(SeNoAssociation);
        return *address;
    }

    QString path = FileName;
    if (QDir::isRelativePath(path)) {
        const QString base = Directory.isEmpty() ? QDir::currentPath() : Directory;
        path = QDir(base).filePath(FileName);
        // PATH is searched only for a bare name that does not exist relative to the base folder; a
        // name with "/" is never looked up there.
        if (!QFileInfo::exists(path) && !FileName.contains(u'/')) {
            const QString found = QStandardPaths::findExecutable(FileName);
            if (!found.isEmpty())
                path = found;
        }
    }

    struct stat st {};
    const QByteArray native = QFile::encodeName(path);
    if (::stat(native.constData(), &st) != 0) {
        // EACCES gives 5, and ENOTDIR gives 3 because part of the path is a file. Any other error
        // is judged by whether the file's folder exists.
        switch (errno) {
        case EACCES: return Fail(SeAccessDenied);
        case ENOTDIR: return Fail(SePathNotFound);
        default: return Fail(MissingCode(path));
        }
    }

    TShellTarget target;
    if (S_ISDIR(st.st_mode)) {
        target.What = TShellTarget::Folder;
        target.Url = QUrl::fromLocalFile(path);
        return target;
    }
    // A file reaching here is not a folder, and "explore" accepts folders only.
    if (explore)
        return Fail(SeNoAssociation);

    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return Fail(errno == EACCES || errno == EPERM ? SeAccessDenied : SeFileNotFound);
    char bytes[4] = {};
    const ssize_t count = ::read(fd, bytes, sizeof bytes);
    ::close(fd);
    // Only the bytes actually read count, so an empty file or a failed read gives an empty head,
    // which is treated as a document.
    const QByteArray head(bytes, count > 0 ? int(count) : 0);
    if (!LooksLikeProgram(head)) {
        target.What = TShellTarget::Document;
        target.Url = QUrl::fromLocalFile(path);
        return target;
    }
    // Execute permission is checked only for files that look like programs; documents are never
    // refused for lacking it.
    if (::access(native.constData(), X_OK) != 0)
        return Fail(SeAccessDenied);
    // Directory is checked only for programs, which use it as their working folder; addresses,
    // folders and documents ignore it.
    if (!Directory.isEmpty() && !QFileInfo(Directory).isDir())
        return Fail(SePathNotFound);
    target.What = TShellTarget::Program;
    target.ProgramPath = path;
    // Params become a list of arguments with quotes respected, so no shell ever interprets them.
    target.Arguments = QProcess::splitCommand(Params);
    return target;
}

TShellExecuteResult ShellExecuteEx(const QString& Verb, const QString& FileName, const QString& Params,
                                   const QString& Directory, int /*ShowCmd*/)
{
    TShellExecuteResult result;
    const TShellTarget target = ResolveShellTarget(Verb, FileName, Params, Directory);
    switch (target.What) {
    case TShellTarget::Failed: result.Code = target.Code; return result;
    case TShellTarget::Program:
        // A program that fails to start after passing every check gives 11.
        result.Process = ShellService().Start(target.ProgramPath, target.Arguments, Directory);
        result.Started = result.Process != nullptr;
        result.Code = result.Started ? ShellExecuteSuccess : SeBadFormat;
        return result;
    default:
        result.Started = ShellService().OpenUrl(target.Url);
        result.Code = result.Started ? ShellExecuteSuccess : SeNoAssociation;
        return result;
    }
}

int ShellExecute(const QString& Verb, const QString& FileName, const QString& Params, const QString& Directory,
                 int /*ShowCmd*/)
{
    const TShellTarget target = ResolveShellTarget(Verb, FileName, Params, Directory);
    switch (target.What) {
    case TShellTarget::Failed: return target.Code;
    case TShellTarget::Program:
        // The detached start gives no process back; only whether it started decides between
        // success and 11.
        return ShellService().StartDetached(target.ProgramPath, target.Arguments, Directory) ? ShellExecuteSuccess
                                                                                             : SeBadFormat;
    default: return ShellService().OpenUrl(target.Url) ? ShellExecuteSuccess : SeNoAssociation;
    }
}
