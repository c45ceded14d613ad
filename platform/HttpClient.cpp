/*
 * Runs HTTP GET, HEAD and POST requests and file downloads through libcurl's easy interface. Each
 * public call fills a TTransfer and hands it to Perform, which sets up one handle from the
 * client's settings (timeouts, TLS, proxy, redirects), runs it, and turns curl errors and statuses
 * of 400 and up into German exceptions. libcurl's header and body callbacks feed HeaderLine and
 * Deliver. These pick the response that counts, keep text bodies within MaxTextSize, write
 * downloads into a QSaveFile and report progress. An exception raised in a callback is stored and
 * rethrown once curl_easy_perform returns.
 */
#include "platform/HttpClient.h"

#include "platform/AnsiCodec.h"
#include "platform/FileIO.h"
#include "platform/OsError.h"

#include <QCoreApplication>
#include <QMutex>
#include <QSaveFile>
#include <QStringDecoder>
#include <QUrl>

#include <curl/curl.h>

#include <atomic>
#include <cerrno>
#include <chrono>

#include <exception>
#include <memory>
#include <mutex>

namespace {

// A file of a download that could not be written, with the system's text of the cause:
// a write that stopped short without one ran out of disk space.
[[noreturn]] void RaiseWriteError(const QString& fileName)
{
    // Deliver and Get clear errno before writing, so a zero here means the write fell short
    // without a system error.
    const int code = errno ? CaptureErrno() : int(OsErr::DiskFull);
    throw EStreamError(FileWriteErrorText(fileName) + SysErrorMessage(code));
}
// Of an error response only the start of the body is kept for the exception.
constexpr qsizetype ErrorBodyLimit = 64 * 1024;

// "8 MB", "64 KB" or "1000 Bytes".
QString SizeText(qint64 bytes)
{
    // Example: 8388608 gives "8 MB", 65536 gives "64 KB", and 1536 (not a whole number of KB)
    // gives "1536 Bytes".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 Bytes").arg(bytes);
}

// Milliseconds as German seconds: "120", "1,5".
QString SecondsText(int ms)
{
    // Example: 1500 gives 1.5 and so "1,5"; 120000 gives "120".
    return QString::number(ms / 1000.0, 'g', 10).replace(QLatin1Char('.'), QLatin1Char(','));
}

// A control character (C0, DEL, C1) would end or split a header line.
bool HasControlCharacter(const QString& text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7f && u <= 0x9f))
            return true;
    }
    return false;
}

// Guards gDefaultCAFile, which any thread may set or read through SetDefaultHttpCAFile and
// DefaultHttpCAFile.
QMutex gDefaultCAFileLock;
QString gDefaultCAFile;

