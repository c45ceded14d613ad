#include "platform/FbEnvironment.h"

#include "platform/UserFolders.h"

#include <QFile>

#include <clocale>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <pwd.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The id of the engine's own account ("firebird"); -1 when there is none.
uid_t EngineAccountId()
{
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size_t(size > 0 ? size : 16384));
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwnam_r("firebird", &entry, buffer.data(), buffer.size(), &found) != 0 || !found)
        return static_cast<uid_t>(-1);
    return found->pw_uid;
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

void PrepareLockFolder()
{
    if (!qgetenv("FIREBIRD_LOCK").isEmpty())
        return;
    const QString folder = EngineLockFolder();
    if (!folder.isEmpty() && folder != QLatin1String(MachineLockFolder))
        qputenv("FIREBIRD_LOCK", QFile::encodeName(folder));
}

void PrepareCharacterType()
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

}  // namespace

bool LockFolderUsable(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    struct stat st {};
    if (native.isEmpty() || ::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != 0 && st.st_uid != ::geteuid() && st.st_uid != EngineAccountId())
        return false;
    return ::faccessat(AT_FDCWD, native.constData(), R_OK | W_OK | X_OK, AT_EACCESS) == 0;
}

QString EngineLockFolder(const QString& machineFolder)
{
    const QByteArray set = qgetenv("FIREBIRD_LOCK");
    if (!set.isEmpty())
        return QFile::decodeName(set);
    if (LockFolderUsable(machineFolder))
        return machineFolder;
    const QString session = SessionFolder();
    if (session.isEmpty())
        return {};
    const QString folder = session + QStringLiteral("/firebird");
    return MakePrivateFolder(folder) ? folder : QString();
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

void PrepareEngineEnvironment()
{
    static std::once_flag done;
    std::call_once(done, [] {
        PrepareLockFolder();
        PrepareCharacterType();
    });
}
