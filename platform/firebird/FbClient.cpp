#include "platform/FbClient.h"

#include "platform/AnsiCodec.h"
#include "platform/FbEnvironment.h"
#include "platform/FbShutdown.h"

#include <firebird/Interface.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <dlfcn.h>

using namespace Firebird;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's leak check: a loaded client and what the client library keeps
// for itself stay until the process ends, on purpose (see Load).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:TFbClient::Load\n"
           "leak:libfbclient.so\n";
}
#endif

TFbClient& TFbClient::Load(const QString& path)
{
    // A loaded client stays for the life of the process: the engine keeps threads and
    // attachments of its own, so it is never unloaded (dlclose would pull code from under them).
    static QHash<QString, TFbClient*> loaded;
    CheckEngineEnvironment();
    const QString key = QFileInfo(path).absoluteFilePath();
    if (TFbClient* client = loaded.value(key))
        return *client;

    const QByteArray file = QFile::encodeName(key);
    void* handle = dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw Exception(ClientNotLoadedText(path, QString::fromLocal8Bit(dlerror())));
    using TGetMaster = IMaster* (*)();
    auto getMaster = reinterpret_cast<TGetMaster>(dlsym(handle, "fb_get_master_interface"));
    IMaster* master = getMaster ? getMaster() : nullptr;
    if (!master) {
        dlclose(handle);
        throw Exception(NotAClientText(path));
    }
    // Before the library takes SIGINT and SIGTERM for itself at the first database.
    WatchEngineShutdown(handle);
    auto* client = new TFbClient;
    client->FMaster = master;
    client->FUtil = master->getUtilInterface();
    client->FProvider = master->getDispatcher();
    loaded.insert(key, client);
    return *client;
}

EIBCError TFbClient::Error(const IStatus* status, const QString& context) const
{
    char buffer[4096] = {};
    // formatStatus takes a mutable status though it only reads it.
    FUtil->formatStatus(buffer, sizeof buffer, const_cast<IStatus*>(status));
    QString text = QString::fromUtf8(buffer).trimmed();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    if (!context.isEmpty())
        text += QStringLiteral("\r\n") + context;
    const intptr_t* errors = status->getErrors();
    const int code = (errors && errors[0] == isc_arg_gds) ? int(errors[1]) : 0;
    return EIBCError(text, code);
}

void TFbClient::Raise(const FbException& error, const QString& context) const
{
    throw Error(error.getStatus(), context);
}

void TFbThrowStatus::clearException(TFbThrowStatus* status)
{
    WaitWhileEngineGoesDown();
    ThrowStatusWrapper::clearException(status);
}

TFbStatus::TFbStatus(TFbClient& client) : FWrapper(new TFbThrowStatus(client.Master()->getStatus())) {}

TFbStatus::~TFbStatus()
{
    FWrapper->dispose();
    delete FWrapper;
}

QString DefaultClientLibrary()
{
    // The program's own file, as the application object finds it, but also before there is one
    // (the engine's environment is prepared first thing in main()).
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath() +
           QStringLiteral("/Firebird/libfbclient.so");
}

QString FbDecodeText(const char* data, qsizetype size, int charSet)
{
    switch (charSet) {
    case fbcsIso8859_1: return QString::fromLatin1(data, size);
    case fbcsWin1252: return AnsiToString(data, size);
    default: return QString::fromUtf8(data, size);
    }
}

QByteArray FbEncodeText(const QString& text, int charSet)
{
    switch (charSet) {
    case fbcsIso8859_1: return text.toLatin1();
    case fbcsWin1252: return StringToAnsi(text);
    default: return text.toUtf8();
    }
}

int FbCharSetId(const QString& name)
{
    const QString n = name.trimmed().toUpper();
    if (n == QLatin1String("UTF8"))
        return fbcsUtf8;
    if (n == QLatin1String("UNICODE_FSS"))
        return fbcsUnicodeFss;
    if (n == QLatin1String("ISO8859_1"))
        return fbcsIso8859_1;
    if (n == QLatin1String("WIN1252"))
        return fbcsWin1252;
    if (n == QLatin1String("OCTETS"))
        return fbcsOctets;
    if (n == QLatin1String("ASCII"))
        return fbcsAscii;
    return fbcsNone;
}