void InitCurlOnce()
{
    static std::once_flag once;
    // curl_global_init is to run once before handles are used; the once flag lets the first
    // THttpClient do it, on whatever thread that is.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct TSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

bool IsRedirect(int code)
{
    return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// "host" or "host:port" of an address, for messages.
QString HostOf(const QString& url)
{
    // An address without a host is shown whole; a port appears only when the address names one.
    const QUrl parsed(url);
    if (parsed.host().isEmpty())
        return url;
    return parsed.port() > 0 ? parsed.host() + QLatin1Char(':') + QString::number(parsed.port()) : parsed.host();
}

QString TransferErrorText(CURLcode code, const QString& url, const QString& proxy, const char* detail)
{
    const QString host = HostOf(url);
    QString text;
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
        text = QStringLiteral("Das Protokoll der Adresse %1 wird nicht unterstützt.").arg(url);
        break;
    case CURLE_URL_MALFORMAT: text = QStringLiteral("Die Adresse %1 ist ungültig.").arg(url); break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        text = QStringLiteral("Der Proxy-Server %1 wurde nicht gefunden.").arg(proxy);
        break;
    case CURLE_COULDNT_RESOLVE_HOST: text = QStringLiteral("Der Server %1 wurde nicht gefunden.").arg(host); break;
    case CURLE_COULDNT_CONNECT:
        text =
            proxy.isEmpty()
                ? QStringLiteral("Keine Verbindung zum Server %1 möglich.").arg(host)
                : QStringLiteral("Keine Verbindung zum Server %1 über den Proxy-Server %2 möglich.").arg(host, proxy);
        break;
    case CURLE_OPERATION_TIMEDOUT:
        text = QStringLiteral("Zeitüberschreitung bei der Verbindung mit %1.").arg(host);
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
        text = QStringLiteral("Das Zertifikat des Servers %1 konnte nicht bestätigt werden.").arg(host);
        break;
    case CURLE_SSL_CONNECT_ERROR:
        text = QStringLiteral("Die sichere Verbindung zum Server %1 konnte nicht aufgebaut werden.").arg(host);
        break;
    case CURLE_TOO_MANY_REDIRECTS: text = QStringLiteral("Zu viele Weiterleitungen beim Abruf von %1.").arg(url); break;
    default: text = QStringLiteral("Fehler bei der Übertragung von %1.").arg(url); break;
    }
    const QString more = QString::fromUtf8(detail).trimmed();
    return more.isEmpty() ? text : text + QStringLiteral(" Details: ") + more;
}

// The body as text: the character set the response names, else UTF-8 when the bytes
// are valid UTF-8, else the ANSI code page.
QString DecodeBody(const QByteArray& body, const QString& contentType)
{
    QString charset;
    // The last charset parameter wins; quotes are removed and the name is lower-cased, so
    // charset="UTF-8" becomes utf-8.
    for (const QString& part : contentType.split(QLatin1Char(';'))) {
        const QString p = part.trimmed();
        if (p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive))
            charset = p.mid(8).remove(QLatin1Char('"')).trimmed().toLower();
    }
    const bool ansi = charset == QLatin1String("iso-8859-1") || charset == QLatin1String("latin1") ||
                      charset == QLatin1String("windows-1252") || charset == QLatin1String("cp1252") ||
                      charset == QLatin1String("us-ascii");
    if (!ansi) {
        QStringDecoder decoder(QStringDecoder::Utf8);
        const QString text = decoder.decode(body);
        // Bytes that are not valid UTF-8 fall back to the ANSI code page, unless the response
        // named UTF-8; then the decoder's replacement text is kept.
        if (!decoder.hasError() || charset == QLatin1String("utf-8"))
            return text;
    }
    return AnsiToString(body);
}
}  // namespace

void SetDefaultHttpCAFile(const QString& fileName)
{
    QMutexLocker lock(&gDefaultCAFileLock);
    gDefaultCAFile = fileName;
}

QString DefaultHttpCAFile()
{
    QMutexLocker lock(&gDefaultCAFileLock);
    return gDefaultCAFile;
}

namespace {
constexpr int InitialReadTimeout = 60000;
std::atomic<int> gDefaultReadTimeout{InitialReadTimeout};
}  // namespace

void SetDefaultHttpReadTimeout(int milliseconds)
{
    // Zero or a negative value restores the initial 60 seconds.
    gDefaultReadTimeout = milliseconds > 0 ? milliseconds : InitialReadTimeout;
}

int DefaultHttpReadTimeout()
{
    return gDefaultReadTimeout;
}

// What one request needs in libcurl's callbacks.
struct THttpClient::TTransfer {
    // TextDownload and PostRequest keep the body in Body, FileDownload streams it to File, and
    // HeadRequest asks for none.
    enum TKind { TextDownload, FileDownload, HeadRequest, PostRequest };
    TKind Kind = TextDownload;
    QString Url;
    QByteArray PostBody;
    QByteArray Body;            // text and post answers
    QSaveFile* File = nullptr;  // file downloads
    // The start of an error response's body, at most ErrorBodyLimit bytes, passed to
    // EHttpProtocolError.
    QByteArray ErrorBody;

