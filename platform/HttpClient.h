#pragma once
// The HTTP client of the system, on libcurl: GET as text or into a file, HEAD, POST of a
// text, redirects, work events and an HTTP proxy with basic authentication.
//
// Every transfer is synchronous on the calling thread, with a fresh connection. HTTPS is
// only possible when the client has its TLS layer (TlsEnabled); certificates are always
// verified against the trusted authorities and the server's name, from TLS 1.2 on.
// A response status of 400 or more raises EHttpProtocolError; its body never reaches a
// file: downloads go to a temporary file beside the target that replaces it only when
// the whole body has arrived. The client never takes a proxy from the environment: the
// proxy is exactly what ProxyParams say.

#include "platform/Exceptions.h"

#include <QByteArray>
#include <QString>

#include <functional>

// A transfer that failed: no connection, a refused certificate, a time-out, a proxy
// that refused the tunnel, a file that could not be written. CurlCode is libcurl's
// error number (0 when the failure did not come from libcurl).
class EHttpError : public Exception {
public:
    explicit EHttpError(QString message, int curlCode = 0) : Exception(std::move(message)), FCurlCode(curlCode) {}
    int CurlCode() const { return FCurlCode; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FCurlCode;
};

// The server (or the proxy) answered with a status of 400 or more. The message is the
// status line ("HTTP/1.1 404 Not Found"); ErrorMessage holds the start of the body.
class EHttpProtocolError : public EHttpError {
public:
    EHttpProtocolError(QString message, int errorCode, QString errorMessage)
        : EHttpError(std::move(message)),
          FErrorCode(errorCode),
          FErrorMessage(std::move(errorMessage))
    {}
    int ErrorCode() const { return FErrorCode; }
    const QString& ErrorMessage() const { return FErrorMessage; }
    [[noreturn]] void Raise() const override { throw *this; }

private:
    int FErrorCode;
    QString FErrorMessage;
};

// A proxy server is set but its port is 0; nothing was sent.
MIRK_EXCEPTION_CLASS(EHttpPortRequired, EHttpError)
// A text answer was larger than the client's MaxTextSize: refused at once when its
// announced length says so, else cut off as soon as the bound was passed.
MIRK_EXCEPTION_CLASS(EHttpAnswerTooLarge, EHttpError)

// The proxy of a client. An empty server means a direct connection. A user name or
// password holding a control character is refused (EHttpError) before anything is sent.
struct THttpProxyParams {
    QString ProxyServer;
    int ProxyPort = 0;
    // Sends the credentials with the first request; otherwise only when the proxy asks.
    bool BasicAuthentication = false;
    QString ProxyUsername;
    QString ProxyPassword;

    void Clear() { *this = THttpProxyParams(); }
};

// The last response of a client (after redirects: the final one).
struct THttpResponse {
    int ResponseCode = 0;       // 0 when no response arrived
    QString ResponseText;       // the status line, e.g. "HTTP/1.1 200 OK"
    qint64 ContentLength = -1;  // the announced length; -1 when none was announced
    QString ContentType;
    QString URL;  // the address the response came from
};

class THttpClient {
public:
    THttpClient();
    THttpClient(const THttpClient&) = delete;
    THttpClient& operator=(const THttpClient&) = delete;

    THttpProxyParams ProxyParams;
    // Follows redirects (at most RedirectMaximum); without it a redirect is the response.
    bool HandleRedirects = false;
    int RedirectMaximum = 15;
    // The TLS layer: HTTPS addresses are refused without it. A redirect from an HTTPS
    // address never leads to a plain HTTP one.
    bool TlsEnabled = false;
    // The trusted authorities (a PEM file); empty: DefaultHttpCAFile, else the system's.
    QString CAFile;
    // Milliseconds to wait for the connection, and at most without receiving anything;
    // new clients start with DefaultHttpReadTimeout.
    int ConnectTimeout = 30000;
    int ReadTimeout;
    // Answers taken as text (Get and Post returning text, Head) are kept in memory: at
    // most MaxTextSize bytes of body (EHttpAnswerTooLarge beyond), and the whole request
    // within TextTimeout milliseconds (EHttpError). Downloads into files are bounded by
    // neither; they stream to disk and only ReadTimeout applies.
    qint64 MaxTextSize = 8 * 1024 * 1024;
    int TextTimeout = 120000;

    // Work events of the response body: OnWorkBegin once with the announced length (0
    // when none was announced), OnWork after each received piece with the bytes so far.
    // Neither fires for HEAD or for an error response. An exception thrown by a handler
    // ends the transfer and comes out of the request.
    std::function<void(qint64 workCountMax)> OnWorkBegin;
    std::function<void(qint64 workCount)> OnWork;

    // GET; the body as text in the character set the response names (without one:
    // UTF-8 when the bytes are valid UTF-8, else the ANSI code page).
    QString Get(const QString& url);
    // GET into FileName, which is replaced only when the whole body arrived.
    void Get(const QString& url, const QString& fileName);
    // HEAD; the announced length is in Response().ContentLength.
    void Head(const QString& url);
    // POST of Body as UTF-8 text ("text/plain; charset=utf-8"); the answer as text.
    QString Post(const QString& url, const QString& body);

    const THttpResponse& Response() const { return FResponse; }

private:
    struct TTransfer;
    void Perform(TTransfer& transfer);

    THttpResponse FResponse;
};

// The authorities every client trusts when its CAFile is empty (empty: the system's).
void SetDefaultHttpCAFile(const QString& fileName);
QString DefaultHttpCAFile();
// The read time-out new clients start with, 60000 ms unless set (tests of code that makes
// its own clients shorten it); 0 or less returns to 60000.
void SetDefaultHttpReadTimeout(int milliseconds);
int DefaultHttpReadTimeout();
