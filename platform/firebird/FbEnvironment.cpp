#include "platform/FbEnvironment.h"

#include "platform/Exceptions.h"
#include "platform/FbClient.h"
#include "platform/FileIO.h"
#include "platform/UserFolders.h"

#include <firebird/Interface.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// In a root folder made for our engine: the machine's root folder it was made from.
const QString MachineRootMark = QStringLiteral(".velmora-machine-root");

// Part of every root folder's name: a root made by an earlier version, laid out otherwise,
// gets another name and is never taken as it is.
const QByteArray RootLayout = "root layout 2: intl a real folder with copies of the modules\n";

// The engine's folder of character-set modules and their configuration.
const QString IntlFolder = QStringLiteral("intl");

std::atomic<bool> gPrepared{false};
QString gPrepareError;  // written once before gPrepared is set

std::vector<char> PasswdBuffer()
{
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    return std::vector<char>(size_t(size > 0 ? size : 16384));
}

// The id of the engine's own account ("firebird"); -1 when there is none.
uid_t EngineAccountId()
{
    std::vector<char> buffer = PasswdBuffer();
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r("firebird", &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return static_cast<uid_t>(-1);
    return found->pw_uid;
}

// Root, the engine's account and this account: the only ones that may write in a lock folder.
bool IsTrustedAccount(uid_t uid)
{
    return uid == 0 || uid == ::geteuid() || uid == EngineAccountId();
}

// True when no account but the trusted ones belongs to the group Gid, as a supplementary
// member or by its primary group.
bool GroupHasOnlyTrustedMembers(gid_t gid)
{
    std::vector<char> buffer(65536);
    struct group entry {};
    struct group* found = nullptr;
    while (::getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (!found)
        return false;
    for (char** member = found->gr_mem; member && *member; ++member) {
        std::vector<char> account = PasswdBuffer();
        struct passwd user {};
        struct passwd* known = nullptr;
        if (::getpwnam_r(*member, &user, account.data(), account.size(), &known) != 0 || !known ||
            !IsTrustedAccount(known->pw_uid))
            return false;
    }
    bool onlyTrusted = true;
    ::setpwent();
    while (const struct passwd* user = ::getpwent())
        if (user->pw_gid == gid && !IsTrustedAccount(user->pw_uid)) {
            onlyTrusted = false;
            break;
        }
    ::endpwent();
    return onlyTrusted;
}

bool IsUtf8CodeSet(const char* codeSet)
{
    return codeSet && (::strcasecmp(codeSet, "UTF-8") == 0 || ::strcasecmp(codeSet, "UTF8") == 0);
}

// True when Name is an installed locale with the character set UTF-8; "" asks the
// environment's LC_ALL, LC_CTYPE and LANG.
bool IsUtf8Locale(const QByteArray& name)
{
    locale_t locale = ::newlocale(LC_CTYPE_MASK, name.constData(), static_cast<locale_t>(nullptr));
    if (!locale)
        return false;
    const bool utf8 = IsUtf8CodeSet(::nl_langinfo_l(CODESET, locale));
    ::freelocale(locale);
    return utf8;
}

// The name the environment gives the character type, as the C library reads it.
QByteArray EnvironmentCTypeName()
{
    for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QByteArray value = qgetenv(variable);
        if (!value.isEmpty())
            return value;
    }
    return QByteArrayLiteral("C");
}

// Reads what the child wrote to Fd until it closes it, at most TimeoutMs in all.
QByteArray ReadUntilClosed(int fd, int timeoutMs)
{
    QByteArray data;
    char chunk[4096];
    for (;;) {
        struct pollfd wait {
            fd, POLLIN, 0
        };
        const int ready = ::poll(&wait, 1, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return {};
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return data;
        data.append(chunk, got);
    }
}

bool WriteNewFile(const QString& path, const QByteArray& data, mode_t mode = 0600)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, data.constData(), data.size());
    return ::close(fd) == 0 && written;
}

// The engine loads a character-set module only when the path it was told has no link on
// its way: the modules (every file but the configuration) are copied, the rest is linked.
bool IsCopiedIntlEntry(const QFileInfo& entry)
{
    return entry.isFile() && !entry.fileName().endsWith(QStringLiteral(".conf"));
}

// Root's intl folder is a real folder holding every module as a real file of its size.
bool IsWholeIntlCopy(const QString& root, const std::vector<std::pair<QString, QByteArray>>& copies)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(root + u'/' + IntlFolder).constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    for (const auto& [entry, data] : copies)
        if (::lstat(QFile::encodeName(root + u'/' + IntlFolder + u'/' + entry).constData(), &st) != 0 ||
            !S_ISREG(st.st_mode) || st.st_size != data.size())
            return false;
    return true;
}