    THttpClient* Client = nullptr;
    CURL* Curl = nullptr;
    THttpResponse Current;    // the header block being read
    QString CurrentLocation;  // its Location header
    bool Final = false;       // Current is the response whose body counts
    qint64 Received = 0;
    qint64 TextLimit = -1;       // text answers: the most body bytes kept; -1 for files
    std::exception_ptr Failure;  // thrown in a callback, raised after the transfer

    static size_t OnHeader(char* data, size_t size, size_t count, void* self);
    static size_t OnBody(char* data, size_t size, size_t count, void* self);
    void HeaderLine(const QByteArray& line);
    void Deliver(const char* data, qsizetype size);
    QString TooLargeText() const
    {
        return QStringLiteral("Die Antwort von %1 ist zu groß (mehr als %2).").arg(Url, SizeText(TextLimit));
    }
};

size_t THttpClient::TTransfer::OnHeader(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<TTransfer*>(self);
    try {
        transfer->HeaderLine(QByteArray(data, qsizetype(size * count)));
    } catch (...) {
        transfer->Failure = std::current_exception();
        // Returning less than the chunk's size makes libcurl abort the transfer; Perform then
        // raises the stored exception instead of curl's error.
        return 0;
    }
    return size * count;
}

void THttpClient::TTransfer::HeaderLine(const QByteArray& raw)
{
    const QByteArray line = raw.trimmed();
    // A status line starts a new header block. When redirects are followed, libcurl reports each
    // response's headers in turn, so whatever an earlier block set is dropped here.
    if (line.startsWith("HTTP/")) {
        Current = THttpResponse();
        CurrentLocation.clear();
        Final = false;
        Current.ResponseText = QString::fromLatin1(line);
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" gives 404; a status line without a second word gives 0.
        Current.ResponseCode = parts.size() > 1 ? parts[1].toInt() : 0;
        return;
    }
    if (!line.isEmpty()) {
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            const qint64 length = value.toLongLong(&ok);
            // A value that is not a number, or is negative, counts as unknown (-1).
            Current.ContentLength = ok && length >= 0 ? length : -1;
        } else if (name == "content-type") {
            Current.ContentType = QString::fromLatin1(value);
        } else if (name == "location") {
            CurrentLocation = QString::fromUtf8(value);
        }
        return;
    }
    // The blank line ends a header block. Interim answers and redirects that are followed
    // are not the response; the rest is.
    const int code = Current.ResponseCode;
    // Interim answers (1xx, and 0 from a status line without a code) and redirects that libcurl
    // will follow leave Final false, so their bodies are dropped. With HandleRedirects off, a
    // redirect is the response.
    if (code < 200 || (Client->HandleRedirects && IsRedirect(code) && !CurrentLocation.isEmpty()))
        return;
    Final = true;
    // Counts from any earlier block are dropped, so progress and the error body belong to this
    // response alone.
    Received = 0;
    ErrorBody.clear();
    char* effective = nullptr;
    if (curl_easy_getinfo(Curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        Current.URL = QString::fromUtf8(effective);
    Client->FResponse = Current;
    // A declared length over the limit fails before any body arrives: with MaxTextSize at 1 MB, a
    // Content-Length of 2 MB throws here. File downloads and HEAD requests have TextLimit -1 and
    // are never checked.
    if (code < 400 && TextLimit >= 0 && Current.ContentLength > TextLimit)
        throw EHttpAnswerTooLarge(TooLargeText());
    if (code < 400 && Kind != HeadRequest && Client->OnWorkBegin)
        Client->OnWorkBegin(Current.ContentLength > 0 ? Current.ContentLength : 0);
}

size_t THttpClient::TTransfer::OnBody(char* data, size_t size, size_t count, void* self)
{
    auto* transfer = static_cast<TTransfer*>(self);
    try {
        transfer->Deliver(data, qsizetype(size * count));
    } catch (...) {
        transfer->Failure = std::current_exception();
        return 0;
    }
    return size * count;
}

void THttpClient::TTransfer::Deliver(const char* data, qsizetype size)
{
    if (!Final)
        return;  // the body of a redirect that is followed
    // Error bodies are cut at ErrorBodyLimit: with 65000 bytes already kept, a 1000-byte chunk
    // adds 536, and later chunks add nothing.
    if (Current.ResponseCode >= 400) {
        ErrorBody.append(data, qMin(size, ErrorBodyLimit - ErrorBody.size()));
        return;
    }
    if (File) {
        // Cleared so that RaiseWriteError can tell a short write with no system error (disk full)
        // from one that set errno.
        errno = 0;
        if (File->write(data, size) != size)
            RaiseWriteError(File->fileName());
    } else {
        // Checked for each chunk as well, for answers whose length was not declared or was
        // understated.
        if (Body.size() + size > TextLimit)
            throw EHttpAnswerTooLarge(TooLargeText());
        Body.append(data, size);
    }
    Received += size;
    if (Client->OnWork)
        Client->OnWork(Received);
}

// The read timeout is the process default at construction time; a later SetDefaultHttpReadTimeout
// leaves existing clients as they are.
THttpClient::THttpClient() : ReadTimeout(DefaultHttpReadTimeout())
{
    InitCurlOnce();
}

void THttpClient::Perform(TTransfer& transfer)
{
    // Cleared first, so a failing request never leaves the previous response to be read.
    FResponse = THttpResponse();
    transfer.Client = this;
    const THttpProxyParams& proxy = ProxyParams;
    if (!proxy.ProxyServer.isEmpty() && proxy.ProxyPort == 0)
        throw EHttpPortRequired(
            QStringLiteral("Für den Proxy-Server %1 ist kein Port angegeben.").arg(proxy.ProxyServer));
    if (!proxy.ProxyServer.isEmpty()) {
        const QString hint = QStringLiteral(" für den Proxy-Server enthält Steuerzeichen (etwa einen Zeilenumbruch). "
                                            "Bitte korrigieren Sie die Proxy-Einstellungen.");
        // Checked before any handle exists, so a bad setting fails at once with a hint for the
        // user.
        if (HasControlCharacter(proxy.ProxyUsername))
            throw EHttpError(QStringLiteral("Der Benutzername") + hint);
        if (HasControlCharacter(proxy.ProxyPassword))
            throw EHttpError(QStringLiteral("Das Passwort") + hint);
    }
    const bool text = transfer.Kind != TTransfer::FileDownload;
    const bool body = transfer.Kind == TTransfer::TextDownload || transfer.Kind == TTransfer::PostRequest;
    // Text and post answers are capped at MaxTextSize (a negative value counts as 0); HEAD
    // requests and file downloads get -1, meaning no cap.
    transfer.TextLimit = body ? qMax<qint64>(0, MaxTextSize) : -1;
    const int textTimeout = qMax(1, TextTimeout);
    const auto started = std::chrono::steady_clock::now();

    std::unique_ptr<CURL, TCurlDeleter> holder(curl_easy_init());
    if (!holder)
        throw EHttpError(QStringLiteral("Die Übertragung konnte nicht vorbereitet werden."));
    CURL* curl = holder.get();
    transfer.Curl = curl;
    // libcurl writes its error text here; the buffer must live until curl_easy_perform has
    // returned.
    char detail[CURL_ERROR_SIZE] = {};

    const QByteArray url = transfer.Url.toUtf8();
    const bool fromHttps = transfer.Url.startsWith(QLatin1String("https:"), Qt::CaseInsensitive);
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    // Keeps libcurl from using signals for its timeouts, as a multi-threaded program needs.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, TlsEnabled ? "http,https" : "http");
    // A transfer begun over HTTPS may be redirected only to HTTPS, so a redirect to plain HTTP
    // fails with CURLE_UNSUPPORTED_PROTOCOL. Without TlsEnabled, only HTTP is allowed at all.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, fromHttps ? "https" : TlsEnabled ? "http,https" : "http");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, HandleRedirects ? 1L : 0L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, long(RedirectMaximum));
    const QByteArray agent =
        (QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion()).toUtf8();
    curl_easy_setopt(curl, CURLOPT_USERAGENT, agent.constData());

    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(qMax(1, ConnectTimeout)));
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // The read timeout becomes the time the speed may stay below 1 byte per second, in whole
    // seconds rounded up: 60000 ms gives 60, 1500 ms gives 2, and 0 still gives 1.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, long(qMax(1, (ReadTimeout + 999) / 1000)));
    // Text, post and HEAD requests get an overall limit; a file download runs for as long as data
    // keeps coming.
    if (text)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(textTimeout));

    // The server's certificate and host name are both checked, and TLS below version 1.2 is
    // refused.
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    const QString caFile = CAFile.isEmpty() ? DefaultHttpCAFile() : CAFile;
    const QByteArray caPath = caFile.toLocal8Bit();
    if (!caFile.isEmpty()) {
        // Only the named authorities, not the system's folder beside them.
        curl_easy_setopt(curl, CURLOPT_CAINFO, caPath.constData());
        curl_easy_setopt(curl, CURLOPT_CAPATH, nullptr);
    }

    // An empty proxy text turns off the environment's proxy variables; an empty
    // no-proxy list keeps no_proxy from bypassing the proxy that was set.
    const QByteArray proxyHost = proxy.ProxyServer.toUtf8();
    const QByteArray proxyUser = proxy.ProxyUsername.toUtf8();
    const QByteArray proxyPassword = proxy.ProxyPassword.toUtf8();
    curl_easy_setopt(curl, CURLOPT_PROXY, proxyHost.constData());
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "");
    if (!proxy.ProxyServer.isEmpty()) {
        curl_easy_setopt(curl, CURLOPT_PROXYTYPE, long(CURLPROXY_HTTP));
        curl_easy_setopt(curl, CURLOPT_PROXYPORT, long(proxy.ProxyPort));
        // Keeps the proxy's answer to CONNECT out of OnHeader; its status line would otherwise
        // start a header block and could be taken for the server's response.
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        if (!proxy.ProxyUsername.isEmpty()) {
            curl_easy_setopt(curl, CURLOPT_PROXYUSERNAME, proxyUser.constData());
            curl_easy_setopt(curl, CURLOPT_PROXYPASSWORD, proxyPassword.constData());
            // BasicAuthentication limits libcurl to Basic; otherwise libcurl picks any method the
            // proxy offers.
            curl_easy_setopt(curl, CURLOPT_PROXYAUTH, proxy.BasicAuthentication ? CURLAUTH_BASIC : CURLAUTH_ANY);
        }
    }

    std::unique_ptr<curl_slist, TSlistDeleter> headers;
    if (transfer.Kind == TTransfer::HeadRequest) {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (transfer.Kind == TTransfer::PostRequest) {
        // The post body is the UTF-8 of a QString, as the header declares. libcurl needs the list
        // alive until the transfer ends, which the holder ensures.
        headers.reset(curl_slist_append(nullptr, "Content-Type: text/plain; charset=utf-8"));
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(transfer.PostBody.size()));
        // libcurl does not copy POSTFIELDS; PostBody lives in the transfer, which outlives this
        // call.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, transfer.PostBody.constData());
    }
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &TTransfer::OnHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &TTransfer::OnBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    char* effective = nullptr;
    // Read even after a failure, so FResponse.URL names the last address tried.
    if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective) == CURLE_OK && effective)
        FResponse.URL = QString::fromUtf8(effective);
    // A callback's exception comes first: it is what made libcurl abort, and curl's own code would
    // only report a write error.
    if (transfer.Failure)
        std::rethrow_exception(transfer.Failure);
    const QString proxyName = proxy.ProxyServer.isEmpty()
                                  ? QString()
                                  : proxy.ProxyServer + QLatin1Char(':') + QString::number(proxy.ProxyPort);
    if (result != CURLE_OK) {
        // The status a proxy gave to CONNECT. A value of 400 or more means the proxy refused the
        // tunnel, for example 407 when it wants a login.
        long connectCode = 0;
        curl_easy_getinfo(curl, CURLINFO_HTTP_CONNECTCODE, &connectCode);
        if (connectCode >= 400)
            throw EHttpProtocolError(
                QStringLiteral("Der Proxy-Server %1 hat die Verbindung mit dem Status %2 abgelehnt.")
                    .arg(proxyName)
                    .arg(connectCode),
                int(connectCode), QString());
        // A redirect to an address that is not allowed (HTTPS to plain HTTP) names both.
        if (result == CURLE_UNSUPPORTED_PROTOCOL && !transfer.CurrentLocation.isEmpty())
            throw EHttpError(QStringLiteral("Die Weiterleitung von %1 nach %2 ist nicht erlaubt.")
                                 .arg(transfer.Url, transfer.CurrentLocation),
                             int(result));
        // libcurl reads its clock less often than this: a little early is the overall limit.
        if (result == CURLE_OPERATION_TIMEDOUT && text &&
            std::chrono::steady_clock::now() - started >= std::chrono::milliseconds(textTimeout - 250))
            throw EHttpError(QStringLiteral("Die Antwort von %1 ist nicht innerhalb von %2 Sekunden vollständig "
                                            "angekommen.")
                                 .arg(transfer.Url, SecondsText(textTimeout)),
                             int(result));
        // Every other curl failure gets the text that TransferErrorText picks for its code.
        throw EHttpError(TransferErrorText(result, transfer.Url, proxyName, detail), int(result));
    }
    // When redirects are not followed, a 3xx stays the response and raises nothing here. Only
    // statuses of 400 and up raise, carrying the decoded start of the error body.
    if (FResponse.ResponseCode >= 400)
        throw EHttpProtocolError(FResponse.ResponseText, FResponse.ResponseCode,
                                 DecodeBody(transfer.ErrorBody, FResponse.ContentType));
}