// Folder lies on a file system mounted noexec, from which no module can be loaded.
bool IsNoExecFolder(const QString& folder)
{
    struct statvfs st {};
    return ::statvfs(QFile::encodeName(folder).constData(), &st) == 0 && (st.f_flag & ST_NOEXEC) != 0;
}

// Takes Path away from its name at once (a process that still uses it keeps what it
// loaded), then removes it.
bool MoveAsideAndRemove(const QString& parent, const QString& path)
{
    QByteArray aside = QFile::encodeName(parent + QStringLiteral("/.firebird-root-old-XXXXXX"));
    if (!::mkdtemp(aside.data()))
        return false;
    // A folder replaces an empty one.
    if (::rename(QFile::encodeName(path).constData(), aside.constData()) != 0) {
        const int renameError = errno;
        ::rmdir(aside.constData());
        errno = renameError;
        return false;
    }
    QDir(QFile::decodeName(aside)).removeRecursively();
    return true;
}

QString PrepareRoot(const QString& library)
{
    QString error;
    const QByteArray set = qgetenv("FIREBIRD");
    const QString machine =
        set.isEmpty() ? DefaultEngineRoot(library.isEmpty() ? DefaultClientLibrary() : library, error)
                      : MachineEngineRoot(QDir::cleanPath(QFileInfo(QFile::decodeName(set)).absoluteFilePath()));
    if (machine.isEmpty())
        return error;
    const QString session = SessionFolder();
    if (session.isEmpty())
        return QStringLiteral("Für die Konfiguration der Datenbank-Engine gibt es keinen Ordner, den nur dieser "
                              "Benutzer beschreiben darf.");
    const QString own = OwnEngineRoot(machine, EngineRootFolder(session), error);
    if (own.isEmpty())
        return error;
    qputenv("FIREBIRD", QFile::encodeName(own));
    return {};
}

}  // namespace

bool LockFolderSafe(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!IsTrustedAccount(st.st_uid) || (st.st_mode & S_IWOTH) != 0)
        return false;
    if ((st.st_mode & S_IWGRP) != 0 && !GroupHasOnlyTrustedMembers(st.st_gid))
        return false;
    return ::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK | X_OK, AT_EACCESS) == 0;
}

QString EngineLockFolder(QString& error)
{
    const QByteArray set = qgetenv("FIREBIRD_LOCK");
    if (!set.isEmpty()) {
        const QString folder = QFile::decodeName(set);
        // A folder that does not exist yet becomes this account's own.
        if (QDir::isAbsolutePath(folder) && !QFileInfo::exists(folder))
            MakePrivateFolder(folder);
        if (LockFolderSafe(folder))
            return folder;
        error = QStringLiteral("Der Ordner \"%1\" für die Sperrdateien der Datenbank-Engine (FIREBIRD_LOCK) wird nicht "
                               "benutzt: Es muss ein Ordner sein, in den dieser Benutzer schreiben darf und sonst "
                               "niemand außer root und dem Konto der Datenbank-Engine.")
                    .arg(folder);
        return {};
    }
    const QString session = SessionFolder();
    const QString folder = session.isEmpty() ? QString() : session + QStringLiteral("/firebird");
    if (!folder.isEmpty() && MakePrivateFolder(folder))
        return folder;
    error = QStringLiteral("Für die Sperrdateien der Datenbank-Engine gibt es keinen Ordner, den nur dieser Benutzer "
                           "beschreiben darf.");
    if (!folder.isEmpty())
        error += QStringLiteral("\r\nOrdner: ") + folder;
    return {};
}