QString THttpClient::Get(const QString& url)
{
    TTransfer transfer;
    transfer.Url = url;
    Perform(transfer);
    // The charset comes from the final response's Content-Type, which HeaderLine stored in
    // FResponse.
    return DecodeBody(transfer.Body, FResponse.ContentType);
}

void THttpClient::Get(const QString& url, const QString& fileName)
{
    // QSaveFile writes into a temporary file and replaces fileName only at commit.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EFCreateError(FileCreateErrorText(fileName) + file.errorString());
    TTransfer transfer;
    transfer.Kind = TTransfer::FileDownload;
    transfer.Url = url;
    transfer.File = &file;
    Perform(transfer);  // an exception leaves the target as it was; QSaveFile drops the rest
    errno = 0;
    // flush pushes Qt's buffer to the file before commit; if either fails, the write error is
    // raised with errno as the system left it.
    if (!file.flush() || !file.commit())
        RaiseWriteError(fileName);
}

void THttpClient::Head(const QString& url)
{
    TTransfer transfer;
    transfer.Kind = TTransfer::HeadRequest;
    transfer.Url = url;
    Perform(transfer);
}

QString THttpClient::Post(const QString& url, const QString& body)
{
    TTransfer transfer;
    transfer.Kind = TTransfer::PostRequest;
    transfer.Url = url;
    transfer.PostBody = body.toUtf8();
    Perform(transfer);
    return DecodeBody(transfer.Body, FResponse.ContentType);
}