QString DefaultEngineRoot(const QString& library, QString& error)
{
    // The engine reads FIREBIRD once, the first time the client library asks for its
    // configuration: in this process that must already be our own root.
    const QByteArray file = QFile::encodeName(library);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        error = QStringLiteral("Die Firebird-Clientbibliothek \"%1\" konnte nicht befragt werden: %2")
                    .arg(library, QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        QByteArray answer;
        if (void* handle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL)) {
            using TGetMaster = Firebird::IMaster* (*)();
            auto getMaster = reinterpret_cast<TGetMaster>(::dlsym(handle, "fb_get_master_interface"));
            Firebird::IMaster* master = getMaster ? getMaster() : nullptr;
            const char* root = master ? master->getConfigManager()->getRootDirectory() : nullptr;
            answer = root ? QByteArray("R") + root : QByteArray("N");
        } else {
            answer = QByteArray("E") + ::dlerror();
        }
        WriteAll(pipeFds[1], answer.constData(), answer.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    QByteArray answer;
    if (child > 0) {
        answer = ReadUntilClosed(pipeFds[0], 30000);
        if (answer.isEmpty())
            ::kill(child, SIGKILL);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    ::close(pipeFds[0]);
    if (answer.startsWith('R') && answer.size() > 1) {
        QString root = QFile::decodeName(answer.mid(1));
        while (root.size() > 1 && root.endsWith(u'/'))
            root.chop(1);
        return root;
    }
    if (answer.startsWith('E'))
        error = ClientNotLoadedText(library, QString::fromLocal8Bit(answer.mid(1)));
    else if (answer.startsWith('N'))
        error = NotAClientText(library);
    else
        error = QStringLiteral("Die Firebird-Clientbibliothek \"%1\" konnte nicht befragt werden.").arg(library);
    return {};
}

QString EngineRootFolder(const QString& session)
{
    if (!IsNoExecFolder(session))
        return session;
    const QString cache = UserLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        QDir().mkpath(cache);
        const QString folder = cache + QStringLiteral("/velmora-engine");
        if (MakePrivateFolder(folder) && !IsNoExecFolder(folder))
            return folder;
    }
    return session;
}

QString OwnEngineRoot(const QString& machineRoot, const QString& folder, QString& error)
{
    const QDir machine(machineRoot);
    const auto listOf = [](const QDir& dir) {
        return dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name | QDir::IgnoreCase);
    };
    QStringList entries = listOf(machine);
    const bool hasConf = entries.removeAll(QStringLiteral("firebird.conf")) > 0;
    const QString machineConf = machineRoot + QStringLiteral("/firebird.conf");
    if (entries.isEmpty() && !hasConf) {
        error =
            QStringLiteral("Im Ordner \"%1\" ist keine Installation der Datenbank-Engine Firebird.").arg(machineRoot);
        return {};
    }
    const auto failWith = [&](const QString& reason, const QString& path) {
        error = QStringLiteral("Die Konfiguration der Datenbank-Engine konnte nicht angelegt werden: %1\r\nDatei: %2")
                    .arg(reason, path);
        return QString();
    };
    const auto fail = [&](const QString& path) { return failWith(QString::fromLocal8Bit(std::strerror(errno)), path); };
    // Our engine must find its character sets where the machine's does, in its real intl folder.
    const QString machineIntl = machineRoot + u'/' + IntlFolder;
    const bool ownIntl = entries.contains(IntlFolder) && QFileInfo(machineIntl).isDir();
    QStringList intlLinks;
    std::vector<std::pair<QString, QByteArray>> intlCopies;
    if (ownIntl) {
        entries.removeAll(IntlFolder);
        for (const QString& entry : listOf(QDir(machineIntl))) {
            if (!IsCopiedIntlEntry(QFileInfo(machineIntl + u'/' + entry))) {
                intlLinks.append(entry);
                continue;
            }
            QFile module(machineIntl + u'/' + entry);
            if (!module.open(QIODevice::ReadOnly))
                return failWith(module.errorString(), module.fileName());
            intlCopies.emplace_back(entry, module.readAll());
        }
    }

    // The first setting of a key wins, so ServerMode goes before the machine's file.
    QByteArray conf = "# Made by the program for its embedded engine: it locks each database file exclusively,\n"
                      "# so no other engine writes the file meanwhile. Everything else as the machine's file says.\n"
                      "ServerMode = Super\n";
    if (hasConf)
        conf += "include " + QFile::encodeName(machineConf) + '\n';
    // The folder's name follows what it holds, the copied modules' content included: made
    // once, then found by every process, and a new one after the machine's engine changed.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(RootLayout + QFile::encodeName(machineRoot) + '\n' + conf);
    for (const QString& entry : entries)
        hash.addData(QFile::encodeName(entry) + '\n');
    for (const QString& entry : intlLinks)
        hash.addData("intl link " + QFile::encodeName(entry) + '\n');
    for (const auto& [entry, data] : intlCopies)
        hash.addData("intl copy " + QFile::encodeName(entry) + ' ' +
                     QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex() + '\n');
    // The engine takes a character-set module only at a path without links, so FIREBIRD
    // names the folder by its real path also where the temporary folder is a link.
    const QString parent = QFileInfo(folder).canonicalFilePath();
    if (parent.isEmpty()) {
        errno = ENOENT;
        return fail(folder);
    }
    const QString root =
        parent + QStringLiteral("/firebird-root-") + QString::fromLatin1(hash.result().toHex().left(16));
    if (IsPrivateFolder(root)) {
        if (!ownIntl || IsWholeIntlCopy(root, intlCopies))
            return root;
        // Not as this program makes it: put aside whole (unless another process did) and made anew.
        if (!MoveAsideAndRemove(parent, root) && errno != ENOENT)
            return fail(root);
    }

    QByteArray pattern = QFile::encodeName(parent + QStringLiteral("/.firebird-root-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return fail(root);
    const QString made = QFile::decodeName(pattern);
    const auto removeMade = [&] { QDir(made).removeRecursively(); };
    const auto failMade = [&](const QString& path) {
        const QString failed = fail(path);
        removeMade();
        return failed;
    };
    std::vector<std::pair<QString, QString>> links;
    for (const QString& entry : entries)
        links.emplace_back(machineRoot + u'/' + entry, made + u'/' + entry);
    if (ownIntl) {
        if (::mkdir(QFile::encodeName(made + u'/' + IntlFolder).constData(), 0700) != 0)
            return failMade(made + u'/' + IntlFolder);
        for (const QString& entry : intlLinks)
            links.emplace_back(machineIntl + u'/' + entry, made + u'/' + IntlFolder + u'/' + entry);
    }
    for (const auto& [target, link] : links)
        if (::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) != 0)
            return failMade(link);
    for (const auto& [entry, data] : intlCopies)
        if (!WriteNewFile(made + u'/' + IntlFolder + u'/' + entry, data, 0500))
            return failMade(made + u'/' + IntlFolder + u'/' + entry);
    for (const auto& [name, data] : {std::pair{QStringLiteral("firebird.conf"), conf},
                                     std::pair{MachineRootMark, QFile::encodeName(machineRoot)}}) {
        if (!WriteNewFile(made + u'/' + name, data))
            return failMade(made + u'/' + name);
    }
    // Whole under its name or not at all; a process that made it meanwhile made the same.
    if (::rename(QFile::encodeName(made).constData(), QFile::encodeName(root).constData()) != 0) {
        const int renameError = errno;
        removeMade();
        if (IsPrivateFolder(root))
            return root;
        errno = renameError;
        return fail(root);
    }
    return root;
}

QString MachineEngineRoot(const QString& root)
{
    QFile mark(root + u'/' + MachineRootMark);
    if (mark.open(QIODevice::ReadOnly)) {
        const QString machine = QFile::decodeName(mark.readAll());
        if (QDir::isAbsolutePath(machine))
            return machine;
    }
    return root;
}

QByteArray Utf8LocaleFor(const QByteArray& name)
{
    if (IsUtf8Locale(name))
        return name;
    // language[_territory][.codeset][@modifier]
    QByteArray base = name;
    QByteArray modifier;
    if (const qsizetype at = base.indexOf('@'); at >= 0) {
        modifier = base.mid(at);
        base.truncate(at);
    }
    if (const qsizetype dot = base.indexOf('.'); dot >= 0)
        base.truncate(dot);
    if (!base.isEmpty() && base != "C" && base != "POSIX") {
        for (const QByteArray& candidate : {base + ".UTF-8" + modifier, base + ".utf8" + modifier})
            if (IsUtf8Locale(candidate))
                return candidate;
    }
    return QByteArrayLiteral("C.UTF-8");
}

void PrepareEngineCharacterType()
{
    const QByteArray name = EnvironmentCTypeName();
    const QByteArray utf8 = Utf8LocaleFor(name);
    if (utf8 != name) {
        // Only the character type changes; the language of the other categories stays,
        // also where LC_ALL named it for all of them.
        const QByteArray all = qgetenv("LC_ALL");
        if (!all.isEmpty()) {
            qputenv("LANG", all);
            qunsetenv("LC_ALL");
        }
        qputenv("LC_CTYPE", utf8);
    }
    // The process itself, whether or not anyone has read the environment's locale yet.
    if (!IsUtf8CodeSet(::nl_langinfo(CODESET)))
        std::setlocale(LC_CTYPE, utf8.constData());
}

QString ClientNotLoadedText(const QString& library, const QString& reason)
{
    return QStringLiteral("Die Firebird-Clientbibliothek \"%1\" konnte nicht geladen werden:\r\n%2")
        .arg(library, reason);
}

QString NotAClientText(const QString& library)
{
    return QStringLiteral("Die Datei \"%1\" ist keine Firebird-Clientbibliothek (Version 3 oder neuer).").arg(library);
}

void PrepareEngineEnvironment(const QString& library)
{
    static std::once_flag done;
    std::call_once(done, [&] {
        QString error;
        const QString lock = EngineLockFolder(error);
        if (!lock.isEmpty())
            qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
        PrepareEngineCharacterType();
        const QString rootError = PrepareRoot(library);
        gPrepareError = error.isEmpty() ? rootError : error;
        gPrepared.store(true, std::memory_order_release);
    });
}

void CheckEngineEnvironment()
{
    if (!gPrepared.load(std::memory_order_acquire))
        qFatal("PrepareEngineEnvironment() must be called in main() before the first database is opened");
    if (!gPrepareError.isEmpty())
        throw Exception(gPrepareError);
}
